// The main window's commands and chrome on a real display: every command reaches the
// handler its table names, the toggles and their boxes, the status bar and its news
// button, the menu help, the tray menu, Tip of the Day, the About box and Master Reset.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/AboutBox.h"
#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/LaterStandIns.h"
#include "app/MainChrome.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/MasterReset.h"
#include "app/StartUp.h"
#include "app/SubsystemDialogs.h"
#include "app/TipOfTheDay.h"
#include "app/res/ChromeIds.h"
#include "app/res/resource.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/Screenshot.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

// Pairs of command id and handler name, in the order the commands ran. The fixture installs
// Observe as g_MainCommandObserver, so each run command it hears of adds an entry; Post watches
// the size to learn that a handler has run, and the table test reads the last entry. The list is
// global and outlives a test, so SetUp empties it.
std::vector<std::pair<UINT, std::string>> gRan;
void Observe(UINT id, const char* handler) { gRan.emplace_back(id, handler); }

// The labels of the tray menu as last shown, and below it the command id to answer with. A test
// sets gTrayAnswer before the click and reads gTrayItems after it; 0 stands for a menu closed
// without a choice.
std::vector<std::string> gTrayItems;
UINT gTrayAnswer = 0;
// Takes the place of the user at the tray menu through g_TrayMenuChooser, so no menu has to be
// tracked on screen. The labels are copied here because the menu is gone once the click has been
// handled: the tray test finds g_hTrayMenu null by then.
UINT ChooseTrayItem(HMENU menu)
{
    gTrayItems.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        gTrayItems.emplace_back(text);
    }
    return gTrayAnswer;
}

std::string StatusText(int part)
{
    char text[256] = {};
    SendMessageA(g_hStatusBar, SB_GETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}

// Sets the program's globals to a known state without making a window: a test calls Create first,
// then sends or posts commands to main. The observer, the tray chooser and the record-only switch
// are global hooks, so TearDown takes them out again for the next test.
class MainChromeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        key.KeepProgramDataIn(dataDir.Path());
        gSettingsXml.SetFullPath(dataDir / "pellwk.xml");
        ResetSwitches();
        gSwitches.noTray = true;
        g_Closing = 0;
        // Stays 1 after Create as well, and tray clicks are ignored while it is set, so a test of
        // the tray must set it to 0 itself.
        g_Loading = 1;
        g_Sleeping = 0;
        g_SavedFocus = nullptr;
        g_MainDecodeJobs.clear();
        g_hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof icc, 0x137F};
        InitCommonControlsEx(&icc);
        g_TimerLock.Init();
        RegisterMainWindowClasses(g_hInstance);
        FormatMainTitle();
        // Subsystem dialogs leave their name in SubsystemDialogCalls instead of opening, so a
        // command that would show a modal window returns at once and can be checked by that name.
        g_SubsystemDialogsRecordOnly = true;
        ClearSubsystemDialogCalls();
        gRan.clear();
        g_MainCommandObserver = Observe;
        g_TrayMenuChooser = ChooseTrayItem;
    }
    void TearDown() override
    {
        // The About box goes before its main window. IsWindow is asked because some tests destroy
        // main themselves, which leaves the member holding a dead handle.
        if (g_hAboutDlg && IsWindow(g_hAboutDlg)) DestroyWindow(g_hAboutDlg);
        if (main && IsWindow(main)) DestroyWindow(main);
        OnExitInstance();
        MSG msg;
        // The body is empty on purpose: messages still queued are taken out and not dispatched, so
        // a late post, or a WM_QUIT, cannot reach the next test on this thread.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Comes after the windows are destroyed and the queue is drained, the reverse of SetUp,
        // where the lock is ready before any window exists.
        g_TimerLock.Delete();
        g_MainDecodeJobs.clear();
        g_hMainWnd = nullptr;
        g_MainCommandObserver = nullptr;
        g_TrayMenuChooser = nullptr;
        g_SubsystemDialogsRecordOnly = false;
        gSettingsXml.SetFullPath("");
    }
    void Create()
    {
        main = CreateMainWindow(g_hInstance);
        ASSERT_NE(main, nullptr);
        g_hMainMenu = GetMenu(main);
        ShowWindow(main, SW_SHOWNORMAL);
        UpdateWindow(main);
        pwtest::PumpFor(100);
        // Every folder a command may touch lies in the test's own folder.
        SetInstallPath(dir.Path().c_str());
        SetPartsDir((dir / "parts").c_str());
        SetPicDir((dir / "attachments").c_str());
        SetLogFolderSetting((dir / "logs").c_str());
        SetCacheFolder((dir / "cache").c_str());
        SetGroupListFolder((dir / "lists").c_str());
        SetByteLogOption(0);
    }
    // Posts the command and waits (by the clock) until its handler has run.
    bool Post(UINT id)
    {
        // The size is taken before the post, so entries of earlier commands don't count: with 3
        // entries there, the wait ends at the fourth. The command is posted, not sent, so its
        // handler runs inside the pump. False means that 60 seconds passed without one.
        const size_t before = gRan.size();
        PostMessageA(main, WM_COMMAND, id, 0);
        return pwtest::PumpUntil([&] { return gRan.size() > before; }, 60000);
    }

    pwtest::TempDir dir;
    // Declared before key, which is given this path: members are destroyed in reverse order, so
    // the folder outlives key.
    pwtest::TempDir dataDir;
    pwtest::TestConfigKey key;
    pwtest::MessageBoxRecorder boxes{IDNO};
    pwtest::ShellLaunchRecorder shell;
    pwtest::HelpTopicRecorder help;
    HWND main = nullptr;
};

} // namespace

