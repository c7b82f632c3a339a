// The schedule file on disk: loading at start, writing at exit and from the editor, and
// what happens to a file that could not be read (kept as it is, moved aside before the
// user's first save over it), with a fixed clock for the due choice.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dialogs/scheduler/Schedule.h"
#include "foundation/settings/Config.h"
#include "support/ScheduleBytes.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::ScheduleBytes;

// The time that FixedClock hands to the schedule code in place of the system clock. It is global
// because the clock is installed as a plain function. SetUp does not set it: a test whose result
// depends on the time must fill it in first, as the due-event test does.
ScheduleTime gNow;
void FixedClock(ScheduleTime* now)
{
    *now = gNow;
}

class ScheduleFileTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        SaveSchedule(); // nothing from another test
        FreeScheduleEventList(g_Schedule);
        // LoadSchedule keeps a schedule that is already loaded, so without this a test would go on
        // with the old list and not read the file it has just written.
        g_Schedule = nullptr;
        SetScheduleFolder(dir.Path().c_str());
        // SetScheduleClock returns the clock it replaces; TearDown puts that one back so that
        // tests outside this fixture see real time again.
        previousClock = SetScheduleClock(FixedClock);
    }
    void TearDown() override
    {
        FreeScheduleEventList(g_Schedule);
        g_Schedule = nullptr;
        SetScheduleClock(previousClock);
        DialogTest::TearDown();
    }
    std::string SchedPath() const { return dir / "pellwk.sch"; }
    // The result of the read is ignored on purpose: a file that does not exist reads as empty
    // text, so a search in a log that was not written simply finds nothing.
    std::string FileText(const std::string& path) const
    {
        std::string text;
        pwtest::ReadFileBytes(path, text);
        return text;
    }
    std::string ErrorLogText() const { return FileText(dir / "errorlog.txt"); }
    // Fixed content, so a second call gives the same bytes and can be compared with the file after
    // a test has run.
    static std::string OneEventV6(const std::string& list = "a.lst")
    {
        return ScheduleBytes().Header(6, 1).Common(9, list).V6Tail(0, "300", "300", 0, 0, 1).Text();
    }
    ScheduleClock previousClock = nullptr;
};

TEST_F(ScheduleFileTest, MissingFileIsAnEmptyScheduleAndExitWritesTheHeader)
{
    LoadSchedule();
    ASSERT_NE(g_Schedule, nullptr);
    EXPECT_EQ(g_Schedule->count, 0);
    EXPECT_FALSE(ScheduleFileKeptAside());
    SaveSchedule();
    // SaveSchedule also releases the list, so a test that wants to go on has to call LoadSchedule
    // again.
    EXPECT_EQ(g_Schedule, nullptr);
    EXPECT_EQ(FileText(SchedPath()), ScheduleBytes().Header(6, 0).Text());
    EXPECT_EQ(ErrorLogText().find("Schedule"), std::string::npos);
}

TEST_F(ScheduleFileTest, UnreadableFilesStayUntouchedAtExitAndAreMovedAsideBeforeASave)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* logLine;
        // How many events the load still delivers. A header that is not accepted gives 0; damage
        // behind or inside the single record still gives that 1 event.
        int eventsKept;
    };
    const Case cases[] = {
        {"bad magic", ScheduleBytes().U32(0x12345678).U32(6).U32(0).Text(),
         "ReadSchedEventList: The schedule file seems to be corrupted", 0},
        {"version 7", ScheduleBytes().Header(7, 1).Common().Text(),
         "ReadSchedEventList(): The schedule file is incompatible with this version", 0},
        {"bytes after the last record", OneEventV6() + std::string("\x01\x02\x03", 3),
         "ReadSchedEventList(): The schedule file is damaged", 1},
        {"a string longer than the file", ScheduleBytes().Header(6, 1).Common().U32(0).U32(0xFFFFFFF0).Str("7").Text(),
         "ReadSchedEventList(): The schedule file is damaged", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder. The leftovers go first, so that a log line or a
        // pellwk(1).sch found below can come from no case but this one.
        DeleteFileA(SchedPath().c_str());
        DeleteFileA((dir / "pellwk(1).sch").c_str());
        DeleteFileA((dir / "errorlog.txt").c_str());
        ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), c.bytes));

        LoadSchedule();
        ASSERT_NE(g_Schedule, nullptr);
        EXPECT_EQ(g_Schedule->count, c.eventsKept);
        EXPECT_TRUE(ScheduleFileKeptAside());
        EXPECT_NE(ErrorLogText().find(c.logLine), std::string::npos) << ErrorLogText();
        // Exit without an edit: the file is left exactly as it was.
        SaveSchedule();
        EXPECT_EQ(FileText(SchedPath()), c.bytes);

        // An edit saved in the editor: the old file goes aside first, then the new one is written.
        LoadSchedule();
        // The edit is made on whatever could be read, so the new file will hold the events kept
        // plus this one.
        AppendScheduleEvent(g_Schedule, NewScheduleEvent("b.lst", "x", ""));
        ASSERT_TRUE(StoreSchedule());
        EXPECT_FALSE(ScheduleFileKeptAside());
        EXPECT_EQ(FileText(dir / "pellwk(1).sch"), c.bytes);
        EXPECT_NE(ErrorLogText().find("pellwk(1).sch"), std::string::npos);
        DataFileStatus status;
        ScheduleEventList* back = ReadSchedEventList(SchedPath(), &status);
        EXPECT_EQ(status, DataFileStatus::Read);
        ASSERT_NE(back, nullptr);
        // With the bad magic 0 + 1 = 1 event, with the damaged tail 1 + 1 = 2.
        EXPECT_EQ(back->count, c.eventsKept + 1);
        FreeScheduleEventList(back);
        // From now on the exit writes as usual.
        SaveSchedule();
        // The copy set aside is not touched again by an ordinary exit.
        EXPECT_EQ(FileText(dir / "pellwk(1).sch"), c.bytes);
    }
}

