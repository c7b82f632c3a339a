// The group list and newsgroup property dialogs on a real display: the round trip of every
// field into the ".lst" file, Cancel, the masked password that never stands in the file in
// clear, and OK leaving neither the old nor the new clear password in freed memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <string>

#include "dialogs/lists/GroupProperties.h"
#include "dialogs/res/ListDialogIds.h"
#include "headers/GroupList.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"

namespace {

// Runs the modal window and then lets the driver's check for a window left open (half a
// second after each script) pass, so it never lands on the next test's window.
pwtest::ModalOutcome RunModalSettled(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script)
{
    pwtest::ModalOutcome outcome = pwtest::RunModal(open, script);
    pwtest::PumpFor(800);
    return outcome;
}

// Searched in every block freed through operator delete while set.
const char* gWatched = nullptr;
// Number of freed blocks that held the watched text; set back to zero before each measured step.
int gFreedWithPassword = 0;

// Looks through the whole block, not just up to a terminator, so text left behind a shortened
// string is found too. It allocates nothing itself, and does nothing for a null block or while no
// text is watched.
void SearchFreedBlock(void* block)
{
    if (!block || !gWatched)
        return;
    const char* bytes = static_cast<const char*>(block);
    // _msize works here because the operator new below takes its blocks from malloc.
    size_t size = _msize(block);
    size_t length = std::strlen(gWatched);
    if (size >= length && std::search(bytes, bytes + size, gWatched, gWatched + length) != bytes + size)
        ++gFreedWithPassword;
}

} // namespace

// Replaces the global operator for the whole test program. The search must come before the free,
// after which the bytes may no longer be read.
__attribute__((noinline)) void operator delete(void* block) noexcept
{
    SearchFreedBlock(block);
    std::free(block);
}

// The compiler may call this sized form instead, so it has to search as well or some blocks would
// go unseen.
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept
{
    SearchFreedBlock(block);
    std::free(block);
}

