// The Search page's right-button menus (Refresh button, group combo, Search button and
// the result menu with its submenus) and the operations on the selected results:
// copying, removing, adding to the history, printing, and the newsgroup's web page.
#include "app/SearchSession.h"
#include "app/SessionDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/AppGlobals.h"
#include "app/SessionFormats.h"
#include "app/res/resource.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/HistoryList.h"

const char* const kMakerWebSite = "https://www.pellwick.example";

// PrintResults writes through this pointer, so another writer can take the printer's place. A null
// pointer counts there as a failed print.
ResultPrintWriter g_ResultPrintWriter = WriteToPrinterDevice;

bool WriteToDevice(const char* device, const std::string& text)
{
    // Text mode makes the Windows runtime write CR LF for each "\n" in the text.
    FILE* file = fopen(device, "w");
    if (!file)
        return false;
    // A device may take the open and still refuse the bytes (the error shows at the write
    // or only when the buffer is flushed at close): neither counts as printed.
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // The flush stands before the && so that it runs even after a short write. The close below is
    // ordered the same way, so the file is closed on every path and a failure at any step makes
    // the result false.
    written = fflush(file) == 0 && written;
    return fclose(file) == 0 && written;
}

bool WriteToPrinterDevice(const std::string& text) { return WriteToDevice("PRN:", text); }

void CSearchSession::DestroyContextMenu()
{
    HWND list = GetResultList();
    if (list)
        ShowWindow(list, SW_HIDE);
    // Destroying the popup also destroys the submenus attached to it, so the sort menu handle is
    // just forgotten here. Clearing m_hResultMenu is what lets OnContextMenu open the result menu
    // again.
    if (m_hResultMenu) {
        DestroyMenu(m_hResultMenu);
        m_hResultMenu = nullptr;
        m_hSortMenu = nullptr;
    }
    if (list)
        ShowWindow(list, SW_SHOW);
}

// EditGroupList hands this to the group list editor together with the session. Groups are compared
// by address, first with the current group and then with the group of each queue entry, so the
// cost grows with the queue. Without a session or a group there is nothing to protect and the
// answer is true.
bool CSearchSession::IsGroupRemovable(CGroup* group, CSearchSession* session)
{
    if (!session || !group)
        return true;
    if (session->m_pGroupList && session->m_pGroupList->GetCurrentGroup() == group)
        return false;
    if (session->m_pQueue)
        for (int pos = 0; pos < session->m_pQueue->GetCount(); ++pos)
            if (session->m_pQueue->GetGroup(pos) == group)
                return false;
    return true;
}

namespace {

std::string ExpandedFolder(const char* macroForm) { return ExpandPathMacros(macroForm ? macroForm : ""); }

} // namespace

