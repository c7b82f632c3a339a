// The session window: the tab host with its Search, Queue and Log pages, the owner-data
// result list, the two layouts, the page's commands, keys and notifications, tooltips,
// status texts, and the two plug-in messages that act on the page.
#include "app/SearchSession.h"
#include "app/SessionDialogs.h"

#include <algorithm>
#include <cstring>

#include "app/AppGlobals.h"
#include "app/ConfigWiring.h"
#include "app/PluginRecords.h"
#include "app/SessionFormats.h"
#include "app/res/resource.h"
#include "connections/BandwidthLimit.h"
#include "connections/CPWNNTP.h"
#include "connections/CRas.h"
#include "connections/NNTPLinks.h"
#include "connections/SpeedMeter.h"
#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "foundation/AsciiCase.h"
#include "foundation/DialogUtils.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GlobalExpressions.h"
#include "headers/GroupList.h"

namespace {

// Falls back to the running program's module when no instance handle has been set.
HINSTANCE Instance() { return g_hInstance ? g_hInstance : GetModuleHandleA(nullptr); }

// Passes the session as the dialog's init parameter. The window procedures store it in
// GWLP_USERDATA on WM_INITDIALOG and find their session through it from then on.
HWND LoadPage(int id, HWND parent, DLGPROC proc, CSearchSession* session)
{
    return LoadDialogFromResource(Instance(), id, parent, proc, reinterpret_cast<LPARAM>(session), 8,
                                  static_cast<int>(GetFontSize()), gSwitches.noFontSession != 0);
}

// The controls the enlarged layout hides and the normal one shows.
const int kLayoutControls[] = {
    IDC_SS_REFRESH, IDC_SS_SEARCHBUTTON, IDC_SS_DOWNLOAD, IDC_SS_DOWNLOADALL, IDC_SS_PREV, IDC_SS_NEXT,
    IDC_SS_NEW, IDC_SS_ALL, IDC_SS_LASTNEW, IDC_SS_LAST, IDC_SS_AUTO, IDC_SS_AUTONEXT, IDC_SS_LOOP,
    IDC_SS_NEWLABEL, IDC_SS_STARTGROUP, IDC_SS_FILTERLABEL, IDC_SS_SEARCHLABEL, IDC_SS_STATUS,
    IDC_SS_QUEUEDLABEL, IDC_SS_QUEUED, IDC_SS_GROUPS, IDC_SS_GROUPINFO, IDC_SS_SEARCH, IDC_SS_FILTER,
    IDC_SS_LASTCOUNT, IDC_SS_LASTNEWCOUNT, IDC_SS_LASTSPIN, IDC_SS_LASTNEWSPIN,
};

struct ColumnSpec {
    const char* title;
    int width;
};

// Indexed by m_nCurrentTab, so the order must match the tabs: 0 Search, 1 Queue, 2 Log.
const char* const kTopics[] = {"SearchTab.html", "QueueTab.html", "LogTab.html"};

// How many entries the search and filter histories keep. A setting of 0, or none, means 100.
int ComboSize()
{
    int size = gSettings.GetInt("combosize", 0, true);
    return size == 0 ? 100 : size;
}

} // namespace

// ---- the tab host ----

void CSearchSession::OnTabHostInit(HWND tabHost)
{
    m_hTabHost = tabHost;
    HWND tabs = GetDlgItem(tabHost, IDC_SS_TABS);
    m_hTabImages = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0);
    // Images are numbered in the order they are added: Search 0, Queue 1, the spare one 2, Log 3.
    // The table below refers to these numbers. The image list keeps its own copy, so each bitmap
    // can be deleted after it is added, and the light grey of the bitmaps becomes transparent.
    for (int id : {IDB_TAB_SEARCH, IDB_TAB_QUEUE, IDB_TAB_SPARE, IDB_TAB_LOG}) {
        HBITMAP bmp = LoadBitmapA(Instance(), MAKEINTRESOURCEA(id));
        if (bmp) {
            ImageList_AddMasked(m_hTabImages, bmp, RGB(192, 192, 192));
            DeleteObject(bmp);
        }
    }
    SendMessageA(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hTabImages));
    static const struct { const char* text; int image; } kTabs[] = {{"Search", 0}, {"Queue", 1}, {"Log", 3}};
    for (int i = 0; i < 3; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(kTabs[i].text);
        item.iImage = kTabs[i].image;
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    m_nCurrentTab = 0;
    // The Search page is created last, because its set-up relies on the other two: OnInitDialog
    // gives the downloader to the Queue tab, writes to the log and may already start a download or
    // a refresh.
    if (m_queueTab.Create(tabHost, m_pQueue, this))
        ShowWindow(m_queueTab.GetHwnd(), SW_SHOW);
    LoadPage(IDD_SESSIONLOG, tabHost, SessionLogWndProc, this);
    LoadPage(IDD_SEARCHPAGE, tabHost, SearchWndProc, this);
    UpdateStatus();
    ShowCurrentTab();
}

