/*
 * Shows the settings of a group list or of one newsgroup in a modal dialog and copies the edited
 * fields back on OK. Both dialogs take the same path: DoModal keeps the caller's object and starts
 * DialogProc, Attach ties the window to the dialog object, OnInit fills the controls and OnOK
 * reads them back. OnOK checks its number field before it writes anything, so a refused number
 * leaves the object untouched and the dialog open. The caller's object has to outlive the modal
 * call, since only a pointer to it is held.
 */
#include "dialogs/lists/GroupProperties.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/ListDialogIds.h"
#include "foundation/DialogUtils.h"
#include "foundation/Paths.h"
#include "foundation/settings/PasswordStore.h"
#include "headers/GroupList.h"

namespace {

// A folder picked with the browser replaces the typed one; macros stay in the text.
void BrowseFolder(HWND dialog, const char* title)
{
    // Macros are expanded only to give the browser a real starting folder; the edit control itself
    // is not touched unless a folder is chosen.
    std::string folder = ExpandPathMacros(DialogItemToString(dialog, IDC_GLP_FOLDER).c_str());
    if (BrowseForFolder(dialog, folder, title))
        SetDlgItemTextA(dialog, IDC_GLP_FOLDER, folder.c_str());
}

// The text of a control as the field it sets; the buffer is wiped after use, for the
// password's sake.
std::string ReadField(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    int length = control ? GetWindowTextLengthA(control) : 0;
    if (length <= 0)
        return std::string();
    // The extra byte is for the terminator, which GetWindowTextA counts in its size argument: a
    // text of 8 characters needs 9.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    GetWindowTextA(control, buffer.data(), length + 1);
    std::string text(buffer.data());
    // A plain memset on a buffer that is about to be freed could be optimised away;
    // SecureZeroMemory is not.
    SecureZeroMemory(buffer.data(), buffer.size());
    return text;
}

// WM_INITDIALOG carries the object in lParam and stores it; later messages read it back. A message
// that comes before that, or after WM_DESTROY has cleared the slot, yields null, and the dialog
// procedures then return FALSE.
template <typename T>
T* Attach(HWND dialog, UINT msg, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return reinterpret_cast<T*>(lParam);
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

} // namespace

// ---- Group List Properties ----

INT_PTR CGLED::DoModal(CGroupList* list, HWND owner)
{
    if (!list)
        return 0;
    m_list = list;
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_GROUPLIST_PROPS), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CGLED::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CGLED* self = Attach<CGLED>(dialog, msg, lParam);
    if (!self)
        return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        self->m_hWnd = dialog;
        self->OnInit();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (!self->OnOK())
                return TRUE;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_GLP_BROWSE:
            BrowseFolder(dialog, "Group List Folder");
            return TRUE;
        }
        break;
    case WM_HELP:
        ShowHelpTopic(dialog, "ListProperties.html");
        return TRUE;
    // With the slot cleared, messages that still follow, such as WM_NCDESTROY, no longer reach the
    // object.
    case WM_DESTROY:
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}

