#include "foundation/Base64.h"

namespace {

int Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

size_t Base64Decode(const char* text, uint8_t* out, size_t capacity, int& equalsSeen)
{
    equalsSeen = 0;
    size_t count = 0;
    if (!text || !out)
        return 0;
    const char* p = text;
    for (;;) {
        unsigned v[4] = {0, 0, 0, 0};
        int n = 0;
        while (n < 4 && *p && *p != '=') {
            const int x = Value(static_cast<unsigned char>(*p++));
            if (x >= 0)
                v[n++] = unsigned(x);
        }
        if (*p == '=')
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
        if (n < 4 || *p == '=' || !*p)
            break;
    }
    return count;
}
