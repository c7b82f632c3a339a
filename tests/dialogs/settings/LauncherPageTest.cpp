// The Launcher page inside the real sheet and the Launch Rule dialog it opens: the moves
// (worked out headless, then on the page), delete, create and edit with Cancel and OK,
// the preview, the popup's commands and Apply's "Settings\Launcher".
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "decode/Launcher.h"
#include "dialogs/res/LauncherIds.h"
#include "dialogs/settings/LaunchRuleDlg.h"
#include "dialogs/settings/LaunchRuleMoves.h"
#include "dialogs/settings/LauncherPage.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Paths.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;
using pwtest::ModalOutcome;
using pwtest::RunModal;

// Must follow the Launcher page's place in the sheet, as the control ids below belong to that
// page.
const int kLauncherTab = 11;

// ---- The moves, headless ----

struct MoveCase {
    LaunchRuleMove kind;
    std::vector<int> selectedRows;  // 0-based
    std::vector<int> order;         // the rules (1-based names) afterwards
    // Row positions after the move, 0-based like selectedRows. With order {2, 4, 1, 3, 5}, {0, 1}
    // says that rules 2 and 4 are still the selected ones.
    std::vector<int> selectedAfter;
};

// Names the rules 1 to n, so a rule's name is its starting row plus one and stays with it when it
// moves.
std::vector<int> Rows(size_t n)
{
    std::vector<int> rows;
    for (size_t i = 1; i <= n; ++i) rows.push_back(static_cast<int>(i));
    return rows;
}

// Turns a list of rows into one flag per row, the form the planning functions take. The rows must
// be below n, as the index is not checked.
std::vector<bool> Selection(size_t n, const std::vector<int>& rows)
{
    std::vector<bool> selected(n, false);
    for (int r : rows) selected[static_cast<size_t>(r)] = true;
    return selected;
}

// The reverse of Selection. The rows come out in ascending order, so expected lists have to be
// written that way.
std::vector<int> SelectedOf(const std::vector<bool>& selected)
{
    std::vector<int> rows;
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i]) rows.push_back(static_cast<int>(i));
    return rows;
}

TEST(LaunchRuleMoves, TheFourMovesOverFiveRules)
{
    // ToTop and ToBottom keep the selected rules in their relative order. Up and Down shift a
    // selected rule by one place: Up with rows 1 and 3 swaps rule 2 with 1 and rule 4 with 3,
    // giving 2, 1, 4, 3, 5 and rows 0 and 2. Down mirrors Up at the other end: with rows 3 and 4
    // selected, rule 5 cannot move and rule 4 passes it.
    const MoveCase cases[] = {
        {LaunchRuleMove::ToTop, {1, 3}, {2, 4, 1, 3, 5}, {0, 1}},
        {LaunchRuleMove::ToTop, {0, 4}, {1, 5, 2, 3, 4}, {0, 1}},
        {LaunchRuleMove::ToBottom, {1, 3}, {1, 3, 5, 2, 4}, {3, 4}},
        {LaunchRuleMove::ToBottom, {0}, {2, 3, 4, 5, 1}, {4}},
        // The first two up: the first cannot move, the second passes it (they swap).
        {LaunchRuleMove::Up, {0, 1}, {2, 1, 3, 4, 5}, {0, 1}},
        {LaunchRuleMove::Up, {1, 3}, {2, 1, 4, 3, 5}, {0, 2}},
        {LaunchRuleMove::Down, {3, 4}, {1, 2, 3, 5, 4}, {3, 4}},
        {LaunchRuleMove::Down, {0, 2}, {2, 1, 4, 3, 5}, {1, 3}},
        // At the ends nothing moves.
        {LaunchRuleMove::Up, {0}, {1, 2, 3, 4, 5}, {0}},
        {LaunchRuleMove::Down, {4}, {1, 2, 3, 4, 5}, {4}},
        {LaunchRuleMove::ToTop, {0, 1}, {1, 2, 3, 4, 5}, {0, 1}},
        {LaunchRuleMove::ToBottom, {3, 4}, {1, 2, 3, 4, 5}, {3, 4}},
        {LaunchRuleMove::ToTop, {}, {1, 2, 3, 4, 5}, {}},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        const MoveCase& mc = cases[c];
        std::vector<bool> selected = Selection(5, mc.selectedRows);
        std::vector<int> rules = Rows(5);
        // The plan returns the steps and also rewrites the selection in place, so the flags
        // already describe the rows after the move. ApplyRowMoves then replays the steps on the
        // rules, and the two results must agree.
        std::vector<RowMove> moves = PlanLaunchRuleMove(mc.kind, selected);
        ApplyRowMoves(rules, moves);
        EXPECT_EQ(rules, mc.order) << "case " << c;
        EXPECT_EQ(SelectedOf(selected), mc.selectedAfter) << "case " << c;
    }
}

