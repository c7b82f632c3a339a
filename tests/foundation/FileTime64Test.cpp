/*
 * Checks the 64-bit file time type, the text form of a duration and the StopWatch that sums
 * elapsed time. All of them count 100 ns ticks in unsigned 64 bits, with calendar dates counted
 * from the start of 1601.
 */
#include "foundation/FileTime64.h"

#include <gtest/gtest.h>

TEST(FileTime64Test, FormatDuration)
{
    const uint64_t second = 10000000ull;
    struct Case {
        uint64_t ticks;
        const char* text;
    };
    // Hours are neither padded nor turned into days: 90061 s is 25 * 3600 + 60 + 1, giving
    // 25:01:01.
    const Case cases[] = {
        {0, "0:00:00"},
        {3725 * second, "1:02:05"},
        {90061 * second, "25:01:01"},
        {60 * second - 1, "0:00:59"}, // fractions are dropped
        {36000 * second, "10:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, FormatDuration(FileTime64(c.ticks))) << c.ticks;
}

TEST(FileTime64Test, CalendarDatesAndComparisons)
{
    EXPECT_EQ(0u, FileTime64(1, 1, 1601).Get());
    // The arguments are month, day, year: one day later is 86400 * 10,000,000 ticks.
    EXPECT_EQ(864000000000ull, FileTime64(1, 2, 1601).Get());
    EXPECT_EQ(116444736000000000ull, FileTime64(1, 1, 1970).Get());
    EXPECT_EQ(0u, FileTime64(13, 1, 2020).Get()); // refused by the system

    FileTime64 a(1, 1, 2020), b(1, 2, 2020);
    EXPECT_TRUE(b.IsAtLeast(a));
    EXPECT_FALSE(a.IsAtLeast(b));
    EXPECT_TRUE(a.IsAtLeast(a));
    EXPECT_EQ(864000000000ull, b.Minus(a).Get());
    // Stops at 0 where an unsigned subtraction would wrap to a huge duration.
    EXPECT_EQ(0u, a.Minus(b).Get());

    // High halves compare before low ones (unsigned 64-bit).
    FileTime64 lowBig(0x00000000FFFFFFFFull), highSmall(0x0000000100000000ull);
    EXPECT_TRUE(highSmall.IsAtLeast(lowBig));
    EXPECT_EQ(0xFFFFFFFFu, lowBig.m_low);
    EXPECT_EQ(1u, highSmall.m_high);

    FileTime64 c;
    c = b;
    EXPECT_EQ(b.Get(), c.Get());
    c.Clear();
    EXPECT_EQ(0u, c.Get());
    c.SetNow();
    EXPECT_TRUE(c.IsAtLeast(FileTime64(1, 1, 2024)));
}

TEST(FileTime64Test, StopWatchAddsElapsedTime)
{
    StopWatch w;
    EXPECT_EQ(0u, w.m_total);
    const uint64_t tenSeconds = 100000000ull;
    // Setting the start back ten seconds gives a known elapsed time without waiting.
    w.m_start = FileTime64::Now().Get() - tenSeconds;
    w.AddElapsed();
    EXPECT_GE(w.m_total, tenSeconds);
    EXPECT_LT(w.m_total, 2 * tenSeconds);
    const uint64_t first = w.m_total;
    w.m_start = FileTime64::Now().Get() - tenSeconds;
    w.AddElapsed();
    // The second round adds to the total instead of replacing it.
    EXPECT_GE(w.m_total, first + tenSeconds);
}
