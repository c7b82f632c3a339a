/*
 * Scrambles a text by XORing its bytes in Mix and writing them as base64, and reverses this by
 * decoding first and running the same Mix again. Base64Encode also serves callers outside the
 * scramble, so it takes a byte count and an output size.
 */
#include "foundation/settings/Scramble.h"

#include "foundation/Base64.h"

#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kScrambleConstant = 0xA7;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char* NewEmpty()
{
    char* s = static_cast<char*>(std::malloc(1));
    if (s)
        *s = 0;
    return s;
}

// XOR undoes itself, but only with the same n, because the key byte depends on the distance from
// the end: for three bytes the distances are 3, 2 and 1. A mixed byte can be 0, so the length must
// be carried along and not measured with strlen.
void Mix(unsigned char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        bytes[i] ^= static_cast<unsigned char>(((n - i) & 0xFF) ^ kScrambleConstant);
}

} // namespace

size_t Base64Encode(const unsigned char* bytes, size_t count, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    size_t w = 0;
    out[0] = 0;
    if (!bytes || count == 0)
        return 0;
    for (size_t i = 0; i < count; i += 3) {
        // Room for four characters and the closing NUL.
        if (w + 5 > outSize)
            break;
        unsigned b0 = bytes[i];
        unsigned b1 = i + 1 < count ? bytes[i + 1] : 0;
        unsigned b2 = i + 2 < count ? bytes[i + 2] : 0;
        out[w++] = kAlphabet[b0 >> 2];
        out[w++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[w++] = i + 1 < count ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out[w++] = i + 2 < count ? kAlphabet[b2 & 63] : '=';
    }
    out[w] = 0;
    return w;
}

char* ScrambleString(const char* clear)
{
    size_t n = clear ? std::strlen(clear) : 0;
    if (n == 0)
        return NewEmpty();
    unsigned char* mixed = static_cast<unsigned char*>(std::malloc(n));
    // At least the 4 characters per started group plus NUL that Base64Encode needs: n = 4 gives
    // 11, and 9 are used.
    size_t outSize = n + n / 2 + 5;
    char* out = static_cast<char*>(std::malloc(outSize));
    if (!mixed || !out) {
        std::free(mixed);
        std::free(out);
        return nullptr;
    }
    std::memcpy(mixed, clear, n);
    Mix(mixed, n);
    Base64Encode(mixed, n, out, outSize);
    std::free(mixed);
    return out;
}

char* UnscrambleString(const char* scrambled)
{
    size_t len = scrambled ? std::strlen(scrambled) : 0;
    if (len == 0)
        return NewEmpty();
    unsigned char* buf = static_cast<unsigned char*>(std::malloc(len + 1));
    if (!buf)
        return nullptr;
    int equalsSeen = 0;
    // The decoder is offered len bytes of the len + 1 allocated, which leaves room for the NUL at
    // buf[m].
    size_t m = Base64Decode(scrambled, buf, len, equalsSeen);
    Mix(buf, m);
    buf[m] = 0;
    return reinterpret_cast<char*>(buf);
}

std::string UnscrambleString(const std::string& scrambled)
{
    char* clear = UnscrambleString(scrambled.c_str());
    std::string result = clear ? clear : "";
    std::free(clear);
    return result;
}
