// The group list editor on a real display with a "masterlist.txt" fixture: the typing
// pause of the filter, an invalid search, adding, the editor flags, deleting with a
// session's refusal, Save As and OK, a header click, a failed save, a late command, and
// the layout at two sizes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/lists/CCommonSave.h"
#include "dialogs/lists/CGLGroups.h"
#include "dialogs/res/ListDialogIds.h"
#include "headers/GroupList.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"
#include "support/PlainServerList.h"

namespace {

// Runs the modal window and then lets the driver's check for a window left open (half a
// second after each script) pass, so it never lands on the next test's window.
pwtest::ModalOutcome RunModalSettled(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script)
{
    pwtest::ModalOutcome outcome = pwtest::RunModal(open, script);
    // The check comes half a second after the script, so 800 ms leaves 300 ms to spare.
    pwtest::PumpFor(800);
    return outcome;
}

// Tests pick master rows by their place here: row 0 is alt.binaries.pictures and row 2 is
// alt.test.
const char kMaster[] =
    "alt.binaries.pictures 100 1 y\r\n"
    "alt.binaries.sounds 200 5 y\r\n"
    "alt.test 10 1 y\r\n"
    "comp.lang.c 3000 2000 y\r\n"
    "pellwick.test 7 1 y\r\n";

// The paths the next file dialogs answer with, in turn; an empty one cancels.
std::vector<std::string> gAnswers;
// The path each file dialog was opened with, in order; its size is the number of dialogs asked
// for.
std::vector<std::string> gAsked;

// Stands in for the file dialog. It notes the proposed path first, then uses up one answer: an
// empty one returns false as a cancel, any other is written to the path and returns true. With no
// answers left it also cancels, so an unplanned dialog cannot block the test.
bool AnswerDialog(std::string& path, const char*, bool)
{
    gAsked.push_back(path);
    if (gAnswers.empty() || gAnswers.front().empty()) {
        if (!gAnswers.empty())
            gAnswers.erase(gAnswers.begin());
        return false;
    }
    path = gAnswers.front();
    gAnswers.erase(gAnswers.begin());
    return true;
}

int ViewCount(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, LVM_GETITEMCOUNT, 0, 0));
}

// Reads the first column. The buffer holds 255 characters and the terminator; a longer text would
// be cut.
std::string RowText(HWND dialog, int id, int row)
{
    char text[256] = {};
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendDlgItemMessageA(dialog, id, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Makes the selection exactly the given rows. Item -1 addresses the whole list, so the first
// message, with an empty state under the selected mask, clears what was selected before the rows
// are set one by one.
void Select(HWND dialog, int id, const std::vector<int>& rows)
{
    HWND view = GetDlgItem(dialog, id);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageA(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int r : rows)
        SendMessageA(view, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
}

// Joins the names in list order, so one comparison checks both the content and the order.
std::string Names(const CGroupList& list)
{
    std::string out;
    for (CGroup* g = list.GetHead(); g; g = g->m_next)
        out += std::string(out.empty() ? "" : ",") + g->GetName();
    return out;
}

// Each group starts with next article 50, the number the read-back test expects for a group it did
// not reset.
void Fill(CGroupList& list, const std::vector<const char*>& names)
{
    for (const char* n : names)
        list.Add(new CGroup(n, ArticleNumber(50), "", "", "", ""));
}

// Gives each test an editor whose list folders both point at the test directory, with file dialogs
// answered from the queue. Run opens the editor on the fixture's list, and boxes shown on the way
// are counted in the base fixture's recorder.
class GroupListEditorTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "masterlist.txt", kMaster));
        editor.m_masterListFolder = dir.Path();
        editor.m_groupListFolder = dir.Path();
        // The queues are globals and outlast a test, so leftovers from the one before must go.
        gAnswers.clear();
        gAsked.clear();
        previousHook = CCommonSave::SetDialogHook(AnswerDialog);
    }
    void TearDown() override
    {
        // The hook is global too; the earlier one is put back so that later tests do not get these
        // answers.
        CCommonSave::SetDialogHook(previousHook);
        DialogTest::TearDown();
    }
    // Opens the editor modally and hands the script a driver for its window. The script starts
    // only after the first filter run, because before that the master view may still be empty and
    // row numbers would mean nothing.
    pwtest::ModalOutcome Run(uint32_t flags, const std::function<void(pwtest::DialogDriver&)>& script)
    {
        return RunModalSettled([&] { return editor.Create(&list, nullptr, flags); },
                                [&](HWND window) {
                                    pwtest::DialogDriver d(window);
                                    // The first tick fills the master view with every name.
                                    ASSERT_TRUE(pwtest::PumpUntil([&] { return editor.GetFilterRuns() >= 1; },
                                                                  60000));
                                    script(d);
                                });
    }
    CGLGroups editor;
    CGroupList list;
    CCommonSave::DialogHook previousHook = nullptr;
};

