// Starting a scheduled event: the options of its search session (the hang-up rule over the
// dial-up option, continuous running and the event's own box), the error-log line of an
// event without a group list, names that would leave the group-list folder, a real session
// opened in the container, and the timer step's gating.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <string>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/ScheduleStart.h"
#include "app/SearchSession.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "dialogs/scheduler/Schedule.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/Globals.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

// Checks how a scheduled event becomes a search session, first as plain options and then with real
// windows. The options tests call ScheduleSessionOptionsFor on events of their own. The fixture's
// tests put events into g_Schedule and start them directly or through ScheduleTimerStep, then read
// the session, the event's last run and the error log. Time comes from this variable through
// FixedClock, so whether an event is due does not depend on when the test runs.
ScheduleTime gNow;
void FixedClock(ScheduleTime* now)
{
    *now = gNow;
}

// Frees an event that is in no list. Events from the fixture's Add belong to g_Schedule and must
// not be put in one of these, or they would be freed twice.
struct EventHolder {
    ScheduleEvent* e;
    explicit EventHolder(ScheduleEvent* event) : e(event) {}
    ~EventHolder() { FreeScheduleEvent(e); }
};

// Of the 24 combinations only dial 2, loop 0 and hang 1 gives 1. The value 2 for hang shows that
// the event's box counts only when it is exactly 1, not whenever it is non-zero.
TEST(ScheduleOptionsTest, HangUpOnlyWhenDiallingNotContinuousAndAsked)
{
    EventHolder h(NewScheduleEventAt("a.lst", "s", "f", ScheduleTime{}));
    for (uint32_t dial : {0u, 1u, 2u, 3u})
        for (uint32_t loop : {0u, 1u})
            for (uint32_t hang : {0u, 1u, 2u}) {
                h.e->hangUp = hang;
                ScheduleSessionOptions o = ScheduleSessionOptionsFor(*h.e, "C:\\lists", dial, loop);
                EXPECT_EQ(o.hangUpWhenDone, dial == 2 && loop == 0 && hang == 1 ? 1 : 0)
                    << dial << " " << loop << " " << hang;
            }
}

TEST(ScheduleOptionsTest, SessionTakesTheEventsFields)
{
    EventHolder h(NewScheduleEventAt("a.lst", "search", nullptr, ScheduleTime{}));
    h.e->startingPoint = 2;
    h.e->lastCount = 1234;
    h.e->lastNewCount = 99;
    h.e->timeLimit = 3600;
    struct Case {
        uint32_t loop;
        unsigned char sessionLoop;
    };
    // Only a loop value of 1 makes the session loop; 2 gives 0 just as 0 does.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        h.e->loop = c.loop;
        ScheduleSessionOptions o = ScheduleSessionOptionsFor(*h.e, "C:\\lists", 0, 0);
        EXPECT_EQ(o.loop, c.sessionLoop);
        EXPECT_EQ(o.file, "a.lst");
        EXPECT_EQ(o.folder, "C:\\lists");
        EXPECT_EQ(o.search, "search");
        EXPECT_EQ(o.filter, "");
        EXPECT_EQ(o.refreshOnOpen, 1);
        EXPECT_EQ(o.autoSearch, 1);
        EXPECT_EQ(o.unattended, 1);
        EXPECT_EQ(o.autoNext, 0);
        EXPECT_EQ(o.timeLimit, 3600);
        EXPECT_EQ(o.refreshMode, 2);
        EXPECT_EQ(o.lastCount, 1234);
        EXPECT_EQ(o.lastNewCount, 99);
    }
    // The event's limit is unsigned and the session's is an int: a value past INT_MAX is held at
    // INT_MAX and does not turn negative.
    h.e->timeLimit = 0xFFFFFFFF;
    EXPECT_EQ(ScheduleSessionOptionsFor(*h.e, "", 0, 0).timeLimit, INT_MAX);
}

LRESULT CALLBACK ContainerProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

