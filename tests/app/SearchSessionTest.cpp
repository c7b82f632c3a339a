// Search sessions on a real display: the tab host with its pages, the owner-data result
// list read back with LVM_GETITEMTEXT, both layouts, header sorting, the menus and keys of
// the result list, the session messages of two sessions, and the Search dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/MainCommands.h"
#include "app/PluginRecords.h"
#include "app/SearchDialog.h"
#include "dialogs/lists/CGLGroups.h"
#include "dialogs/res/ListDialogIds.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/NNTPLinks.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/SearchExpression.h"
#include "headers/SearchString.h"
#include "headers/XOverCacheFile.h"
#include "headers/ArticleRange.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"
#include "support/dialogs/DialogDriver.h"

namespace {

LRESULT CALLBACK ContainerProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SIZE)
        FitAllSessions();
    return DefWindowProcA(w, m, wp, lp);
}

void SaveShot(HWND window, const std::string& name)
{
    RECT rc;
    GetWindowRect(window, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    SetWindowPos(GetAncestor(window, GA_ROOT), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pwtest::PumpFor(300);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    SelectObject(mem, old);
    ReleaseDC(nullptr, screen);
    std::string folder = pwtest::BinaryDir() + "\\screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
    std::string bytes(reinterpret_cast<char*>(&fh), sizeof fh);
    bytes.append(reinterpret_cast<char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    bytes.append(static_cast<char*>(bits), static_cast<size_t>(stride * h));
    pwtest::WriteFileBytes(folder + "\\" + name + ".bmp", bytes);
    DeleteObject(bmp);
    DeleteDC(mem);
}

std::string ItemText(HWND list, int row, int column)
{
    char text[512] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

bool LogHas(CSearchSession* s, const std::string& line)
{
    HWND list = s->m_log.GetListView();
    int n = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; ++i)
        if (ItemText(list, i, 0).find(line) != std::string::npos)
            return true;
    return false;
}

void SelectRows(HWND list, const std::vector<int>& rows)
{
    LVITEMA clear = {};
    clear.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (int r : rows) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
}

void PressKeyWith(HWND page, HWND list, WORD key, int modifier)
{
    BYTE state[256];
    GetKeyboardState(state);
    BYTE saved = modifier ? state[modifier] : 0;
    if (modifier)
        state[modifier] = 0x80;
    SetKeyboardState(state);
    NMLVKEYDOWN kd = {};
    kd.hdr.hwndFrom = list;
    kd.hdr.idFrom = IDC_SS_RESULTS;
    kd.hdr.code = LVN_KEYDOWN;
    kd.wVKey = key;
    SendMessageA(page, WM_NOTIFY, IDC_SS_RESULTS, reinterpret_cast<LPARAM>(&kd));
    if (modifier)
        state[modifier] = saved;
    SetKeyboardState(state);
}

std::string ClipboardText()
{
    std::string out;
    if (!OpenClipboard(nullptr))
        return out;
    HANDLE h = GetClipboardData(CF_TEXT);
    if (h) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        if (p) out = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

// The commands of a menu and its submenus, with their texts and checks.
struct MenuItem {
    UINT id;
    std::string text;
    bool checked;
};
void CollectMenu(HMENU menu, std::vector<MenuItem>& out)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[512] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        if (info.hSubMenu)
            CollectMenu(info.hSubMenu, out);
        else if (text[0])
            out.push_back({info.wID, text, (info.fState & MFS_CHECKED) != 0});
    }
}

std::vector<MenuItem> gMenuSeen;
UINT gMenuChoice = 0;
UINT ChooseFromMenu(HMENU menu)
{
    gMenuSeen.clear();
    CollectMenu(menu, gMenuSeen);
    return gMenuChoice;
}

const MenuItem* FindItem(UINT id)
{
    for (const auto& m : gMenuSeen)
        if (m.id == id)
            return &m;
    return nullptr;
}

class SearchSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        g_Sleeping = 0;
        g_Loading = 0;
        g_Closing = 0;
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        SetConfigDefaults();
        SetComboHistoryKey(HKEY_CURRENT_USER, key.Path().c_str());
        // Every data folder in the stored fields too: a closing session saves the settings, and
        // the settings store is read back from them.
        pwtest::KeepRecordDataIn(dir.Path());
        SetGroupListFolder(dir.Path().c_str());
        SetMasterListFolder(dir.Path().c_str());
        SetSubjectSize(1);
        SetSortSubjects(0);
        SetUseCacheFile(0);
        SetShowLowestPartOnly(0);
        SetEDSF(0);
        SetConfirmExit(0);
        SetHdrKBW(50);
        SetHdrSubjectW(300);
        WireConfigLinks();
        // A refresh at open goes nowhere: nothing listens on port 1.
        SetNewsServer("127.0.0.1");
        SetNewsPort("1");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ContainerProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = "PWSessionTestContainer";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        container = CreateWindowExA(0, wc.lpszClassName, "Sessions", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    820, 520, nullptr, nullptr, g_hInstance, nullptr);
        ASSERT_NE(container, nullptr);
        g_hFormContainer = container;
        g_ResultMenuChooser = ChooseFromMenu;
    }
    void TearDown() override
    {
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        g_ResultMenuChooser = nullptr;
        if (container)
            DestroyWindow(container);
        g_hFormContainer = nullptr;
        pwtest::PumpFor(20);
    }
    std::string MakeList(const char* name, std::vector<const char*> groups)
    {
        CGroupList list;
        for (const char* g : groups)
            list.Add(new CGroup(g, 0, "", "", "", ""));
        std::string path = dir / name;
        EXPECT_TRUE(list.Save(path.c_str(), 0));
        return path;
    }
    CSearchSession* Open(const char* file, const char* search = "*", const char* filter = "")
    {
        auto* s = new CSearchSession(file, dir.Path(), search, filter, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        pwtest::PumpFor(50);
        return s;
    }
    // Results straight into the session's article list, then collated and searched.
    void AddArticles(CSearchSession* s, const std::vector<std::pair<std::string, int64_t>>& rows)
    {
        CArticleInfoList* l = s->GetArticleList();
        ASSERT_NE(l, nullptr);
        uint64_t n = 100;
        for (const auto& r : rows) {
            ++n;
            l->FindOrAdd(n, r.first.c_str(), 2);
            l->FindOrAdd(n, "Poster <p@x>", 1);
            if (r.second >= 0)  // otherwise the header gives no size
                l->FindOrAdd(n, std::to_string(r.second).c_str(), 4);
        }
        l->FindCompletes(nullptr);
        s->OnSearch(s->GetSearchPage(), IDC_SS_STATUS);
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    HWND container = nullptr;
};

TEST_F(SearchSessionTest, RowsLayoutsAndScreenshots)
{
    MakeList("films.lst", {"alt.binaries.films", "alt.binaries.more"});
    CSearchSession* s = Open("films.lst");
    ASSERT_NE(s->GetSearchPage(), nullptr);
    EXPECT_EQ(g_hSessionWnd, s->GetSearchPage());
    AddArticles(s, {{"holiday - \"f.rar\" yEnc (1/2)", 1536}, {"holiday - \"f.rar\" yEnc (2/2)", 512},
                    {"notes", -1}});
    HWND list = s->GetResultList();
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    char status[64] = {};
    GetDlgItemTextA(s->GetSearchPage(), IDC_SS_STATUS, status, sizeof status);
    EXPECT_STREQ(status, "Found: 3");
    // Unsorted: the order of the article numbers.
    EXPECT_EQ(ItemText(list, 0, 1), "1");
    EXPECT_EQ(ItemText(list, 1, 1), "0.5");
    EXPECT_EQ(ItemText(list, 2, 1), "");
    EXPECT_EQ(ItemText(list, 0, 2), "holiday - \"f.rar\" yEnc (1/2)");
    EXPECT_EQ(ItemText(list, 0, 3), "Poster <p@x>");
    // The group combo lists the groups with the current one chosen.
    EXPECT_EQ(SendDlgItemMessageA(s->GetSearchPage(), IDC_SS_GROUPS, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(s->GetSearchPage(), IDC_SS_GROUPS, CB_GETCURSEL, 0, 0), 0);

    // Normal layout: the list starts 2 pixels below the Download button.
    RECT button, rl;
    GetWindowRect(GetDlgItem(s->GetSearchPage(), IDC_SS_DOWNLOAD), &button);
    GetWindowRect(list, &rl);
    EXPECT_EQ(rl.top, button.bottom + 2);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(s->GetSearchPage(), IDC_SS_SEARCH)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(s->GetSearchPage(), IDC_SS_CLOSE)));
    SaveShot(s->GetTabHost(), "session_normal");

    // Alt+R: the main window's command switches every session's layout.
    RunMainCommand(container, IDM_RESIZESUBJECTS);
    pwtest::PumpFor(50);
    EXPECT_EQ(GetSubjectSize(), 2u);
    RECT page;
    GetWindowRect(s->GetSearchPage(), &page);
    GetWindowRect(list, &rl);
    EXPECT_EQ(rl.top, page.top);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(s->GetSearchPage(), IDC_SS_SEARCH)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(s->GetSearchPage(), IDC_SS_NZBSEARCH)));
    SaveShot(s->GetTabHost(), "session_enlarged");
    RunMainCommand(container, IDM_RESIZESUBJECTS);
    EXPECT_EQ(GetSubjectSize(), 1u);

    // Ctrl+Tab three times comes back to the Search tab; the log page shows the log.
    s->NextTab();
    EXPECT_TRUE(IsWindowVisible(s->GetQueuePage()));
    s->NextTab();
    EXPECT_TRUE(IsWindowVisible(s->GetLogPage()));
    s->m_log.AddLine("A line in the session log.");
    SaveShot(s->GetTabHost(), "session_log");
    s->NextTab();
    EXPECT_TRUE(IsWindowVisible(s->GetSearchPage()));
    EXPECT_EQ(s->m_nCurrentTab, 0);
}

