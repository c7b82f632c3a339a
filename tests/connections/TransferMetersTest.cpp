// Speed meters, the bandwidth-limit arithmetic, progress texts and byte-count texts.
#include <gtest/gtest.h>

#include <windows.h>

#include "connections/BandwidthLimit.h"
#include "connections/ByteTotals.h"
#include "connections/SpeedMeter.h"
#include "connections/TransferProgress.h"

namespace {

const uint64_t kSecond = 10000000ull;   // FILETIME units
const uint64_t kTenth = 1000000ull;
// Starting on a whole tenth lets the tests place samples exactly: kBase + kTenth - 1 is still in
// the first tenth, kBase + kTenth already in the next.
const uint64_t kBase = 133000000000000000ull / kTenth * kTenth;   // a whole tenth

} // namespace

TEST(SpeedMeter, MergesSamplesOfOneTenthAndCapsTheQueue)
{
    SpeedMeter m;
    m.AddSampleAt(kBase + 10, 100);
    m.AddSampleAt(kBase + kTenth - 1, 50);   // same tenth of a second
    EXPECT_EQ(m.GetSampleCount(), 1u);
    m.AddSampleAt(kBase + kTenth, 7);         // next tenth
    EXPECT_EQ(m.GetSampleCount(), 2u);

    SpeedMeter full;
    for (uint64_t i = 0; i < 1000; ++i)
        full.AddSampleAt(kBase + i * kTenth, 1);
    EXPECT_EQ(full.GetSampleCount(), 1000u);
    // The sizes are picked so that the rate shows which sample was dropped. Without the oldest the
    // sum is 1999 and 1999 / 200 gives 9; with it, 2000 / 200 would give 10.
    full.AddSampleAt(kBase + 1000 * kTenth, 1000);
    EXPECT_EQ(full.GetSampleCount(), 1000u);
    // The oldest (time kBase) is gone: a window reaching back before it sees 999 + 1000.
    EXPECT_EQ(full.GetRateAt(kBase + 1000 * kTenth, 200), (999u + 1000u) / 200u);
}

// The rate is the sum of the samples inside the window divided by the window's full length,
// whatever span the samples cover. At 9 s a window of 6 s reaches back to 3 s, so the 6000 bytes
// at 0 s are out and 3600 / 6 = 600 remains. The 10 s case runs after the 2 s one and still finds
// all 9600 bytes, so a narrow query must not discard older samples.
TEST(SpeedMeter, RateOverWindow)
{
    struct Case {
        const char* what;
        uint64_t nowOffset;
        uint32_t seconds;
        uint32_t expected;
    };
    // Samples: 6000 bytes at t=0s, 3000 at t=5s, 600 at t=9s.
    const Case cases[] = {
        {"zero seconds", 9 * kSecond, 0, 0},
        {"last 6 s at 9 s holds the 3000 and the 600", 9 * kSecond, 6, 3600 / 6},
        {"last 2 s at 9 s holds the 600", 9 * kSecond, 2, 300},
        {"all three within 10 s", 9 * kSecond, 10, 9600 / 10},
        {"6 s without data", 16 * kSecond, 6, 0},
    };
    SpeedMeter m;
    m.AddSampleAt(kBase, 6000);
    m.AddSampleAt(kBase + 5 * kSecond, 3000);
    m.AddSampleAt(kBase + 9 * kSecond, 600);
    for (const Case& c : cases)
        EXPECT_EQ(m.GetRateAt(kBase + c.nowOffset, c.seconds), c.expected) << c.what;
}

TEST(SpeedMeter, LiveClockRateAndNoDataIsZero)
{
    SpeedMeter m;
    EXPECT_EQ(m.GetRate(6), 0u);
    // One sample is still spread over the whole window: 6000 / 6 = 1000, even though hardly any
    // time has passed since it was added.
    m.AddSample(6000);
    EXPECT_EQ(m.GetRate(6), 1000u);
}

TEST(SpeedMeter, FastLinksDoNotWrap)
{
    // 600 MB/s for six seconds: 3.6 GB in the window, 4.8 million kbit/s, each beyond
    // what 32-bit arithmetic holds along the way.
    g_SpeedMeter.Clear();
    // The loop does not wait between samples; they land almost at once, and only their sum inside
    // the window matters: 3.6e9 / 6 = 600000000 bytes/s, times 8 / 1000 = 4800000 kbit/s.
    for (int i = 0; i < 6; ++i)
        g_SpeedMeter.AddSample(600000000u);
    EXPECT_EQ(g_SpeedMeter.GetRate(6), 600000000ull);
    EXPECT_EQ(GetOverallRateKbps(), 4800000u);
    // Each sample still fits in 32 bits, but the sum of 123.6e9 bytes and the resulting 20.6e9
    // bytes/s do not, so both sum and result need 64 bits.
    for (int i = 0; i < 30; ++i)
        g_SpeedMeter.AddSample(4000000000u);
    EXPECT_EQ(g_SpeedMeter.GetRate(6), (3600000000ull + 120000000000ull) / 6);
    g_SpeedMeter.Clear();
    // The clock of meters and waits runs on, whatever the system time does.
    const uint64_t a = SpeedMeter::Now();
    // Longer than the usual Windows timer tick of about 16 ms, so even a coarse clock has to move
    // between the two readings.
    Sleep(20);
    const uint64_t b = SpeedMeter::Now();
    EXPECT_GT(b, a);
}

