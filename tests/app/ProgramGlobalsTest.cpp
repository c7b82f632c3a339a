// A clean start and exit of the program builds and destroys every program-wide object.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "foundation/Globals.h"
#include "support/ProcessSupport.h"
#include "support/TestSupport.h"

TEST(ProgramGlobals, ACleanStartAndExitOfThePellwickExecutable)
{
    pwtest::TempDir dir;
    std::string trace = dir / "globals.txt";
    std::string cmd = "\"" + pwtest::BinaryDir() + "\\bin\\pellwk.exe\"";
    DWORD code = 99;
    ASSERT_TRUE(pwtest::RunAndWait(cmd, 60000, code, "PW_GLOBALS_TRACE", trace.c_str())) << cmd;
    EXPECT_EQ(code, 0u);

    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(trace, text));
    std::string n = std::to_string(GlobalsCount());
    EXPECT_EQ(text, "globals " + n + " constructed " + n + " destroyed " + n + "\n");
}
