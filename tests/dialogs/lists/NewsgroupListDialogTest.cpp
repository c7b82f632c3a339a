// "Refresh Newsgroups" against a scripted server: what each list type sends and stores, the
// doubled dot, the dialog closing itself once the list is stored, a refused list that keeps
// the dialog open with the old list, and Cancel during a stalled list.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "connections/NNTPScript.h"
#include "dialogs/lists/NewsgroupListDialog.h"
#include "dialogs/res/ListDialogIds.h"
#include "foundation/settings/Config.h"
#include "headers/MasterList.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"
#include "support/PlainServerList.h"

using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

// Runs the modal window and then lets the driver's check for a window left open (half a
// second after each script) pass, so it never lands on the next test's window.
pwtest::ModalOutcome RunModalSettled(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script)
{
    pwtest::ModalOutcome outcome = pwtest::RunModal(open, script);
    pwtest::PumpFor(800);
    return outcome;
}

// What masterlist.txt holds before each test. Comparing the file with it shows whether a refresh
// replaced the list or left it as it was.
const char kOldList[] = "old.group 1 1 y\r\n";

std::vector<std::string> DialogLog(HWND dialog)
{
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, IDC_NGL_LOG);
    int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // A fresh zeroed buffer for each row, so a row that cannot be read gives an empty line and
        // not the text of the row before.
        char text[512] = {};
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        out.push_back(text);
    }
    return out;
}

// Part of a line is enough for a match, so the tests need not know what else the log puts on it.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// Points the refresh at a scripted server on this machine and at a master list in the test's own
// folder. The dialog does the client's part while each test plays the server from within the modal
// script, so a server step must follow the command it answers.
class NewsgroupListDialogTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(0);
        SetHangUpOnError(0);
        SetMasterListFolder(dir.Path().c_str());
        SetNewsServer("127.0.0.1");
        // The server is a member and so is built before SetUp runs, which is why its port is
        // already known here.
        SetNewsPort(std::to_string(server.Port()).c_str());
        SetUsername("");
        target = dir / "masterlist.txt";
        // Written up front so that every test starts with an old list that can be kept or
        // replaced.
        ASSERT_TRUE(pwtest::WriteFileBytes(target, kOldList));
    }
    void TearDown() override
    {
        SetMasterListFolder("");
        DialogTest::TearDown();
    }
    std::string FileText() const
    {
        std::string bytes;
        // A file that cannot be read gives a text of its own, so a lost list is not mistaken for
        // an empty one.
        return pwtest::ReadFileBytes(target, bytes) ? bytes : "<missing>";
    }
    // Messages are handled during the wait, for up to 60 seconds, because the dialog could not
    // close otherwise. IsWindowVisible is also false for a destroyed window, so hiding and
    // destroying both count as closed.
    bool WaitClosed(HWND w) { return PumpTicking([&] { return !IsWindowVisible(w); }, 60000); }
    ScriptServer server;
    std::string target;
};

