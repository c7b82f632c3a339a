// The tests' handle on a program they start: a run still going when the handle goes (a
// failed ASSERT returned early) must be ended, or it would stay behind and answer the next
// test's start in its place.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/ProcessSupport.h"

TEST(ProgramRun, ARunStillGoingIsEndedWithItsHandle)
{
    HANDLE process = nullptr;
    {
        pwtest::ProgramRun run;
        ASSERT_TRUE(run.StartCommand(pwtest::QuotedSelfPath() +
                                         " --gtest_also_run_disabled_tests --gtest_filter=ProgramRun.DISABLED_Lingers",
                                     "."));
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), run.pi.hProcess, GetCurrentProcess(), &process,
                                    SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, 0));
        EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 99);
    CloseHandle(process);
    EXPECT_TRUE(ended) << "the run outlived its handle";
}

TEST(ProgramRun, WaitGivesTheExitCode)
{
    pwtest::ProgramRun run;
    ASSERT_TRUE(run.StartCommand(pwtest::QuotedSelfPath() + " --gtest_filter=NoSuchTest.Anything", "."));
    EXPECT_EQ(run.Wait(60000), 0);
    EXPECT_EQ(run.pi.hProcess, nullptr);
}

// Run only as the child of the first test: it stays until it is ended.
TEST(ProgramRun, DISABLED_Lingers)
{
    Sleep(600000);
}
