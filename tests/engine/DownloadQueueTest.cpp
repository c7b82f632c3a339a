// The download queue: ids and their wrap, front adds, the next article in both orders,
// similar subjects, removals and moves against a real owner-data list view, sorting and
// the article key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>

#include <windows.h>
#include <commctrl.h>

#include "engine/DownloadQueue.h"
#include "foundation/Log.h"
#include "headers/GroupList.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace {

class QueueTest : public testing::Test {
protected:
    void SetUp() override { SetLogFolder(logs.Path().c_str()); }
    // Adds an article with this subject; returns its id.
    uint32_t AddSubject(CDownloadQueue& q, const std::string& subject, int age = 0, int purpose = 0,
                        bool front = false, int64_t bytes = -1, ArticleNumber number = ArticleNumber(7),
                        CGroup* group = nullptr)
    {
        CArticleInfo a;
        a.SetSubject(subject.c_str());
        a.bytes = bytes;
        q.Add(&a, nullptr, group, number, nullptr, age, 0, 0, front, purpose, false);
        return q.GetLastId();
    }
    std::vector<std::string> Subjects(const CDownloadQueue& q)
    {
        std::vector<std::string> out;
        for (int i = 0; i < q.GetCount(); ++i)
            out.push_back(q.GetArticleInfo(i)->subject.c_str());
        return out;
    }
    pwtest::TempDir logs;
};

TEST_F(QueueTest, IdsCountUpSkipZeroAndFrontAddsGoFirst)
{
    CDownloadQueue q;
    uint32_t a = AddSubject(q, "a");
    uint32_t b = AddSubject(q, "b");
    uint32_t c = AddSubject(q, "c", 0, 0, true);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(q.GetId(0), 3u);
    EXPECT_EQ(q.GetId(1), 1u);
    EXPECT_EQ(q.IdToPos(2), 2);
    CDownloadQueue w;
    w.SetLastId(4294967294u);
    EXPECT_EQ(AddSubject(w, "x"), 4294967295u);
    EXPECT_EQ(AddSubject(w, "y"), 1u);   // wraps past 0
    // An id still held by a queued item is never handed out twice.
    q.SetLastId(4294967295u);
    EXPECT_EQ(AddSubject(q, "d"), 4u);
    EXPECT_EQ(q.GetId(3), 4u);
    // Out of range accessors give 0 or null; unknown ids -1 or false.
    EXPECT_EQ(q.GetArticleNumber(9), ArticleNumber(0));
    EXPECT_EQ(q.GetArticleInfo(-1), nullptr);
    EXPECT_EQ(q.IdToPos(77), -1);
    EXPECT_FALSE(q.SetState(77, 2));
    EXPECT_FALSE(q.DeleteId(77));
    EXPECT_FALSE(q.RemoveAt(5));
}

// A queued article outlives refreshes of the list it came from: its texts must not keep
// the list's text chunks (a megabyte each) alive, one chunk per queued article at worst.
TEST_F(QueueTest, QueuedArticleHoldsNoChunkOfItsList)
{
    StringArena arena;
    CArticleInfo listed;
    const char* pos = "10+1\t5f5e100\t2\t400\t0\t+a1@news.example.com\tset \"f.rar\" yEnc (1/3)\tJoe <j@x>\r\n";
    ASSERT_TRUE(listed.ParseCacheRecord(pos, nullptr, &arena));
    ASSERT_TRUE(listed.subject.InArena());
    CDownloadQueue q;
    ASSERT_TRUE(q.Add(&listed, nullptr, nullptr, ArticleNumber(10), nullptr, 0, 0, 0, false, 0, false));
    const CArticleInfo* queued = q.GetArticleInfo(0);
    ASSERT_NE(queued, nullptr);
    for (const SharedString* text : {&queued->subject, &queued->fileName, &queued->poster, &queued->msgIdLocal,
                                     &queued->msgIdDomain})
        EXPECT_FALSE(text->InArena());
    EXPECT_STREQ("set \"f.rar\" yEnc (1/3)", queued->subject.c_str());
    EXPECT_STREQ("f.rar", queued->GetFileName());
    EXPECT_STREQ("Joe <j@x>", queued->poster.c_str());
    EXPECT_EQ("a1@news.example.com", queued->GetMessageId());
}