TEST_F(SearchSessionTest, HeaderClicksSortAndTheMenuMarksIt)
{
    MakeList("a.lst", {"alt.a"});
    CSearchSession* s = Open("a.lst");
    AddArticles(s, {{"b subject", 100}, {"a subject", 200}});
    HWND list = s->GetResultList();
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    auto click = [&](int column) {
        RECT rc;
        SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&rc));
        LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(header, WM_LBUTTONUP, 0, at);
        pwtest::PumpFor(20);
    };
    int subjectColumn = 2;
    click(subjectColumn);
    EXPECT_EQ(GetSortSubjects(), 8u);
    EXPECT_EQ(ItemText(list, 0, 2), "a subject");
    gMenuChoice = 0;
    s->OnContextMenu(-1, -1);
    ASSERT_NE(FindItem(358), nullptr);
    EXPECT_TRUE(FindItem(358)->checked);
    EXPECT_FALSE(FindItem(350)->checked);
    click(subjectColumn);
    EXPECT_EQ(GetSortSubjects(), 9u);
    EXPECT_EQ(ItemText(list, 0, 2), "b subject");
    click(0);
    EXPECT_EQ(GetSortSubjects(), 7u);
    click(0);
    EXPECT_EQ(GetSortSubjects(), 6u);
    click(1);
    EXPECT_EQ(GetSortSubjects(), 13u);
    s->OnContextMenu(-1, -1);
    EXPECT_TRUE(FindItem(350)->checked);
    // The menu is gone once its command ran.
    EXPECT_EQ(s->GetResultMenu(), nullptr);
}

