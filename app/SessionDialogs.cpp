/*
 * Runs four small modal dialogs that collect text from the user and hand it back to the session
 * or, for the NZB search, turn it into a web address opened with the shell. Each DoModal passes
 * its own object as the dialog parameter, and the static dialog procedure finds that object again
 * through the window's user data. Results are read from the controls before EndDialog, and
 * WM_DESTROY cuts the link to the object. Typed text is accepted as it is; the folder and the
 * article number are checked by the session code that opened the dialog.
 */
#include "app/SessionDialogs.h"

#include "app/AppGlobals.h"
#include "app/TabSearch.h"
#include "app/res/SessionDownloadsRes.h"
#include "dialogs/gui/HelpTopic.h"
#include "foundation/DialogUtils.h"
#include "foundation/ShellUtil.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"

namespace {

HINSTANCE Instance() { return g_hInstance ? g_hInstance : GetModuleHandleA(nullptr); }

// A stored 0 counts as unset and gives 100 entries; other values pass unchanged.
int ComboSizeSetting()
{
    int size = gSettings.GetInt("combosize", 0, true);
    return size == 0 ? 100 : size;
}

// WM_INITDIALOG brings the object in lParam; it is stored then and read back for later messages.
// Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, and for these the result
// is null, so each procedure must return FALSE on null before using a member.
template <class T>
T* Bind(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        return reinterpret_cast<T*>(lParam);
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

} // namespace

// ---- Download To ----

INT_PTR CDLTo::DoModal(std::string* folder, HWND parent)
{
    if (!folder)
        return 0;
    m_folder = folder;
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_DLTO), parent, DlgProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CDLTo::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDLTo* self = Bind<CDLTo>(window, message, lParam);
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->m_hWnd = window;
        CenterWindowOver(window, GetDesktopWindow());
        self->m_tips.Create(window, 0);
        self->m_tips.AddTool(IDC_DT_FOLDER, "Where the file will be decoded.");
        self->m_tips.AddTool(IDC_DT_BROWSE, "Find a folder.");
        self->m_history.SetMaxEntries(ComboSizeSetting());
        self->m_history.SetCombo(GetDlgItem(window, IDC_DT_FOLDER));
        self->m_history.Load("combodlto");
        self->m_history.FillCombo();
        // An existing history fills the combo; only an empty one falls back to the folder the
        // caller passed in.
        if (self->m_history.Entries().empty())
            SetDlgItemTextA(window, IDC_DT_FOLDER, self->m_folder->c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DT_BROWSE: {
            std::string folder = DialogItemToString(window, IDC_DT_FOLDER);
            // Cancelling the browser or getting an empty path keeps what was typed.
            if (BrowseForFolder(window, folder, "Download To...") && !folder.empty())
                SetDlgItemTextA(window, IDC_DT_FOLDER, folder.c_str());
            return TRUE;
        }
        // The caller's string is written only on OK, so Cancel leaves it as it was passed. An
        // empty text is accepted too and left for OnDownloadTo to refuse.
        case IDOK:
            self->m_history.AddFromCombo();
            self->m_history.Save();
            *self->m_folder = DialogItemToString(window, IDC_DT_FOLDER);
            EndDialog(window, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_HELP:
        ShowHelpTopic(window, "DownloadTo.html");
        return TRUE;
    case WM_DESTROY:
        // Messages still come after this one, WM_NCDESTROY for example; with the pointer cleared
        // they stop at the null check and no longer reach the object.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- Find in Results ----

INT_PTR FindWithinDlg::DoModal(HWND parent, FindState* state)
{
    m_state = state;
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_FINDWITHIN), parent, DlgProc,
                           reinterpret_cast<LPARAM>(this));
}

// The state pointer is dropped first because EndDialog only marks the dialog as ending: a Find or
// OK handled after this finds null and ends with Cancel instead of writing to a state that is
// gone.
void FindWithinDlg::Abandon()
{
    m_state = nullptr;
    m_abandoned = true;
    if (m_hWnd && IsWindow(m_hWnd))
        EndDialog(m_hWnd, IDCANCEL);
}

INT_PTR CALLBACK FindWithinDlg::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FindWithinDlg* self = Bind<FindWithinDlg>(window, message, lParam);
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->m_hWnd = window;
        CenterWindowOver(window, GetDesktopWindow());
        self->m_tips.Create(window, 0);
        if (self->m_state)
            self->m_state->expression.ToDlgItem(window, IDC_FW_TEXT);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_FW_FIND:
        case IDOK:
            if (!self->m_state) {
                EndDialog(window, IDCANCEL);
                return TRUE;
            }
            self->m_state->expression.SetFromDlgItem(window, IDC_FW_TEXT);
            self->m_state->nextRow = 0;
            // The pressed button's own ID is the result, so the caller can tell Find from OK.
            EndDialog(window, LOWORD(wParam));
            return TRUE;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_HELP:
        return TRUE;
    case WM_DESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- Manual Article Download ----

INT_PTR CManualArticle::DoModal(HWND parent, const char* newsgroup, const char* caption)
{
    // Null texts become empty ones, and number and subject are reset so that a reused object does
    // not show the previous entry.
    m_newsgroup = newsgroup ? newsgroup : "";
    m_caption = caption ? caption : "";
    m_number = "1";
    m_subject.clear();
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_MANUALARTICLE), parent, DlgProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CManualArticle::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CManualArticle* self = Bind<CManualArticle>(window, message, lParam);
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->m_hWnd = window;
        SetWindowTextA(window, self->m_caption.empty() ? "Manual Article Download" : self->m_caption.c_str());
        SetDlgItemTextA(window, IDC_MA_SUBJECT, self->m_subject.c_str());
        SetDlgItemTextA(window, IDC_MA_NEWSGROUP, self->m_newsgroup.c_str());
        SetDlgItemTextA(window, IDC_MA_NUMBER, self->m_number.c_str());
        CenterChildWindow(GetDesktopWindow(), window);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            self->m_subject = DialogItemToString(window, IDC_MA_SUBJECT);
            self->m_newsgroup = DialogItemToString(window, IDC_MA_NEWSGROUP);
            // The number stays text here; OnManualDownload parses it and refuses characters other
            // than digits.
            self->m_number = DialogItemToString(window, IDC_MA_NUMBER);
            EndDialog(window, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_DESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- NZB Search ----

std::string NZBSearchAddress(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string value;
    // The loop variable is unsigned so that bytes from 128 up give table indexes 0 to 15; a signed
    // value would shift to a negative index. Example: "a b&c" becomes "a%20b%26c", as space is
    // 0x20 and & is 0x26, and byte 0xE9 becomes "%E9".
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~';
        if (keep) {
            value += static_cast<char>(c);
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 15];
        }
    }
    // A setting that is empty or holds one of the listed characters is replaced as a whole, not
    // repaired.
    std::string host = gSettings.GetString("NZBSearchHost", "", true);
    // Only a plain host name may come from the setting: nothing that ends the host part.
    if (host.empty() || host.find_first_of("/?#@\\ \"<>|^`{}") != std::string::npos)
        host = "www.pellwick.example";
    return "http://" + host + "/nzbsearch.php?adv_age=70&max=25&q=" + value + "&server=";
}

INT_PTR NZBSearchDlg::DoModal(HWND parent)
{
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_NZBSEARCH), parent, DlgProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK NZBSearchDlg::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NZBSearchDlg* self = Bind<NZBSearchDlg>(window, message, lParam);
    if (!self)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->m_hWnd = window;
        CenterWindowOver(window, GetDesktopWindow());
        self->m_tips.Create(window, 0);
        SetDlgItemTextA(window, IDC_NS_TEXT, self->m_text.c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // The text stays in the member, so a second DoModal on the same object shows the last
            // search again. The result 0 tells a search from Cancel's 2.
            self->m_text = DialogItemToString(window, IDC_NS_TEXT);
            std::string address = NZBSearchAddress(self->m_text);
            EndDialog(window, 0);
            OpenWithShell(address.c_str());
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_HELP:
        ShowHelpTopic(window, "NZBSearch.html");
        return TRUE;
    case WM_DESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return FALSE;
}
