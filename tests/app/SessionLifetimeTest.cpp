// Sessions and self-deleting windows closed inside the modal loops their own code runs.
// Each row of the table opens one modal entry of a session on a real main window (a box
// through the message-box hook, an editor or the hang-up countdown through the dialog
// driver, a real popup menu) and, inside that loop, closes the session by one route: the
// end of an automatic run, the time limit of the main timer's tick, CLOSEALL, a chain to the
// next list, the main window's close. Then the program shuts down as WinMain does. Freed
// memory is kept filled with a pattern while a row runs: a row passes only when nothing
// wrote into freed memory, nothing was freed twice, nothing crashed, every session was
// deleted and the shut-down saves ran.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/MainRoad.h"
#include "app/MainRoadLinks.h"
#include "app/MainWindow.h"
#include "app/SearchSession.h"
#include "app/StartUp.h"
#include "app/res/SessionDownloadsRes.h"
#include "app/res/resource.h"
#include "app/viewers/ArticleWnd.h"
#include "connections/AOLClient.h"
#include "connections/CRas.h"
#include "connections/NNTPLinks.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "headers/GroupList.h"
#include "headers/SearchString.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"

// ---- freed memory kept, filled with a pattern, while a row runs ----
namespace {
const unsigned char kFreedByte = 0xDD;
struct FreedBlock {
    void* p;
    size_t n;
};
const size_t kMaxKept = 1 << 20;
FreedBlock* gKept = nullptr;  // from the process heap, never from operator new
size_t gKeptCount = 0;
volatile LONG gKeeping = 0;
SRWLOCK gKeptLock = SRWLOCK_INIT;

void Release(void* p)
{
    if (!p) return;
    if (gKeeping) {
        size_t n = HeapSize(GetProcessHeap(), 0, p);
        AcquireSRWLockExclusive(&gKeptLock);
        if (gKept && gKeptCount < kMaxKept) {
            std::memset(p, kFreedByte, n);
            gKept[gKeptCount++] = {p, n};
            ReleaseSRWLockExclusive(&gKeptLock);
            return;
        }
        ReleaseSRWLockExclusive(&gKeptLock);
    }
    HeapFree(GetProcessHeap(), 0, p);
}

void StartKeepingFreedMemory()
{
    if (!gKept)
        gKept = static_cast<FreedBlock*>(HeapAlloc(GetProcessHeap(), 0, kMaxKept * sizeof(FreedBlock)));
    gKeptCount = 0;
    InterlockedExchange(&gKeeping, 1);
}

struct FreedReport {
    size_t written = 0;     // blocks written after they were freed
    size_t freedTwice = 0;  // blocks freed twice
};

// Checks every kept block, then really frees them.
FreedReport StopKeepingFreedMemory()
{
    InterlockedExchange(&gKeeping, 0);
    AcquireSRWLockExclusive(&gKeptLock);
    FreedReport report;
    std::vector<void*> seen;
    seen.reserve(gKeptCount);
    for (size_t i = 0; i < gKeptCount; ++i) {
        const unsigned char* b = static_cast<const unsigned char*>(gKept[i].p);
        for (size_t k = 0; k < gKept[i].n; ++k)
            if (b[k] != kFreedByte) {
                ++report.written;
                break;
            }
        seen.push_back(gKept[i].p);
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i] == seen[i - 1]) ++report.freedTwice;
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    size_t count = gKeptCount;
    gKeptCount = 0;
    ReleaseSRWLockExclusive(&gKeptLock);
    (void)count;
    for (void* p : seen) HeapFree(GetProcessHeap(), 0, p);
    return report;
}
} // namespace