void CGLED::OnInit()
{
    HWND d = m_hWnd;
    CenterWindowOver(d, GetDesktopWindow());
    if (m_toolTip.Create(d, 0)) {
        m_toolTip.AddTool(IDC_GLP_SERVER, "News server address.");
        m_toolTip.AddTool(IDC_GLP_PORT, "News server port.  Usually 119.");
        m_toolTip.AddTool(IDC_GLP_USER, "Your login name if one is required.");
        m_toolTip.AddTool(IDC_GLP_PASSWORD, "Your password if one is required.");
        m_toolTip.AddTool(IDC_GLP_SEARCH, "Find subjects matching this text.  Applies to every newsgroup.");
        m_toolTip.AddTool(IDC_GLP_FILTER, "Reject subjects matching this text.  Applies to every newsgroup.");
        m_toolTip.AddTool(IDC_GLP_FOLDER, "Store downloaded files here.");
        m_toolTip.AddTool(IDC_GLP_BROWSE, "Find a folder.");
        m_toolTip.AddTool(IDC_GLP_SUBFOLDERS, "Create a separate folder for each newsgroup.");
        m_toolTip.AddTool(IDC_GLP_CHAIN, "Continue to another list when this one finishes.");
    }
    SendDlgItemMessageA(d, IDC_GLP_CHAIN, CB_RESETCONTENT, 0, 0);
    WIN32_FIND_DATAA found;
    // FindFirstFileA already returns the first match, hence the do-while. Only bare file names go
    // into the combo, and a directory whose name matches the pattern is left out.
    HANDLE find = FindFirstFileA(Paths::AppendPath(m_groupListFolder, "*.lst").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                SendDlgItemMessageA(d, IDC_GLP_CHAIN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.cFileName));
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    SetDlgItemTextA(d, IDC_GLP_SERVER, m_list->m_server.c_str());
    SetDlgItemInt(d, IDC_GLP_PORT, m_list->m_port, FALSE);
    SetDlgItemTextA(d, IDC_GLP_USER, m_list->m_user.c_str());
    SetDlgItemTextA(d, IDC_GLP_PASSWORD, m_list->m_password.c_str());
    // GetText may give null, which is shown as an empty field.
    SetDlgItemTextA(d, IDC_GLP_SEARCH, m_list->m_search.GetText() ? m_list->m_search.GetText() : "");
    SetDlgItemTextA(d, IDC_GLP_FILTER, m_list->m_filter.GetText() ? m_list->m_filter.GetText() : "");
    SetDlgItemTextA(d, IDC_GLP_FOLDER, m_list->m_folder.c_str());
    // Has to come after the combo was reset above, because CB_RESETCONTENT also clears the text of
    // its edit field.
    SetDlgItemTextA(d, IDC_GLP_CHAIN, m_list->GetNextListName());
    CheckDlgButton(d, IDC_GLP_SUBFOLDERS, m_list->m_createSubfolders ? BST_CHECKED : BST_UNCHECKED);
}

bool CGLED::OnOK()
{
    HWND d = m_hWnd;
    // An emptied port is 0: the list then uses the news server setting's port.
    uint32_t port = 0;
    // Nothing has been written to the list yet, so returning here keeps its old settings whole.
    if (!ReadNumberField(d, IDC_GLP_PORT, 0u, 65535u, port))
        return false;
    m_list->m_server = ReadField(d, IDC_GLP_SERVER);
    m_list->m_port = port;
    m_list->m_user = ReadField(d, IDC_GLP_USER);
    // Neither the old nor the new clear password may stay behind in memory handed back.
    std::string password = ReadField(d, IDC_GLP_PASSWORD);
    // The wipe has to come before the assignment, which may free the old buffer or overwrite only
    // part of it; afterwards the old characters could no longer be reached.
    WipeString(m_list->m_password);
    m_list->m_password = password;
    // The local copy needs its own wipe, since the string's destructor frees the memory without
    // clearing it.
    WipeString(password);
    std::string search = ReadField(d, IDC_GLP_SEARCH);
    m_list->m_search.SetText(search.c_str());
    std::string filter = ReadField(d, IDC_GLP_FILTER);
    m_list->m_filter.SetText(filter.c_str());
    m_list->m_folder = ReadField(d, IDC_GLP_FOLDER);
    m_list->SetNextListName(ReadField(d, IDC_GLP_CHAIN).c_str());
    m_list->m_createSubfolders = IsDlgButtonChecked(d, IDC_GLP_SUBFOLDERS) == BST_CHECKED ? 1 : 0;
    return true;
}

// ---- Newsgroup Properties ----

INT_PTR CGRED::DoModal(CGroup* group, HWND owner)
{
    if (!group)
        return 0;
    m_group = group;
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_NEWSGROUP_PROPS), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CGRED::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CGRED* self = Attach<CGRED>(dialog, msg, lParam);
    if (!self)
        return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        self->m_hWnd = dialog;
        self->OnInit();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (self->OnOK())
                EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_GLP_BROWSE:
            BrowseFolder(dialog, "Newsgroup Folder");
            return TRUE;
        }
        break;
    case WM_HELP:
        ShowHelpTopic(dialog, "NewsgroupProperties.html");
        return TRUE;
    case WM_DESTROY:
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}