void CSearchSession::OnTabHostSize(int width, int height)
{
    HWND tabs = GetDlgItem(m_hTabHost, IDC_SS_TABS);
    if (!tabs)
        return;
    MoveWindow(tabs, 0, 0, width, height, TRUE);
    RECT rc = {0, 0, width, height};
    // Shrinks the full rectangle to the area below the tabs where a page fits.
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
    // Hidden pages are sized too, so that changing tabs needs no new layout. A page that does not
    // exist yet is skipped.
    for (HWND page : {m_hSearchPage, GetQueuePage(), m_hLogPage})
        if (page)
            MoveWindow(page, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

// Fills the parent with the tab host, then puts the close button in the top right corner. Moving
// the host sends it WM_SIZE when its size changes, and OnTabHostSize lays out the pages from
// there.
void CSearchSession::FitToParent()
{
    if (!m_hTabHost || !m_hParent)
        return;
    RECT rc;
    GetClientRect(m_hParent, &rc);
    MoveWindow(m_hTabHost, 0, 0, rc.right, rc.bottom, TRUE);
    HWND tabs = GetDlgItem(m_hTabHost, IDC_SS_TABS);
    RECT item = {};
    if (tabs && SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item))) {
        // The button is a square as high as a tab. With a tab from 2 to 23 the side is 21, and in
        // a host 800 wide the button starts at 779.
        int side = item.bottom - item.top;
        RECT host;
        GetClientRect(m_hTabHost, &host);
        HWND x = GetDlgItem(m_hTabHost, IDC_SS_CLOSE);
        MoveWindow(x, host.right - side, 0, side, side, TRUE);
        // The tab control covers the same strip, so the button has to be raised above it.
        SetWindowPos(x, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

// Makes the visible page agree with m_nCurrentTab. Besides tab changes, the size and layout code
// ends with this call to bring back a page it hid while moving controls.
void CSearchSession::ShowCurrentTab()
{
    HWND pages[3] = {m_hSearchPage, GetQueuePage(), m_hLogPage};
    // An index outside 0 to 2 shows the Search page.
    int current = (m_nCurrentTab >= 0 && m_nCurrentTab < 3) ? m_nCurrentTab : 0;
    // The other pages are hidden even when the current one does not exist yet, as happens while
    // the tab host is being set up.
    for (int i = 0; i < 3; ++i)
        if (pages[i] && i != current)
            ShowWindow(pages[i], SW_HIDE);
    if (!pages[current])
        return;
    ShowWindow(pages[current], SW_SHOW);
    SetWindowPos(pages[current], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Only the Search page takes the focus, in its search box, and not while the program is
    // asleep.
    if (current == 0 && !g_Sleeping)
        SetFocus(GetDlgItem(m_hSearchPage, IDC_SS_SEARCH));
}

// Goes round the three tabs: 0, 1, 2 and back to 0.
void CSearchSession::NextTab()
{
    m_nCurrentTab = (m_nCurrentTab + 1) % 3;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be changed by the call below.
    if (m_hTabHost)
        SendDlgItemMessageA(m_hTabHost, IDC_SS_TABS, TCM_SETCURSEL, static_cast<WPARAM>(m_nCurrentTab), 0);
    ShowCurrentTab();
}

// Finds the session through GWLP_USERDATA. That is null before WM_INITDIALOG and again after
// WM_DESTROY, and messages at those times are left unhandled.
INT_PTR CALLBACK SessionTabWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Stored before the set-up, which creates the pages and tabs: messages they send to this
        // window already need the session.
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        reinterpret_cast<CSearchSession*>(lParam)->OnTabHostInit(window);
        return FALSE;
    }
    auto* s = reinterpret_cast<CSearchSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!s)
        return FALSE;
    switch (message) {
    case WM_SIZE:
        s->OnTabHostSize(LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->idFrom == IDC_SS_TABS && h->code == TCN_SELCHANGE) {
            s->m_nCurrentTab = static_cast<int>(SendMessageA(h->hwndFrom, TCM_GETCURSEL, 0, 0));
            s->ShowCurrentTab();
        }
        return FALSE;
    }
    // The close button sits on the tab host, but its command is handled with the page's own
    // commands in OnCommand, so it is passed on.
    case WM_COMMAND:
        if (s->GetSearchPage())
            SendMessageA(s->GetSearchPage(), WM_COMMAND, wParam, lParam);
        return FALSE;
    case WM_HELP:
        ShowHelpTopic(window, kTopics[(s->m_nCurrentTab >= 0 && s->m_nCurrentTab < 3) ? s->m_nCurrentTab : 0]);
        return TRUE;
    // The time of the last mouse move is kept only while the GUI throttle setting is on.
    case WM_MOUSEMOVE:
        if (GetGUIThrottle())
            GetSystemTimeAsFileTime(&g_LastMouseMove);
        return FALSE;
    case WM_DESTROY:
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession: WM_DESTROY tab window\n");
        // The session lets go of its handle first; clearing the pointer then cuts off any later
        // message to this window.
        s->OnTabHostDestroy();
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

// A tab control does not destroy the image list it was given, so the session does it.
void CSearchSession::OnTabHostDestroy()
{
    if (m_hTabImages)
        ImageList_Destroy(m_hTabImages);
    m_hTabImages = nullptr;
    m_hTabHost = nullptr;
}

// ---- the Log page ----

INT_PTR CALLBACK SessionLogWndProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        auto* session = reinterpret_cast<CSearchSession*>(lParam);
        session->OnLogPageInit(window);
        return FALSE;
    }
    auto* s = reinterpret_cast<CSearchSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!s)
        return FALSE;
    switch (message) {
    case WM_SIZE:
        // Hidden while its list is resized. ShowCurrentTab then shows the page that is current,
        // which need not be this one.
        ShowWindow(window, SW_HIDE);
        MoveWindow(GetDlgItem(window, IDC_SS_LOGLIST), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        s->ShowCurrentTab();
        return FALSE;
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->idFrom == IDC_SS_LOGLIST && h->code == LVN_KEYDOWN) {
            WORD key = reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey;
            bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
            // The cut keys only copy here; no line is taken out of the log.
            if ((ctrl && (key == 'C' || key == 'X')) || (shift && key == VK_DELETE))
                s->m_log.CopyToClipboard();
            else if (ctrl && key == 'A')
                ListViewSelectAll(h->hwndFrom);
        }
        return FALSE;
    }
    case WM_HELP:
        ShowHelpTopic(window, "LogTab.html");
        return TRUE;
    case WM_MOUSEMOVE:
        if (GetGUIThrottle())
            GetSystemTimeAsFileTime(&g_LastMouseMove);
        return FALSE;
    case WM_DESTROY:
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession: WM_DESTROY Log window\n");
        s->OnLogPageDestroy();
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

