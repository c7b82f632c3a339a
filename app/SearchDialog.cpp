/*
 * Asks what to search for and opens a search session with the answers. OnNewSearch first gets any
 * open session closed, then runs the dialog; OnInit fills the controls from the settings and OnOK
 * checks them and writes them back. The session is then built from those stored values, not from
 * the controls, which no longer exist by that time. The two start counts are kept in variables
 * here, and other code reaches them through SetSearchStartValues and GetSearchStartValues.
 */
#include "app/SearchDialog.h"

#include <commctrl.h>

#include <cstring>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/SessionStandIns.h"
#include "app/res/resource.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/NumberField.h"
#include "foundation/DialogUtils.h"
#include "foundation/Globals.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/Settings.h"
#include "headers/GroupList.h"
#include "headers/SearchExpression.h"

const char* const kTutorialAddress = "https://www.pellwick.example/tutorial.php?a=search";

namespace {

// The counts for "last articles" and "last new articles". They hold 20000 until
// SetSearchStartValues or an accepted dialog replaces them.
uint64_t gStartFromVal = 20000;
uint64_t gStartFromLastNewVal = 20000;
// The two histories live for the whole run once the dialog first ran.
CComboBoxHistory* gSearchHistory = nullptr;
// Created together with gSearchHistory, so a test of that one pointer covers both.
CComboBoxHistory* gFilterHistory = nullptr;

std::string GroupListFolder() { return ExpandPathMacros(GetGroupListFolder() ? GetGroupListFolder() : ""); }
std::string MasterListFolder() { return ExpandPathMacros(GetMasterListFolder() ? GetMasterListFolder() : ""); }

std::string Selection() { return GetGroupListSelection() ? GetGroupListSelection() : ""; }

// A size of 0, which is also the default passed for a missing entry, means 100 entries.
int ComboSize()
{
    int size = gSettings.GetInt("combosize", 0, true);
    return size == 0 ? 100 : size;
}

// Selects the first entry that begins with the name; false when none does.
bool SelectByPrefix(HWND dialog, const std::string& name)
{
    // An empty name counts as not found, so that the caller goes on to its next choice.
    if (name.empty())
        return false;
    // CB_SELECTSTRING ignores case, and -1 makes it search from the first entry. When nothing
    // fits, it leaves the current selection alone.
    LRESULT at = SendDlgItemMessageA(dialog, IDC_SD_LIST, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(name.c_str()));
    return at != CB_ERR;
}

void FillGroupLists(HWND dialog)
{
    std::string pattern = Paths::AppendPath(GroupListFolder(), "*.lst");
    FillComboWithFiles(dialog, IDC_SD_LIST, pattern.c_str());
}

// Gives an empty string when the list box shows no name. Names are cut at MAX_PATH - 1 characters.
std::string ListText(HWND dialog)
{
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dialog, IDC_SD_LIST, text, sizeof text);
    return text;
}

// Takes a control id, not a window handle; the caller converts. A count field and its spin button
// share the text of their radio button. The literals outlive the call, so the tooltip control can
// use the pointer directly.
const char* ToolTip(UINT_PTR id)
{
    switch (id) {
    case IDC_SD_FILTER: return "Ignore Subjects Matching This Text";
    case IDC_SD_SEARCH: return "Download Subjects Matching This Text.  Leave Blank To Search Only For Favorites";
    case IDC_SD_LIST: return "Select a List of Newsgroups to Search";
    case IDC_SD_EDITLIST: return "Edit the Selected Group List";
    case IDC_SD_CREATELIST: return "Create a New List of Newsgroups";
    case IDC_SS_NEW: return "Search the New Articles Only";
    case IDC_SS_LAST:
    case IDC_SS_LASTCOUNT:
    case IDC_SS_LASTSPIN: return "Search the Most Recent Articles";
    case IDC_SS_ALL: return "Search Every Article in the Newsgroup";
    case IDC_SS_LASTNEW:
    case IDC_SS_LASTNEWCOUNT:
    case IDC_SS_LASTNEWSPIN: return "Search Recent Unread Articles";
    case IDC_SD_HANGUP: return "Disconnects the Modem After Searching";
    case IDC_SS_AUTO: return "Automatically download articles matching text";
    case IDC_SS_LOOP: return "Start over after reaching the last newsgroup.";
    case IDC_SS_AUTONEXT: return "Automatically advance through newsgroups until text is found";
    case IDOK: return "Search the Selected Group List";
    case IDCANCEL: return "Return to the Main Window";
    case IDC_SD_WATCH: return "Watch a flash demo.";
    default: return nullptr;
    }
}

