// A clean start and exit of the program builds and destroys every program-wide object.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "foundation/Globals.h"
#include "support/ProcessSupport.h"
#include "support/TestSupport.h"

TEST(ProgramGlobals, ACleanStartAndExitOfThePellwickExecutable)
{
    // The program now opens its window and keeps settings under the product key: it
    // runs in a prefix of its own (the _own test), and -nothing ends it after start-up.
    if (!std::getenv("PW_OWN_PREFIX")) GTEST_SKIP() << "runs in a prefix of its own";
    pwtest::TempDir dir;
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kestov\\Pellwick\\1.00", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    // Every data folder inside the test's own: the exit saves the histories and rules.
    for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder", "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder", "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir", "PicDir"})
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.Path().c_str()),
                       static_cast<DWORD>(dir.Path().size() + 1));
    // A news server is set, so loading at start runs no set-up wizard.
    RegSetValueExA(key, "news_server", 0, REG_SZ, reinterpret_cast<const BYTE*>("127.0.0.1"), 10);
    DWORD noTips = 0;
    RegSetValueExA(key, "ShowTips", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noTips), sizeof noTips);
    DWORD off = 0x20;   // the web update check stays off
    RegSetValueExA(key, "nUPOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
    RegCloseKey(key);
    std::string trace = dir / "globals.txt";
    std::string cmd = "\"" + pwtest::BinaryDir() + "\\bin\\pellwk.exe\" -nothing";
    DWORD code = 99;
    ASSERT_TRUE(pwtest::RunAndWait(cmd, 60000, code, "PW_GLOBALS_TRACE", trace.c_str())) << cmd;
    EXPECT_EQ(code, 0u);

    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(trace, text));
    std::string n = std::to_string(GlobalsCount());
    EXPECT_EQ(text, "globals " + n + " constructed " + n + " destroyed " + n + "\n");
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Kestov\\Pellwick\\1.00");
}