void CGRED::OnInit()
{
    HWND d = m_hWnd;
    CenterWindowOver(d, GetDesktopWindow());
    SetWindowTextA(d, m_group->GetName());
    SetDlgItemTextA(d, IDC_GLP_SEARCH, m_group->m_search.GetText() ? m_group->m_search.GetText() : "");
    SetDlgItemTextA(d, IDC_GLP_FILTER, m_group->m_filter.GetText() ? m_group->m_filter.GetText() : "");
    SetDlgItemTextA(d, IDC_GLP_FOLDER, m_group->m_folder.c_str());
    // Written as decimal text because SetDlgItemInt takes only 32 bits, while an article number
    // has 64.
    SetDlgItemTextA(d, IDC_GRP_NEXT, std::to_string(m_group->m_nextArticle.Value()).c_str());
    if (m_toolTip.Create(d, 0)) {
        m_toolTip.AddTool(IDC_GLP_SEARCH, "Find subjects matching this text.  Applies to this newsgroup only.");
        m_toolTip.AddTool(IDC_GLP_FILTER, "Reject subjects matching this text.  Applies to this newsgroup only.");
        m_toolTip.AddTool(IDC_GLP_FOLDER, "Store files from this newsgroup in this folder.");
        m_toolTip.AddTool(IDC_GLP_BROWSE, "Find a folder.");
        m_toolTip.AddTool(IDC_GRP_NEXT, "Next article number to search.");
    }
}

// Works on the text alone, without a window, and touches the group only after the refusals are
// past. A text that Parse rejects is judged by its first character: a digit means a number that
// does not fit and is refused, anything else counts as 0.
bool CGRED::ApplyNextArticle(CGroup& group, const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    ArticleNumber n;
    if (length > 0 && length <= 255 && !n.Parse(text)) {
        // Digits that do not fit are a number too large, not a text without one.
        if (*text >= '0' && *text <= '9')
            return false;
        n = ArticleNumber(0);
    }
    // Tested before the comparison below, so the all-ones value is refused even if the group
    // already holds it.
    if (n == ArticleNumber::Max())
        return false;
    // Pressing OK after editing only another field ends up here, so the scan and download
    // positions are not reset.
    if (n == group.m_nextArticle)
        return true;
    // Typing 500 gives next 500, highest scanned 500 and highest downloaded 499. For 0 there is no
    // article below, so highest downloaded becomes Max, the mark for no number.
    group.m_nextArticle = n;
    group.m_highestScanned = n;
    group.m_highestDownloaded = n.Value() == 0 ? ArticleNumber::Max() : ArticleNumber(n.Value() - 1);
    return true;
}

bool CGRED::OnOK()
{
    HWND d = m_hWnd;
    // GetDlgItemTextA cuts the text to 255 characters plus the terminator, which matches the
    // length limit in ApplyNextArticle.
    char text[256] = {};
    GetDlgItemTextA(d, IDC_GRP_NEXT, text, sizeof text);
    // First, so that a refused number leaves the whole group as it was.
    if (!ApplyNextArticle(*m_group, text)) {
        // The bounds passed, 0 to Max - 1, are the range that ApplyNextArticle accepts.
        RefuseNumberField(d, IDC_GRP_NEXT, "0", (ArticleNumber::Max() - ArticleNumber(1)).ToString());
        return false;
    }
    m_group->m_search.SetText(DialogItemToString(d, IDC_GLP_SEARCH).c_str());
    m_group->m_filter.SetText(DialogItemToString(d, IDC_GLP_FILTER).c_str());
    m_group->m_folder = DialogItemToString(d, IDC_GLP_FOLDER);
    return true;
}