// Chooses what to do from the control under the screen position. The Refresh button acts at once,
// the group combo and the Search button get small menus of their own, and everything else,
// including a menu asked for by keyboard (-1, -1), leads to the result menu.
void CSearchSession::OnContextMenu(int x, int y)
{
    HWND page = m_hSearchPage;
    if (!page)
        return;
    POINT pt = {x, y};
    HWND child = nullptr;
    if (x != -1 && y != -1) {
        POINT client = pt;
        ScreenToClient(page, &client);
        // ChildWindowFromPoint expects client coordinates and returns the page itself when the
        // point is on no child, which counts as no control here.
        child = ChildWindowFromPoint(page, client);
        if (child == page)
            child = nullptr;
    }
    int id = child ? GetDlgCtrlID(child) : 0;
    if (id == IDC_SS_REFRESH) {
        OnRefresh(false);
        return;
    }
    if (id == IDC_SS_GROUPS) {
        // m_smallMenus is a member, so whatever an earlier menu left in it is destroyed before a
        // new one is created.
        m_smallMenus.Destroy();
        m_smallMenus.Create();
        m_smallMenus.Append("Open Group List Editor", IDM_GC_EDITOR);
        const char* name = m_pGroupList ? m_pGroupList->GetCurrentName() : "";
        if (name && *name)
            m_smallMenus.Append("View/Edit Description Online", IDM_GC_DESCRIPTION);
        // Tracking the menu runs a message loop in which the session can be closed. The hold spans
        // the menu and the command after it, and once Closed() reports true the function leaves
        // without using a member.
        SessionHold hold(this);
        UINT cmd = g_ResultMenuChooser ? g_ResultMenuChooser(m_smallMenus.GetHandle())
                                       : m_smallMenus.Track(page, x, y, TPM_RIGHTBUTTON | TPM_RETURNCMD);
        if (hold.Closed())
            return;
        m_smallMenus.Destroy();
        if (cmd == IDM_GC_EDITOR) {
            // The editor is opened from here only with at least one group in the list; the result
            // menu's Group List Editor item asks just for a list to exist.
            if (m_pGroupList && m_pGroupList->GetCount() > 0)
                EditGroupList(page, 0x40, true);
        } else if (cmd == IDM_GC_DESCRIPTION) {
            OnNewsgroupInfo();
        }
        return;
    }
    if (id == IDC_SS_SEARCHBUTTON) {
        Menu menu;
        menu.Create();
        menu.Append("Find Within Results\tCtrl+Shif+F", IDM_SB_FINDWITHIN);
        menu.Append("Next Result\tF3", IDM_SB_NEXTRESULT);
        menu.Append("Search Cache", IDM_SB_SEARCHCACHE);
        menu.Append("Web NZB Search", IDM_SB_WEBNZB);
        SessionHold hold(this);
        UINT cmd = g_ResultMenuChooser ? g_ResultMenuChooser(menu.GetHandle())
                                       : menu.Track(page, x, y, TPM_RIGHTBUTTON | TPM_RETURNCMD);
        if (hold.Closed())
            return;
        switch (cmd) {
        case IDM_SB_FINDWITHIN: m_resultFinder.FindWithin(); break;
        case IDM_SB_NEXTRESULT: m_resultFinder.FindNext(); break;
        case IDM_SB_SEARCHCACHE: OnSearchButton(page, IDC_SS_STATUS); break;
        case IDM_SB_WEBNZB: NZBSearchDlg().DoModal(page); break;
        default: break;
        }
        return;
    }
    // A second right click while the result menu is open opens no second one.
    if (m_hResultMenu)
        return;
    ShowResultMenu(x, y);
}

// The row the result menu concerns: the one under the position, else the first selected.
static int MenuRow(HWND list, int x, int y)
{
    int row = -1;
    if (list && x != -1 && y != -1) {
        LVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        ScreenToClient(list, &hit.pt);
        row = static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    }
    // Reached when the position is on no row, or when the menu came from the keyboard. Starting at
    // -1 searches from the top, and the answer stays -1 when nothing is selected.
    if (row < 0 && list)
        row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row;
}

// Finds where a result stands now. The old row is tried first, since it is usually still right,
// and a walk over the results follows if it is not. The article pointer is compared but not
// followed, so it may belong to a result that has since gone; then, as for a null article, the
// answer is -1.
int CSearchSession::RowOfResult(const CArticleInfo* article, int guess) const
{
    if (!article || !m_pArticleInfoList)
        return -1;
    if (m_pArticleInfoList->GetResult(guess) == article)
        return guess;
    for (int i = 0; i < m_pArticleInfoList->GetResultCount(); ++i)
        if (m_pArticleInfoList->GetResult(i) == article)
            return i;
    return -1;
}

