// Stepping through a group list and the automatic rules, on real session windows: Loop,
// the end of an automatic run, chaining, qnext, the time limit on a fake clock, the
// dial-up hang-up through a fake line, the dynamic connection limit and the unattended end
// of an NZB session. Refreshes go to a listener that never answers, so a started refresh
// stays started and nothing automatic follows it unasked.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ArticleWiring.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/AOLClient.h"
#include "connections/CPWNNTP.h"
#include "connections/CRas.h"
#include "connections/NNTPLinks.h"
#include "dialogs/res/ListDialogIds.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "support/LoopbackListener.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

// ---- a fake dial-up line: one connection that is up until it is hung up ----
struct FakeLine {
    // Plain function pointers carry no context, so the line's state is static: EnumConnections and
    // GetConnectStatus read this flag and HangUp clears it. SetUp puts it back to true, so a
    // hang-up in one test does not leave the line down for the next.
    static bool up;
    static int hangUps;
    // An opaque non-null value; the fake functions hand it out but never look behind it, so one
    // constant is enough for the single connection.
    static HRASCONN Handle() { return reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(0x700)); }
    static DWORD WINAPI EnumConnections(LPRASCONNA out, LPDWORD bytes, LPDWORD count)
    {
        DWORD n = up ? 1 : 0;
        // Follows the RAS size protocol: a buffer too small for the one connection gets the needed
        // size and a non-zero result, so the caller can retry with more room. With the line down n
        // is 0, so even a size of 0 passes and out is not touched.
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
        // Counts every call, also one made when the line is already down, so an expected count of
        // 1 proves a single hang-up and not merely that the line ended up down.
        ++hangUps;
        up = false;
        return 0;
    }
    static DWORD WINAPI Dial(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID, LPHRASCONN)
    {
        // Dialling fails and leaves the flag alone, so once a session has hung up, nothing but the
        // test itself brings the line back.
        return 87;
    }
    static const RasFunctions* Functions()
    {
        // The initialisers are positional and must keep the member order of RasFunctions. The
        // table is static because UseFunctions gets its address and the calls through it come
        // later.
        static const RasFunctions f = {Dial, EnumConnections, EnumEntries, GetConnectStatus, GetErrorString, HangUp};
        return &f;
    }
};
bool FakeLine::up = false;
int FakeLine::hangUps = 0;
// Put in place of the dial wait, so the hang-up path does not slow the tests down.
void NoWait(DWORD) {}

// ---- a fake clock for the time limit ----
uint64_t gFakeNow = 0;
// Time stands still until a test writes gFakeNow. The unit is that of FILETIME, 100 ns, so one
// second is 10,000,000.
uint64_t FakeClock() { return gFakeNow; }
uint64_t StartOf(CSearchSession* s)
{
    // Joins the two 32-bit halves of the FILETIME into one number. The cast before the shift is
    // needed, as shifting a DWORD by 32 is undefined. Tests set the clock relative to this value
    // and so do not depend on what it held when the session opened.
    return (static_cast<uint64_t>(s->m_startTime.dwHighDateTime) << 32) | s->m_startTime.dwLowDateTime;
}

std::string ItemText(HWND list, int row)
{
    // The zeroed buffer makes a failed read come back as an empty string, and the zeroed item
    // selects column 0. Longer texts are cut to 511 characters.
    char text[512] = {};
    LVITEMA item = {};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

bool LogHas(CSearchSession* s, const std::string& line)
{
    // A session without a log view counts as zero rows and gives false. The match is on part of a
    // row, so other text around the line does no harm.
    HWND list = s->m_log.GetListView();
    int n = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; ++i)
        if (ItemText(list, i).find(line) != std::string::npos)
            return true;
    return false;
}

// Compares addresses and never looks into s, so it may be asked about a session that is already
// deleted. It can only mislead if a new session has since been made at the same address.
bool IsOpen(CSearchSession* s)
{
    for (int i = 0; i < g_SearchSessions.GetCount(); ++i)
        if (g_SearchSessions.GetAt(i) == s)
            return true;
    return false;
}