TEST(LaunchRuleMoves, ADropPutsTheDraggedRulesBeforeTheRowUnderIt)
{
    struct DropCase {
        int target;
        std::vector<int> selectedRows;
        std::vector<int> order;
    };
    // The target is a row index as it was before the drop. For target 2 with rows 0 and 4, rules 1
    // and 5 leave their places and land before rule 3: 2, 1, 5, 3, 4. The row count, 5, is a valid
    // target meaning the end, while -1 moves nothing.
    const DropCase cases[] = {
        {4, {0, 1}, {3, 4, 1, 2, 5}},
        {0, {3}, {4, 1, 2, 3, 5}},
        {2, {0, 4}, {2, 1, 5, 3, 4}},
        {5, {1}, {1, 3, 4, 5, 2}},       // past the last row: to the end
        {1, {1, 2}, {1, 2, 3, 4, 5}},    // dropped on a dragged row: nothing
        {3, {}, {1, 2, 3, 4, 5}},
        {-1, {0}, {1, 2, 3, 4, 5}},
    };
    for (const DropCase& dc : cases) {
        std::vector<bool> selected = Selection(5, dc.selectedRows);
        std::vector<int> rules = Rows(5);
        ApplyRowMoves(rules, PlanLaunchRuleDrop(dc.target, selected));
        EXPECT_EQ(rules, dc.order) << "drop on " << dc.target;
        // Works out the expected selection instead of listing it: a row must be selected exactly
        // when the rule now in it was dragged. For target 2 with rows 0 and 4, rules 1 and 5 end
        // in rows 1 and 2, so just those two are selected.
        for (size_t i = 0; i < rules.size(); ++i) {
            // Read after the plan has rewritten the flags, so this is the selection at the rule's
            // new row.
            const bool wasDragged = selected[i];
            bool dragged = false;
            // The + 1 turns a starting row into the rule's name.
            for (int r : dc.selectedRows) dragged = dragged || r + 1 == rules[i];
            EXPECT_EQ(wasDragged, dragged) << "drop on " << dc.target << " row " << i;
        }
    }
}

TEST(LaunchRuleDlgPreview, ExampleValuesReplaceTheMacros)
{
    // The example folder ends in a backslash, so a quoted $(Dir) previews with the backslash just
    // before the closing quote. Text without macros passes through unchanged.
    EXPECT_EQ(LaunchRuleDlg::PreviewCommandLine("\"$(Path)\""), "\"c:\\example\\filename.mpg\"");
    EXPECT_EQ(LaunchRuleDlg::PreviewCommandLine("/d \"$(Dir)\" $(FileName)"), "/d \"c:\\example\\\" filename.mpg");
    EXPECT_EQ(LaunchRuleDlg::PreviewCommandLine("plain"), "plain");
}

// ---- The page ----