TEST_F(MainChromeTest, EveryCommandRunsTheHandlerItsTableNames)
{
    Create();
    // The commands whose own modal windows other tests drive, and Exit, are left out here.
    const UINT skipped[] = {IDM_EXIT,     IDM_TB_OPEN,     IDM_NEWSEARCH,         IDM_DRPARTWELL,
                            IDM_JOINFILES, IDM_VIDEVO,     IDM_TIPS,              IDM_MASTERRESET,
                            IDM_SLEEP,    IDM_RESETBYTECOUNTS, IDM_POSTARTICLE};
    // The text a command must leave in SubsystemDialogCalls. A command listed here has to record
    // exactly this one call and any other has to record none, so a command that starts to open a
    // dialog fails until it is added.
    const std::map<UINT, std::string> dialogs = {
        {IDM_TB_SETTINGS, "OpenSettingsSheet"},        {IDM_SETTINGS, "OpenSettingsSheet"},
        {IDM_TB_NEWSGROUPS, "OpenNewsgroupListDialog"}, {IDM_REFRESHGROUPLIST, "OpenNewsgroupListDialog"},
        {IDM_TB_LISTEDITOR, "OpenGroupListEditor(open)"}, {IDM_EDITGROUPLIST, "OpenGroupListEditor(open)"},
        {IDM_TB_SCHEDULER, "OpenSchedulerDialog"},      {IDM_EDITSCHEDULE, "OpenSchedulerDialog"},
        {IDM_SCHEDULEEDITOR, "OpenSchedulerDialog"},    {IDM_HISTORY, "OpenHistoryDialog"},
        {IDM_NEWSBUTTON, "OpenUpdatePage"},             {IDM_BUILDNUMBER, "ShowVersionBox"},
        {IDM_CHECKNEWBUILD, "ForceUpdateCheck"},       {IDM_WEBNZBSEARCH, "OpenNzbWebSearch"},
    };
    // PW_ID keeps the id of each table row and drops the text and the handler, so a command added
    // to the table is tested here without a change. One that opens a modal window of its own
    // belongs in skipped, since its loop would hold up the pump.
    const UINT ids[] = {
#define PW_ID(id, text, handler) id,
        PW_COMMAND_TABLE(PW_ID)
#undef PW_ID
    };
    int posted = 0;
    for (UINT id : ids) {
        // The table also holds the picture window's keys, which IsMainCommand turns down because
        // the main window doesn't handle them.
        if (!IsMainCommand(id) || std::find(std::begin(skipped), std::end(skipped), id) != std::end(skipped)) continue;
        SCOPED_TRACE(id);
        ClearSubsystemDialogCalls();
        // An assert, not an expectation: the checks below read gRan.back(), which would be the
        // previous command's entry, or none at all, if this one had not run.
        ASSERT_TRUE(Post(id));
        ++posted;
        EXPECT_EQ(gRan.back().first, id);
        EXPECT_EQ(gRan.back().second, MainCommandHandlerName(id));
        auto d = dialogs.find(id);
        if (d != dialogs.end()) {
            ASSERT_EQ(SubsystemDialogCalls().size(), 1u);
            EXPECT_EQ(SubsystemDialogCalls()[0], d->second);
        } else {
            EXPECT_TRUE(SubsystemDialogCalls().empty());
        }
        // The About box is modeless and stays up after its command. Closed here, it lets the next
        // About command open a box of its own instead of activating this one.
        if (g_hAboutDlg) DestroyWindow(g_hAboutDlg);
    }
    // Keeps the loop from passing by doing nothing, as it would if IsMainCommand turned down
    // nearly every id.
    EXPECT_GT(posted, 50);
    EXPECT_TRUE(IsWindow(main));
    // The maker's pages, the mail and the folders went to the shell, never to a browser.
    const std::vector<std::string> targets = shell.Targets();
    // Looks for a part of a target anywhere in the list, so neither the order of the commands nor
    // the end of a target matters: the mail address below is given only up to the place where the
    // build number follows.
    auto launched = [&](const std::string& part) {
        for (const std::string& t : targets)
            if (t.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(launched("https://www.pellwick.example/usenetlinks.php"));
    EXPECT_TRUE(launched("https://www.pellwick.example/tutorial.php"));
    EXPECT_TRUE(launched("mailto:support@pellwick.example?subject=Pellwick:%20"));
    EXPECT_TRUE(launched(dir / "attachments\\"));
    EXPECT_TRUE(launched(dir / "parts\\"));
    // Help contents went to the help viewer.
    EXPECT_EQ(help.Pages().size(), 1u);
}

TEST_F(MainChromeTest, AltZTwiceShowsBothBoxesAndRestoresTheSetting)
{
    Create();
    SetFilterIncompletes(0);
    boxes.Clear();
    // The setting holds the filter, not the permission: going from 0 to 1 says "NOT ALLOWING", and
    // going back to 0 says "ALLOWING". SendMessage returns after the handler is done, so no
    // pumping is needed before the checks.
    SendMessageA(main, WM_COMMAND, IDM_TOGGLEINCOMPLETES, 0);
    EXPECT_EQ(GetFilterIncompletes(), 1u);
    SendMessageA(main, WM_COMMAND, IDM_TOGGLEINCOMPLETES, 0);
    EXPECT_EQ(GetFilterIncompletes(), 0u);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "NOT ALLOWING incompletes.");
    EXPECT_EQ(shown[1].text, "ALLOWING incompletes.");
    EXPECT_EQ(shown[0].caption, "Alt-Z");
    EXPECT_EQ(shown[0].owner, main);
}

TEST_F(MainChromeTest, MissingLogFilesAreSaidSo)
{
    Create();
    boxes.Clear();
    SendMessageA(main, WM_COMMAND, IDM_VIEWLOG, 0);
    SendMessageA(main, WM_COMMAND, IDM_VIEWERRORLOG, 0);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "The log file doesn't exist.  You can create one from the Logging tab in the settings.");
    EXPECT_EQ(shown[0].caption, "Log File");
    EXPECT_EQ(shown[1].text, "The error log file doesn't exist.");
    EXPECT_EQ(shown[1].caption, "Error Log File");
    // With the file there, it is opened instead.
    CreateDirectoryA((dir / "logs").c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "logs\\log.txt", "x"));
    SendMessageA(main, WM_COMMAND, IDM_VIEWLOG, 0);
    // Still the two boxes from before: the third command found the file and complained of nothing.
    EXPECT_EQ(boxes.Count(), 2u);
    ASSERT_FALSE(shell.Targets().empty());
    EXPECT_EQ(shell.Targets().back(), dir / "logs\\log.txt");
}

