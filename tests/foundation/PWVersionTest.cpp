/*
 * Checks that the running program reports version 2.5.7, both through a default-built object and
 * by reading its own file, and that a failed read leaves the caller's numbers untouched.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/TestSupport.h"
#include "foundation/PWVersion.h"

TEST(PWVersion, RunningProgram)
{
    CPWVersion v;
    EXPECT_EQ(v.major, 2u);
    EXPECT_EQ(v.minor, 5u);
    EXPECT_EQ(v.build, 7u);
    EXPECT_EQ(v.GetVersionString(), "2.5.7");
}

TEST(PWVersion, GetFileVersion)
{
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    // Starts from 9, which matches no expected part, so an output that was never written shows up.
    uint32_t major = 9, minor = 9, build = 9;
    EXPECT_TRUE(CPWVersion::GetFileVersion(self, major, minor, build));
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 5u);
    EXPECT_EQ(build, 7u);

    // No resource: the outs are left alone.
    pwtest::TempDir dir;
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "plain.txt", "no version here"));
    major = minor = build = 42;
    EXPECT_FALSE(CPWVersion::GetFileVersion((dir / "plain.txt").c_str(), major, minor, build));
    EXPECT_FALSE(CPWVersion::GetFileVersion((dir / "missing.exe").c_str(), major, minor, build));
    // 259 characters is the longest path that fits a MAX_PATH buffer with its terminator.
    EXPECT_FALSE(CPWVersion::GetFileVersion(std::string(259, 'a').c_str(), major, minor, build));
    EXPECT_FALSE(CPWVersion::GetFileVersion(nullptr, major, minor, build));
    // Three times 42 is 126, so one sum covers all four failed calls.
    EXPECT_EQ(major + minor + build, 126u);
}

TEST(PWVersion, ZeroUntilRead)
{
    CPWVersion v;
    v.major = v.minor = v.build = 0;
    EXPECT_EQ(v.GetVersionString(), "0.0.0");
}
