/*
 * Turns a mail header date into a count of 100-nanosecond ticks since 1601-01-01 UTC.
 * ParseRfc822Date reads the fields in order through a private cursor, CalendarToFileTime checks
 * them and converts them as local time, and the zone offset is subtracted last. The caller's
 * position and result are written only when all of this succeeds, so a failed parse leaves both as
 * they were.
 */
#include "foundation/Rfc822Date.h"

#include <cstdint>

#include "foundation/MimeText.h"

#include <strings.h>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1601-01-01 to the given date (proleptic Gregorian calendar).
int64_t DaysSince1601(int64_t y, int64_t m, int64_t d)
{
    // Civil-to-days over a March-based year, shifted to the 1601 epoch.
    y -= m <= 2;
    // Splits the year into a 400-year era of 146097 days and a year within it; the y - 399 makes
    // the division round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months count from March as 0, so the leap day falls at the year's end and needs no special
    // case: 1 January gives (153 * 10 + 2) / 5 + 0 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t daysSince0000 = era * 146097 + doe;  // from 0000-03-01
    // 1601-01-01 in the same count.
    const int64_t y0 = 1600, m0 = 1, d0 = 1;
    const int64_t era0 = y0 / 400, yoe0 = y0 - era0 * 400;
    const int64_t doy0 = (153 * (m0 + 9) + 2) / 5 + d0 - 1;
    const int64_t epoch = era0 * 146097 + yoe0 * 365 + yoe0 / 4 - yoe0 / 100 + doy0;
    // For 1970-01-01 this is 719468 - 584694 = 134774 days.
    return daysSince0000 - epoch;
}

} // namespace

bool CalendarToFileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                        uint32_t second, uint64_t& fileTime)
{
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The platform's conversion takes years 1601 to 30827 and checks every field.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    // February gains its leap day here: 2000 has 29 days in it, 1900 has 28.
    const uint32_t monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1u : 0u);
    if (day > monthDays)
        return false;
    const int64_t days = DaysSince1601(year, month, day);
    const int64_t seconds = days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    // Ten million ticks per second; the year limit above keeps the product within a signed 64-bit
    // value, which ParseRfc822Date relies on when it casts.
    fileTime = uint64_t(seconds) * 10000000ull;
    return true;
}

bool ParseRfc822Date(const char*& position, uint64_t& fileTime)
{
    if (!position)
        return false;
    const char* p = position;
    SkipBlanksAndComments(p);
    // The weekday is optional, and a given one is skipped without being compared with the date.
    if (IsLetter(*p)) {
        static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
        for (const char* day : kDays) {
            // The comparison stops at a NUL, so a text shorter than three characters is not read
            // past its end.
            if (strncasecmp(p, day, 3) == 0) {
                p += 3;
                if (*p == ',')
                    ++p;
                break;
            }
        }
    }
    uint32_t day = 0, year = 0, hour = 0, minute = 0, second = 0;
    SkipBlanksAndComments(p);
    if (!ParseMimeNumber(p, day))
        return false;
    SkipBlanksAndComments(p);
    if (!IsLetter(*p))
        return false;
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    uint32_t month = 0;
    for (uint32_t i = 0; i < 12; ++i)
        if (strncasecmp(p, kMonths[i], 3) == 0)
            month = i + 1;
    // Zero is left only when none of the twelve names matched.
    if (month == 0)
        return false;
    p += 3;
    SkipBlanksAndComments(p);
    if (!ParseMimeNumber(p, year))
        return false;
    // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970. Larger numbers stay as
    // written, so 100 is later refused by the range check.
    if (year < 70)
        year += 2000;
    else if (year < 100)
        year += 1900;
    SkipBlanksAndComments(p);
    if (!ParseMimeNumber(p, hour))
        return false;
    if (*p != ':')
        return false;
    ++p;
    if (!ParseMimeNumber(p, minute))
        return false;
    // Seconds are optional: "12:30" keeps second at 0.
    if (*p == ':') {
        ++p;
        if (!ParseMimeNumber(p, second))
            return false;
    }
    // The result of ParseZone is not tested; while zone stays 0 the time counts as UTC.
    int32_t zone = 0;
    ParseZone(p, zone);
    uint64_t local = 0;
    if (!CalendarToFileTime(year, month, day, hour, minute, second, local))
        return false;
    // The offset is in minutes, positive ahead of UTC: 120 gives 72000000000 ticks, so 12:00 local
    // becomes 10:00 UTC.
    const int64_t shift = int64_t(zone) * 60 * 10000000ll;
    // A zone ahead of UTC can move 1601-01-01 before the scale's start, one behind it the
    // last year past the platform's end: neither is a date (it would wrap around).
    const int64_t localTicks = int64_t(local);
    if ((shift > 0 && localTicks < shift) || (shift < 0 && localTicks > INT64_MAX + shift))
        return false;
    fileTime = uint64_t(localTicks - shift);
    position = p;
    return true;
}
