// The program-wide objects: all built before the entry point in their plain state, and
// all destroyed after it returns (seen from a second copy of this executable).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/Globals.h"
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
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmd = std::string("\"") + exe + "\" --gtest_filter=NoSuchTest.Anything";
    SetEnvironmentVariableA("PW_GLOBALS_TRACE", trace.c_str());
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &si, &pi);
    SetEnvironmentVariableA("PW_GLOBALS_TRACE", nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u);

    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(trace, text));
    char expected[96];
    snprintf(expected, sizeof(expected), "globals %d constructed %d destroyed %d\n", GlobalsCount(),
             GlobalsCount(), GlobalsCount());
    EXPECT_EQ(text, expected);
}
