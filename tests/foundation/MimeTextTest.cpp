// MIME header text routines and the RFC 822 date parser.
#include "foundation/MimeText.h"
#include "foundation/Rfc822Date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(MimeTextTest, LookupAndTokens)
{
    // The row with the null name ends the table. Names match without regard to case, and a null or
    // unknown name gives -1, the value held in that last row.
    static const NameValue table[] = {{"text", 1}, {"image", 2}, {nullptr, -1}};
    EXPECT_EQ(LookupNameValue(table, "IMAGE"), 2);
    EXPECT_EQ(LookupNameValue(table, nullptr), -1);
    EXPECT_EQ(LookupNameValue(table, "audio"), -1);
    EXPECT_TRUE(IsMimeTokenChar('a'));
    EXPECT_TRUE(IsMimeTokenChar('.'));
    EXPECT_TRUE(IsMimeTokenChar(127));
    // -56 is byte 200 in a signed char: bytes above 127 count as token characters.
    EXPECT_TRUE(IsMimeTokenChar(-56));
    for (char c : std::string("()<>@,;:\\\"/[]?= \t\x01"))
        EXPECT_FALSE(IsMimeTokenChar(c)) << int(c);
}

TEST(MimeTextTest, CommentsAndNumbers)
{
    // Comments nest, so the first closing parenthesis does not end this one. The blank after it is
    // skipped too, whereas SkipComment below leaves it.
    const char* p = "(a (b) c) d";
    SkipBlanksAndComments(p);
    EXPECT_STREQ(p, "d");
    // The backslash escapes the parenthesis after it, so the comment ends at the second one.
    const char* q = "(a \\) b) c";
    SkipComment(q);
    EXPECT_STREQ(q, " c");
    // An unclosed comment stops at the line end and leaves the CR LF unread.
    const char* r = "(open\r\nx";
    SkipComment(r);
    EXPECT_STREQ(r, "\r\nx");
    // Starts at 9 so that the failed parse below is seen to write 0.
    uint32_t v = 9;
    const char* n = " (x) 123abc";
    EXPECT_TRUE(ParseMimeNumber(n, v));
    EXPECT_EQ(v, 123u);
    EXPECT_STREQ(n, "abc");
    EXPECT_FALSE(ParseMimeNumber(n, v));
    EXPECT_EQ(v, 0u);
}

TEST(MimeTextTest, Zones)
{
    // Signed zones are hours and minutes without a range check: "+9999" is 99 * 60 + 99 = 6039.
    // Three digits fail. An unknown name such as "XYZ" counts as UTC, but the single letter "J" is
    // refused.
    struct { const char* text; bool ok; int32_t minutes; } cases[] = {
        {"EDT", true, -240}, {"z", true, 0}, {"J", false, 0}, {"+0130", true, 90},
        {"-0130", true, -90}, {"+013", false, 0}, {"-0500 (EST)", true, -300}, {"GMT", true, 0},
        {"a", true, -60}, {"m", true, -720}, {"n", true, 60}, {"Y", true, 720}, {"XYZ", true, 0},
        {"UTC", true, 0}, {"+9999", true, 6039},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        int32_t m = 12345;
        EXPECT_EQ(ParseZone(p, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, c.minutes) << c.text;
        }
    }
    const char* utc = "UTC";
    int32_t m;
    ASSERT_TRUE(ParseZoneName(utc, m));
    // Only "UT" is consumed here, so the "C" stays for the caller to deal with.
    EXPECT_STREQ(utc, "C");
}

TEST(MimeTextTest, CrLfToBlanks)
{
    char text[] = "a\r\n\tb";
    // Each CR and LF becomes one blank in place, so the length stays the same and the tab
    // survives.
    CrLfToBlanks(text);
    EXPECT_STREQ(text, "a  \tb");
}

namespace {

// Gives the time in 100-nanosecond units since 1601, and fails the running test if the date is
// refused.
uint64_t Ft(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s)
{
    uint64_t t = 0;
    EXPECT_TRUE(CalendarToFileTime(y, mo, d, h, mi, s, t));
    return t;
}

} // namespace

TEST(Rfc822DateTest, Dates)
{
    // 1970-01-01 is 11644473600 seconds after 1601-01-01.
    EXPECT_EQ(Ft(1970, 1, 1, 0, 0, 0), 116444736000000000ull);
    // The zone is subtracted to reach UTC: 00:19:59 +0100 on 15 December is 23:19:59 on the 14th.
    // Two-digit years 26 and 70 mean 2026 and 1970, and missing seconds count as 0.
    struct { const char* text; bool ok; uint64_t utc; } cases[] = {
        {"Tue, 15 Dec 2026 00:19:59 +0100", true, Ft(2026, 12, 14, 23, 19, 59)},
        {"15 Dec 26 00:19 GMT", true, Ft(2026, 12, 15, 0, 19, 0)},
        {"15 Dec 1999 10:00:00 EST", true, Ft(1999, 12, 15, 15, 0, 0)},
        {"Tue 15 Dec 2026 00:19:59 Z", true, Ft(2026, 12, 15, 0, 19, 59)},
        {"1 Jan 70 00:00 (comment) -0000", true, Ft(1970, 1, 1, 0, 0, 0)},
        {"29 Feb 2024 12:00 GMT", true, Ft(2024, 2, 29, 12, 0, 0)},
        {"15 Foo 2026 00:19:59 GMT", false, 0},
        {"31 Feb 2026 00:19:59 GMT", false, 0},
        {"29 Feb 2023 00:00 GMT", false, 0},
        {"15 Dec 2026 00", false, 0},
        // The scale starts at 1601-01-01 UTC: a zone ahead of UTC must not wrap it around.
        {"Mon, 1 Jan 1601 00:00:00 GMT", true, 0},
        {"Mon, 1 Jan 1601 00:59:59 +0100", false, 0},
        {"Mon, 1 Jan 1601 01:00:00 +0100", true, 0},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        // A failed parse must leave the output as it was, so 77 has to survive.
        uint64_t t = 77;
        EXPECT_EQ(ParseRfc822Date(p, t), c.ok) << c.text;
        EXPECT_EQ(t, c.ok ? c.utc : 77u) << c.text;
    }
}