class LauncherPageTest : public pwtest::DialogTest {
protected:
    // g_Launcher is global and outlives a test, so it is emptied on both sides: no rule comes in
    // from an earlier test and none is left for the next.
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        g_Launcher.Clear();
    }
    void TearDown() override
    {
        g_Launcher.Clear();
        pwtest::DialogTest::TearDown();
    }
    // Rule i lands in row i - 1 with its number as the description, so the page tests can state an
    // order the same way as the headless tables.
    static void AddRules(int n)
    {
        for (int i = 1; i <= n; ++i) {
            LaunchRuleRecord r;
            r.description = std::to_string(i);
            r.search = "rule" + std::to_string(i);
            r.application = "C:\\tools\\viewer" + std::to_string(i) + ".exe";
            r.commandLine = "\"$(Path)\"";
            g_Launcher.Add(r);
        }
    }
    // Reads the rules themselves, whereas Shown reads the list control. Comparing the two shows
    // that the list was refreshed after a change.
    static std::vector<std::string> Descriptions()
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_Launcher.GetCount(); ++i) out.push_back(g_Launcher.Description(i));
        return out;
    }
    static HWND List(DialogDriver& d) { return d.Item(IDC_LAUNCHER_LIST); }
    // Replaces the selection: index -1 addresses all rows and clears them before the given ones
    // are set. The order of rows does not matter, and an empty list leaves nothing selected.
    static void Select(DialogDriver& d, const std::vector<int>& rows)
    {
        HWND list = List(d);
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        for (int r : rows) ListView_SetItemState(list, r, LVIS_SELECTED, LVIS_SELECTED);
    }
    // What the list shows, row by row (asked of the page as the list asks when it draws).
    static std::vector<std::string> Shown(DialogDriver& d)
    {
        HWND list = List(d);
        std::vector<std::string> rows;
        const int count = ListView_GetItemCount(list);
        for (int i = 0; i < count; ++i) {
            // Longer text would be cut to fit, so descriptions compared through Shown have to stay
            // below 64 characters.
            char text[64] = "";
            ListView_GetItemText(list, i, 0, text, sizeof text);
            rows.push_back(text);
        }
        return rows;
    }
    static std::vector<int> SelectedRows(DialogDriver& d)
    {
        std::vector<int> rows;
        HWND list = List(d);
        // The search begins after the index it is given, so -1 starts at the top, and it returns
        // -1 when no selected row is left. The rows therefore come out in ascending order.
        for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    }
    // Presses a page button that opens the rule dialog and runs script there. The dialog
    // is always closed: by the script, or cancelled by RunModal when a check failed.
    static ModalOutcome OnRuleDialog(DialogDriver& page, int buttonId, const std::function<void(DialogDriver&)>& script)
    {
        return RunModal(
            [&] {
                // The rule dialog is modal, so this click does not return until the dialog has
                // closed; the script has to run from the second callback meanwhile. The click
                // yields no result of its own, hence the fixed 0.
                page.Click(buttonId);
                return INT_PTR(0);
            },
            [&](HWND dialog) {
                DialogDriver rule(dialog);
                script(rule);
            });
    }
    // The placeholder makes a file that could not be read show up in the failure message, where an
    // empty string would say nothing.
    std::string XmlFile() const
    {
        std::string text;
        return pwtest::ReadFileBytes(dir / "pellwk.xml", text) ? text : "<missing>";
    }
};

