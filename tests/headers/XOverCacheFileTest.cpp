#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/OverviewLines.h"
#include "support/TestSupport.h"
#include "foundation/CRC.h"
#include "foundation/Log.h"
#include "headers/XOverCacheFile.h"
#include "headers/XOverCacheIndex.h"
#include "headers/SubjectParser.h"
#include "headers/XOverItem.h"

namespace {

// A recent date, in cache seconds.
uint64_t NowSeconds()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return CacheSecondsFromFileTime((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// One moment for the whole run, so that records written and records expected agree.
const uint64_t kNow = NowSeconds();

std::string Hex(uint64_t v)
{
    char b[32];
    snprintf(b, sizeof(b), "%llx", static_cast<unsigned long long>(v));
    return b;
}

// A full record whose subject says where it came from.
std::string Full(uint64_t n, const std::string& tag, uint64_t seconds = 0)
{
    if (seconds == 0)
        seconds = kNow;
    return std::to_string(n) + "+1\t" + Hex(seconds) + "\t1\t1\t1\t+id" + std::to_string(n) + "@x\t" + tag +
           " " + std::to_string(n) + "\tposter\r\n";
}

std::string Relative(uint64_t n, uint64_t parent)
{
    return std::to_string(n) + "-" + Hex(parent) + "\t1\t5\t1\t1\t1\t" + char(14) + char(14) + "r\r\n";
}

std::string Range(uint64_t from, uint64_t to, const std::string& tag)
{
    std::string s;
    for (uint64_t n = from; n <= to; ++n)
        s += Full(n, tag);
    return s;
}

// Leading numbers and tags of every line of a file.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos)
            lf = bytes.size() - 1;
        out.push_back(bytes.substr(pos, lf + 1 - pos));
        pos = lf + 1;
    }
    return out;
}

int g_randValue = 1;
int FixedRandom() { return g_randValue; }

// What the writer gave for the generated group of WrittenBytesOfAGeneratedGroupStayTheSame
// before its batch items moved into one block.
const size_t kPinnedSize = 1374796;
const uint32_t kPinnedCrc = 3859406171u;
const size_t kPinnedMergedSize = 1582269;
const uint32_t kPinnedMergedCrc = 3448201470u;

class CacheFileTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogFolder(dir.Path().c_str()); }
    void TearDown() override { SetLogFolder(""); }

    void Put(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / name, bytes));
    }
    std::string Get(const std::string& name)
    {
        std::string s;
        pwtest::ReadFileBytes(dir / name, s);
        return s;
    }
    bool Exists(const std::string& name)
    {
        return GetFileAttributesA((dir / name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void Name(CXOverCacheFile& f, const std::string& server, const std::string& group)
    {
        f.SetFolder(dir.Path().c_str());
        f.SetNames(server, group);
        f.SetRandom(&FixedRandom);
    }
    std::string IndexEntry(const std::string& key)
    {
        CXOverCacheIndex index;
        index.folder = dir.Path();
        index.load("pellwk.pwcx");
        auto it = index.entries.find(key);
        return it == index.entries.end() ? "<none>" : it->second;
    }
    void SetIndex(const std::string& key, const std::string& value)
    {
        CXOverCacheIndex index;
        index.folder = dir.Path();
        index.load("pellwk.pwcx");
        index.entries[key] = value;
        ASSERT_TRUE(index.Save("pellwk.pwcx"));
    }

    pwtest::TempDir dir;
};

TEST_F(CacheFileTest, NamesAndFirstLast)
{
    CXOverCacheFile f;
    Name(f, "news.example.com", "alt.test");
    EXPECT_EQ("news.example.com!!alt.test.txt", f.GetName());
    EXPECT_EQ("news.example.com", f.GetServer());
    EXPECT_EQ("alt.test", f.GetGroup());

    ArticleNumber first, last;
    // Missing file.
    EXPECT_FALSE(f.GetFirstLast(first, last));
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("GetFirstLast error"));

    Put(f.GetName(), "");
    EXPECT_FALSE(f.GetFirstLast(first, last));
    EXPECT_EQ(ArticleNumber(0), first);
    EXPECT_EQ(ArticleNumber(0), last);
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("GetFirstLast failed to read first.  Error"));

    Put(f.GetName(), Full(7, "a"));
    EXPECT_FALSE(f.GetFirstLast(first, last));
    EXPECT_EQ(ArticleNumber(7), first);
    EXPECT_EQ(ArticleNumber(0), last);

    Put(f.GetName(), Full(7, "a") + Full(9, std::string(6000, 's')));
    EXPECT_FALSE(f.GetFirstLast(first, last));

    Put(f.GetName(), Range(5000000000ULL, 5000000300ULL, "a"));
    EXPECT_TRUE(f.GetFirstLast(first, last));
    EXPECT_EQ(ArticleNumber(5000000000ULL), first);
    EXPECT_EQ(ArticleNumber(5000000300ULL), last);
    ArticleRange r;
    EXPECT_TRUE(f.GetRange(r));
    EXPECT_EQ(ArticleRange(5000000000ULL, 5000000300ULL), r);
}