TEST_F(SearchSessionTest, ResultMenuItemsAndCommands)
{
    MakeList("a.lst", {"alt.a"});
    CSearchSession* s = Open("a.lst");
    std::string longName(257, 'n');
    longName += ".rar";
    AddArticles(s, {{"set - \"f.rar\" yEnc (1/12)", 1000}, {"one - \"g.rar\" yEnc (1/1)", 1000},
                    {"long - \"l.rar\" yEnc (1/3)", 1000}});
    HWND list = s->GetResultList();
    // A name past the path limit (subjects do not carry one that long).
    s->GetArticleList()->GetResult(2)->SetFileName(longName.c_str());
    gMenuChoice = 0;
    SelectRows(list, {0});
    s->OnContextMenu(-1, -1);
    ASSERT_NE(FindItem(IDM_RM_DOWNLOADALLPARTS), nullptr);
    EXPECT_EQ(FindItem(IDM_RM_DOWNLOADALLPARTS)->text, "Download All 12 Parts Of f.rar");
    SelectRows(list, {1});
    s->OnContextMenu(-1, -1);
    EXPECT_EQ(FindItem(IDM_RM_DOWNLOADALLPARTS)->text, "Download All Parts Of g.rar");
    SelectRows(list, {2});
    s->OnContextMenu(-1, -1);
    EXPECT_EQ(FindItem(IDM_RM_DOWNLOADALLPARTS)->text, "Download All Parts Of");
    // Nothing selected and no row under the position: no items of a row.
    SelectRows(list, {});
    s->OnContextMenu(-1, -1);
    EXPECT_EQ(FindItem(IDM_RM_DOWNLOADALLPARTS), nullptr);
    EXPECT_NE(FindItem(IDM_RM_SEARCHNOREFRESH), nullptr);
    EXPECT_NE(FindItem(IDM_RM_SENDTEXT), nullptr);

    // "Remember..." > "Leave "New" pointer unchanged" sets 3, and the next menu marks it.
    SetRememberHighest(0);
    gMenuChoice = IDM_RM_REMEMBER_UNCHANGED;
    s->OnContextMenu(-1, -1);
    EXPECT_EQ(GetRememberHighest(), 3u);
    gMenuChoice = 0;
    s->OnContextMenu(-1, -1);
    EXPECT_TRUE(FindItem(IDM_RM_REMEMBER_UNCHANGED)->checked);
    EXPECT_FALSE(FindItem(IDM_RM_REMEMBER_SCANNED)->checked);

    // Commands reach the work they name.
    SelectRows(list, {0});
    gMenuChoice = IDM_RM_DOWNLOADALLPARTS;
    s->OnContextMenu(-1, -1);
    gMenuChoice = IDM_RM_DOWNLOADALL;
    s->OnContextMenu(-1, -1);
    ASSERT_GE(s->m_standInCalls.size(), 2u);
    EXPECT_EQ(s->m_standInCalls[s->m_standInCalls.size() - 2], "QueueAllPartsOf");
    EXPECT_EQ(s->m_standInCalls.back(), "OnDownloadAll");

    // Printing writes every subject and a form feed; a printer that cannot be opened says so.
    static std::string printed;
    g_ResultPrintWriter = [](const std::string& text) { printed = text; return true; };
    gMenuChoice = IDM_RM_PRINT;
    s->OnContextMenu(-1, -1);
    EXPECT_EQ(printed.substr(0, 26), "set - \"f.rar\" yEnc (1/12)\n");
    EXPECT_EQ(printed.back(), '\f');
    g_ResultPrintWriter = [](const std::string&) { return false; };
    pwtest::MessageBoxRecorder boxes;
    s->OnContextMenu(-1, -1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Failed to open printer.");
    g_ResultPrintWriter = WriteToPrinterDevice;
}

// What the menu's chooser does to the results while the menu is open.
void (*gWhileMenuOpen)() = nullptr;
UINT ChooseAfterChange(HMENU menu)
{
    if (gWhileMenuOpen)
        gWhileMenuOpen();
    return ChooseFromMenu(menu);
}

CSearchSession* gChanging = nullptr;

TEST_F(SearchSessionTest, RowItemsActOnTheFileTheMenuNamed)
{
    MakeList("a.lst", {"alt.a"});
    CSearchSession* s = Open("a.lst");
    AddArticles(s, {{"set - \"f.rar\" yEnc (1/12)", 1000}, {"one - \"g.rar\" yEnc (1/1)", 1000}});
    HWND list = s->GetResultList();
    gChanging = s;
    g_ResultMenuChooser = ChooseAfterChange;
    gMenuChoice = IDM_RM_DOWNLOADALLPARTS;
    const struct {
        const char* what;
        void (*change)();
        bool acted;
    } cases[] = {
        {"nothing changed", [] {}, true},
        // The file named moved to another row: still that file.
        {"moved", [] { gChanging->GetArticleList()->Sort(8); }, true},
        // The file named is no longer a result: nothing is queued, least of all the file that
        // took its row.
        {"removed", [] { gChanging->GetArticleList()->RemoveResults({0}); }, false},
    };
    for (const auto& c : cases) {
        gChanging->GetArticleList()->Sort(9);
        ASSERT_EQ(ItemText(list, 0, 2), "set - \"f.rar\" yEnc (1/12)") << c.what;
        SelectRows(list, {0});
        s->m_standInCalls.clear();
        gWhileMenuOpen = c.change;
        s->OnContextMenu(-1, -1);
        EXPECT_EQ(FindItem(IDM_RM_DOWNLOADALLPARTS)->text, "Download All 12 Parts Of f.rar") << c.what;
        bool acted = !s->m_standInCalls.empty() && s->m_standInCalls.back() == "QueueAllPartsOf";
        EXPECT_EQ(acted, c.acted) << c.what;
        if (!c.acted) {
            // A new search brings the removed row back for the next case.
            SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_SEARCHBUTTON, BN_CLICKED), 0);
        }
    }
    gWhileMenuOpen = nullptr;
    gMenuChoice = 0;
}