TEST_F(LauncherPageTest, MovesOnThePageFollowTheTable)
{
    AddRules(5);
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        EXPECT_EQ(Shown(d), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        EXPECT_FALSE(d.ApplyEnabled());
        Select(d, {1, 3});
        d.Screenshot("settings_launcher_page");
        // Runs the popup's command on the page directly, so no menu has to be opened and tracked.
        EXPECT_TRUE(RunLauncherCommand(d.Page(), IDM_LAUNCHER_MOVETOP));
        // Rows 1 and 3 held rules 2 and 4, which now lead the list and stay selected. The steps
        // below build on this order and selection.
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"2", "4", "1", "3", "5"}));
        EXPECT_EQ(Shown(d), Descriptions());
        EXPECT_EQ(SelectedRows(d), (std::vector<int>{0, 1}));
        EXPECT_TRUE(d.ApplyEnabled());
        // The first two up change places.
        RunLauncherCommand(d.Page(), IDM_LAUNCHER_MOVEUP);
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"4", "2", "1", "3", "5"}));
        RunLauncherCommand(d.Page(), IDM_LAUNCHER_MOVEBOTTOM);
        // Rules 4 and 2 were the selected pair in rows 0 and 1, and they keep that order at the
        // bottom.
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"1", "3", "5", "4", "2"}));
        EXPECT_EQ(SelectedRows(d), (std::vector<int>{3, 4}));
        Select(d, {0});
        RunLauncherCommand(d.Page(), IDM_LAUNCHER_MOVEDOWN);
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"3", "1", "5", "4", "2"}));
        // Drags whatever is selected, here rule 1, which the move down took to row 1. Row 4 holds
        // rule 2, so rule 1 lands just before it: 3, 5, 4, 1, 2.
        DropLaunchRules(d.Page(), 4);
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"3", "5", "4", "1", "2"}));
        EXPECT_EQ(Shown(d), Descriptions());
        d.Cancel();
    });
    // Cancel does not undo what the page did at once.
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"3", "5", "4", "1", "2"}));
}

TEST_F(LauncherPageTest, DeleteRemovesEverySelectedRule)
{
    AddRules(5);
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        // The rows are apart on purpose: removing row 0 shifts the old row 2 to row 1, so deleting
        // by stale indexes would take the wrong rules. Correct handling leaves 2 and 4.
        Select(d, {0, 2, 4});
        d.Click(IDC_LAUNCHER_DELETE);
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"2", "4"}));
        EXPECT_EQ(Shown(d), Descriptions());
        // The selection must not pass to the rows that moved up, or the second Delete would remove
        // them too.
        EXPECT_TRUE(SelectedRows(d).empty());
        // With nothing selected Delete does nothing.
        d.Click(IDC_LAUNCHER_DELETE);
        EXPECT_EQ(g_Launcher.GetCount(), 2);
        d.Cancel();
    });
}

TEST_F(LauncherPageTest, PropertiesWithNothingSelectedOpensNothing)
{
    AddRules(2);
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        Select(d, {});
        bool opened = false;
        // The script runs only if a dialog appears. It records that and cancels, so an unexpected
        // dialog fails the checks below instead of blocking the test.
        ModalOutcome run = OnRuleDialog(d, IDC_LAUNCHER_PROPERTIES, [&](DialogDriver& rule) {
            opened = true;
            rule.Click(IDCANCEL);
        });
        EXPECT_FALSE(opened);
        EXPECT_FALSE(run.closedByScript);
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
}