// Builds the result menu afresh, so its texts and marks match the current settings. The items that
// name a file come first and appear only when row holds a result. The submenus are attached to the
// returned menu and go with it; m_hSortMenu is an extra handle to one of them, not a second owner.
// DestroyContextMenu frees the whole.
HMENU CSearchSession::BuildResultMenu(int row)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    const CArticleInfo* a = m_pArticleInfoList ? m_pArticleInfoList->GetResult(row) : nullptr;
    if (a) {
        std::string text = DownloadAllPartsText(a->total, a->GetFileName());
        AppendMenuA(menu, MF_STRING, IDM_RM_DOWNLOADALLPARTS, text.c_str());
        AppendMenuA(menu, MF_STRING, IDM_RM_SIMILAR, "Download Similar Subjects");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_RM_VIEWTEXT, "View Text");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    static const struct { UINT id; const char* text; } kItems[] = {
        {IDM_RM_SEARCHNOREFRESH, "Search Without Refresh"}, {IDM_RM_DOWNLOAD, "Download"},
        {IDM_RM_DOWNLOADNOW, "Download Now"}, {IDM_RM_DOWNLOADALL, "Download All"},
        {IDM_RM_DOWNLOADTO, "Download To..."}, {IDM_RM_QUEUELATER, "Queue For Later"},
        {IDM_RM_FORCE, "Force Download (Ignore History)"}, {IDM_RM_ADDHISTORY, "Add To Filename History"},
        {IDM_RM_MANUAL, "Manual Download"}, {IDM_RM_PRINT, "Print Results"}, {IDM_RM_REFRESH, "Refresh"},
        {IDM_RM_NEXTGROUP, "Next Group"}, {IDM_RM_PREVGROUP, "Previous Group"}, {IDM_RM_CLOSE, "Close"},
    };
    for (const auto& item : kItems)
        AppendMenuA(menu, MF_STRING, item.id, item.text);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);

    m_hSortMenu = CreatePopupMenu();
    // The value is the sort mode itself. Added to IDM_RM_SORT_FIRST it makes the command, and
    // RunResultCommand subtracts the same base to get it back, so "Most Complete First" travels as
    // base + 7 and returns as 7. A new mode must stay within IDM_RM_SORT_LAST and also be listed
    // in SortMenuMarkedCommand to get its mark.
    static const struct { int value; const char* text; } kSorts[] = {
        {0, "No Sort"}, {4, "Filename"}, {5, "Filename (Reverse Alphabetical)"}, {7, "Most Complete First"},
        {6, "Most Complete Last"}, {11, "Most Parts First"}, {10, "Most Parts Last"},
        {2, "Highest Article Number First"}, {3, "Highest Article Number Last"}, {8, "Subject"},
        {9, "Subject (Reverse Alphabetical)"}, {15, "Most Recent Date First"}, {14, "Most Recent Date Last"},
    };
    for (const auto& item : kSorts)
        AppendMenuA(m_hSortMenu, MF_STRING, IDM_RM_SORT_FIRST + item.value, item.text);
    UINT marked = SortMenuMarkedCommand(static_cast<int>(GetSortSubjects()));
    // The range is given by command, not by position, because the items are not in numeric order.
    CheckMenuRadioItem(m_hSortMenu, IDM_RM_SORT_FIRST, IDM_RM_SORT_LAST, marked, MF_BYCOMMAND);
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_hSortMenu), "Sort By...");

    HMENU remember = CreatePopupMenu();
    AppendMenuA(remember, MF_STRING, IDM_RM_REMEMBER_SCANNED, "Highest Scanned");
    AppendMenuA(remember, MF_STRING, IDM_RM_REMEMBER_DOWNLOADED, "Highest Downloaded");
    AppendMenuA(remember, MF_STRING, IDM_RM_REMEMBER_UNCHANGED, "Leave \"New\" pointer unchanged");
    // The mark works by command range, so the scanned id must be the lowest of the three and the
    // unchanged id the highest.
    CheckMenuRadioItem(remember, IDM_RM_REMEMBER_SCANNED, IDM_RM_REMEMBER_UNCHANGED,
                       RememberMenuMarkedCommand(static_cast<int>(GetRememberHighest())), MF_BYCOMMAND);
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(remember), "Remember...");

    // Each of the first four items is one of a pair and offers the opposite of the present state:
    // while text articles are being sent, the item says to ignore them. The choice is fixed when
    // the menu is built.
    if (m_pGroupList) {
        HMENU options = CreatePopupMenu();
        if (m_pGroupList->m_textArticles)
            AppendMenuA(options, MF_STRING, IDM_RM_IGNORETEXT, "Ignore text articles");
        else
            AppendMenuA(options, MF_STRING, IDM_RM_SENDTEXT, "Send text articles to text.txt");
        if (GetShowLowestPartOnly())
            AppendMenuA(options, MF_STRING, IDM_RM_SHOWALLPARTS, "Show all parts of files");
        else
            AppendMenuA(options, MF_STRING, IDM_RM_SHOWFIRSTPART, "Show only first part of files");
        if (GetSortPartsBeforeQueuing())
            AppendMenuA(options, MF_STRING, IDM_RM_NOSORTPARTS, "Don't sort parts before queuing");
        else
            AppendMenuA(options, MF_STRING, IDM_RM_SORTPARTS, "Sort parts before queuing");
        if (m_pGroupList->m_startFromLast)
            AppendMenuA(options, MF_STRING, IDM_RM_STARTFIRST, "Start in first group");
        else
            AppendMenuA(options, MF_STRING, IDM_RM_STARTLAST, "Start from last group searched");
        AppendMenuA(options, MF_STRING, IDM_RM_GROUPEDITOR, "Group List Editor");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "List Options...");
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_RM_RESIZE, "Resize Subject List");
    if (IsHistoryEnabled())
        AppendMenuA(menu, MF_STRING, IDM_RM_DISABLEHISTORY, "Disable History");
    else
        AppendMenuA(menu, MF_STRING, IDM_RM_ENABLEHISTORY, "Enable History");
    return menu;
}

