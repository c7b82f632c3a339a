#include "decode/UULine.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

} // namespace

bool IsUULine(const char* text)
{
    if (!text)
        return false;
    int count = 0;
    while (static_cast<unsigned char>(text[count]) >= 32 && static_cast<unsigned char>(text[count]) <= 96)
        ++count;
    if (count < 1)
        return false;
    if (text[0] != 'M') {
        const int n = (text[0] - 32) & 63;
        if (((n - 3) / 3) * 4 > count - 1)
            return false;
    }
    return IsLineEnd(text[count]);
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

int32_t uudecodel(uint8_t* out, int32_t capacity, char* line, int32_t length)
{
    if (length < 1 || !out || !line)
        return 0;
    for (int32_t i = 0; i < length; ++i)
        line[i] = char((static_cast<unsigned char>(line[i]) - 32) & 63);
    const int32_t n = static_cast<unsigned char>(line[0]);
    if (n == 0 || n > capacity)
        return 0;
    // Values beyond the given length count as 0, so a short line cannot read past its end.
    auto value = [&](int32_t i) -> unsigned { return i < length ? static_cast<unsigned char>(line[i]) : 0u; };
    int32_t o = 0;
    int32_t i = 1;
    const int32_t whole = n - n % 3;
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
