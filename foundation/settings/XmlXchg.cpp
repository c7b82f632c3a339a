/*
 * Copies settings one value at a time between an XML node and dialog controls, or from a registry
 * key into the node. The direction fixed at construction decides which half of each method runs,
 * so the same sequence of calls can both fill a dialog and read it back. The node, window and key
 * are borrowed and must outlive the object. The free functions at the end fetch window and combo
 * box text of any length, using a stack buffer for short text and the heap for longer text.
 */
#include "foundation/settings/XmlXchg.h"

#include <vector>

#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/xml/XmlNode.h"

XmlXchg::XmlXchg(XmlNode* node, HKEY key, bool load) : m_node(node), m_dialog(nullptr), m_load(load), m_key(key) {}

XmlXchg::XmlXchg(XmlNode* node, HWND dialog, bool load) : m_node(node), m_dialog(dialog), m_load(load), m_key(nullptr)
{
}

// When loading, a null node shows the default text. When storing, a null node means nothing is
// written, yet the result is still true.
bool XmlXchg::EditText(std::string element, int controlId, std::string defaultText, bool password)
{
    HWND control = GetDlgItem(m_dialog, controlId);
    if (m_load) {
        std::string text = m_node ? m_node->GetChildText(element, defaultText) : defaultText;
        // The default text passes through UnprotectPassword as well, so for a password it must be
        // in the stored form.
        if (password) text = UnprotectPassword(text.c_str());
        SetWindowTextA(control, text.c_str());
        // The control has its own copy by now, so the clear text need not stay in this string.
        if (password) WipeString(text);
        return true;
    }
    if (!m_node) return true;
    std::string text;
    GetWindowString(control, text);
    // Passwords are sealed for the user rather than only scrambled; the reader of the
    // server list takes both forms.
    if (password) {
        // The clear text moves to a string of its own so that it can be wiped once text holds the
        // sealed form.
        std::string clear;
        clear.swap(text);
        text = ProtectPassword(clear.c_str());
        WipeString(clear);
    }
    m_node->SetChildText(element, text);
    return true;
}

bool XmlXchg::CheckBox(std::string element, int controlId, std::string defaultText)
{
    HWND control = GetDlgItem(m_dialog, controlId);
    if (m_load) {
        int state = SwitchTextToInt(m_node ? m_node->GetChildText(element, defaultText) : defaultText);
        // Only 0, 1 and 2 are valid button states; a converted value such as 7 or -1 shows as
        // unchecked.
        if (state < 0 || state > 2) state = 0;
        SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(state), 0);
        return true;
    }
    if (!m_node) return true;
    int state = static_cast<int>(SendMessageA(control, BM_GETCHECK, 0, 0));
    m_node->SetChildTextTyped(element, state);
    return true;
}

bool XmlXchg::ComboList(std::string path, std::string keyElement, int controlId)
{
    if (!m_node) return false;
    HWND combo = GetDlgItem(m_dialog, controlId);
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // Deleting item 0 moves the others down, so the index stays 0: with three items, three
    // deletions at 0 empty the list.
    for (LRESULT i = 0; i < count; ++i) SendMessageA(combo, CB_DELETESTRING, 0, 0);
    XmlNode* section = m_node->FindOrCreate(path, "", "", false);
    // The list has already been emptied here, so a missing section leaves an empty combo box,
    // while a null node leaves the old items in place.
    if (!section) return false;
    for (int i = 0; i < section->GetChildCount(); ++i) {
        XmlNode* child = section->GetChild(i);
        if (child->GetType() != XmlNode::TypeElement) continue;
        // Looked up without creating, so filling the list does not alter the tree; an element that
        // lacks the key child adds no item.
        XmlNode* key = child->FindOrCreate(keyElement, "", "", false);
        if (key) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key->Text().c_str()));
    }
    return true;
}

bool XmlXchg::RegValue(std::string element, std::string valueName, std::string defaultText)
{
    // Works only in the storing direction; a loading object gets false and nothing changes.
    if (m_load || !m_node) return false;
    std::string text = defaultText;
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and fetches only type and size. The default text remains
    // if the value is missing, has another type or fails to be read below.
    if (RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        if (type == REG_DWORD) {
            // The DWORD is written as a signed number, so 0xFFFFFFFF becomes "-1". A value that is
            // not exactly four bytes long keeps the default.
            DWORD value = 0;
            DWORD got = sizeof(value);
            if (RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &got) ==
                    ERROR_SUCCESS &&
                got == sizeof(value))
                text = std::to_string(static_cast<int32_t>(value));
        } else if (type == REG_SZ) {
            char local[1024];
            std::vector<char> heap;
            char* buffer = local;
            DWORD capacity = sizeof(local);
            // A size of exactly 1024 still fits the stack buffer; 1025 goes to the heap.
            if (size > capacity) {
                heap.resize(size + 1);
                buffer = heap.data();
                capacity = size;
            }
            DWORD got = capacity;
            // If the value has grown since the size query, this call fails and the default text
            // stays.
            if (RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got) ==
                ERROR_SUCCESS) {
                // A stored string need not carry its terminator: never read past what was given.
                text.assign(buffer, got <= capacity ? got : capacity);
                // The stored size normally counts the terminator: "abc" arrives as four bytes and
                // is cut back to three.
                size_t nul = text.find('\0');
                if (nul != std::string::npos) text.resize(nul);
            }
        }
    }
    XmlNode* child = m_node->FindOrCreate(element, "", "", true);
    if (!child) return false;
    child->SetText(text);
    return true;
}

bool GetWindowString(HWND window, std::string& text)
{
    text.clear();
    int length = GetWindowTextLengthA(window);
    if (length <= 0) return true;
    char local[256];
    // The terminator needs room too: 255 characters fit the local buffer, 256 take the heap.
    if (length + 1 <= static_cast<int>(sizeof(local))) {
        // The length reported earlier can exceed the real one, so the text is sized by what was
        // actually copied.
        int got = GetWindowTextA(window, local, sizeof(local));
        text.assign(local, got > 0 ? static_cast<size_t>(got) : 0);
    } else {
        std::vector<char> heap(static_cast<size_t>(length) + 1);
        int got = GetWindowTextA(window, heap.data(), length + 1);
        text.assign(heap.data(), got > 0 ? static_cast<size_t>(got) : 0);
    }
    return true;
}

bool GetWindowStringAny(HWND window, std::string& text)
{
    if (GetWindowTextLengthA(window) < 1) {
        text.clear();
        char local[256];
        // A reported length of zero is not trusted here; the text is requested anyway, limited to
        // 255 characters.
        int got = GetWindowTextA(window, local, sizeof(local));
        if (got > 0) text.assign(local, static_cast<size_t>(got));
        return true;
    }
    return GetWindowString(window, text);
}

bool GetComboItemText(HWND combo, int index, std::string& text)
{
    text.clear();
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR, as for an index out of range, gives an empty text and still returns true.
    if (length == CB_ERR || length <= 0) return true;
    char local[256];
    std::vector<char> heap;
    char* buffer = local;
    if (length + 1 > static_cast<LRESULT>(sizeof(local))) {
        heap.resize(static_cast<size_t>(length) + 1);
        buffer = heap.data();
    }
    LRESULT got = SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    if (got > 0) text.assign(buffer, static_cast<size_t>(got));
    return true;
}