void* operator new(std::size_t n)
{
    if (void* p = HeapAlloc(GetProcessHeap(), 0, n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }

namespace {

// ---- a fake dial-up line, for the hang-up countdown ----
struct FakeLine {
    static bool up;
    static HRASCONN Handle() { return reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(0x700)); }
    static DWORD WINAPI EnumConnections(LPRASCONNA out, LPDWORD bytes, LPDWORD count)
    {
        DWORD n = up ? 1 : 0;
        if (*bytes < n * sizeof(RASCONNA)) {
            *bytes = n * sizeof(RASCONNA);
            *count = n;
            return 603;
        }
        if (n) {
            out[0].dwSize = sizeof(RASCONNA);
            out[0].hrasconn = Handle();
            strcpy(out[0].szEntryName, "Line");
        }
        *count = n;
        return 0;
    }
    static DWORD WINAPI EnumEntries(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD count)
    {
        *count = 0;
        return 0;
    }
    static DWORD WINAPI GetConnectStatus(HRASCONN, LPRASCONNSTATUSA status)
    {
        status->rasconnstate = up ? RASCS_Connected : RASCS_Disconnected;
        return 0;
    }
    static DWORD WINAPI GetErrorString(UINT, LPSTR text, DWORD size)
    {
        snprintf(text, size, "fake");
        return 0;
    }
    static DWORD WINAPI HangUp(HRASCONN)
    {
        up = false;
        return 0;
    }
    static DWORD WINAPI Dial(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID, LPHRASCONN) { return 87; }
    static const RasFunctions* Functions()
    {
        static const RasFunctions f = {Dial, EnumConnections, EnumEntries, GetConnectStatus, GetErrorString, HangUp};
        return &f;
    }
};
bool FakeLine::up = false;
void NoWait(DWORD) {}

uint64_t gFakeNow = 0;
uint64_t FakeClock() { return gFakeNow; }

// What a modal loop does while it waits: every message already queued is delivered.
void DeliverQueued()
{
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct Saves {
    int pluginsOnExit = 0;
    int twitRules = 0;
    int schedule = 0;
} gSaves;

// ---- the routes that close a session ----
struct Route {
    const char* name;
    void (*close)(CSearchSession* target);
};
const Route kRoutes[] = {
    {"end of automatic run", [](CSearchSession* s) { s->EndAutomaticRun(); }},
    {"time limit", [](CSearchSession* s) {
         gFakeNow = (static_cast<uint64_t>(s->m_startTime.dwHighDateTime) << 32) + s->m_startTime.dwLowDateTime +
                    3600ull * 10000000ull;
         // What the main timer's tick runs for the sessions.
         TickAllSessions();
     }},
    {"CLOSEALL", [](CSearchSession*) { CloseAllSessions(); }},
    {"chain to the next list", [](CSearchSession* s) { PostMessageA(s->GetSearchPage(), PW_SESSION_AUTHFAILED, 0, 0); }},
    {"main window close", [](CSearchSession*) { DestroyWindow(g_hMainWnd); }},
};

// The route of the row and its target, run once, from inside the modal loop.
const Route* gRoute = nullptr;
CSearchSession* gTarget = nullptr;
int gBoxAnswer = IDOK;
int gBoxes = 0;
std::string gFirstBox;
void CloseInsideTheLoop()
{
    if (!gRoute) return;
    const Route* route = gRoute;
    gRoute = nullptr;
    route->close(gTarget);
    DeliverQueued();
}
int BoxThatCloses(HWND, const char* text, const char*, UINT)
{
    if (gBoxes++ == 0) gFirstBox = text ? text : "";
    CloseInsideTheLoop();
    return gBoxAnswer;
}
// An editor or countdown: the route runs inside its loop, then this button ends it.
int gDialogButton = IDCANCEL;
void DialogThatCloses(HWND window)
{
    CloseInsideTheLoop();
    if (IsWindow(window)) PostMessageA(window, WM_COMMAND, gDialogButton, 0);
}

class SessionLifetimeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                                 "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                                 "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir",
                                 "PicDir"})
            key.SetString(name, dir.Path());
        key.SetString("news_server", "127.0.0.1");
        key.SetDword("ShowTips", 0);
        key.SetDword("ConfirmExit", 0);
        gSettingsXml.SetFullPath(dir / "pellwk.xml");
        ResetSwitches();
        // The tray icon costs seconds under Wine and is no part of these rows.
        gSwitches.noTray = 1;
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        g_TimerLock.Init();
        RegisterMainWindowClasses(g_hInstance);
        FormatMainTitle();
        ResetMainRoadLinks();
        MainRoadLinks& l = gMainRoadLinks;
        l.upIsEnabled = [] { return false; };
        l.runWizard = [](HWND) {};
        l.loadSchedule = [] {};
        l.pluginsOnExit = [] { ++gSaves.pluginsOnExit; };
        l.saveTwitRules = [] {
            ++gSaves.twitRules;
            return true;
        };
        l.saveSchedule = [] { ++gSaves.schedule; };
        l.playSound = [](const char*, DWORD) {};
        savedClock = g_SessionClock;
        g_SessionClock = FakeClock;
        FakeLine::up = true;
        g_Ras.UseFunctions(FakeLine::Functions());
        g_DialWait = NoWait;
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        if (g_hMainWnd && IsWindow(g_hMainWnd)) DestroyWindow(g_hMainWnd);
        OnExitInstance();
        DeliverQueued();
        g_Ras.UseFunctions(nullptr);
        g_SessionClock = savedClock;
        ResetMainRoadLinks();
        gSettingsXml.SetFullPath("");
        g_TimerLock.Delete();
        g_hMainWnd = nullptr;
    }
    // The main window as WinMain makes it, with the data files loaded.
    void CreateMain()
    {
        g_Closing = 0;
        g_Loading = 1;
        g_Sleeping = 0;
        gSaves = Saves();
        HWND main = CreateMainWindow(g_hInstance);
        ASSERT_NE(main, nullptr);
        g_hMainWnd = main;
        g_hMainMenu = GetMenu(main);
        ASSERT_TRUE(pwtest::PumpUntil([] { return g_DataFilesLoaded && !g_Loading; }, 60000));
        SetGroupListFolder(dir.Path().c_str());
        SetMasterListFolder(dir.Path().c_str());
        SetQueueFolder(dir.Path().c_str());
        // A refresh goes nowhere: nothing listens on port 1.
        SetNewsServer("127.0.0.1");
        SetNewsPort("1");
        SetRetryPassword(0);
        SetUseCacheFile(0);
        SetConfirmExit(0);
        SetHangupAfterSearch(0);
        SetDialOption(0);
        SetHangUpDelay(0);
        gFakeNow = 0;
    }
    void MakeList(const char* name, std::vector<const char*> groups, const char* chain = "")
    {
        CGroupList list;
        for (const char* g : groups) list.Add(new CGroup(g, 0, "", "", "", ""));
        list.SetNextListName(chain);
        ASSERT_TRUE(list.Save((dir / name).c_str(), 0));
    }
    // An automatic session with a time limit (the clock stands still until a route moves it).
    CSearchSession* Open(const char* file, unsigned char refreshOnOpen = 0)
    {
        auto* s = new CSearchSession(file, dir.Path(), "*", "", refreshOnOpen, 1, 0, 0, 0, 60, 0);
        s->Create(g_hFormContainer);
        s->Show(SW_SHOW);
        return s;
    }
    // The program's end as WinMain runs it, then the checks of the row.
    void ShutDownAndCheck()
    {
        DeliverQueued();
        if (g_hMainWnd && IsWindow(g_hMainWnd)) DestroyWindow(g_hMainWnd);
        DeliverQueued();
        OnExitInstance();
        FreedReport freed = StopKeepingFreedMemory();
        EXPECT_EQ(freed.written, 0u) << "blocks written after they were freed";
        EXPECT_EQ(freed.freedTwice, 0u) << "blocks freed twice";
        EXPECT_EQ(GetSessionCount(), 0);
        EXPECT_EQ(GetClosingSessionCount(), 0);
        EXPECT_EQ(gSaves.pluginsOnExit, 1);
        EXPECT_EQ(gSaves.twitRules, 1);
        EXPECT_EQ(gSaves.schedule, 1);
        g_hMainWnd = nullptr;
    }

    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    SessionClock savedClock = nullptr;
};