// For each history the size limit and the combo box are set before Load and FillCombo use them.
// The edit text is written after the list is filled, so that the string last used is what the user
// sees.
void OnInit(HWND dialog)
{
    AddDialogToolTips(dialog);
    gSearchHistory->SetMaxEntries(ComboSize());
    gFilterHistory->SetMaxEntries(ComboSize());
    gSearchHistory->SetCombo(GetDlgItem(dialog, IDC_SD_SEARCH));
    gSearchHistory->Load("combosearch");
    gSearchHistory->FillCombo();
    SetDlgItemTextA(dialog, IDC_SD_SEARCH, GetSearchString() ? GetSearchString() : "");
    gFilterHistory->SetCombo(GetDlgItem(dialog, IDC_SD_FILTER));
    gFilterHistory->Load("combofilter");
    gFilterHistory->FillCombo();
    SetDlgItemTextA(dialog, IDC_SD_FILTER, GetFilterString() ? GetFilterString() : "");
    // The range binds the arrows only. A larger number can still be typed, and ReadCount accepts
    // it up to its own limit.
    SendDlgItemMessageA(dialog, IDC_SS_LASTSPIN, UDM_SETRANGE32, 0, 30000);
    SendDlgItemMessageA(dialog, IDC_SS_LASTNEWSPIN, UDM_SETRANGE32, 0, 30000);
    // Only a 0 read from the settings becomes 300; one typed by the user stays 0.
    if (gStartFromVal == 0)
        gStartFromVal = 300;
    if (gStartFromLastNewVal == 0)
        gStartFromLastNewVal = 300;
    SetDlgItemTextA(dialog, IDC_SS_LASTCOUNT, std::to_string(gStartFromVal).c_str());
    SetDlgItemTextA(dialog, IDC_SS_LASTNEWCOUNT, std::to_string(gStartFromLastNewVal).c_str());
    CheckDlgButton(dialog, IDC_SS_AUTO, GetAutoSearch() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SS_AUTONEXT, GetAutoNext() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SS_LOOP, GetAutoLoop() ? BST_CHECKED : BST_UNCHECKED);
    // StartFrom is stored as 1 for all, 2 for the last articles and 3 for the last new ones; 0 or
    // any other value selects new articles. OnOK writes the same codes, so both places must change
    // together.
    uint32_t from = GetStartFrom();
    int radio = from == 1 ? IDC_SS_ALL : from == 2 ? IDC_SS_LAST : from == 3 ? IDC_SS_LASTNEW : IDC_SS_NEW;
    // Clears every button with an id from IDC_SS_ALL to IDC_SS_LASTNEW and then checks one, so the
    // ids of the whole group have to lie within that range.
    CheckRadioButton(dialog, IDC_SS_ALL, IDC_SS_LASTNEW, radio);
    CheckDlgButton(dialog, IDC_SD_HANGUP, GetHangupAfterSearch() ? BST_CHECKED : BST_UNCHECKED);
    FillGroupLists(dialog);
    // The choice made earlier in this run comes first, then the saved last list, then the sample.
    // Each step is tried only when the one before found no entry.
    if (!SelectByPrefix(dialog, Selection()) &&
        !SelectByPrefix(dialog, GetLastGroupList() ? GetLastGroupList() : ""))
        SelectByPrefix(dialog, "sample.lst");
    CenterWindowOver(dialog, GetParent(dialog));
}

// False when the user chose to correct the expression (the dialog stays open).
bool CheckCombo(HWND dialog, int id, const char* caption)
{
    if (CheckSearchDlgItem(dialog, id, caption) != IDCANCEL)
        return true;
    // Puts the user back at the mistake: equal start and end positions set the caret there without
    // selecting text.
    HWND combo = GetDlgItem(dialog, id);
    SetFocus(combo);
    int at = GetSearchErrorPosition();
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(at, at));
    return false;
}

// A text without a number gets the default 300; digits past 64 bits are refused with the
// field's box (false): taken modulo 2^64 they were an unrelated count.
bool ReadCount(HWND dialog, int id, uint64_t& count)
{
    // Three outcomes: "250" gives 250, an empty field or "abc" is rewritten to 300 and accepted,
    // and "99999999999999999999", which is above the 64-bit limit of 18446744073709551615, is
    // refused. On refusal the caller's count is left as it was.
    bool digit = false;
    ArticleNumber n = GetDlgItemArticleNumber(dialog, id, &digit);
    if (digit) {
        count = n.Value();
        return true;
    }
    std::string text = DialogItemToString(dialog, id);
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        RefuseNumberField(dialog, id, "0", ArticleNumber::Max().ToString());
        return false;
    }
    SetDlgItemTextA(dialog, id, "300");
    count = 300;
    return true;
}

