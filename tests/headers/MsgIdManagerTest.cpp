#include "headers/MsgIdManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CRC.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

namespace {

const uint64_t kDay = 864000000000ULL;

// The file's records laid out from the table, independently of the writer.
struct Bytes {
    std::string s;
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& Text(const std::string& t)
    {
        U32(static_cast<uint32_t>(t.size()));
        s += t;
        return *this;
    }
    Bytes& Record(const std::string& id, uint32_t flags, uint64_t stamp)
    {
        return Text(id).U32(flags).U32(static_cast<uint32_t>(stamp)).U32(static_cast<uint32_t>(stamp >> 32));
    }
};

class MsgIdManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogFolder(dir.Path().c_str());
        m.SetFolder(dir.Path().c_str());
        m.SetFileName("pellwk.mdx");
    }
    void TearDown() override { SetLogFolder(""); }
    std::string Get(const std::string& name)
    {
        std::string out;
        pwtest::ReadFileBytes(dir / name, out);
        return out;
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((dir / name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    pwtest::TempDir dir;
    CMsgIdManager m;
};

TEST(MsgIdHashTest, BucketsAndBoundaries)
{
    struct Case {
        const char* text;
        uint32_t bucket;
    } cases[] = {
        {"abc", 683},
        {"\xE9", 1001},     // bytes above 0x7F count as negative
        {"\xFF", 1023},     // h wraps to all ones: the last bucket
        {"\x80", 896},
        {"AAAq", 1023},     // h = 1023
        {"AAAr", 0},        // h = 1024: back to the first bucket
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bucket, MsgIdHash(c.text)) << c.text;
        CMsgId id(c.text);
        EXPECT_EQ(c.bucket, id.m_hash) << c.text;
    }
    EXPECT_EQ(0u, MsgIdHash(nullptr));
}

// Long ids against the rule worked over every byte: the bucket must not depend on how much
// of the text is read.
TEST(MsgIdHashTest, LongIdsMatchTheRuleOverEveryByte)
{
    auto reference = [](const std::string& t) {
        uint32_t h = 0;
        for (char c : t)
            h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) + 2 * h;
        return h % 1024;
    };
    for (const std::string& id :
         {std::string("<part12of97.deadbeef@news.example.com>"), std::string("0123456789"),
          std::string("01234567890"), std::string(200, '\xE9') + "@x>", std::string("<\x80\xFF") + std::string(70, 'z'),
          std::string(33, 'q')}) {
        EXPECT_EQ(reference(id), MsgIdHash(id.c_str())) << id;
        EXPECT_EQ(reference(id), MsgIdHashN(id.data(), id.size())) << id;
    }
}

TEST(MsgIdTest, InlineAndHeapTextsBehaveAlike)
{
    std::string s63(63, 'x'), s64(64, 'x'), s100(100, 'y');
    CMsgId a(s63.c_str()), b(s64.c_str());
    EXPECT_TRUE(a.IsInline());
    EXPECT_FALSE(b.IsInline());
    EXPECT_EQ(s63, a.GetId());
    EXPECT_EQ(s64, b.GetId());
    EXPECT_EQ(MsgIdHash(s64.c_str()), b.m_hash);
    EXPECT_TRUE(CMsgId::Compare(&a, &b) || CMsgId::Compare(&b, &a));
    // A later shorter text reuses the heap copy; a short one goes inline again.
    ASSERT_TRUE(b.SetId(s100.c_str()));
    ASSERT_TRUE(b.SetIdN("abcdef", 3));
    EXPECT_STREQ("abc", b.GetId());
    EXPECT_TRUE(b.IsInline());
    EXPECT_EQ(683u, b.m_hash);
    CMsgId empty;
    EXPECT_STREQ("", empty.GetId());
    EXPECT_EQ(0u, empty.m_stamp);
}