// Runs the result menu from start to end: find the row, remember its article, build and track the
// menu, destroy it, find the article again, then run the command. The row has to be worked out
// before the position is changed below, because -1 tells MenuRow to use the selection.
void CSearchSession::ShowResultMenu(int x, int y)
{
    HWND focus = GetFocus();
    HWND list = GetResultList();
    int row = MenuRow(list, x, y);
    const CArticleInfo* named = m_pArticleInfoList ? m_pArticleInfoList->GetResult(row) : nullptr;
    m_hResultMenu = BuildResultMenu(row);
    if (!m_hResultMenu)
        return;
    // A menu asked for by keyboard has no position, so it opens at the list's top left corner, or
    // at 0, 0 without a list.
    if (x == -1 || y == -1) {
        RECT rc = {};
        if (list)
            GetWindowRect(list, &rc);
        x = rc.left;
        y = rc.top;
    }
    UINT command = 0;
    // The menu runs its own message loop, in which the session may be closed; the hold
    // covers the command too (it may open a box or an editor).
    SessionHold hold(this);
    if (g_ResultMenuChooser) {
        command = g_ResultMenuChooser(m_hResultMenu);
    } else {
        if (list)
            SetForegroundWindow(list);
        command = static_cast<UINT>(
            TrackPopupMenu(m_hResultMenu, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, m_hSearchPage, nullptr));
    }
    if (hold.Closed())
        return;
    // The empty message, together with the SetForegroundWindow call before tracking, is the usual
    // Win32 way to make a popup menu close properly when the user clicks elsewhere.
    if (list)
        PostMessageA(list, WM_NULL, 0, 0);
    // Destroyed before the command runs: a command may open a box with its own message loop, and
    // while m_hResultMenu is set OnContextMenu refuses to open the result menu.
    DestroyContextMenu();
    // While the menu was open the results may have changed under it (a refresh ended, a
    // search ran): its row items name a file, so they act on that file wherever its row is
    // now, and on nothing when it is gone.
    row = RowOfResult(named, row);
    RunResultCommand(command, row);
    // The command may have destroyed the window that had the focus, so the handle is tested first.
    if (focus && IsWindow(focus))
        SetFocus(focus);
}

