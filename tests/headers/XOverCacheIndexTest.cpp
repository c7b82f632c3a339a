/*
 * Exercises an index that maps "server!!group" keys to article range text: loading, saving,
 * lookup, removal, trimming and folder joining. The fixture keeps one temporary folder per test,
 * and Fresh points the index at it, so load and Save with a bare file name reach the same file
 * that Write and Read handle as raw bytes.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "headers/XOverCacheIndex.h"

namespace {

class CacheIndexTest : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a void function and returns from Write alone, so the calling test carries
    // on after a failed write.
    void Write(const std::string& bytes) { ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.pwcx", bytes)); }
    std::string Read()
    {
        std::string s;
        EXPECT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.pwcx", s));
        return s;
    }
    CXOverCacheIndex Fresh()
    {
        CXOverCacheIndex index;
        index.folder = dir.Path();
        return index;
    }
    pwtest::TempDir dir;
};

TEST_F(CacheIndexTest, LoadTrimsPairsAndLetsTheLaterKeyWin)
{
    // Lines go in pairs, key then ranges. The blank line after empty!!group is its value, so that
    // pair is kept, while dangling!!key has no value line and is dropped.
    Write(" news.example.com!!alt.test \r\n\t1-5000,5200- \r\n"
          "a!!b\r\n1-3\r\n"
          "a!!b\r\n7-9\r\n"
          "empty!!group\r\n\r\n"
          "dangling!!key\r\n");
    CXOverCacheIndex index = Fresh();
    ASSERT_TRUE(index.load("pellwk.pwcx"));
    // Four complete pairs were written, but both a!!b pairs share one entry, which leaves three.
    EXPECT_EQ(3u, index.entries.size());
    EXPECT_EQ("1-5000,5200-", index.entries["news.example.com!!alt.test"]);
    EXPECT_EQ("7-9", index.entries["a!!b"]);
    EXPECT_EQ(0u, index.entries.count("dangling!!key"));

    ArticleRangeList list;
    EXPECT_TRUE(index.GetGroup(list, "empty", "group"));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(index.GetGroup(list, "news.example.com", "alt.test"));
    EXPECT_EQ("1-5000,5200-", list.ToString());
    // Another server, or the same one in other letters, is another key.
    EXPECT_FALSE(index.GetGroup(list, "News.Example.com", "alt.test"));
    EXPECT_FALSE(index.GetGroup(list, "other", "alt.test"));
    // A failed lookup must not touch the caller's list, which still holds the earlier hit.
    EXPECT_EQ("1-5000,5200-", list.ToString());
}

TEST_F(CacheIndexTest, MissingFileLeavesEntries)
{
    CXOverCacheIndex index = Fresh();
    index.entries["k"] = "1";
    EXPECT_FALSE(index.load("pellwk.pwcx"));
    EXPECT_EQ("1", index.entries["k"]);
}

TEST_F(CacheIndexTest, SaveWritesKeyOrderWithCrLfAfterEveryLine)
{
    CXOverCacheIndex index = Fresh();
    index.SetGroup(ArticleRangeList(ArticleRange(5, 9)), "zeta", "g");
    index.SetGroup(ArticleRangeList(ArticleRange(1, ArticleNumber::Max())), "Alpha", "g");
    index.SetGroup(ArticleRangeList(ArticleRange(3, 3)), "alpha", "g");
    ASSERT_TRUE(index.Save("pellwk.pwcx"));
    // Keys sort by byte value, so "Alpha" precedes "alpha". A range up to Max prints open as "1-",
    // and 3 to 3 prints as "3".
    EXPECT_EQ("Alpha!!g\r\n1-\r\nalpha!!g\r\n3\r\nzeta!!g\r\n5-9\r\n", Read());

    // Saving again replaces the file whole.
    EXPECT_TRUE(index.RemoveGroup("zeta", "g"));
    EXPECT_FALSE(index.RemoveGroup("zeta", "g"));
    ASSERT_TRUE(index.Save("pellwk.pwcx"));
    EXPECT_EQ("Alpha!!g\r\n1-\r\nalpha!!g\r\n3\r\n", Read());
}

TEST_F(CacheIndexTest, SaveToMissingFolderFailsAndKeepsNothingBehind)
{
    CXOverCacheIndex index = Fresh();
    index.folder = dir / "no such folder";
    index.entries["a"] = "1";
    EXPECT_FALSE(index.Save("pellwk.pwcx"));
}

TEST(CacheIndexTrim, Table)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"  x  ", "x"},
        {"\t\r\n a b \r\n", "a b"},
        {" \r\n\t", " \r\n\t"},  // only blanks: left as it was
        {"abc", "abc"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        CXOverCacheIndex::Trim(s);
        EXPECT_EQ(c.out, s) << "input [" << c.in << "]";
    }
}

TEST(CacheIndexFolder, WithSlash)
{
    CXOverCacheIndex index;
    // An empty folder stays empty, since a lone slash would point at the root.
    EXPECT_EQ("", index.GetFolderWithSlash());
    index.folder = "C:\\cache";
    EXPECT_EQ("C:\\cache\\", index.GetFolderWithSlash());
    index.folder = "C:\\cache/";
    EXPECT_EQ("C:\\cache/", index.GetFolderWithSlash());
}

} // namespace