// Runs each test against real session windows with the outside world replaced: a temporary folder
// for the data, a silent local server, a settable clock and the fake line. Most of what SetUp
// changes is process-wide, so whatever a test switches on must be put back by SetUp, TearDown or
// the test itself.
class SessionSteppingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        pwtest::StartWinsock();
        g_Sleeping = 0;
        g_Loading = 0;
        g_Closing = 0;
        g_FlashRequest = 0;
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        // The defaults come before the individual settings below; called later, they would
        // overwrite them.
        SetConfigDefaults();
        pwtest::KeepRecordDataIn(dir.Path());
        SetPostFolder((dir / "posts").c_str());
        gSettings.Set("PostFolder", (dir / "posts").c_str());
        SetGroupListFolder(dir.Path().c_str());
        SetPartsDir((dir / "parts").c_str());
        SetPicDir((dir / "att").c_str());
        SetLogFolder(dir.Path().c_str());
        SetUseCacheFile(0);
        SetSubjectSize(1);
        SetConfirmExit(0);
        // A generous limit, so that a refresh waiting on the silent listener is still active when
        // a test checks for it.
        SetServerTimeout(600);
        SetHangupAfterSearch(0);
        SetSchedLoop(0);
        SetDLConnections(4);
        SetHdrKBW(50);
        SetHdrSubjectW(300);
        WireConfigLinks();
        WireArticleLinks();
        SetNewsServer("127.0.0.1");
        SetNewsPort(std::to_string(silent.Port()).c_str());
        g_SessionClock = FakeClock;
        FakeLine::up = true;
        FakeLine::hangUps = 0;
        // The fakes for clock, line and wait are in place before a test can open a session, so no
        // session reaches the machine's real dial-up connections.
        g_Ras.UseFunctions(FakeLine::Functions());
        g_DialWait = NoWait;
        SetHangUpDelay(0);
        // The parent window for the pages of the sessions; Open passes it to Create. TearDown
        // destroys it only after the sessions are gone.
        container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 820, 520, nullptr, nullptr,
                                    g_hInstance, nullptr);
        ASSERT_NE(container, nullptr);
    }
    void TearDown() override
    {
        // Must come first: an ending session may hang up, and that has to meet the fake line. With
        // the real functions back in place it could drop a real connection.
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        SetDialOption(0);
        g_Ras.UseFunctions(nullptr);
        g_SessionClock = savedClock;
        DestroyWindow(container);
        // The command-line settings outlive the fixture; a left-over "qnext" would make later
        // sessions move on early.
        gCommandLineSettings.values.erase("qnext");
        pwtest::PumpFor(20);
    }
    // Writes a real list file for a session to load. An empty group vector gives an empty list and
    // an empty chain means no next list. The ASSERT inside only leaves this helper; the calling
    // test goes on with its next line.
    void MakeList(const char* name, std::vector<const char*> groups, const char* chain = "")
    {
        CGroupList list;
        for (const char* g : groups)
            list.Add(new CGroup(g, 0, "", "", "", ""));
        list.SetNextListName(chain);
        ASSERT_TRUE(list.Save((dir / name).c_str(), 0));
    }
    // The defaults give a manual session: no automatic run, no Loop, no time limit. The caller
    // does not delete the result; it ends by its own close or in TearDown. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    CSearchSession* Open(const char* file, unsigned char autoOn = 0, unsigned char loop = 0, int timeLimit = 0,
                         unsigned char unattended = 0)
    {
        auto* s = new CSearchSession(file, dir.Path(), "*", "", 0, autoOn, unattended, 0, 0, timeLimit, loop);
        EXPECT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        pwtest::PumpFor(30);
        return s;
    }
    std::string Current(CSearchSession* s)
    {
        // Without a list this gives an empty name, so a comparison fails cleanly instead of
        // crashing the test program.
        return s->GetGroupList() ? s->GetGroupList()->GetCurrentName() : "";
    }
    std::string ComboText(CSearchSession* s)
    {
        // Reads what the control shows, so a test can tell a combo that lags behind from a list
        // that did not move.
        char text[256] = {};
        GetDlgItemTextA(s->GetSearchPage(), IDC_SS_GROUPS, text, sizeof text);
        return text;
    }
    // Ends the header job a step started (it waits on a listener that never answers).
    void EndRefresh(CSearchSession* s)
    {
        // Does nothing without a connection or with an idle one, so tests can call it after any
        // step, whether or not that step started a job.
        if (s->GetConnection() && s->GetConnection()->IsJobActive())
            s->GetConnection()->CloseHandle();
    }
    // Puts an article of the current group into the session's queue (nothing is started).
    void QueueOne(CSearchSession* s, uint64_t number)
    {
        CArticleInfo a;
        a.SetNumber(ArticleNumber(number));
        a.SetSubject(("queued " + std::to_string(number)).c_str());
        // The article is filed under the group that is current at the time of the call, so step to
        // the wanted group first.
        s->GetQueue()->Add(&a, nullptr, s->GetGroupList()->GetCurrentGroup(), ArticleNumber(number), nullptr, 0, 0, 0,
                           false, 0, true);
    }
    // Loads the file afresh, so the answer is what was saved and not what the session holds in
    // memory. A missing group gives the largest 64-bit number, which cannot be mistaken for a
    // group whose number is still 0.
    uint64_t ListNextNumber(const char* name, const char* group)
    {
        CGroupList l;
        EXPECT_EQ(l.Load((dir / name).c_str(), false), DataFileStatus::Read);
        CGroup* g = l.Find(group);
        return g ? g->m_nextArticle.Value() : ~0ull;
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    pwtest::LoopbackListener silent;
    pwtest::MessageBoxRecorder boxes;
    HWND container = nullptr;
    // Initialised when the fixture is constructed, which is before SetUp installs FakeClock; that
    // is why it still holds the former clock for TearDown to put back.
    SessionClock savedClock = g_SessionClock;
};