TEST_F(MsgIdManagerTest, AddFindAndKeepOrder)
{
    CMsgId* e = nullptr;
    EXPECT_FALSE(m.Add(nullptr, &e));
    EXPECT_FALSE(m.Add("", &e));
    EXPECT_FALSE(m.Find(nullptr, &e));
    EXPECT_FALSE(m.Find("", &e));
    EXPECT_EQ(0u, m.GetCount());

    ASSERT_TRUE(m.Add("<b@x>", &e));
    e->m_flags |= CMsgId::kFlagBody;
    CMsgId* found = nullptr;
    ASSERT_TRUE(m.Find("<b@x>", &found));
    EXPECT_EQ(e, found);
    EXPECT_EQ(4u, found->m_flags);
    EXPECT_FALSE(m.Find("<B@x>", &found));
    EXPECT_EQ(nullptr, found);

    // Several ids in one bucket: alternating adds and lookups keep the bucket sorted.
    CMsgIdList& bucket = m.Bucket(MsgIdHash("abc"));
    ASSERT_TRUE(m.Add("abc", &e));
    for (const char* id : {"abc", "anK", "aca", "aae", "agY"}) {   // all land in bucket 683
        EXPECT_EQ(683u, MsgIdHash(id)) << id;
        if (std::string(id) != "abc") {
            ASSERT_TRUE(m.Add(id, &e));
        }
        EXPECT_TRUE(m.Find(id, &found));
        EXPECT_TRUE(bucket.IsSorted());
    }
    for (size_t i = 1; i < bucket.GetCount(); ++i)
        EXPECT_LT(std::string(bucket.GetAt(i - 1)->GetId()), std::string(bucket.GetAt(i)->GetId()));

    // Only the last ten bytes decide the bucket, so ids of one domain share one: many inserts
    // (repeats included) stay in order and are all found.
    uint32_t domainBucket = MsgIdHash("<1@news.example.com>");
    for (int i = 0; i < 3000; ++i) {
        std::string id = "<" + std::to_string((i * 7919) % 2500) + "@news.example.com>";
        ASSERT_EQ(domainBucket, MsgIdHash(id.c_str()));
        ASSERT_TRUE(m.Add(id.c_str(), &e));
        e->m_flags = static_cast<uint32_t>(i);
        ASSERT_TRUE(m.Find(id.c_str(), &found)) << i;
    }
    CMsgIdList& big = m.Bucket(domainBucket);
    ASSERT_EQ(3000u, big.GetCount());
    for (size_t i = 1; i < big.GetCount(); ++i) {
        ASSERT_FALSE(CMsgId::Compare(big.GetAt(i), big.GetAt(i - 1))) << i;
        // Of two equal ids the later insert comes first (each went in at its lower bound).
        if (std::string(big.GetAt(i)->GetId()) == big.GetAt(i - 1)->GetId()) {
            EXPECT_GT(big.GetAt(i - 1)->m_flags, big.GetAt(i)->m_flags);
        }
    }
    big.Clear();

    // No check for repeats: the caller looks first.
    ASSERT_TRUE(m.Add("<b@x>", &e));
    EXPECT_EQ(7u, m.GetCount());
}

TEST_F(MsgIdManagerTest, WritesTheTableByteForByte)
{
    ASSERT_TRUE(m.Write());   // an empty history: the header alone
    EXPECT_EQ(Bytes().U32(0x36519861).U32(1).U32(0).s, Get("pellwk.mdx"));

    CMsgId* e = nullptr;
    std::string longId(70, 'L');
    ASSERT_TRUE(m.Add("abc", &e));   // bucket 683
    e->m_stamp = 0x0123456789ABCDEFULL;
    e->m_flags = 2;
    ASSERT_TRUE(m.Add("\xFF", &e));   // bucket 1023
    e->m_stamp = 5;
    ASSERT_TRUE(m.Add("AAAr", &e));   // bucket 0
    e->m_stamp = 6;
    e->m_flags = 6;
    ASSERT_TRUE(m.Add(longId.c_str(), &e));
    e->m_stamp = 7;
    ASSERT_TRUE(m.Add("abc", &e));   // a repeat is written too
    e->m_stamp = 8;
    ASSERT_TRUE(m.Write());

    // Bucket by bucket; inside a bucket in its vector order.
    std::vector<std::pair<uint32_t, Bytes>> records;
    Bytes expected;
    expected.U32(0x36519861).U32(1).U32(5);
    std::string bodyAAAr = Bytes().Record("AAAr", 6, 6).s;
    std::string bodyLong = Bytes().Record(longId, 0, 7).s;
    std::string bodyAbc1 = Bytes().Record("abc", 2, 0x0123456789ABCDEFULL).s;
    std::string bodyAbc2 = Bytes().Record("abc", 0, 8).s;
    std::string bodyFF = Bytes().Record("\xFF", 0, 5).s;
    uint32_t longBucket = MsgIdHash(longId.c_str());
    ASSERT_TRUE(longBucket > 0 && longBucket != 683 && longBucket != 1023);
    std::string body = bodyAAAr;
    // A sorted bucket inserts at the lower bound: the repeat goes before its twin.
    std::string abc = bodyAbc2 + bodyAbc1;
    body += longBucket < 683 ? bodyLong + abc : abc + bodyLong;
    body += bodyFF;
    EXPECT_EQ(expected.s + body, Get("pellwk.mdx"));

    // Read back: the same records in the same order, and the buckets unsorted until looked up.
    CMsgIdManager other;
    other.SetFolder(dir.Path().c_str());
    other.SetFileName("pellwk.mdx");
    ASSERT_EQ(DataFileStatus::Read, other.Read());
    EXPECT_EQ(5u, other.GetCount());
    EXPECT_FALSE(other.Bucket(683).IsSorted());
    CMsgId* found = nullptr;
    ASSERT_TRUE(other.Find("AAAr", &found));
    EXPECT_EQ(6u, found->m_flags);
    EXPECT_EQ(6u, found->m_stamp);
    ASSERT_TRUE(other.Write());
    EXPECT_EQ(expected.s + body, Get("pellwk.mdx"));
    // The write before it is kept as the backup.
    EXPECT_EQ(expected.s + body, Get("pellwk.backup.mdx"));
}