// The session can be closed while its result menu is open (the main window closes every
// session, a scheduled event ends it): the chosen command then acts on nothing.
TEST_F(SearchSessionTest, SessionClosedWhileItsMenuIsOpen)
{
    MakeList("a.lst", {"alt.a"});
    gChanging = Open("a.lst");
    AddArticles(gChanging, {{"set - \"f.rar\" yEnc (1/12)", 1000}});
    SelectRows(gChanging->GetResultList(), {0});
    g_ResultMenuChooser = ChooseAfterChange;
    gWhileMenuOpen = [] { DeleteAllSessions(); };
    gMenuChoice = IDM_RM_ADDHISTORY;
    pwtest::MessageBoxRecorder boxes;
    gChanging->OnContextMenu(-1, -1);
    EXPECT_EQ(GetSessionCount(), 0);
    EXPECT_EQ(boxes.Count(), 0u);
    gWhileMenuOpen = nullptr;
    gMenuChoice = 0;
}

TEST_F(SearchSessionTest, CopyDeleteAndSearchAgain)
{
    MakeList("a.lst", {"alt.a"});
    CSearchSession* s = Open("a.lst");
    AddArticles(s, {{"first", 1536}, {"second", 512}, {"third", -1}, {"fourth", 10}});
    HWND list = s->GetResultList();
    HWND page = s->GetSearchPage();
    SelectRows(list, {0, 1, 2});
    PressKeyWith(page, list, 'C', VK_CONTROL);
    std::string clip = ClipboardText();
    EXPECT_EQ(clip.substr(0, clip.find('\r')), "0\t1KB\tfirst\tPoster <p@x>\t" + ItemText(list, 0, 4));
    EXPECT_NE(clip.find("\t0.5KB\tsecond\t"), std::string::npos);
    EXPECT_NE(clip.find("0\t\tthird\t"), std::string::npos);
    EXPECT_EQ(clip.substr(clip.size() - 2), "\r\n");

    // Del removes the selected rows at once; the same search shows them again.
    SelectRows(list, {1, 2});
    PressKeyWith(page, list, VK_DELETE, 0);
    ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ItemText(list, 0, 2), "first");
    EXPECT_EQ(ItemText(list, 1, 2), "fourth");
    char status[64] = {};
    GetDlgItemTextA(page, IDC_SS_STATUS, status, sizeof status);
    EXPECT_STREQ(status, "Found: 2");
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SS_SEARCHBUTTON, BN_CLICKED), 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(ItemText(list, 2, 2), "third");

    // Ctrl+A selects every row, and the selection's size reaches the status.
    PressKeyWith(page, list, 'A', VK_CONTROL);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 4);
    EXPECT_EQ(s->FormatSelectedSize(), " 2KB selected");
}