TEST_F(QueueTest, NextAvailableInBothOrders)
{
    struct Case {
        std::vector<int> ages, purposes, states;
        int order;
        int expectedPos;
    } cases[] = {
        {{500, 200, 200}, {0, 0, 0}, {0, 0, 0}, 1, 1},
        {{500, 200, 200}, {0, 0, 1}, {0, 0, 0}, 1, 2},
        {{500, 200, 200}, {0, 0, 4}, {0, 0, 0}, 1, 2},
        {{500, 200, 200}, {0, 0, 8}, {0, 0, 0}, 1, 1},
        {{500, 200, 200}, {0, 0, 0}, {0, 1, 0}, 1, 2},
        {{500, 200, 200}, {0, 0, 0}, {0, 0, 0}, 0, 0},
        {{500, 200, 200}, {0, 0, 0}, {1, 2, 0}, 0, 2},
        {{500, 200, 200}, {0, 0, 0}, {1, 1, 1}, 0, -1},
    };
    for (const Case& c : cases) {
        CDownloadQueue q;
        for (size_t i = 0; i < c.ages.size(); ++i) {
            uint32_t id = AddSubject(q, "s" + std::to_string(i), c.ages[i], c.purposes[i]);
            q.SetState(id, c.states[i]);
        }
        int pos = -1;
        uint32_t id = q.GetNextAvailable(&pos, c.order);
        if (c.expectedPos < 0) {
            EXPECT_EQ(id, 0u);
        } else {
            EXPECT_EQ(pos, c.expectedPos);
            EXPECT_EQ(id, q.GetId(c.expectedPos));
        }
    }
}

TEST_F(QueueTest, SimilarSubjects)
{
    struct Case {
        const char *a, *b;
        bool similar;
    } cases[] = {
        {"Re: SV: 01 of 20 name", "02 of 20 name", true},
        {"re: 01 of 20 name", "02 of 20 name", true},
        {"Name abc", "name xyz", true},
        {"ab", "anything at all", true},
        {"Request: Repost: abcdef", "abcxyz", true},
        {"abcdefghi", "xyzdefghi", false},
        {"ab01cd", "xy02cd", false},
        {" Re: abcdef", "abcdef", false},
        {nullptr, "x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSimilarSubject(c.a, c.b), c.similar) << (c.a ? c.a : "null") << " / " << c.b;

    CDownloadQueue q;
    for (const char* s : {"alpha 01 x", "other thing", "alpha 02 x", "zzz"})
        AddSubject(q, s);
    std::vector<int> out;
    EXPECT_TRUE(q.SelectSimilar({2}, out));
    EXPECT_EQ(out, (std::vector<int>{0, 2}));
    out.clear();
    EXPECT_TRUE(q.SelectSimilar({}, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(QueueTest, StateTotalsAndLastSeenNumber)
{
    CGroup g("alt.test", ArticleNumber(100), "", "", "", "");
    g.m_highestDownloaded = ArticleNumber(50);
    CDownloadQueue q;
    uint32_t low = AddSubject(q, "a", 0, 0, false, 10, ArticleNumber(40), &g);
    uint32_t high = AddSubject(q, "b", 0, 0, false, 32, ArticleNumber(60), &g);
    AddSubject(q, "c");
    EXPECT_EQ(q.GetTotalSize(), 42);
    EXPECT_TRUE(q.SetState(low, 2));
    EXPECT_EQ(g.m_highestDownloaded, ArticleNumber(50));
    EXPECT_TRUE(q.SetState(high, 2));
    EXPECT_EQ(g.m_highestDownloaded, ArticleNumber(60));
    EXPECT_TRUE(q.DeleteId(low));
    EXPECT_EQ(q.GetTotalSize(), 32);
    EXPECT_EQ(q.GetCount(), 2);
}

// Byte counts come from servers and NZB files: sizes no article has must not turn the
// queue's total negative, and removals must still bring it back to what is left.
TEST_F(QueueTest, TotalSizeStaysSaneWithHostileByteCounts)
{
    CDownloadQueue q;
    uint32_t a = AddSubject(q, "a", 0, 0, false, INT64_MAX);
    uint32_t b = AddSubject(q, "b", 0, 0, false, INT64_MAX);
    AddSubject(q, "c", 0, 0, false, -7);   // negative but not "unknown"
    AddSubject(q, "d", 0, 0, false, 5);
    EXPECT_GT(q.GetTotalSize(), 5);
    EXPECT_TRUE(q.DeleteId(a));
    EXPECT_TRUE(q.DeleteId(b));
    EXPECT_EQ(q.GetTotalSize(), 5);
}

TEST_F(QueueTest, AdditionalRecordsAreReleasedWithTheirItems)
{
    CQueueAdditional* extra = new CQueueAdditional("C:\\folder");
    extra->AddRef();   // the test's own look at the count
    {
        CDownloadQueue q;
        CArticleInfo a;
        a.SetSubject("x");
        q.Add(&a, extra, nullptr, ArticleNumber(1), nullptr, 0, 0, 0, false, 0, false);
        q.Add(&a, extra, nullptr, ArticleNumber(2), nullptr, 0, 0, 0, false, 0, false);
        EXPECT_EQ(q.GetAdditional(1), extra);
        q.RemoveAt(0);
    }
    EXPECT_EQ(extra->Release(), 1);   // only the creator's reference is left
    extra->Release();
}

TEST_F(QueueTest, SortByKeyAndCounter)
{
    CDownloadQueue q;
    AddSubject(q, "file (10/10)");
    AddSubject(q, "file (2/10)");
    CArticleInfo n;
    std::string key = MakeArticleKey("afile.bin", "alt.bin", "id!with%bang@x", 3, 9);
    n.SetSubject(key.c_str());
    q.Add(&n, nullptr, nullptr, ArticleNumber::Max(), nullptr, 0, 0, 0, false, 0, false);
    EXPECT_TRUE(q.Sort(1));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{key, "file (2/10)", "file (10/10)"}));
    EXPECT_TRUE(q.Sort(2));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"file (10/10)", "file (2/10)", key}));
    EXPECT_FALSE(q.Sort(3));
}