TEST_F(LauncherPageTest, NewRuleDefaultsPreviewCancelAndOk)
{
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        // Cancel adds nothing.
        ModalOutcome cancelled = OnRuleDialog(d, IDC_LAUNCHER_CREATE, [&](DialogDriver& rule) {
            EXPECT_EQ(rule.Text(IDC_RULE_DESCRIPTION), "New Rule");
            EXPECT_EQ(rule.Text(IDC_RULE_SEARCH), ".mpg OR .wmv | .avi");
            EXPECT_EQ(rule.Text(IDC_RULE_APPLICATION), "");
            EXPECT_EQ(rule.Text(IDC_RULE_COMMANDLINE), "\"$(Path)\"");
            EXPECT_EQ(rule.Text(IDC_RULE_PREVIEW), "\"c:\\example\\filename.mpg\"");
            EXPECT_FALSE(rule.Checked(IDC_RULE_WAIT));
            EXPECT_FALSE(rule.Checked(IDC_RULE_COMPLETERARS));
            rule.Screenshot("launch_rule_dialog");
            // Edited before Cancel so that there is a change to discard.
            rule.SetText(IDC_RULE_DESCRIPTION, "Never added");
            rule.Click(IDCANCEL);
        });
        EXPECT_TRUE(cancelled.closedByScript);
        EXPECT_EQ(g_Launcher.GetCount(), 0);
        // A cancelled dialog must not mark the sheet as changed; the OK below has to.
        EXPECT_FALSE(d.ApplyEnabled());

        ModalOutcome ok = OnRuleDialog(d, IDC_LAUNCHER_CREATE, [&](DialogDriver& rule) {
            rule.SetText(IDC_RULE_DESCRIPTION, "Videos");
            rule.SetText(IDC_RULE_SEARCH, ".mkv");
            rule.SetText(IDC_RULE_APPLICATION, "C:\\players\\play.exe");
            rule.SetText(IDC_RULE_COMMANDLINE, "/open \"$(Dir)\" $(FileName)");
            // The preview follows every edit.
            EXPECT_EQ(rule.Text(IDC_RULE_PREVIEW), "/open \"c:\\example\\\" filename.mpg");
            rule.SetCheck(IDC_RULE_WAIT, true);
            rule.Click(IDOK);
        });
        EXPECT_TRUE(ok.closedByScript);
        // This is the fixed 0 from OnRuleDialog's opener, not the button that closed the rule
        // dialog.
        EXPECT_EQ(ok.result, 0);
        ASSERT_EQ(g_Launcher.GetCount(), 1);
        EXPECT_EQ(Shown(d), (std::vector<std::string>{"Videos"}));
        EXPECT_TRUE(d.ApplyEnabled());
        // Saves while the sheet stays open. The Cancel after it just closes the sheet, and the
        // checks below read what Apply left behind.
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
    LaunchRuleRecord r;
    ASSERT_TRUE(g_Launcher.Get(0, r));
    EXPECT_EQ(r.description, "Videos");
    EXPECT_EQ(r.search, ".mkv");
    EXPECT_EQ(r.application, "C:\\players\\play.exe");
    EXPECT_EQ(r.commandLine, "/open \"$(Dir)\" $(FileName)");
    EXPECT_TRUE(r.wait);
    EXPECT_FALSE(r.completeRarsOnly);
    // Apply wrote the rules into the settings file.
    const std::string xml = XmlFile();
    // The tags are looked for from this position on, so an equal tag earlier in the file cannot
    // satisfy the checks.
    const size_t section = xml.find("<Launcher>");
    ASSERT_NE(section, std::string::npos) << xml;
    EXPECT_NE(xml.find("<Description>Videos</Description>", section), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Search>.mkv</Search>", section), std::string::npos) << xml;
}

TEST_F(LauncherPageTest, EditingARuleCancelKeepsItOkChangesIt)
{
    AddRules(3);
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        Select(d, {1});
        OnRuleDialog(d, IDC_LAUNCHER_PROPERTIES, [&](DialogDriver& rule) {
            EXPECT_EQ(rule.Text(IDC_RULE_DESCRIPTION), "2");
            EXPECT_EQ(rule.Text(IDC_RULE_SEARCH), "rule2");
            EXPECT_EQ(rule.Text(IDC_RULE_APPLICATION), "C:\\tools\\viewer2.exe");
            rule.SetText(IDC_RULE_DESCRIPTION, "changed");
            // A second field is changed besides the description, and the check after the sheet
            // closes makes sure neither reached the rule.
            rule.SetCheck(IDC_RULE_COMPLETERARS, true);
            // The help page this opens is recorded and compared at the end. The second dialog does
            // not press F1, so exactly one entry is expected.
            rule.F1();
            rule.Click(IDCANCEL);
        });
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_FALSE(d.ApplyEnabled());

        // First means topmost, not first named here: Select sets both rows, and row 0 is the one
        // opened.
        Select(d, {2, 0});   // the first selected row is edited
        OnRuleDialog(d, IDC_LAUNCHER_PROPERTIES, [&](DialogDriver& rule) {
            EXPECT_EQ(rule.Text(IDC_RULE_DESCRIPTION), "1");
            rule.SetText(IDC_RULE_DESCRIPTION, "first, edited");
            rule.SetCheck(IDC_RULE_COMPLETERARS, true);
            rule.Click(IDOK);
        });
        EXPECT_EQ(Shown(d), (std::vector<std::string>{"first, edited", "2", "3"}));
        EXPECT_TRUE(d.ApplyEnabled());
        d.Cancel();
    });
    LaunchRuleRecord r;
    ASSERT_TRUE(g_Launcher.Get(1, r));
    EXPECT_EQ(r.description, "2");
    EXPECT_FALSE(r.completeRarsOnly);
    ASSERT_TRUE(g_Launcher.Get(0, r));
    EXPECT_EQ(r.description, "first, edited");
    // The search text was not touched in the dialog, so OK has to carry it over unchanged.
    EXPECT_EQ(r.search, "rule1");
    EXPECT_TRUE(r.completeRarsOnly);
    EXPECT_EQ(help.Pages(), (std::vector<std::string>{"LaunchRuleEditor.html"}));
}