TEST_F(CacheFileTest, FindArticleAndOffset)
{
    CXOverCacheFile f;
    Name(f, "s", "g");
    std::string bytes = Range(1000, 9000, "a");  // well past 128 KB
    ASSERT_GT(bytes.size(), 0x40000u);
    Put(f.GetName(), bytes);

    ASSERT_TRUE(f.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    uint64_t off = 99, below = 99;
    EXPECT_TRUE(f.FindArticle(1000, &off, &below));
    EXPECT_EQ(0u, off);
    // Bisection either lands on the record or leaves the caller a lower record to read on
    // from.
    int hits = 0;
    for (uint64_t n = 1001; n <= 9000; n += 37) {
        uint64_t want = bytes.find("\n" + std::to_string(n) + "+") + 1;
        if (f.FindArticle(n, &off, &below)) {
            EXPECT_EQ(want, off) << n;
            ++hits;
        } else {
            EXPECT_LT(below, want) << n;
            EXPECT_TRUE(below == 0 || bytes[below - 1] == '\n') << n;
        }
    }
    EXPECT_GT(hits, 0);
    // Not in the file: false, and the best lower record seen.
    EXPECT_FALSE(f.FindArticle(20000, &off, &below));
    EXPECT_GT(below, 0u);
    EXPECT_EQ('\n', bytes[below - 1]);
    f.Close();

    for (uint64_t n : {999ULL, 1000ULL, 1001ULL, 7777ULL}) {
        ASSERT_TRUE(f.FindOffset(n, &off)) << n;
        uint64_t want = n <= 1000 ? 0 : bytes.find("\n" + std::to_string(n) + "+") + 1;
        EXPECT_EQ(want, off) << n;
    }
    EXPECT_FALSE(f.FindOffset(9001, &off));
    // The record at the very end of a short last chunk is found too.
    EXPECT_TRUE(f.FindOffset(9000, &off));
    EXPECT_EQ(bytes.rfind("9000+"), off);
}

TEST_F(CacheFileTest, RemoveBefore)
{
    CXOverCacheFile f;
    Name(f, "s", "g");
    // One record: last reads as 0, so the file goes.
    Put(f.GetName(), Full(50, "a"));
    SetIndex("s!!g", "1-50");
    EXPECT_TRUE(f.RemoveBefore(1));
    EXPECT_FALSE(Exists(f.GetName()));
    EXPECT_EQ("<none>", IndexEntry("s!!g"));

    std::string bytes = Range(100, 5000, "a");
    Put(f.GetName(), bytes);
    EXPECT_FALSE(f.RemoveBefore(100));
    EXPECT_FALSE(f.RemoveBefore(3));
    EXPECT_EQ(bytes, Get(f.GetName()));

    SetIndex("s!!g", "1-5000,6000-");
    EXPECT_TRUE(f.RemoveBefore(4000));
    EXPECT_EQ(bytes.substr(bytes.find("\n4000+") + 1), Get(f.GetName()));
    // The index no longer claims what was dropped, nor beyond the file's end.
    EXPECT_EQ("4000-5000", IndexEntry("s!!g"));

    EXPECT_TRUE(f.RemoveBefore(6000));
    EXPECT_FALSE(Exists(f.GetName()));
    EXPECT_EQ("<none>", IndexEntry("s!!g"));
}

// A last record longer than the window read at the file's end (a long References field)
// leaves the last number unknown: that is no licence to delete every record of the group.
TEST_F(CacheFileTest, RemoveBeforeKeepsRecordsWhenTheLastIsNotFound)
{
    CXOverCacheFile f;
    Name(f, "s", "g");
    std::string bytes = Range(100, 200, "a") + Full(201, "a" + std::string(9000, 'r'));
    Put(f.GetName(), bytes);
    SetIndex("s!!g", "100-201");
    EXPECT_TRUE(f.RemoveBefore(150));
    EXPECT_EQ(bytes.substr(bytes.find("\n150+") + 1), Get(f.GetName()));
    EXPECT_EQ("150-201", IndexEntry("s!!g"));
    // Below the first record: nothing to drop, and the file stays whole.
    std::string kept = Get(f.GetName());
    EXPECT_FALSE(f.RemoveBefore(120));
    EXPECT_EQ(kept, Get(f.GetName()));
}

TEST_F(CacheFileTest, MergeWithoutCacheMovesSource)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "tmp1", "tmp2");
    Put(src.GetName(), Range(10, 20, "src"));
    g_randValue = 5;
    EXPECT_TRUE(cache.Merge(src, 1, 100, true, 0));
    EXPECT_EQ(Range(10, 20, "src"), Get(cache.GetName()));
    EXPECT_FALSE(Exists(src.GetName()));
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("Merge: Cache doesn't exist. Renaming"));
    EXPECT_TRUE(cache.UpdateIndexRanges(ArticleRangeList(ArticleRange(10, 20))));
    EXPECT_EQ("10-20", IndexEntry("s!!g"));
}