TEST_F(MsgIdManagerTest, BackupIsACopyAndAFailedWriteLosesNothing)
{
    CMsgId* e = nullptr;
    ASSERT_TRUE(m.Add("<one@x>", &e));
    ASSERT_TRUE(m.Write());
    std::string first = Get("pellwk.mdx");
    EXPECT_FALSE(Exists("pellwk.backup.mdx"));   // nothing to keep on the first write
    ASSERT_TRUE(m.Add("<two@x>", &e));
    ASSERT_TRUE(m.Write());
    EXPECT_EQ(first, Get("pellwk.backup.mdx"));
    std::string second = Get("pellwk.mdx");
    EXPECT_NE(first, second);

    // A folder that does not exist: false, an error line, nothing written anywhere.
    CMsgIdManager lost;
    lost.SetFolder((dir / "missing").c_str());
    lost.SetFileName("pellwk.mdx");
    EXPECT_FALSE(lost.Write());
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("while writing message-id file"));
    EXPECT_EQ(second, Get("pellwk.mdx"));
}

TEST_F(MsgIdManagerTest, UnreadableFilesAreMovedAside)
{
    struct Case {
        const char* what;
        std::string bytes;
        size_t loaded;
    } cases[] = {
        {"count 5, three records",
         Bytes().U32(0x36519861).U32(1).U32(5).Record("<a@x>", 4, 1).Record("<b@x>", 0, 2).Record("<c@x>", 2, 3).s, 3},
        {"newer version", Bytes().U32(0x36519861).U32(2).U32(1).Record("<a@x>", 4, 1).s, 0},
        {"foreign magic", Bytes().U32(0x12345678).U32(1).U32(0).s, 0},
        {"record past the end", Bytes().U32(0x36519861).U32(1).U32(1).U32(50).s + "<short>", 0},
        {"empty id", Bytes().U32(0x36519861).U32(1).U32(2).Record("<a@x>", 0, 1).Record("", 0, 1).s, 1},
        {"negative count", Bytes().U32(0x36519861).U32(1).U32(0xFFFFFFFF).Record("<a@x>", 4, 1).s, 0},
        {"count below the records",
         Bytes().U32(0x36519861).U32(1).U32(1).Record("<a@x>", 4, 1).Record("<b@x>", 4, 2).s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir d;
        SetLogFolder(d.Path().c_str());
        ASSERT_TRUE(pwtest::WriteFileBytes(d / "pellwk.mdx", c.bytes));
        CMsgIdManager h;
        h.SetFolder(d.Path().c_str());
        h.SetFileName("pellwk.mdx");
        EXPECT_EQ(DataFileStatus::Damaged, h.Read());
        EXPECT_EQ(c.loaded, h.GetCount());
        std::string aside;
        ASSERT_TRUE(pwtest::ReadFileBytes(d / "pellwk(1).mdx", aside));
        EXPECT_EQ(c.bytes, aside);
        std::string log;
        pwtest::ReadFileBytes(d / "errorlog.txt", log);
        EXPECT_NE(std::string::npos, log.find("pellwk(1).mdx"));
        // The next write puts the history in memory in its place.
        ASSERT_TRUE(h.Write());
        CMsgIdManager again;
        again.SetFolder(d.Path().c_str());
        again.SetFileName("pellwk.mdx");
        EXPECT_EQ(DataFileStatus::Read, again.Read());
        EXPECT_EQ(c.loaded, again.GetCount());
    }
    SetLogFolder(dir.Path().c_str());
    // No file at all: an empty history, nothing moved, nothing logged.
    EXPECT_EQ(DataFileStatus::Absent, m.Read());
    EXPECT_FALSE(Exists("pellwk(1).mdx"));
    EXPECT_FALSE(Exists("errorlog.txt"));
}

// A history held open by another program is not "no history": the timer's saves must not
// replace it, nor (at the second save) its backup copy.
TEST_F(MsgIdManagerTest, AFileHeldOpenIsNeverSavedOver)
{
    std::string bytes = Bytes().U32(0x36519861).U32(1).U32(1).Record("<a@x>", 4, 1).s;
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.mdx", bytes));
    {
        pwtest::HeldOpenFile held(dir / "pellwk.mdx");
        ASSERT_TRUE(held.IsHeld());
        EXPECT_EQ(DataFileStatus::Unreadable, m.Read());
    }
    EXPECT_EQ(0u, m.GetCount());
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("exists but cannot be read"));
    CMsgId* e = nullptr;
    ASSERT_TRUE(m.Add("<new@x>", &e));
    EXPECT_FALSE(m.Write());
    EXPECT_FALSE(m.Write());
    EXPECT_EQ(bytes, Get("pellwk.mdx"));
    EXPECT_FALSE(Exists("pellwk.backup.mdx"));
    // Once it can be read, it is the history again.
    EXPECT_EQ(DataFileStatus::Read, m.Read());
    EXPECT_EQ(1u, m.GetCount());
    EXPECT_TRUE(m.Write());
}