TEST_F(MainChromeTest, HangUpCheckMarkFollowsTheSetting)
{
    Create();
    // Two rounds cover both states without assuming which one the setting starts in; the check
    // mark is compared with the setting as it stands after each command.
    for (int i = 0; i < 2; ++i) {
        SendMessageA(main, WM_COMMAND, IDM_HANGUPWHENDONE, 0);
        EXPECT_EQ((GetMenuState(g_hMainMenu, IDM_HANGUPWHENDONE, MF_BYCOMMAND) & MF_CHECKED) != 0,
                  GetHangupAfterSearch() == 1);
    }
}

TEST_F(MainChromeTest, StatusBarPartsNewsButtonAndMenuHelp)
{
    Create();
    ASSERT_NE(g_hStatusBar, nullptr);
    ASSERT_NE(g_hNewsButton, nullptr);
    EXPECT_EQ(GetParent(g_hNewsButton), g_hStatusBar);
    EXPECT_EQ(GetDlgCtrlID(g_hNewsButton), IDC_NEWSBUTTON);
    EXPECT_EQ(GetWindowLongPtrA(g_hStatusBar, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
    for (int width : {900, 500, 250, 120}) {
        SCOPED_TRACE(width);
        SetWindowPos(main, nullptr, 0, 0, width, 400, SWP_NOMOVE | SWP_NOZORDER);
        pwtest::PumpFor(50);
        RECT bar;
        GetClientRect(g_hStatusBar, &bar);
        int parts[2] = {};
        ASSERT_EQ(SendMessageA(g_hStatusBar, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(parts)), 2);
        // The first part takes at least half of the bar. The 1 allows for whole-number halving: a
        // bar 101 wide may give 50, and 50 * 2 = 100 still passes.
        EXPECT_GE(parts[0] * 2, bar.right - 1);
        // The last edge must be a real pixel position, not the -1 with which a status bar marks a
        // part that runs to its border.
        EXPECT_EQ(parts[1], bar.right);
        RECT part1, button;
        SendMessageA(g_hStatusBar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part1));
        GetWindowRect(g_hNewsButton, &button);
        // GetWindowRect gives screen coordinates while SB_GETRECT gives the bar's own. The
        // rectangle is mapped as two points, its corners, so that both can be compared.
        MapWindowPoints(nullptr, g_hStatusBar, reinterpret_cast<POINT*>(&button), 2);
        EXPECT_EQ(button.left, part1.left);
        EXPECT_EQ(button.right, part1.right);
    }
    // The button's click reaches the main window as command 1154.
    ClearSubsystemDialogCalls();
    // The button is a child of the status bar, so its WM_COMMAND goes to the bar first and has to
    // be passed on from there. The wait covers a command that arrives by way of the queue.
    SendMessageA(g_hNewsButton, BM_CLICK, 0, 0);
    pwtest::PumpUntil([] { return !SubsystemDialogCalls().empty(); }, 60000);
    ASSERT_EQ(SubsystemDialogCalls().size(), 1u);
    EXPECT_EQ(SubsystemDialogCalls()[0], "OpenUpdatePage");
    // Menu help in part 0, cleared when the menu closes or the item has none.
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(IDM_MASTERRESET, MF_HILITE), reinterpret_cast<LPARAM>(g_hMainMenu));
    EXPECT_EQ(StatusText(0), "Reset history, delete parts, reset pointers.");
    // Flags of 0xFFFF with a null menu are how Windows says that the menu has closed.
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(StatusText(0), "");
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(IDM_VIEWLOG, MF_HILITE), reinterpret_cast<LPARAM>(g_hMainMenu));
    // Reached by way of another item, so the empty text is checked after a move within the menu
    // and not just after the menu closed.
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(IDM_COOLPAGE, MF_HILITE), reinterpret_cast<LPARAM>(g_hMainMenu));
    EXPECT_EQ(StatusText(0), "");
    // For the picture: the button as the update check will show it, and a help text.
    SetWindowPos(main, nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowTextA(g_hNewsButton, "Build 88888 Available");
    ShowWindow(g_hNewsButton, SW_SHOW);
    SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(IDM_MASTERRESET, MF_HILITE), reinterpret_cast<LPARAM>(g_hMainMenu));
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(main, "main_statusbar"));
}

