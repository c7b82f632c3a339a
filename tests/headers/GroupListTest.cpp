/*
 * Exercises CGroupList: loading files of versions 2 to 12, saving version 12, refusing or setting
 * aside bad files, reordering, the current group and the combo box. ListFile builds file images
 * field by field, so loads and saves are measured against a layout that does not come from the
 * class itself. The fixture gives a test its own folder, sends the error log there and records
 * message boxes. The global operator new and delete are replaced for the whole test program, and
 * the last test uses them to search freed memory for a password.
 */
#include "headers/GroupList.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/Scramble.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

// Every block freed while a secret is watched is searched for it: a password must be
// wiped before its memory goes back to the heap.
namespace {
// Null means no watch. The text it points to must not lie in a block freed during the watch, or
// the search would find the text itself.
const char* gWatchedSecret = nullptr;
// CheckFreedBlock only raises this flag, so a test clears it before a watch; an earlier hit would
// otherwise carry over.
bool gSecretFreed = false;
// Runs inside operator delete, before the memory is released, so it must not use new or delete
// itself: that would lead back here.
void CheckFreedBlock(void* p, std::size_t n)
{
    if (!gWatchedSecret || !p) return;
    const size_t len = std::strlen(gWatchedSecret);
    const char* b = static_cast<const char*>(p);
    // A 30-character secret in a 32-byte block is compared at offsets 0, 1 and 2; a block shorter
    // than the secret is not compared at all.
    for (size_t i = 0; i + len <= n; ++i)
        if (std::memcmp(b + i, gWatchedSecret, len) == 0) gSecretFreed = true;
}
} // namespace

