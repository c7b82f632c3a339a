/*
 * Reads yEnc control lines into numbers and names. Each line parser sets its outputs to defaults,
 * checks the prefix, then calls ParseKeyValue until no further pair is found; unknown keys are
 * passed over and a repeated key overrides the earlier one. Numbers are read either strictly by
 * ParseCount, which refuses anything but digits, or leniently by ParseDecimal and ParseHex, which
 * stop at the first other character.
 */
#include "decode/CyEnc.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(const char*& p)
{
    while (IsBlank(*p))
        ++p;
}

bool HasPrefix(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

} // namespace

uint32_t CyEnc::ParseDecimal(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    // Wrap in unsigned arithmetic: a 32-bit signed result without overflow traps.
    uint32_t value = 0;
    while (IsDigit(*text))
        value = value * 10u + uint32_t(*text++ - '0');
    // A minus sign wraps: "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

uint32_t CyEnc::ParseHex(const char* text)
{
    if (!text)
        return 0xFFFFFFFFu;
    uint32_t value = 0;
    for (;; ++text) {
        const char c = *text;
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            break;
        value = value * 16u + digit;
    }
    return value;
}

bool CyEnc::ParseCount(const std::string& text, uint64_t& value)
{
    value = 0;
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before multiplying, so v cannot wrap. With v at 1844674407370955161 a digit 5
        // gives exactly UINT64_MAX and passes, while a digit 6 is refused.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

namespace {

// A count field: its value, or 0 and the line marked damaged.
uint64_t CountOf(const std::string& text, bool* malformed)
{
    uint64_t value = 0;
    if (!CyEnc::ParseCount(text, value) && malformed)
        *malformed = true;
    return value;
}

uint32_t Count32Of(const std::string& text, bool* malformed)
{
    const uint64_t value = CountOf(text, malformed);
    // Refused, not cut down: 4294967297 would otherwise become a plausible 1.
    if (value > UINT32_MAX) {
        if (malformed)
            *malformed = true;
        return 0;
    }
    return uint32_t(value);
}

} // namespace

// On failure text stays where it was, though key may already have changed. An empty value under a
// key other than name, part, line or size leaves value untouched, so callers clear it before each
// call or they would see the previous attribute's value.
bool CyEnc::ParseKeyValue(const char*& text, std::string& key, std::string& value)
{
    if (!text)
        return false;
    const char* p = text;
    SkipBlanks(p);
    if (*p == 0 || *p == '=' || *p == '"' || IsBlank(*p))
        return false;
    key.clear();
    while (*p && *p != '=' && *p != '"' && *p != '\t' && *p != '\r' && *p != '\n') {
        // Spaces inside a key are dropped, so "si ze=5" is read as size.
        if (*p != ' ')
            key += *p;
        ++p;
    }
    SkipBlanks(p);
    if (*p != '=')
        return false;
    ++p;
    SkipBlanks(p);
    // A name may hold spaces and '=', so it runs to a tab, line end or quote; attributes that
    // follow it after a space become part of it.
    if (strcasecmp(key.c_str(), "name") == 0) {
        const char* start = p;
        while (*p && *p != '\r' && *p != '\n' && *p != '\t' && *p != '"')
            ++p;
        value.assign(start, size_t(p - start));
    } else if (strcasecmp(key.c_str(), "part") == 0 || strcasecmp(key.c_str(), "line") == 0 ||
               strcasecmp(key.c_str(), "size") == 0) {
        value.clear();
        if (IsDigit(*p)) {
            // Spaces between digits are skipped: "size=12 345 name=x" gives "12345" and stops at
            // the n, ready for the next key.
            while (IsDigit(*p) || *p == ' ') {
                if (*p != ' ')
                    value += *p;
                ++p;
            }
        } else {
            // Not a number ("-1000", "abc"): the value is still stepped over, so that the
            // next key is read as itself; the caller finds it is no number.
            const char* start = p;
            while (*p && !IsBlank(*p) && *p != '"')
                ++p;
            value.assign(start, size_t(p - start));
        }
    } else {
        const char* start = p;
        while (*p && *p != '=' && *p != '"' && !IsBlank(*p))
            ++p;
        if (p != start)
            value.assign(start, size_t(p - start));
    }
    text = p;
    return true;
}

// malformed is set but never cleared here, so the caller must start it at false. On success text
// is left where the attributes stopped.
bool CyEnc::ParseYBegin(const char*& text, uint32_t& part, uint32_t& line, uint64_t& size, std::string& name,
                        bool* malformed)
{
    part = 0;
    // Holds when the line gives no length; a damaged value replaces it with 0.
    line = 128;
    size = 0;
    name.clear();
    if (!HasPrefix(text, "=ybegin "))
        return false;
    text += 8;
    std::string key, value;
    for (;;) {
        value.clear();
        if (!ParseKeyValue(text, key, value))
            break;
        if (strcasecmp(key.c_str(), "part") == 0)
            part = Count32Of(value, malformed);
        else if (strcasecmp(key.c_str(), "line") == 0)
            line = Count32Of(value, malformed);
        else if (strcasecmp(key.c_str(), "size") == 0)
            size = CountOf(value, malformed);
        else if (strcasecmp(key.c_str(), "name") == 0)
            name = value;
    }
    return true;
}

// Takes text by value, so the caller's position stays put and the same line can still go to
// ParseYBegin.
bool CyEnc::ParseYBeginTotal(const char* text, uint32_t& total)
{
    total = 0;
    if (!HasPrefix(text, "=ybegin "))
        return false;
    text += 8;
    std::string key, value;
    for (;;) {
        value.clear();
        if (!ParseKeyValue(text, key, value))
            break;
        if (strcasecmp(key.c_str(), "total") == 0)
            total = ParseDecimal(value.c_str());
    }
    return true;
}

bool CyEnc::ParseYPart(const char*& text, uint64_t& begin, uint64_t& end, bool* malformed)
{
    begin = 0;
    end = 0;
    if (!HasPrefix(text, "=ypart "))
        return false;
    text += 7;
    std::string key, value;
    for (;;) {
        value.clear();
        if (!ParseKeyValue(text, key, value))
            break;
        // An empty value or one with other characters, as in "begin=12x", gives 0 and sets
        // malformed.
        if (strcasecmp(key.c_str(), "begin") == 0)
            begin = CountOf(value, malformed);
        else if (strcasecmp(key.c_str(), "end") == 0)
            end = CountOf(value, malformed);
    }
    return true;
}

bool CyEnc::ParseYEnd(const char*& text, uint64_t& size, uint32_t& part, uint32_t& pcrc32, uint32_t& crc32)
{
    size = 0;
    part = 0;
    pcrc32 = 0;
    crc32 = 0;
    if (!HasPrefix(text, "=yend "))
        return false;
    text += 6;
    std::string key, value;
    for (;;) {
        value.clear();
        if (!ParseKeyValue(text, key, value))
            break;
        // No malformed flag is passed, so a size that is no number gives 0, the same as a missing
        // one; a missing checksum likewise stays 0.
        if (strcasecmp(key.c_str(), "size") == 0)
            size = CountOf(value, nullptr);
        else if (strcasecmp(key.c_str(), "part") == 0)
            part = ParseDecimal(value.c_str());
        else if (strcasecmp(key.c_str(), "pcrc32") == 0)
            pcrc32 = ParseHex(value.c_str());
        else if (strcasecmp(key.c_str(), "crc32") == 0)
            crc32 = ParseHex(value.c_str());
    }
    return true;
}