TEST_F(MsgIdManagerTest, PurgeByAge)
{
    const uint64_t now = 200 * kDay;
    struct Case {
        uint32_t days;
        size_t kept;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {365, 4}};
    for (const Case& c : cases) {
        m.Clear();
        CMsgId* e = nullptr;
        const uint64_t stamps[] = {now, now - kDay + 1, now - kDay - 1, now - 100 * kDay};
        const char* ids[] = {"<0@x>", "<1@x>", "<2@x>", "<3@x>"};
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(m.Add(ids[i], &e));
            e->m_stamp = stamps[i];
        }
        // A stamp in the future is age 0: kept by every limit above 0.
        ASSERT_TRUE(m.Add("<future@x>", &e));
        e->m_stamp = now + 30 * kDay;
        m.PurgeAt(c.days, now);
        EXPECT_EQ(c.kept + (c.days ? 1 : 0), m.GetCount()) << c.days;
        CMsgId* found = nullptr;
        EXPECT_EQ(c.days > 0, m.Find("<future@x>", &found)) << c.days;
    }
    // Purging with the real clock keeps what was just added.
    m.Clear();
    CMsgId* e = nullptr;
    ASSERT_TRUE(m.Add("<now@x>", &e));
    m.Purge(1);
    EXPECT_EQ(1u, m.GetCount());
}

TEST_F(MsgIdManagerTest, StatisticsByDate)
{
    CMsgId* e = nullptr;
    ASSERT_TRUE(m.Add("<a@x>", &e));
    ASSERT_TRUE(m.Add("<b@x>", &e));
    m.GetStatistics();
    std::string log = Get("log.txt");
    EXPECT_NE(std::string::npos, log.find("Distribution of message-ids by year/month/day"));
    EXPECT_TRUE(std::regex_search(log, std::regex("\\d{4}/\\d{2}/\\d{2}: 2")));
    EXPECT_NE(std::string::npos, log.find("Total message-ids: 2"));
}

} // namespace

