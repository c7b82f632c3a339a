/*
 * Splits header attributes into key and value, reads hexadecimal numbers and converts base-224
 * blocks to bytes. The parsing helpers move a shared position forward as they read; SplitKeyValue
 * gives them a copy and hands it back once the whole attribute has been read.
 */
#include "decode/BommaCodec.h"

#include <cctype>
#include <cstring>

namespace {

bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

void SkipSpace(const char*& p)
{
    while (*p && IsSpace(*p))
        ++p;
}

bool BommaParseKey(const char*& p, std::string& key)
{
    SkipSpace(p);
    const char* start = p;
    while (static_cast<unsigned char>(*p) > 32 && *p != '[' && *p != ']' && *p != '"' && *p != '=')
        ++p;
    if (p == start)
        return false;
    key.assign(start, size_t(p - start));
    return true;
}

bool BommaParseValue(const char*& p, std::string& value)
{
    SkipSpace(p);
    if (*p == '[') {
        // Searching from the end lets a value hold brackets itself: "[a[1].bin]" gives "a[1].bin".
        const char* close = strrchr(p + 1, ']');
        if (!close)
            return false;
        value.assign(p + 1, size_t(close - (p + 1)));
        p = close + 1;
        return true;
    }
    if (static_cast<unsigned char>(*p) < 32)
        return false;
    const char* start = p;
    while (static_cast<unsigned char>(*p) >= 32 && *p != ' ')
        ++p;
    value.assign(start, size_t(p - start));
    return true;
}

} // namespace

bool SplitKeyValue(const char*& text, std::string& key, std::string& value)
{
    if (!text)
        return false;
    // Work on a copy, so text moves only on success; key may already be changed when the value
    // fails.
    const char* p = text;
    SkipSpace(p);
    if (!BommaParseKey(p, key))
        return false;
    SkipSpace(p);
    if (*p != '=')
        return false;
    ++p;
    SkipSpace(p);
    if (!BommaParseValue(p, value))
        return false;
    text = p;
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint32_t(c - 'A' + 10);
    return 0;
}

uint32_t ParseHexValue(const char* text)
{
    uint32_t value = 0;
    while (IsHexDigit(*text))
        value = value * 16u + HexDigitValue(*text++);
    return value;
}

void BommaDecodeBlock(const uint8_t* in41, uint8_t* out40)
{
    memset(out40, 0, 40);
    out40[0] = uint8_t(in41[40] - 32);
    // Multiply by 224 and add the next lower digit, from the top down. With codes 33 and 34 first
    // and 32 after, the digits are 1, 2 and zeros: 2 * 224 + 1 = 449, stored as the bytes 193 and
    // 1.
    for (int i = 39; i >= 0; --i) {
        unsigned carry = uint8_t(in41[i] - 32);
        for (int b = 0; b < 40; ++b) {
            const unsigned v = unsigned(out40[b]) * 224u + carry;
            out40[b] = uint8_t(v);
            // v is at most 255 * 224 + 255 = 57375, so the carry stays within a byte.
            carry = v >> 8;
        }
    }
}