TEST_F(CacheFileTest, MergeReplacesCacheBelowKeepFrom)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    Put(cache.GetName(), Range(1, 50, "cache"));
    Put(src.GetName(), Range(200, 210, "src"));
    SetIndex("s!!g", "1-50");
    g_randValue = 1;
    EXPECT_TRUE(cache.Merge(src, 100, 300, true, 0));
    EXPECT_EQ(Range(200, 210, "src"), Get(cache.GetName()));
    EXPECT_EQ("<none>", IndexEntry("s!!g"));
}

TEST_F(CacheFileTest, MergeAppendsWhenNewRecordsFollow)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    Put(cache.GetName(), Range(1, 50, "cache"));
    Put(src.GetName(), Range(51, 60, "src"));
    g_randValue = 1;  // not a multiple of 5: the append road
    EXPECT_TRUE(cache.Merge(src, 1, 100, false, 0));
    EXPECT_EQ(Range(1, 50, "cache") + Range(51, 60, "src"), Get(cache.GetName()));
    EXPECT_TRUE(Exists(src.GetName()));
}

TEST_F(CacheFileTest, FullMergeWritesEachNumberOnceAndKeepsTheCachedRecord)
{
    for (int rnd : {5, 1}) {  // the rewrite either by choice or because records overlap
        CXOverCacheFile cache, src;
        Name(cache, "s", "g");
        Name(src, "t", "u");
        Put(cache.GetName(), Range(1, 100, "cache"));
        Put(src.GetName(), Range(50, 150, "src"));
        g_randValue = rnd;
        EXPECT_TRUE(cache.Merge(src, 10, 140, true, 0));
        EXPECT_EQ(Range(10, 100, "cache") + Range(101, 140, "src"), Get(cache.GetName())) << rnd;
        EXPECT_FALSE(Exists(src.GetName()));
        // No temporary file is left behind.
        EXPECT_FALSE(Exists("19!!1919.txt"));
        EXPECT_FALSE(Exists("1!!11.txt"));
    }
}

TEST_F(CacheFileTest, FullMergeDropsBrokenAndOutOfOrderLines)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    Put(cache.GetName(), Full(1, "c") + Full(3, "c") + Full(2, "c") + "garbage\r\n" + Full(5, "c") + "6+1\t5");
    Put(src.GetName(), Full(4, "s") + Full(5, "s") + Full(7, "s"));
    g_randValue = 5;
    EXPECT_TRUE(cache.Merge(src, 0, 0, true, 0));
    EXPECT_EQ(Full(1, "c") + Full(3, "c") + Full(4, "s") + Full(5, "c") + Full(7, "s"), Get(cache.GetName()));
}

TEST_F(CacheFileTest, AgeCut)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    uint64_t old = kNow - 10 * 86400, recent = kNow - 3600;
    std::string cached = Full(1, "old", old) + Relative(2, 1) + Full(3, "old", old) + Relative(4, 3) +
                         Full(5, "new", recent) + Relative(6, 5) + Full(7, "old", old);
    Put(cache.GetName(), cached);
    Put(src.GetName(), Full(8, "src", recent));
    g_randValue = 5;
    EXPECT_TRUE(cache.Merge(src, 0, 0, true, 5));
    EXPECT_EQ(Full(5, "new", recent) + Relative(6, 5) + Full(7, "old", old) + Full(8, "src", recent),
              Get(cache.GetName()));
}