TEST_F(SessionSteppingTest, LoopWrapsBothWaysAndTheComboFollows)
{
    MakeList("three.lst", {"alt.one", "alt.two", "alt.three"});
    CSearchSession* s = Open("three.lst", 0, 1);
    ASSERT_EQ(Current(s), "alt.one");
    // "<" on the first group goes to the third ...
    SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_PREV, BN_CLICKED), 0);
    // From index 0 one step back wraps to index 2. The refresh this starts is left running, so the
    // step forward below also shows that a busy connection does not block stepping.
    EXPECT_EQ(Current(s), "alt.three");
    EXPECT_EQ(ComboText(s), "alt.three");
    EXPECT_TRUE(s->GetConnection() && s->GetConnection()->IsJobActive());   // and refreshes it
    // ... and ">" on the third to the first.
    SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_NEXT, BN_CLICKED), 0);
    EXPECT_EQ(Current(s), "alt.one");
    EXPECT_EQ(s->GetGroupList()->GetCurrentIndex(), 0);
    EXPECT_EQ(ComboText(s), "alt.one");
    EXPECT_TRUE(s->OnLastGroup());
    EXPECT_EQ(Current(s), "alt.three");
    EXPECT_TRUE(s->OnFirstGroup());
    EXPECT_EQ(Current(s), "alt.one");
    // Choosing in the group combo makes that group current and refreshes it.
    EndRefresh(s);
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELENDOK a
    // user's choice would cause is sent by hand. Index 1 is alt.two.
    SendDlgItemMessageA(s->GetSearchPage(), IDC_SS_GROUPS, CB_SETCURSEL, 1, 0);
    SendMessageA(s->GetSearchPage(), WM_COMMAND, MAKEWPARAM(IDC_SS_GROUPS, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(GetDlgItem(s->GetSearchPage(), IDC_SS_GROUPS)));
    EXPECT_EQ(Current(s), "alt.two");
    EXPECT_TRUE(s->GetConnection()->IsJobActive());
    EXPECT_EQ(boxes.Count(), 0u);
    pwtest::DialogDriver(s->GetTabHost()).Screenshot("session_stepping");

    // Without Loop the ends stay where they are.
    s->SetLoop(false);
    // CheckDlgButton sends no click, so this alters only the box on the page; SetLoop has changed
    // the session itself.
    CheckDlgButton(s->GetSearchPage(), IDC_SS_LOOP, BST_UNCHECKED);
    EXPECT_TRUE(s->OnFirstGroup());
    EXPECT_FALSE(s->OnPrevGroup());
    EXPECT_EQ(Current(s), "alt.one");
}

TEST_F(SessionSteppingTest, NextSavesTheListEvenWithoutANextGroupAndPrevDoesNot)
{
    MakeList("two.lst", {"alt.one", "alt.two"});
    CSearchSession* s = Open("two.lst");
    s->GetGroupList()->GetAt(0)->m_highestScanned = ArticleNumber(4000);
    ASSERT_TRUE(s->OnNextGroup());
    // The scanned number 4000 was set in memory only, so finding it in the file as the next number
    // proves that the step wrote the list.
    EXPECT_EQ(ListNextNumber("two.lst", "alt.one"), 4000u);
    EndRefresh(s);
    s->GetGroupList()->GetAt(1)->m_highestScanned = ArticleNumber(7000);
    // "<" does not save.
    ASSERT_TRUE(s->OnPrevGroup());
    // The 7000 set above exists in memory at this point, but the file still has the 0 the list was
    // made with. The same read gives 7000 after the failed step forward further down.
    EXPECT_EQ(ListNextNumber("two.lst", "alt.two"), 0u);
    EndRefresh(s);
    ASSERT_TRUE(s->OnLastGroup());
    EndRefresh(s);
    // ">" at the last group finds none, yet the numbers are saved; a manual session stays.
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_EQ(ListNextNumber("two.lst", "alt.two"), 7000u);
    EXPECT_TRUE(IsOpen(s));
    EXPECT_EQ(FakeLine::hangUps, 0);
}