TEST_F(LauncherPageTest, PopupMenuHoldsTheCommandsInOrder)
{
    // The menu is built without a page or sheet. It is attached to no window, so the test destroys
    // it itself.
    HMENU menu = CreateLauncherMenu();
    ASSERT_NE(menu, nullptr);
    struct Item {
        UINT id;
        const char* text;
    };
    // The entry with id 0 and empty text is the separator. It takes a position of its own, which
    // is why six commands above and below it plus one more make 8 items.
    const Item items[] = {{IDM_LAUNCHER_MOVETOP, "Move To Top"},   {IDM_LAUNCHER_MOVEUP, "Move Up"},
                          {IDM_LAUNCHER_MOVEDOWN, "Move Down"},    {IDM_LAUNCHER_MOVEBOTTOM, "Move To Bottom"},
                          {0, ""},                                 {IDM_LAUNCHER_CREATE, "Create New Rule"},
                          {IDM_LAUNCHER_DELETE, "Delete"},         {IDM_LAUNCHER_PROPERTIES, "Properties"}};
    ASSERT_EQ(GetMenuItemCount(menu), 8);
    for (int i = 0; i < 8; ++i) {
        char text[64] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(GetMenuItemID(menu, i), items[i].id == 0 ? 0u : items[i].id) << i;
        EXPECT_STREQ(text, items[i].text) << i;
    }
    DestroyMenu(menu);
}

TEST_F(LauncherPageTest, TheListFillsThePageWidthAboveTheButtons)
{
    AddRules(1);
    OnSettingsPage(kLauncherTab, [&](DialogDriver& d) {
        RECT page, list, create;
        GetClientRect(d.Page(), &page);
        GetWindowRect(List(d), &list);
        GetWindowRect(d.Item(IDC_LAUNCHER_CREATE), &create);
        // Window rectangles come in screen coordinates, while the page's client rectangle starts
        // at 0, 0. Mapping both into the page makes them comparable; a RECT is passed as its two
        // corner points, hence the 2.
        MapWindowPoints(nullptr, d.Page(), reinterpret_cast<POINT*>(&list), 2);
        MapWindowPoints(nullptr, d.Page(), reinterpret_cast<POINT*>(&create), 2);
        EXPECT_EQ(list.left, 0);
        EXPECT_EQ(list.right, page.right);
        // The list ends 5 pixels above the button row, whatever the page's height.
        EXPECT_EQ(list.bottom, create.top - 5);
        d.Cancel();
    });
}

// The open dialog's folder, read while it is open; then it is closed with the name typed
// into its file field (empty: Cancel).
struct OpenDialogRun {
    // Stays empty when no dialog appeared, so tests check opened as well.
    std::string folder;
    bool opened = false;
};