TEST_F(CacheFileTest, FailedMergeRecordsNoRanges)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    Put(cache.GetName(), Range(1, 10, "cache"));
    SetIndex("s!!g", "1-10");
    g_randValue = 5;
    // The source is gone (a failed download left nothing).
    EXPECT_FALSE(cache.Merge(src, 1, 100, true, 0));
    EXPECT_FALSE(cache.LastMergeSucceeded());
    EXPECT_FALSE(cache.UpdateIndexRanges(ArticleRangeList(ArticleRange(11, 50))));
    EXPECT_EQ("1-10", IndexEntry("s!!g"));
    EXPECT_EQ(Range(1, 10, "cache"), Get(cache.GetName()));

    // The cache file held open by someone else: the rewrite cannot replace it.
    Put(src.GetName(), Range(5, 20, "src"));
    HANDLE h = CreateFileA((dir / cache.GetName()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_FALSE(cache.Merge(src, 1, 100, true, 0));
    CloseHandle(h);
    EXPECT_FALSE(cache.UpdateIndexRanges(ArticleRangeList(ArticleRange(11, 20))));
    EXPECT_EQ("1-10", IndexEntry("s!!g"));
    EXPECT_EQ(Range(1, 10, "cache"), Get(cache.GetName()));
}

// A line far longer than any record (a damaged file's LF-free run) is skipped by the
// rewrite instead of being read into memory and copied.
TEST_F(CacheFileTest, FullMergeSkipsOverLongLines)
{
    CXOverCacheFile cache, src;
    Name(cache, "s", "g");
    Name(src, "t", "u");
    std::string junk = "5+" + std::string((1 << 20) + 10, 'j') + "\r\n";
    Put(cache.GetName(), Range(1, 4, "cache") + junk + Range(6, 10, "cache"));
    Put(src.GetName(), Range(11, 12, "src"));
    g_randValue = 5;
    EXPECT_TRUE(cache.Merge(src, 0, 0, true, 0));
    EXPECT_EQ(Range(1, 4, "cache") + Range(6, 10, "cache") + Range(11, 12, "src"), Get(cache.GetName()));
}

// Cache files are opened without sharing, so one that anybody holds open cannot be read:
// that is no reason to forget what the index says it holds, nor to report a trim that
// did nothing, nor to take it for a missing cache.
TEST_F(CacheFileTest, AFileHeldOpenKeepsItsIndexEntry)
{
    CXOverCacheFile f, src;
    Name(f, "s", "g");
    Name(src, "t", "u");
    std::string bytes = Range(100, 200, "a");
    Put(f.GetName(), bytes);
    Put(src.GetName(), Range(150, 250, "src"));
    SetIndex("s!!g", "100-200");
    {
        pwtest::HeldOpenFile held(dir / f.GetName(), FILE_SHARE_DELETE);
        ASSERT_TRUE(held.IsHeld());
        ArticleRangeList list;
        EXPECT_TRUE(f.LoadIndexRanges(list));
        EXPECT_EQ("100-200", list.ToString());
        EXPECT_FALSE(f.RemoveBefore(150));
        EXPECT_FALSE(f.RemoveBefore(500));
        g_randValue = 5;
        EXPECT_FALSE(f.Merge(src, 0, 0, false, 0));
        EXPECT_TRUE(Exists(src.GetName()));
    }
    EXPECT_EQ("100-200", IndexEntry("s!!g"));
    EXPECT_EQ(bytes, Get(f.GetName()));

    // Only an absent or empty file holds nothing.
    Put(f.GetName(), "");
    ArticleRangeList list;
    EXPECT_FALSE(f.LoadIndexRanges(list));
    EXPECT_EQ("<none>", IndexEntry("s!!g"));
}

// An index that is there but cannot be read is not rebuilt from the one group at hand,
// which would lose every other group's entry.
TEST_F(CacheFileTest, AnIndexHeldOpenIsNotRebuiltFromOneGroup)
{
    CXOverCacheFile f;
    Name(f, "s", "g");
    Put(f.GetName(), Range(100, 200, "a"));
    SetIndex("s!!g", "100-200");
    SetIndex("o!!h", "1-9");
    std::string before = Get("pellwk.pwcx");
    {
        pwtest::HeldOpenFile held(dir / "pellwk.pwcx", FILE_SHARE_DELETE);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(f.UpdateIndexRanges(ArticleRangeList(ArticleRange(201, 300))));
        CXOverCacheIndex index;
        index.folder = dir.Path();
        EXPECT_EQ(DataFileStatus::Unreadable, index.LoadFile("pellwk.pwcx"));
    }
    EXPECT_EQ(before, Get("pellwk.pwcx"));
    EXPECT_TRUE(f.UpdateIndexRanges(ArticleRangeList(ArticleRange(201, 300))));
    EXPECT_EQ("100-300", IndexEntry("s!!g"));
    EXPECT_EQ("1-9", IndexEntry("o!!h"));
    CXOverCacheIndex none;
    none.folder = dir / "missing";
    EXPECT_EQ(DataFileStatus::Absent, none.LoadFile("pellwk.pwcx"));
}

TEST_F(CacheFileTest, IndexRangesFollowTheFile)
{
    CXOverCacheFile f;
    Name(f, "s", "g");
    ArticleRangeList list;
    // Neither index nor file.
    EXPECT_FALSE(f.LoadIndexRanges(list));
    EXPECT_TRUE(list.IsEmpty());

    Put(f.GetName(), Range(100, 200, "a"));
    EXPECT_TRUE(f.LoadIndexRanges(list));
    EXPECT_EQ("100-200", list.ToString());

    // First update without an entry starts from the file's own span.
    EXPECT_TRUE(f.UpdateIndexRanges(ArticleRangeList(ArticleRange(250, 300))));
    EXPECT_EQ("100-200,250-300", IndexEntry("s!!g"));

    // The file was cut short behind the index's back: the index claims only what it spans.
    Put(f.GetName(), Range(150, 180, "a"));
    EXPECT_TRUE(f.LoadIndexRanges(list));
    EXPECT_EQ("150-180", list.ToString());
    EXPECT_EQ("150-180", IndexEntry("s!!g"));

    // The file is gone: nothing is held.
    DeleteFileA((dir / f.GetName()).c_str());
    EXPECT_FALSE(f.LoadIndexRanges(list));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ("<none>", IndexEntry("s!!g"));
}

TEST_F(CacheFileTest, DeleteOldCacheFilesTouchesOnlyCacheFiles)
{
    Put("a!!b.txt", Full(1, "x"));
    Put("c!!d.txt", Full(1, "x"));
    Put("notes.txt", "mine");
    SetIndex("a!!b", "1-5");
    SetIndex("c!!d", "1-5");
    SetIndex("gone!!x", "1-5");
    // A day old at most: the 1-day rule keeps everything.
    EXPECT_TRUE(CXOverCacheFile::DeleteOldCacheFiles(dir.Path(), 1));
    EXPECT_TRUE(Exists("a!!b.txt"));
    EXPECT_EQ("<none>", IndexEntry("gone!!x"));
    EXPECT_EQ("1-5", IndexEntry("a!!b"));

    EXPECT_TRUE(CXOverCacheFile::DeleteOldCacheFiles(dir.Path(), 0));
    EXPECT_FALSE(Exists("a!!b.txt"));
    EXPECT_FALSE(Exists("c!!d.txt"));
    EXPECT_TRUE(Exists("notes.txt"));
    EXPECT_TRUE(Exists("pellwk.pwcx"));
    EXPECT_EQ("<none>", IndexEntry("a!!b"));
    EXPECT_EQ("<none>", IndexEntry("c!!d"));
    EXPECT_FALSE(CXOverCacheFile::DeleteOldCacheFiles("", 0));

    // A merge's temporary file left behind by a crash goes with the old cache files.
    CXOverCacheFile f;
    Name(f, "s", "g");
    std::string temp = f.MakeMergeTempName();
    Put(temp, Full(1, "x"));
    EXPECT_TRUE(CXOverCacheFile::DeleteOldCacheFiles(dir.Path(), 0));
    EXPECT_FALSE(Exists(temp)) << temp;
}

TEST_F(CacheFileTest, FlushTransitionAppendsBatches)
{
    CXOverCacheFile f;
    Name(f, "t", "u");
    ASSERT_TRUE(f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(f.flush_transition());  // nothing pending
    const char* d = "Tue, 15 Dec 2026 00:19:59 +0000";
    std::string l1 = std::string("1\tset.rar (1/2)\tp\t") + d + "\t<a1@h>\t\t10\t1\tXref: s g:1";
    std::string l2 = std::string("2\tset.rar (2/2)\tp\t") + d + "\t<a2@h>\t\t10\t1\tXref: s g:2";
    ASSERT_TRUE(f.AddPending(l1.c_str()));
    EXPECT_TRUE(f.flush_transition());
    EXPECT_EQ(0u, f.GetPendingCount());
    // Parents never cross batches: the second batch starts with a full record.
    ASSERT_TRUE(f.AddPending(l2.c_str()));
    ASSERT_TRUE(f.AddPending(l2.c_str()));
    EXPECT_TRUE(f.flush_transition());
    f.Close();
    std::vector<std::string> lines = Lines(Get(f.GetName()));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("1+", lines[0].substr(0, 2));
    EXPECT_EQ("2+", lines[1].substr(0, 2));
    EXPECT_EQ("2-2\t", lines[2].substr(0, 4));
}

TEST_F(CacheFileTest, AddLineWritesEvery1280Lines)
{
    CXOverCacheFile f;
    Name(f, "t", "lines");
    ASSERT_TRUE(f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    const char* d = "Tue, 15 Dec 2026 00:19:59 +0000";
    for (int n = 1; n <= 1281; ++n) {
        std::string line = std::to_string(n) + "\tpost " + std::to_string(n) + "\tp\t" + d + "\t<a" +
                           std::to_string(n) + "@h>\t\t10\t1\tXref: s g:" + std::to_string(n) + "\r\n";
        ASSERT_TRUE(f.AddLine(line.c_str()));
        EXPECT_EQ(n < 1280 ? static_cast<size_t>(n) : n == 1280 ? 0u : 1u, f.GetPendingCount()) << n;
        // Nothing reaches the file before the batch is full.
        EXPECT_EQ(n < 1280, CacheFileSize(f.GetHandle()) == 0) << n;
    }
    EXPECT_TRUE(f.flush_transition());
    f.Close();
    EXPECT_EQ(1281u, Lines(Get(f.GetName())).size());
}

// The bytes written for a generated binary group (multi-part posts interleaved, replies,
// long and missing message-ids, odd dates), in batches and through a full rewrite, are
// pinned: the file format must not move when the writer's insides change.
TEST_F(CacheFileTest, WrittenBytesOfAGeneratedGroupStayTheSame)
{
    pwtest::OverviewLineGenerator gen(4242);
    CXOverCacheFile f;
    Name(f, "s", "pinned");
    ASSERT_TRUE(f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(f.AddLine(gen.Next().c_str()));
    ASSERT_TRUE(f.flush_transition());
    f.Close();
    std::string written = Get(f.GetName());
    EXPECT_EQ(kPinnedSize, written.size());
    EXPECT_EQ(kPinnedCrc, Crc32Buffer(written.data(), written.size()));

    // Newer lines merged by a full rewrite.
    CXOverCacheFile src;
    Name(src, "0a1b2c", "newer");
    ASSERT_TRUE(src.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(src.AddLine(gen.Next().c_str()));
    ASSERT_TRUE(src.flush_transition());
    src.Close();
    g_randValue = 5;  // the rewrite road
    bool merged = f.Merge(src, 0, 0, true, 0);
    g_randValue = 1;
    ASSERT_TRUE(merged);
    std::string rewritten = Get(f.GetName());
    EXPECT_EQ(kPinnedMergedSize, rewritten.size());
    EXPECT_EQ(kPinnedMergedCrc, Crc32Buffer(rewritten.data(), rewritten.size()));
}

} // namespace

// The cache file's lines follow their own module switch, which the logging page turns on
// with the main log, not the main log switch itself.
TEST_F(CacheFileTest, DebugLinesFollowTheCacheFileSwitch)
{
    const char* d = "Tue, 15 Dec 2026 00:19:59 +0000";
    std::string line = std::string("1\tset.rar (1/2)\tp\t") + d + "\t<a1@h>\t\t10\t1\tXref: s g:1";
    struct Case {
        int log;
        unsigned char cacheFile;
        bool written;
    } cases[] = {{1, 0, false}, {0, 1, true}, {1, 1, true}};
    for (const Case& c : cases) {
        DeleteFileA((dir / "log.txt").c_str());
        g_LogOn = c.log;
        g_CacheFileLogOn = c.cacheFile;
        CXOverCacheFile f;
        Name(f, "t", "u");
        ASSERT_TRUE(f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
        ASSERT_TRUE(f.AddPending(line.c_str()));
        EXPECT_TRUE(f.flush_transition());
        f.Close();
        g_LogOn = 0;
        g_CacheFileLogOn = 0;
        EXPECT_EQ(c.written, Get("log.txt").find("xcf::flush_transition begin.") != std::string::npos)
            << "log " << c.log << " cache file " << int(c.cacheFile);
    }
}
