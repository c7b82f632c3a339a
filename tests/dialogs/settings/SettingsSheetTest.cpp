// The settings sheet on a real display: the page it opens on, the single row of tabs, which
// pages OK applies, help for every page, and the log lines of opening it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;
using pwtest::RunModal;

// Opens the real settings sheet modally, drives it from a callback and compares the outcome with
// the getters, the stored key, the help recorder and the log lines. RunModal takes two callbacks:
// the first creates the sheet, the second receives its window and works it through a DialogDriver.
// Settings and switches that affect opening are set before RunModal, and every driver callback
// ends the sheet with OK or Cancel. Pages are addressed by their zero-based place in the tab row,
// which also indexes the tables of titles and help topics.
class SettingsSheetTest : public pwtest::DialogTest {};

// Indexed by page number, so the order must follow the sheet's tabs: entry 1 is the topic expected
// when ShowPage(1) has run. Adding or moving a page means changing kTitles in step.
const char* const kTopics[] = {"ServerTab.html", "DialerTab.html", "HeaderFilterTab.html", "TwitsTab.html",
                               "NewsgroupsTab.html", "SearchStringsTab.html", "FilesTab.html", "FoldersTab.html",
                               "GUITab.html", "SoundTab.html", "UpdateTab.html", "LauncherTab.html",
                               "PrivacyTab.html", "LogTab1.html"};
const char* const kTitles[] = {"Server", "Dialer", "Header Filter", "Twits", "Newsgroups", "Search Strings", "Files",
                               "Folders", "GUI", "Sound", "Update", "Launcher", "Privacy", "Logging"};

// Asks the tab control for one label with the ANSI message. The buffer starts zeroed, so an index
// the control rejects gives an empty string and not stray bytes.
std::string TabText(HWND tabs, int index)
{
    char text[64] = {};
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST_F(SettingsSheetTest, OpensOnServerWhateverPageWasShownLast)
{
    // The literals 14 and 13 in these tests rest on this count, so a page added or removed stops
    // the test here first.
    ASSERT_EQ(kSettingsPageCount, 14u);
    // Two rounds are needed: the first leaves the sheet on page 13, and the second proves that
    // this is not remembered.
    for (int round = 0; round < 2; ++round) {
        RunModal([] { return CreatePropertySheet(nullptr); },
                 [&](HWND sheet) {
                     DialogDriver d(sheet);
                     EXPECT_EQ(d.PageIndex(), 0);
                     // Finding a control of the Server page shows that the page itself was
                     // created, not just that tab 0 is selected.
                     EXPECT_NE(d.Item(IDC_SERVER_ADDRESS), nullptr);
                     char caption[64] = {};
                     GetWindowTextA(sheet, caption, sizeof caption);
                     EXPECT_STREQ(caption, "Pellwick Settings");
                     HWND tabs = GetDlgItem(sheet, IDC_SHEET_TABS);
                     ASSERT_NE(tabs, nullptr);
                     ASSERT_EQ(TabCtrl_GetItemCount(tabs), 14);
                     for (int i = 0; i < 14; ++i) EXPECT_EQ(TabText(tabs, i), kTitles[i]);
                     d.ShowPage(13);
                     EXPECT_EQ(d.PageIndex(), 13);
                     d.Cancel();
                 });
    }
}

TEST_F(SettingsSheetTest, SingleRowOfTabsOnAndOff)
{
    // With 0 the tabs must wrap, with 1 they must not. The style bit and the row count are checked
    // apart, because the bit only permits wrapping while the count shows that the 14 tabs really
    // took more than one row.
    for (uint32_t single : {0u, 1u}) {
        SetSettingsSingleRow(single);
        RunModal([] { return CreatePropertySheet(nullptr); },
                 [&](HWND sheet) {
                     DialogDriver d(sheet);
                     HWND tabs = GetDlgItem(sheet, IDC_SHEET_TABS);
                     LONG_PTR style = GetWindowLongPtrA(tabs, GWL_STYLE);
                     EXPECT_EQ((style & TCS_MULTILINE) != 0, single == 0) << single;
                     EXPECT_EQ(TabCtrl_GetRowCount(tabs) > 1, single == 0) << single;
                     d.Screenshot(single ? "settings_sheet_single_row" : "settings_sheet_multi_row");
                     d.Cancel();
                 });
    }
}

TEST_F(SettingsSheetTest, OkAppliesOnlyThePagesShown)
{
    // Pages not shown are not applied: the Dialer page would otherwise store its fields.
    SetDialPhoneBookEntry("Work line");
    // The values 2 and 7 and the entry name are set without opening the Dialer page, so any later
    // difference would come from that page being applied.
    SetDialOption(2);
    SetHangUpDelay(7);
    RunModal([] { return CreatePropertySheet(nullptr); }, [](HWND sheet) { DialogDriver(sheet).OK(); });
    EXPECT_STREQ(GetDialPhoneBookEntry(), "Work line");
    EXPECT_EQ(GetDialOption(), 2u);
    EXPECT_EQ(GetHangUpDelay(), 7u);
    // The Server page was shown, so it was applied and saved the record.
    EXPECT_TRUE(key.Has("news_port"));
    EXPECT_EQ(key.GetString("DialPhoneBookEntry"), "Work line");

    RunModal([] { return CreatePropertySheet(nullptr); },
             [](HWND sheet) {
                 DialogDriver d(sheet);
                 // Showing page 1 is what makes OK apply it; only the user name is edited there.
                 d.ShowPage(1);
                 d.SetText(IDC_DIAL_USERNAME, "shown");
                 d.OK();
             });
    // Shown, the page was applied; the entry its empty phone book does not list is kept.
    EXPECT_STREQ(GetDialUsername(), "shown");
    EXPECT_STREQ(GetDialPhoneBookEntry(), "Work line");
    EXPECT_EQ(GetHangUpDelay(), 7u);
}

TEST_F(SettingsSheetTest, HelpButtonAndF1OpenEachPagesTopic)
{
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 for (int i = 0; i < 14; ++i) {
                     d.ShowPage(i);
                     // The recorder is emptied for each page, so exactly two entries are expected:
                     // one from the Help button and one from F1. For page 1 both are
                     // "DialerTab.html".
                     help.Clear();
                     d.Help();
                     d.F1();
                     EXPECT_EQ(help.Pages(), (std::vector<std::string>{kTopics[i], kTopics[i]})) << kTitles[i];
                 }
                 d.Cancel();
             });
}