TEST(ArticleKey, SplitsBackEvenWithBangsAndPercents)
{
    struct Case {
        const char *id, *group, *subject;
    } cases[] = {
        {"abc@x", "alt.bin", "name.bin"},
        {"file?PART=0:100!ids@nserv", "alt.bin", "a!b (1/2)"},
        {"50%21off@x", "alt.bin", "s"},
        {"%%!!@x", "", ""},
    };
    for (const Case& c : cases) {
        std::string key = MakeArticleKey(c.subject, c.group, c.id, 4, 7);
        std::string id, group, rest;
        ASSERT_TRUE(SplitArticleKey(key.c_str(), &id, &group, &rest)) << key;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(rest, std::string(c.subject) + "(4/7)");
        EXPECT_STREQ(SkipArticleKeyFields(key.c_str()), rest.c_str());
    }
    std::string id = "untouched";
    EXPECT_FALSE(SplitArticleKey("one!field", &id, nullptr, nullptr));
    EXPECT_EQ(id, "untouched");
    EXPECT_STREQ(SkipArticleKeyFields("one!field"), "one!field");
    EXPECT_EQ(SkipArticleKeyFields(nullptr), nullptr);
}

TEST_F(QueueTest, RefreshListRotatesTheNewItemsFirst)
{
    CDownloadQueue q;
    for (const char* s : {"a", "b", "c", "d", "e"})
        AddSubject(q, s);
    EXPECT_TRUE(q.RefreshList(0, 3, 5));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"d", "e", "a", "b", "c"}));
    EXPECT_EQ(q.IdToPos(4), 0);
    EXPECT_EQ(q.IdToPos(1), 2);
}

TEST_F(QueueTest, PathJoinsFolderAndName)
{
    CDownloadQueue q;
    q.SetFileName("q.pwq");
    EXPECT_EQ(q.GetPath(), "q.pwq");
    q.SetFolder("C:\\a");
    EXPECT_EQ(q.GetPath(), "C:\\a\\q.pwq");
    q.SetFolder("C:\\a/");
    EXPECT_EQ(q.GetPath(), "C:\\a/q.pwq");
}

// A real owner-data list view, as the queue tab has.
class QueueViewTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        owner = CreateWindowExA(0, "STATIC", "queue", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 20, 280,
                               240, owner, reinterpret_cast<HMENU>(2001), nullptr, nullptr);
        label = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner, nullptr, nullptr,
                                nullptr);
        LVCOLUMNA col = {};
        col.mask = LVCF_WIDTH;
        col.cx = 200;
        ListView_InsertColumn(view, 0, &col);
        ShowWindow(owner, SW_SHOW);
        q.SetListView(view);
        q.SetCountLabel(label);
        for (int i = 0; i < 5; ++i)
            AddSubject(q, "item " + std::to_string(i));
    }
    void TearDown() override
    {
        q.SetListView(nullptr);
        q.SetCountLabel(nullptr);
        DestroyWindow(owner);
    }
    int Rows() { return ListView_GetItemCount(view); }
    bool Has(int row, UINT state) { return (ListView_GetItemState(view, row, state) & state) == state; }
    std::string Label()
    {
        char t[32] = "";
        GetWindowTextA(label, t, sizeof t);
        return t;
    }
    HWND owner = nullptr, view = nullptr, label = nullptr;
    CDownloadQueue q;
};