TEST_F(MainChromeTest, TrayMenuOffersWakeWhileAsleepAndSleepWhileAwake)
{
    Create();
    g_Loading = 0;
    gTrayAnswer = 0;
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_RBUTTONDOWN);
    const std::vector<std::string> awake = {"&Stop", "&Go", "S&leep", "Stop and &Hang Up", "E&xit"};
    EXPECT_EQ(gTrayItems, awake);
    EXPECT_EQ(g_hTrayMenu, nullptr);
    // Sleep from the menu, then the menu offers Wake, which wakes.
    gTrayAnswer = IDM_TRAY_SLEEP;
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_RBUTTONDOWN);
    EXPECT_EQ(g_Sleeping, 1);
    gTrayAnswer = IDM_TRAY_WAKE;
    // The labels are copied before the choice is carried out, so the list shows "&Wake" although
    // g_Sleeping is 0 again by the time it is checked.
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_RBUTTONDOWN);
    const std::vector<std::string> asleep = {"&Stop", "&Go", "&Wake", "Stop and &Hang Up", "E&xit"};
    EXPECT_EQ(gTrayItems, asleep);
    EXPECT_EQ(g_Sleeping, 0);
    // A left click wakes; nothing happens while loading.
    GoToSleep(main);
    g_Loading = 1;
    // The same click is sent twice: with g_Loading at 1 it leaves the program asleep, with 0 it
    // wakes it.
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_LBUTTONDOWN);
    EXPECT_EQ(g_Sleeping, 1);
    g_Loading = 0;
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_LBUTTONDOWN);
    EXPECT_EQ(g_Sleeping, 0);
    // Stop while asleep with "SchedLoop" on wakes; Go then sends it back to sleep.
    SetSchedLoop(1);
    GoToSleep(main);
    gTrayAnswer = IDM_TRAY_STOP;
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_RBUTTONDOWN);
    EXPECT_EQ(g_Sleeping, 0);
    // This flag carries the sleep across the stop: it is set as Stop wakes the program, and the Go
    // that follows puts it back to sleep.
    EXPECT_EQ(g_StoppedWhileAsleep, 1);
    gTrayAnswer = IDM_TRAY_GO;
    SendMessageA(main, PW_TRAYNOTIFY, IDI_TRAY, WM_RBUTTONDOWN);
    EXPECT_EQ(g_Sleeping, 1);
    WakeUp(main, 0, 0);
}