// When set, this gets the handle of the built menu and returns the chosen command in place of
// showing the menu. It serves the group combo's, the Search button's and the result menu.
ResultMenuChooser g_ResultMenuChooser = nullptr;

bool CSearchSession::EditGroupList(HWND owner, int flags, bool withFiles)
{
    // The session is not deleted while the editor is open. The editor works on a copy that
    // only OK puts back, so a chain to the next list meanwhile loses nothing and takes nothing
    // from it; the may-delete test keeps a group that a queued article or the current group
    // points at.
    SessionHold hold(this);
    if (withFiles)
        EditSessionGroupList(owner, &m_pGroupList, flags, GetListPath().c_str(),
                             ExpandedFolder(GetMasterListFolder()).c_str(),
                             ExpandedFolder(GetGroupListFolder()).c_str(), IsGroupRemovable, this);
    else
        EditSessionGroupList(owner, &m_pGroupList, flags, nullptr, nullptr, nullptr, IsGroupRemovable, this);
    // True means that the session and its list are still there, not that the user pressed OK.
    if (hold.Closed() || !m_pGroupList)
        return false;
    m_pGroupList->FillComboBox();
    // Set again after the refill, not before it, so that the current group is applied to the new
    // combo box contents.
    m_pGroupList->SetCurrentGroup(m_pGroupList->GetCurrentGroup());
    return true;
}

// Carries out one result menu command. Only "Download All Parts" and "Download Similar Subjects"
// use row, and they do nothing when it is -1, which is what ShowResultMenu passes once the result
// has gone. The other commands are called without it.
void CSearchSession::RunResultCommand(UINT command, int row)
{
    HWND page = m_hSearchPage;
    int text = GetTextArticleFlag();
    // The sort commands are a range, so they are taken out before the switch. The mode is stored
    // as well as applied, which is how the next menu gets its mark.
    if (command >= IDM_RM_SORT_FIRST && command <= IDM_RM_SORT_LAST) {
        SetSortSubjects(command - IDM_RM_SORT_FIRST);
        if (m_pArticleInfoList)
            m_pArticleInfoList->Sort(static_cast<int>(command - IDM_RM_SORT_FIRST));
        return;
    }
    switch (command) {
    case IDM_RM_DOWNLOADALLPARTS:
        if (row >= 0)
            QueueAllPartsOf(row, false, text, true, true);
        break;
    case IDM_RM_SIMILAR:
        if (row >= 0)
            OnDownloadSimilar(row, false, text, true);
        break;
    case IDM_RM_VIEWTEXT: OnViewText(); break;
    // With a cache file this makes the same call as a right click on the Refresh button; without
    // one it goes through the search button's handler.
    case IDM_RM_SEARCHNOREFRESH:
        if (GetUseCacheFile())
            OnRefresh(false);
        else
            OnSearchButton(page, IDC_SS_STATUS);
        break;
    case IDM_RM_DOWNLOAD: OnDownload(false, text, true); break;
    // Download Now adds 4 to the text flag and Force Download adds 6, the same 4 plus 2. Queue For
    // Later differs from Download only in its last argument, false.
    case IDM_RM_DOWNLOADNOW: OnDownload(true, text | 4, true); break;
    case IDM_RM_DOWNLOADALL: OnDownloadAll(text); break;
    case IDM_RM_DOWNLOADTO: OnDownloadTo(false, text, true); break;
    case IDM_RM_QUEUELATER: OnDownload(false, text, false); break;
    case IDM_RM_FORCE: OnDownload(true, text | 6, true); break;
    case IDM_RM_ADDHISTORY: {
        char message[96];
        snprintf(message, sizeof message, "%d filenames added to history.", AddSelectedToHistory());
        PWMessageBox(page, message, "Add Filenames to History", MB_ICONINFORMATION);
        break;
    }
    case IDM_RM_MANUAL: OnManualDownload(false); break;
    case IDM_RM_PRINT: PrintResults(); break;
    case IDM_RM_REFRESH: OnRefresh(true); break;
    case IDM_RM_NEXTGROUP: OnNextGroup(); break;
    case IDM_RM_PREVGROUP: OnPrevGroup(); break;
    // Nothing of the session is used after the close. ShowResultMenu, too, then touches just its
    // saved focus handle, while its hold is still in place.
    case IDM_RM_CLOSE: OnCloseSession(); return;
    case IDM_RM_RESIZE: ToggleSubjectSize(); break;
    case IDM_RM_DISABLEHISTORY: EnableHistory(false); break;
    case IDM_RM_ENABLEHISTORY: EnableHistory(true); break;
    // The stored values are 0, 1 and 3, the ones RememberMenuMarkedCommand turns back into the
    // marked item; 2 is not used here.
    case IDM_RM_REMEMBER_SCANNED: SetRememberHighest(0); break;
    case IDM_RM_REMEMBER_DOWNLOADED: SetRememberHighest(1); break;
    case IDM_RM_REMEMBER_UNCHANGED: SetRememberHighest(3); break;
    case IDM_RM_IGNORETEXT: if (m_pGroupList) m_pGroupList->m_textArticles = 0; break;
    case IDM_RM_SENDTEXT: if (m_pGroupList) m_pGroupList->m_textArticles = 1; break;
    // The setting is changed before the search is run again, so that the search works with the new
    // value.
    case IDM_RM_SHOWALLPARTS: SetShowLowestPartOnly(0); OnSearch(page, IDC_SS_STATUS); break;
    case IDM_RM_SHOWFIRSTPART: SetShowLowestPartOnly(1); OnSearch(page, IDC_SS_STATUS); break;
    case IDM_RM_STARTFIRST: if (m_pGroupList) m_pGroupList->m_startFromLast = false; break;
    case IDM_RM_STARTLAST: if (m_pGroupList) m_pGroupList->m_startFromLast = true; break;
    case IDM_RM_GROUPEDITOR:
        if (m_pGroupList)
            EditGroupList(page, 0x01, false);
        break;
    case IDM_RM_NOSORTPARTS: SetSortPartsBeforeQueuing(0); break;
    case IDM_RM_SORTPARTS: SetSortPartsBeforeQueuing(1); break;
    default: break;
    }
}