TEST_F(QueueViewTest, RemovingTheFirstAndThirdSelectsRowOne)
{
    EXPECT_EQ(Rows(), 5);
    ListView_SetItemState(view, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    ASSERT_TRUE(q.RemoveSelected({0, 2}));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 1", "item 3", "item 4"}));
    EXPECT_EQ(q.GetId(0), 2u);
    EXPECT_EQ(q.GetId(2), 5u);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(Has(1, LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_FALSE(Has(0, LVIS_FOCUSED));
    EXPECT_EQ(Label(), "3");
}

TEST_F(QueueViewTest, MovesKeepRowsAndFocus)
{
    // Up with row 0 selected and down with the last selected do nothing.
    EXPECT_FALSE(q.MoveSelectedUp({0, 2}));
    EXPECT_FALSE(q.MoveSelectedDown({4}));
    EXPECT_EQ(q.GetId(0), 1u);

    ListView_SetItemState(view, 3, LVIS_FOCUSED, LVIS_FOCUSED);
    ASSERT_TRUE(q.MoveSelectedUp({2, 3}));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 0", "item 2", "item 3", "item 1", "item 4"}));
    EXPECT_TRUE(Has(1, LVIS_SELECTED));
    EXPECT_TRUE(Has(2, LVIS_SELECTED));
    EXPECT_TRUE(Has(3, LVIS_FOCUSED));

    ASSERT_TRUE(q.MoveSelectedDown({0, 1}));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 3", "item 0", "item 2", "item 1", "item 4"}));

    ASSERT_TRUE(q.MoveSelectedToBottom({0, 2}));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 0", "item 1", "item 4", "item 3", "item 2"}));
    ASSERT_TRUE(q.MoveSelectedToTop({3, 4}));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 3", "item 2", "item 0", "item 1", "item 4"}));
    EXPECT_EQ(ListView_GetSelectedCount(view), 0u);

    ASSERT_TRUE(q.Swap(0, 4, true));
    EXPECT_EQ(Subjects(q).front(), "item 4");
    ASSERT_TRUE(q.Move(0, 3, true));
    EXPECT_EQ(Subjects(q), (std::vector<std::string>{"item 2", "item 0", "item 1", "item 4", "item 3"}));
    EXPECT_TRUE(q.Move(2, 2, false));
    EXPECT_FALSE(q.Move(0, 5, false));
    EXPECT_EQ(Rows(), 5);
    // Ids follow their items through every move.
    for (int i = 0; i < q.GetCount(); ++i)
        EXPECT_EQ(q.IdToPos(q.GetId(i)), i);
}

TEST_F(QueueViewTest, FrontAddInsertsAnUnselectedRowAndRemoveAllEmptiesTheView)
{
    ListView_SetItemState(view, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    AddSubject(q, "front", 0, 0, true);
    EXPECT_EQ(Rows(), 6);
    EXPECT_FALSE(Has(0, LVIS_SELECTED));
    EXPECT_FALSE(Has(0, LVIS_FOCUSED));
    EXPECT_TRUE(q.DeleteId(q.GetId(0)));
    EXPECT_EQ(Rows(), 5);
    q.RemoveAll(true);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Label(), "0");
    EXPECT_EQ(q.GetTotalSize(), 0);
}

// Many adds, removals from both ends and the middle, and front adds keep positions and
// ids consistent through the compactions of the slot array.
TEST_F(QueueTest, PositionsStayConsistentThroughChurn)
{
    CDownloadQueue q;
    struct Entry {
        uint32_t id;
        int age;
        bool busy;
    };
    std::vector<Entry> model;
    for (int round = 0; round < 3000; ++round) {
        int age = (round * 31) % 97;
        if (round % 3 == 0 && !model.empty()) {
            size_t at = (static_cast<size_t>(round) * 7919u) % model.size();
            ASSERT_TRUE(q.DeleteId(model[at].id));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (round % 5 == 0) {
            model.insert(model.begin(), Entry{AddSubject(q, "f", age, 0, true), age, false});
        } else if (round % 7 == 0 && !model.empty()) {
            Entry& e = model[static_cast<size_t>(round) % model.size()];
            e.busy = true;
            ASSERT_TRUE(q.SetState(e.id, 1));
        } else {
            model.push_back(Entry{AddSubject(q, "b", age), age, false});
        }
    }
    ASSERT_EQ(q.GetCount(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(q.GetId(static_cast<int>(i)), model[i].id);
        ASSERT_EQ(q.IdToPos(model[i].id), static_cast<int>(i));
    }
    // Both orders against the model: the first available, and the first of the smallest age.
    int first = -1, oldest = -1;
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i].busy)
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        if (oldest < 0 || model[i].age < model[static_cast<size_t>(oldest)].age)
            oldest = static_cast<int>(i);
    }
    int pos = -1;
    EXPECT_EQ(q.GetNextAvailable(&pos, 0), model[static_cast<size_t>(first)].id);
    EXPECT_EQ(pos, first);
    EXPECT_EQ(q.GetNextAvailable(&pos, 1), model[static_cast<size_t>(oldest)].id);
    EXPECT_EQ(pos, oldest);
}

// A removed id keeps its entry in the id table until the table is cleaned. A look-up must
// not find it, and after a wrap-around the same id may be handed out again to a new item,
// which the entry left behind must not hide. The item handed out last is found without
// the table; moved or removed, that short cut must not hold.
TEST_F(QueueTest, RemovedIdsAndTheLastHandedOutStayExact)
{
    CDownloadQueue q;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(AddSubject(q, "s" + std::to_string(i), 10 - i));
    // The oldest (last added) goes; its id is free again at once.
    int pos = -1;
    uint32_t handed = q.GetNextAvailable(&pos, CDownloadQueue::OrderOldestFirst);
    ASSERT_EQ(handed, ids[5]);
    ASSERT_EQ(pos, 5);
    ASSERT_TRUE(q.DeleteId(handed));
    EXPECT_EQ(q.IdToPos(handed), -1);
    EXPECT_EQ(q.GetArticle(handed), nullptr);
    EXPECT_FALSE(q.SetState(handed, CDownloadQueue::StateDownloading));
    // Ids wrap round onto it: the new item gets it and is found at its own place.
    q.SetLastId(handed - 1);
    uint32_t again = AddSubject(q, "again", 20);
    ASSERT_EQ(again, handed);
    EXPECT_EQ(q.IdToPos(again), 5);
    EXPECT_STREQ(q.GetArticle(again)->subject.c_str(), "again");
    // Enough removals to free the batch the old entry waits in: the new one stays (looked
    // up in the table: another item is the one handed out last now).
    ASSERT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference), ids[0]);
    for (int i = 0; i < 40; ++i)
        AddSubject(q, "filler", 100);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(q.DeleteId(q.GetId(q.GetCount() - 1)));
    EXPECT_EQ(q.IdToPos(again), 5);
    EXPECT_EQ(q.GetArticle(again)->subject.c_str(), std::string("again"));
    // Handed out, then moved: its state change reaches it where it went.
    handed = q.GetNextAvailable(&pos, CDownloadQueue::OrderOldestFirst);
    ASSERT_EQ(handed, ids[4]);
    ASSERT_TRUE(q.Move(pos, 0, false));
    ASSERT_TRUE(q.SetState(handed, CDownloadQueue::StateDownloading));
    EXPECT_EQ(q.GetState(0), CDownloadQueue::StateDownloading);
    EXPECT_NE(q.GetNextAvailable(&pos, CDownloadQueue::OrderOldestFirst), handed);
    // Handed out, then swapped with another: the other keeps its state.
    handed = q.GetNextAvailable(&pos, CDownloadQueue::OrderOldestFirst);
    int other = pos == 1 ? 2 : 1;
    uint32_t otherId = q.GetId(other);
    ASSERT_TRUE(q.Swap(std::min(pos, other), std::max(pos, other), false));
    ASSERT_TRUE(q.SetState(handed, CDownloadQueue::StateFinished));
    EXPECT_EQ(q.GetState(q.IdToPos(handed)), CDownloadQueue::StateFinished);
    EXPECT_EQ(q.GetState(q.IdToPos(otherId)), CDownloadQueue::StateAvailable);
    // Handed out, then removed by position: its id is gone.
    handed = q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference);
    ASSERT_TRUE(q.RemoveAt(pos));
    EXPECT_FALSE(q.DeleteId(handed));
    EXPECT_EQ(q.GetCount(), 5);
    q.RemoveAll(false);
    EXPECT_FALSE(q.SetState(handed, CDownloadQueue::StateAvailable));
}

