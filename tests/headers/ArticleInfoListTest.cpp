/*
 * Checks how an article list takes in cache records and overview lines, groups parts into files,
 * searches, sorts and shows its results. Articles enter through AddCacheRecord or FindOrAdd,
 * FindCompletes fills in the grouping fields, Search builds a result list, and Sort reorders it
 * and updates the windows. The table tests add bare lines and then set the article fields
 * directly, so grouping and searching are tested apart from parsing. The last test sends generated
 * lines through the cache files and compares them with a direct parse. Two tests make no-throw
 * array allocations fail through a global flag read by the replaced operator new[] at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <map>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "support/OverviewLines.h"
#include "support/TestSupport.h"
#include "foundation/Log.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/SearchString.h"
#include "headers/SearchStringList.h"
#include "headers/SubjectParser.h"
#include "headers/XOverCacheFile.h"
#include "headers/XOverItem.h"

namespace {

// The values that decide grouping. Articles belong to the same file when both key and total agree.
struct Part {
    uint32_t part;
    uint32_t total;
    int64_t bytes;
    uint64_t key;
};

// Adds articles with the given parts straight into a list through bare subject lines, then
// sets the numbers that a cache record would carry.
void Fill(CArticleInfoList& list, const std::vector<Part>& parts, uint64_t firstNumber = 1)
{
    // Numbers go up by one from firstNumber. A second call on the same list must start above the
    // numbers already there, so that the new articles land at the end and their indexes can be
    // foreseen.
    uint64_t n = firstNumber;
    for (const Part& p : parts) {
        std::string line = std::to_string(n++) + " subject";
        CArticleInfo* a = list.AddCacheRecord(line.c_str(), nullptr);
        // This only leaves the helper; the calling test goes on with a shorter list.
        ASSERT_NE(nullptr, a);
        a->part = p.part;
        a->total = p.total;
        a->bytes = p.bytes;
        a->subjectKey = p.key;
    }
}

// The expected result for a single file. Found and size count each part number once, however often
// it was posted.
struct GroupCase {
    const char* name;
    std::vector<Part> parts;
    int32_t found;
    bool hasPart1;
    bool complete;
    int64_t size;
};

class FindCompletesTable : public ::testing::TestWithParam<GroupCase> {};

// The group values are expected on each article of the file, not only on its first one, so a
// caller can read them from any part. All parts of a case share key and total, and so must share
// one file id.
TEST_P(FindCompletesTable, Groups)
{
    const GroupCase& c = GetParam();
    CArticleInfoList list(nullptr, 0, 0, false);
    Fill(list, c.parts);
    list.FindCompletes(nullptr);
    int firsts = 0;
    uint32_t id = list.GetArticle(0)->fileId;
    for (int i = 0; i < list.GetArticleCount(); ++i) {
        const CArticleInfo* a = list.GetArticle(i);
        EXPECT_EQ(c.found, a->partsFound) << c.name;
        EXPECT_EQ(c.hasPart1, a->hasPart1) << c.name;
        EXPECT_EQ(c.complete, a->complete) << c.name;
        EXPECT_EQ(c.size, a->fileSize) << c.name;
        EXPECT_EQ(id, a->fileId) << c.name;
        firsts += a->firstOfFile ? 1 : 0;
    }
    EXPECT_EQ(1, firsts) << c.name;
    // The parts are chained in part order.
    const CArticleInfo* head = nullptr;
    // The first article of the file is looked up by its flag because it need not be at index 0: in
    // two of the cases the parts arrive in falling order.
    for (int i = 0; i < list.GetArticleCount(); ++i)
        if (list.GetArticle(i)->firstOfFile)
            head = list.GetArticle(i);
    int chained = 0;
    uint32_t lastPart = 0;
    for (const CArticleInfo* a = head; a; a = a->nextPart, ++chained) {
        // Equal part numbers are allowed, since duplicates stay in the chain: the "duplicate" case
        // chains 4 articles although only 3 parts are found.
        EXPECT_LE(lastPart, a->part);
        lastPart = a->part;
    }
    EXPECT_EQ(list.GetArticleCount(), chained) << c.name;
}

// In "gap" 10 + 20 + 40 gives 70, and 3 of 4 parts leave the file incomplete although part 1 is
// there. In "duplicate" the second copy of part 2 adds nothing, so the size is 10 + 20 + 30 = 60.
// The last case adds up to 6000000000, which does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindCompletesTable,
    ::testing::Values(
        GroupCase{"single", {{1, 1, 500, 9}}, 1, true, true, 500},
        GroupCase{"gap", {{1, 4, 10, 9}, {2, 4, 20, 9}, {4, 4, 40, 9}}, 3, true, false, 70},
        GroupCase{"duplicate", {{1, 3, 10, 9}, {2, 3, 20, 9}, {2, 3, 20, 9}, {3, 3, 30, 9}}, 3, true, true, 60},
        GroupCase{"no part 1", {{3, 3, 30, 9}, {2, 3, 20, 9}}, 2, false, false, 50},
        GroupCase{"past 2 GiB", {{2, 2, 3000000000LL, 9}, {1, 2, 3000000000LL, 9}}, 2, true, true, 6000000000LL}));

TEST(ArticleInfoList, GroupingAgainAfterPart1Arrives)
{
    CArticleInfoList list(nullptr, 0, 0, false);
    // The third article is a part 1, but of 5, so it does not supply the part 1 that the file of 3
    // lacks.
    Fill(list, {{2, 3, 1, 7}, {3, 3, 1, 7}, {1, 5, 1, 7}});
    list.FindCompletes(nullptr);
    EXPECT_FALSE(list.GetArticle(0)->hasPart1);
    // Same key, another total: a file of its own.
    EXPECT_NE(list.GetArticle(0)->fileId, list.GetArticle(2)->fileId);
    Fill(list, {{1, 3, 1, 7}}, 10);
    // Grouping again has to clear the earlier marks. Part 2 or 3 was the first of the file until
    // now; with part 1 at index 3 that mark moves there and the file becomes complete.
    list.FindCompletes(nullptr);
    EXPECT_TRUE(list.GetArticle(3)->firstOfFile);
    EXPECT_FALSE(list.GetArticle(0)->firstOfFile);
    EXPECT_FALSE(list.GetArticle(1)->firstOfFile);
    EXPECT_TRUE(list.GetArticle(0)->complete);
    EXPECT_NE(0u, list.GetFileCounter());
}

TEST(ArticleInfoList, FindByNumberAndRecent)
{
    CArticleInfoList list(nullptr, 0, 0, false);
    // The numbers 10 to 100 take the indexes 0 to 9.
    for (int n = 10; n <= 100; n += 10)
        ASSERT_TRUE(list.FindOrAdd(n, "s", 2));
    int index = -1;
    EXPECT_TRUE(list.FindByNumber(30, &index));
    EXPECT_EQ(2, index);
    // On a miss the index tells where the number would have to go: 35 belongs between 30 at index
    // 2 and 40 at index 3, so it gives 3. A number below all others gives 0, and one above them
    // gives the count, 10.
    EXPECT_FALSE(list.FindByNumber(35, &index));
    EXPECT_EQ(3, index);
    EXPECT_FALSE(list.FindByNumber(5, &index));
    EXPECT_EQ(0, index);
    EXPECT_FALSE(list.FindByNumber(500, &index));
    EXPECT_EQ(10, index);
    // An unordered number goes to its place.
    ASSERT_TRUE(list.FindOrAdd(35, "t", 2));
    EXPECT_EQ(ArticleNumber(35), list.GetArticle(3)->number);
    // Found at its sorted place in the middle, although it was the last one added.
    EXPECT_TRUE(list.FindRecent(35, &index));
    EXPECT_EQ(3, index);
}

TEST(ArticleInfoList, RelativeLineNeedsItsParentAmongTheLast32)
{
    // The relative line refers back to article 1. With 32 records before it, that is the 32nd from
    // the end and still within reach; with 33 it is one too far back and must not be found.
    for (int back : {32, 33}) {
        CArticleInfoList list(nullptr, 0, 0, false);
        for (int n = 1; n <= back; ++n) {
            std::string rec = std::to_string(n) + "+1\t5f5e100\t1\t1\t1\t+id" + std::to_string(n) + "@x\ts (1/2)\tp\r\n";
            ASSERT_NE(nullptr, list.AddCacheRecord(rec.c_str(), nullptr));
        }
        std::string rel = std::to_string(back + 1) + "-1\t2\t1\t1\t1\t1\t" + char(14) + char(14) + "z\r\n";
        const char* pos = rel.c_str();
        ArticleNumber number;
        CArticleInfo* parent = nullptr;
        bool found = list.FindParentRecord(pos, &number, &parent);
        EXPECT_EQ(back == 32, found) << back;
        // The line's own number is delivered even when its parent is not found.
        EXPECT_EQ(ArticleNumber(back + 1), number);
        if (found) {
            CArticleInfo* a = list.AddCacheRecord(rel.c_str(), parent);
            ASSERT_NE(nullptr, a);
            // The new article uses the parent's subject text instead of holding a copy of its own.
            EXPECT_TRUE(a->subject.SharesWith(parent->subject));
        }
    }
}

TEST(ArticleInfoList, OverviewLinesInheritFromRecentSameKey)
{
    CArticleInfoList list(nullptr, 0, 0, false);
    const char* d = "Tue, 15 Dec 2026 00:19:59 +0000";
    // Both lines differ only in part, message id and number, so they get the same subject key. The
    // second then takes over the stored subject and the domain "h" from the first.
    std::string l1 = std::string("1\tset \"a.rar\" (1/2)\tJoe\t") + d + "\t<a1@h>\t\t10\t1\tXref: s g:1";
    std::string l2 = std::string("2\tset \"a.rar\" (2/2)\tJoe\t") + d + "\t<a2@h>\t\t10\t1\tXref: s g:2";
    CArticleInfo* a = list.AddCacheRecord(l1.c_str(), nullptr);
    CArticleInfo* b = list.AddCacheRecord(l2.c_str(), nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->subjectKey, b->subjectKey);
    EXPECT_TRUE(b->subject.SharesWith(a->subject));
    EXPECT_TRUE(b->msgIdDomain.SharesWith(a->msgIdDomain));
    EXPECT_EQ(2u, b->part);
    // Lines that cannot be read are refused with null: one has no number at the start, the other
    // has a character after its number that does not belong there.
    EXPECT_EQ(nullptr, list.AddCacheRecord("x junk", nullptr));
    EXPECT_EQ(nullptr, list.AddCacheRecord("5*junk", nullptr));
}

TEST(ArticleInfoList, AddLogsNumbersOutOfOrder)
{
    pwtest::TempDir dir;
    SetLogFolder(dir.Path().c_str());
    {
        CArticleInfoList list(nullptr, 0, 0, true);
        // Another session's list without logging leaves this one's logging alone.
        CArticleInfoList quiet(nullptr, 0, 0, false);
        ASSERT_NE(nullptr, list.AddCacheRecord("100 first", nullptr));
        // A number equal to the last one already counts as out of order, which is why the log
        // shows "100 > 100".
        list.AddCacheRecord("100 again", nullptr);
        ASSERT_NE(nullptr, quiet.AddCacheRecord("200 first", nullptr));
        quiet.AddCacheRecord("200 again", nullptr);
    }
    // Comes after the block, so both lists are gone and the log folder is set back before the file
    // is read.
    SetLogFolder("");
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "log.txt", log));
    EXPECT_NE(std::string::npos, log.find(": Add: 100 > 100")) << log;
    EXPECT_EQ(std::string::npos, log.find(": Add: 200 > 200")) << log;
}

TEST(ArticleInfoList, SlabsAndOldMem)
{
    for (int oldmem : {0, 1}) {
        // A global that is read while articles are allocated, so it is set before the list gets
        // its first one.
        gSwitches.oldMem = oldmem;
        CArticleInfoList list(nullptr, 0, 0, false);
        for (int n = 1; n <= 12000; ++n) {
            std::string rec = std::to_string(n) + "+1\t5f5e100\t1\t1\t1\t+i@x\ts\tp\r\n";
            ASSERT_NE(nullptr, list.AddCacheRecord(rec.c_str(), nullptr));
        }
        EXPECT_EQ(12000, list.GetArticleCount());
        list.RemoveAll();
        EXPECT_EQ(0, list.GetArticleCount());
        // An index past the end gives null, so after RemoveAll no pointer to freed memory is
        // handed out.
        EXPECT_EQ(nullptr, list.GetArticle(0));
    }
    // The switch turned while a list holds articles: each goes the way it came, the slab
    // ones with their slab and the single ones with delete.
    for (int first : {0, 1}) {
        gSwitches.oldMem = first;
        CArticleInfoList list(nullptr, 0, 0, false);
        ASSERT_NE(nullptr, list.AddCacheRecord("1+1\t5f5e100\t1\t1\t1\t+i@x\ts\tp\r\n", nullptr));
        gSwitches.oldMem = !first;
        list.RemoveAll();
        // The list must still be usable after the mixed release, with new articles allocated the
        // other way.
        ASSERT_NE(nullptr, list.AddCacheRecord("2+1\t5f5e100\t1\t1\t1\t+j@x\ts\tp\r\n", nullptr));
        EXPECT_EQ(1, list.GetArticleCount());
    }
    gSwitches.oldMem = 0;
}

// ---------------------------------------------------------------------------------------
// Search

struct Art {
    // The fields are written straight into an article, so a row may hold combinations that
    // grouping itself would not produce. A line count of -1 stands for unknown.
    const char* subject;
    const char* poster;
    uint32_t part;
    uint32_t total;
    int32_t lines;
    int64_t fileSize;
    int32_t crossposts;
    bool complete;
    bool hasPart1;
    bool first;
};

// The rows differ so that a limit lets some pass and stops others. For the minimum of 100 lines,
// row 1 is dropped with its 20 lines, but rows 0 and 2 pass with the same 20 because each is the
// last part of its file. Row 3 passes because its count is unknown.
const Art kArts[] = {
    // 0: single part, 20 lines
    {"alpha.rar", "joe", 1, 1, 20, 2048, 1, true, true, true},
    // 1: middle part of 3, 20 lines
    {"beta.rar (2/3)", "ann", 2, 3, 20, 3000000000LL, 2, true, true, false},
    // 2: last part of 3, 20 lines
    {"beta.rar (3/3)", "ann", 3, 3, 20, 3000000000LL, 2, true, true, false},
    // 3: part 1 of 3, line count unknown
    {"gamma.rar (1/3)", "twit", 1, 3, -1, 100, 9, false, true, true},
    // 4: part 2 of 3 without part 1, many lines
    {"delta.rar (2/3)", "twit", 2, 3, 5000, 4096, 5, false, false, true},
};

struct SearchCase {
    const char* name;
    uint32_t flags;
    // Sizes are in units of 1024 bytes: 3 means 3072, which lies between row 0 with 2048 and row 4
    // with 4096. The large limit 2929687 gives 2999999488, just below the 3000000000 of rows 1 and
    // 2, so it needs 64-bit arithmetic.
    int32_t limit;  // the limit the flags use
    // Indexes into kArts, compared in order, so the results must keep the order of the list.
    std::vector<int> expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, Flags)
{
    const SearchCase& c = GetParam();
    CArticleInfoList list(nullptr, 0, 0, false);
    for (size_t i = 0; i < sizeof(kArts) / sizeof(kArts[0]); ++i) {
        // The article number is the row index plus 1; the check at the end takes the 1 off again.
        std::string line = std::to_string(i + 1) + " " + kArts[i].subject;
        CArticleInfo* a = list.AddCacheRecord(line.c_str(), nullptr);
        ASSERT_NE(nullptr, a);
        a->poster.Assign(kArts[i].poster, strlen(kArts[i].poster));
        a->part = kArts[i].part;
        a->total = kArts[i].total;
        a->lines = kArts[i].lines;
        a->fileSize = kArts[i].fileSize;
        a->crossposts = kArts[i].crossposts;
        a->complete = kArts[i].complete;
        a->hasPart1 = kArts[i].hasPart1;
        a->firstOfFile = kArts[i].first;
    }
    SearchString all("rar");
    SearchString none("nothing_matches_this");
    SearchString filterDelta("delta");
    SearchStringList twits;
    twits.Add("twit");
    SearchOptions o;
    o.flags = c.flags;
    // One value goes into all the limits, and the flags of the case decide which of them is
    // applied.
    o.minLines = o.maxLines = o.minSize = o.maxSize = o.maxParts = o.maxCrossposts = c.limit;
    // Search expressions: "now" misses, "group list" finds every article.
    o.searchNow = &none;
    o.searchGroupList = &all;
    o.filterAlways = &filterDelta;
    // The top bit is a mark used only by this table, not a search flag. It is removed before the
    // search and turns on the twit list instead.
    if (c.flags & 0x80000000u) {
        o.flags &= ~0x80000000u;
        o.twitList = &twits;
    }
    int n = list.Search(o, nullptr);
    std::vector<int> got;
    for (int i = 0; i < n; ++i)
        got.push_back(static_cast<int>(list.GetResult(i)->number.Value()) - 1);
    EXPECT_EQ(c.expected, got) << c.name;
}

// Article 4 is always filtered out by "delta" unless that filter is skipped (0x20).
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(
        SearchCase{"no limits", 0, 0, {0, 1, 2, 3}},
        SearchCase{"filter skipped", 0x20, 0, {0, 1, 2, 3, 4}},
        SearchCase{"search skipped", 0x8, 0, {}},
        SearchCase{"complete only", 0x80000, 0, {0, 1, 2}},
        SearchCase{"with part 1", 0x20 | 0x20000, 0, {0, 1, 2, 3}},
        SearchCase{"max parts 1", 0x10000, 1, {0}},
        SearchCase{"first of file", 0x20 | 0x400, 0, {0, 3, 4}},
        SearchCase{"single part", 0x40000, 0, {0}},
        SearchCase{"min lines 100", 0x800, 100, {0, 2, 3}},
        SearchCase{"max lines 100", 0x20 | 0x1000, 100, {0, 1, 2, 3}},
        SearchCase{"min size 3 KB", 0x20 | 0x2000, 3, {1, 2, 3, 4}},
        SearchCase{"max size 3 KB", 0x20 | 0x4000, 3, {0, 3}},
        SearchCase{"max size past 2 GiB", 0x4000, 2929687, {0, 3}},
        SearchCase{"min size past 2 GiB", 0x2000, 2929687, {1, 2, 3}},
        SearchCase{"max crossposts 1", 0x8000, 1, {0, 3}},
        // Twit rules test the poster, and only articles whose line count is known.
        SearchCase{"twits", 0x20 | 0x80000000u, 0, {0, 1, 2, 3}}));

TEST(ArticleInfoList, SearchWithoutSearchExpressionsFindsNothing)
{
    CArticleInfoList list(nullptr, 0, 0, false);
    ASSERT_NE(nullptr, list.AddCacheRecord("1 anything.rar", nullptr));
    SearchOptions o;
    // Options without any search expression match nothing, rather than everything.
    EXPECT_EQ(0, list.Search(o, nullptr));
    SearchString all("rar");
    o.searchNow = &all;
    EXPECT_EQ(1, list.Search(o, nullptr));
    // This flag makes the search leave out the "now" expression. It was the only one set, so
    // nothing is found again.
    o.flags = 0x1;
    EXPECT_EQ(0, list.Search(o, nullptr));
}

TEST(ArticleInfoList, MatchArticleUsesSubjectAndPoster)
{
    CArticleInfo a;
    // Both words are required, and here one is in the subject and the other in the poster. With an
    // empty poster the second word is missing and the match fails.
    SearchString both("file & joe");
    SearchOptions o;
    o.searchAlways = &both;
    EXPECT_TRUE(MatchArticle(a, "some file.rar", "joe@example.com", o));
    EXPECT_FALSE(MatchArticle(a, "some file.rar", "", o));
    // A long subject and poster raise the prepared text's room.
    std::string longSubject(1500, 'x');
    longSubject += " file";
    EXPECT_TRUE(MatchArticle(a, longSubject.c_str(), "joe", o));
}

// ---------------------------------------------------------------------------------------
// Sort and the list view

TEST(ArticleInfoList, SortSetsTheLabelAndTheViewCount)
{
    // The list view class has to be registered before a window of that class can be created.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    HWND label = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, owner,
                                 reinterpret_cast<HMENU>(2002), nullptr, nullptr);
    // With LVS_OWNERDATA the view stores no items, only a count, so the count read below is the
    // one the list gave it.
    HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 20, 200, 180,
                                owner, reinterpret_cast<HMENU>(2001), nullptr, nullptr);
    ASSERT_NE(nullptr, label);
    ASSERT_NE(nullptr, view);
    {
        // The list is told the ids of the view and the label and finds them under the owner. The
        // block ends its life before the owner window is destroyed.
        CArticleInfoList list(owner, 2001, 2002, false);
        SearchString all("rar");
        SearchOptions o;
        o.searchNow = &all;
        ASSERT_NE(nullptr, list.AddCacheRecord("1 b.rar", nullptr));
        ASSERT_EQ(1, list.Search(o, nullptr));
        // Even with a single result, where there is nothing to reorder, Sort must update the label
        // and the view.
        list.Sort(4);
        char text[64] = "";
        GetWindowTextA(label, text, sizeof(text));
        EXPECT_STREQ("Found: 1", text);
        EXPECT_EQ(1, static_cast<int>(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0)));

        ASSERT_NE(nullptr, list.AddCacheRecord("2 a.rar", nullptr));
        ASSERT_NE(nullptr, list.AddCacheRecord("3 c.rar", nullptr));
        // A new search replaces the earlier results, so the count is 3 and not 4.
        ASSERT_EQ(3, list.Search(o, nullptr));
        list.Sort(4);
        // Order 4 goes by file name: "a.rar" comes first although it was added second.
        EXPECT_STREQ("a.rar", list.GetResult(0)->GetFileName());
        EXPECT_STREQ("c.rar", list.GetResult(2)->GetFileName());
        list.Sort(2);
        // Another order on the same results brings article 3 to the front, without a new search.
        EXPECT_EQ(ArticleNumber(3), list.GetResult(0)->number);
        GetWindowTextA(label, text, sizeof(text));
        EXPECT_STREQ("Found: 3", text);
        EXPECT_EQ(3, static_cast<int>(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0)));
    }
    // Without an owner nothing is sorted.
    CArticleInfoList bare(nullptr, 0, 0, false);
    bare.Sort(4);
    DestroyWindow(owner);
}

// Memory for the sort keys refused: the results are still sorted, as they were before the
// keys existed (an in-place sort needs no memory).
bool g_refuseNothrowArrays = false;

TEST(ArticleInfoList, SortWithoutKeyMemoryStillSorts)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    {
        // The owner has no child windows here, so Sort also has to cope with a missing view and
        // label.
        CArticleInfoList list(owner, 2001, 2002, false);
        SearchString all("rar");
        SearchOptions o;
        o.searchNow = &all;
        ASSERT_NE(nullptr, list.AddCacheRecord("1 b.rar", nullptr));
        ASSERT_NE(nullptr, list.AddCacheRecord("2 a.rar", nullptr));
        ASSERT_NE(nullptr, list.AddCacheRecord("3 c.rar", nullptr));
        ASSERT_EQ(3, list.Search(o, nullptr));
        // Refused only during Sort, so that adding and searching above still get their memory.
        g_refuseNothrowArrays = true;
        list.Sort(4);
        g_refuseNothrowArrays = false;
        EXPECT_STREQ("a.rar", list.GetResult(0)->GetFileName());
        EXPECT_STREQ("b.rar", list.GetResult(1)->GetFileName());
        EXPECT_STREQ("c.rar", list.GetResult(2)->GetFileName());
    }
    DestroyWindow(owner);
}

// Memory for the grouping keys refused: the call fails as a refused allocation, instead of
// returning as if the articles had been grouped.
TEST(ArticleInfoList, FindCompletesWithoutKeyMemoryFails)
{
    CArticleInfoList list(nullptr, 0, 0, false);
    ASSERT_NE(nullptr, list.AddCacheRecord("1 b.rar (1/2)", nullptr));
    ASSERT_NE(nullptr, list.AddCacheRecord("2 b.rar (2/2)", nullptr));
    // Set after the articles are in, so the refusal hits the grouping and not the adding.
    g_refuseNothrowArrays = true;
    bool threw = false;
    try {
        list.FindCompletes(nullptr);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    // Cleared before the result is checked, so that nothing after this point is refused memory.
    g_refuseNothrowArrays = false;
    EXPECT_TRUE(threw);
}

// ---------------------------------------------------------------------------------------
// Overview lines through cache records and back, read the way the session client reads a
// group's cache.

TEST(CacheRoundTrip, HundredThousandGeneratedLines)
{
    pwtest::TempDir dir;
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    pwtest::OverviewLineGenerator gen(42);
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i)
        lines.push_back(gen.Next());

    CXOverCacheFile temp;
    temp.SetFolder(dir.Path().c_str());
    temp.SetNames("0a1b", "2c3d");
    ASSERT_TRUE(temp.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    for (const std::string& l : lines) {
        ASSERT_TRUE(temp.AddPending(l.c_str()));
        // Lines are written in batches, as a long download would do it. 100000 lines make 78
        // batches of 1280 and leave 160, which the flush after the loop has to write.
        if (temp.GetPendingCount() == 1280) {
            ASSERT_TRUE(temp.flush_transition());
        }
    }
    ASSERT_TRUE(temp.flush_transition());
    // Closed before the merge, which reads the stored records back from this file.
    temp.Close();

    CXOverCacheFile cache;
    cache.SetFolder(dir.Path().c_str());
    cache.SetNames("news.example.com", "alt.binaries.test");
    ASSERT_TRUE(cache.Merge(temp, 0, 0, true, 0));

    ArticleRange held;
    ASSERT_TRUE(cache.GetRange(held));
    ASSERT_TRUE(cache.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    uint64_t offset = 0, below = 0;
    ASSERT_TRUE(cache.FindArticle(held.first, &offset, &below));
    // The first article held must be at the very start of the file, with no record before it.
    ASSERT_EQ(0u, offset);
    ASSERT_TRUE(cache.Seek(cache.GetHandle(), static_cast<int64_t>(offset), FILE_BEGIN));
    CArticleInfoList list(nullptr, 0, 0, false);
    std::string rec;
    int dropped = 0, relative = 0;
    while (cache.ReadLine(rec)) {
        const char* pos = rec.c_str();
        ArticleNumber number;
        CArticleInfo* parent = nullptr;
        // The parent has to be looked up first, because a relative record cannot be turned into an
        // article without it. A failure in either step counts as a dropped line.
        if (!list.FindParentRecord(pos, &number, &parent) || !list.AddCacheRecord(rec.c_str(), parent))
            ++dropped;
        // The pointer stays null for a record that is complete in itself, so this counts only the
        // relative ones.
        if (parent)
            ++relative;
    }
    cache.Close();
    EXPECT_EQ(0, dropped);
    // The loop below pairs line i with article i, so the counts must agree before any index is
    // used.
    ASSERT_EQ(static_cast<int>(lines.size()), list.GetArticleCount());

    for (size_t i = 0; i < lines.size(); ++i) {
        // The same line parsed directly gives the expected values, so whatever the way through the
        // cache loses or changes shows up as a difference.
        XOverItem item(lines[i].c_str());
        ASSERT_TRUE(item.IsValid());
        const CArticleInfo& a = *list.GetArticle(static_cast<int>(i));
        std::string ctx = lines[i];
        EXPECT_EQ(ArticleNumber(item.GetNumber()), a.number) << ctx;
        // The item's fields are pointers with lengths into the line, not separate strings, so each
        // is copied with its length.
        std::string subject(item.subject, item.subjectLen), own;
        // The stored subject may be shared between the parts of a file, so the article's own
        // wording has to be put together again before it is compared.
        a.GetPartSubject(own);
        EXPECT_EQ(subject, own) << ctx;
        EXPECT_EQ(std::string(item.poster, item.posterLen), a.poster.c_str()) << ctx;
        EXPECT_EQ(std::string(item.msgId, item.msgIdLen), a.GetMessageId()) << ctx;
        EXPECT_EQ(item.record.date, a.date) << ctx;
        EXPECT_EQ(static_cast<int64_t>(item.record.bytes), a.bytes) << ctx;
        EXPECT_EQ(static_cast<int32_t>(item.record.lines), a.lines) << ctx;
        EXPECT_EQ(static_cast<int32_t>(item.record.crosspostCount), a.crossposts) << ctx;
        EXPECT_EQ(item.record.subjectKey, a.subjectKey) << ctx;
        EXPECT_EQ(item.record.part, a.part) << ctx;
        EXPECT_EQ(item.record.total, a.total) << ctx;
        char name[261];
        size_t n = ExtractFileNameWithBlanks(subject.c_str(), name, sizeof(name), false);
        // A length of 0 means no file name was found. The buffer is then not read, and the article
        // must give an empty name.
        EXPECT_EQ(n ? std::string(name) : std::string(), a.GetFileName()) << ctx;
        // Stops at the first line that differs, since one fault could otherwise fill the output
        // with messages for up to 100000 lines.
        if (HasFailure())
            break;
    }
    // Most parts of a post were written relative to an earlier one.
    EXPECT_GT(relative, 50000);
}

} // namespace

// Lets a test refuse the no-throw array allocations (the sort keys' memory).
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    // The no-throw form reports failure by returning null, and this is the result the two tests
    // want their callers to meet.
    if (g_refuseNothrowArrays)
        return nullptr;
    // malloc may return null for a size of 0, which would look like a refused allocation, so at
    // least one byte is requested.
    return malloc(n ? n : 1);
}