std::string CSearchSession::CopyText(const std::vector<int>& rows) const
{
    std::string text;
    if (!m_pArticleInfoList)
        return text;
    // When just the lowest part of a file is listed, a row stands for the whole file and its full
    // size is copied; otherwise the row's own bytes are.
    bool fileSize = GetShowLowestPartOnly() != 0;
    char date[128];
    for (int row : rows) {
        // A row with no result behind it is skipped, so the text can have fewer lines than rows
        // has entries.
        const CArticleInfo* a = m_pArticleInfoList->GetResult(row);
        if (!a)
            continue;
        std::string subject;
        a->GetPartSubject(subject);
        std::string dateText = a->GetDateText(date, sizeof date) ? date : "";
        text += CopiedRow(ResultImage(a->complete, a->hasPart1), fileSize ? a->fileSize : a->bytes, subject,
                          a->poster.c_str(), dateText);
    }
    return text;
}

void CSearchSession::CopySelectionToClipboard()
{
    std::string text = CopyText(SelectedRows());
    // The clipboard requires movable memory, and CF_TEXT ends at a null byte, hence the extra one.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (!memory)
        return;
    char* bytes = static_cast<char*>(GlobalLock(memory));
    if (!bytes) {
        GlobalFree(memory);
        return;
    }
    memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // After a successful call the system owns the memory, and freeing it here would break the
    // clipboard. It remains ours only on failure, as on the earlier exits.
    if (!SetClipboardData(CF_TEXT, memory))
        GlobalFree(memory);
    CloseClipboard();
}