// ---- the modal entries ----
struct Entry {
    const char* name;
    // Opens the sessions and returns the one the route closes.
    std::function<CSearchSession*(SessionLifetimeTest&)> prepare;
    // Opens the modal loop (the route runs inside it).
    std::function<void(CSearchSession* target)> open;
};

std::string gBrokenNzb;
std::string gDir;
const char* gBadExpression = nullptr;

CSearchSession* OpenA(SessionLifetimeTest& t) { return t.Open("a.lst"); }

const Entry kEntries[] = {
    {"bad expression box (Search)", OpenA,
     [](CSearchSession* s) {
         SetDlgItemTextA(s->GetSearchPage(), IDC_SS_SEARCH, gBadExpression);
         gBoxAnswer = IDOK;  // search anyway
         SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_SEARCHBUTTON, BN_CLICKED), 0);
     }},
    {"group list editor (result menu)", OpenA,
     [](CSearchSession* s) {
         // OK: the editor writes its changes into the list.
         gDialogButton = IDOK;
         pwtest::RunModal([s] { s->RunResultCommand(IDM_RM_GROUPEDITOR, -1); return INT_PTR(0); },
                          DialogThatCloses);
     }},
    {"group list editor (group box menu)", OpenA,
     [](CSearchSession* s) {
         // A popup menu needs its window on the screen.
         ShowWindow(g_hMainWnd, SW_SHOWNORMAL);
         HWND page = s->GetSearchPage();
         RECT rc;
         GetWindowRect(GetDlgItem(page, IDC_SS_GROUPS), &rc);
         gDialogButton = IDOK;
         // The menu's own loop takes these: its first item, the editor.
         PostMessageA(page, WM_KEYDOWN, VK_DOWN, 0);
         PostMessageA(page, WM_KEYDOWN, VK_RETURN, 0);
         pwtest::RunModal(
             [page, rc] {
                 SendMessageA(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_SS_GROUPS)),
                              MAKELPARAM(rc.left + 4, rc.top + 4));
                 return INT_PTR(0);
             },
             DialogThatCloses);
     }},
    {"subject counts box (Alt+I)",
     [](SessionLifetimeTest& t) {
         CSearchSession* older = t.Open("a.lst");
         CSearchSession* newer = t.Open("b.lst");
         older->EnsureSubjectConnection();
         newer->EnsureSubjectConnection();
         return older;
     },
     [](CSearchSession*) { ShowSubjectCounts(); }},
    {"broken NZB box (hand-over from a second start)",
     [](SessionLifetimeTest& t) {
         CSearchSession* older = t.Open("a.lst");
         t.Open("b.lst");
         return older;
     },
     [](CSearchSession*) {
         COPYDATASTRUCT data = {1, static_cast<DWORD>(gBrokenNzb.size() + 1), const_cast<char*>(gBrokenNzb.c_str())};
         SendMessageA(g_hMainWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
     }},
    {"queue file failure box", OpenA,
     [](CSearchSession* s) { s->GetQueueTab().RunCommand(IDM_QT_LOAD); }},
    {"error log box of the queue file's failure", OpenA,
     [](CSearchSession* s) {
         // A folder in the place of the error log: logging the failure shows its own box,
         // from inside the queue's load.
         std::string saved = GetLogFolderPath();
         SetLogFolder(gDir.c_str());
         const std::string blocked = GetLogFolderPath() + "errorlog.txt";
         CreateDirectoryA(blocked.c_str(), nullptr);
         s->GetQueueTab().RunCommand(IDM_QT_LOAD);
         RemoveDirectoryA(blocked.c_str());
         SetLogFolder(saved.c_str());
         EXPECT_EQ(gFirstBox, "Could not open error log file");
     }},
    {"group list empty box (Next)", [](SessionLifetimeTest& t) { return t.Open("nosuch.lst"); },
     [](CSearchSession* s) {
         SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_NEXT, BN_CLICKED), 0);
     }},
    {"box while the session window is created", [](SessionLifetimeTest&) { return nullptr; },
     [](CSearchSession*) {
         // An empty list refreshed at open shows its box from inside the window's creation.
         auto* s = new CSearchSession("nosuch.lst", gDir, "*", "", 1, 1, 0, 0, 0, 60, 0);
         gTarget = s;
         s->Create(g_hFormContainer);
         s->Show(SW_SHOW);
     }},
    {"really close box", OpenA,
     [](CSearchSession* s) {
         SetConfirmExit(1);
         gBoxAnswer = IDYES;
         SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_CLOSE, BN_CLICKED), 0);
     }},
    {"hang-up countdown of the close", OpenA,
     [](CSearchSession* s) {
         SetHangupAfterSearch(1);
         SetDialOption(2);
         SetHangUpDelay(30);
         FakeLine::up = true;
         pwtest::RunModal(
             [s] {
                 s->OnCloseSession();
                 DeliverQueued();
                 return INT_PTR(0);
             },
             DialogThatCloses);
     }},
};