TEST_F(SessionSteppingTest, EmptyListWarnsOnStepsAndFirstLastDoNothing)
{
    MakeList("empty.lst", {});
    CSearchSession* s = Open("empty.lst");
    // Drops anything shown while the list was opened, so the count of 2 below belongs to the two
    // steps alone.
    boxes.Clear();
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_FALSE(s->OnPrevGroup());
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Group list is empty.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick");
    EXPECT_FALSE(s->OnFirstGroup());
    EXPECT_FALSE(s->OnLastGroup());
    // Still 2: going to the first or last group of an empty list fails without a message.
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(SessionSteppingTest, AutoRunEndsWithAFlashAndAClose)
{
    // Runs the same ending with the schedule loop off and on. The session must close both times,
    // but the flash is requested only with the setting at 0.
    for (int schedLoop = 0; schedLoop < 2; ++schedLoop) {
        SCOPED_TRACE(schedLoop);
        SetSchedLoop(static_cast<unsigned>(schedLoop));
        g_FlashRequest = 0;
        MakeList("auto.lst", {"alt.one", "alt.two", "alt.three"});
        CSearchSession* s = Open("auto.lst", 1);
        ASSERT_TRUE(s->OnLastGroup());
        EndRefresh(s);
        // The third group's downloads are over: the queue's empty callback moves on,
        // finds no group after the last, and the run ends.
        CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
        // The close may need the message loop, so the test pumps until the session has left the
        // global list. From here on s is only an address to compare and must not be used
        // otherwise.
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !IsOpen(s); }, 60000));
        EXPECT_EQ(g_FlashRequest != 0, schedLoop == 0);
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST_F(SessionSteppingTest, AtTheLastGroupTheListChainsAfterSavingItsNumbers)
{
    MakeList("first.lst", {"alt.one", "alt.two", "alt.three"}, "more.lst");
    MakeList("more.lst", {"alt.more1", "alt.more2"});
    CSearchSession* s = Open("first.lst", 1);
    ASSERT_TRUE(s->OnLastGroup());
    EndRefresh(s);
    s->GetGroupList()->GetAt(2)->m_highestScanned = ArticleNumber(123456);
    // Not while something is still queued.
    QueueOne(s, 77);
    // One queued article is enough to hold the chain back: the step returns false and the session
    // keeps both its list and its window.
    ASSERT_EQ(s->GetQueue()->GetCount(), 1);
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_EQ(s->m_strList, "first.lst");
    EXPECT_TRUE(IsOpen(s));
    // With the queue emptied, the callback is called by hand with the session's address as its
    // context. It takes the same step that was refused a moment ago, and this time the list
    // changes.
    s->GetQueue()->RemoveAll(true);
    CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
    EXPECT_TRUE(IsOpen(s));
    EXPECT_EQ(s->m_strList, "more.lst");
    EXPECT_EQ(Current(s), "alt.more1");
    EXPECT_EQ(ComboText(s), "alt.more1");
    // The combo was refilled, not added to: first.lst had three groups and more.lst has two.
    EXPECT_EQ(SendDlgItemMessageA(s->GetSearchPage(), IDC_SS_GROUPS, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(s->GetConnection()->IsJobActive());   // its first group is being refreshed
    // This number was set only in memory on the third group, so it had to be written to first.lst
    // before the chained list took that list's place.
    EXPECT_EQ(ListNextNumber("first.lst", "alt.three"), 123456u);
}

// The session chains to its next list while its own group-list editor is open (the run goes on
// under the modal editor). OK then puts nothing into the chained list, even when the chained
// list and its groups were made at the addresses the first list's had: the chained file keeps
// its own groups and the first list's edits do not reach it.
TEST_F(SessionSteppingTest, AListChainedWhileTheGroupEditorIsOpenTakesNothingFromIt)
{
    MakeList("first.lst", {"alt.one", "alt.two"}, "more.lst");
    MakeList("more.lst", {"alt.more1", "alt.more2"});
    CSearchSession* s = Open("first.lst", 1);
    ASSERT_TRUE(s->OnLastGroup());
    EndRefresh(s);
    // The first function opens the modal editor and blocks; the second is run with the editor's
    // window while it is open, and its IDOK ends the modal loop.
    pwtest::ModalOutcome run = pwtest::RunModal(
        [&] {
            s->RunResultCommand(IDM_RM_GROUPEDITOR, -1);
            return INT_PTR(0);
        },
        [&](HWND editor) {
            HWND view = GetDlgItem(editor, IDC_GLE_SUBSCRIBED);
            ASSERT_NE(view, nullptr);
            // Index -1 addresses all rows, so the old selection is cleared first and the command
            // below acts on row 0 alone.
            ListView_SetItemState(view, -1, 0, LVIS_SELECTED);
            ListView_SetItemState(view, 0, LVIS_SELECTED, LVIS_SELECTED);
            // Moves alt.one below alt.two, so the editor holds a real change that OK would have to
            // apply to some list.
            SendMessageA(editor, WM_COMMAND, MAKEWPARAM(IDM_GLE_MOVE_BOTTOM, 0), 0);
            // The session is at its last group with an empty queue, so this step chains: the list
            // the editor was opened on is replaced under it.
            ASSERT_TRUE(s->OnNextGroup());
            EndRefresh(s);
            ASSERT_EQ(s->m_strList, "more.lst");
            SendMessageA(editor, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    EXPECT_TRUE(run.closedByScript);
    ASSERT_TRUE(IsOpen(s));
    CGroupList* list = s->GetGroupList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_STREQ(list->GetAt(0)->GetName(), "alt.more1");
    EXPECT_STREQ(list->GetAt(1)->GetName(), "alt.more2");
    // first.lst names more.lst as its next list. That name would show up here if OK had written
    // the editor's contents into the chained list.
    EXPECT_STREQ(list->GetNextListName(), "");
}

TEST_F(SessionSteppingTest, AChainThatCannotBeOpenedLeavesAnEmptyListAndEndsTheRun)
{
    // The second file is never created. With a single group the first is also the last, so the
    // callback goes straight to chaining.
    MakeList("first.lst", {"alt.one"}, "missing.lst");
    CSearchSession* s = Open("first.lst", 1);
    EndRefresh(s);
    CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !IsOpen(s); }, 60000));
    // The failure goes to the error log and not to a box, which nobody would be there to answer in
    // an automatic run.
    EXPECT_EQ(boxes.Count(), 0u);
    std::string errors;
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_NE(errors.find("OnNextGroup(): Failed to chain to '"), std::string::npos);
}

TEST_F(SessionSteppingTest, QNextMovesOnWhenTheQueueShrinksToItsCountButNotAtTheLastGroup)
{
    gCommandLineSettings.Set("qnext", "5");
    MakeList("q.lst", {"alt.one", "alt.two"});
    CSearchSession* s = Open("q.lst", 1);
    EndRefresh(s);
    for (uint64_t n = 1; n <= 6; ++n)
        QueueOne(s, n);
    ASSERT_EQ(s->GetQueue()->GetCount(), 6);
    SendMessageA(s->GetSearchPage(), PW_SESSION_QNEXT, 0, 0);
    EXPECT_EQ(Current(s), "alt.one");   // 6 queued: not yet
    // Removing one article takes the queue from 6 to 5. The condition is met at the count itself,
    // not only below it, so the next message moves the session on.
    s->GetQueue()->DeleteId(s->GetQueue()->GetId(0));
    ASSERT_EQ(s->GetQueue()->GetCount(), 5);
    SendMessageA(s->GetSearchPage(), PW_SESSION_QNEXT, 0, 0);
    EXPECT_EQ(Current(s), "alt.two");
    EndRefresh(s);
    // At the last group it stays, and no run ends.
    SendMessageA(s->GetSearchPage(), PW_SESSION_QNEXT, 0, 0);
    // The queue still holds 5, so the count would allow a step; only being at the last group keeps
    // the session here.
    EXPECT_EQ(Current(s), "alt.two");
    EXPECT_TRUE(IsOpen(s));
}

TEST_F(SessionSteppingTest, TimeLimitClosesOnTheFirstTickAfterItWithAutoOnly)
{
    MakeList("t.lst", {"alt.one", "alt.two"});
    // Both sessions have the same list and the same 60-second limit and differ only in Auto, so a
    // different outcome can come only from that.
    CSearchSession* manual = Open("t.lst", 0, 0, 60);
    CSearchSession* automatic = Open("t.lst", 1, 0, 60);
    EndRefresh(manual);
    EndRefresh(automatic);
    // 59 seconds are 590,000,000 clock units, one second short of the limit, so this tick must
    // leave the session open.
    gFakeNow = StartOf(automatic) + 59ull * 10000000ull;
    TickAllSessions();
    EXPECT_TRUE(IsOpen(automatic));
    EXPECT_FALSE(automatic->IsTimeUp());
    // Exactly 60 seconds already counts as time up. The start time is read again here, while the
    // automatic session still exists; after the next tick it may not be touched.
    gFakeNow = StartOf(automatic) + 60ull * 10000000ull;
    EXPECT_TRUE(automatic->IsTimeUp());
    EXPECT_FALSE(manual->IsTimeUp());   // Auto off: the limit does nothing
    TickAllSessions();
    EXPECT_FALSE(IsOpen(automatic));
    // Another hour on, far beyond its limit, the manual session must still survive a tick.
    gFakeNow += 3600ull * 10000000ull;
    TickAllSessions();
    EXPECT_TRUE(IsOpen(manual));
}

TEST_F(SessionSteppingTest, AManualSessionAtItsLastGroupHangsUpTheFakeLineAndStaysOpen)
{
    SetHangupAfterSearch(1);
    MakeList("h.lst", {"alt.one"});
    CSearchSession* s = Open("h.lst");
    EndRefresh(s);
    // Set only now, so that the dial option plays no part while the session opens and its refresh
    // is ended; the hang-up counted below belongs to the step alone.
    SetDialOption(2);
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_EQ(FakeLine::hangUps, 1);
    EXPECT_TRUE(IsOpen(s));
}

TEST_F(SessionSteppingTest, NoHangUpWhileAnotherSessionDownloads)
{
    SetHangupAfterSearch(1);
    MakeList("h.lst", {"alt.one"});
    MakeList("busy.lst", {"alt.busy"});
    CSearchSession* busy = Open("busy.lst");
    CSearchSession* s = Open("h.lst");
    EndRefresh(s);
    EndRefresh(busy);
    // The other session downloads an article from the listener that never answers.
    QueueOne(busy, 5);
    busy->GetDownloader()->Go();
    // The download has to hold a slot before the hang-up points are tried; otherwise the other
    // session could still count as idle and the checks would prove nothing.
    ASSERT_TRUE(pwtest::PumpUntil([&] { return busy->GetDownloader()->GetBusySlotCount() > 0; }, 60000));
    SetDialOption(2);
    // The three hang-up points: last group, queue empty in manual mode, and closing.
    EXPECT_FALSE(s->OnNextGroup());
    CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
    s->OnCloseSession();
    // A closed session goes (and hangs up) on the message loop's next turn.
    ASSERT_TRUE(pwtest::PumpUntil([] { return GetClosingSessionCount() == 0; }, 60000));
    // Checked once after all three points: a hang-up at any of them would have raised the count.
    EXPECT_EQ(FakeLine::hangUps, 0);
    EXPECT_TRUE(FakeLine::up);
    // Once the other session is idle, closing hangs up.
    busy->GetDownloader()->StopAll();
    // With no slot busy the other session no longer stands in the way, so closing it brings the
    // count from 0 to exactly 1.
    ASSERT_EQ(busy->GetDownloader()->GetBusySlotCount(), 0);
    busy->OnCloseSession();
    ASSERT_TRUE(pwtest::PumpUntil([] { return GetClosingSessionCount() == 0; }, 60000));
    EXPECT_EQ(FakeLine::hangUps, 1);
}

TEST_F(SessionSteppingTest, NoHangUpWhileAnotherSessionFetchesHeaders)
{
    SetHangupAfterSearch(1);
    MakeList("h.lst", {"alt.one"});
    MakeList("other.lst", {"alt.other"});
    CSearchSession* other = Open("other.lst");
    CSearchSession* s = Open("h.lst");
    EndRefresh(s);
    ASSERT_TRUE(other->OnRefresh(true));
    ASSERT_TRUE(other->GetConnection()->IsJobActive());
    SetDialOption(2);
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_EQ(FakeLine::hangUps, 0);
    EndRefresh(other);
    // The same call as before, with only the other session's header job ended in between. The
    // count going from 0 to 1 shows that this job was what held the line.
    EXPECT_FALSE(s->OnNextGroup());
    EXPECT_EQ(FakeLine::hangUps, 1);
}

TEST_F(SessionSteppingTest, QueueEmptyInManualModeStopsAndHangsUp)
{
    SetHangupAfterSearch(1);
    MakeList("m.lst", {"alt.one", "alt.two"});
    CSearchSession* s = Open("m.lst");
    // Here the running header job belongs to the session itself. Unlike a job in another session,
    // it must not keep the line up.
    ASSERT_TRUE(s->OnRefresh(true));
    ASSERT_TRUE(s->GetConnection()->IsJobActive());
    SetDialOption(2);
    CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
    EXPECT_FALSE(s->GetConnection()->IsJobActive());   // its own header job was ended first
    EXPECT_EQ(FakeLine::hangUps, 1);
    EXPECT_TRUE(IsOpen(s));
}

TEST_F(SessionSteppingTest, DynamicLimitStaysWithinOneAndTheSetting)
{
    MakeList("d.lst", {"alt.one"});
    CSearchSession* s = Open("d.lst");
    CDownloader::SetMaxConnections(4);
    // Starts below the maximum of 4, so a step up would be visible if it were taken while the
    // switch is off. Both values are static in CDownloader and so are shared by the sessions.
    CDownloader::SetDynamicConnections(3);
    // Without the switch nothing changes.
    SendMessageA(s->GetSearchPage(), PW_SESSION_DYNMAXUP, 0, 0);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 3);
    gSwitches.dynAdjust = 1;
    // Five steps up from 3 reach 4 with the first; the other four must have no effect.
    for (int i = 0; i < 5; ++i)
        SendMessageA(s->GetSearchPage(), PW_SESSION_DYNMAXUP, 0, 0);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 4);
    // Six steps down from 4 pass 3 and 2 and reach 1 with the third; the rest must not go to 0,
    // which would leave no connection at all.
    for (int i = 0; i < 6; ++i)
        SendMessageA(s->GetSearchPage(), PW_SESSION_DYNMAXDOWN, 0, 0);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 1);
    // A single step up gives 2 at once, so the steps refused at the lower end were not counted up
    // as a debt.
    SendMessageA(s->GetSearchPage(), PW_SESSION_DYNMAXUP, 0, 0);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 2);
    gSwitches.dynAdjust = 0;
}

