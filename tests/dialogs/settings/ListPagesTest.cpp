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

// OnSettingsPage takes a position that counts from 0, the Server page. These two follow the
// sheet's page order, so a page added or moved before them means changing them too.
const int kTwitsTab = 3;
const int kFoldersTab = 7;

// Both lists are globals that outlive a test, so the fixture ties them to files in this test's own
// folder and empties and detaches them again afterwards. Without that, rules from one test would
// show up on the page of the next.
class ListPagesTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
        gTwitList.Clear();
        gTwitList.SetFileName(dir / "twits.txt");
        // Loading also tells the list which file it belongs to: SaveToFile takes no path and later
        // writes to this one.
        g_DirChecker.LoadFromFile((dir / "folders.txt").c_str());   // not there yet: an empty list
        // The page's save goes through this hook. It passes on SaveToFile's result, which is how a
        // failed write can end up in a message box.
        gConfigLinks.saveFolderList = [] { return g_DirChecker.SaveToFile(); };
    }
    void TearDown() override
    {
        // The hook goes first and the twit list loses its file name before the base class ends, so
        // nothing can write into this test's folder afterwards.
        gConfigLinks.saveFolderList = nullptr;
        g_DirChecker.Clear();
        gTwitList.Clear();
        gTwitList.SetFileName("");
        pwtest::DialogTest::TearDown();
    }
    // Returns a marker instead of an empty string when the file can't be read, so a file that was
    // never written differs from one written empty.
    std::string FileText(const char* name)
    {
        std::string bytes;
        return pwtest::ReadFileBytes(dir / name, bytes) ? bytes : "<missing>";
    }
};

TEST_F(ListPagesTest, TypedTwitFiltersTheNextMatchAtOnce)
{
    // The rule is added in memory only; the test saves nothing itself, so the text on the page
    // shows that opening it handles unsaved rules as well.
    gTwitList.Add("spammer");
    int index = -1;
    // No match before the edit, so the match at the end can only come from the typed rule.
    EXPECT_FALSE(gTwitList.FindMatch("Bad Guy <bad@example.com>", &index));
    const std::string typed = "spammer\r\nbad@example.com\r\n";
    OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_TWITS_LIST), "spammer\r\n");   // the list, written out first
        // Filling the box while the page opens must not count as a change by the user.
        EXPECT_FALSE(d.ApplyEnabled());
        d.SetText(IDC_TWITS_LIST, typed);
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_twits_page");
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        // Apply has already stored the text, so closing with Cancel must not take it back.
        d.Cancel();
    });
    EXPECT_EQ(FileText("twits.txt"), typed);
    ASSERT_EQ(gTwitList.GetCount(), 2);
    EXPECT_TRUE(gTwitList.FindMatch("Bad Guy <bad@example.com>", &index));
    // The index counts from 0: "spammer" is 0, the typed address is 1.
    EXPECT_EQ(index, 1);
}

// A twit file held open by another program while the page opens (here with no sharing at
// all) must not leave the page empty: OK after the file is free again would write the
// empty text over every rule. The page shows the list in memory.
TEST_F(ListPagesTest, ATwitFileHeldWhileThePageOpensKeepsItsRules)
{
    gTwitList.Add("spammer");
    gTwitList.Add("bad@example.com");
    ASSERT_TRUE(gTwitList.Save());
    const std::string saved = FileText("twits.txt");
    ASSERT_EQ(saved, "spammer\r\nbad@example.com\r\n");
    // A share mode of 0 makes every other open fail, reads included, so the page can't get the
    // rules from the file while this handle lives.
    HANDLE held = CreateFileA((dir / "twits.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto run = OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_TWITS_LIST), saved);
        // Released after the page has been filled and before OK, so the save itself can succeed.
        // The handle is then marked as closed, which keeps the check after the run from closing it
        // twice.
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
        d.OK();
    });
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_TRUE(run.closedByScript);
    EXPECT_EQ(FileText("twits.txt"), saved);
    EXPECT_EQ(gTwitList.GetCount(), 2);
}

TEST_F(ListPagesTest, CancelLeavesTheTwitListAlone)
{
    gTwitList.Add("spammer");
    OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
        d.SetText(IDC_TWITS_LIST, "someone else\r\n");
        d.Cancel();
    });
    // The file holds "spammer" although the test never saved it: opening the page writes the list
    // out. Cancel drops only the typed text.
    EXPECT_EQ(FileText("twits.txt"), "spammer\r\n");
    ASSERT_EQ(gTwitList.GetCount(), 1);
    EXPECT_STREQ(gTwitList.GetAt(0)->GetText(), "spammer");
}