// Gives each test its own settings key, data folder, container window, clock and empty schedule.
// The members are built before SetUp and destroyed after TearDown, so the key and folder outlast
// the sessions that use them.
class ScheduleStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        g_Sleeping = 0;
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
        InitCommonControlsEx(&icc);
        // The defaults go in first; the setters below then replace the values that the tests
        // depend on.
        SetConfigDefaults();
        SetComboHistoryKey(HKEY_CURRENT_USER, key.Path().c_str());
        SetLogFolder(dir.Path().c_str());
        pwtest::KeepRecordDataIn(dir.Path());
        SetGroupListFolder(dir.Path().c_str());
        SetMasterListFolder(dir.Path().c_str());
        SetScheduleFolder(dir.Path().c_str());
        SetConfirmExit(0);
        SetSoundOption(0);
        WireConfigLinks();
        // A refresh goes nowhere: nothing listens on port 1.
        SetNewsServer("127.0.0.1");
        SetNewsPort("1");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ContainerProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = "PWScheduleTestContainer";
        // From the second test on, this fails because the class already exists in the process; the
        // result is ignored and the first registration serves.
        RegisterClassA(&wc);
        container = CreateWindowExA(0, wc.lpszClassName, "Sessions", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    820, 520, nullptr, nullptr, g_hInstance, nullptr);
        g_hFormContainer = container;
        // Clears the fields that are not set below, so nothing is carried over from the test
        // before.
        gNow = ScheduleTime{};
        gNow.wYear = 2025;
        gNow.wMonth = 6;
        gNow.wDay = 10;
        gNow.wHour = 7;
        gNow.wMinute = 30;
        previousClock = SetScheduleClock(FixedClock);
        FreeScheduleEventList(g_Schedule);
        g_Schedule = CreateScheduleEventList();
    }
    void TearDown() override
    {
        // Sessions go first, while their container, the schedule and the data folder still exist.
        DeleteAllSessions();
        // Each session's end saved the settings: the data folders must still be the test's own.
        EXPECT_EQ(pwtest::DataFoldersOutside(dir.Path()), "");
        FreeScheduleEventList(g_Schedule);
        // The next SetUp frees whatever this pointer holds, so it must not keep the freed list.
        g_Schedule = nullptr;
        SetScheduleClock(previousClock);
        if (container)
            DestroyWindow(container);
        g_hFormContainer = nullptr;
        g_Sleeping = 0;
        SetLogFolder("");
        pwtest::PumpFor(20);
    }
    std::string ErrorLogText() const
    {
        std::string text;
        pwtest::ReadFileBytes(dir / "errorlog.txt", text);
        return text;
    }
    // The list takes the event over and TearDown frees it; the returned pointer is good until
    // then. The search is "*" and the filter is empty.
    ScheduleEvent* Add(const char* list)
    {
        ScheduleEvent* e = NewScheduleEvent(list, "*", "");
        e->type = kScheduleDaily;
        AppendScheduleEvent(g_Schedule, e);
        return e;
    }
    pwtest::TestConfigKey key;
    pwtest::TempDir dir;
    // Answers message boxes with IDOK, so that none waits for a user.
    pwtest::MessageBoxRecorder boxes{IDOK};
    HWND container = nullptr;
    ScheduleClock previousClock = nullptr;
};

TEST_F(ScheduleStartTest, WithoutAGroupListOnlyTheLogLineAndTheLastRun)
{
    ScheduleEvent* e = Add(nullptr);
    EXPECT_EQ(StartScheduleEvent(e), nullptr);
    EXPECT_EQ(GetSessionCount(), 0);
    // The last run is stamped although no session opened.
    EXPECT_EQ(e->lastRun.wYear, 2025);
    EXPECT_EQ(e->lastRun.wMonth, 6);
    EXPECT_EQ(e->lastRun.wHour, 7);
    EXPECT_NE(ErrorLogText().find("StartScheduleEvent(): There was no group list file assigned to the scheduled event"),
              std::string::npos);
}

TEST_F(ScheduleStartTest, NamesOutsideTheGroupListFolderOpenNothing)
{
    // A parent path, a full path, a subfolder with a forward slash and the bare parent folder.
    // Each is refused but still gets its last run stamped.
    for (const char* name : {"..\\x.lst", "C:\\x.lst", "sub/x.lst", ".."}) {
        ScheduleEvent* e = Add(name);
        EXPECT_EQ(StartScheduleEvent(e), nullptr) << name;
        EXPECT_EQ(e->lastRun.wYear, 2025);
    }
    EXPECT_EQ(GetSessionCount(), 0);
    // Read once after the loop, so it proves the line for at least one of the names, not for each.
    EXPECT_NE(ErrorLogText().find("is not a file name in the group-list folder"), std::string::npos);
}

TEST_F(ScheduleStartTest, DueEventOpensAnUnattendedSessionWithItsOptions)
{
    CGroupList list;
    list.Add(new CGroup("pellwick.test", 0, "", "", "", ""));
    // The event holds only the name "a.lst", so the file has to be in the folder that SetUp made
    // the group-list folder.
    ASSERT_TRUE(list.Save((dir / "a.lst").c_str(), 0));
    ScheduleEvent* e = Add("a.lst");
    // Equal to the clock's 7:30, which makes the event due; the refusals below therefore come from
    // the gating and not from the time.
    e->scheduledTime.wHour = 7;
    e->scheduledTime.wMinute = 30;
    e->startingPoint = 3;
    e->lastNewCount = 77;
    e->loop = 1;
    SetDialOption(2);
    SetSchedLoop(0);

    // Not on a tick that asks, not awake, not with a session open.
    g_Sleeping = 0;
    EXPECT_FALSE(ScheduleTimerStep(5));
    g_Sleeping = 1;
    // The count decides here: 4 is refused, while 10 is accepted below with the same g_Sleeping.
    EXPECT_FALSE(ScheduleTimerStep(4));
    EXPECT_EQ(GetSessionCount(), 0);
    EXPECT_TRUE(ScheduleTimerStep(10));
    ASSERT_EQ(GetSessionCount(), 1);
    CSearchSession* s = g_SearchSessions.GetAt(0);
    EXPECT_EQ(s->m_nRefreshMode, 3);
    EXPECT_EQ(s->m_nLastNewCount.Value(), 77u);
    EXPECT_EQ(s->m_bLoop, 1);
    // Follows from dial option 2, no continuous running and the event's hangUp, which this test
    // leaves as NewScheduleEvent set it.
    EXPECT_EQ(s->m_bHangUpWhenDone, 1);
    EXPECT_EQ(s->m_bScheduled, 1);
    EXPECT_EQ(s->m_bAuto, 1);
    EXPECT_EQ(e->lastRun.wDay, 10);
    // Ran today: not again this minute, and an open session blocks the step anyway.
    EXPECT_EQ(GetDueScheduleEvent(), nullptr);
    EXPECT_FALSE(ScheduleTimerStep(15));
    // The option is program-wide, so it is put back before TearDown ends the session, which saves
    // the settings.
    SetDialOption(0);
}

} // namespace