// Every check comes before the first setting is stored, so a refused expression or count leaves
// the dialog open and the settings untouched. The filter is checked before the search text, so its
// error is the first one shown.
void OnOK(HWND dialog)
{
    if (!CheckCombo(dialog, IDC_SD_FILTER, "Error in \"Filter This Time Only\" String"))
        return;
    if (!CheckCombo(dialog, IDC_SD_SEARCH, "Error in \"Search This Time Only\" String"))
        return;
    uint64_t lastNewCount = 0, lastCount = 0;
    if (!ReadCount(dialog, IDC_SS_LASTNEWCOUNT, lastNewCount) || !ReadCount(dialog, IDC_SS_LASTCOUNT, lastCount))
        return;
    std::string list = ListText(dialog);
    SetLastGroupList(list.c_str());
    // Kept for the rest of the run: preferred when the dialog opens again.
    SetGroupListSelection(list.c_str());
    // The histories read the combo boxes, so this has to happen while the dialog still exists.
    // Each is saved apart from SaveConfig below.
    gSearchHistory->AddFromCombo();
    gFilterHistory->AddFromCombo();
    gSearchHistory->Save();
    gFilterHistory->Save();
    // Room for 1023 characters; GetDlgItemTextA cuts a longer expression, and the cut text is what
    // gets stored and searched.
    char text[1024];
    GetDlgItemTextA(dialog, IDC_SD_FILTER, text, sizeof text);
    SetFilterString(text);
    GetDlgItemTextA(dialog, IDC_SD_SEARCH, text, sizeof text);
    SetSearchString(text);
    SetHangupAfterSearch(IsDlgButtonChecked(dialog, IDC_SD_HANGUP) == BST_CHECKED ? 1 : 0);
    SetAutoSearch(IsDlgButtonChecked(dialog, IDC_SS_AUTO) == BST_CHECKED ? 1 : 0);
    SetAutoNext(IsDlgButtonChecked(dialog, IDC_SS_AUTONEXT) == BST_CHECKED ? 1 : 0);
    SetAutoLoop(IsDlgButtonChecked(dialog, IDC_SS_LOOP) == BST_CHECKED ? 1 : 0);
    // Assigned before SaveConfig, so that code fetching the counts through GetSearchStartValues
    // during the save gets the new ones.
    gStartFromLastNewVal = lastNewCount;
    gStartFromVal = lastCount;
    // The button for new articles is not tested: when none of the other three is checked, the
    // result is 0.
    uint32_t from = IsDlgButtonChecked(dialog, IDC_SS_LAST) == BST_CHECKED      ? 2
                    : IsDlgButtonChecked(dialog, IDC_SS_LASTNEW) == BST_CHECKED ? 3
                    : IsDlgButtonChecked(dialog, IDC_SS_ALL) == BST_CHECKED     ? 1
                                                                                : 0;
    SetStartFrom(from);
    SaveConfig();
    EndDialog(dialog, IDOK);
}

void OnEditList(HWND dialog)
{
    std::string folder = GroupListFolder();
    // Adds a separator only when the folder does not already end in one. With an empty folder the
    // path is the bare name.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += "\\";
    std::string name = ListText(dialog);
    std::string path = folder + name;
    // The list is a local object, so it exists only until this function returns.
    CGroupList list;
    list.Load(path.c_str(), false);
    CGLGroupsCreate(dialog, &list, 0x10, path.c_str(), MasterListFolder().c_str(), GroupListFolder().c_str(), nullptr,
                    nullptr);
    // The folder may have changed while the editor was open, so the combo box is filled again. The
    // list that was edited is selected if it is still there, then the run's selection, then
    // default.lst.
    FillGroupLists(dialog);
    if (!SelectByPrefix(dialog, name) && !SelectByPrefix(dialog, Selection()))
        SelectByPrefix(dialog, "default.lst");
}

void OnCreateList(HWND dialog)
{
    CGroupList list;
    // The new list starts out empty under this proposed name. Afterwards the earlier selection is
    // restored; the new list is not picked for the user.
    std::string path = Paths::AppendPath(GroupListFolder(), "Untitled.lst");
    CGLGroupsCreate(dialog, &list, 0x16, path.c_str(), MasterListFolder().c_str(), GroupListFolder().c_str(), nullptr,
                    nullptr);
    FillGroupLists(dialog);
    if (!SelectByPrefix(dialog, Selection()))
        SelectByPrefix(dialog, "sample.lst");
}