class SessionClosedInsideItsModalLoop : public SessionLifetimeTest,
                                        public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(SessionClosedInsideItsModalLoop, NothingRunsOnItAfterAndTheShutDownSaves)
{
    const Entry& entry = kEntries[std::get<0>(GetParam())];
    const Route& route = kRoutes[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(entry.name) + " / " + route.name);
    // An expression the search-string check refuses.
    gBadExpression = nullptr;
    for (const char* candidate : {"abc & (def", "abc (", "(abc", "abc & ", "\"abc"})
        if (!IsValidSearchString(candidate)) {
            gBadExpression = candidate;
            break;
        }
    ASSERT_NE(gBadExpression, nullptr);
    gBrokenNzb = dir / "broken.nzb";
    gDir = dir.Path();
    ASSERT_TRUE(pwtest::WriteFileBytes(gBrokenNzb, "<nzb><file"));
    MakeList("next.lst", {"alt.next"});
    MakeList("a.lst", {"alt.a", "alt.b"}, "next.lst");
    MakeList("b.lst", {"alt.c"}, "next.lst");

    CreateMain();
    CSearchSession* target = entry.prepare(*this);
    DeliverQueued();
    StartKeepingFreedMemory();
    gRoute = &route;
    gTarget = target;
    gBoxAnswer = IDOK;
    gDialogButton = IDCANCEL;
    gBoxes = 0;
    gFirstBox.clear();
    PWMessageBoxHook previous = SetMessageBoxHook(BoxThatCloses);
    entry.open(target);
    SetMessageBoxHook(previous);
    EXPECT_EQ(gRoute, nullptr) << "the modal loop was not reached";
    gRoute = nullptr;
    ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(EveryEntryByEveryRoute, SessionClosedInsideItsModalLoop,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kEntries))),
                                            ::testing::Range(0, static_cast<int>(std::size(kRoutes)))));