TEST_F(MainChromeTest, TipsOkStoresTheNextIndexAndTheCheckBox)
{
    Create();
    // There are 27 tips, at indexes 0 to 26, so a stored 27 is out of range and the first tip is
    // shown. Next moves to index 1, and OK stores the one after it, 2.
    SetTipNum(27);
    SetShowTips(1);
    std::string shown;
    pwtest::ModalOutcome ok = pwtest::RunModal([&] { ShowTipOfTheDay(main); return INT_PTR(0); }, [&](HWND dialog) {
        pwtest::DialogDriver d(dialog);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Tip of the Day");
        shown = d.Text(IDC_TIP_TEXT);
        EXPECT_TRUE(d.Checked(IDC_TIP_SHOWATSTART));
        EXPECT_FALSE(d.Screenshot("tip_of_the_day").empty());
        d.Click(IDC_TIP_NEXT);
        d.Pump();
        EXPECT_EQ(d.Text(IDC_TIP_TEXT), TipTexts()[1]);
        d.SetCheck(IDC_TIP_SHOWATSTART, false);
        d.Click(IDOK);
    });
    // True when the script ended the dialog; false would mean that the harness had to step in, and
    // the values below would prove little.
    EXPECT_TRUE(ok.closedByScript);
    EXPECT_EQ(shown, TipTexts()[0]);
    EXPECT_EQ(GetTipNum(), 2u);
    EXPECT_EQ(GetShowTips(), 0u);
}