namespace {

// A fixed mix of what the program does to the history: adds (some of the same id twice),
// look-ups that set flags, a reload (buckets unsorted again), adds into unsorted and
// sorted buckets, look-ups of missing ids, and purges. Ids share their domain (so most
// fall into few buckets) or not, short and longer than the inline buffer.
struct HistoryScript {
    uint32_t seed = 12345;
    uint32_t Next()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    std::string Id(uint32_t n)
    {
        char buf[160];
        switch (n % 4) {
        case 0: std::snprintf(buf, sizeof buf, "<part%uof97.%08x@news.example.com>", n % 97, n * 2654435761u); break;
        case 1: std::snprintf(buf, sizeof buf, "<%u$%x@host%u.example>", n, n * 40503u, n % 13); break;
        case 2:
            std::snprintf(buf, sizeof buf, "<a-much-longer-message-id-than-the-inline-buffer-holds.%u.%u@some.poster.example.org>",
                          n, n % 7);
            break;
        default: std::snprintf(buf, sizeof buf, "<x%u@y>", n % 500); break;
        }
        return buf;
    }
    // Runs steps of adds and look-ups; the stamps and flags come from the script, not the clock.
    void Steps(CMsgIdManager& m, int count, uint64_t base)
    {
        for (int i = 0; i < count; ++i) {
            uint32_t r = Next();
            std::string id = Id(Next() % 3000);
            CMsgId* e = nullptr;
            if (r % 5 == 0) {
                // Added again without a look-up: a second entry of the same id.
                if (m.Add(id.c_str(), &e)) {
                    e->m_stamp = base + (r % 1000) * kDay / 10;
                    e->m_flags = r % 3;
                }
            } else if (m.Find(id.c_str(), &e)) {
                e->m_flags |= (r % 2) ? 2u : 4u;
            } else if (r % 7 != 0 && m.Add(id.c_str(), &e)) {
                e->m_stamp = base + (r % 1000) * kDay / 10;
                e->m_flags = 2;
            }
        }
    }
};

} // namespace

// The bytes of "pellwk.mdx" after a long mixed run: the length and CRC-32 of every save are
// those the first version of the history wrote for the same run, so any change to the
// layout, the record order within a bucket or which duplicate a look-up finds shows here.
TEST_F(MsgIdManagerTest, MixedRunSavesTheSameBytesAsBefore)
{
    const uint64_t base = 0x01D9000000000000ULL;
    HistoryScript s;
    std::vector<std::pair<size_t, uint32_t>> saves;
    auto save = [&] {
        ASSERT_TRUE(m.Write());
        std::string bytes = Get("pellwk.mdx");
        saves.emplace_back(bytes.size(), Crc32Buffer(bytes.data(), bytes.size()));
    };
    s.Steps(m, 6000, base);
    save();
    ASSERT_EQ(m.Read(), DataFileStatus::Read);
    s.Steps(m, 6000, base);
    save();
    m.PurgeAt(30, base + 60 * kDay);
    s.Steps(m, 3000, base);
    save();
    ASSERT_EQ(m.Read(), DataFileStatus::Read);
    m.PurgeAt(40, base + 60 * kDay);
    save();
    const std::vector<std::pair<size_t, uint32_t>> expected = {
        {169973, 0x26062B1B}, {255795, 0xE4EFCDCC}, {227141, 0x221597E7}, {214970, 0xF9697C9B},
    };
    EXPECT_EQ(saves, expected);
}

// The bucket's hash index through its growth: every table size from the first 16 slots to
// thousands, ids short and long (inline and on the heap), repeats (the later insert is the
// one found, also after the table moved), and ids never added.
TEST(MsgIdIndexTest, GrowthRepeatsAndAbsentIds)
{
    CMsgIdList list;
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) {
        std::string id = "<" + std::to_string(i) + "@news.example.com>";
        if (i % 7 == 0)
            id = "<" + std::string(60 + i % 11, 'L') + std::to_string(i) + "@long.example.com>";   // 64 bytes and more
        ids.push_back(id);
    }
    std::vector<CMsgId*> first, second;
    for (size_t i = 0; i < ids.size(); ++i) {
        CMsgId* e = new CMsgId(ids[i].c_str());
        e->m_flags = 1;
        ASSERT_TRUE(list.Insert(e));
        first.push_back(e);
        // Every hundredth id again, at once: the repeat is the one found from now on.
        if (i % 100 == 0) {
            CMsgId* again = new CMsgId(ids[i].c_str());
            again->m_flags = 2;
            ASSERT_TRUE(list.Insert(again));
            second.push_back(again);
        }
        CMsgId* found = nullptr;
        ASSERT_TRUE(list.Find(ids[i].c_str(), &found)) << i;
        ASSERT_EQ(i % 100 == 0 ? second.back() : first.back(), found) << i;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        CMsgId* found = nullptr;
        ASSERT_TRUE(list.Find(ids[i].c_str(), &found)) << i;
        EXPECT_EQ(i % 100 == 0 ? 2u : 1u, found->m_flags) << i;
        EXPECT_EQ(ids[i], found->GetId());
    }
    for (const char* absent : {"<5000@news.example.com>", "<0@news.example.co>", "<@news.example.com>", "x"}) {
        CMsgId* found = reinterpret_cast<CMsgId*>(1);
        EXPECT_FALSE(list.Find(absent, &found)) << absent;
        EXPECT_EQ(nullptr, found);
    }
    EXPECT_EQ(ids.size() + second.size(), list.GetCount());
    // The order the file gets: each repeat ahead of its older twin.
    for (size_t i = 1; i < list.GetCount(); ++i) {
        ASSERT_FALSE(CMsgId::Compare(list.GetAt(i), list.GetAt(i - 1))) << i;
        if (std::string(list.GetAt(i)->GetId()) == list.GetAt(i - 1)->GetId()) {
            EXPECT_EQ(2u, list.GetAt(i - 1)->m_flags);
            EXPECT_EQ(1u, list.GetAt(i)->m_flags);
        }
    }
}