void CSearchSession::OnLogPageInit(HWND page)
{
    m_hLogPage = page;
    m_log.Attach(page, IDC_SS_LOGLIST, 1000);
}

void CSearchSession::OnLogPageDestroy()
{
    m_smallMenus.Destroy();
    m_hLogPage = nullptr;
}

// ---- the Search page ----

void CSearchSession::OnInitDialog(HWND page)
{
    // Set before anything else, because ToDlg and ApplyLayout return without doing anything while
    // it is null.
    m_hSearchPage = page;
    // One handle for the whole program, so the page opened last holds it. OnSearchPageDestroy
    // therefore clears it only when it is still this page.
    g_hSessionWnd = page;
    HWND list = GetDlgItem(page, IDC_SS_RESULTS);
    ClientRectOfChild(page, list, &m_listRect);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    m_hResultImages = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    // The order fixes the image numbers that GetDispInfo hands out through ResultImage, so a new
    // image belongs at the end.
    for (int id : {IDB_RES_COMPLETE, IDB_RES_NOFIRST, IDB_RES_WITHFIRST}) {
        HBITMAP bmp = LoadBitmapA(Instance(), MAKEINTRESOURCEA(id));
        if (bmp) {
            ImageList_AddMasked(m_hResultImages, bmp, RGB(192, 192, 192));
            DeleteObject(bmp);
        }
    }
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_hResultImages));
    // The position in this table is the column number that GetDispInfo switches on. A column moved
    // or added here needs the same change there, and in the count of 5 passed when the widths are
    // loaded and saved.
    const ColumnSpec columns[] = {{"%", 35},
                                  {"KB", static_cast<int>(GetHdrKBW())},
                                  {"Subject", static_cast<int>(GetHdrSubjectW())},
                                  {"From", 150},
                                  {"Date", 150}};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<char*>(columns[i].title);
        c.cx = columns[i].width;
        c.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    // Runs after the columns exist, since it adjusts them. OnSearchPageDestroy saves under the
    // same name.
    LoadListColumns(list, 5, gConfigKeyPath, "listsearch");

    // Made here because it needs the page's controls. One that exists already is kept.
    if (!m_pArticleInfoList)
        m_pArticleInfoList = new (std::nothrow) CArticleInfoList(page, IDC_SS_RESULTS, IDC_SS_STATUS, g_SearchSessionLogOn != 0);
    if (m_pGroupList) {
        // The combo box is attached and filled before a group is selected, so that the selection
        // has an entry to show.
        m_pGroupList->SetComboBox(GetDlgItem(page, IDC_SS_GROUPS));
        m_pGroupList->FillComboBox();
        if (m_pGroupList->m_startFromLast)
            m_pGroupList->SelectSavedCurrentGroup();
        else
            m_pGroupList->SetCurrentIndex(0);
    }
    // The layout last used is restored: 2 is the enlarged list, and every other value gives the
    // normal page.
    if (GetSubjectSize() == 2) {
        ApplyLayout(true);
    } else {
        ApplyLayout(false);
    }
    if (m_pArticleInfoList)
        m_pArticleInfoList->Sort(static_cast<int>(GetSortSubjects()));
    ToDlg();
    AddDialogToolTips(page);
    if (m_pQueue)
        m_pQueue->SetCountLabel(GetDlgItem(page, IDC_SS_QUEUED));

    // Built before the start choices below, since the queue's Go needs it. The session travels as
    // an integer so that QueueEmptyCallback can find it again. A failed allocation gives null,
    // which the code after it tests for.
    m_pDownloader = new (std::nothrow)
        CDownloader(static_cast<int>(GetDLConnections()), m_pQueue, GetDialPhoneBookEntry(), GetDialUsername(),
                    GetDialPassword(), QueueEmptyCallback, reinterpret_cast<uintptr_t>(this), 0, m_pGroupList,
                    &g_HeaderFilter, 0, &m_log, this);
    // Every slot's connection reports to this page, never to another session's.
    if (m_pDownloader)
        m_pDownloader->SetSessionWindow(page);
    m_resultFinder.Init(page, list);
    m_resultFinder.SetArticleList(m_pArticleInfoList);
    m_queueTab.SetDownloader(m_pDownloader);
    m_searchHistory.SetMaxEntries(ComboSize());
    m_filterHistory.SetMaxEntries(ComboSize());

    // An NZB session ends its set-up here: neither a saved queue nor the refresh on opening is
    // looked at.
    if (!m_strNZBPath.empty()) {
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::OnInitDialog: Loading NZB %s\n", m_strNZBPath.c_str());
        LoadNZB(m_strNZBPath.c_str());
        return;
    }
    if (!m_strQueuePath.empty()) {
        m_log.AddLine("Loading PWQ file: %s", m_strQueuePath.c_str());
        if (m_pQueue)
            m_pQueue->Load(m_pGroupList, m_strQueuePath.c_str());
        // Started after the load, so that the loaded articles are there to be fetched. A refresh
        // on opening may still follow.
        if (m_pDownloader)
            m_pDownloader->Go();
    }
    if (m_bRefreshOnOpen)
        OnRefresh(true);
}

// Takes the page's handles away from everything that outlives it, so that later updates are not
// sent to a destroyed window. The downloader, queue and group list themselves stay.
void CSearchSession::OnSearchPageDestroy()
{
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession: WM_DESTROY Search window\n");
    HWND list = GetResultList();
    // A window gets WM_DESTROY before its children are destroyed, so the list can still be asked
    // for its columns here.
    if (list)
        SaveListColumns(list, 5, gConfigKeyPath, "listsearch");
    RemoveDialogToolTips(m_hSearchPage);
    if (m_hResultImages)
        ImageList_Destroy(m_hResultImages);
    m_hResultImages = nullptr;
    // The connections of this session have no page to report to any more.
    if (g_hSessionWnd == m_hSearchPage)
        g_hSessionWnd = nullptr;
    if (pnntp1)
        pnntp1->SetSessionWindow(nullptr);
    if (m_pDownloader)
        m_pDownloader->SetSessionWindow(nullptr);
    if (m_pGroupList)
        m_pGroupList->SetComboBox(nullptr);
    if (m_pQueue)
        m_pQueue->SetCountLabel(nullptr);
    // Cleared last, because the steps above still use and compare it.
    m_hSearchPage = nullptr;
}

