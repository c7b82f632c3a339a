/*
 * Checks the line that CDescriptionFile::AddLine appends to descript.ion in a folder, and the
 * calls it has to refuse. Both tests work in a temporary folder of their own and read the file
 * back as raw bytes, so quoting, line ends and order are compared exactly.
 */
#include "headers/DescriptionFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

TEST(DescriptionFileTest, AppendsLinesToAHiddenFile)
{
    pwtest::TempDir dir;
    ASSERT_TRUE(CDescriptionFile::AddLine("my file.jpg", "Holiday", dir.Path().c_str()));
    // The trailing backslash must lead to the same file as the first call; quotes go only around
    // the name with a space.
    ASSERT_TRUE(CDescriptionFile::AddLine("pic.jpg", "Holiday (2/3)", (dir.Path() + "\\").c_str()));
    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "descript.ion", text));
    EXPECT_EQ("\"my file.jpg\" Holiday\r\npic.jpg Holiday (2/3)\r\n", text);
    DWORD attributes = GetFileAttributesA((dir / "descript.ion").c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST(DescriptionFileTest, RefusesBadArgumentsAndBusyFiles)
{
    pwtest::TempDir dir;
    const char* folder = dir.Path().c_str();
    EXPECT_FALSE(CDescriptionFile::AddLine("a.jpg", "line\nbreak", folder));
    EXPECT_FALSE(CDescriptionFile::AddLine("a\r.jpg", "text", folder));
    EXPECT_FALSE(CDescriptionFile::AddLine(nullptr, "text", folder));
    EXPECT_FALSE(CDescriptionFile::AddLine("a.jpg", "", folder));
    EXPECT_FALSE(CDescriptionFile::AddLine("a.jpg", "text", ""));
    // A refused call must not leave a file behind.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "descript.ion").c_str()));

    // Another writer holds the file: refused, nothing interleaved.
    ASSERT_TRUE(CDescriptionFile::AddLine("a.jpg", "first", folder));
    // Share mode 0 bars other opens until the handle is closed, so AddLine fails here even though
    // its arguments are good.
    HANDLE held = CreateFileA((dir / "descript.ion").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(CDescriptionFile::AddLine("b.jpg", "second", folder));
    CloseHandle(held);
    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "descript.ion", text));
    EXPECT_EQ("a.jpg first\r\n", text);
    EXPECT_FALSE(CDescriptionFile::AddLine("c.jpg", "text", (dir / "missing").c_str()));
}

} // namespace
