#include "headers/SearchStringList.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

class SearchStringListTest : public ::testing::Test {
protected:
    void SetUp() override { m_list.SetFileName(m_dir / "twits.txt"); }
    std::string FileText()
    {
        std::string text;
        EXPECT_TRUE(pwtest::ReadFileBytes(m_dir / "twits.txt", text));
        return text;
    }
    void WriteText(const std::string& text) { ASSERT_TRUE(pwtest::WriteFileBytes(m_dir / "twits.txt", text)); }

    pwtest::TempDir m_dir;
    SearchStringList m_list;
};

TEST_F(SearchStringListTest, EmptyLinesAreSkippedAndSavedWithout)
{
    WriteText("a\r\n\r\nb\r\n");
    ASSERT_TRUE(m_list.Load());
    ASSERT_EQ(2, m_list.GetCount());
    EXPECT_STREQ("a", m_list.GetAt(0)->GetText());
    EXPECT_STREQ("b", m_list.GetAt(1)->GetText());
    ASSERT_TRUE(m_list.Save());
    EXPECT_EQ("a\r\nb\r\n", FileText());
    std::string temp;
    EXPECT_FALSE(pwtest::ReadFileBytes(m_dir / "twits.txt.tmp", temp));
}

TEST_F(SearchStringListTest, LineEndsAndOddLines)
{
    // Bare LF line ends (a file edited elsewhere) give one rule per line, and the next
    // save keeps all of them.
    WriteText("one\ntwo\r\n\nthree");
    ASSERT_TRUE(m_list.Load());
    ASSERT_EQ(3, m_list.GetCount());
    EXPECT_STREQ("one", m_list.GetAt(0)->GetText());
    EXPECT_STREQ("two", m_list.GetAt(1)->GetText());
    EXPECT_STREQ("three", m_list.GetAt(2)->GetText());
    ASSERT_TRUE(m_list.Save());
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", FileText());
    // A rule that does not parse is kept like any other; in a text a NUL ends it.
    const std::string withNul("(broken\r\nlast\r\n\0ignored\r\n", 26);
    m_list.LoadText(withNul.data(), withNul.size());
    ASSERT_EQ(2, m_list.GetCount());
    EXPECT_STREQ("(broken", m_list.GetAt(0)->GetText());
    EXPECT_STREQ("last", m_list.GetAt(1)->GetText());
}

TEST_F(SearchStringListTest, NoLineEndLosesTheRulesBehindIt)
{
    // The writer cuts a rule at its first CR or LF: whatever line end a file edited
    // elsewhere uses, every rule in it must come back from the next save.
    struct Case {
        const char* text;
        const char* saved;
    };
    const Case cases[] = {
        {"one\rtwo\r\nthree\r\n", "one\r\ntwo\r\nthree\r\n"},
        {"one\r\rtwo", "one\r\ntwo\r\n"},
        {"one\n\rtwo\r", "one\r\ntwo\r\n"},
    };
    for (const Case& c : cases) {
        WriteText(c.text);
        ASSERT_TRUE(m_list.Load()) << c.text;
        ASSERT_TRUE(m_list.Save()) << c.text;
        EXPECT_EQ(c.saved, FileText()) << c.text;
    }
}

TEST_F(SearchStringListTest, AFileHoldingANulIsNeverSavedOver)
{
    // Read up to the NUL, the next save would drop every rule behind it.
    const std::string withNul("first\r\n\0second\r\nthird\r\n", 23);
    WriteText(withNul);
    EXPECT_FALSE(m_list.Load());
    EXPECT_EQ(0, m_list.GetCount());
    m_list.Add("added");
    EXPECT_FALSE(m_list.Save());
    EXPECT_EQ(withNul, FileText());
    // Once the file is mended it is read again.
    WriteText("first\r\nsecond\r\n");
    ASSERT_TRUE(m_list.Load());
    EXPECT_EQ(2, m_list.GetCount());
}

TEST_F(SearchStringListTest, FirstMatchingRuleWins)
{
    EXPECT_EQ(0, m_list.Add("spammer@example.com"));
    EXPECT_EQ(1, m_list.Add("\"Bad Poster\""));
    EXPECT_EQ(2, m_list.Add("*poster*"));
    int index = -1;
    EXPECT_TRUE(m_list.FindMatch("Bad Poster <bp@example.org>", &index));
    EXPECT_EQ(1, index);
    EXPECT_TRUE(m_list.FindMatch("other poster", &index));
    EXPECT_EQ(2, index);
    index = -1;
    EXPECT_FALSE(m_list.FindMatch("friend@example.net", &index));
    EXPECT_EQ(-1, index);
    // The writer keeps each text to its first line break.
    m_list.Add("multi\r\nline");
    ASSERT_TRUE(m_list.Save());
    EXPECT_EQ("spammer@example.com\r\n\"Bad Poster\"\r\n*poster*\r\nmulti\r\n", FileText());
}

