/*
 * Loads a file into memory, puts its text into an edit control inside a window, and shreds the
 * file once the control is found to hold all of it. Create drives this: CreateWindowExA runs
 * WndProc's WM_CREATE, which builds the control, then LoadFile, SetText and the shredder follow,
 * each only if the step before succeeded. The window's user data points to the object from
 * WM_CREATE to WM_DESTROY, and g_ArticleWindows lists the open handles so that DestroyAll can
 * close them. m_modalDepth and m_deletePending hold back the object's deletion while its popup
 * menu is open.
 */
#include "app/viewers/ArticleWnd.h"

#include <richedit.h>

#include <cstring>

#include "app/res/resource.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShredderFile.h"

PWArray<HWND> g_ArticleWindows;

namespace {

const char kClassName[] = "PWArticleWindow";
// Registration is tried once per run and g_classOk keeps the outcome, so a failure shows its
// message box once and later calls just get the stored false.
bool g_classTried = false;
bool g_classOk = false;

const UINT kCut = 32779;
const UINT kCopy = 32780;
const UINT kPaste = 32781;

// Articles larger than this are not read into the window (the file stays on disk).
const unsigned long long kMaxArticleBytes = 256ULL * 1024 * 1024;

// Walks from the end so that a removal does not shift entries still to be checked. A handle that
// is not listed is no error, which matters because WM_DESTROY and DestroyAll both call this for
// the same window.
void RemoveWindowFromList(HWND hWnd)
{
    for (int i = g_ArticleWindows.GetCount() - 1; i >= 0; --i)
        if (g_ArticleWindows.GetAt(i) == hWnd) g_ArticleWindows.RemoveAt(i);
}

// Hands the article to the rich edit control as plain text: WM_SETTEXT would read a text
// that begins like a rich text document as one.
struct TextSource {
    const char* data;
    size_t left;
};

// The control calls this repeatedly until it is given 0 bytes. With 10000 bytes left and 4096
// wanted each time, it hands over 4096, 4096, 1808 and then 0. The cookie is the TextSource on
// SetText's stack, valid because EM_STREAMIN returns only when the streaming is over.
DWORD CALLBACK StreamPlainText(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    auto* source = reinterpret_cast<TextSource*>(cookie);
    size_t n = wanted > 0 ? static_cast<size_t>(wanted) : 0;
    if (n > source->left) n = source->left;
    std::memcpy(buffer, source->data, n);
    source->data += n;
    source->left -= n;
    *given = static_cast<LONG>(n);
    return 0;
}

} // namespace

// m_autoDelete starts at 1, so WM_DESTROY ends in "delete this object": an instance whose window
// gets created must come from new, and its pointer must not be used after the window is gone.
CArticleWnd::CArticleWnd()
    : m_buffer(nullptr), m_length(0), m_menu(nullptr), m_hWnd(nullptr), m_hEdit(nullptr), m_richEdit(false),
      m_shownWhole(false), m_autoDelete(1)
{
}

CArticleWnd::~CArticleWnd()
{
    delete[] m_buffer;
}

bool CArticleWnd::RegisterClassOnce(HINSTANCE instance, HWND parent)
{
    if (g_classTried) return g_classOk;
    g_classTried = true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_ARTICLEWND), IMAGE_ICON, 16, 16, 0));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) {
        char text[64];
        wsprintfA(text, "Error #%d", static_cast<int>(GetLastError()));
        PWMessageBox(parent, text, "RegisterClass", MB_OK | MB_ICONERROR);
        return false;
    }
    g_classOk = true;
    return true;
}