TEST_F(ScheduleFileTest, LockedFileIsNotSavedOverAtExit)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), OneEventV6()));
    {
        // Held just while loading. By the time of SaveSchedule the file is free again, so it is
        // the kept-aside state that prevents the write, not the lock.
        pwtest::HeldOpenFile held(SchedPath(), 0);
        ASSERT_TRUE(held.IsHeld());
        LoadSchedule();
    }
    ASSERT_NE(g_Schedule, nullptr);
    EXPECT_EQ(g_Schedule->count, 0);
    EXPECT_TRUE(ScheduleFileKeptAside());
    EXPECT_NE(ErrorLogText().find("could not be read"), std::string::npos);
    SaveSchedule();
    EXPECT_EQ(FileText(SchedPath()), OneEventV6());
}

TEST_F(ScheduleFileTest, LoadingAgainKeepsTheLoadedScheduleAndReloadReadsTheFile)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), OneEventV6()));
    LoadSchedule();
    ScheduleEventList* first = g_Schedule;
    // The list and its first event are compared by address: the second LoadSchedule must not
    // replace them, since an open editor could be showing them.
    ScheduleEvent* shown = first->first;
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), ScheduleBytes().Header(6, 0).Text()));
    LoadSchedule();
    EXPECT_EQ(g_Schedule, first);
    EXPECT_EQ(g_Schedule->first, shown);
    EXPECT_STREQ(shown->groupList, "a.lst");
    // The file was changed to an empty schedule above; this call does read it, and the count drops
    // from 1 to 0.
    EXPECT_EQ(ReloadSchedule(), DataFileStatus::Read);
    EXPECT_EQ(g_Schedule->count, 0);
}

TEST_F(ScheduleFileTest, FailedWriteKeepsTheOldFileWhole)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), OneEventV6()));
    LoadSchedule();
    AppendScheduleEvent(g_Schedule, NewScheduleEvent("b.lst", "x", ""));
    {
        pwtest::HeldOpenFile held(SchedPath(), 0);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(StoreSchedule());
    }
    // Compared after the hold has ended, because the file could not be opened for reading before
    // that.
    EXPECT_EQ(FileText(SchedPath()), OneEventV6());
    EXPECT_NE(ErrorLogText().find("WriteSchedEventList(): Failed to open/create schedule file"), std::string::npos);
    // The same write into a folder that does not exist fails the same way.
    SetScheduleFolder((dir / "missing").c_str());
    EXPECT_FALSE(StoreSchedule());
}

TEST_F(ScheduleFileTest, DueEventFollowsTheContinuousSetting)
{
    // In each record the first time is the last run and the second the start time. The first event
    // ran on 9 June and starts at 12:00; the second ran on 1 May and starts at 8:00.
    std::string file = ScheduleBytes()
                           .Header(6, 2)
                           .U32(0x7E5F892E).U32(9).U32(1).Time(2025, 6, 9, 12, 0).Time(2025, 1, 1, 12, 0)
                           .Str("a.lst").Str("").Str("").V6Tail(0, "1", "1", 0, 0, 1)
                           .U32(0x7E5F892E).U32(9).U32(1).Time(2025, 5, 1, 8, 0).Time(2025, 1, 1, 8, 0)
                           .Str("b.lst").Str("").Str("").V6Tail(0, "1", "1", 0, 0, 1)
                           .Text();
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), file));
    LoadSchedule();
    ASSERT_EQ(g_Schedule->count, 2);
    gNow = ScheduleTime{};
    gNow.wYear = 2025;
    gNow.wMonth = 6;
    gNow.wDay = 10;
    gNow.wHour = 12;
    SetSchedLoop(0);
    // At 12:00 on 10 June the first event's start time has come and it has not run today. The 8:00
    // event is not taken up late.
    EXPECT_EQ(GetDueScheduleEvent(), g_Schedule->first);
    SetSchedLoop(1);
    // With the continuous setting start times do not count: the event whose last run lies furthest
    // back is chosen, here 1 May before 9 June.
    EXPECT_EQ(GetDueScheduleEvent(), g_Schedule->last);
    gNow.wHour = 13;
    SetSchedLoop(0);
    // At 13:00 neither start time matches, so there is nothing to run.
    EXPECT_EQ(GetDueScheduleEvent(), nullptr);
    // The setting is global and would otherwise carry over into other tests.
    SetSchedLoop(0);
}

} // namespace
