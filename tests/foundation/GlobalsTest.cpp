// The program-wide objects: all built before the entry point in their plain state, and
// all destroyed after it returns (seen from a second copy of this executable).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/Globals.h"
#include "support/ProcessSupport.h"
#include "support/TestSupport.h"

TEST(Globals, AllExistBeforeTheEntryPointInTheirPlainState)
{
    EXPECT_EQ(GlobalsConstructed(), GlobalsCount());
    EXPECT_EQ(GlobalsDestroyed(), 0);

    HANDLE named = OpenMutexA(SYNCHRONIZE, FALSE, "PW_2.0_CACHE");
    EXPECT_NE(named, nullptr);   // created by gCacheMutex
    if (named) CloseHandle(named);
    EXPECT_NE(gCacheMutex.m_hMutex, nullptr);

    const Settings* stores[] = {&gMimeDecoderSettings, &gUUDecoderSettings, &gFilenameCheckerSettings,
                                &gJoinerSettings,      &gCommandLineSettings, &gFolderDialogSettings,
                                &gSettings};
    for (const Settings* s : stores) {
        EXPECT_TRUE(s->values.empty());
        EXPECT_EQ(s->GetParent(), nullptr);
    }
    EXPECT_TRUE(gHistoryFilePath.empty());
    EXPECT_TRUE(g_ProxyPassword.empty());
    EXPECT_EQ(gSettingsXml.GetChildCount(), 0);

    // The locks are usable as they are.
    EXPECT_TRUE(gSettingsLock.Enter());
    EXPECT_TRUE(gHistoryLock.Enter());
    gHistoryLock.Leave();
    gSettingsLock.Leave();
}

TEST(Globals, ACleanStartAndExitBuildsAndDestroysEveryOne)
{
    pwtest::TempDir dir;
    std::string trace = dir / "globals.txt";
    DWORD code = 99;
    ASSERT_TRUE(pwtest::RunAndWait(pwtest::QuotedSelfPath() + " --gtest_filter=NoSuchTest.Anything", 30000,
                                   code, "PW_GLOBALS_TRACE", trace.c_str()));
    EXPECT_EQ(code, 0u);

    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(trace, text));
    char expected[96];
    snprintf(expected, sizeof(expected), "globals %d constructed %d destroyed %d\n", GlobalsCount(),
             GlobalsCount(), GlobalsCount());
    EXPECT_EQ(text, expected);
}
