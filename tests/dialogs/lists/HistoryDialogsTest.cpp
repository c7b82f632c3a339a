// The history dialogs on a real display with a "pellwk.hst" fixture: the names shown while
// another thread adds names, deleting adjacent names, Close against the close box, and
// the two import paths with their result boxes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/lists/HistoryDialogs.h"
#include "dialogs/res/ListDialogIds.h"
#include "foundation/CriticalSection.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "headers/HistoryList.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"

namespace {

// Runs the modal window and then lets the driver's check for a window left open (half a
// second after each script) pass, so it never lands on the next test's window.
pwtest::ModalOutcome RunModalSettled(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script)
{
    // The outcome has to be kept in a local, because the 800 ms of pumping must come after the
    // window is gone and before the caller goes on. That leaves 300 ms to spare over the
    // half-second check.
    pwtest::ModalOutcome outcome = pwtest::RunModal(open, script);
    pwtest::PumpFor(800);
    return outcome;
}

// What PickFiles hands out in place of a user's choice. SetUp does not reset it, so a test that
// clicks the file import button must fill it before opening the dialog.
std::vector<std::string> gPicked;

bool PickFiles(std::vector<std::string>& paths)
{
    // The list is copied, not moved, so the same choice can be handed out again. An empty list
    // makes the hook return false.
    paths = gPicked;
    return !paths.empty();
}

std::string RowText(HWND dialog, int row)
{
    // Zeroed so that a message that fails gives an empty name and not stray bytes.
    char text[300] = {};
    LVITEMA item = {};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // The row travels in wParam, while the column comes from item.iSubItem, which the zero
    // initialisation leaves at the first column. A name longer than 299 characters would be cut to
    // fit the buffer.
    SendDlgItemMessageA(dialog, IDC_HIST_LIST, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Gives each test a history of exactly six names that have been through a save and a load, so the
// tests can work with fixed counts. The list, the path and the import hook are global, so TearDown
// has to put all three back before the next test starts.
class HistoryDialogsTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Must be set before the save and the Reload below, which both go through this path.
        gHistoryFilePath = dir / "pellwk.hst";
        // The fixture file: six names written by the history itself, then read back.
        InitHistoryList();
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // the cleanup has to cope with a half-finished setup.
        ASSERT_NE(gHistoryList, nullptr);
        for (const char* name : {"a1.jpg", "b2.jpg", "c3.jpg", "d4.jpg", "e5.jpg", "f6.jpg"})
            AddTimeStampedFileToGlobalHistoryList(name, true);
        // Checked before Reload, because Reload frees the list in memory and the file is then the
        // sole source of the six names.
        ASSERT_EQ(1, SaveHistoryList(gHistoryList, gHistoryFilePath.c_str()));
        // The assertion inside Reload leaves only Reload itself, so SetUp goes on and installs the
        // hook even when the load fails. The test body is skipped in that case too.
        Reload();
        previousPick = CHistoryImport::SetPickFilesHook(PickFiles);
    }
    void TearDown() override
    {
        CHistoryImport::SetPickFilesHook(previousPick);
        Free();
        gHistoryFilePath.clear();
        DialogTest::TearDown();
    }
    void Free()
    {
        // Freeing the list and clearing the pointer happen under one hold of the lock, so a thread
        // that takes the same lock finds either the whole list or null, never a freed one.
        CriticalSectionLock hold(gHistoryLock);
        FreeHistoryList(gHistoryList);
        gHistoryList = nullptr;
    }
    void Reload()
    {
        // Dropping the list first means that whatever is there afterwards came from the file.
        Free();
        ASSERT_EQ(InitHistoryList(), DataFileStatus::Read);
    }
    // Stays null if SetUp stops early, and TearDown then passes null to SetPickFilesHook.
    CHistoryImport::PickFilesHook previousPick = nullptr;
};

TEST_F(HistoryDialogsTest, NamesStayValidWhileAnotherThreadAddsNames)
{
    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    // Every name carries its own number, so no two are alike. The limit of 5000 ends the loop even
    // if the stop flag comes late.
    std::thread decoder([&] {
        for (int i = 0; !stop && i < 5000; ++i) {
            AddTimeStampedFileToGlobalHistoryList(("thread-" + std::to_string(i) + ".bin").c_str(), true);
            ++added;
        }
    });
    std::vector<std::string> shown;
    RunModalSettled([] { return OpenHistoryDialog(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        // Keeps the dialog handling messages for 200 ms while the other thread goes on adding
        // names, so that both use the list at the same time.
        d.Pump(200);
        int count = static_cast<int>(SendDlgItemMessageA(w, IDC_HIST_LIST, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count && i < 50; ++i)
            shown.push_back(RowText(w, i));
        d.Screenshot("history_dialog");
        d.Click(IDCANCEL);
    });
    stop = true;
    // Joined before the first ASSERT, since a failing ASSERT returns from the test and destroying
    // a thread that is still joinable ends the whole process. The join also keeps the captured
    // locals alive for as long as the thread uses them.
    decoder.join();
    ASSERT_FALSE(shown.empty());
    for (const std::string& name : shown) {
        // A row must show a real name and not this text, and that name must be found in the global
        // list. The second check also catches a name garbled by a change made during the read.
        EXPECT_NE(name, "INVALID ITEM NUMBER");
        EXPECT_TRUE(FindInGlobalHistoryList(name.c_str())) << name;
    }
}

TEST_F(HistoryDialogsTest, DeletingThreeAdjacentNamesRemovesThemAll)
{
    std::vector<std::string> deleted;
    int rowsAfter = -1;
    RunModalSettled([] { return OpenHistoryDialog(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        HWND list = GetDlgItem(w, IDC_HIST_LIST);
        LVITEMA item = {};
        // Only the bits in stateMask are changed, so selecting one row leaves its other states and
        // the other rows alone. That is how the loop builds up a selection of three.
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        // Rows 1 to 3 lie side by side with unselected rows on both ends. If row 1 is deleted
        // first, the old row 2 becomes row 1, so a delete loop that simply counts on would skip a
        // neighbour.
        for (int i = 1; i <= 3; ++i) {
            deleted.push_back(RowText(w, i));
            SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        d.Click(IDC_HIST_DELETE);
        // Read while the dialog is still open, because the list control is destroyed with it.
        rowsAfter = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        d.Click(IDCANCEL);
    });
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(rowsAfter, 3);
    // Six names less three leaves three, in the history as well as on screen. The deletion stands
    // although the dialog was left with IDCANCEL.
    EXPECT_EQ(GetHistoryCount(), 3);
    for (const std::string& name : deleted)
        EXPECT_FALSE(FindInGlobalHistoryList(name.c_str())) << name;
}

TEST_F(HistoryDialogsTest, CloseAppliesTheOptionsAndTheCloseBoxNothing)
{
    SetMsgIdDays(10);
    pwtest::ModalOutcome run = RunModalSettled([] { return OpenHistoryDialog(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        EXPECT_TRUE(d.Checked(IDC_HIST_ENABLED));
        d.SetCheck(IDC_HIST_ENABLED, false);
        d.SetText(IDC_HIST_DAYS, "33");
        d.SetText(IDC_HIST_MSGID_DAYS, "44");
        // Windows' default dialog handling turns a click on the close box into this same command,
        // so sending it takes the path of the close box.
        SendMessageA(w, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    HistorySettings s;
    ASSERT_TRUE(GetHistorySettings(s));
    EXPECT_FALSE(s.disabled);
    // The test never sets 15; it is the age in force before the dialog opened, so the typed 33 was
    // dropped.
    EXPECT_EQ(s.maxAgeDays, 15u);
    EXPECT_EQ(GetMsgIdDays(), 10u);

    // The same three edits as in the first run, starting from unchanged settings, so the way of
    // closing is the one thing that can make the results differ.
    run = RunModalSettled([] { return OpenHistoryDialog(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetCheck(IDC_HIST_ENABLED, false);
        d.SetText(IDC_HIST_DAYS, "33");
        d.SetText(IDC_HIST_MSGID_DAYS, "44");
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    ASSERT_TRUE(GetHistorySettings(s));
    EXPECT_TRUE(s.disabled);
    EXPECT_EQ(s.maxAgeDays, 33u);
    EXPECT_EQ(GetMsgIdDays(), 44u);
}

TEST_F(HistoryDialogsTest, AnEmptiedDaysFieldKeepsTheOldAgeAndTheNames)
{
    // Clearing a number to type another and pressing Close is no "remember for 0 days":
    // that would drop every name at the next save.
    SetMsgIdDays(10);
    RunModalSettled([] { return OpenHistoryDialog(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_HIST_DAYS, "");
        d.SetText(IDC_HIST_MINUTES, "");
        d.SetText(IDC_HIST_MSGID_DAYS, "");
        d.Click(IDOK);
    });
    HistorySettings s;
    ASSERT_TRUE(GetHistorySettings(s));
    EXPECT_EQ(s.maxAgeDays, 15u);
    EXPECT_NE(s.autoSaveMinutes, 0u);
    EXPECT_EQ(GetMsgIdDays(), 10u);
    // The save is the step at which names past their age would go, so the count is taken after it.
    // An age of 0 taken from the empty field would show here as fewer than six names.
    SaveHistory();
    EXPECT_EQ(GetHistoryCount(), 6);
}

TEST_F(HistoryDialogsTest, FolderImportReportsFoundDuplicatesAndNetAdded)
{
    std::string folder = dir / "files";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Four of the ten names are in the history already.
    for (const char* name : {"a1.jpg", "b2.jpg", "c3.jpg", "d4.jpg", "n1.bin", "n2.bin", "n3.bin", "n4.bin",
                             "n5.bin", "n6.bin"})
        ASSERT_TRUE(pwtest::WriteFileBytes(folder + "\\" + name, "x"));
    // Declared outside the lambda because DoModal runs on this object, which must outlive the
    // window.
    CHistoryImport import;
    RunModalSettled([&] { return import.DoModal(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_HIMP_PATH, folder);
        d.SetText(IDC_HIMP_MASK, "*.*");
        d.SetCheck(IDC_HIMP_SUBFOLDERS, false);
        d.Screenshot("history_import");
        d.Click(IDC_HIMP_LOAD_FOLDER);
        d.Click(IDOK);
    });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "History Import");
    // Ten files less the four names already known gives six. The history then grows from 6 to 12,
    // which the count below confirms.
    EXPECT_EQ(boxes.Boxes()[0].text, "10 filenames found\n4 duplicates removed\n6 net added");
    EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONINFORMATION);
    EXPECT_EQ(GetHistoryCount(), 12);
    EXPECT_STREQ(GetHistoryImportPath(), folder.c_str());
}

TEST_F(HistoryDialogsTest, FolderImportOfAFolderThatIsNotThereSaysSoInsteadOfZeroFound)
{
    // A mistyped folder is not an empty one: the box names it with an error, no counts.
    std::string missing = dir / "no such folder";
    int before = GetHistoryCount();
    CHistoryImport import;
    RunModalSettled([&] { return import.DoModal(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_HIMP_PATH, missing);
        d.SetText(IDC_HIMP_MASK, "*.*");
        d.Click(IDC_HIMP_LOAD_FOLDER);
        d.Click(IDOK);
    });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "History Import");
    EXPECT_NE(boxes.Boxes()[0].text.find(missing), std::string::npos) << boxes.Boxes()[0].text;
    // The phrase from the normal result must be missing altogether, so a box reading "0 filenames
    // found" would fail here.
    EXPECT_EQ(boxes.Boxes()[0].text.find("filenames found"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONERROR);
    EXPECT_EQ(GetHistoryCount(), before);
}

TEST_F(HistoryDialogsTest, TextFileImportCountsOnlyTheFilesItRead)
{
    std::string one = dir / "one.txt";
    std::string locked = dir / "locked.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(one, "x1.zip\r\nx2.zip\r\n"));
    ASSERT_TRUE(pwtest::WriteFileBytes(locked, "y1.zip\r\n"));
    // Keeps the file open so that the import cannot read it. It has to live until the dialog has
    // closed, hence its place in the test's own scope.
    pwtest::HeldOpenFile hold(locked);
    ASSERT_TRUE(hold.IsHeld());
    gPicked = {one, locked};
    CHistoryImport import;
    RunModalSettled([&] { return import.DoModal(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.Click(IDC_HIMP_LOAD_FILES);
        d.Click(IDOK);
    });
    ASSERT_EQ(boxes.Count(), 1u);
    const std::string text = boxes.Boxes()[0].text;
    // Calling rfind with position 0 can match only at the very start, so this is a prefix test.
    // The two names of one.txt are counted in 1 file, and the text that follows may differ as long
    // as it names the locked file.
    EXPECT_EQ(text.rfind("2 filenames found in 1 files \n0 duplicates removed\n2 net added", 0), 0u) << text;
    EXPECT_NE(text.find(locked), std::string::npos) << text;
}

TEST_F(HistoryDialogsTest, TextFileImportCountsFilesAndNamesAnUnreadableOne)
{
    std::string one = dir / "one.txt";
    std::string two = dir / "two.txt";
    // The fixture already holds a1.jpg, so of the four names in both files one is a duplicate and
    // x1, x2 and x3 are added.
    ASSERT_TRUE(pwtest::WriteFileBytes(one, "x1.zip\r\na1.jpg\r\n"));
    ASSERT_TRUE(pwtest::WriteFileBytes(two, "x2.zip\r\nx3.zip\r\n"));
    gPicked = {one, two};
    CHistoryImport import;
    RunModalSettled([&] { return import.DoModal(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.Click(IDC_HIMP_LOAD_FILES);
        d.Click(IDOK);
    });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "4 filenames found in 2 files \n1 duplicates removed\n3 net added");
    EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONINFORMATION);

    // A file that exists but cannot be read is named, with a warning, never taken as empty.
    boxes.Clear();
    std::string locked = dir / "locked.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(locked, "y1.zip\r\n"));
    pwtest::HeldOpenFile hold(locked);
    ASSERT_TRUE(hold.IsHeld());
    gPicked = {locked};
    // The same import object is opened a second time. The boxes were cleared before, so the count
    // of 1 below belongs to this run alone.
    RunModalSettled([&] { return import.DoModal(nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.Click(IDC_HIMP_LOAD_FILES);
        d.Click(IDOK);
    });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(locked), std::string::npos);
    EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONWARNING);
    EXPECT_FALSE(FindInGlobalHistoryList("y1.zip"));
}

} // namespace