TEST_F(MainChromeTest, TipsCancelKeepsTheFlag)
{
    Create();
    SetTipNum(27);
    SetShowTips(1);
    pwtest::ModalOutcome out = pwtest::RunModal([&] { ShowTipOfTheDay(main); return INT_PTR(0); }, [&](HWND dialog) {
        pwtest::DialogDriver d(dialog);
        d.Pump(200);
        // The box changes in the dialog, but the setting must not follow it on Cancel. The index
        // is another matter: tip 0 was shown, so 1 is stored even so.
        d.SetCheck(IDC_TIP_SHOWATSTART, false);
        EXPECT_FALSE(d.Checked(IDC_TIP_SHOWATSTART));
        d.Click(IDCANCEL);
        // The dialog's own loop notices its end at its next message: with nothing else
        // pending (no repaint, as after Next) it would wait for the harness's time-out.
        PostMessageA(dialog, WM_NULL, 0, 0);
    });
    EXPECT_TRUE(out.closedByScript);
    EXPECT_EQ(GetTipNum(), 1u);
    EXPECT_EQ(GetShowTips(), 1u);
}

TEST_F(MainChromeTest, ASecondAboutActivatesTheFirst)
{
    Create();
    SendMessageA(main, WM_COMMAND, IDM_ABOUT, 0);
    HWND first = g_hAboutDlg;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsWindowVisible(first));
    SendMessageA(main, WM_COMMAND, IDM_TB_ABOUT, 0);
    EXPECT_EQ(g_hAboutDlg, first);
    pwtest::DialogDriver d(first);
    EXPECT_EQ(d.Text(IDC_ABOUT_TITLE), "Pellwick");
    // rfind from position 0 finds the text only at the very start, so this checks the beginning
    // and leaves the build number free.
    EXPECT_EQ(d.Text(IDC_ABOUT_VERSION).rfind("Version 1.0 build ", 0), 0u) << d.Text(IDC_ABOUT_VERSION);
    EXPECT_FALSE(d.Screenshot("about_box").empty());
    d.Click(IDOK);
    pwtest::PumpFor(50);
    EXPECT_FALSE(IsWindow(first));
    // The handle must be cleared along with the window, since it is what tells a later About
    // command whether a box is already open.
    EXPECT_EQ(g_hAboutDlg, nullptr);
}

