/*
 * Checks the formatter that builds log lines, together with its month names and its table of
 * Winsock error texts. Formatting cases go through a small variadic helper that supplies a fixed
 * clock, so time stamps come out the same on each run. The formatter has its own directive set,
 * which differs from printf in several places, and the expected strings pin those differences
 * down. The error table is walked by row and then looked up by number, so that both ways of access
 * must agree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "foundation/LogFormat.h"

namespace {

// The single-digit day, minute and second make missing zero padding visible: the stamp must read
// "Jan 05, 2008 14:03:07".
void FixedClock(LogClockTime& t)
{
    t.year = 2008;
    t.month = 1;
    t.day = 5;
    t.hour = 14;
    t.minute = 3;
    t.second = 7;
}

// Each case holds a closure, not a finished string, because the variadic arguments differ in
// number and type from row to row.
struct FormatCase {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
};

// Forwards its arguments as a va_list to LogFormatV. The list is closed only after the result is
// built, since the formatter reads from it.
std::string F(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = LogFormatV(&FixedClock, fmt, ap);
    va_end(ap);
    return s;
}

} // namespace

TEST(LogFormat, DirectiveTable)
{
    // Directives outside the engine's set lose the percent sign and take no argument: "%I32d|%d"
    // with 7 gives "32d|7", because 7 is still there for the %d. In the same way "%c" gives "c"
    // and "%02d" gives "02d". A percent sign at the very end is kept. "%W" writes the error number
    // and its text, "%w" the text alone.
    const FormatCase cases[] = {
        {"plain text", [] { return F("abc def\n"); }, "abc def\n"},
        {"time", [] { return F("%T: CDownloader::FillAllSlots\n"); }, "14:03:07: CDownloader::FillAllSlots\n"},
        {"date stamp", [] { return F("%tx"); }, "Jan 05, 2008 14:03:07: x"},
        {"s drops CR LF", [] { return F("%T: %s\n", "one\r\ntwo\nthree\r"); }, "14:03:07: onetwothree\n"},
        {"s null", [] { return F("[%s]", static_cast<const char*>(nullptr)); }, "[NULL]"},
        {"d and percent", [] { return F("%d%%", 5); }, "5%"},
        {"negative d", [] { return F("%d", -2147483647 - 1); }, "-2147483648"},
        {"c is a letter", [] { return F("%c", 65); }, "c"},
        {"I without 64d", [] { return F("%I32d|%d", 7); }, "32d|7"},
        {"I at end", [] { return F("a%I"); }, "a"},
        {"I64d", [] { return F("%I64d ms", 123456789012345LL); }, "123456789012345 ms"},
        {"I64d negative", [] { return F("%I64d", -5LL); }, "-5"},
        {"x lower", [] { return F("%x", 0xABCDEFu); }, "abcdef"},
        {"X upper", [] { return F("%X", 0xABCDEFu); }, "ABCDEF"},
        {"x zero", [] { return F("%x", 0u); }, "0"},
        {"x full", [] { return F("%X", 0xFFFFFFFFu); }, "FFFFFFFF"},
        {"no widths", [] { return F("%02d", 5); }, "02d"},
        {"W", [] { return F("%W", 10061); },
         "10061 - No connection could be made because the target machine actively refused it."},
        {"w unknown", [] { return F("%w", 12345); }, "Unknown Error Number"},
        {"w known", [] { return F("%w", 11001); }, "No such host is known."},
        {"trailing percent", [] { return F("50%"); }, "50%"},
        {"mixed", [] { return F("%s=%d/%X", "n", 3, 255u); }, "n=3/FF"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(LogFormat, PointerAsStandardLibrary)
{
    int x = 0;
    // The expected text comes from the C library at run time, since the width of a pointer depends
    // on the build.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(&x));
    EXPECT_EQ(F("%p", static_cast<void*>(&x)), buf);
}

TEST(LogFormat, NullFormatAndNullClock)
{
    EXPECT_EQ(LogFormat(&FixedClock, nullptr), "");
    // With no clock the time fields count as zero, and the directive still prints.
    EXPECT_EQ(LogFormat(nullptr, "%T"), "00:00:00");
}

TEST(LogFormat, MonthNames)
{
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1, hence names[m - 1]. The day is not checked against the month, so
    // February gives "Feb 31, 2024 23:59:09: ".
    for (int m = 1; m <= 12; ++m) {
        LogClockTime t;
        t.year = 2024;
        t.month = m;
        t.day = 31;
        t.hour = 23;
        t.minute = 59;
        t.second = 9;
        EXPECT_EQ(LogFormatDateTime(t), std::string(names[m - 1]) + " 31, 2024 23:59:09: ");
    }
    // Numbers on either side of 1 to 12 give an empty name, not a read outside the names.
    EXPECT_STREQ(LogMonthName(0), "");
    EXPECT_STREQ(LogMonthName(13), "");
}

TEST(LogFormat, WinsockTable)
{
    // The numbers stand in table order, because row i is compared with entry i below.
    const int numbers[] = {10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038, 10039,
                           10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048, 10049, 10050,
                           10051, 10052, 10053, 10054, 10055, 10056, 10057, 10058, 10059, 10060, 10061,
                           10062, 10063, 10064, 10065, 10066, 10067, 10068, 10069, 10070, 10071, 10091,
                           10092, 10093, 10101, 11001, 11002, 11003, 11004};
    // Fatal on mismatch, since the loop below indexes both lists up to 50.
    ASSERT_EQ(GetWinsockErrorTableSize(), 51);
    std::set<std::string> texts;
    for (int i = 0; i < 51; ++i) {
        int err = 0;
        const char* text = nullptr;
        ASSERT_TRUE(GetWinsockErrorTableRow(i, err, text));
        EXPECT_EQ(err, numbers[i]);
        // Must stop the test on null: the text goes to strlen and into a std::string next.
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 5u) << err;
        // The set drops duplicates, so two codes sharing one text would leave fewer than 51
        // entries.
        texts.insert(text);
        EXPECT_STREQ(GetWinsockErrorText(err), text);
    }
    EXPECT_EQ(texts.size(), 51u) << "every code has its own text";
    int err = 0;
    const char* text = nullptr;
    // Rows run from 0 to 50, so 51 is the first index past the end.
    EXPECT_FALSE(GetWinsockErrorTableRow(51, err, text));

    // These texts are compared to the letter, including the trailing blank of 11002, so rewording
    // or trimming one in the table fails here.
    EXPECT_STREQ(GetWinsockErrorText(10053), "An established connection was aborted by the software in your host machine.");
    EXPECT_STREQ(GetWinsockErrorText(10054), "An existing connection was forcibly closed by the remote host.");
    EXPECT_STREQ(GetWinsockErrorText(10060),
                 "A connection attempt failed because the connected party did not properly respond after a period "
                 "of time, or established connection failed because connected.");
    EXPECT_STREQ(GetWinsockErrorText(10066), "Cannot remove a directory that is not empty.");
    EXPECT_STREQ(GetWinsockErrorText(11002),
                 "This is usually a temporary error during hostname resolution and means that the local server "
                 "did not receive a response from an authoritative server. ");
    EXPECT_STREQ(GetWinsockErrorText(11004),
                 "The requested name is valid and was found in the database, but it does not have the correct "
                 "associated data being resolved for.");
    // A number outside the table gets a fixed text, not null, so callers can print the result
    // directly.
    EXPECT_STREQ(GetWinsockErrorText(0), "Unknown Error Number");
    EXPECT_STREQ(GetWinsockErrorText(-1), "Unknown Error Number");
}
