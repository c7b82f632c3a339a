/*
 * Runs the post editor windows, each tied to a PostEditor object through its GWLP_USERDATA and
 * listed in gEditorWindows from WM_CREATE to WM_DESTROY. Load copies the post and creates the
 * window, OnCreate fills the fields from that copy, and OnSend writes them back into it before
 * saving and notifying. OnDestroy undoes the ties and may delete the object, so code that destroys
 * a window must not touch its editor afterwards unless it owns it. The list is what the static
 * methods use to reach the open editors or to check a handle.
 */
#include "dialogs/post/PostEditor.h"

#include <cstddef>

#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/PWArray.h"
#include "foundation/Paths.h"

namespace {

const char kClassName[] = "PWPostEditorWindow";
const char kCaption[] = "Post Editor";

// The open editors' windows, in opening order (GUI thread only).
PWArray<HWND> gEditorWindows;
bool gClassRegistered = false;

// Returns -1 for a window that is not, or no longer, an open editor.
int IndexOfEditor(HWND window)
{
    for (int i = 0; i < gEditorWindows.GetCount(); ++i)
        if (gEditorWindows.GetAt(i) == window) return i;
    return -1;
}

// An empty text counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \r\n\t") == std::string::npos;
}

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

} // namespace

PostEditor::PostEditor()
    : m_labelWidth(0), m_rowHeight(0), m_margin(0), m_font(nullptr), m_deleteOnDestroy(false), m_hWnd(nullptr),
      m_menu(nullptr)
{
    // Every size derives from the menu-bar height in whole numbers: a height of 20 gives labels 50
    // wide, rows 20 high and margins of 6.
    const int y = GetSystemMetrics(SM_CYMENU);
    m_labelWidth = (y / 2) * 5;
    m_rowHeight = y;
    m_margin = y / 3;
    // The record in the size without the padded-border field, which older systems refuse.
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    // If the metrics cannot be read, m_font stays null and the controls use the system font.
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        m_font = CreateFontIndirectA(&metrics.lfMenuFont);
}

PostEditor::~PostEditor()
{
    if (m_hWnd) {
        // The window must not outlive the object its procedure reaches.
        m_deleteOnDestroy = false;
        DestroyWindow(m_hWnd);
    }
    if (m_font) DeleteObject(m_font);
}

void PostEditor::CreateClass(HINSTANCE instance)
{
    if (gClassRegistered) return;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class background given as a system colour is the colour's index plus one, cast to a brush
    // handle; it is not a brush to be freed.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_HIGHLIGHTTEXT + 1));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) {
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("PostEditor::CreateClass(): RegisterClassEx() returned error %d.\n", err);
        char text[64];
        wsprintfA(text, "Error #%d", err);
        PWMessageBox(nullptr, text, "RegisterClass", MB_OK | MB_ICONERROR);
    }
    gClassRegistered = true;
}