TEST_F(NewsgroupListDialogTest, AllGroupsAreStoredWithOneDotAndTheDialogCloses)
{
    SetNewsgroupMaskType(0);
    std::string command;
    std::vector<std::string> log;
    pwtest::ModalOutcome run = RunModalSettled([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
        EXPECT_TRUE(IsNewsgroupListRunning());
        // Read before the server sends its greeting, so the first three lines are those written on
        // opening, whatever the server says later.
        log = DialogLog(w);
        // A failing ASSERT in the script leaves only the lambda, not the test, so the checks after
        // the modal run are still made.
        ASSERT_TRUE(server.GreetReader());
        command = server.Command();
        std::string reply = "215 list follows\r\n";
        for (int i = 0; i < 150; ++i)
            reply += "pellwick.g" + std::to_string(i) + " 10 1 y\r\n";
        // NNTP doubles a dot at the start of a line, since a line with a single dot ends the list.
        // The group is therefore really called ".dotted.group".
        reply += "..dotted.group 5 1 y\r\n.\r\n";
        server.Send(reply);
        EXPECT_TRUE(WaitClosed(w));
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_FALSE(IsNewsgroupListRunning());
    EXPECT_EQ(command, "LIST");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Downloading master newsgroup list.");
    EXPECT_EQ(log[1], "(See Newsgroups tab in Settings for options.)");
    EXPECT_EQ(log[2], "Downloading ALL newsgroups.");
    std::string text = FileText();
    EXPECT_EQ(text.find("old.group"), std::string::npos);
    // The line break in front of the dot proves that exactly one dot starts the line.
    EXPECT_NE(text.find("\r\n.dotted.group 5 1 y\r\n"), std::string::npos);
    EXPECT_EQ(text.find(".."), std::string::npos);
    // The editor's master view reads the new list.
    MasterList master;
    ASSERT_TRUE(master.Load(target.c_str()));
    // The 150 numbered groups and the dotted one make 151; the closing dot is not stored as a
    // group.
    EXPECT_EQ(master.GetCount(), 151);
}

TEST_F(NewsgroupListDialogTest, SearchAndFilterExpressionsChooseTheLines)
{
    SetNewsgroupMaskType(1);
    SetNewsgroupSearchMask("binaries");
    SetNewsgroupFilterMask("sounds");
    pwtest::ModalOutcome run = RunModalSettled([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
        EXPECT_TRUE(Contains(DialogLog(w), "Matching groups with search & filter strings."));
        ASSERT_TRUE(server.GreetReader());
        // The command is the same plain LIST as for all groups, so the two expressions are applied
        // on this side to what comes in.
        EXPECT_EQ(server.Command(), "LIST");
        server.Send("215 list\r\nalt.binaries.pictures 9 1 y\r\nalt.binaries.sounds 9 1 y\r\nalt.test 3 1 y\r\n.\r\n");
        EXPECT_TRUE(WaitClosed(w));
    });
    EXPECT_EQ(run.result, IDOK);
    // Of the three groups, alt.test lacks "binaries" and alt.binaries.sounds is taken out by
    // "sounds", which leaves one line.
    EXPECT_EQ(FileText(), "alt.binaries.pictures 9 1 y\r\n");
}

TEST_F(NewsgroupListDialogTest, WildmatTypeSendsListActiveWithThePattern)
{
    SetNewsgroupMaskType(2);
    SetNewsgroupWildmatMask("alt.binaries.*");
    std::string command;
    RunModalSettled([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
        EXPECT_TRUE(Contains(DialogLog(w), "Matching groups with wildmat pattern."));
        ASSERT_TRUE(server.GreetReader());
        command = server.Command();
        server.Send("215 list\r\nalt.binaries.x 9 1 y\r\n.\r\n");
        EXPECT_TRUE(WaitClosed(w));
    });
    // Here the pattern goes out with the command, so choosing the groups is left to the server.
    EXPECT_EQ(command, "LIST ACTIVE alt.binaries.*");
    EXPECT_EQ(FileText(), "alt.binaries.x 9 1 y\r\n");
}

TEST_F(NewsgroupListDialogTest, ARefusedListKeepsTheDialogOpenAndTheOldList)
{
    SetNewsgroupMaskType(0);
    bool stayed = false;
    std::vector<std::string> log;
    pwtest::ModalOutcome run = RunModalSettled([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
        ASSERT_TRUE(server.GreetReader());
        EXPECT_EQ(server.Command(), "LIST");
        server.Send("503 program fault - command not performed\r\n");
        // The dialog should stay open, so its closing cannot be waited for; the end of the
        // download is the signal instead.
        ASSERT_TRUE(PumpTicking([&] { return !IsNewsgroupListRunning(); }, 60000));
        // Gives a dialog that would wrongly close itself the time to do so before its visibility
        // is read.
        pwtest::PumpFor(200);
        stayed = IsWindowVisible(w) != FALSE;
        // The log has to be copied before the click on Cancel, which takes the list control away.
        log = DialogLog(w);
        pwtest::DialogDriver(w).Screenshot("refresh_newsgroups_refused");
        pwtest::DialogDriver(w).Click(IDCANCEL);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_TRUE(Contains(log, "The previous list is kept."));
    EXPECT_EQ(FileText(), kOldList);
}

TEST_F(NewsgroupListDialogTest, CancelDuringAStalledListLeavesTheOldFile)
{
    SetNewsgroupMaskType(0);
    pwtest::ModalOutcome run = RunModalSettled([] { return OpenNewsgroupListDialog(nullptr); }, [&](HWND w) {
        ASSERT_TRUE(server.GreetReader());
        EXPECT_EQ(server.Command(), "LIST");
        std::string part = "215 list\r\n";
        for (int i = 0; i < 250; ++i)
            part += "pellwick.part" + std::to_string(i) + " 1 1 y\r\n";
        // The closing dot line is left out on purpose, so the client goes on waiting for more and
        // Cancel meets a list still under way.
        server.Send(part);
        // The counter moves while the list comes in.
        ASSERT_TRUE(PumpTicking([&] {
            char text[16] = {};
            GetDlgItemTextA(w, IDC_NGL_COUNT, text, sizeof text);
            // Needs just part of the 250 lines sent, so reaching it proves that groups were
            // counted before the list was complete.
            return std::string(text) == "200";
        }, 60000));
        pwtest::DialogDriver(w).Screenshot("refresh_newsgroups");
        pwtest::DialogDriver(w).Click(IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    // The download must be over by the time the modal call returns, not at some later moment.
    EXPECT_FALSE(IsNewsgroupListRunning());
    EXPECT_EQ(FileText(), kOldList);
    // INVALID_FILE_ATTRIBUTES is the answer for a file that does not exist, so the cancelled
    // download may leave no partial file beside the old list.
    EXPECT_EQ(GetFileAttributesA((dir / "TempNewsgroups.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
