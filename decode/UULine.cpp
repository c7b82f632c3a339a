#include "decode/UULine.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

} // namespace

bool IsUULine(const char* text)
{
    if (!text)
        return false;
    size_t data = 0;
    return IsUULineSpan(text, std::strlen(text), data);
}

size_t UUCharRun(const char* text, size_t length)
{
    size_t i = 0;
#if defined(__SSE2__)
    // As signed bytes, every code from 128 up is below blank too.
    const __m128i below = _mm_set1_epi8(32), above = _mm_set1_epi8(96);
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i out = _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpgt_epi8(v, above));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(out));
        if (mask != 0)
            return i + size_t(__builtin_ctz(mask));
    }
#endif
    while (i < length && static_cast<unsigned char>(text[i]) >= 32 && static_cast<unsigned char>(text[i]) <= 96)
        ++i;
    return i;
}

bool UURunIsLine(const char* text, size_t count)
{
    if (!text || count < 1)
        return false;
    if (text[0] == 'M')
        return true;
    const size_t n = size_t((text[0] - 32) & 63);
    // Three bytes take four characters; the last group may come short.
    return n < 3 || (n - 3) / 3 * 4 <= count - 1;
}

bool IsUULineSpan(const char* text, size_t length, size_t& dataLength)
{
    dataLength = 0;
    if (!text)
        return false;
    const size_t count = UUCharRun(text, length);
    if (!UURunIsLine(text, count))
        return false;
    if (count < length && !IsLineEnd(text[count]))
        return false;
    dataLength = count;
    return true;
}

bool IsPrintableLine(const char* text)
{
    if (!text)
        return false;
    int count = 0;
    while (static_cast<unsigned char>(text[count]) >= 32)
        ++count;
    return count >= 1 && IsLineEnd(text[count]);
}

int32_t uudecodel(uint8_t* out, int32_t capacity, const char* line, int32_t length)
{
    if (length < 1 || !out || !line)
        return 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(line);
    // A character's six bits are (c - 32) & 63, which is (c ^ 32) & 63: four of them at once
    // without borrows between bytes.
    const int32_t n = (in[0] ^ 32) & 63;
    if (n == 0 || n > capacity)
        return 0;
    int32_t o = 0;
    int32_t i = 1;
    // Whole groups whose four characters are all on the line.
    const int32_t whole = n - n % 3;
    const int32_t fastEnd = whole < (length - 1) / 4 * 3 ? whole : (length - 1) / 4 * 3;
    // Eight characters (two groups) a step: the values paired into 12 bits, the pairs into
    // 24, then the two groups put in output order and side by side.
    while (o + 6 <= fastEnd) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = (w ^ 0x2020202020202020u) & 0x3F3F3F3F3F3F3F3Fu;
        const uint64_t pairs = (w & 0x003F003F003F003Fu) << 6 | (w >> 8 & 0x003F003F003F003Fu);
        const uint64_t quads = (pairs & 0x00000FFF00000FFFu) << 12 | (pairs >> 16 & 0x00000FFF00000FFFu);
        uint64_t y = __builtin_bswap64(quads << 8);
        y = y >> 32 | y << 32;
        y = (y & 0xFFFFFFu) | (y >> 8 & 0xFFFFFF000000u);
        std::memcpy(out + o, &y, 6);
        o += 6;
        i += 8;
    }
    while (o < fastEnd) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        w = (w ^ 0x20202020u) & 0x3F3F3F3Fu;
        const uint32_t pairs = (w & 0x003F003Fu) << 6 | (w >> 8 & 0x003F003Fu);
        const uint32_t x = __builtin_bswap32((pairs & 0xFFFu) << 20 | (pairs >> 16) << 8);
        std::memcpy(out + o, &x, 3);
        o += 3;
        i += 4;
    }
    // Values beyond the given length count as 0, so a short line cannot read past its end.
    auto value = [&](int32_t k) -> unsigned { return k < length ? (in[k] ^ 32u) & 63u : 0u; };
    while (o < whole) {
        const unsigned a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        out[o++] = uint8_t(a << 2 | b >> 4);
        out[o++] = uint8_t(b << 4 | c >> 2);
        out[o++] = uint8_t(c << 6 | d);
        i += 4;
    }
    const int32_t rest = n % 3;
    if (rest >= 1) {
        const unsigned a = value(i), b = value(i + 1), c = value(i + 2);
        out[o++] = uint8_t(a << 2 | b >> 4);
        if (rest == 2)
            out[o++] = uint8_t(b << 4 | c >> 2);
    }
    return n;
}