// An article window destroyed while its own context menu is open (the main window closes
// every article window) is deleted once the menu has returned, and nothing is written into
// it after.
TEST_F(SessionLifetimeTest, ArticleWindowDestroyedWhileItsMenuIsOpen)
{
    std::string file = dir / "article.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(file, "Subject: x\r\n\r\nbody\r\n"));
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                  g_hInstance, nullptr);
    auto* w = new CArticleWnd();
    HWND window = w->Create(parent, file.c_str(), 0);
    ASSERT_NE(window, nullptr);
    DeliverQueued();
    StartKeepingFreedMemory();
    // Inside the menu's loop: every article window closes, then the menu ends.
    static bool ran;
    ran = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND menu = FindWindowA("#32768", nullptr);
        if (!menu || !IsWindowVisible(menu)) return;
        KillTimer(nullptr, id);
        ran = true;
        CArticleWnd::DestroyAll();
        EndMenu();
    });
    RECT rc;
    GetWindowRect(window, &rc);
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(rc.left + 5, rc.top + 5));
    KillTimer(nullptr, timer);
    DeliverQueued();
    FreedReport freed = StopKeepingFreedMemory();
    EXPECT_TRUE(ran) << "the menu's loop was not reached";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(freed.written, 0u) << "blocks written after they were freed";
    EXPECT_EQ(freed.freedTwice, 0u);
    DestroyWindow(parent);
}

} // namespace
