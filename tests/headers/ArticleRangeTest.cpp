/*
 * Checks 64-bit article numbers, inclusive ranges of them, and lists that keep such ranges sorted
 * and merged. Most list tests go through the text form: FromText builds a list, an operation
 * changes it, and ToString is compared with the expected text. A random test then compares the
 * list with a plain set of numbers. Many cases sit at the highest 64-bit number, where adding one
 * would wrap to 0.
 */
#include "headers/ArticleRange.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// The highest article number. As the end of a range it also stands for "open", which the text form
// writes as "5-".
const uint64_t kMax = ~uint64_t(0);

ArticleRangeList FromText(const char* text)
{
    ArticleRangeList l;
    l.FromString(text);
    return l;
}

TEST(ArticleNumberTest, ParsesLeadingDigitsInFull64Bits)
{
    struct Case { const char* text; uint64_t value; bool ok; } cases[] = {
        {"12abc", 12, true},
        {"abc", 0, false},
        {"", 0, false},
        {" 5", 0, false},
        {"-5", 0, false},
        {"4294967296", 4294967296ULL, true},
        {"18446744073709551615", kMax, true},
        {"9876543210123", 9876543210123ULL, true},
        {"00000000000000000000000042", 42, true},   // leading zeros are no overflow
        // Past 64 bits: refused, never taken modulo 2^64.
        {"18446744073709551616", 0, false},
        {"18446744073709551625x", 0, false},
        {"123456789012345678901234567890", 0, false},
    };
    for (const Case& c : cases) {
        // Starts at 77 so that a failed parse is seen to reset the value to 0 and not just leave
        // it alone.
        ArticleNumber n(77);
        EXPECT_EQ(c.ok, n.Parse(c.text)) << c.text;
        EXPECT_EQ(c.value, n.Value()) << c.text;
        EXPECT_EQ(c.value, ArticleNumber(c.text).Value()) << c.text;
    }
    // The cast selects the constructor that takes text; a bare null could also match another one.
    EXPECT_EQ(0u, ArticleNumber(static_cast<const char*>(nullptr)).Value());
    EXPECT_EQ("0", ArticleNumber().ToString());
    EXPECT_EQ("18446744073709551615", ArticleNumber::Max().ToString());
    // Subtraction wraps modulo 2^64, unlike parsing, which refuses numbers that do not fit.
    EXPECT_EQ(kMax, (ArticleNumber(0) - ArticleNumber(1)).Value());
}

TEST(ArticleRangeTest, TextOfOneRange)
{
    EXPECT_EQ("5-5", ArticleRange(5, 5).ToString());
    EXPECT_EQ("5-", ArticleRange(5, kMax).ToString());
    EXPECT_EQ("100-200", ArticleRange(100, 200).ToString());
}

TEST(ArticleRangeTest, TouchTests)
{
    // Adjoining ranges share no number but leave no gap: 5 is followed directly by 6. With 7 as
    // the next start, 6 would be missing between them.
    EXPECT_TRUE(ArticleRange(1, 5).Adjoins(ArticleRange(6, 9)));
    EXPECT_TRUE(ArticleRange(6, 9).Adjoins(ArticleRange(1, 5)));
    EXPECT_FALSE(ArticleRange(1, 5).Adjoins(ArticleRange(7, 9)));
    EXPECT_TRUE(ArticleRange(1, 5).Overlaps(ArticleRange(5, 9)));
    EXPECT_TRUE(ArticleRange(3, 4).Overlaps(ArticleRange(1, 10)));
    EXPECT_TRUE(ArticleRange(1, 10).Overlaps(ArticleRange(3, 4)));
    EXPECT_FALSE(ArticleRange(1, 4).Overlaps(ArticleRange(5, 9)));
    // Nothing comes after the highest number: no wrap to 0.
    EXPECT_FALSE(ArticleRange(10, kMax).Adjoins(ArticleRange(0, 5)));
    EXPECT_FALSE(ArticleRange(0, 5).Adjoins(ArticleRange(10, kMax)));
    EXPECT_FALSE(ArticleRange(0, 5).Touches(ArticleRange(10, kMax)));
    ArticleRange r(10, 20);
    // Extend takes the lower start and the higher end, here 5 and 20.
    r.Extend(ArticleRange(5, 12));
    EXPECT_EQ(ArticleRange(5, 20), r);
}

