// "bytes.txt": the per-server byte totals saved and read back, and the totals text.
#include <gtest/gtest.h>

#include "connections/ByteTotals.h"
#include "support/TestSupport.h"

// Exercises the byte counts kept per server name in the global map g_ByteTotals: adding to them,
// saving them to "bytes.txt", loading them back and turning them into text. The map and the flag
// g_ByteTotalsUnreadable outlive a test, so the tests set or load the map before they check it.
// Files go into a temporary folder made for the test or the table row.
TEST(ByteTotals, SaveWritesOneLinePerServerInKeyOrder)
{
    pwtest::TempDir dir;
    g_ByteTotals.clear();
    // Two adds under one name sum up, 30 + 12 = 42, and the names come in unsorted, so the file's
    // order can't be that of the calls.
    AddToByteTotals("news.b.example", 30);
    // Above 4294967295, so a count cut to 32 bits anywhere on the way would show.
    AddToByteTotals("news.a.example", 5000000000LL);
    AddToByteTotals("news.b.example", 12);
    AddToByteTotals("Upper.example", 1);   // upper case sorts first, byte-wise
    std::string logs = dir / "Logs";       // missing folder: created
    ASSERT_TRUE(SaveTotalsIn(logs));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(logs + "\\bytes.txt", bytes));
    EXPECT_EQ(bytes, "Upper.example 1\r\nnews.a.example 5000000000\r\nnews.b.example 42\r\n");

    // Emptied so that what is checked below can only have come from the file.
    g_ByteTotals.clear();
    LoadTotalsFrom(logs + "\\");
    // The size is checked first because operator[] adds a missing name with count 0.
    ASSERT_EQ(g_ByteTotals.size(), 3u);
    EXPECT_EQ(g_ByteTotals["news.a.example"], 5000000000LL);
    EXPECT_EQ(g_ByteTotals["news.b.example"], 42);
}

TEST(ByteTotals, LoadTable)
{
    struct Case {
        const char* what;
        const char* file;
        std::map<std::string, int64_t> expected;
    };
    const Case cases[] = {
        {"later line for the same host wins", "h.example 12\nh.example 30\n", {{"h.example", 30}}},
        {"one piece lines are skipped", "lonely\n\nh 5\n", {{"h", 5}}},
        {"count that does not parse is 0", "h abc\n", {{"h", 0}}},
        {"digits up to the first non-digit", "h 77x9\n", {{"h", 77}}},
        {"leading blanks of pieces skipped", "  h \t8\n", {{"h", 8}}},
        {"CRLF lines", "a 1\r\nb 2\r\n", {{"a", 1}, {"b", 2}}},
        {"negative count kept", "h -4\n", {{"h", -4}}},
        {"no trailing line end", "h 9", {{"h", 9}}},
    };
    for (const Case& c : cases) {
        pwtest::TempDir dir;
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "bytes.txt", c.file));
        // In none of the expected maps, so a load that merged instead of replacing would fail each
        // row.
        g_ByteTotals = {{"stale", 1}};
        LoadTotalsFrom(dir.Path());
        EXPECT_EQ(g_ByteTotals, c.expected) << c.what;
    }
}

TEST(ByteTotals, MissingFileOrFolderLeavesMapEmpty)
{
    pwtest::TempDir dir;
    g_ByteTotals = {{"stale", 1}};
    LoadTotalsFrom(dir.Path());
    EXPECT_TRUE(g_ByteTotals.empty());
    g_ByteTotals = {{"stale", 1}};
    LoadTotalsFrom("");
    EXPECT_TRUE(g_ByteTotals.empty());
    EXPECT_FALSE(SaveTotalsIn(""));
}

TEST(ByteTotals, SaveOfEmptyMapWritesEmptyFile)
{
    pwtest::TempDir dir;
    g_ByteTotals.clear();
    ASSERT_TRUE(SaveTotalsIn(dir.Path()));
    std::string bytes = "x";
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "bytes.txt", bytes));
    EXPECT_EQ(bytes, "");
}

TEST(ByteTotals, TotalsText)
{
    g_ByteTotals.clear();
    EXPECT_EQ(GetTotalsText(), "Total: 0.00 bytes\r\n");
    g_ByteTotals["b.example"] = 1000000;
    g_ByteTotals["a.example"] = 512;
    g_ByteTotals[std::string(924, 'x')] = 1000000000;   // too long: left out of text and total
    // The total is 512 + 1000000 = 1000512, shown as 1.00MB; units of 1048576 would give 0.95.
    EXPECT_EQ(GetTotalsText(),
              "a.example 512.00 bytes\r\n\r\nb.example 1.00MB\r\n\r\nTotal: 1.00MB\r\n");
    g_ByteTotals.clear();
}

// A "bytes.txt" that is there but cannot be read (held open by another program) is not
// "no totals": the exit's save must not replace it with this run's totals alone.
TEST(ByteTotals, UnreadableFileIsNeverOverwritten)
{
    pwtest::TempDir dir;
    const std::string old = "news.example 123456789\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "bytes.txt", old));
    {
        // Held only to the end of this block, so the later save and read meet a file that is free
        // again.
        pwtest::HeldOpenFile held(dir / "bytes.txt");
        ASSERT_TRUE(held.IsHeld());
        LoadTotalsFrom(dir.Path());
    }
    EXPECT_TRUE(g_ByteTotalsUnreadable);
    AddToByteTotals("news.example", 5);
    // The file could be written by now; the refusal comes from the failed load.
    EXPECT_FALSE(SaveTotalsIn(dir.Path()));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "bytes.txt", bytes));
    EXPECT_EQ(old, bytes);

    // Once it reads, the totals go on from what it holds.
    LoadTotalsFrom(dir.Path());
    EXPECT_FALSE(g_ByteTotalsUnreadable);
    // 123456789 + 5 = 123456794: the load replaced the map, so the 5 added before it is not
    // counted as well.
    AddToByteTotals("news.example", 5);
    ASSERT_TRUE(SaveTotalsIn(dir.Path()));
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "bytes.txt", bytes));
    EXPECT_EQ("news.example 123456794\r\n", bytes);
    g_ByteTotals.clear();
}