// With no file name the page has nothing to show, even though the list holds a rule. OK must then
// neither replace that rule with the typed text nor create a file.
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
    // A real folder with a real file in it, so the lookup at the end can succeed on disk.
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
    // The typed text has no line break at its end, and none may be added on the way to the file.
    EXPECT_EQ(FileText("folders.txt"), typed);
    EXPECT_EQ(g_DirChecker.GetText(), typed);
    // The folder "none" is never created, so the file can only be found through the typed list.
    EXPECT_TRUE(g_DirChecker.FileExists("movie.avi", (dir / "none").c_str()));
}

TEST_F(ListPagesTest, CancelWritesNoFolderList)
{
    OnSettingsPage(kFoldersTab, [&](DialogDriver& d) {
        d.SetText(IDC_FOLDERS_LIST, "C:\\x");
        d.Cancel();
    });
    // Unlike the twit list, the folder list is not written out when its page opens.
    EXPECT_EQ(FileText("folders.txt"), "<missing>");
    EXPECT_EQ(g_DirChecker.GetText(), "");
}

TEST_F(ListPagesTest, AFailedSaveOfEitherListIsShownAndLosesNothing)
{
    // The twit list's file is held open by another program when Apply writes it.
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "twits.txt", "old rule\r\n"));
    ASSERT_TRUE(gTwitList.Load());
    {
        OnSettingsPage(kTwitsTab, [&](DialogDriver& d) {
            // Taken only once the page is open and released when the script returns, so it blocks
            // the save but not the reading of the file further down.
            pwtest::HeldOpenFile held(dir / "twits.txt");
            ASSERT_TRUE(held.IsHeld());
            d.SetText(IDC_TWITS_LIST, "new rule\r\n");
            d.Apply();
            // A failed save keeps the typed text on the page, so the user can try again.
            EXPECT_EQ(d.Text(IDC_TWITS_LIST), "new rule\r\n");
            d.Cancel();
        });
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("twit list could not be saved"), std::string::npos);
    EXPECT_EQ(FileText("twits.txt"), "old rule\r\n");
    ASSERT_EQ(gTwitList.GetCount(), 1);
    EXPECT_STREQ(gTwitList.GetAt(0)->GetText(), "old rule");

    // A folders.txt with a NUL byte is not an empty or cut-short list: Apply leaves it.
    const std::string damaged("C:\\first\r\n\0C:\\second\r\n", 22);
    // The length is given because a plain C string would end at the NUL: 10 bytes for the first
    // line, 1 for the NUL and 11 for the second make 22.
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "folders.txt", damaged));
    EXPECT_FALSE(g_DirChecker.LoadFromFile((dir / "folders.txt").c_str()));
    OnSettingsPage(kFoldersTab, [&](DialogDriver& d) {
        d.SetText(IDC_FOLDERS_LIST, "C:\\typed");
        d.OK();
    });
    // The boxes are not cleared between the two halves, so this one is the second.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[1].text.find("folder list could not be saved"), std::string::npos);
    EXPECT_EQ(FileText("folders.txt"), damaged);
}

TEST_F(ListPagesTest, AFolderListHeldOpenAtStartIsNeverSavedOver)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "folders.txt", "C:\\kept\r\n"));
    {
        pwtest::HeldOpenFile held(dir / "folders.txt");
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(g_DirChecker.LoadFromFile((dir / "folders.txt").c_str()));
    }
    g_DirChecker.SetText("C:\\typed\r\n");
    // The file is free again by now. The save is refused because the last load failed, not because
    // of a lock, which keeps the unread entries from being overwritten.
    EXPECT_FALSE(g_DirChecker.SaveToFile());
    EXPECT_EQ(FileText("folders.txt"), "C:\\kept\r\n");
    // Read again once it is free, the list saves as usual.
    ASSERT_TRUE(g_DirChecker.LoadFromFile((dir / "folders.txt").c_str()));
    EXPECT_EQ(g_DirChecker.GetText(), "C:\\kept\r\n");
    g_DirChecker.SetText("C:\\new\r\n");
    EXPECT_TRUE(g_DirChecker.SaveToFile());
    EXPECT_EQ(FileText("folders.txt"), "C:\\new\r\n");
}

} // namespace