TEST(ArticleRangeTest, ClipToServerForEveryMode)
{
    const ArticleRange server(100, 120);
    // For modes 2 and 3 the second number is a count, not an end. Mode 2 takes the newest n: 120 -
    // 50 + 1 = 71, which may lie below the server's first number but never below 1. Mode 3 takes
    // the higher of that start and the given first: for 50 and 10 it is 111. Modes 4, 0 and 7 run
    // from the given first to the server's end, with 0 raised to 1.
    struct Case { int mode; uint64_t first, n; ArticleRange want; } cases[] = {
        {1, 0, 0, {100, 120}},
        {2, 0, 50, {71, 120}},
        {2, 0, 500, {1, 120}},
        {2, 0, 21, {100, 120}},
        {2, 0, 0, {121, 120}},
        {3, 110, 50, {110, 120}},
        {3, 50, 10, {111, 120}},
        {3, 0, 500, {1, 120}},
        {4, 110, 0, {110, 120}},
        {0, 110, 0, {110, 120}},
        {7, 0, 0, {1, 120}},
    };
    for (const Case& c : cases) {
        ArticleRange r(c.first, c.n);
        // The result is true even when a count of 0 leaves the empty range 121-120.
        EXPECT_TRUE(r.ClipToServer(c.mode, server));
        EXPECT_EQ(c.want, r) << "mode " << c.mode << " first " << c.first << " n " << c.n;
    }
    // Mode 1 against a server whose first is 0 still starts at 1.
    ArticleRange r(0, 0);
    r.ClipToServer(1, ArticleRange(0, 9));
    EXPECT_EQ(ArticleRange(1, 9), r);
    // Numbers beyond 32 bits stay whole.
    ArticleRange big(0, 10);
    big.ClipToServer(2, ArticleRange(5000000000ULL, 6000000000ULL));
    EXPECT_EQ(ArticleRange(5999999991ULL, 6000000000ULL), big);
}

TEST(ArticleRangeListTest, TextForm)
{
    // Entries may come in any order and with blanks; they are sorted, and touching ones are
    // merged. Reversed or unreadable entries are dropped. A single number is written alone, even
    // the highest one, which is why it does not appear with an open end.
    struct Case { const char* in; const char* out; } cases[] = {
        {"", ""},
        {" 5 ", "5"},
        {"1-3,4-6", "1-6"},
        {"7-, 3 - 4", "3-4,7-"},
        {"abc,5", "5"},
        {"0-5,10-", "0-5,10-"},
        {"1-100,150,200-", "1-100,150,200-"},
        {"9-3", ""},
        {"5,3,4", "3-5"},
        {"1-10,2-3", "1-10"},
        {"4294967296-4294967300", "4294967296-4294967300"},
        {"18446744073709551615", "18446744073709551615"},
        {"\t2 -\n,x", "2-"},
        // An entry with a number past 64 bits is dropped whole, the others stay.
        {"3-4,18446744073709551616-18446744073709551620,9", "3-4,9"},
        {"5-18446744073709551616,7", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, FromText(c.in).ToString()) << c.in;
    ArticleRangeList l = FromText("7");
    // Null text empties the list and does not keep the old 7.
    l.FromString(nullptr);
    EXPECT_TRUE(l.IsEmpty());
    ArticleRange first;
    EXPECT_FALSE(l.GetFirst(first));
    l = FromText("0-5,10-");
    ASSERT_EQ(2u, l.GetCount());
    EXPECT_EQ(ArticleRange(10, kMax), l[1]);
}

TEST(ArticleRangeListTest, Subtract)
{
    // Removing from the middle splits a range in two, and removing across several ranges trims the
    // outer ones. Taking only the highest number from an open range closes it at 2^64 - 2.
    struct Case { const char* list; ArticleRange r; const char* want; } cases[] = {
        {"1-10", {4, 6}, "1-3,7-10"},
        {"3-4", {1, 10}, ""},
        {"1-10,15-30", {5, 20}, "1-4,21-30"},
        {"1-10", {1, 3}, "4-10"},
        {"1-10", {8, 12}, "1-7"},
        {"1-", {5, 9}, "1-4,10-"},
        {"0-", {0, kMax}, ""},
        {"0-", {kMax, kMax}, "0-18446744073709551614"},
        {"5-9", {20, 30}, "5-9"},
    };
    for (const Case& c : cases) {
        ArticleRangeList l = FromText(c.list);
        l.Subtract(c.r);
        EXPECT_EQ(c.want, l.ToString()) << c.list << " minus " << c.r.ToString();
    }
    ArticleRangeList l = FromText("1-100");
    l.SubtractAll(FromText("10-19,30,50-"));
    EXPECT_EQ("1-9,20-29,31-49", l.ToString());
    ArticleRange first;
    ASSERT_TRUE(l.GetFirst(first));
    EXPECT_EQ(ArticleRange(1, 9), first);
    ArticleRangeList a = FromText("1-3");
    // Appending a list to itself reads the ranges while adding to them, and must still end with
    // 1-3.
    a.Append(a);
    a.Append(FromText("4,10-12"));
    EXPECT_EQ("1-4,10-12", a.ToString());
    a.Set(ArticleRange(7, 8));
    EXPECT_EQ("7-8", a.ToString());
    EXPECT_EQ("", ArticleRangeList(ArticleRange()).ToString());
}

// Random appends and removals against a set of numbers, in a window at the bottom of the
// number space and one at the top, where wrap-around faults would show.
TEST(ArticleRangeListTest, ModelAgainstBitSet)
{
    const int kWidth = 48;
    // The upper window starts at kMax - 47, so its 48th number is kMax itself.
    for (uint64_t base : {uint64_t(0), kMax - (kWidth - 1)}) {
        // Fixed seeds make a failing sequence repeat on the next run.
        std::mt19937_64 rng(base == 0 ? 1 : 2);
        for (int round = 0; round < 300; ++round) {
            ArticleRangeList list;
            std::set<uint64_t> model;
            for (int op = 0; op < 12; ++op) {
                uint64_t a = base + rng() % kWidth;
                uint64_t b = base + rng() % kWidth;
                if (b < a)
                    std::swap(a, b);
                ArticleRange r(a, b);
                // One operation in four removes; the others add, through Append for kind 1 and
                // through Add for kinds 2 and 3.
                int kind = static_cast<int>(rng() % 4);
                if (kind == 0) {
                    list.Subtract(r);
                    // The loop leaves at x == b from inside, because with b equal to kMax a test
                    // of x <= b would stay true and x would wrap to 0.
                    for (uint64_t x = a;; ++x) {
                        model.erase(x);
                        if (x == b)
                            break;
                    }
                } else {
                    if (kind == 1)
                        list.Append(ArticleRangeList(r));
                    else
                        list.Add(r);
                    for (uint64_t x = a;; ++x) {
                        model.insert(x);
                        if (x == b)
                            break;
                    }
                }
                // Same numbers, sorted, no empty or touching neighbours.
                for (int i = 0; i < kWidth; ++i)
                    ASSERT_EQ(model.count(base + i) != 0, list.Contains(base + i));
                for (size_t i = 0; i < list.GetCount(); ++i) {
                    ASSERT_FALSE(list[i].IsEmpty());
                    if (i > 0) {
                        // Strictly rising ends alone would still allow 1-3 followed by 4-6, so the
                        // touch test is needed as well to show that neighbours were merged.
                        ASSERT_TRUE(list[i - 1].last < list[i].first);
                        ASSERT_FALSE(list[i - 1].Touches(list[i]));
                    }
                }
                // The text form reads back to the same list.
                ASSERT_EQ(list.ToString(), FromText(list.ToString().c_str()).ToString());
            }
        }
    }
}

} // namespace