TEST_F(SearchStringListTest, GlobalTwitFilterStartsEmpty)
{
    EXPECT_EQ(0, gTwitList.GetCount());
    EXPECT_EQ("", gTwitList.GetFileName());
}

TEST_F(SearchStringListTest, MissingFileAndNoFileName)
{
    m_list.Add("x");
    EXPECT_FALSE(m_list.Load());
    EXPECT_EQ(0, m_list.GetCount());
    SearchStringList unnamed;
    unnamed.Add("x");
    EXPECT_FALSE(unnamed.Save());
    EXPECT_FALSE(unnamed.Load());
    EXPECT_EQ(0, unnamed.GetCount());
    EXPECT_FALSE(unnamed.LoadIntoDlgItem(nullptr, 1));
    EXPECT_FALSE(unnamed.SaveFromDlgItem(nullptr, 1));
    SearchStringList inMissingFolder;
    inMissingFolder.SetFileName(m_dir / "no such folder\\twits.txt");
    inMissingFolder.Add("x");
    EXPECT_FALSE(inMissingFolder.Save());
}

// A rule file that is there but cannot be read (held open by another program) is not an
// empty list: neither the save at exit, nor the settings page's save before it shows the
// file, nor applying the page (whose control never got the file's text) may replace it.
// Only a missing file means "no rules yet", and a later good read lifts the refusal.
TEST_F(SearchStringListTest, AFileThatCannotBeReadIsNeverSavedOver)
{
    WriteText("\"Kept Rule\"\r\nspam@example.com\r\n");
    {
        pwtest::HeldOpenFile held(m_dir / "twits.txt");
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(m_list.Load());
        EXPECT_EQ(0, m_list.GetCount());
    }
    m_list.Add("\"Added Later\"");
    EXPECT_FALSE(m_list.Save());
    EXPECT_FALSE(m_list.LoadIntoDlgItem(nullptr, 1));
    EXPECT_FALSE(m_list.SaveFromDlgItem(nullptr, 1));
    EXPECT_EQ("\"Kept Rule\"\r\nspam@example.com\r\n", FileText());

    ASSERT_TRUE(m_list.Load());
    ASSERT_EQ(2, m_list.GetCount());
    m_list.Add("\"Added Later\"");
    ASSERT_TRUE(m_list.Save());
    EXPECT_EQ("\"Kept Rule\"\r\nspam@example.com\r\n\"Added Later\"\r\n", FileText());

    // No file at all: an empty list that saving creates.
    SearchStringList fresh;
    fresh.SetFileName(m_dir / "new-twits.txt");
    EXPECT_FALSE(fresh.Load());
    fresh.Add("x");
    EXPECT_TRUE(fresh.Save());
}

// The Twits settings page: the edit control shows the file and is stored unchanged.
TEST_F(SearchStringListTest, SettingsPageRoundTrip)
{
    HWND page = CreateWindowExA(0, "STATIC", "twits", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, page);
    const int kId = 7;
    ASSERT_NE(nullptr, CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 280, 180, page,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)),
                                       GetModuleHandleA(nullptr), nullptr));
    WriteText("first\r\n");
    ASSERT_TRUE(m_list.Load());
    m_list.Add("\"Added By Viewer\"");
    ASSERT_TRUE(m_list.LoadIntoDlgItem(page, kId));
    char shown[256];
    GetDlgItemTextA(page, kId, shown, sizeof(shown));
    EXPECT_STREQ("first\r\n\"Added By Viewer\"\r\n", shown);

    // No final line end: stored as typed; the last line still becomes a rule.
    SetDlgItemTextA(page, kId, "alpha\r\nbeta");
    ASSERT_TRUE(m_list.SaveFromDlgItem(page, kId));
    EXPECT_EQ("alpha\r\nbeta", FileText());
    ASSERT_EQ(2, m_list.GetCount());
    EXPECT_STREQ("beta", m_list.GetAt(1)->GetText());
    DestroyWindow(page);
}

} // namespace
