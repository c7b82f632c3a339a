/*
 * Searches windows by letting the system enumerate them and testing each one against the stored
 * texts. Each search first resets the object through Prepare, then EnumProc passes every window to
 * Test, which counts matches down and stops at the wanted one. The object holds one search at a
 * time, so a new search discards the previous result.
 */
#include "connections/CEnumWindows.h"

#include <cstring>

namespace {

// Equal, or (ignoring case) the name begins with the text; an empty text passes.
bool TextMatches(const std::string& text, const char* name)
{
    if (text.empty())
        return true;
    if (text == name)
        return true;
    // Comparing only the text's length makes this a prefix test: "note" matches "Notepad".
    return _strnicmp(name, text.c_str(), text.size()) == 0;
}

} // namespace

void CEnumWindows::Prepare(const char* windowText, const char* classText, bool exact,
                           unsigned occurrence)
{
    m_Found = nullptr;
    m_WindowText = windowText ? windowText : "";
    m_ClassText = classText ? classText : "";
    m_Exact = exact;
    // 0 becomes 1, since Test decrements before comparing and an unsigned 0 would wrap.
    m_Occurrence = occurrence == 0 ? 1 : occurrence;
}

bool CEnumWindows::FindTopLevel(const char* windowText, const char* classText, bool exact,
                                unsigned occurrence)
{
    Prepare(windowText, classText, exact, occurrence);
    EnumWindows(EnumProc, reinterpret_cast<LPARAM>(this));
    // The enumeration's own result is no use here: it is also FALSE when the callback stops it.
    return m_Found != nullptr;
}

bool CEnumWindows::FindChild(HWND parent, const char* windowText, const char* classText,
                             bool exact, unsigned occurrence)
{
    Prepare(windowText, classText, exact, occurrence);
    // With a null parent EnumChildWindows would go through the top-level windows instead.
    if (parent)
        EnumChildWindows(parent, EnumProc, reinterpret_cast<LPARAM>(this));
    return m_Found != nullptr;
}

BOOL CALLBACK CEnumWindows::EnumProc(HWND window, LPARAM self)
{
    return reinterpret_cast<CEnumWindows*>(self)->Test(window) ? TRUE : FALSE;
}

bool CEnumWindows::Test(HWND window)
{
    // Zero-filled, so a failed query reads as an empty name.
    char className[256] = {};
    char title[256] = {};
    GetClassNameA(window, className, sizeof(className));
    GetWindowTextA(window, title, sizeof(title));
    if (!TextMatches(m_ClassText, className) || !TextMatches(m_WindowText, title))
        return true;
    // For occurrence 2 the first match lowers the count to 1 and the search goes on; the second
    // reaches 0 and is kept.
    if (--m_Occurrence > 0)
        return true;
    m_Found = window;
    return false;
}