// Two ids whose index keys share the 16 bits a slot keeps and the place in the table: the
// look-up of the one not added must read the other's entry, see a different text and answer
// "not found", and once both are in, each finds its own entry, before and after the table
// grows.
TEST(MsgIdIndexTest, IdsWhoseSlotBitsCollide)
{
    // One domain, so both ids also share their bucket hash: only the texts tell them apart.
    const std::string a = "<a@news.example.com>";
    uint64_t keyA = CMsgIdList::KeyOf(a.c_str(), a.size());
    std::string b;
    for (uint32_t i = 0; b.empty() && i < (1u << 26); ++i) {
        std::string candidate = "<c" + std::to_string(i) + "@news.example.com>";
        uint64_t key = CMsgIdList::KeyOf(candidate.c_str(), candidate.size());
        // The same top 16 bits and the same place in the first table of 16 slots.
        if ((key >> 48) == (keyA >> 48) && (key & 15) == (keyA & 15))
            b = candidate;
    }
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(MsgIdHash(a.c_str()), MsgIdHash(b.c_str()));

    CMsgIdList list;
    CMsgId* entryA = new CMsgId(a.c_str());
    ASSERT_TRUE(list.Insert(entryA));
    CMsgId* found = nullptr;
    EXPECT_FALSE(list.Find(b.c_str(), &found));
    EXPECT_EQ(nullptr, found);
    ASSERT_TRUE(list.Find(a.c_str(), &found));
    EXPECT_EQ(entryA, found);

    CMsgId* entryB = new CMsgId(b.c_str());
    ASSERT_TRUE(list.Insert(entryB));
    ASSERT_TRUE(list.Find(b.c_str(), &found));
    EXPECT_EQ(entryB, found);
    ASSERT_TRUE(list.Find(a.c_str(), &found));
    EXPECT_EQ(entryA, found);

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Insert(new CMsgId(("<fill" + std::to_string(i) + "@x>").c_str())));
    ASSERT_TRUE(list.Find(a.c_str(), &found));
    EXPECT_EQ(entryA, found);
    ASSERT_TRUE(list.Find(b.c_str(), &found));
    EXPECT_EQ(entryB, found);
    EXPECT_EQ(102u, list.GetCount());
}

// A loaded bucket with twins (an old file may hold an id twice): the first look-up sorts it
// and finds the entry that sorts first, as before; the index answers the same after the
// bucket grows by inserts.
TEST(MsgIdIndexTest, LoadedTwinsAndGrowth)
{
    CMsgIdList list;
    std::vector<CMsgId*> loaded;
    for (int i = 0; i < 40; ++i) {
        CMsgId* e = new CMsgId(("<" + std::to_string(i % 20) + "@twins>").c_str());
        e->m_flags = static_cast<uint32_t>(i);
        list.Append(e);
        loaded.push_back(e);
    }
    EXPECT_FALSE(list.IsSorted());
    CMsgId* found = nullptr;
    ASSERT_TRUE(list.Find("<3@twins>", &found));
    EXPECT_TRUE(list.IsSorted());
    // The entry a look-up hands out is the first of its text in the bucket's order.
    size_t at = 0;
    while (at < list.GetCount() && std::string(list.GetAt(at)->GetId()) != "<3@twins>")
        ++at;
    ASSERT_LT(at, list.GetCount());
    EXPECT_EQ(list.GetAt(at), found);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(list.Insert(new CMsgId(("<n" + std::to_string(i) + "@twins>").c_str())));
    CMsgId* again = nullptr;
    ASSERT_TRUE(list.Find("<3@twins>", &again));
    EXPECT_EQ(found, again);
    EXPECT_EQ(1040u, list.GetCount());
}