void CSearchSession::SetLastCountEdits()
{
    SetDlgItemTextA(m_hSearchPage, IDC_SS_LASTCOUNT, m_nLastCount.ToString().c_str());
    SetDlgItemTextA(m_hSearchPage, IDC_SS_LASTNEWCOUNT, m_nLastNewCount.ToString().c_str());
}

// Fills the page's controls from the session's members. The history combos are filled first and
// the current texts set afterwards, so that these are what the boxes show in the end.
void CSearchSession::ToDlg()
{
    HWND page = m_hSearchPage;
    if (!page)
        return;
    m_searchHistory.SetCombo(GetDlgItem(page, IDC_SS_SEARCH));
    m_searchHistory.Load("combosearch");
    m_searchHistory.FillCombo();
    m_filterHistory.SetCombo(GetDlgItem(page, IDC_SS_FILTER));
    m_filterHistory.Load("combofilter");
    m_filterHistory.FillCombo();
    SetDlgItemTextA(page, IDC_SS_SEARCH, m_search.GetText());
    SetDlgItemTextA(page, IDC_SS_FILTER, m_filter.GetText());
    CheckDlgButton(page, IDC_SS_AUTO, m_bAuto == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_SS_AUTONEXT, m_bAutoNext == 1 ? BST_CHECKED : BST_UNCHECKED);
    // The same choice as in GetLoop: the list's flag, or the session's when there is no list.
    bool loop = m_pGroupList ? m_pGroupList->m_loop : m_bLoop != 0;
    CheckDlgButton(page, IDC_SS_LOOP, loop ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton changes only the button it names, so all four are cleared before one is set.
    for (int id : {IDC_SS_NEW, IDC_SS_ALL, IDC_SS_LAST, IDC_SS_LASTNEW})
        CheckDlgButton(page, id, BST_UNCHECKED);
    // Modes 1, 2 and 3 are all, last and last new; 0 and anything else is new. OnCommand and
    // OnSetOptions use the same numbers.
    int radio = m_nRefreshMode == 1 ? IDC_SS_ALL : m_nRefreshMode == 2 ? IDC_SS_LAST
                                                 : m_nRefreshMode == 3 ? IDC_SS_LASTNEW : IDC_SS_NEW;
    CheckDlgButton(page, radio, BST_CHECKED);
    SendDlgItemMessageA(page, IDC_SS_LASTNEWSPIN, UDM_SETRANGE32, 0, 30000);
    SendDlgItemMessageA(page, IDC_SS_LASTSPIN, UDM_SETRANGE32, 0, 30000);
    SetLastCountEdits();
}

// ---- layout ----

void CSearchSession::OnSearchPageSize(int width, int height)
{
    HWND page = m_hSearchPage;
    if (!page)
        return;
    // Hidden so that the controls are not seen moving one by one; ShowCurrentTab at the end brings
    // back the current page.
    ShowWindow(page, SW_HIDE);
    RECT rc;
    for (int id : {IDC_SS_SEARCH, IDC_SS_FILTER}) {
        HWND c = GetDlgItem(page, id);
        ClientRectOfChild(page, c, &rc);
        // The box reaches to 10 pixels from the right edge but never gets narrower than 100. With
        // its left side at 80, a page 640 wide gives 550.
        SetWindowPos(c, nullptr, 0, 0, std::max(100, static_cast<int>(width - rc.left - 10)), rc.bottom - rc.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    HWND groups = GetDlgItem(page, IDC_SS_GROUPS);
    HWND info = GetDlgItem(page, IDC_SS_GROUPINFO);
    RECT g, q;
    ClientRectOfChild(page, groups, &g);
    ClientRectOfChild(page, info, &q);
    int infoWidth = q.right - q.left;
    // The info button keeps to the right edge, but stays at least 102 pixels right of where the
    // group box starts: 100 for the box and 2 for the gap. With the box at 80 and a button 90
    // wide, a page 640 wide puts the button at 540 and makes the box 458 wide. A page 200 wide
    // puts it at 182, not at 100, and the box is 100.
    int infoLeft = std::max(static_cast<int>(width - 10 - infoWidth), static_cast<int>(g.left + 102));
    SetWindowPos(info, nullptr, infoLeft, q.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(groups, nullptr, 0, 0, std::max(100, static_cast<int>(infoLeft - 2 - g.left)), g.bottom - g.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    HWND list = GetResultList();
    ClientRectOfChild(page, list, &rc);
    // The list takes what is left of the page and stays 50 pixels high even when the page is too
    // low for it.
    SetWindowPos(list, nullptr, 0, 0, width - rc.left, std::max(50, static_cast<int>(height - rc.top)),
                 SWP_NOMOVE | SWP_NOZORDER);
    ShowCurrentTab();
}

// Switches between the list alone and the list below the controls, and stores the choice as the
// subject size, so that ToggleSubjectSize and the next session's set-up find it.
void CSearchSession::ApplyLayout(bool enlarged)
{
    HWND page = m_hSearchPage;
    if (!page)
        return;
    ShowWindow(page, SW_HIDE);
    RECT client;
    GetClientRect(page, &client);
    HWND list = GetResultList();
    if (enlarged) {
        // The controls are hidden and not moved, so the normal layout can measure from them later.
        MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
        for (int id : kLayoutControls)
            ShowWindow(GetDlgItem(page, id), SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_SS_NZBSEARCH), SW_HIDE);
        ShowWindow(GetDlgItem(page, IDC_SS_CLOSE), SW_HIDE);
        SetSubjectSize(2);
    } else {
        RECT button;
        // The Download button marks the bottom of the controls. If it ends at 120 in a page 500
        // high, the list starts at 122 and is 378 high. A page that ends above that point gives a
        // height of 0, not a negative one.
        ClientRectOfChild(page, GetDlgItem(page, IDC_SS_DOWNLOAD), &button);
        int top = button.bottom + 2;
        MoveWindow(list, 0, top, client.right, std::max(0, static_cast<int>(client.bottom - top)), TRUE);
        for (int id : kLayoutControls)
            ShowWindow(GetDlgItem(page, id), SW_SHOW);
        // The page's own close button is hidden in both layouts; the one in use is on the tab
        // host, placed by FitToParent.
        ShowWindow(GetDlgItem(page, IDC_SS_CLOSE), SW_HIDE);
        SetSubjectSize(1);
    }
    ShowCurrentTab();
}

void CSearchSession::ToggleSubjectSize()
{
    // Only a stored 1 leads to the enlarged list; every other value leads back to the normal
    // layout.
    ApplyLayout(GetSubjectSize() == 1);
    if (!g_Sleeping && GetResultList())
        SetFocus(GetResultList());
}

// Moves the focus to the results, unless that would take it from someone typing in a box of this
// page or the main window is minimised.
void CSearchSession::FocusResultList()
{
    HWND focus = GetFocus();
    if (focus && m_hSearchPage && GetParent(focus) == m_hSearchPage) {
        char cls[32] = {};
        GetClassNameA(focus, cls, sizeof cls);
        // An edit box keeps the focus only while the Search tab is showing; a combo box keeps it
        // on any tab.
        if ((EqualNoCase(cls, "Edit") && m_nCurrentTab == 0) || EqualNoCase(cls, "ComboBox"))
            return;
    }
    // The edit box inside a combo box belongs to the combo, not to the page.
    if (focus && m_hSearchPage && GetParent(GetParent(focus)) == m_hSearchPage) {
        char cls[32] = {};
        GetClassNameA(GetParent(focus), cls, sizeof cls);
        if (EqualNoCase(cls, "ComboBox"))
            return;
    }
    if (g_hMainWnd && IsIconic(g_hMainWnd))
        return;
    if (!g_Sleeping && GetResultList())
        SetFocus(GetResultList());
}

// ---- status texts ----

void CSearchSession::UpdateStatus()
{
    // Without a page there is nothing to write to, and the status is not reported either.
    if (!m_hSearchPage)
        return;
    if (m_pArticleInfoList) {
        char text[64];
        snprintf(text, sizeof text, "Found: %d", m_pArticleInfoList->GetResultCount());
        SetDlgItemTextA(m_hSearchPage, IDC_SS_STATUS, text);
    }
    // Reported each time the page's texts are refreshed, so that the two do not drift apart.
    ReportSessionStatus();
    if (m_pQueue)
        SetDlgItemTextA(m_hSearchPage, IDC_SS_QUEUED, std::to_string(m_pQueue->GetCount()).c_str());
    else
        SetDlgItemTextA(m_hSearchPage, IDC_SS_QUEUED, "Error");
}

namespace {

// Counts from 1 for the reader: index 0 of 12 groups gives the name followed by "(1 of 12)".
// Without a current group the name is left empty.
std::string GroupPosition(const CGroupList* list)
{
    const char* name = list->GetCurrentGroup() ? list->GetCurrentGroup()->GetName() : "";
    return std::string(name) + " (" + std::to_string(list->GetCurrentIndex() + 1) + " of " +
           std::to_string(list->GetCount()) + ")";
}

} // namespace

// True while a slot is downloading an article or the header connection has a job. The status texts
// use it to tell work in progress from waiting.
bool CSearchSession::IsReceiving() const
{
    return (m_pDownloader && m_pDownloader->GetDownloadingSlotCount() != 0) || (pnntp1 && pnntp1->IsJobActive());
}

void CSearchSession::ReportSessionStatus()
{
    if (!m_pGroupList)
        return;
    std::string text;
    // The speed goes in front, and only while something is being received. The speed text may be
    // empty, and then no stray space is added.
    if (IsReceiving()) {
        std::string speed = GetTotalSpeedText(GetSpeedInK() != 0);
        if (!speed.empty())
            text = speed + " ";
    }
    text += GroupPosition(m_pGroupList);
    AppendQueueStatus(text);
    // Uses the text stored for the selection and does not add up the selected rows again on each
    // report.
    text += m_strSelectionInfo;
    g_Ras.ReportStatus(text.c_str());
}

// The same text as the reported status but without speed and selection. It returns true in both
// cases: a session without a group list answers with an error text.
bool CSearchSession::GetSessionStatusText(std::string& out) const
{
    if (!m_pGroupList) {
        out = "Error.  No group list.";
        return true;
    }
    out = GroupPosition(m_pGroupList);
    AppendQueueStatus(out);
    return true;
}

// Adds nothing unless both queue and downloader exist.
void CSearchSession::AppendQueueStatus(std::string& out) const
{
    if (!m_pQueue || !m_pDownloader)
        return;
    out += FormatQueueStatus(m_pQueue->GetCount(), IsReceiving(), g_SpeedMeter.GetRate(6), m_pQueue->GetTotalSize());
}

std::string CSearchSession::FormatSelectedSize() const
{
    uint64_t sum = 0;
    if (m_pArticleInfoList) {
        // Read once before the loop, so that one sum never mixes the two kinds of size.
        // GetDispInfo makes the same choice for the KB column, so the sum fits the sizes shown.
        bool fileSize = GetShowLowestPartOnly() != 0;
        for (int row : SelectedRows()) {
            const CArticleInfo* a = m_pArticleInfoList->GetResult(row);
            if (!a)
                continue;
            int64_t bytes = fileSize ? a->fileSize : a->bytes;
            // Sizes are signed. A negative one would wrap to a huge number in the unsigned sum, so
            // it is left out.
            if (bytes > 0)
                sum += static_cast<uint64_t>(bytes);
        }
    }
    return FormatSelectionInfo(sum);
}

// Row numbers of the selected results, lowest first; empty when there is no list or no selection.
std::vector<int> CSearchSession::SelectedRows() const
{
    std::vector<int> rows;
    HWND list = GetResultList();
    if (!list)
        return rows;
    // LVM_GETNEXTITEM looks after the given row, so -1 starts at row 0. It returns -1 when no
    // selected row is left, which ends the loop.
    int i = -1;
    while ((i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
        rows.push_back(i);
    return rows;
}

// ---- the result list's rows ----

void CSearchSession::GetDispInfo(NMLVDISPINFOA* info)
{
    // The list holds no texts of its own and asks here for each cell it paints, so this runs often
    // and has to be quick.
    LVITEMA& item = info->item;
    int results = m_pArticleInfoList ? m_pArticleInfoList->GetResultCount() : 0;
    const CArticleInfo* a = m_pArticleInfoList ? m_pArticleInfoList->GetResult(item.iItem) : nullptr;
    // A request for a row that has no result is logged, and the item is left as it came.
    if (!a || item.iItem < 0 || item.iItem >= results) {
        char line[96];
        snprintf(line, sizeof line, "Invalid #%d, nresults = %d", item.iItem, results);
        ErrorLogPrintf("%T: %s\n", line);
        return;
    }
    // Only the first column has an image. Its text stays empty, because the switch below has no
    // case for column 0.
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
        item.iImage = ResultImage(a->complete, a->hasPart1);
    // The list may ask for the image alone, and then there is no buffer to fill.
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    std::string text;
    switch (item.iSubItem) {
    case 1:
        text = FormatKBColumn(GetShowLowestPartOnly() ? a->fileSize : a->bytes);
        break;
    case 2:
        a->GetPartSubject(text);
        break;
    case 3:
        text = a->poster.c_str();
        break;
    case 4:
        // If the date cannot be written, the cell stays empty and does not show what the shared
        // buffer held from another row.
        if (a->GetDateText(m_dateText, sizeof m_dateText))
            text = m_dateText;
        break;
    default:
        break;
    }
    // Leaves room for the closing zero: a buffer of 260 takes at most 259 characters, and longer
    // texts are cut.
    size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    memcpy(item.pszText, text.data(), n);
    item.pszText[n] = '\0';
}

// ---- commands, notifications, keys ----

void CSearchSession::OnCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND page = m_hSearchPage;
    switch (id) {
    case IDC_SS_AUTO:
        // Switching Auto on starts a refresh at once. Switching it off only changes the flag; a
        // running refresh or download goes on, and the rules see the new value when they are next
        // asked.
        m_bAuto = IsDlgButtonChecked(page, IDC_SS_AUTO) == BST_CHECKED;
        if (m_bAuto)
            OnRefresh(true);
        break;
    case IDC_SS_AUTONEXT:
        m_bAutoNext = IsDlgButtonChecked(page, IDC_SS_AUTONEXT) == BST_CHECKED;
        break;
    case IDC_SS_LOOP:
        SetLoop(IsDlgButtonChecked(page, IDC_SS_LOOP) == BST_CHECKED);
        break;
    case IDC_SS_ALL: m_nRefreshMode = 1; break;
    case IDC_SS_NEW: m_nRefreshMode = 0; break;
    case IDC_SS_LAST:
        m_nRefreshMode = 2;
        // Choosing this mode also takes over the number in its edit box.
        m_nLastCount = GetDlgItemCount(page, IDC_SS_LASTCOUNT, m_nLastCount);
        break;
    case IDC_SS_LASTNEW:
        m_nRefreshMode = 3;
        m_nLastNewCount = GetDlgItemCount(page, IDC_SS_LASTNEWCOUNT, m_nLastNewCount);
        break;
    case IDC_SS_REFRESH:
        // The expressions are checked first, so that a refresh does not start with ones that fail
        // the check.
        if (ValidateExpressions())
            OnRefresh(true);
        break;
    case IDC_SS_DOWNLOAD: OnDownload(false, GetTextArticleFlag(), true); break;
    case IDC_SS_GROUPS:
        // A combo box sends other notifications as well, for example when its list opens. Only a
        // completed choice changes the group.
        if (code == CBN_SELENDOK)
            OnGroupChosen(static_cast<int>(SendDlgItemMessageA(page, IDC_SS_GROUPS, CB_GETCURSEL, 0, 0)));
        break;
    case IDC_SS_PREV: OnPrevGroup(); break;
    case IDC_SS_NEXT: OnNextGroup(); break;
    case IDC_SS_DOWNLOADALL: OnDownloadAll(GetTextArticleFlag()); break;
    case IDC_SS_GROUPINFO: OnNewsgroupInfo(); break;
    case IDC_SS_CLOSE: ConfirmAndClose(); break;
    case IDC_SS_SEARCHBUTTON:
        // With a cache file the search goes through OnRefresh, with false where the Refresh button
        // passes true; without one, OnSearchButton does it.
        if (GetUseCacheFile())
            OnRefresh(false);
        else
            OnSearchButton(page, IDC_SS_STATUS);
        break;
    case IDM_SESSION_DOWNLOADALL: OnDownload(true, GetTextArticleFlag() | 4, true); break;
    case IDM_SESSION_FIND: OnFirstGroup(); break;
    case IDM_SESSION_LIST: OnLastGroup(); break;
    case IDC_SS_NZBSEARCH: {
        // The dialog runs its own message loop, in which the session may be closed. The hold keeps
        // the object until the dialog has returned.
        SessionHold hold(this);
        NZBSearchDlg().DoModal(page);
        break;
    }
    default: {
        // Find Within is a dialog.
        SessionHold hold(this);
        m_resultFinder.OnCommand(wParam);
        break;
    }
    }
    (void)lParam;
}

// Returns true when the session has been closed, and false only when the user chose to keep it.
bool CSearchSession::ConfirmAndClose()
{
    if (GetConfirmExit()) {
        // The box's modal loop goes on delivering the session's messages: an automatic run
        // or a time limit may close the session before the box is answered.
        SessionHold hold(this);
        int answer = PWMessageBox(m_hSearchPage, "Really close search session?", "Pellwick", MB_YESNO | MB_ICONEXCLAMATION);
        // Closed while the box was open: the answer no longer matters, and closing a second time
        // must be avoided.
        if (hold.Closed())
            return true;
        if (answer != IDYES)
            return false;
    }
    OnCloseSession();
    return true;
}

void CSearchSession::OnHeaderClick(int column)
{
    int now = SortAfterHeaderClick(column, static_cast<int>(GetSortSubjects()));
    // The order is stored as a setting, and OnInitDialog sorts with that setting when it sets up a
    // page.
    SetSortSubjects(static_cast<uint32_t>(now));
    if (m_pArticleInfoList)
        m_pArticleInfoList->Sort(now);
}

void CSearchSession::OnResultKey(WORD key)
{
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (ctrl && key == 'C') {
        CopySelectionToClipboard();
    } else if ((ctrl && key == 'X') || (shift && key == VK_DELETE)) {
        // Copying comes first, because removing takes away the very rows that are to be copied.
        CopySelectionToClipboard();
        RemoveSelectedResults();
        // The number of results has changed, so the "Found" text is written again.
        UpdateStatus();
    } else if (key == VK_DELETE) {
        // Reached only without Shift; with it, Delete has been handled above as a cut.
        RemoveSelectedResults();
        UpdateStatus();
    } else if (ctrl && key == 'A') {
        ListViewSelectAll(GetResultList());
    }
}

// Handles the page's own notifications and returns 0 for them. What is left over, such as other
// keys or another control's notifications, goes to the result finder at the end.
LRESULT CSearchSession::OnNotify(NMHDR* h)
{
    // A closing session's list only paints.
    if (m_closing && h->code != LVN_GETDISPINFOA && h->code != TTN_GETDISPINFOA)
        return 0;
    switch (h->code) {
    case NM_DBLCLK:
        if (h->idFrom == IDC_SS_RESULTS) {
            OnDownload(false, GetTextArticleFlag(), true);
            return 0;
        }
        break;
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
        // Only noted here, since one change of a large selection can send many of these.
        m_bSelectionChanged = 1;
        return 0;
    case LVN_GETDISPINFOA:
        if (h->idFrom == IDC_SS_RESULTS) {
            GetDispInfo(reinterpret_cast<NMLVDISPINFOA*>(h));
            return 0;
        }
        break;
    case TTN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(h);
        UINT_PTR id = info->hdr.idFrom;
        // With this flag idFrom holds a window handle, not a control id, so the id has to be asked
        // from the window.
        if (info->uFlags & TTF_IDISHWND)
            id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
        // The tooltip reads the text after this handler has returned, so ToolTipText must not
        // return a pointer to a local buffer.
        info->lpszText = const_cast<char*>(ToolTipText(id));
        return 0;
    }
    case LVN_COLUMNCLICK:
        if (h->idFrom == IDC_SS_RESULTS) {
            OnHeaderClick(reinterpret_cast<NMLISTVIEW*>(h)->iSubItem);
            return 0;
        }
        break;
    case LVN_KEYDOWN:
        if (h->idFrom == IDC_SS_RESULTS) {
            WORD key = reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey;
            bool ctrl = GetKeyState(VK_CONTROL) < 0;
            // Only keys that OnResultKey acts on are taken. Any other key must reach the result
            // finder below.
            if ((ctrl && (key == 'C' || key == 'X' || key == 'A')) || key == VK_DELETE) {
                OnResultKey(key);
                return 0;
            }
        }
        break;
    default:
        break;
    }
    return m_resultFinder.OnNotify(h);
}

const char* CSearchSession::ToolTipText(UINT_PTR id)
{
    // Static because the caller uses the text after the return. There is one buffer for all
    // sessions, so a text built in it lasts only until the next one is built.
    static char buffer[160];
    switch (id) {
    case IDC_SS_AUTO: return "Auto search and download all matching articles.";
    case IDC_SS_AUTONEXT: return "Advance through newsgroups until search text is found.";
    case IDC_SS_LOOP: return "Start over after the last newsgroup.";
    case IDC_SS_ALL: return "Load all available subjects from the server.";
    case IDC_SS_NEW: return "Load only the new subjects when refreshing.";
    case IDC_SS_LAST:
    case IDC_SS_LASTCOUNT:
        // Taken from the edit box and not from m_nLastCount, so that the tip shows a number typed
        // but not yet taken over. An empty box, or one that is not a number, reads as 0.
        snprintf(buffer, sizeof buffer, "Load the %d most recently posted subjects.",
                 static_cast<int>(GetDlgItemInt(m_hSearchPage, IDC_SS_LASTCOUNT, nullptr, FALSE)));
        return buffer;
    case IDC_SS_LASTNEW:
    case IDC_SS_LASTNEWCOUNT:
        snprintf(buffer, sizeof buffer, "Load the most recent %d new subjects.",
                 static_cast<int>(GetDlgItemInt(m_hSearchPage, IDC_SS_LASTNEWCOUNT, nullptr, FALSE)));
        return buffer;
    case IDC_SS_REFRESH: return "Download subjects for the current newsgroup.";
    case IDC_SS_DOWNLOAD: return "Download selected articles.";
    case IDC_SS_GROUPS:
        // A name longer than 159 characters is cut to fit.
        snprintf(buffer, sizeof buffer, "%s", m_pGroupList ? m_pGroupList->GetCurrentName() : "");
        return buffer;
    case IDC_SS_PREV: return "Move to the previous newsgroup and download the subjects.";
    case IDC_SS_NEXT: return "Move to the next newsgroup and download the subjects.";
    case IDC_SS_DOWNLOADALL: return "Download all listed articles.";
    case IDC_SS_GROUPINFO: return "View/Edit newsgroup info online.";
    case IDC_SS_CLOSE: return "Stop downloads and close the search session.";
    case IDC_SS_SEARCH: return "Search for subjects matching this text.";
    case IDC_SS_FILTER: return "Ignore subjects matching this text.";
    case IDC_SS_SEARCHBUTTON: return "Apply the search and filter to the downloaded subjects.";
    // Null for a control that has no tip.
    default: return nullptr;
    }
}

// ---- plug-in messages ----

LRESULT CSearchSession::OnSetOptions(const PWPluginSearchInfo* info)
{
    // The answer is 1 even without a record, so it does not tell the plug-in that anything was
    // changed.
    if (!info)
        return 1;
    HWND page = m_hSearchPage;
    // Only fields whose flag is set are applied; the others keep the session's values. The session
    // may have no page, so members are set in any case and controls only when there is one.
    uint32_t f = info->flags;
    // The flag with a null text empties the box.
    if ((f & kPluginSearchText) && page)
        SetDlgItemTextA(page, IDC_SS_SEARCH, info->search ? info->search : "");
    if ((f & kPluginFilterText) && page)
        SetDlgItemTextA(page, IDC_SS_FILTER, info->filter ? info->filter : "");
    if (f & kPluginRefreshOnOpen)
        m_bRefreshOnOpen = info->refreshOnOpen;
    if (f & kPluginUnattended)
        m_bScheduled = info->unattended;
    if (f & kPluginHangUp)
        m_bHangUpWhenDone = info->hangUp;
    if (f & kPluginAutoNext) {
        m_bAutoNext = info->autoNext;
        if (page) CheckDlgButton(page, IDC_SS_AUTONEXT, m_bAutoNext ? BST_CHECKED : BST_UNCHECKED);
    }
    if (f & kPluginTimeLimit)
        m_nTimeLimit = static_cast<int>(info->timeLimit);
    if (f & kPluginLoop) {
        m_bLoop = info->loop;
        if (page) CheckDlgButton(page, IDC_SS_LOOP, m_bLoop ? BST_CHECKED : BST_UNCHECKED);
        // The list's flag has to follow, because GetLoop reads that one while there is a list.
        if (m_pGroupList) m_pGroupList->m_loop = m_bLoop != 0;
    }
    if (f & kPluginStartFrom) {
        // Only 1 to 3 are taken over; 0, or a value such as 7, gives mode 0, the new subjects.
        m_nRefreshMode = (info->startFrom >= 1 && info->startFrom <= 3) ? static_cast<int>(info->startFrom) : 0;
        if (page) {
            for (int id : {IDC_SS_NEW, IDC_SS_ALL, IDC_SS_LAST, IDC_SS_LASTNEW})
                CheckDlgButton(page, id, BST_UNCHECKED);
            int radio = m_nRefreshMode == 1 ? IDC_SS_ALL : m_nRefreshMode == 2 ? IDC_SS_LAST
                                                         : m_nRefreshMode == 3 ? IDC_SS_LASTNEW : IDC_SS_NEW;
            CheckDlgButton(page, radio, BST_CHECKED);
        }
    }
    if (f & kPluginLastCount)
        m_nLastCount = ArticleNumber(static_cast<int64_t>(info->lastCount));
    if (f & kPluginLastNewCount)
        m_nLastNewCount = ArticleNumber(static_cast<int64_t>(info->lastNewCount));
    // Both boxes are written together, once the two counts have been settled.
    if ((f & (kPluginLastCount | kPluginLastNewCount)) && page)
        SetLastCountEdits();
    // Kept last, because it may start a refresh, which must already find the mode and the counts
    // set above.
    if (f & kPluginAuto) {
        bool was = m_bAuto != 0;
        m_bAuto = info->autoSearch;
        if (page) CheckDlgButton(page, IDC_SS_AUTO, m_bAuto ? BST_CHECKED : BST_UNCHECKED);
        // Only the change from off to on starts a refresh, so a plug-in that sends the same
        // options twice does not start a second one.
        if (!was && m_bAuto)
            OnRefresh(true);
    }
    return 1;
}

// Copies the current group's name into the plug-in's buffer. On failure the reason is left as the
// plug-in's status. Success does not touch the status, so an older one may still be there and only
// the return value counts.
BOOL CSearchSession::OnGetGroupName(WPARAM pluginId, PWPluginTextBuffer* buffer)
{
    // Without an id there is no plug-in whose status could be set.
    if (pluginId == 0)
        return FALSE;
    int id = static_cast<int>(pluginId);
    if (!buffer) {
        PluginSetStatus(id, 1);
        return FALSE;
    }
    const char* name = m_pGroupList ? m_pGroupList->GetCurrentName() : "";
    // A missing name is answered as an empty one, and strlen below must not be given null.
    if (!name)
        name = "";
    size_t length = strlen(name);
    // The closing zero needs a place too: a name of 12 characters takes a size of 13, and 12 is
    // refused with status 2. Nothing is copied in part.
    if (buffer->size <= length) {
        PluginSetStatus(id, 2);
        return FALSE;
    }
    // Tested after the size, so a record with no memory and size 0 gets status 2, and status 1
    // only when it claims to be large enough.
    if (!buffer->buffer) {
        PluginSetStatus(id, 1);
        return FALSE;
    }
    // One more than the length, to take the closing zero along; the size test above has made room
    // for it.
    memcpy(buffer->buffer, name, length + 1);
    return TRUE;
}