TEST_F(SessionSteppingTest, AuthFailureStaysInItsOwnSessionAndChains)
{
    MakeList("a.lst", {"alt.a"}, "a2.lst");
    MakeList("a2.lst", {"alt.a2"});
    MakeList("b.lst", {"alt.b"});
    CSearchSession* a = Open("a.lst");
    CSearchSession* b = Open("b.lst");
    EndRefresh(a);
    EndRefresh(b);
    // One article in each queue shows whose queue the failure empties: A's count drops to 0 while
    // B's stays at 1.
    QueueOne(a, 1);
    QueueOne(b, 2);
    ASSERT_TRUE(a->EnsureSubjectConnection());
    // B is the page initialised last; A's connection still reports to A.
    ASSERT_EQ(g_hSessionWnd, b->GetSearchPage());
    a->GetConnection()->SendSessionMessage(PW_SESSION_AUTHFAILED);
    EXPECT_TRUE(LogHas(a, "**** Authorization Failure ****"));
    EXPECT_FALSE(LogHas(b, "**** Authorization Failure ****"));
    EXPECT_EQ(a->GetQueue()->GetCount(), 0);
    EXPECT_EQ(b->GetQueue()->GetCount(), 1);
    // A was opened without Auto, so the failure makes even a manual session go on to its next
    // list.
    EXPECT_EQ(a->m_strList, "a2.lst");
    EXPECT_EQ(Current(a), "alt.a2");
    // Its first group is refreshed once the failing logon has returned.
    ASSERT_TRUE(pwtest::PumpUntil([&] { return a->GetConnection()->IsJobActive(); }, 60000));
    std::string errors;
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_NE(errors.find("**** Authorization Failure ****"), std::string::npos);

    // With "RetryPassword" on nothing happens at all.
    SetRetryPassword(1);
    // The short circuit makes a connection only if B has none yet; the next line needs one to send
    // through.
    b->GetConnection() || b->EnsureSubjectConnection();
    b->GetConnection()->SendSessionMessage(PW_SESSION_AUTHFAILED);
    EXPECT_FALSE(LogHas(b, "**** Authorization Failure ****"));
    EXPECT_EQ(b->GetQueue()->GetCount(), 1);
    SetRetryPassword(0);
}