TEST(BandwidthLimit, Arithmetic)
{
    struct Case {
        bool on;
        uint32_t limit, rate;
        uint32_t receive;
        bool pause, resume;
    };
    // While limiting, the receive size is the unused rate in bytes, (limit - rate) * 125, held
    // between 100 and 32768: (56 - 50) * 125 = 750. Pausing starts at rate >= limit, resuming
    // needs a rate below limit - limit / 5 in whole numbers, for 56 that is 45. From 45 to 55
    // neither holds, which keeps a transfer from flipping between the two states around the limit.
    const Case cases[] = {
        {false, 56, 5000, 32768, false, true},    // limiting off: full size, never paused
        {true, 56, 50, 750, false, false},        // 50 is not below 45
        {true, 56, 44, 1500, false, true},        // below 80 %
        {true, 56, 45, 1375, false, false},       // 45 is not below 56 - 11
        {true, 56, 56, 100, true, false},         // at the limit
        {true, 56, 90, 100, true, false},         // over it
        {true, 100, 60, 5000, false, true},
        {true, 100, 100, 100, true, false},
        {true, 1000, 0, 32768, false, true},      // 125000 capped
        {true, 0, 0, 100, true, false},           // a limit of 0 stops everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " limit " << c.limit << " rate " << c.rate);
        EXPECT_EQ(BandwidthReceiveSize(c.on, c.limit, c.rate), c.receive);
        EXPECT_EQ(BandwidthShouldPause(c.on, c.limit, c.rate), c.pause);
        EXPECT_EQ(BandwidthThresholdOK(c.on, c.limit, c.rate), c.resume);
    }
}

TEST(BandwidthLimit, GlobalsUseTheOverallMeter)
{
    g_SpeedMeter.Clear();
    // The switch is set under one name and read under the other; both must show the same state.
    g_ThrottleOn = true;
    EXPECT_TRUE(g_BandwidthLimitOn);
    SetBandwidthLimit(56);
    EXPECT_EQ(GetBandwidthLimit(), 56u);
    g_SpeedMeter.AddSample(6 * 6250);   // 6250 bytes/s over 6 s = 50 kbit/s
    EXPECT_EQ(GetOverallRateKbps(), 50u);
    EXPECT_EQ(GetReceiveBudget(), 750u);
    EXPECT_FALSE(IsBandwidthPauseDue());
    EXPECT_FALSE(IsBandwidthThresholdOK());
    // The meter holds 6250 bytes/s, shown as 50 kbit/s or, with the fraction dropped, as 6 KB/s.
    EXPECT_EQ(GetTotalSpeedText(false), "50Kbps");
    EXPECT_EQ(GetTotalSpeedText(true), "6KBps");
    g_ThrottleOn = false;
    EXPECT_EQ(GetReceiveBudget(), 32768u);
    EXPECT_TRUE(IsBandwidthThresholdOK());
    // With no samples the total text is empty, unlike FormatOverallSpeed, which writes a rate of 0
    // as "0Kbps". Clearing also keeps this sample out of later tests, as the meter is global.
    g_SpeedMeter.Clear();
    EXPECT_EQ(GetTotalSpeedText(false), "");
}

TEST(SpeedTexts, ConnectionAndOverall)
{
    // The connection text takes bits per second and the overall text kbit/s. K is 1000 here:
    // 123456 / 8 / 1000 = 15.43.
    EXPECT_EQ(FormatConnectionSpeed(123456.0, false), "123.46Kbps");
    EXPECT_EQ(FormatConnectionSpeed(123456.0, true), "15.43KBps");
    EXPECT_EQ(FormatOverallSpeed(0, false), "0Kbps");
    EXPECT_EQ(FormatOverallSpeed(17, true), "2KBps");
}

TEST(TransferProgress, Format)
{
    struct Case {
        uint32_t total, done;
        const char* text;
    };
    // The percentage is cut, not rounded: 199 of 200 is 99.5 and shows 99%, so 100% appears only
    // when all is done. Once done exceeds total, a percentage makes no sense and the plain line
    // count is shown; this also covers an unknown total of 0.
    const Case cases[] = {
        {0, 0, "0%"}, {0, 12, "12 lines"}, {200, 199, "99%"}, {200, 200, "100%"},
        {3, 1, "33%"}, {10, 11, "11 lines"}, {0, 1234567, "1.23457e+06 lines"},
    };
    for (const Case& c : cases) {
        TransferProgress p;
        EXPECT_EQ(p.changed, 1);
        p.total = c.total;
        p.done = c.done;
        EXPECT_EQ(p.Format(), c.text) << c.total << "/" << c.done;
    }
}

TEST(FormatByteCount, Units)
{
    struct Case {
        double value;
        const char* text;
    };
    // The units mix two bases: KB starts at 1024 and divides by 1024, while MB and above are
    // decimal. So 999999 is 976.56KB and one more byte makes it 1.00MB. TB is the largest unit and
    // simply grows.
    const Case cases[] = {
        {0, "0.00 bytes"},          {512, "512.00 bytes"},      {1023, "1023.00 bytes"},
        {1024, "1.00KB"},           {999999, "976.56KB"},       {1000000, "1.00MB"},
        {2500000000.0, "2.50GB"},   {1e12, "1.00TB"},           {3.5e15, "3500.00TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteCount(c.value), c.text) << c.value;
}
