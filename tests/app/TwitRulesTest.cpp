// The twit list's file as start-up reads it and shut-down writes it: the path from the
// twits folder with its macros, the rules kept whole whatever the line ends, and a file
// that cannot be read left exactly as it was.
#include "app/TwitRules.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "foundation/settings/Config.h"
#include "headers/SearchStringList.h"
#include "support/TestSupport.h"

namespace {

class TwitRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = GetTwitsFolder();
        m_oldFolder = old ? old : "";
        SetTwitsFolder(m_dir.Path().c_str());
        gTwitList.Clear();
        gTwitList.SetFileName("");
    }
    void TearDown() override
    {
        gTwitList.Clear();
        gTwitList.SetFileName("");
        SetTwitsFolder(m_oldFolder.c_str());
    }
    std::string FileText()
    {
        std::string text;
        return pwtest::ReadFileBytes(m_dir / "twits.txt", text) ? text : "<missing>";
    }
    void WriteText(const std::string& text) { ASSERT_TRUE(pwtest::WriteFileBytes(m_dir / "twits.txt", text)); }

    pwtest::TempDir m_dir;
    std::string m_oldFolder;
};

TEST_F(TwitRulesTest, StartReadsTheFileAndExitWritesItBack)
{
    EXPECT_EQ(TwitRulesPath(), m_dir / "twits.txt");
    WriteText("spam@example.com\r\n\"Bad Poster\"\r\n");
    ASSERT_TRUE(LoadTwitRules());
    ASSERT_EQ(gTwitList.GetCount(), 2);
    int index = -1;
    EXPECT_TRUE(gTwitList.FindMatch("Bad Poster <bp@example.org>", &index));
    EXPECT_EQ(index, 1);
    gTwitList.Add("added during the run");
    ASSERT_TRUE(SaveTwitRules());
    EXPECT_EQ(FileText(), "spam@example.com\r\n\"Bad Poster\"\r\nadded during the run\r\n");
}

TEST_F(TwitRulesTest, MissingFileStartsEmptyAndExitCreatesIt)
{
    EXPECT_FALSE(LoadTwitRules());
    EXPECT_EQ(gTwitList.GetCount(), 0);
    gTwitList.Add("first");
    ASSERT_TRUE(SaveTwitRules());
    EXPECT_EQ(FileText(), "first\r\n");
}

TEST_F(TwitRulesTest, BareLineFeedsKeepEveryRule)
{
    WriteText("one\ntwo\nthree\n");
    ASSERT_TRUE(LoadTwitRules());
    EXPECT_EQ(gTwitList.GetCount(), 3);
    ASSERT_TRUE(SaveTwitRules());
    EXPECT_EQ(FileText(), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TwitRulesTest, AFileThatCannotBeReadSurvivesTheExit)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool hold;
    };
    const Case cases[] = {
        {"a NUL byte", std::string("one\r\n\0two\r\nthree\r\n", 18), false},
        {"held open", "one\r\ntwo\r\n", true},
    };
    for (const Case& c : cases) {
        WriteText(c.bytes);
        {
            pwtest::HeldOpenFile held(m_dir / "twits.txt");
            if (!c.hold) held.Release();
            EXPECT_FALSE(LoadTwitRules()) << c.name;
        }
        gTwitList.Add("added during the run");
        EXPECT_FALSE(SaveTwitRules()) << c.name;
        EXPECT_EQ(FileText(), c.bytes) << c.name;
    }
}

TEST_F(TwitRulesTest, NothingLoadedNothingWritten)
{
    // A shut-down before the start-up read the file must not write an empty list over it.
    WriteText("kept\r\n");
    EXPECT_FALSE(SaveTwitRules());
    EXPECT_EQ(FileText(), "kept\r\n");
}

} // namespace