TEST_F(GroupListEditorTest, TypingRefiltersOnceAfterThePauseAndAnInvalidSearchKeepsTheView)
{
    Run(CGLGroups::kShowCancel, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        EXPECT_EQ(ViewCount(w, IDC_GLE_MASTER), 5);
        // Runs are counted from here, since the fill at the start has already raised the counter.
        int before = editor.GetFilterRuns();
        d.SetText(IDC_GLE_SEARCH, "binaries");
        // A tick straight after the keystroke is inside the pause: nothing is filtered.
        SendMessageA(w, WM_TIMER, 1, 0);
        EXPECT_EQ(editor.GetFilterRuns(), before);
        // A second change inside the pause: the two edits together may cause only one run.
        d.SetText(IDC_GLE_SEARCH, "pictures");
        SendMessageA(w, WM_TIMER, 1, 0);
        EXPECT_EQ(editor.GetFilterRuns(), before);
        ASSERT_TRUE(pwtest::PumpUntil([&] { return editor.GetFilterRuns() > before; }, 60000));
        // Leaves time for a surplus second run to show itself before the exact count is checked.
        pwtest::PumpFor(600);
        EXPECT_EQ(editor.GetFilterRuns(), before + 1);
        EXPECT_EQ(ViewCount(w, IDC_GLE_MASTER), 1);
        EXPECT_EQ(RowText(w, IDC_GLE_MASTER, 0), "alt.binaries.pictures");

        // The open parenthesis is never closed, so the search is not a valid pattern. The run
        // counter still goes up, which gives the test something to wait for, while the view keeps
        // its one row from "pictures".
        d.SetText(IDC_GLE_SEARCH, "(binaries");
        ASSERT_TRUE(pwtest::PumpUntil([&] { return editor.GetFilterRuns() > before + 1; }, 60000));
        EXPECT_EQ(ViewCount(w, IDC_GLE_MASTER), 1);
        EXPECT_EQ(RowText(w, IDC_GLE_MASTER, 0), "alt.binaries.pictures");
        d.Click(IDCANCEL);
    });
}