// Presses Browse in the rule dialog and answers the file dialog that opens on top of it. The click
// blocks until that dialog has closed, so the result is complete on return.
OpenDialogRun BrowseFromRule(DialogDriver& rule, const std::string& typed)
{
    OpenDialogRun seen;
    RunModal(
        [&] {
            rule.Click(IDC_RULE_BROWSE);
            return INT_PTR(0);
        },
        [&](HWND open) {
            seen.opened = true;
            char folder[MAX_PATH] = "";
            // Asked before the dialog is answered, since the window that knows the folder is gone
            // afterwards.
            SendMessageA(open, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
            seen.folder = folder;
            if (typed.empty()) {
                // Posted, not sent, so the callback returns before the dialog handles the Cancel.
                PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // The file name field: a combo box in the explorer-style dialog, else an edit.
            SetDlgItemTextA(open, GetDlgItem(open, 1148) ? 1148 : 1152, typed.c_str());
            // The same message a real click on the OK button sends, with the button's handle as
            // lParam.
            SendMessageA(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(open, IDOK)));
        });
    return seen;
}

// Folder sources differ on whether they end in a backslash, so both sides of a comparison go
// through this. An empty string is left as it is.
std::string NoSlash(std::string folder)
{
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

TEST_F(LauncherPageTest, BrowseOpensAtTheApplicationsFolderOrProgramFiles)
{
    // The system folder and its notepad.exe give a real folder to open at and a real file to
    // choose, without the test creating either.
    char systemFolder[MAX_PATH] = "";
    ASSERT_GT(GetSystemDirectoryA(systemFolder, MAX_PATH), 0u);
    const std::string system = NoSlash(systemFolder);
    const std::string notepad = system + "\\notepad.exe";
    LaunchRule rule;
    rule.Application = notepad;
    // The dialog is given the rule's address, so the rule is declared first and outlives it.
    LaunchRuleDlg dialog(&rule);
    // Runs the dialog on its own, without the sheet, so run.result is what DoModal returned.
    ModalOutcome run = RunModal([&] { return dialog.DoModal(nullptr); },
                                [&](HWND window) {
                                    DialogDriver d(window);
                                    // An empty name makes the helper cancel, so this run just
                                    // reads the starting folder, which must be that of the rule's
                                    // application.
                                    OpenDialogRun cancelled = BrowseFromRule(d, "");
                                    EXPECT_TRUE(cancelled.opened);
                                    // Windows paths ignore case, and the dialog may report another
                                    // spelling than the API did.
                                    EXPECT_EQ(_stricmp(NoSlash(cancelled.folder).c_str(), system.c_str()), 0)
                                        << cancelled.folder;
                                    EXPECT_EQ(d.Text(IDC_RULE_APPLICATION), notepad);

                                    // With no application there is no folder to start from, so the
                                    // next Browse has to fall back to Program Files.
                                    d.SetText(IDC_RULE_APPLICATION, "");
                                    // A full path typed as the name is accepted from whatever
                                    // folder the dialog shows, so notepad can be chosen while it
                                    // stands in Program Files.
                                    OpenDialogRun chosen = BrowseFromRule(d, notepad);
                                    EXPECT_TRUE(chosen.opened);
                                    EXPECT_EQ(_stricmp(NoSlash(chosen.folder).c_str(),
                                                       NoSlash(ExpandPathMacros("$(ProgramFiles)")).c_str()),
                                              0)
                                        << chosen.folder;
                                    EXPECT_EQ(_stricmp(d.Text(IDC_RULE_APPLICATION).c_str(), notepad.c_str()), 0)
                                        << d.Text(IDC_RULE_APPLICATION);
                                    d.Click(IDCANCEL);
                                });
    EXPECT_TRUE(run.closedByScript);
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(rule.Application, notepad);   // Cancel stored nothing
}

} // namespace