// Paired with the deletes above, which use free. A size of 0 becomes 1, because malloc(0) may
// return null and operator new must not.
__attribute__((noinline)) void* operator new(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

namespace {

class GroupPropertiesTest : public pwtest::DialogTest {};

TEST_F(GroupPropertiesTest, ListPropertiesRoundTripIntoTheFile)
{
    // Only the names matter here. They are written out of order, and the chain box is expected to
    // list them sorted.
    for (const char* name : {"b.lst", "a.lst", "c.lst"})
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / name, "x"));
    CGroupList list;
    list.m_server = "old.example";
    list.m_port = 563;
    list.SetNextListName("b.lst");
    CGLED dialog;
    dialog.m_groupListFolder = dir.Path();
    std::vector<std::string> chain;
    pwtest::ModalOutcome run = RunModalSettled([&] { return dialog.DoModal(&list, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        EXPECT_EQ(d.Text(IDC_GLP_SERVER), "old.example");
        EXPECT_EQ(d.Text(IDC_GLP_PORT), "563");
        EXPECT_EQ(d.Text(IDC_GLP_CHAIN), "b.lst");
        EXPECT_TRUE(d.Style(IDC_GLP_PASSWORD) & ES_PASSWORD);
        chain = d.ComboItems(IDC_GLP_CHAIN);
        d.SetText(IDC_GLP_SERVER, "news.example");
        // Emptying the port stores 0 and does not keep the old 563.
        d.SetText(IDC_GLP_PORT, "");
        d.SetText(IDC_GLP_USER, "reader");
        d.SetText(IDC_GLP_PASSWORD, "Sekrit-Pass-Word-99");
        d.SetText(IDC_GLP_SEARCH, "pictures");
        d.SetText(IDC_GLP_FILTER, "sounds");
        d.SetText(IDC_GLP_FOLDER, "$(MyDocuments)Files");
        d.SetText(IDC_GLP_CHAIN, "");
        d.SetCheck(IDC_GLP_SUBFOLDERS, true);
        d.Screenshot("group_list_properties");
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(chain, (std::vector<std::string>{"a.lst", "b.lst", "c.lst"}));
    std::string path = dir / "props.lst";
    ASSERT_TRUE(list.Save(path.c_str(), CGroupList::kCommitHighestScanned));
    // Loaded into a fresh list, so the values compared come from the file and not from memory.
    CGroupList back;
    ASSERT_EQ(back.Load(path.c_str(), false), DataFileStatus::Read);
    EXPECT_EQ(back.m_server, "news.example");
    EXPECT_EQ(back.m_port, 0u);
    EXPECT_EQ(back.m_user, "reader");
    EXPECT_EQ(back.m_password, "Sekrit-Pass-Word-99");
    EXPECT_STREQ(back.m_search.GetText(), "pictures");
    EXPECT_STREQ(back.m_filter.GetText(), "sounds");
    EXPECT_EQ(back.m_folder, "$(MyDocuments)Files");
    EXPECT_STREQ(back.GetNextListName(), "");
    EXPECT_EQ(back.m_createSubfolders, 1u);
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, bytes));
    // The load above gave the password back whole, yet its clear text must not occur anywhere in
    // the file's bytes.
    EXPECT_EQ(bytes.find("Sekrit-Pass-Word-99"), std::string::npos);
}

// Both dialogs get changed fields and are then cancelled; the list and the group must keep the
// values they had.
TEST_F(GroupPropertiesTest, CancelChangesNothing)
{
    CGroupList list;
    list.m_server = "keep.example";
    CGroup group("alt.test", ArticleNumber(40), "s", "f", "folder", "");
    CGLED lists;
    pwtest::ModalOutcome run = RunModalSettled([&] { return lists.DoModal(&list, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_GLP_SERVER, "changed");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(list.m_server, "keep.example");
    CGRED groups;
    run = RunModalSettled([&] { return groups.DoModal(&group, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_GRP_NEXT, "7");
        d.SetText(IDC_GLP_FOLDER, "elsewhere");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(group.m_nextArticle.Value(), 40u);
    EXPECT_EQ(group.m_folder, "folder");
}

TEST_F(GroupPropertiesTest, NewsgroupPropertiesShowAndStoreTheGroup)
{
    CGroup group("alt.binaries.pictures", ArticleNumber(40), "old search", "", "", "");
    std::string title;
    // The dialog object is a temporary that lives until DoModal returns; the results are stored in
    // the group.
    pwtest::ModalOutcome run = RunModalSettled([&] { return CGRED().DoModal(&group, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        char text[128] = {};
        GetWindowTextA(w, text, sizeof text);
        title = text;
        EXPECT_EQ(d.Text(IDC_GRP_NEXT), "40");
        EXPECT_EQ(d.Text(IDC_GLP_SEARCH), "old search");
        d.SetText(IDC_GLP_SEARCH, "jpg");
        d.SetText(IDC_GLP_FILTER, "small");
        d.SetText(IDC_GLP_FOLDER, "D:\\Pics");
        d.SetText(IDC_GRP_NEXT, "1000");
        d.Screenshot("newsgroup_properties");
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(title, "alt.binaries.pictures");
    EXPECT_STREQ(group.m_search.GetText(), "jpg");
    EXPECT_STREQ(group.m_filter.GetText(), "small");
    EXPECT_EQ(group.m_folder, "D:\\Pics");
    EXPECT_EQ(group.m_nextArticle.Value(), 1000u);
    // Typing a new next article also sets the two numbers derived from it: 1000 gives 1000 scanned
    // and 999 downloaded.
    EXPECT_EQ(group.m_highestScanned.Value(), 1000u);
    EXPECT_EQ(group.m_highestDownloaded.Value(), 999u);
}

// A "Next Article" past 64 bits once wrapped (2^64 became 0, a group read again from its
// start): OK refuses it with the field's box, the dialog stays open and nothing is stored
// until a number that fits is typed.
TEST_F(GroupPropertiesTest, NextArticlePastSixtyFourBitsIsRefused)
{
    CGroup group("alt.binaries.pictures", ArticleNumber(40), "old search", "", "", "");
    pwtest::MessageBoxRecorder boxes;
    std::string searchAfterRefusal;
    pwtest::ModalOutcome run = RunModalSettled([&] { return CGRED().DoModal(&group, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        // Changed before the refused OK, to show that a refusal does not store the other fields
        // either.
        d.SetText(IDC_GLP_SEARCH, "jpg");
        d.SetText(IDC_GRP_NEXT, "18446744073709551616");
        d.Click(IDOK);
        // Read between the two OKs, while the dialog is still open.
        searchAfterRefusal = group.m_search.GetText() ? group.m_search.GetText() : "";
        EXPECT_EQ(GetFocus(), GetDlgItem(w, IDC_GRP_NEXT));
        d.SetText(IDC_GRP_NEXT, "77");
        d.Click(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    // One box for two OKs: the 77 was accepted silently.
    ASSERT_EQ(boxes.Count(), 1u);
    // The box names the highest number allowed, 2^64 - 2, because all ones stands for "no number".
    EXPECT_NE(boxes.Boxes()[0].text.find("18446744073709551614"), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(searchAfterRefusal, "old search");
    EXPECT_EQ(group.m_nextArticle.Value(), 77u);
    EXPECT_STREQ(group.m_search.GetText(), "jpg");
}

TEST_F(GroupPropertiesTest, OkLeavesNoClearPasswordInFreedMemory)
{
    // Longer than a string's inner buffer, so every copy lives on the heap. The search
    // skips the first characters, which a freed block's own bookkeeping may overwrite.
    const std::string oldPassword = "Old-Watched-Password-4711-abc";
    const std::string newPassword = "New-Watched-Password-0815-xyz";
    CGroupList list;
    list.m_password = oldPassword;
    CGLED dialog;
    int hitsOld = 0;
    int hitsNew = 0;
    RunModalSettled([&] { return dialog.DoModal(&list, nullptr); }, [&](HWND w) {
        pwtest::DialogDriver d(w);
        d.SetText(IDC_GLP_PASSWORD, newPassword);
        // Both tails are made before the watch begins. They differ in their last characters, so a
        // hit on one password is not counted for the other.
        std::string oldTail = oldPassword.substr(4);
        std::string newTail = newPassword.substr(4);
        gFreedWithPassword = 0;
        gWatched = oldTail.c_str();
        // SendMessage returns only after the handler has finished, so the count read next covers
        // all that this OK freed.
        SendMessageA(w, WM_COMMAND, IDOK, 0);
        hitsOld = gFreedWithPassword;
        gFreedWithPassword = 0;
        gWatched = newTail.c_str();
        SendMessageA(w, WM_COMMAND, IDOK, 0);
        hitsNew = gFreedWithPassword;
        // The watch must end before the tails go out of scope, or freeing them would count as a
        // hit and leave the pointer dangling.
        gWatched = nullptr;
    });
    // Shows that OK really stored the new password, without which zero hits would prove little.
    EXPECT_EQ(list.m_password, newPassword);
    EXPECT_EQ(hitsOld, 0);
    EXPECT_EQ(hitsNew, 0);
}

} // namespace