HWND CArticleWnd::Create(HWND parent, const char* path, unsigned deleteMethod)
{
    m_path = path ? path : "";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterClassOnce(instance, parent);
    // The last argument carries the object to WM_CREATE, which is handled before this call
    // returns. So m_hWnd and, if one could be made, m_hEdit are already set when SetText needs
    // them.
    HWND hWnd = CreateWindowExA(0, kClassName, "Article Text", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                600, 400, parent, nullptr, instance, this);
    if (!hWnd) {
        char text[80];
        wsprintfA(text, "CArticleWnd::CreateWindowEx error #%d", static_cast<int>(GetLastError()));
        PWMessageBox(parent, text, "CreateWindow", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // Shredding cannot be undone, so it depends on both calls. If either fails, the file stays on
    // disk and the window still opens with whatever the control holds.
    if (LoadFile(m_path.c_str()) && SetText()) {
        m_shownWhole = true;
        ShredderFile(m_path.c_str()).Shred(deleteMethod);
    }
    ShowWindow(hWnd, SW_SHOW);
    return hWnd;
}

bool CArticleWnd::LoadFile(const char* path)
{
    if (!path || !*path) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ErrorLogPrintf("%T: CArticleWnd: \"%s\" cannot be opened, error %d.\n", path,
                       static_cast<int>(GetLastError()));
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0 &&
              static_cast<unsigned long long>(size.QuadPart) <= kMaxArticleBytes;
    if (ok) {
        size_t total = static_cast<size_t>(size.QuadPart);
        // The extra byte holds the terminating NUL that strlen and WM_SETTEXT rely on. An empty
        // file gives a buffer with just that NUL, skips the loop and counts as loaded.
        char* buffer = new char[total + 1];
        size_t done = 0;
        while (done < total) {
            // Reads at most 1 MiB at a time: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB, or
            // more if a read returns less than asked.
            DWORD chunk = static_cast<DWORD>(total - done > (1u << 20) ? (1u << 20) : total - done);
            DWORD got = 0;
            if (!ReadFile(file, buffer + done, chunk, &got, nullptr) || got == 0) break;
            done += got;
        }
        // The old buffer is replaced only after a complete read. A file that ends early (a read of
        // 0 bytes) or a read error leaves m_buffer and m_length as they were.
        if (done == total) {
            buffer[total] = '\0';
            delete[] m_buffer;
            m_buffer = buffer;
            m_length = total;
        } else {
            delete[] buffer;
            ok = false;
        }
    }
    if (!ok)
        ErrorLogPrintf("%T: CArticleWnd: \"%s\" cannot be read whole, error %d.\n", path,
                       static_cast<int>(GetLastError()));
    // Closed before returning, since Create shreds the same path next and this handle does not
    // share write or delete access.
    CloseHandle(file);
    return ok;
}

bool CArticleWnd::SetText()
{
    if (!m_hEdit || !m_buffer) return false;
    // The controls' default limits (32 or 64 KB) would cut a long article off.
    size_t limit = m_length + 1024;
    if (m_richEdit)
        SendMessageA(m_hEdit, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(limit));
    else
        SendMessageA(m_hEdit, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
    if (m_richEdit) {
        TextSource source = {m_buffer, std::strlen(m_buffer)};
        EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&source), 0, StreamPlainText};
        SendMessageA(m_hEdit, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
        // StreamPlainText reports no errors of its own, so a nonzero value here comes from the
        // control.
        if (stream.dwError != 0) return false;
    } else if (!SendMessageA(m_hEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_buffer))) {
        return false;
    }
    // Text after a NUL byte never reaches the control: such a file is kept.
    if (std::strlen(m_buffer) != m_length) return false;
    // Count what the control holds. The rich edit control keeps a line break as one
    // character ("\r\n" becomes "\r"); the plain control keeps every byte.
    size_t expected = m_length;
    // For "a\r\nb" m_length is 4 and expected becomes 3. Without this correction a rich edit
    // control would seem to have lost a character for each line break, and the file would never be
    // shredded.
    if (m_richEdit)
        for (size_t i = 0; i + 1 < m_length; ++i)
            if (m_buffer[i] == '\r' && m_buffer[i + 1] == '\n') --expected;
    LRESULT held;
    if (m_richEdit) {
        // GTL_PRECISE asks for an exact count; the control may otherwise answer with an estimate,
        // which is no basis for deciding to destroy the file.
        GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, CP_ACP};
        held = SendMessageA(m_hEdit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0);
    } else {
        held = SendMessageA(m_hEdit, WM_GETTEXTLENGTH, 0, 0);
    }
    if (held < 0 || static_cast<size_t>(held) < expected) {
        ErrorLogPrintf("%T: CArticleWnd: \"%s\" was shown in part (%d of %d characters); the file is kept.\n",
                       m_path.c_str(), static_cast<int>(held), static_cast<int>(expected));
        return false;
    }
    return true;
}