TEST_F(MainChromeTest, MasterResetStoresTheChoicesAndDeletesOnlyLogs)
{
    Create();
    CreateDirectoryA((dir / "logs").c_str(), nullptr);
    for (const char* n : {"log.txt", "log7.txt", "errorlog.txt", "log.txtold", "keep.txt"})
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "logs" + "\\" + n, "x"));
    // Stored as 1 so that the dialog must open with the box ticked; the script unticks it and OK
    // must store 0, which checks both directions.
    SetResetParts(1);
    pwtest::ModalOutcome out = pwtest::RunModal([&] { OnMasterReset(main); return INT_PTR(0); }, [&](HWND dialog) {
        pwtest::DialogDriver d(dialog);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Master Reset");
        EXPECT_TRUE(d.Checked(IDC_MR_PARTS));
        // Everything but the logs is switched off, so OK deletes no parts, history or cache, and
        // whatever disappears was taken by the log choice.
        for (int id : {IDC_MR_NEXT, IDC_MR_PARTS, IDC_MR_HISTORY, IDC_MR_MSGID, IDC_MR_CACHE})
            d.SetCheck(id, false);
        d.SetCheck(IDC_MR_LOGS, true);
        d.Pump(200);
        EXPECT_FALSE(d.Screenshot("master_reset").empty());
        EXPECT_TRUE(pwtest::SavePrintedWindow(dialog, "master_reset_printed"));
        d.Click(IDOK);
    });
    EXPECT_TRUE(out.closedByScript);
    EXPECT_EQ(GetResetParts(), 0u);
    EXPECT_EQ(GetResetLogs(), 1u);
    EXPECT_EQ(GetResetHistory(), 0u);
    auto exists = [&](const char* n) {
        return GetFileAttributesA((dir / "logs" + "\\" + n).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    EXPECT_FALSE(exists("log.txt"));
    EXPECT_FALSE(exists("log7.txt"));
    EXPECT_FALSE(exists("errorlog.txt"));
    EXPECT_TRUE(exists("log.txtold"));
    EXPECT_TRUE(exists("keep.txt"));
}

namespace {

// The main window can go while a menu or box of its own is up (a scheduled close, the end
// of the session): what the user chose there must not run on the dead window.
HWND gWindowToDestroy = nullptr;
std::vector<std::string> gBoxesAfter;

// Stands for a window that goes while its menu is open: it destroys the main window and still
// returns a real choice. If ShowTrayMenu acted on that choice, g_Sleeping would become 1.
UINT DestroyAndChooseSleep(HMENU)
{
    DestroyWindow(gWindowToDestroy);
    return IDM_TRAY_SLEEP;
}

// Destroys the window in the middle of the question and answers Yes, the answer that would let the
// command go on. Any other box is noted by its caption, so one shown after that point gives the
// command away.
int DestroyAtTheQuestion(HWND owner, const char*, const char* caption, UINT)
{
    if (std::string(caption) == "Send all parts to Dr. Partwell") {
        DestroyWindow(owner);
        return IDYES;
    }
    gBoxesAfter.emplace_back(caption);
    return IDOK;
}

} // namespace

TEST_F(MainChromeTest, ATrayChoiceIsDroppedWhenTheWindowWentMeanwhile)
{
    Create();
    g_Loading = 0;
    gWindowToDestroy = main;
    g_TrayMenuChooser = DestroyAndChooseSleep;
    ShowTrayMenu(main);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(g_Sleeping, 0);
    g_Sleeping = 0;
}

TEST_F(MainChromeTest, SendAllPartsEndsWhenTheWindowWentDuringItsQuestion)
{
    Create();
    gBoxesAfter.clear();
    // The previous hook is put back before the checks, so a failed check cannot leave this one
    // installed for later tests.
    PWMessageBoxHook previous = SetMessageBoxHook(DestroyAtTheQuestion);
    SendMessageA(main, WM_COMMAND, IDM_ALLPARTSTODRPARTWELL, 0);
    SetMessageBoxHook(previous);
    // Also proves that the question was asked, and with the main window as its owner, because the
    // hook destroys the owner it is given.
    EXPECT_FALSE(IsWindow(main));
    // The text after << is evaluated only when the check fails, and then the list has an entry, so
    // front() is never called on an empty one.
    EXPECT_TRUE(gBoxesAfter.empty()) << gBoxesAfter.front();
}