TEST_F(SessionSteppingTest, AnNZBSessionEndsWhenItsQueueEmptiesOnlyInAnUnattendedRun)
{
    std::string nzb = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      "<file poster=\"p\" date=\"1\" subject=\"a &quot;x.bin&quot; yEnc (1/1)\">"
                      "<groups><group>alt.x</group></groups>"
                      "<segments><segment bytes=\"10\" number=\"1\">x@y</segment></segments></file>\n</nzb>\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "one.nzb", nzb));
    // The two rounds differ only in the close switch. With 0 the session stays open and nothing
    // flashes; with 1 the empty queue closes it and requests the flash.
    for (int close = 0; close < 2; ++close) {
        SCOPED_TRACE(close);
        gSwitches.close = close;
        g_FlashRequest = 0;
        auto* s = new CSearchSession("one.nzb", dir.Path() + "\\", "*", "", 1, 1, 1, 0, 0, 0, 0);
        ASSERT_TRUE(s->Create(container));
        s->Show(SW_SHOW);
        // The file has one segment, so loading is done when one entry is queued. A message box
        // also ends the wait, so a failed load is reported by the loop below instead of running
        // into the time limit.
        ASSERT_TRUE(pwtest::PumpUntil([&] { return s->GetQueue()->GetCount() == 1 || boxes.Count() > 0; }, 60000));
        ASSERT_NE(s->GetDownloader(), nullptr);
        // The downloader is stopped before the queue is emptied, so no slot is still working when
        // the callback decides about the end.
        s->GetDownloader()->StopAll();
        pwtest::PumpFor(50);
        s->GetQueue()->RemoveAll(true);
        CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(s), 0);
        pwtest::PumpFor(200);
        EXPECT_EQ(IsOpen(s), close == 0);
        EXPECT_EQ(g_FlashRequest != 0, close == 1);
        for (const auto& b : boxes.Boxes())
            ADD_FAILURE() << b.caption << ": " << b.text;
        boxes.Clear();
        // In the round with the switch at 0 the session is still there; it is closed here so that
        // the next round does not run beside it.
        if (IsOpen(s))
            s->OnCloseSession();
    }
    gSwitches.close = 0;
}