TEST(ArticleRangeTest, Counts)
{
    EXPECT_EQ(1u, ArticleRange(5, 5).Count());
    EXPECT_EQ(101u, ArticleRange(100, 200).Count());
    // A reversed range and a default one are both empty and count 0; no subtraction may wrap here.
    EXPECT_EQ(0u, ArticleRange(9, 3).Count());
    EXPECT_EQ(0u, ArticleRange().Count());
    // Starting at 1 keeps the count within 64 bits; a range from 0 to kMax would hold one number
    // more than that.
    EXPECT_EQ(kMax, ArticleRange(1, kMax).Count());
    EXPECT_EQ(0u, ArticleRangeList().Count());
    EXPECT_EQ(10u + 1u + 3u, FromText("1-10,20,30-32").Count());
}

TEST(ArticleRangeTest, PositionInRange)
{
    // The result is in millionths of the range: (number - first) * 1000000 / count. For 500 in
    // 1-1000 that is 499 * 1000000 / 1000 = 499000. The last number gives 999000 and not a full
    // million, since the count includes both ends. Numbers outside the range and unusable ranges
    // give 0.
    struct Case {
        uint64_t first, last, number;
        int want;
    } cases[] = {
        {100, 100, 100, 0},       // a range of one number
        {1, 1000, 500, 499000},
        {1, 1000, 1, 0},
        {1, 1000, 1000, 999000},
        {1, 1000, 1001, 0},       // outside
        {10, 20, 5, 0},
        {0, 1000, 500, 0},        // an end of 0
        {200, 100, 150, 0},       // last below first
        {1, 3, 2, 333333},        // truncated toward zero
        {kMax - 999, kMax, kMax, 999000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, PositionInRange(c.first, c.last, c.number)) << c.first << " " << c.last << " " << c.number;
}