void CSearchSession::RemoveSelectedResults()
{
    HWND list = GetResultList();
    if (!list || !m_pArticleInfoList || SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 0)
        return;
    // The rows must be in ascending order, because the binary search in before relies on it.
    std::vector<int> rows = SelectedRows();
    int focused = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    ShowWindow(list, SW_HIDE);
    // All selected rows go in one pass and the list view learns the new count once: removing
    // them one by one moves the rest of the results for every row.
    m_pArticleInfoList->RemoveResults(rows);
    int count = m_pArticleInfoList->GetResultCount();
    // The top row and the row height are read before LVM_DELETEALLITEMS, which would lose them.
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    RECT row0 = {};
    // LVM_GETITEMRECT reads from left which rectangle is wanted and then overwrites it. If it
    // fails, the height stays 0 and the scroll below is skipped.
    row0.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0));
    // Counts the removed rows above a given row, which is how far that row moves up. With rows 2,
    // 5 and 6 removed, a focus on 6 has two above it and moves to 4, where the old row 7 now
    // stands.
    auto before = [&rows](int row) {
        return static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    };
    // Forgetting every row state at once is far cheaper in an owner-data list than clearing
    // the selection row by row; the rows shown above and the focus are put back after.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
    if (count > 0) {
        int newTop = top - before(top);
        // The emptied list starts from the top, and LVM_SCROLL takes pixels in this view. An old
        // top row of 8 with three removed above it gives 5 rows, or 85 pixels at 17 a row.
        if (newTop > 0 && row0.bottom > row0.top)
            SendMessageA(list, LVM_SCROLL, 0, newTop * (row0.bottom - row0.top));
        if (focused >= 0) {
            int now = focused - before(focused);
            // Needed when the end of the list was removed: of ten rows without 8 and 9, a focus on
            // 9 works out as 8, but the last row is now 7.
            if (now >= count)
                now = count - 1;
            LVITEMA focus = {};
            focus.stateMask = LVIS_FOCUSED;
            focus.state = LVIS_FOCUSED;
            SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(now), reinterpret_cast<LPARAM>(&focus));
        }
    }
    ListViewSelectFocused(list);
    if (!g_Sleeping)
        SetFocus(list);
    ShowWindow(list, SW_SHOW);
    InvalidateRect(list, nullptr, TRUE);
}

int CSearchSession::AddSelectedToHistory()
{
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::AddSelected to history\n");
    int taken = 0;
    if (!m_pArticleInfoList)
        return 0;
    for (int row : SelectedRows()) {
        const CArticleInfo* a = m_pArticleInfoList->GetResult(row);
        // Only a result above 0 is counted, so the number shown to the user can be smaller than
        // the selection.
        if (a && AddTimeStampedFileToGlobalHistoryList(a->GetFileName(), false) > 0)
            ++taken;
    }
    return taken;
}

// Prints the subjects of all results, selected or not, one to a line. The text is complete before
// the writer is called, and the form feed at its end ejects the last page. With no results it
// returns without a message.
void CSearchSession::PrintResults()
{
    if (!m_pArticleInfoList || m_pArticleInfoList->GetResultCount() == 0)
        return;
    std::string text;
    for (int i = 0; i < m_pArticleInfoList->GetResultCount(); ++i) {
        std::string subject;
        m_pArticleInfoList->GetResult(i)->GetPartSubject(subject);
        text += subject + "\n";
    }
    text += '\f';
    if (!g_ResultPrintWriter || !g_ResultPrintWriter(text))
        PWMessageBox(nullptr, "Failed to open printer.", nullptr, MB_ICONSTOP);
}

void CSearchSession::OnNewsgroupInfo()
{
    const char* name = m_pGroupList ? m_pGroupList->GetCurrentName() : "";
    // With no group the address is still opened, with an empty name at its end.
    OpenWithShell(NewsgroupInfoAddress(kMakerWebSite, name ? name : "").c_str());
}