// Both ends replaced (on the process heap), so the pair stays matched.
void* operator new(std::size_t n)
{
    // new must return a distinct pointer even for zero bytes, so such a request takes one byte.
    if (void* p = HeapAlloc(GetProcessHeap(), 0, n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::size_t n) noexcept
{
    if (!p) return;
    CheckFreedBlock(p, n);
    HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p) noexcept
{
    if (!p) return;
    // This form gets no length, so the heap is asked for it, which works only before HeapFree.
    CheckFreedBlock(p, HeapSize(GetProcessHeap(), 0, p));
    HeapFree(GetProcessHeap(), 0, p);
}

namespace {

struct Bytes {
    std::string s;
    Bytes& U32(uint32_t v)
    {
        // Lowest byte first, whatever the host's order: 563 is 0x233 and becomes 33 02 00 00.
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // A text is its length in four bytes and then its characters without a terminator: "r1" takes
    // six bytes, an empty text four.
    Bytes& Text(const std::string& t)
    {
        U32(static_cast<uint32_t>(t.size()));
        s += t;
        return *this;
    }
};

std::string Scrambled(const char* clear)
{
    char* s = ScrambleString(clear);
    std::string out = s;
    std::free(s);
    return out;
}

// One group as ListFile writes it; fields the chosen version does not have are left out of the
// image.
struct GroupSpec {
    std::string name;
    uint64_t next;
    std::string search, filter, folder, reserved;
};

// A group list file of the given version, laid out from the field table.
std::string ListFile(uint32_t version, const std::string& storedPassword, const std::vector<GroupSpec>& groups)
{
    // Newer versions add their fields behind the older ones, so the conditions must stay in rising
    // order. Nothing is tied to version 8 here: it differs from 7 by the version number and by the
    // form of the password the caller passes.
    Bytes b;
    b.U32(0x0A0B0C0D).U32(version);
    b.Text("list search").Text("list filter");
    if (version >= 3)
        b.Text("D:\\Downloads");
    if (version >= 4)
        b.Text("reserved");
    if (version >= 5)
        b.U32(1);
    if (version >= 6)
        b.Text("news.example.com").U32(563);
    if (version >= 7)
        b.Text("reader").Text(storedPassword);
    if (version >= 9)
        b.Text("next.lst");
    if (version >= 10)
        b.U32(1);
    if (version >= 11)
        b.Text("alt.two").U32(1);
    b.U32(static_cast<uint32_t>(groups.size()));
    for (const GroupSpec& g : groups) {
        b.Text(g.name);
        // From version 12 on the article number is decimal text: 12345678901234 takes 4 + 14
        // bytes, where older files hold four bytes in total.
        if (version >= 12)
            b.Text(std::to_string(g.next));
        else
            b.U32(static_cast<uint32_t>(g.next));
        b.Text(g.search).Text(g.filter);
        if (version >= 3)
            b.Text(g.folder);
        if (version >= 4)
            b.Text(g.reserved);
    }
    return b.s;
}

std::vector<std::string> Names(const CGroupList& list)
{
    std::vector<std::string> out;
    for (CGroup* g = list.GetHead(); g; g = g->m_next)
        out.push_back(g->GetName());
    return out;
}

// The log folder is reset in TearDown, which runs before the members are destroyed, so the log no
// longer points into the temporary folder when dir goes away.
class GroupListTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogFolder(dir.Path().c_str()); }
    void TearDown() override { SetLogFolder(""); }
    std::string Get(const std::string& name)
    {
        std::string out;
        pwtest::ReadFileBytes(dir / name, out);
        return out;
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((dir / name).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Article numbers start at 100 and rise by one, so the group at index 1 has 101, which a later
    // test relies on. The groups are handed to the list; no test deletes one.
    void Fill(CGroupList& list, std::initializer_list<const char*> names)
    {
        uint64_t n = 100;
        for (const char* name : names)
            list.Add(new CGroup(name, n++, nullptr, nullptr, nullptr, nullptr));
    }

    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes;
};

TEST_F(GroupListTest, ReadsEveryVersion)
{
    // The second group leaves its texts empty, and its number still fits 32 bits (below
    // 4294967296), so versions 2 to 11 can store both.
    const std::vector<GroupSpec> groups = {
        {"alt.one", 0x80000001u, "one search", "one filter", "D:\\One", "r1"},   // a 32-bit number past 2^31
        {"alt.two", 4000000000u, "", "", "", ""},
    };
    for (uint32_t version = 2; version <= 12; ++version) {
        SCOPED_TRACE(version);
        // Version 7 keeps the password as clear text, 8 to 11 scrambled and 12 protected. Versions
        // 2 to 6 have no password field, so the value made for them is not written.
        std::string stored = version == 7 ? "secret" : version < 12 ? Scrambled("secret") : ProtectPassword("secret");
        std::vector<GroupSpec> g = groups;
        if (version == 12)
            g[1].next = 12345678901234ULL;   // 64 bits in the text form
        std::string path = dir / ("v" + std::to_string(version) + ".lst");
        ASSERT_TRUE(pwtest::WriteFileBytes(path, ListFile(version, stored, g)));
        CGroupList list;
        ASSERT_EQ(DataFileStatus::Read, list.Load(path.c_str(), false));
        EXPECT_EQ(0u, boxes.Count());
        EXPECT_STREQ("list search", list.m_search.GetText());
        EXPECT_STREQ("list filter", list.m_filter.GetText());
        // From here on, a field the version lacks must come back empty, zero or false.
        EXPECT_EQ(version >= 3 ? "D:\\Downloads" : "", list.m_folder);
        EXPECT_EQ(version >= 4 ? "reserved" : "", list.m_reserved);
        EXPECT_EQ(version >= 5 ? 1u : 0u, list.m_createSubfolders);
        EXPECT_EQ(version >= 6 ? "news.example.com" : "", list.m_server);
        EXPECT_EQ(version >= 6 ? 563u : 0u, list.m_port);
        EXPECT_EQ(version >= 7 ? "reader" : "", list.m_user);
        EXPECT_EQ(version >= 7 ? "secret" : "", list.m_password);
        EXPECT_STREQ(version >= 9 ? "next.lst" : "", list.GetNextListName());
        EXPECT_EQ(version >= 10 ? 1u : 0u, list.m_textArticles);
        EXPECT_STREQ(version >= 11 ? "alt.two" : "", list.GetCurrentGroupName());
        EXPECT_EQ(version >= 11, list.m_startFromLast);
        ASSERT_EQ(2, list.GetCount());
        CGroup* one = list.GetAt(0);
        EXPECT_STREQ("alt.one", one->GetName());
        // The stored number N gives three: next and highest scanned are N, highest downloaded is N
        // - 1, here 0x80000000. Read as signed, N would turn negative.
        EXPECT_EQ(0x80000001u, one->m_nextArticle.Value());
        EXPECT_EQ(0x80000001u, one->m_highestScanned.Value());
        EXPECT_EQ(0x80000000u, one->m_highestDownloaded.Value());
        EXPECT_STREQ("one search", one->m_search.GetText());
        EXPECT_STREQ("one filter", one->m_filter.GetText());
        EXPECT_EQ(version >= 3 ? "D:\\One" : "", one->m_folder);
        EXPECT_EQ(version >= 4 ? "r1" : "", one->m_reserved);
        CGroup* two = list.GetAt(1);
        EXPECT_EQ(version == 12 ? 12345678901234ULL : 4000000000ULL, two->m_nextArticle.Value());
        EXPECT_TRUE(two->m_search.IsEmpty());
        EXPECT_FALSE(Exists("v" + std::to_string(version) + "(1).lst"));
    }
}

// Sets the fields, saves, and compares the result with an image from ListFile. The password comes
// second because its stored form is checked by prefix and round trip, not byte by byte.
TEST_F(GroupListTest, SavesVersionTwelveByteForByte)
{
    CGroupList list;
    list.m_search.SetText("list search");
    list.m_filter.SetText("list filter");
    list.m_folder = "D:\\Downloads";
    list.m_reserved = "reserved";
    list.m_createSubfolders = 1;
    list.m_server = "news.example.com";
    list.m_port = 563;
    list.m_user = "reader";
    list.SetNextListName("next.lst");
    list.m_textArticles = 1;
    list.m_startFromLast = true;
    list.Add(new CGroup("alt.one", 0x80000001u, "one search", "one filter", "D:\\One", "r1"));
    list.Add(new CGroup("alt.two", 12345678901234ULL, nullptr, nullptr, nullptr, nullptr));
    list.SetCurrentGroupName("alt.two");
    std::string path = dir / "out.lst";
    // This mode keeps the next article numbers as given to the groups, so the expected bytes can
    // be written down beforehand.
    ASSERT_TRUE(list.Save(path.c_str(), CGroupList::kCommitLeaveUnchanged));
    std::vector<GroupSpec> groups = {{"alt.one", 0x80000001u, "one search", "one filter", "D:\\One", "r1"},
                                     {"alt.two", 12345678901234ULL, "", "", "", ""}};
    EXPECT_EQ(ListFile(12, "", groups), Get("out.lst"));

    // A password is stored sealed and comes back.
    list.m_password = "p@ss";
    ASSERT_TRUE(list.Save(path.c_str(), CGroupList::kCommitLeaveUnchanged));
    std::string bytes = Get("out.lst");
    EXPECT_EQ(std::string::npos, bytes.find("p@ss"));
    EXPECT_NE(std::string::npos, bytes.find(kProtectedPasswordPrefix));
    CGroupList back;
    ASSERT_EQ(DataFileStatus::Read, back.Load(path.c_str(), false));
    EXPECT_EQ("p@ss", back.m_password);
    EXPECT_EQ(Names(list), Names(back));

    // A save that cannot write returns false and leaves the old file.
    EXPECT_FALSE(list.Save((dir / "missing\\out.lst").c_str(), 0));
    EXPECT_FALSE(list.Save("", 0));
    EXPECT_FALSE(list.Save(nullptr, 0));
    EXPECT_EQ(bytes.size(), Get("out.lst").size());
}

TEST_F(GroupListTest, RefusedAndDamagedFiles)
{
    // Version 13: the box, nothing read, the file kept aside.
    std::string v13 = dir / "new.lst";
    ASSERT_TRUE(pwtest::WriteFileBytes(v13, Bytes().U32(0x0A0B0C0D).U32(13).Text("x").s));
    CGroupList list;
    // Sorting was asked for, yet only the version box may appear: a refused file must not go on to
    // the empty-list box.
    EXPECT_EQ(DataFileStatus::Damaged, list.Load(v13.c_str(), true));
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("The group list is incompatible with this version of Pellwick.  You need to upgrade.",
              boxes.Boxes()[0].text);
    EXPECT_EQ("<null>", boxes.Boxes()[0].caption);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_TRUE(Exists("new(1).lst"));
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("new(1).lst"));
    boxes.Clear();

    // A foreign file is refused silently, left alone and never saved over.
    std::string foreign = dir / "foreign.lst";
    ASSERT_TRUE(pwtest::WriteFileBytes(foreign, "not a group list"));
    // Without the magic number the file counts as Unreadable, not Damaged, and the list refuses to
    // save to that path.
    EXPECT_EQ(DataFileStatus::Unreadable, list.Load(foreign.c_str(), false));
    EXPECT_EQ(0u, boxes.Count());
    EXPECT_FALSE(list.Save(foreign.c_str(), 0));
    EXPECT_EQ("not a group list", Get("foreign.lst"));
    EXPECT_EQ(DataFileStatus::Absent, list.Load((dir / "absent.lst").c_str(), false));

    // Held open by another program: not an empty list, and not saved over.
    std::string locked = dir / "locked.lst";
    std::string lockedBytes = ListFile(12, "", {{"alt.a", 1, "", "", "", ""}});
    ASSERT_TRUE(pwtest::WriteFileBytes(locked, lockedBytes));
    {
        // Held only inside this block, so the save further down is refused because the load
        // failed, not because the file is still locked.
        pwtest::HeldOpenFile held(locked);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_EQ(DataFileStatus::Unreadable, list.Load(locked.c_str(), false));
    }
    EXPECT_FALSE(list.Save(locked.c_str(), 0));
    EXPECT_EQ(lockedBytes, Get("locked.lst"));
    // The refusal belongs to the path, not to the list: another path works, and a good load of the
    // first one lifts it.
    EXPECT_TRUE(list.Save((dir / "elsewhere.lst").c_str(), 0));
    EXPECT_EQ(DataFileStatus::Read, list.Load(locked.c_str(), false));
    EXPECT_TRUE(list.Save(locked.c_str(), 0));

    // Version 12 without groups: an empty list; sorting it shows its box.
    std::string empty = dir / "empty.lst";
    ASSERT_TRUE(pwtest::WriteFileBytes(empty, ListFile(12, "", {})));
    EXPECT_EQ(DataFileStatus::Read, list.Load(empty.c_str(), true));
    EXPECT_EQ(0, list.GetCount());
    ASSERT_EQ(1u, boxes.Count());
    EXPECT_EQ("Attempt to sort empty list", boxes.Boxes()[0].text);
    EXPECT_EQ("SortGroupList", boxes.Boxes()[0].caption);

    // A damaged record: the groups before it stay, the file is kept aside.
    std::string whole = ListFile(12, "", {{"alt.a", 1, "", "", "", ""}, {"alt.b", 2, "", "", "", ""}});
    std::string damaged = dir / "cut.lst";
    // The last 30 bytes are exactly the second record: 9 for the name, 5 for the number and 16 for
    // four empty texts. The count still says two, so "alt.a" is kept and the file is Damaged.
    ASSERT_TRUE(pwtest::WriteFileBytes(damaged, whole.substr(0, whole.size() - 30)));
    CGroupList cut;
    EXPECT_EQ(DataFileStatus::Damaged, cut.Load(damaged.c_str(), false));
    EXPECT_EQ(std::vector<std::string>{"alt.a"}, Names(cut));
    EXPECT_TRUE(Exists("cut(1).lst"));
}

TEST_F(GroupListTest, SortFindAndRemoveRepeats)
{
    CGroupList list;
    Fill(list, {"alt.b", "Alt.A", "alt.a"});
    std::string path = dir / "sort.lst";
    ASSERT_TRUE(list.Save(path.c_str(), 0));
    CGroupList sorted;
    ASSERT_EQ(DataFileStatus::Read, sorted.Load(path.c_str(), true));
    EXPECT_EQ((std::vector<std::string>{"Alt.A", "alt.a", "alt.b"}), Names(sorted));
    // With two names equal but for case, the first in the list is found.
    EXPECT_STREQ("Alt.A", sorted.Find("ALT.A")->GetName());
    CGroup* g = nullptr;
    int index = -1;
    EXPECT_TRUE(sorted.FindWithIndex("ALT.B", &g, &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(nullptr, sorted.Find("alt.c"));
    ASSERT_EQ(DataFileStatus::Read, sorted.Load(path.c_str(), false));   // a second load replaces the groups
    EXPECT_EQ((std::vector<std::string>{"alt.b", "Alt.A", "alt.a"}), Names(sorted));

    // Repeated names: one of each survives, the current one when it is among them; the
    // survivors keep their list order.
    CGroupList dup;
    Fill(dup, {"c", "a", "b", "a", "c", "a"});
    // The second of the three "a" groups, so a rule that just kept the first or the last would
    // fail below.
    CGroup* current = dup.GetAt(3);
    dup.SetCurrentGroup(current);
    // The call changes the list: six groups become three. It returns 1, or 0 for an empty list.
    EXPECT_EQ(1, dup.GetSortedGroupArray());
    EXPECT_EQ(3, dup.GetCount());
    // Compared by address: the surviving "a" has to be the very object the current group points
    // to, which would otherwise be left dangling.
    EXPECT_EQ(current, dup.Find("a"));
    std::vector<std::string> names = Names(dup);
    ASSERT_EQ(3u, names.size());
    // Which "c" survives is open; "b" (third) stays before the current "a" (fourth).
    auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("b"), at("a"));
    EXPECT_LT(at("c"), 3);
    CGroupList none;
    EXPECT_EQ(0, none.GetSortedGroupArray());
}

TEST_F(GroupListTest, MovesAndRemovals)
{
    // to is the position the group has after the move: moving 0 to 2 turns a, b, c into b, c, a.
    // Equal positions and positions outside 0 to 2 are refused and leave the list as it was.
    struct Case {
        int from, to;
        bool ok;
        std::vector<std::string> result;
    } cases[] = {
        {0, 2, true, {"b", "c", "a"}},
        {2, 0, true, {"c", "a", "b"}},
        {0, 1, true, {"b", "a", "c"}},
        {1, 2, true, {"a", "c", "b"}},
        {2, 1, true, {"a", "c", "b"}},
        {1, 1, false, {"a", "b", "c"}},
        {-1, 1, false, {"a", "b", "c"}},
        {0, 3, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        CGroupList list;
        Fill(list, {"a", "b", "c"});
        EXPECT_EQ(c.ok, list.Move(c.from, c.to)) << c.from << "->" << c.to;
        EXPECT_EQ(c.result, Names(list)) << c.from << "->" << c.to;
        EXPECT_EQ(3, list.GetCount());
        // The back links agree with the forward ones.
        EXPECT_EQ(nullptr, list.GetHead()->m_prev);
        for (CGroup* g = list.GetHead(); g->m_next; g = g->m_next)
            EXPECT_EQ(g, g->m_next->m_prev);
    }
    CGroupList list;
    Fill(list, {"a", "b", "c"});
    EXPECT_EQ(nullptr, list.GetAt(3));
    EXPECT_EQ(nullptr, list.GetAt(-1));
    list.SetCurrentGroup(list.GetAt(1));
    // Remove returns the group that followed. As the removed group was the current one, there is
    // no current group afterwards.
    CGroup* after = list.Remove(list.GetAt(1), true);
    EXPECT_STREQ("c", after->GetName());
    EXPECT_EQ(nullptr, list.GetCurrentGroup());
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Names(list));

    CGroupList copy;
    list.GetAt(0)->m_search.SetText("x & y");
    copy.CopyGroupsFrom(list);
    EXPECT_EQ(Names(list), Names(copy));
    EXPECT_STREQ("x & y", copy.GetAt(0)->m_search.GetText());
    EXPECT_NE(list.GetAt(0), copy.GetAt(0));
}

TEST_F(GroupListTest, CurrentGroupAndResuming)
{
    CGroupList list;
    Fill(list, {"alt.one", "alt.two", "alt.three"});
    EXPECT_STREQ("", list.GetCurrentName());
    EXPECT_EQ(0u, list.GetCurrentNext().Value());
    EXPECT_TRUE(list.GoFirst());
    EXPECT_STREQ("alt.one", list.GetCurrentName());
    // GetCurrentName is the group in use; GetCurrentGroupName is the name kept for resuming. They
    // part at the last group below.
    EXPECT_STREQ("alt.one", list.GetCurrentGroupName());
    EXPECT_TRUE(list.SetCurrentIndex(1));
    EXPECT_STREQ("alt.two", list.GetCurrentGroupName());
    EXPECT_EQ(101u, list.GetCurrentNext().Value());
    // The last group stores the first one's name, so a resumed session starts over.
    EXPECT_TRUE(list.SetCurrentIndex(7));
    // Index 7 is past the end and is brought down to the last group, 2, with success reported.
    EXPECT_STREQ("alt.three", list.GetCurrentName());
    EXPECT_STREQ("alt.one", list.GetCurrentGroupName());
    EXPECT_TRUE(list.SelectSavedCurrentGroup());
    EXPECT_STREQ("alt.one", list.GetCurrentName());

    EXPECT_TRUE(list.SelectGroupByName("ALT.TWO"));
    EXPECT_EQ(1, list.GetCurrentIndex());
    list.SetCurrentGroupName("alt.gone");
    list.SetCurrentIndex(2);
    // Needed a second time: choosing index 2 has just stored "alt.one" over the unknown name.
    list.SetCurrentGroupName("alt.gone");
    // False reports that the name was not found, but the first group has become the current one
    // all the same.
    EXPECT_FALSE(list.SelectSavedCurrentGroup());
    EXPECT_STREQ("alt.one", list.GetCurrentName());
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_FALSE(list.SetCurrentGroup(nullptr));
    EXPECT_STREQ("", list.GetCurrentGroupName());
    CGroupList empty;
    EXPECT_FALSE(empty.GoFirst());
    EXPECT_FALSE(empty.SelectSavedCurrentGroup());
}

TEST_F(GroupListTest, CommitModes)
{
    struct Case {
        // The mode picks the number that Save makes the next article, both in memory and in the
        // file. With scanned raised to 500 and downloaded at 99, mode 0 gives 500 and mode 1 gives
        // 99 + 1 = 100.
        int mode;
        bool reset;
        uint64_t expected;
    } cases[] = {
        {0, false, 500},                   // highest scanned
        {1, false, 100},                   // highest downloaded + 1: unchanged right after loading
        {1, true, 0},                      // after a reset: all ones + 1 wraps to 0
        {3, false, 100},                   // leave unchanged
        {7, false, 500},                   // anything else counts as 0
        {0, true, 0},
    };
    for (const Case& c : cases) {
        CGroupList list;
        list.Add(new CGroup("alt.x", 100, nullptr, nullptr, nullptr, nullptr));
        if (c.reset)
            list.ResetArticleNumbers();
        else
            list.GetAt(0)->m_highestScanned = 500;
        std::string path = dir / "commit.lst";
        ASSERT_TRUE(list.Save(path.c_str(), c.mode));
        EXPECT_EQ(c.expected, list.GetAt(0)->m_nextArticle.Value()) << c.mode;
        CGroupList back;
        ASSERT_EQ(DataFileStatus::Read, back.Load(path.c_str(), false));
        EXPECT_EQ(c.expected, back.GetAt(0)->m_nextArticle.Value()) << c.mode;
    }
}

TEST_F(GroupListTest, FillsAndFollowsTheComboBox)
{
    HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, combo);
    CGroupList list;
    Fill(list, {"alt.one", "alt.two"});
    list.SetComboBox(combo);
    // FillComboBox must empty the box first; with this string left in, the count would be 3.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    EXPECT_TRUE(list.FillComboBox());
    ASSERT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    char text[64] = {0};
    SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ("alt.two", text);
    list.SetCurrentIndex(1);
    EXPECT_EQ(1, SendMessageA(combo, CB_GETCURSEL, 0, 0));
    list.SetCurrentIndex(0);
    EXPECT_EQ(0, SendMessageA(combo, CB_GETCURSEL, 0, 0));
    DestroyWindow(combo);
}

} // namespace

TEST_F(GroupListTest, APasswordIsWipedBeforeItsMemoryIsFreed)
{
    // At 30 characters the text is too long for the small buffer inside std::string in the common
    // libraries, so it lies in a heap block that passes through operator delete.
    const char kSecret[] = "old-secret-password-0123456789";
    CGroupList other;
    other.m_password = "new-secret-password-9876543210";
    Fill(other, {"alt.one"});
    ASSERT_TRUE(other.Save((dir / "other.lst").c_str(), 0));

    {
        auto* list = new CGroupList;
        list->m_password = kSecret;
        gSecretFreed = false;
        // The watch starts after the assignment and ends before the check, so only what delete
        // frees is searched.
        gWatchedSecret = kSecret;
        delete list;
        gWatchedSecret = nullptr;
        EXPECT_FALSE(gSecretFreed) << "freed with the list";
    }
    {
        CGroupList list;
        list.m_password = kSecret;
        gSecretFreed = false;
        gWatchedSecret = kSecret;
        // Load replaces the password, and the old text must be gone from any block it frees on the
        // way. The list itself is destroyed after the watch has ended.
        EXPECT_EQ(list.Load((dir / "other.lst").c_str(), false), DataFileStatus::Read);
        gWatchedSecret = nullptr;
        EXPECT_FALSE(gSecretFreed) << "freed when a load replaced it";
        EXPECT_EQ(list.m_password, "new-secret-password-9876543210");
    }
}