TEST_F(GroupListEditorTest, AddingASubscribedGroupLeavesOne)
{
    // alt.test is subscribed from the start, so adding it again with one new group must give two
    // rows, not three.
    Fill(list, {"alt.test"});
    pwtest::ModalOutcome run = Run(0, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        Select(w, IDC_GLE_MASTER, {0, 2});   // alt.binaries.pictures, alt.test
        d.Click(IDC_GLE_ADD);
        EXPECT_EQ(ViewCount(w, IDC_GLE_SUBSCRIBED), 2);
        d.Screenshot("group_list_editor");
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    // The group that was there keeps its place and the new one goes to the end.
    EXPECT_EQ(Names(list), "alt.test,alt.binaries.pictures");
}

TEST_F(GroupListEditorTest, NoDeleteFlagDisablesDeleteAndGreysTheMenu)
{
    Fill(list, {"a.b", "c.d"});
    Run(CGLGroups::kNoDelete, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        EXPECT_FALSE(d.Enabled(IDC_GLE_DELETE));
        // Cancel is hidden because this run does not pass kShowCancel.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, IDCANCEL)));
        HMENU menu = editor.BuildContextMenu(GetDlgItem(w, IDC_GLE_SUBSCRIBED));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(GetMenuState(menu, IDM_GLE_DELETE, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(GetMenuState(menu, IDM_GLE_DELETE_DUPLICATES, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(GetMenuState(menu, IDM_GLE_SAVE_AS, MF_BYCOMMAND) & MF_GRAYED);
        // The menu built by the editor belongs to the caller, who has to destroy it.
        DestroyMenu(menu);
        // Over the master view the menu has neither moves nor Delete.
        menu = editor.BuildContextMenu(GetDlgItem(w, IDC_GLE_MASTER));
        // GetMenuState returns -1 for an item that is not in the menu, which is different from an
        // item that is there but greyed.
        EXPECT_EQ(GetMenuState(menu, IDM_GLE_DELETE, MF_BYCOMMAND), static_cast<UINT>(-1));
        EXPECT_EQ(GetMenuState(menu, IDM_GLE_MOVE_TOP, MF_BYCOMMAND), static_cast<UINT>(-1));
        EXPECT_NE(GetMenuState(menu, IDM_GLE_MASTER_DESCRIPTION, MF_BYCOMMAND), static_cast<UINT>(-1));
        DestroyMenu(menu);
        Select(w, IDC_GLE_SUBSCRIBED, {0});
        // Sent straight to the window, the command does not pass through the disabled button, so
        // the handler itself has to honour the flag.
        SendMessageA(w, WM_COMMAND, IDM_GLE_DELETE, 0);
        EXPECT_EQ(ViewCount(w, IDC_GLE_SUBSCRIBED), 2);
        d.Click(IDOK);
    });
    EXPECT_EQ(Names(list), "a.b,c.d");
}

// Answers false, meaning "keep it", for the one group passed as context, and true for the others.
bool RefuseCurrent(CGroup* group, void* context)
{
    return group != static_cast<CGroup*>(context);
}

TEST_F(GroupListEditorTest, SessionRefusalDeletesTheOthersAndShowsOneBox)
{
    Fill(list, {"a.one", "b.current", "c.three", "d.four"});
    // The context is the pointer to row 1, b.current. It stays valid because that group is the one
    // that is never deleted.
    editor.SetMayDelete(RefuseCurrent, list.GetAt(1));
    std::string path = dir / "session.lst";
    editor.m_currentPath = path;
    pwtest::ModalOutcome run = Run(CGLGroups::kAskBeforeDelete, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        HMENU menu = editor.BuildContextMenu(GetDlgItem(w, IDC_GLE_SUBSCRIBED));
        // With this flag the duplicates item is left out of the menu, where kNoDelete greys it.
        EXPECT_EQ(GetMenuState(menu, IDM_GLE_DELETE_DUPLICATES, MF_BYCOMMAND), static_cast<UINT>(-1));
        DestroyMenu(menu);
        // Rows 0 and 2 go and row 1 is refused, so two of the four remain: b.current and the
        // unselected d.four.
        Select(w, IDC_GLE_SUBSCRIBED, {0, 1, 2});
        d.Click(IDC_GLE_DELETE);
        EXPECT_EQ(ViewCount(w, IDC_GLE_SUBSCRIBED), 2);
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(Names(list), "b.current,d.four");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "One or more groups were not deleted because they were in use.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Delete Newsgroups");
    // OK with 0x40 only closes: no file is written.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(GroupListEditorTest, NewListAsksForANameAndAfterSaveAsOkSavesWithoutAsking)
{
    std::string first = dir / "first.lst";
    std::string second = dir / "second.lst";
    // The second target must exist beforehand, or Save As would have nothing to ask about.
    ASSERT_TRUE(pwtest::WriteFileBytes(second, "old"));
    editor.m_chosenPath = "Untitled.lst";
    Fill(list, {"alt.test"});
    boxes.SetAnswer(IDYES);
    // One answer per dialog: the first OK is cancelled, the first Save As gets a new file, the
    // second Save As gets the existing one.
    gAnswers = {"", first, second};
    pwtest::ModalOutcome run = Run(0x16, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, IDCANCEL)));
        char title[64] = {};
        GetWindowTextA(w, title, sizeof title);
        // The title stays empty until the list has a file.
        EXPECT_STREQ(title, "");
        // OK asks for a name; a cancelled dialog keeps the editor open.
        d.Click(IDOK);
        EXPECT_TRUE(IsWindow(w));
        ASSERT_EQ(gAsked.size(), 1u);
        // The proposed path is the group list folder joined with the chosen name.
        EXPECT_EQ(gAsked[0], dir / "Untitled.lst");
        SendMessageA(w, WM_COMMAND, IDM_GLE_SAVE_AS, 0);
        GetWindowTextA(w, title, sizeof title);
        EXPECT_STREQ(title, "first.lst");
        // Save As over an existing file asks before replacing it.
        SendMessageA(w, WM_COMMAND, IDM_GLE_SAVE_AS, 0);
        // The only box so far, so saving to the new first file asked nothing.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Save As");
        EXPECT_EQ(boxes.Boxes()[0].text, "\"" + second + "\" already exists.\n\nDo you want to replace it?");
        // Added after the last Save As. It can be in the file read back below only if OK wrote the
        // list again.
        list.Add(new CGroup("added.after", ArticleNumber(1), "", "", "", ""));
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(gAsked.size(), 3u);   // OK after Save As asked nothing
    CGroupList back;
    ASSERT_EQ(back.Load(second.c_str(), false), DataFileStatus::Read);
    EXPECT_EQ(Names(back), "alt.test,added.after");
    EXPECT_EQ(editor.m_currentPath, second);
}

// Runs a sort, a move and a pointer reset in one session, then loads the file to check that OK
// stored all three. The steps build on each other, since each selection uses the row order the
// step before left behind.
TEST_F(GroupListEditorTest, EditsReadBackFromTheListFileWithResetPointers)
{
    std::string path = dir / "edit.lst";
    Fill(list, {"c.third", "a.first", "b.second"});
    // 900 differs from both the 50 of the other groups and the 0 of a reset, so the outcomes
    // cannot be confused.
    list.GetAt(0)->m_nextArticle = 900;
    list.GetAt(0)->m_highestScanned = 900;
    ASSERT_TRUE(list.Save(path.c_str(), CGroupList::kCommitHighestScanned));
    editor.m_currentPath = path;
    Run(CGLGroups::kSaveOnOK, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        char title[64] = {};
        GetWindowTextA(w, title, sizeof title);
        EXPECT_STREQ(title, "edit.lst");
        // A click on the column header sorts the groups by name.
        NMLISTVIEW click = {};
        // Built by hand as the list view would send it: the control, its id and the clicked
        // column.
        click.hdr.hwndFrom = GetDlgItem(w, IDC_GLE_SUBSCRIBED);
        click.hdr.idFrom = IDC_GLE_SUBSCRIBED;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = 0;
        SendMessageA(w, WM_NOTIFY, IDC_GLE_SUBSCRIBED, reinterpret_cast<LPARAM>(&click));
        EXPECT_EQ(RowText(w, IDC_GLE_SUBSCRIBED, 0), "a.first");
        EXPECT_EQ(RowText(w, IDC_GLE_SUBSCRIBED, 2), "c.third");
        // Rows 0 and 2 to the top keep their order; then c.third's pointer is reset.
        Select(w, IDC_GLE_SUBSCRIBED, {0, 2});
        // After the sort the rows are a, b, c. Moving rows 0 and 2 to the top gives a, c, b, which
        // puts c.third in row 1 for the reset.
        SendMessageA(w, WM_COMMAND, IDM_GLE_MOVE_TOP, 0);
        EXPECT_EQ(RowText(w, IDC_GLE_SUBSCRIBED, 1), "c.third");
        Select(w, IDC_GLE_SUBSCRIBED, {1});
        SendMessageA(w, WM_COMMAND, IDM_GLE_RESET_POINTER, 0);
        d.Click(IDOK);
    });
    CGroupList back;
    ASSERT_EQ(back.Load(path.c_str(), false), DataFileStatus::Read);
    EXPECT_EQ(Names(back), "a.first,c.third,b.second");
    // A reset stores 0 as the next article; the untouched a.first still has its 50.
    EXPECT_EQ(back.GetAt(1)->m_nextArticle.Value(), 0u);
    EXPECT_EQ(back.GetAt(0)->m_nextArticle.Value(), 50u);
}

TEST_F(GroupListEditorTest, AFailedSaveIsShownAndKeepsTheEditorOpen)
{
    // A folder that does not exist cannot take the file, as a read-only one cannot.
    std::string path = dir / "missing\\folder\\list.lst";
    editor.m_currentPath = path;
    Fill(list, {"alt.test"});
    // Noted while the script runs, because the window is gone once Run returns.
    bool stayed = false;
    pwtest::ModalOutcome run = Run(CGLGroups::kSaveOnOK | CGLGroups::kShowCancel, [&](pwtest::DialogDriver& d) {
        d.Click(IDOK);
        stayed = IsWindow(d.Window()) != FALSE;
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Group List Editor");
        // The message has to name the file that could not be written.
        EXPECT_NE(boxes.Boxes()[0].text.find(path), std::string::npos);
        EXPECT_TRUE(boxes.Boxes()[0].type & MB_ICONERROR);
        // The failed save left the editor open, so the script must close it; the result is then
        // IDCANCEL and not IDOK.
        d.Click(IDCANCEL);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(run.result, IDCANCEL);
}

TEST_F(GroupListEditorTest, ACommandAfterTheEndIsIgnored)
{
    Fill(list, {"a.b"});
    HWND window = nullptr;
    Run(CGLGroups::kShowCancel, [&](pwtest::DialogDriver& d) {
        window = d.Window();
        Select(window, IDC_GLE_SUBSCRIBED, {0});
        d.Click(IDCANCEL);
        // Still a window until its loop ends: a late Delete must not reach the list.
        SendMessageA(window, WM_COMMAND, IDC_GLE_DELETE, 0);
        // A late OK is sent as well; neither command may change the list or show a box.
        SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Names(list), "a.b");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(GroupListEditorTest, ControlsFollowTheEdgesAtTwoSizes)
{
    Fill(list, {"alt.binaries.pictures", "alt.test"});
    Run(CGLGroups::kShowCancel, [&](pwtest::DialogDriver& d) {
        HWND w = d.Window();
        d.Screenshot("group_list_editor_small");
        RECT okBefore, masterBefore;
        GetWindowRect(GetDlgItem(w, IDOK), &okBefore);
        GetWindowRect(GetDlgItem(w, IDC_GLE_MASTER), &masterBefore);
        RECT wr;
        GetWindowRect(w, &wr);
        // Grows the window by 200 by 120 without moving it, so the screen positions taken before
        // and after can be subtracted directly.
        SetWindowPos(w, nullptr, 0, 0, wr.right - wr.left + 200, wr.bottom - wr.top + 120, SWP_NOMOVE | SWP_NOZORDER);
        // The window manager's size reaches the dialog as WM_SIZE in its own time.
        ASSERT_TRUE(pwtest::PumpUntil([&] {
            RECT ok;
            GetWindowRect(GetDlgItem(w, IDOK), &ok);
            return ok.left != okBefore.left;
        }, 60000));
        RECT okAfter, masterAfter;
        GetWindowRect(GetDlgItem(w, IDOK), &okAfter);
        GetWindowRect(GetDlgItem(w, IDC_GLE_MASTER), &masterAfter);
        // OK follows the right edge but keeps its height in the window, while the master list
        // takes up the whole growth in both directions.
        EXPECT_EQ(okAfter.left - okBefore.left, 200);
        EXPECT_EQ(okAfter.top - okBefore.top, 0);
        EXPECT_EQ((masterAfter.right - masterAfter.left) - (masterBefore.right - masterBefore.left), 200);
        EXPECT_EQ((masterAfter.bottom - masterAfter.top) - (masterBefore.bottom - masterBefore.top), 120);
        d.Screenshot("group_list_editor_large");
        d.Click(IDCANCEL);
    });
}

std::string gOfferedPath;
// Answers for the owner of open files: it records the offered path and returns the flag behind the
// context, where true means that the file is taken over.
bool TakeOver(const char* path, void* context)
{
    gOfferedPath = path ? path : "";
    return *static_cast<bool*>(context);
}

TEST_F(GroupListEditorTest, OpenFirstOffersTheFileToItsOwnerAndLoadsIt)
{
    std::string path = dir / "existing.lst";
    {
        // Saved from a list of its own, so the names found later can only have come from the file.
        CGroupList saved;
        Fill(saved, {"x.one", "y.two"});
        ASSERT_TRUE(saved.Save(path.c_str(), CGroupList::kCommitHighestScanned));
    }
    bool takes = true;
    editor.SetAlreadyOpen(TakeOver, &takes);
    gAnswers = {path};
    // Called without a script: the owner takes the file, so Create returns at once and no window
    // has to be closed. The list stays empty.
    EXPECT_EQ(editor.Create(&list, nullptr, 0x9C), IDCANCEL);
    EXPECT_EQ(gOfferedPath, path);
    EXPECT_EQ(list.GetCount(), 0);

    // The editor holds a pointer to this flag, so changing it is enough to make the owner decline.
    takes = false;
    gAnswers = {path};
    std::string title;
    pwtest::ModalOutcome run = Run(0x9C, [&](pwtest::DialogDriver& d) {
        char text[64] = {};
        GetWindowTextA(d.Window(), text, sizeof text);
        title = text;
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(title, "existing.lst");
    EXPECT_EQ(Names(list), "x.one,y.two");
    EXPECT_EQ(editor.m_currentPath, path);

    // A file that is not a group list is reported and nothing opens.
    std::string bad = dir / "bad.lst";
    ASSERT_TRUE(pwtest::WriteFileBytes(bad, "not a list"));
    gAnswers = {bad};
    CGroupList other;
    EXPECT_EQ(editor.Create(&other, nullptr, 0x08), IDCANCEL);
    // The first box of the whole test, so neither earlier open showed one.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The file could not be loaded");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Group List Editor");
}

} // namespace