// Items that stay queued while thousands of others come and go hold ids far apart, which
// meet in the id table's buckets: every id must still be found after each removal, and a
// removed one never.
TEST_F(QueueTest, IdsFarApartStayFoundThroughRemovals)
{
    CDownloadQueue q;
    std::vector<uint32_t> model;
    uint32_t gone = 0;
    for (int round = 0; round < 20000; ++round) {
        model.push_back(AddSubject(q, "s"));
        if (model.size() > 60) {
            // Mostly the newest few go, now and then an old one: the survivors' ids spread.
            size_t at = round % 13 == 0 ? (static_cast<size_t>(round) * 7919u) % model.size()
                                        : model.size() - 1 - static_cast<size_t>(round) % 5;
            gone = model[at];
            ASSERT_TRUE(q.DeleteId(gone));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (round % 97 == 0 || round > 19900) {
            ASSERT_EQ(q.GetArticle(gone), nullptr);
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(q.IdToPos(model[i]), static_cast<int>(i)) << "round " << round << " id " << model[i];
        }
    }
    // The ids left span many times the id table's size.
    EXPECT_GT(model.back() - model.front(), 1000u);
}

} // namespace

namespace {

// An item of the model the random tests keep beside the queue, in queue order.
struct ModelItem {
    uint32_t id;
    int32_t age;
    int32_t purpose;
    int32_t state;
};

// The position the queue should hand out next in the order, -1 when nothing is available:
// first available takes the first; oldest first takes priority items (purposes 1 and 4)
// first in queue order, then the smallest age, the first of equal ones.
int ModelPick(const std::vector<ModelItem>& model, int order)
{
    int best = -1;
    auto rank = [&](size_t k) {
        bool priority = (model[k].purpose & (1 | 4)) != 0;
        return std::make_pair(priority ? 0 : 1, priority ? 0 : model[k].age);
    };
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i].state != CDownloadQueue::StateAvailable)
            continue;
        if (order == CDownloadQueue::OrderNoPreference)
            return static_cast<int>(i);
        if (best < 0 || rank(i) < rank(static_cast<size_t>(best)))
            best = static_cast<int>(i);
    }
    return best;
}

