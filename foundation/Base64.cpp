#include "foundation/Base64.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kBad = 0xFFFFFFFFu;

constexpr int Value(unsigned c)
{
    return c >= 'A' && c <= 'Z'   ? int(c - 'A')
           : c >= 'a' && c <= 'z' ? int(c - 'a' + 26)
           : c >= '0' && c <= '9' ? int(c - '0' + 52)
           : c == '+'             ? 62
           : c == '/'             ? 63
                                  : -1;
}

// One table per place in a group of four: each holds the character's six bits already moved
// to where they land in the three output bytes (stored little-endian), or kBad. One OR of four
// look-ups gives a whole group, and one test finds any character outside the alphabet.
using Table = std::array<uint32_t, 256>;

constexpr Table MakeTable(int place)
{
    Table t{};
    for (unsigned c = 0; c < 256; ++c) {
        const int v = Value(c);
        if (v < 0) {
            t[c] = kBad;
            continue;
        }
        const uint32_t x = uint32_t(v) << (18 - 6 * place);  // its bits of the 24-bit group
        t[c] = (x >> 16 & 0xFF) | (x >> 8 & 0xFF) << 8 | (x & 0xFF) << 16;
    }
    return t;
}

constexpr Table kPlace0 = MakeTable(0), kPlace1 = MakeTable(1), kPlace2 = MakeTable(2), kPlace3 = MakeTable(3);

} // namespace

size_t Base64Decode(const char* text, uint8_t* out, size_t capacity, int& equalsSeen)
{
    return Base64DecodeSpan(text, text ? strlen(text) : 0, out, capacity, equalsSeen);
}

size_t Base64DecodeSpan(const char* text, size_t length, uint8_t* out, size_t capacity, int& equalsSeen)
{
    equalsSeen = 0;
    size_t count = 0;
    if (!text || !out)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    for (;;) {
        // Whole groups of four alphabet characters, while their three bytes fit.
        while (end - p >= 4 && capacity - count >= 3) {
            const uint32_t x = kPlace0[p[0]] | kPlace1[p[1]] | kPlace2[p[2]] | kPlace3[p[3]];
            if (x > 0xFFFFFF)
                break;
            out[count] = uint8_t(x);
            out[count + 1] = uint8_t(x >> 8);
            out[count + 2] = uint8_t(x >> 16);
            count += 3;
            p += 4;
        }
        // One group the slow way: characters outside the alphabet are skipped, '=', a NUL or
        // the text's end stops it.
        unsigned v[4] = {0, 0, 0, 0};
        int n = 0;
        while (n < 4 && p < end && *p && *p != '=') {
            const int x = Value(*p++);
            if (x >= 0)
                v[n++] = unsigned(x);
        }
        if (p < end && *p == '=')
            equalsSeen = 1;
        if (n < 2)
            break;
        // A group whose bytes would overrun the buffer is not decoded.
        if (count + size_t(n - 1) > capacity)
            break;
        out[count++] = uint8_t(v[0] << 2 | v[1] >> 4);
        if (n >= 3)
            out[count++] = uint8_t(v[1] << 4 | v[2] >> 2);
        if (n == 4)
            out[count++] = uint8_t(v[2] << 6 | v[3]);
        if (n < 4 || p == end || !*p || *p == '=')
            break;
    }
    return count;
}
