// The Twits and Folders pages inside the real sheet: each list shown whole, written to its
// own file byte for byte by Apply and in force at once; Cancel writes nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "decode/NameChecks.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/ConfigLinks.h"
#include "headers/SearchStringList.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

const int kTwitsTab = 3;
const int kFoldersTab = 7;

class ListPagesTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
        gTwitList.Clear();
        gTwitList.SetFileName(dir / "twits.txt");
        g_DirChecker.LoadFromFile((dir / "folders.txt").c_str());   // not there yet: an empty list
        gConfigLinks.saveFolderList = [] { return g_DirChecker.SaveToFile(); };
    }
    void TearDown() override
    {
        gConfigLinks.saveFolderList = nullptr;
        g_DirChecker.Clear();
        gTwitList.Clear();
        gTwitList.SetFileName("");
        pwtest::DialogTest::TearDown();
    }
    std::string FileText(const char* name)
    {
        std::string bytes;
        return pwtest::ReadFileBytes(dir / name, bytes) ? bytes : "<missing>";
    }
};

TEST_F(ListPagesTest, TypedTwitFiltersTheNextMatchAtOnce)
{
    gTwitList.Add("spammer");
    int index = -1;
    EXPECT_FALSE(gTwitList.FindMatch("Bad Guy <bad@example.com>", &index));
    const std::string typed = "spammer\r\nbad@example.com\r\n";
    OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_TWITS_LIST), "spammer\r\n");   // the list, written out first
        EXPECT_FALSE(d.ApplyEnabled());
        d.SetText(IDC_TWITS_LIST, typed);
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_twits_page");
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
    EXPECT_EQ(FileText("twits.txt"), typed);
    ASSERT_EQ(gTwitList.GetCount(), 2);
    EXPECT_TRUE(gTwitList.FindMatch("Bad Guy <bad@example.com>", &index));
    EXPECT_EQ(index, 1);
}

TEST_F(ListPagesTest, CancelLeavesTheTwitListAlone)
{
    gTwitList.Add("spammer");
    OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        d.SetText(IDC_TWITS_LIST, "someone else\r\n");
        d.Cancel();
    });
    EXPECT_EQ(FileText("twits.txt"), "spammer\r\n");
    ASSERT_EQ(gTwitList.GetCount(), 1);
    EXPECT_STREQ(gTwitList.GetAt(0)->GetText(), "spammer");
}

TEST_F(ListPagesTest, TwitListWithoutAFileShowsAndStoresNothing)
{
    gTwitList.SetFileName("");
    gTwitList.Add("kept");
    OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_TWITS_LIST), "");
        d.SetText(IDC_TWITS_LIST, "typed\r\n");
        d.OK();
    });
    ASSERT_EQ(gTwitList.GetCount(), 1);
    EXPECT_STREQ(gTwitList.GetAt(0)->GetText(), "kept");
    EXPECT_EQ(FileText("twits.txt"), "<missing>");
}

TEST_F(ListPagesTest, FoldersTypedReachTheFileAndTheChecks)
{
    ASSERT_TRUE(CreateDirectoryA((dir / "extra").c_str(), nullptr));
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "extra\\movie.avi", "x"));
    g_DirChecker.SetText("C:\\old\r\n");
    const std::string typed = dir / "extra" + "\r\nD:\\archive\\*";
    OnSettingsPage(kFoldersTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_FOLDERS_LIST), "C:\\old\r\n");
        d.SetText(IDC_FOLDERS_LIST, typed);
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_folders_page");
        d.OK();
    });
    EXPECT_EQ(FileText("folders.txt"), typed);
    EXPECT_EQ(g_DirChecker.GetText(), typed);
    EXPECT_TRUE(g_DirChecker.FileExists("movie.avi", (dir / "none").c_str()));
}

TEST_F(ListPagesTest, CancelWritesNoFolderList)
{
    OnSettingsPage(kFoldersTab, [&](DialogDriver& d) {
        d.SetText(IDC_FOLDERS_LIST, "C:\\x");
        d.Cancel();
    });
    EXPECT_EQ(FileText("folders.txt"), "<missing>");
    EXPECT_EQ(g_DirChecker.GetText(), "");
}

} // namespace