TEST_F(SearchSessionTest, EmptyListAndBadExpression)
{
    CSearchSession* missing = Open("nosuch.lst");
    pwtest::MessageBoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(missing->OnRefresh(true), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Group list is empty.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick");
    missing->OnCloseSession();

    MakeList("a.lst", {"alt.a"});
    CSearchSession* s = Open("a.lst");
    const char* bad = nullptr;
    for (const char* candidate : {"abc & (def", "abc (", "(abc", "abc & ", "\"abc"})
        if (!IsValidSearchString(candidate)) {
            bad = candidate;
            break;
        }
    ASSERT_NE(bad, nullptr);
    HWND page = s->GetSearchPage();
    SetDlgItemTextA(page, IDC_SS_SEARCH, bad);
    boxes.Clear();
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SS_SEARCHBUTTON, BN_CLICKED), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error in \"Search String\"");
    IsValidSearchString(bad);
    int at = GetSearchErrorPosition();
    DWORD from = 0, to = 0;
    SendDlgItemMessageA(page, IDC_SS_SEARCH, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
                        reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(static_cast<int>(from), at);
    EXPECT_EQ(static_cast<int>(to), at);
}

// A session that loaded a group from the cache and was closed leaves nothing open on the
// cache file: the next load of the same group reads it again.
TEST_F(SearchSessionTest, CacheLoadsAgainAfterASessionClosed)
{
    SetUseCacheFile(1);
    {
        CXOverCacheFile cache;
        cache.SetFolder(CPWNNTP::HeaderCacheFolder().c_str());
        cache.SetNames("127.0.0.1", "alt.cached");
        ASSERT_TRUE(cache.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
        for (int i = 1; i <= 30; ++i) {
            std::string line = std::to_string(i) + "\tset \"f.rar\" yEnc (" + std::to_string(i) +
                               "/30)\tJoe <j@x>\t01 Jan 2020 00:00:00 GMT\t<a" + std::to_string(i) +
                               "@x>\t\t1000\t10";
            ASSERT_TRUE(cache.AddLine(line.c_str()));
        }
        ASSERT_TRUE(cache.flush_transition());
        cache.Close();
    }
    auto loadAlone = [&]() {
        CArticleInfoList list(nullptr, 0, 0, false);
        SearchString all("*"), none;
        SearchString* set[CPWNNTP::kExpressionCount] = {&all, nullptr, nullptr, nullptr, &none,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr};
        ArticleRange range(ArticleNumber(0), ArticleNumber(0));
        ArticleNumber highest = 0;
        bool loaded = CPWNNTP::LoadSubjectsFromCache("127.0.0.1", "alt.cached", 0, &range, &list, set,
                                                     &highest, nullptr);
        return loaded ? list.GetArticleCount() : -1;
    };
    EXPECT_EQ(30, loadAlone());
    MakeList("c.lst", {"alt.cached"});
    CSearchSession* s = Open("c.lst");
    s->m_nRefreshMode = 0;
    EXPECT_EQ(1, s->OnRefresh(false));
    EXPECT_EQ(30, s->GetArticleList()->GetArticleCount());
    s->OnCloseSession();
    pwtest::PumpFor(20);
    EXPECT_EQ(30, loadAlone());
}

TEST_F(SearchSessionTest, SessionMessagesReachTheirOwnSession)
{
    MakeList("a.lst", {"alt.a"});
    MakeList("b.lst", {"alt.b"});
    CSearchSession* a = Open("a.lst");
    CSearchSession* b = Open("b.lst");
    // The page initialised last is the global one ...
    EXPECT_EQ(g_hSessionWnd, b->GetSearchPage());
    ASSERT_TRUE(a->EnsureSubjectConnection());
    ASSERT_TRUE(b->EnsureSubjectConnection());
    // ... yet A's connection reports to A only.
    for (UINT m : {PW_SESSION_AUTHFAILED, PW_SESSION_DYNMAXUP, PW_SESSION_DYNMAXDOWN, PW_SESSION_QNEXT})
        a->GetConnection()->SendSessionMessage(m);
    EXPECT_EQ(a->m_sessionMessages, 4);
    EXPECT_EQ(b->m_sessionMessages, 0);
    // The login failure was handled by A itself, and B heard nothing of it.
    EXPECT_TRUE(LogHas(a, "**** Authorization Failure ****"));
    EXPECT_FALSE(LogHas(b, "**** Authorization Failure ****"));
    b->GetConnection()->SendSessionMessage(PW_SESSION_AUTHFAILED);
    EXPECT_EQ(b->m_sessionMessages, 1);
    // The downloader hands its slots' connections the same page.
    ASSERT_NE(a->GetDownloader(), nullptr);
    EXPECT_EQ(a->GetDownloader()->GetSessionWindow(), a->GetSearchPage());
    for (int i = 0; i < CDownloader::kSlots; ++i)
        EXPECT_EQ(a->GetDownloader()->GetSlot(i)->Connection().GetSessionWindow(), a->GetSearchPage()) << i;
    a->GetDownloader()->GetSlot(CDownloader::kSlots - 1)->Connection().SendSessionMessage(PW_SESSION_QNEXT);
    EXPECT_EQ(a->m_sessionMessages, 5);
    EXPECT_EQ(b->m_sessionMessages, 1);
    // Closing B forgets its page: nothing is sent to a destroyed window.
    b->OnCloseSession();
    EXPECT_EQ(g_hSessionWnd, nullptr);
    EXPECT_EQ(GetSessionCount(), 1);
}

TEST_F(SearchSessionTest, ConnectionsOfADestroyedPageReportToNoOtherSession)
{
    MakeList("a.lst", {"alt.a"});
    MakeList("b.lst", {"alt.b"});
    CSearchSession* a = Open("a.lst");
    CSearchSession* b = Open("b.lst");
    ASSERT_EQ(g_hSessionWnd, b->GetSearchPage());
    ASSERT_TRUE(a->EnsureSubjectConnection());
    ASSERT_NE(a->GetDownloader(), nullptr);
    // A's page goes while its connections still run (a header job or a slot may end later).
    DestroyWindow(a->GetSearchPage());
    ASSERT_EQ(a->GetSearchPage(), nullptr);
    a->GetConnection()->SendSessionMessage(PW_SESSION_AUTHFAILED);
    a->GetDownloader()->GetSlot(0)->Connection().SendSessionMessage(PW_SESSION_AUTHFAILED);
    // A connection made after the page went has no page either.
    delete a->pnntp1;
    a->pnntp1 = nullptr;
    ASSERT_TRUE(a->EnsureSubjectConnection());
    a->GetConnection()->SendSessionMessage(PW_SESSION_DYNMAXDOWN);
    // B, the page initialised last, must not be stopped by A's logon failures.
    EXPECT_EQ(b->m_sessionMessages, 0);
    EXPECT_EQ(a->m_sessionMessages, 0);
}

TEST_F(SearchSessionTest, PluginOptionsAndGroupName)
{
    MakeList("a.lst", {"alt.binaries.a"});
    CSearchSession* s = Open("a.lst");
    PWPluginSearchInfo info = {};
    info.flags = 0x400 | 0x800 | 0x1000;
    info.startFrom = 7;
    info.lastCount = -1;
    info.lastNewCount = 42;
    EXPECT_EQ(SendMessageA(s->GetSearchPage(), PW_PLUGIN_SETOPTIONS, 5, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(s->m_nRefreshMode, 0);
    EXPECT_EQ(s->m_nLastCount.Value(), ~uint64_t(0));
    EXPECT_EQ(s->m_nLastNewCount.Value(), 42u);
    char name[64];
    PWPluginTextBuffer buffer = {5, name};
    EXPECT_EQ(SendMessageA(s->GetSearchPage(), PW_PLUGIN_GETGROUP, 5, reinterpret_cast<LPARAM>(&buffer)), 0);
    EXPECT_EQ(PluginGetStatusForTest(5), 2);
    buffer.size = sizeof name;
    EXPECT_EQ(SendMessageA(s->GetSearchPage(), PW_PLUGIN_GETGROUP, 5, reinterpret_cast<LPARAM>(&buffer)), 1);
    EXPECT_STREQ(name, "alt.binaries.a");
}

// The Search dialog, driven from inside its own modal loop by a timer.
struct DialogScript {
    std::string chooseList;
    std::string shownLastCount;
    std::string selectedList;
    int runs = 0;
};
DialogScript gScript;

void CALLBACK DriveSearchDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = FindWindowA("#32770", "Search");
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    ++gScript.runs;
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dlg, IDC_SS_LASTCOUNT, text, sizeof text);
    gScript.shownLastCount = text;
    GetDlgItemTextA(dlg, IDC_SD_LIST, text, sizeof text);
    gScript.selectedList = text;
    if (gScript.runs == 1)
        SaveShot(dlg, "search_dialog");
    if (!gScript.chooseList.empty())
        SendDlgItemMessageA(dlg, IDC_SD_LIST, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(gScript.chooseList.c_str()));
    SetDlgItemTextA(dlg, IDC_SD_SEARCH, "holiday");
    SetDlgItemTextA(dlg, IDC_SD_FILTER, "");
    SetDlgItemTextA(dlg, IDC_SS_LASTNEWCOUNT, "x12");
    CheckRadioButton(dlg, IDC_SS_ALL, IDC_SS_LASTNEW, IDC_SS_LASTNEW);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(SearchSessionTest, SearchDialogStoresChoicesAndOpensASession)
{
    MakeList("a.lst", {"alt.a"});
    MakeList("b.lst", {"alt.b"});
    SetLastGroupList("a.lst");
    SetGroupListSelection("");
    SetSearchStartValues(0, 5000);
    gScript = DialogScript();
    gScript.chooseList = "b.lst";
    SetTimer(nullptr, 0, 300, DriveSearchDialog);
    EXPECT_EQ(OnNewSearch(container), 0);
    EXPECT_EQ(gScript.runs, 1);
    EXPECT_EQ(gScript.shownLastCount, "300");
    EXPECT_EQ(gScript.selectedList, "a.lst");
    uint64_t last = 0, lastNew = 0;
    GetSearchStartValues(&last, &lastNew);
    EXPECT_EQ(last, 300u);
    EXPECT_EQ(lastNew, 300u);
    EXPECT_STREQ(GetSearchString(), "holiday");
    EXPECT_STREQ(GetLastGroupList(), "b.lst");
    EXPECT_EQ(GetStartFrom(), 3u);
    EXPECT_EQ(key.GetString("StartFromVal"), "300");
    EXPECT_NE(key.GetString("combosearch").find("holiday"), std::string::npos);
    ASSERT_EQ(GetSessionCount(), 1);
    CSearchSession* s = g_SearchSessions.GetAt(0);
    EXPECT_EQ(s->m_strList, "b.lst");
    EXPECT_EQ(s->m_nRefreshMode, 3);

    // The list chosen is preselected next time, whatever "LastGroupList" says; the open
    // session is closed first when the user agrees.
    SetLastGroupList("a.lst");
    gScript.chooseList.clear();
    pwtest::MessageBoxRecorder boxes(IDYES);
    SetTimer(nullptr, 0, 300, DriveSearchDialog);
    OnNewSearch(container);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Close the existing search session?");
    EXPECT_EQ(gScript.selectedList, "b.lst");
    EXPECT_EQ(GetSessionCount(), 1);
}

// A count past 64 bits in the Search dialog is refused with the field's box and the dialog
// stays open; it once wrapped to an unrelated count (or silently became 300).
bool gTooLargeStayedOpen = false;
void CALLBACK TypeTooLargeCount(HWND, UINT, UINT_PTR id, DWORD)
{
    // The dialog exists before it is shown: type into it only once it is up, so that "still
    // open" after OK means the refusal kept it, not that it had not appeared yet.
    HWND dlg = FindWindowA("#32770", "Search");
    if (!dlg || !IsWindowVisible(dlg))
        return;
    KillTimer(nullptr, id);
    SetDlgItemTextA(dlg, IDC_SD_SEARCH, "holiday");
    SetDlgItemTextA(dlg, IDC_SD_FILTER, "");
    SetDlgItemTextA(dlg, IDC_SS_LASTCOUNT, "18446744073709551616");
    SetDlgItemTextA(dlg, IDC_SS_LASTNEWCOUNT, "77");
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    gTooLargeStayedOpen = IsWindow(dlg) && IsWindowVisible(dlg);
    SetDlgItemTextA(dlg, IDC_SS_LASTCOUNT, "25");
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(SearchSessionTest, SearchDialogRefusesACountPastSixtyFourBits)
{
    MakeList("a.lst", {"alt.a"});
    SetLastGroupList("a.lst");
    SetSearchStartValues(11, 12);
    gTooLargeStayedOpen = false;
    pwtest::MessageBoxRecorder boxes;
    SetTimer(nullptr, 0, 300, TypeTooLargeCount);
    EXPECT_EQ(OnNewSearch(container), 0);
    EXPECT_TRUE(gTooLargeStayedOpen);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("18446744073709551615"), std::string::npos) << boxes.Boxes()[0].text;
    uint64_t last = 0, lastNew = 0;
    GetSearchStartValues(&last, &lastNew);
    EXPECT_EQ(last, 25u);
    EXPECT_EQ(lastNew, 77u);
}

// The Search dialog's Edit List and Create List open the editor so that OK saves: the list
// it names with 0x10 (its own file), a new list with 0x16 (a name is asked first).
struct EditorCall {
    uint32_t flags;
    std::string chosen;
    std::string current;
};
std::vector<EditorCall> gEditorCalls;

bool RecordEditorCall(const CGLGroups& editor, uint32_t flags)
{
    gEditorCalls.push_back({flags, editor.m_chosenPath, editor.m_currentPath});
    return true;
}

void CALLBACK PressEditorButtons(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = FindWindowA("#32770", "Search");
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_SD_EDITLIST, BN_CLICKED), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_SD_CREATELIST, BN_CLICKED), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

TEST_F(SearchSessionTest, SearchDialogOpensTheEditorToSave)
{
    MakeList("a.lst", {"alt.a"});
    SetLastGroupList("a.lst");
    gEditorCalls.clear();
    CGLGroups::CreateHook previous = CGLGroups::SetCreateHook(RecordEditorCall);
    SetTimer(nullptr, 0, 300, PressEditorButtons);
    OnNewSearch(container);
    CGLGroups::SetCreateHook(previous);
    ASSERT_EQ(gEditorCalls.size(), 2u);
    EXPECT_EQ(gEditorCalls[0].flags, 0x10u);
    EXPECT_NE(gEditorCalls[0].current.find("a.lst"), std::string::npos);
    EXPECT_EQ(gEditorCalls[0].current, gEditorCalls[0].chosen);
    EXPECT_EQ(gEditorCalls[1].flags, 0x16u);
    EXPECT_NE(gEditorCalls[1].chosen.find("Untitled.lst"), std::string::npos);
    EXPECT_EQ(gEditorCalls[1].current, "");
}

// The session's own group-list editor changes a copy: Esc and the close box (both reach the
// editor as Cancel) leave the session's list as it was, and OK puts the new order back into
// the same group objects, which the queue and the current group point at.
TEST_F(SearchSessionTest, GroupListEditorEditsACopyThatOnlyOkPutsBack)
{
    MakeList("edit.lst", {"alt.a", "alt.b", "alt.c"});
    const struct {
        const char* how;
        UINT message;
        WPARAM wParam;
        bool kept;
    } cases[] = {
        {"Esc", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), false},
        {"close box", WM_SYSCOMMAND, SC_CLOSE, false},
        {"OK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CSearchSession* s = Open("edit.lst");
        CGroupList* list = s->GetGroupList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 3);
        CGroup* const a = list->GetAt(0);
        CGroup* const b = list->GetAt(1);
        CGroup* const cGroup = list->GetAt(2);
        pwtest::ModalOutcome run = pwtest::RunModal(
            [&] {
                s->RunResultCommand(IDM_RM_GROUPEDITOR, -1);
                return INT_PTR(0);
            },
            [&](HWND editor) {
                HWND view = GetDlgItem(editor, IDC_GLE_SUBSCRIBED);
                ASSERT_NE(view, nullptr);
                ListView_SetItemState(view, -1, 0, LVIS_SELECTED);
                ListView_SetItemState(view, 0, LVIS_SELECTED, LVIS_SELECTED);
                SendMessageA(editor, WM_COMMAND, MAKEWPARAM(IDM_GLE_MOVE_BOTTOM, 0), 0);
                // While the editor is open the session's list is untouched.
                EXPECT_EQ(list->GetAt(0), a);
                SendMessageA(editor, c.message, c.wParam, 0);
            });
        EXPECT_TRUE(run.closedByScript);
        ASSERT_EQ(s->GetGroupList(), list);
        ASSERT_EQ(list->GetCount(), 3);
        if (c.kept) {
            EXPECT_EQ(list->GetAt(0), b);
            EXPECT_EQ(list->GetAt(1), cGroup);
            EXPECT_EQ(list->GetAt(2), a);
        } else {
            EXPECT_EQ(list->GetAt(0), a);
            EXPECT_EQ(list->GetAt(1), b);
            EXPECT_EQ(list->GetAt(2), cGroup);
        }
        EXPECT_STREQ(list->GetAt(0)->GetName(), c.kept ? "alt.b" : "alt.a");
        DeleteAllSessions();
        pwtest::PumpFor(20);
    }
}

} // namespace