TEST_F(SettingsSheetTest, LogLinesInOrder)
{
    // Must be set before the sheet opens, as the expected lines include "CPS: Forcing single
    // line".
    SetSettingsSingleRow(1);
    g_LogOn = 1;
    RunModal([] { return CreatePropertySheet(nullptr); },
             [](HWND sheet) {
                 DialogDriver d(sheet);
                 d.ShowPage(1);
                 d.ShowPage(13);
                 d.Cancel();
             });
    // The switch is a global, and NothingLoggedWithoutTheSwitch relies on it being off without
    // setting it.
    g_LogOn = 0;
    // The whole sequence is compared, so an extra, missing or swapped line fails. The Server lines
    // come while the sheet opens, the Dialer lines from ShowPage(1) and the Log lines from
    // ShowPage(13); "CPS: Finished" closes the list even though the sheet was cancelled.
    std::vector<std::string> expected = {"CreatePropertySheet", "CPS: Adding pages", "CPS: Running property sheet",
                                         "CPS: Init server page", "CPS: Forcing single line", "CPS: Create tooltip",
                                         "CPS: Server reset", "CPS: Setting server", "CPS: End init server page",
                                         "CPS: Dialer 1", "CPS: Dialer 2", "CPS: Dialer 3", "CPS: Dialer 4",
                                         "CPS: Log 1", "CPS: Log 2", "CPS: Log 3", "CPS: Finished"};
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(SettingsSheetTest, NothingLoggedWithoutTheSwitch)
{
    RunModal([] { return CreatePropertySheet(nullptr); }, [](HWND sheet) { DialogDriver(sheet).Cancel(); });
    EXPECT_TRUE(LogLines().empty());
}

} // namespace