TEST_F(SessionSteppingTest, AnNZBFileIsFoundInAFolderNamedWithoutATrailingSeparator)
{
    // A plug-in names the group-list folder as it is set, which need not end in a separator.
    for (const std::string& folder : {dir.Path(), dir.Path() + "\\"}) {
        SCOPED_TRACE(folder);
        // The constructor alone joins folder and file name. Create is never called, so there is no
        // window to close and the session can simply be deleted.
        auto* s = new CSearchSession("one.nzb", folder, "*", "", 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(Paths::IsSamePath(s->m_strNZBPath.c_str(), (dir / "one.nzb").c_str())) << s->m_strNZBPath;
        delete s;
    }
}

// Stands in for the modal loop of the "Really close" box: the session's last download
// ends while the box is up, and the box is then answered Yes.
CSearchSession* gClosingSession = nullptr;
// The message-box hook is a plain function and cannot carry the session, hence the global. It
// returns Yes only after the session has left the list, so the caller gets an order to close what
// is already closed.
int RunEndsWhileAsked(HWND, const char*, const char*, UINT)
{
    CSearchSession::QueueEmptyCallback(reinterpret_cast<uintptr_t>(gClosingSession), 0);
    pwtest::PumpUntil([] { return !IsOpen(gClosingSession); }, 60000);
    return IDYES;
}

TEST_F(SessionSteppingTest, AnAutomaticRunThatEndsWhileCloseIsAskedClosesTheSessionOnce)
{
    SetConfirmExit(1);
    // The destructor's line counts the closes; it follows the search sessions' switch.
    g_SearchSessionLogOn = 1;
    MakeList("asked.lst", {"alt.one", "alt.two"});
    CSearchSession* s = Open("asked.lst", 1);
    ASSERT_TRUE(s->OnLastGroup());
    EndRefresh(s);
    gClosingSession = s;
    // Replaces the fixture's recorder for this one call, since the answer has to come from a
    // function that also ends the run. The previous hook goes back right after it.
    PWMessageBoxHook previous = SetMessageBoxHook(RunEndsWhileAsked);
    s->ConfirmAndClose();
    SetMessageBoxHook(previous);
    EXPECT_FALSE(IsOpen(s));
    // Deleted on the message loop's next turn.
    ASSERT_TRUE(pwtest::PumpUntil([] { return GetClosingSessionCount() == 0; }, 60000));
    g_SearchSessionLogOn = 0;
    SetConfirmExit(0);
    std::string log;
    // Read only after the count of closing sessions is 0; before that the destructor may not have
    // run and its line would be absent.
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "log.txt", log));
    size_t destroyed = 0;
    for (size_t at = log.find("Start: ~CSearchSession()"); at != std::string::npos;
         at = log.find("Start: ~CSearchSession()", at + 1))
        ++destroyed;
    // 0 would mean the session was never deleted, 2 that the end of the run and the Yes each
    // closed it.
    EXPECT_EQ(destroyed, 1u);
}

} // namespace