void OnDeleteList(HWND dialog)
{
    std::string path = Paths::AppendPath(GroupListFolder(), ListText(dialog));
    // Without an existing file of that name nothing is asked and nothing happens.
    if (!FileExists(path.c_str()))
        return;
    std::string question = "Do you really want to delete \"" + path + "\"?";
    if (PWMessageBox(dialog, question.c_str(), "Confirm delete?", MB_YESNO | MB_ICONINFORMATION) == IDNO)
        return;
    // DeleteFileA bypasses the recycle bin, so the question above is the user's only chance to
    // keep the list. The combo box is refilled from the folder, so a file that could not be
    // deleted shows up again, and the first entry is selected.
    DeleteFileA(path.c_str());
    FillGroupLists(dialog);
    SendDlgItemMessageA(dialog, IDC_SD_LIST, CB_SETCURSEL, 0, 0);
}

} // namespace

void SetSearchStartValues(uint64_t startFrom, uint64_t startFromLastNew)
{
    gStartFromVal = startFrom;
    gStartFromLastNewVal = startFromLastNew;
}

void GetSearchStartValues(uint64_t* startFrom, uint64_t* startFromLastNew)
{
    // Either pointer may be null when the caller wants just one of the counts.
    if (startFrom) *startFrom = gStartFromVal;
    if (startFromLastNew) *startFromLastNew = gStartFromLastNewVal;
}


INT_PTR CALLBACK SearchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Runs on the first message of any kind, because a dialog procedure can get messages such as
    // WM_SETFONT before WM_INITDIALOG. Later runs of the dialog reuse the same objects.
    if (!gSearchHistory) {
        gSearchHistory = new CComboBoxHistory();
        gFilterHistory = new CComboBoxHistory();
    }
    switch (message) {
    case WM_INITDIALOG:
        OnInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case IDC_SD_EDITLIST: OnEditList(dialog); return TRUE;
        case IDC_SD_CREATELIST: OnCreateList(dialog); return TRUE;
        case IDC_SD_DELETELIST: OnDeleteList(dialog); return TRUE;
        case IDC_SD_WATCH: OpenWithShell(kTutorialAddress); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->code == TTN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(h);
            // idFrom is a window handle when TTF_IDISHWND is set and a control id otherwise.
            // ToolTip needs the id, so a handle is converted first.
            UINT_PTR id = info->hdr.idFrom;
            if (info->uFlags & TTF_IDISHWND)
                id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
            info->lpszText = const_cast<char*>(ToolTip(id));
            return TRUE;
        }
        return FALSE;
    }
    case WM_HELP:
        ShowHelpTopic(dialog, "SearchWindow.html");
        return TRUE;
    case WM_DESTROY:
        RemoveDialogToolTips(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

// Returns 0 on every path, so the caller cannot tell from the result whether a session was opened.
int OnNewSearch(HWND owner)
{
    if (GetSessionCount() > 0) {
        if (PWMessageBox(owner, "Close the existing search session?", "New Search", MB_YESNO | MB_ICONINFORMATION) !=
            IDYES)
            return 0;
        CloseAllSessions();
        // Counted again because sessions may still be open after the request to close them; in
        // that case no new search starts.
        if (GetSessionCount() > 0)
            return 0;
    }
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    // Cancel and a dialog that could not be created both end here, before the menu or a session is
    // touched.
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SEARCHDIALOG), owner, SearchDlgProc, 0) != IDOK)
        return 0;
    // An owner without a menu, or no owner at all, skips only the menu update; the session is
    // still opened.
    HMENU menu = owner ? GetMenu(owner) : nullptr;
    if (menu) {
        CheckMenuItem(menu, IDM_HANGUPWHENDONE, MF_BYCOMMAND | (GetHangupAfterSearch() ? MF_CHECKED : MF_UNCHECKED));
        EnableMenuItem(menu, IDM_HISTORY, MF_BYCOMMAND | MF_ENABLED);
    }
    // Unlike a scheduled session, this one is opened with unattended, hang-up and time limit all
    // 0. The hang-up choice from the dialog is shown as the check mark on the menu item above.
    auto* session = new (std::nothrow) CSearchSession(
        Selection().c_str(), GroupListFolder(), GetSearchString(), GetFilterString(), 1,
        GetAutoSearch() ? 1 : 0, 0, 0, GetAutoNext() ? 1 : 0, 0, GetAutoLoop() ? 1 : 0);
    if (!session)
        return 0;
    // These are not constructor arguments and are set before Create. The StartFrom code of the
    // dialog becomes the refresh mode unchanged: "last articles" gives 2, and the count that goes
    // with it is m_nLastCount.
    session->m_nLastNewCount = gStartFromLastNewVal;
    session->m_nLastCount = gStartFromVal;
    session->m_nRefreshMode = static_cast<int>(GetStartFrom());
    // Falls back to the owner as parent when there is no form container.
    HWND parent = g_hFormContainer ? g_hFormContainer : owner;
    session->Create(parent);
    session->Show(SW_SHOW);
    return 0;
}