// Random adds (back and front), removals by id and by position, state changes, swaps, moves
// and clears against a plain model, with the next id jumping about (near the wrap, onto
// ids still queued, anywhere) so the id table holds clustered and scattered ids alike and
// grows, rebuilds and empties along the way. After every step each queued id is found at
// its position, the removed one is not, and both orders pick what the model picks.
TEST_F(QueueTest, RandomOperationsAgreeWithAModel)
{
    using Entry = ModelItem;
    CDownloadQueue q;
    std::vector<Entry> model;
    std::set<uint32_t> live;
    std::mt19937 rng(22);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    uint32_t gone = 0;
    uint32_t lastId = 0;
    for (int step = 0; step < 30000; ++step) {
        unsigned op = rng() % 100;
        if (op < 4) {
            // Where the next ids come from.
            unsigned how = rng() % 4;
            if (how == 0)
                lastId = 0xFFFFFFFFu - static_cast<uint32_t>(rng() % 40);
            else if (how == 1 && !model.empty())
                lastId = model[pick(model.size())].id - 1;
            else
                lastId = static_cast<uint32_t>(rng());
            q.SetLastId(lastId);
        } else if (op < 5 && rng() % 8 == 0) {
            q.RemoveAll(false);
            model.clear();
            live.clear();
        } else if (op < 45 || model.size() < 4) {
            bool front = rng() % 4 == 0;
            Entry e{0, static_cast<int32_t>(rng() % 50) - 25, static_cast<int32_t>(rng() % 6),
                    rng() % 3 == 0 ? 1 : 0};
            uint32_t expected = lastId;
            do {
                if (++expected == 0)
                    expected = 1;
            } while (live.count(expected));
            CArticleInfo a;
            a.SetSubject("r");
            ASSERT_TRUE(q.Add(&a, nullptr, nullptr, ArticleNumber(7), nullptr, e.age, 0, e.state, front, e.purpose,
                              false));
            e.id = q.GetLastId();
            ASSERT_EQ(e.id, expected) << "step " << step;
            lastId = e.id;
            live.insert(e.id);
            model.insert(front ? model.begin() : model.end(), e);
        } else if (op < 75) {
            size_t at = pick(model.size());
            gone = model[at].id;
            if (rng() % 2)
                ASSERT_TRUE(q.DeleteId(gone));
            else
                ASSERT_TRUE(q.RemoveAt(static_cast<int>(at)));
            live.erase(gone);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 90) {
            Entry& e = model[pick(model.size())];
            e.state = static_cast<int32_t>(rng() % 3);
            ASSERT_TRUE(q.SetState(e.id, e.state));
        } else if (op < 97) {
            size_t a = pick(model.size()), b = pick(model.size());
            ASSERT_TRUE(q.Swap(static_cast<int>(a), static_cast<int>(b), false));
            std::swap(model[a], model[b]);
        } else {
            size_t from = pick(model.size()), to = pick(model.size());
            ASSERT_TRUE(q.Move(static_cast<int>(from), static_cast<int>(to), false));
            Entry e = model[from];
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), e);
        }

        ASSERT_EQ(q.GetCount(), static_cast<int>(model.size())) << "step " << step;
        // Only right after its removal: each miss writes a line to the error log.
        if (gone && !live.count(gone)) {
            ASSERT_EQ(q.GetArticle(gone), nullptr) << "step " << step << " id " << gone;
            gone = 0;
        }
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(q.IdToPos(model[i].id), static_cast<int>(i)) << "step " << step << " id " << model[i].id;
        int first = ModelPick(model, CDownloadQueue::OrderNoPreference);
        int oldest = ModelPick(model, CDownloadQueue::OrderOldestFirst);
        int pos = -1;
        ASSERT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference),
                  first < 0 ? 0u : model[static_cast<size_t>(first)].id) << "step " << step;
        if (first >= 0) {
            ASSERT_EQ(pos, first);
        }
        ASSERT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderOldestFirst),
                  oldest < 0 ? 0u : model[static_cast<size_t>(oldest)].id) << "step " << step;
        if (oldest >= 0) {
            ASSERT_EQ(pos, oldest);
        }
    }
}

} // namespace

