/*
 * Runs the shell helpers against a fake launcher that logs each call as verb, space and target, so
 * nothing really opens. The fixture empties the log and installs the fake before each test, then
 * puts the earlier launcher back. Tests compare both the returned number and the logged order of
 * verbs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ShellUtil.h"

namespace {

std::vector<std::string> g_calls;
intptr_t g_exploreResult = 42;

intptr_t FakeLauncher(const char* verb, const char* target)
{
    g_calls.push_back(std::string(verb) + " " + (target ? target : "<null>"));
    return std::string(verb) == "explore" ? g_exploreResult : 33;
}

class ShellUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        m_previous = SetShellLauncher(&FakeLauncher);
    }
    void TearDown() override { SetShellLauncher(m_previous); }
    ShellLauncher m_previous = nullptr;
};

} // namespace

TEST_F(ShellUtilTest, OpenAlwaysSucceeds)
{
    EXPECT_TRUE(OpenWithShell("https://example.invalid/help.html"));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open https://example.invalid/help.html"}));
}

TEST_F(ShellUtilTest, ExploreFallsBackToOpen)
{
    struct Case {
        bool explore;
        intptr_t exploreResult;
        std::vector<std::string> calls;
        intptr_t result;
    };
    // As with ShellExecute, a result of 32 or less means failure. So 42 comes back after one call,
    // while 32 and 2 lead to a second call with open, whose 33 becomes the result.
    const Case cases[] = {
        {true, 42, {"explore C:\\dl"}, 42},
        {true, 32, {"explore C:\\dl", "open C:\\dl"}, 33},
        {true, 2, {"explore C:\\dl", "open C:\\dl"}, 33},
        {false, 42, {"open C:\\dl"}, 33},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        g_exploreResult = c.exploreResult;
        EXPECT_EQ(ExploreFolder("C:\\dl", c.explore), c.result);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(ShellUtilTest, SetterReturnsPrevious)
{
    ShellLauncher mine = SetShellLauncher(nullptr);
    EXPECT_EQ(mine, &FakeLauncher);
    // Setting null selects a default launcher rather than storing null, as the value handed back
    // here shows.
    ShellLauncher real = SetShellLauncher(&FakeLauncher);
    EXPECT_NE(real, nullptr);
    EXPECT_NE(real, &FakeLauncher);
}