// The printed text goes whole or the print is reported as failed: a device that takes the
// open but refuses the bytes (a full disk here) must not pass for printed.
TEST(ResultPrintTest, WriteToDeviceReportsEveryFailure)
{
    pwtest::TempDir temp;
    const std::string folder = temp.Path();
    const std::string file = folder + "\\printed.txt";
    EXPECT_TRUE(WriteToDevice(file.c_str(), "one\ntwo\n\f"));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(file, bytes));
    EXPECT_EQ(bytes, "one\r\ntwo\r\n\f");
    const struct {
        std::string device;
        const char* why;
    } refused[] = {
        {"Z:\\dev\\full", "every write fails"},
        {folder, "a folder"},
        {folder + "\\no\\such\\place.txt", "no such folder"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(WriteToDevice(c.device.c_str(), std::string(64 * 1024, 'x'))) << c.why;
}

// A session's debug lines follow the search-session switch, which the logging page turns
// off with its main-log box while the main log itself may stay on.
TEST_F(SearchSessionTest, DebugLinesFollowTheSearchSessionSwitch)
{
    MakeList("a.lst", {"alt.a"});
    SetLogFolder(dir.Path().c_str());
    struct Case {
        int log;
        unsigned char session;
        bool written;
    } cases[] = {{1, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        // The log keeps "log.txt" open; deleted under that handle it could not be made again
        // until the handle closed, so the handle goes first.
        SetLogFolder("");
        DeleteFileA((dir / "log.txt").c_str());
        SetLogFolder(dir.Path().c_str());
        g_LogOn = c.log;
        g_SearchSessionLogOn = c.session;
        Open("a.lst");
        DeleteAllSessions();
        g_LogOn = 0;
        g_SearchSessionLogOn = 0;
        std::string log;
        pwtest::ReadFileBytes(dir / "log.txt", log);
        EXPECT_EQ(c.written, log.find("Start: CSearchSession()") != std::string::npos)
            << "log " << c.log << " session " << int(c.session);
    }
    SetLogFolder("");
}

// The "log" switch that the XML settings file turns on after the start-up has set the
// module flags: loading the settings at main-window creation turns the session lines on.
TEST_F(SearchSessionTest, LogSwitchSetAfterStartUpTurnsTheSessionLinesOnWhenSettingsLoad)
{
    MakeList("a.lst", {"alt.a"});
    DeleteFileA((dir / "log.txt").c_str());
    SetLogFolder(dir.Path().c_str());
    SetLogOption(0);
    g_LogOn = 1;
    g_SearchSessionLogOn = 0;
    ApplyLogOptions();
    Open("a.lst");
    DeleteAllSessions();
    const bool flag = g_SearchSessionLogOn != 0;
    g_LogOn = 0;
    g_SearchSessionLogOn = 0;
    g_DownloaderLogOn = g_DownloadQueueLogOn = g_SlotLogOn = 0;
    g_ConnectionLogOn = -1;
    SetLogFolder("");
    std::string log;
    pwtest::ReadFileBytes(dir / "log.txt", log);
    EXPECT_TRUE(flag);
    EXPECT_NE(log.find("Start: CSearchSession()"), std::string::npos);
}