void CArticleWnd::OnCreateControl()
{
    const DWORD style = WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                        ES_WANTRETURN;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The RichEdit20A class exists only while its library is loaded in the process. If creation
    // fails, the plain EDIT control takes over, and m_richEdit stays false so that SetText uses
    // the matching messages.
    m_hEdit = CreateWindowExA(0, "RichEdit20A", nullptr, style, 0, 0, 200, 200, m_hWnd, nullptr, instance, nullptr);
    m_richEdit = m_hEdit != nullptr;
    // An article is plain text from a stranger: one that begins like a rich text document
    // must be shown as it is, not handed to the rich text reader.
    if (m_richEdit) SendMessageA(m_hEdit, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    if (!m_hEdit) {
        ErrorLogPrintf("%T: CArticleWnd::OnCreate: Failed to create RichEdit.  Error #%d\n",
                       static_cast<int>(GetLastError()));
        m_hEdit = CreateWindowExA(0, "EDIT", nullptr, style, 0, 0, 200, 200, m_hWnd, nullptr, instance, nullptr);
        if (!m_hEdit) {
            ErrorLogPrintf("%T: CArticleWnd::OnCreate: Failed to create Edit control.  Error #%d\n",
                           static_cast<int>(GetLastError()));
            return;
        }
    }
    SendMessageA(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), TRUE);
    ShowWindow(m_hEdit, SW_SHOW);
    SetFocus(m_hEdit);
}

void CArticleWnd::OnContextMenu(LPARAM lParam)
{
    // A non-null m_menu means a menu is already being tracked, as messages keep arriving during
    // TrackPopupMenu. A second request is then ignored.
    if (m_menu) return;
    m_menu = CreatePopupMenu();
    if (!m_menu) return;
    AppendMenuA(m_menu, MF_STRING, kCut, "Cu&t");
    AppendMenuA(m_menu, MF_STRING, kCopy, "Cop&y");
    AppendMenuA(m_menu, MF_STRING, kPaste, "&Paste");
    ++m_modalDepth;
    // The call runs its own message loop, in which WM_DESTROY can arrive; the raised m_modalDepth
    // keeps the object alive until it returns. The casts to short keep the sign of coordinates on
    // a monitor left of or above the primary one: 0xFF38 is -200, not 65336. A dismissed menu
    // returns 0, which matches no command.
    UINT choice = static_cast<UINT>(TrackPopupMenu(m_menu, TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                                   static_cast<short>(LOWORD(lParam)),
                                                   static_cast<short>(HIWORD(lParam)), 0, m_hWnd, nullptr));
    --m_modalDepth;
    DestroyMenu(m_menu);
    m_menu = nullptr;
    // The window was destroyed while the menu was open: its deletion waited for this.
    if (!m_hWnd) {
        // No member may be touched after the deletion, so the function returns at once. The window
        // is gone in either case, and with it the edit control.
        if (m_deletePending && m_modalDepth == 0) delete this;
        return;
    }
    if (!m_hEdit) return;
    if (choice == kCut) SendMessageA(m_hEdit, WM_CUT, 0, 0);
    else if (choice == kCopy) SendMessageA(m_hEdit, WM_COPY, 0, 0);
    else if (choice == kPaste) SendMessageA(m_hEdit, WM_PASTE, 0, 0);
}

LRESULT CALLBACK CArticleWnd::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* self = static_cast<CArticleWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hWnd;
        g_ArticleWindows.Add(hWnd);
        self->OnCreateControl();
        return 0;
    }
    auto* self = reinterpret_cast<CArticleWnd*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    // Messages sent before WM_CREATE, such as WM_NCCREATE, and those after WM_DESTROY, such as
    // WM_NCDESTROY, find no object and get default handling.
    if (!self) return DefWindowProcA(hWnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        if (self->m_hEdit) MoveWindow(self->m_hEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_CONTEXTMENU:
        self->OnContextMenu(lParam);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        RemoveWindowFromList(hWnd);
        self->m_hWnd = nullptr;
        // Cleared before the deletion, so that the messages still to come for this window cannot
        // reach a deleted object.
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        if (self->m_autoDelete) {
            if (self->m_modalDepth > 0)
                self->m_deletePending = true;
            else
                delete self;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void CArticleWnd::DestroyAll()
{
    // The count is read afresh on each pass because WM_DESTROY shortens the list during
    // DestroyWindow. The explicit removal below also drops a stale handle, without which the loop
    // would never end.
    while (g_ArticleWindows.GetCount() > 0) {
        HWND hWnd = g_ArticleWindows.GetAt(g_ArticleWindows.GetCount() - 1);
        if (IsWindow(hWnd)) DestroyWindow(hWnd);
        RemoveWindowFromList(hWnd);
    }
}