namespace {

// A download of a queue of thousands, the way the downloader takes it: long stretches in
// one order or the other or both in turn, refills at the back and the front that make the
// slot array grow and lay itself out again, articles that fail and become available again,
// and removals that leave gaps until the array is closed up. The oldest-first order is
// kept apart from the slots (carried over by the layouts, merged as keys come in, built
// anew when stale entries abound), so after every step both orders must pick what the
// model picks.
TEST_F(QueueTest, LongDownloadsInBothOrdersAgreeWithAModel)
{
    using Entry = ModelItem;
    CDownloadQueue q;
    std::vector<Entry> model;
    std::mt19937 rng(4242);
    auto add = [&](bool front) {
        Entry e{0, static_cast<int32_t>(rng() % 2000) - 1000, rng() % 16 == 0 ? 4 : 0, 0};
        CArticleInfo a;
        a.SetSubject("d");
        ASSERT_TRUE(q.Add(&a, nullptr, nullptr, ArticleNumber(7), nullptr, e.age, 0, 0, front, e.purpose, false));
        e.id = q.GetLastId();
        model.insert(front ? model.begin() : model.end(), e);
    };
    size_t target = 3000;
    int mode = 1;   // 0 first available, 1 oldest first, 2 both in turn
    for (int step = 0; step < 24000; ++step) {
        if (step % 1500 == 0) {
            mode = static_cast<int>(rng() % 3);
            target = 500 + rng() % 4000;
        }
        if (model.size() < target / 2) {
            // A refill: mostly at the back, now and then a few at the front.
            while (model.size() < target)
                add(rng() % 20 == 0);
            if (HasFatalFailure())
                return;
        }
        int order = mode == 2 ? step % 2 : mode == 1 ? CDownloadQueue::OrderOldestFirst
                                                        : CDownloadQueue::OrderNoPreference;
        int want = ModelPick(model, order);
        int pos = -1;
        uint32_t id = q.GetNextAvailable(&pos, order);
        ASSERT_EQ(id, want < 0 ? 0u : model[static_cast<size_t>(want)].id) << "step " << step << " order " << order;
        if (want < 0) {
            // Everything is being fetched: those finish.
            for (size_t i = model.size(); i-- > 0;)
                if (rng() % 2 == 0) {
                    ASSERT_TRUE(q.DeleteId(model[i].id));
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                }
            continue;
        }
        ASSERT_EQ(pos, want) << "step " << step;
        Entry& e = model[static_cast<size_t>(want)];
        ASSERT_TRUE(q.SetState(id, CDownloadQueue::StateDownloading));
        e.state = CDownloadQueue::StateDownloading;
        unsigned outcome = rng() % 100;
        if (outcome < 8) {
            // The server failed it: it goes back to the queue for another try.
            ASSERT_TRUE(q.SetState(id, CDownloadQueue::StateAvailable));
            e.state = CDownloadQueue::StateAvailable;
        } else if (outcome < 12) {
            // Left downloading for a while (another connection's).
        } else if (outcome < 15) {
            // The user removes some row meanwhile.
            size_t at = rng() % model.size();
            ASSERT_TRUE(q.RemoveAt(static_cast<int>(at)));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            ASSERT_TRUE(q.SetState(id, CDownloadQueue::StateFinished));
            ASSERT_TRUE(q.DeleteId(id));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(want));
        }
        ASSERT_EQ(q.GetCount(), static_cast<int>(model.size())) << "step " << step;
    }
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(q.IdToPos(model[i].id), static_cast<int>(i));
}

// Over 262,144 slots the blocks with an available item take a third level of bits: a
// whole second-level word must empty (its bit above cleared) and fill again, and the
// first available item be found past it.
TEST_F(QueueTest, FirstAvailableBeyondTwoLevelsOfBlocks)
{
    CDownloadQueue q;
    const int n = 280000, busy = 270000;
    for (int i = 0; i < n; ++i)
        AddSubject(q, "b");
    for (int i = 0; i < busy; ++i)
        ASSERT_TRUE(q.SetState(q.GetId(i), CDownloadQueue::StateDownloading));
    int pos = -1;
    EXPECT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference), q.GetId(busy));
    EXPECT_EQ(pos, busy);
    uint32_t back = q.GetId(100);
    ASSERT_TRUE(q.SetState(back, CDownloadQueue::StateAvailable));
    EXPECT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference), back);
    ASSERT_TRUE(q.DeleteId(back));
    EXPECT_EQ(q.GetNextAvailable(&pos, CDownloadQueue::OrderNoPreference), q.GetId(busy - 1));
    EXPECT_EQ(pos, busy - 1);
}

} // namespace