HWND PostEditor::Load(HWND parent, const OutgoingPost& post, int width, int height, bool deleteOnDestroy)
{
    // The copy must come before CreateWindowExA, which sends WM_CREATE before it returns, and
    // OnCreate reads the fields' texts from m_post.
    m_post.article = post.article;
    m_post.fileName = post.fileName;
    m_post.outBox = post.outBox;
    m_post.drafts = post.drafts;
    m_post.notifier = post.notifier;
    if (m_hWnd) return nullptr;
    CreateClass(ModuleInstance());
    // The last argument, this, reaches WindowProc in the CREATESTRUCT of WM_CREATE and is how the
    // window finds its editor.
    HWND hWnd = CreateWindowExA(WS_EX_CONTROLPARENT, kClassName, "Post", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                parent, nullptr, ModuleInstance(), this);
    if (!hWnd) {
        // Read at once, since the logging and the message box may change the thread's last error.
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("PostEditor::Load(): CreateWindowEx error %d.\n", err);
        char text[64];
        wsprintfA(text, "CreateWindowEx error #%d", err);
        PWMessageBox(parent, text, "CreateWindow", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // Set only once the window exists: a creation that fails leaves the editor to its
    // creator, which still holds it.
    m_deleteOnDestroy = deleteOnDestroy;
    ShowWindow(hWnd, SW_SHOW);
    return hWnd;
}

// Routes messages to the editor stored in the window. WM_CREATE stores it, so the few messages
// that arrive earlier, such as WM_NCCREATE, find null and take the default handling, as do those
// that come after OnDestroy has cleared it.
LRESULT CALLBACK PostEditor::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* editor = static_cast<PostEditor*>(cs->lpCreateParams);
        if (!editor) return DefWindowProcA(hWnd, msg, wParam, lParam);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
        // Set before OnCreate, which uses m_hWnd as the parent of the controls.
        editor->m_hWnd = hWnd;
        gEditorWindows.Add(hWnd);
        editor->OnCreate();
        return 0;
    }
    auto* editor = reinterpret_cast<PostEditor*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!editor) return DefWindowProcA(hWnd, msg, wParam, lParam);
    switch (msg) {
    // OnDestroy may have deleted the editor when it returns, so nothing here may use it
    // afterwards; the same holds for WM_CLOSE, whose DestroyWindow runs OnDestroy before it
    // returns.
    case WM_DESTROY: editor->OnDestroy(); return 0;
    case WM_SIZE: editor->OnSize(); return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_COMMAND:
        // The edit controls' notifications arrive as WM_COMMAND as well, but with their own ids,
        // and are dropped here.
        if (LOWORD(wParam) == kSend) editor->OnSend();
        return 0;
    // A nonzero low word in lParam makes wParam the window to focus. Otherwise wParam gives the
    // direction: nonzero for the previous control, 0 for the next.
    case WM_NEXTDLGCTL:
        // The body wants every key, so Tab there is not taken by the dialog keys: the edit
        // control asks its parent to move on instead, as it would ask a dialog.
        if (LOWORD(lParam))
            SetFocus(reinterpret_cast<HWND>(wParam));
        else
            SetFocus(GetNextDlgTabItem(hWnd, GetFocus(), wParam != 0));
        return 0;
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

// Creates the controls and fills them from m_post. Their positions and the fields' widths are
// provisional, because OnSize lays everything out.
void PostEditor::OnCreate()
{
    HINSTANCE instance = ModuleInstance();
    const DWORD label = WS_CHILD | WS_VISIBLE;
    const DWORD field = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    struct Control {
        int id;
        const char* cls;
        const char* text;
        DWORD exStyle;
        DWORD style;
        int w, h;
    } controls[] = {
        {kFromLabel, "STATIC", "From: ", 0, label, m_labelWidth, m_rowHeight},
        {kFromField, "EDIT", "", WS_EX_CLIENTEDGE, field, 0, m_rowHeight},
        {kSubjectLabel, "STATIC", "Subject: ", 0, label, m_labelWidth, m_rowHeight},
        {kSubjectField, "EDIT", "", WS_EX_CLIENTEDGE, field, 0, m_rowHeight},
        {kGroupLabel, "STATIC", "Group: ", 0, label, m_labelWidth, m_rowHeight},
        {kGroupField, "EDIT", "", WS_EX_CLIENTEDGE, field, 0, m_rowHeight},
        {kBodyField, "EDIT", "", WS_EX_CLIENTEDGE,
         WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 100, 200},
    };
    // Created in Tab order.
    for (const Control& c : controls) {
        HWND child = CreateWindowExA(c.exStyle, c.cls, c.text, c.style, 0, 0, c.w, c.h, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        // The body keeps the system font: a fixed pitch suits the text of an article.
        if (child && c.id != kBodyField) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    // From and Newsgroups usually come filled in, so typing starts at the subject.
    SetFocus(GetDlgItem(m_hWnd, kSubjectField));
    SetDlgItemTextA(m_hWnd, kFromField, m_post.article.GetHeader("From").c_str());
    SetDlgItemTextA(m_hWnd, kSubjectField, m_post.article.GetHeader("Subject").c_str());
    SetDlgItemTextA(m_hWnd, kGroupField, m_post.article.GetHeader("Newsgroups").c_str());
    SetDlgItemTextA(m_hWnd, kBodyField, m_post.article.GetBody().c_str());
    m_menu = CreateMenu();
    AppendMenuA(m_menu, MF_STRING, kSend, "Send");
    SetMenu(m_hWnd, m_menu);
}

// Stacks three label and field rows above a body that takes the remaining height. With labels 50
// wide, rows 20 high, margins of 6 and a client area of 400 by 300, the fields start at x 56 and
// are 338 wide, the rows start at y 6, 32 and 58, and the body starts at y 84 and is 210 high,
// which leaves a margin of 6 below it.
void PostEditor::OnSize()
{
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    const int w = m_labelWidth, h = m_rowHeight, m = m_margin;
    const int fieldWidth = rc.right - w - 2 * m;
    struct Place {
        int id, x, y, cx, cy;
    } places[] = {
        {kFromLabel, m, m, w, h},
        {kFromField, w + m, m, fieldWidth, h},
        {kSubjectLabel, m, h + 2 * m, w, h},
        {kSubjectField, w + m, h + 2 * m, fieldWidth, h},
        {kGroupLabel, m, 2 * h + 3 * m, w, h},
        {kGroupField, w + m, 2 * h + 3 * m, fieldWidth, h},
        {kBodyField, m, 3 * h + 4 * m, rc.right - rc.left - 2 * m, rc.bottom - rc.top - 3 * h - 5 * m},
    };
    for (const Place& p : places) {
        HWND child = GetDlgItem(m_hWnd, p.id);
        // A window made smaller than the rows gives the body no room rather than a
        // negative size.
        if (child) MoveWindow(child, p.x, p.y, p.cx > 0 ? p.cx : 0, p.cy > 0 ? p.cy : 0, TRUE);
    }
}

// Ends the tie between window and object while the handle is still valid. The order matters: the
// list entry, the menu and the user data all need m_hWnd, which is cleared only after them.
void PostEditor::OnDestroy()
{
    int index = IndexOfEditor(m_hWnd);
    if (index >= 0) gEditorWindows.RemoveAt(index);
    if (m_menu) {
        // Windows destroys a menu that is still attached along with its window, so it is detached
        // first and then destroyed exactly once.
        SetMenu(m_hWnd, nullptr);
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    // Null tells the destructor that there is no window left to destroy. The delete must stay the
    // last statement, as no member may be used after it.
    m_hWnd = nullptr;
    if (m_deleteOnDestroy) delete this;
}

// Returns an empty string for a missing control as well as for an empty one.
std::string PostEditor::FieldText(int id) const
{
    HWND field = GetDlgItem(m_hWnd, id);
    int length = field ? GetWindowTextLengthA(field) : 0;
    if (length <= 0) return std::string();
    // One character more than the length, because GetWindowTextA also writes a terminating null.
    // For "abc" the buffer holds 4, the call returns 3, and the resize drops the null.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(field, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Without an OutBox folder this is the bare file name, which resolves against the current
// directory.
std::string PostEditor::PostFilePath() const
{
    return m_post.outBox.empty() ? m_post.fileName : Paths::AppendPath(m_post.outBox, m_post.fileName);
}

// Stops at the first blank field, so the user sees one message at a time and m_post stays
// unchanged until all three checks pass. The texts are stored as typed, without trimming, and the
// body may be empty.
bool PostEditor::OnSend()
{
    const std::string from = FieldText(kFromField);
    if (IsBlank(from)) {
        PWMessageBox(m_hWnd, "Please fill in the From field.", kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    const std::string subject = FieldText(kSubjectField);
    if (IsBlank(subject)) {
        PWMessageBox(m_hWnd, "Please enter a subject.", kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    const std::string groups = FieldText(kGroupField);
    if (IsBlank(groups)) {
        PWMessageBox(m_hWnd, "Please enter a newsgroup in the Newsgroups field.", kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    m_post.article.SetHeader("From", from);
    m_post.article.SetHeader("Newsgroups", groups);
    m_post.article.SetHeader("Subject", subject);
    m_post.article.SetBody(FieldText(kBodyField));

    const std::string path = PostFilePath();
    // The result is not looked at here; whether the article was stored is decided by Save.
    Paths::CreateFolderChain(path.c_str());
    if (!m_post.article.Save(path)) {
        // The main window would close the editor on the notice and the typed article would
        // be gone: say so and keep it open, so the user can try again or copy the text.
        std::string text = "The article could not be saved to\r\n" + path +
                           "\r\n\r\nIt has not been sent. Please check the post folder and send it again.";
        PWMessageBox(m_hWnd, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    // Reached only once the file is written, so the main window never hears of a post that was not
    // stored. The window itself stays open here.
    return m_post.notifier.Post(kSend, reinterpret_cast<LPARAM>(m_hWnd));
}

// True means that IsDialogMessageA has already processed the message, so the caller must not
// translate or dispatch it again. Handling it may also have closed an editor, and returning at
// once avoids going on with a list that has changed.
bool PostEditor::IsEditorMessage(MSG* msg)
{
    for (int i = gEditorWindows.GetCount() - 1; i >= 0; --i) {
        HWND editor = gEditorWindows.GetAt(i);
        if (editor && IsDialogMessageA(editor, msg)) return true;
    }
    return false;
}

void PostEditor::CloseAll()
{
    // Destroying a window makes OnDestroy remove its entry, so the count is read afresh on each
    // pass.
    while (gEditorWindows.GetCount() > 0) {
        int last = gEditorWindows.GetCount() - 1;
        HWND editor = gEditorWindows.GetAt(last);
        // A window that is already gone (or cannot be destroyed) leaves the list all the
        // same, so the loop ends.
        if (!DestroyWindow(editor) && gEditorWindows.GetCount() > last &&
            gEditorWindows.GetAt(last) == editor)
            gEditorWindows.RemoveAt(last);
    }
}

// The list is checked first because only a listed window is known to hold a PostEditor in its user
// data; a stale or foreign handle gives null instead of a wrong pointer.
PostEditor* PostEditor::FromWindow(HWND window)
{
    if (!window || IndexOfEditor(window) < 0) return nullptr;
    return reinterpret_cast<PostEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int PostEditor::OpenCount() { return gEditorWindows.GetCount(); }

HWND PostEditor::OpenWindow(int index) { return gEditorWindows.GetAt(index); }