namespace {

// The list-wide reorderings (sorts, the refresh rotation, the selection moves and
// removals) rebuild the slot array under the item the downloader was just handed, and
// between the hand-out and its state change or removal other items come and go. Against
// a plain model: positions, both orders, the total byte count, and the handed-out item
// reached by its id wherever it went (or not at all once removed).
TEST_F(QueueTest, ReorderingsUnderTheHandedOutItemAgreeWithAModel)
{
    struct Entry {
        uint32_t id;
        int32_t age;
        int32_t state;
        std::string subject;
        int64_t bytes;
    };
    CDownloadQueue q;
    std::vector<Entry> model;
    std::mt19937 rng(2222);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // Ascending positions, each once, as the list view reports a selection.
    auto selection = [&]() {
        std::set<int> chosen;
        for (size_t n = 1 + pick(3); n > 0; --n)
            chosen.insert(static_cast<int>(pick(model.size())));
        return std::vector<int>(chosen.begin(), chosen.end());
    };
    uint32_t handed = 0;
    size_t biggest = 0;
    for (int step = 0; step < 12000; ++step) {
        unsigned op = rng() % 100;
        if (op < 40 || model.size() < 4) {
            Entry e{0, static_cast<int32_t>(rng() % 50) - 25, rng() % 4 == 0 ? 1 : 0,
                    std::string(1, static_cast<char>('a' + rng() % 6)), static_cast<int64_t>(rng() % 900) - 100};
            CArticleInfo a;
            a.SetSubject(e.subject.c_str());
            a.bytes = e.bytes;
            bool front = rng() % 4 == 0;
            ASSERT_TRUE(q.Add(&a, nullptr, nullptr, ArticleNumber(7), nullptr, e.age, 0, e.state, front, 0, false));
            e.id = q.GetLastId();
            model.insert(front ? model.begin() : model.end(), e);
        } else if (op < 55) {
            // The downloader's step on what it was handed: a state change or the removal.
            auto it = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.id == handed; });
            if (it == model.end()) {
                if (handed) {
                    ASSERT_FALSE(q.SetState(handed, CDownloadQueue::StateDownloading)) << "step " << step;
                }
            } else if (rng() % 2) {
                it->state = static_cast<int32_t>(rng() % 3);
                ASSERT_TRUE(q.SetState(handed, it->state)) << "step " << step;
            } else {
                ASSERT_TRUE(q.DeleteId(handed)) << "step " << step;
                model.erase(it);
                ASSERT_FALSE(q.SetState(handed, CDownloadQueue::StateAvailable)) << "step " << step;
            }
        } else if (op < 62) {
            int mode = 1 + static_cast<int>(rng() % 2);
            ASSERT_TRUE(q.Sort(mode));
            std::stable_sort(model.begin(), model.end(), [&](const Entry& x, const Entry& y) {
                return mode == 1 ? x.subject < y.subject : y.subject < x.subject;
            });
        } else if (op < 69) {
            int count = static_cast<int>(pick(model.size() + 1));
            int oldCount = count ? static_cast<int>(pick(static_cast<size_t>(count))) : 0;
            q.RefreshList(0, oldCount, count);
            if (oldCount > 0 && oldCount < count)
                std::rotate(model.begin(), model.begin() + oldCount, model.begin() + count);
        } else if (op < 80) {
            std::vector<int> sel = selection();
            unsigned how = rng() % 4;
            if (how == 0) {
                if (q.MoveSelectedUp(sel))
                    for (int p : sel)
                        std::swap(model[static_cast<size_t>(p)], model[static_cast<size_t>(p) - 1]);
            } else if (how == 1) {
                if (q.MoveSelectedDown(sel))
                    for (size_t i = sel.size(); i-- > 0;)
                        std::swap(model[static_cast<size_t>(sel[i])], model[static_cast<size_t>(sel[i]) + 1]);
            } else {
                std::vector<Entry> picked, rest;
                for (size_t i = 0; i < model.size(); ++i)
                    (std::binary_search(sel.begin(), sel.end(), static_cast<int>(i)) ? picked : rest).push_back(model[i]);
                ASSERT_TRUE(how == 2 ? q.MoveSelectedToTop(sel) : q.MoveSelectedToBottom(sel));
                std::vector<Entry>& first = how == 2 ? picked : rest;
                std::vector<Entry>& second = how == 2 ? rest : picked;
                first.insert(first.end(), second.begin(), second.end());
                model = first;
            }
        } else if (op < 86) {
            std::vector<int> sel = selection();
            ASSERT_TRUE(q.RemoveSelected(sel));
            for (size_t i = sel.size(); i-- > 0;)
                model.erase(model.begin() + sel[i]);
        } else if (op < 93) {
            size_t at = pick(model.size());
            ASSERT_TRUE(q.DeleteId(model[at].id));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 99) {
            Entry& e = model[pick(model.size())];
            e.state = static_cast<int32_t>(rng() % 3);
            ASSERT_TRUE(q.SetState(e.id, e.state));
        } else if (rng() % 16 == 0) {
            q.RemoveAll(false);
            model.clear();
        }

        ASSERT_EQ(q.GetCount(), static_cast<int>(model.size())) << "step " << step;
        biggest = std::max(biggest, model.size());
        int64_t total = 0;
        int first = -1, oldest = -1;
        for (size_t i = 0; i < model.size(); ++i) {
            total += std::max<int64_t>(model[i].bytes, 0);
            ASSERT_EQ(q.GetId(static_cast<int>(i)), model[i].id) << "step " << step;
            ASSERT_EQ(q.IdToPos(model[i].id), static_cast<int>(i)) << "step " << step;
            ASSERT_EQ(q.GetState(static_cast<int>(i)), model[i].state) << "step " << step;
            if (model[i].state != CDownloadQueue::StateAvailable)
                continue;
            if (first < 0)
                first = static_cast<int>(i);
            if (oldest < 0 || model[i].age < model[static_cast<size_t>(oldest)].age)
                oldest = static_cast<int>(i);
        }
        ASSERT_EQ(q.GetTotalSize(), total) << "step " << step;
        int pos = -1;
        // Either order may be the one handed out last.
        bool oldestFirst = rng() % 2;
        uint32_t other = q.GetNextAvailable(&pos, oldestFirst ? CDownloadQueue::OrderNoPreference
                                                              : CDownloadQueue::OrderOldestFirst);
        handed = q.GetNextAvailable(&pos, oldestFirst ? CDownloadQueue::OrderOldestFirst
                                                      : CDownloadQueue::OrderNoPreference);
        int want = oldestFirst ? oldest : first;
        int wantOther = oldestFirst ? first : oldest;
        ASSERT_EQ(handed, want < 0 ? 0u : model[static_cast<size_t>(want)].id) << "step " << step;
        ASSERT_EQ(other, wantOther < 0 ? 0u : model[static_cast<size_t>(wantOther)].id) << "step " << step;
        if (want >= 0) {
            ASSERT_EQ(pos, want);
        }
    }
    // Queues of several blocks of slots were reached.
    EXPECT_GT(biggest, 200u);
}

} // namespace
