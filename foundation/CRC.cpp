#include "foundation/CRC.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define PW_CRC_CLMUL 1
#endif

namespace {

// Slicing tables, computed by the compiler: they are constant data in the image, never built at
// start. Table k maps a byte to its remainder after k further zero bytes.
struct Crc32Tables {
    uint32_t t[8][256];
};
struct Crc64Tables {
    uint64_t t[8][256];
};

constexpr uint32_t kCrc32Poly = 0xEDB88320u;
constexpr uint64_t kCrc64Poly = 0x42F0E1EBA9EA3693ull;

constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables r{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ kCrc32Poly : (c >> 1);
        r.t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            r.t[k][i] = (r.t[k - 1][i] >> 8) ^ r.t[0][r.t[k - 1][i] & 0xFFu];
    return r;
}

constexpr Crc64Tables MakeCrc64Tables()
{
    Crc64Tables r{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000000000000000ull) ? (c << 1) ^ kCrc64Poly : (c << 1);
        r.t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            r.t[k][i] = (r.t[k - 1][i] << 8) ^ r.t[0][r.t[k - 1][i] >> 56];
    return r;
}

constexpr Crc32Tables kCrc32 = MakeCrc32Tables();
constexpr Crc64Tables kCrc64 = MakeCrc64Tables();

static_assert(kCrc32.t[0][1] == 0x77073096u, "CRC-32 table");
static_assert(kCrc64.t[0][1] == 0x42F0E1EBA9EA3693ull, "CRC-64 table");

inline uint32_t Load32(const unsigned char* p)
{
    // Little-endian target: the bytes as they lie are the value we want.
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline uint64_t Load64BigEndian(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return __builtin_bswap64(v);
}

} // namespace

const uint32_t* const CRC::kTable = kCrc32.t[0];
const uint64_t* const Crc64::kTable = kCrc64.t[0];

uint32_t Crc32UpdatePortable(uint32_t reg, const void* bytes, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const auto& t = kCrc32.t;
    while (length >= 8) {
        const uint32_t lo = reg ^ Load32(p);
        const uint32_t hi = Load32(p + 4);
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

#ifdef PW_CRC_CLMUL
namespace {

// One 128-bit lane moved forward by 128 bits and added to the next block.
__attribute__((target("pclmul,sse2"))) inline __m128i ClmulFold128(__m128i acc, __m128i next,
                                                                   __m128i k)
{
    const __m128i h = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), h), next);
}

// Folds 16-byte blocks with carry-less multiplies: four lanes of 128 bits while 64 bytes remain,
// then one lane, then a reduction to 64 and 32 bits and a Barrett step back to the register.
// The constants are powers of x modulo the bit-reflected polynomial (x^(4*128+32), x^(4*128-32),
// x^(128+32), x^(128-32), x^64) and the Barrett pair (mu, P). length >= 64, a multiple of 16.
__attribute__((target("pclmul,sse2"))) uint32_t ClmulFold(uint32_t reg, const unsigned char* p,
                                                          size_t length)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596ll, 0x154442bd4ll);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124ll);
    const __m128i poly = _mm_set_epi64x(0x1f7011641ll, 0x1db710641ll);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
    p += 64;
    length -= 64;

    while (length >= 64) {
        const __m128i h1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        const __m128i h2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        const __m128i h3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        const __m128i h4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x00), h1);
        x2 = _mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x00), h2);
        x3 = _mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x00), h3);
        x4 = _mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x00), h4);
        x1 = _mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x2 = _mm_xor_si128(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x3 = _mm_xor_si128(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x4 = _mm_xor_si128(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        length -= 64;
    }

    // Four lanes into one.
    x1 = ClmulFold128(x1, x2, k3k4);
    x1 = ClmulFold128(x1, x3, k3k4);
    x1 = ClmulFold128(x1, x4, k3k4);
    while (length >= 16) {
        x1 = ClmulFold128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);
        p += 16;
        length -= 16;
    }

    // 128 -> 64 bits (this also appends the 32 zero bits of the final multiply).
    __m128i t = _mm_clmulepi64_si128(k3k4, x1, 0x01);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    // 64 -> 32 bits.
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // Barrett reduction to the 32-bit register.
    t = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool DetectClmul()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

} // namespace

bool Crc32HasClmul()
{
    static const bool has = DetectClmul();
    return has;
}

uint32_t Crc32UpdateClmul(uint32_t reg, const void* bytes, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (length >= 64) {
        const size_t blocks = length & ~static_cast<size_t>(15);
        reg = ClmulFold(reg, p, blocks);
        p += blocks;
        length -= blocks;
    }
    return Crc32UpdatePortable(reg, p, length);
}

uint32_t Crc32UpdateRegister(uint32_t reg, const void* bytes, size_t length)
{
    // Short runs stay on the tables: the fold only pays off from a few cache lines on.
    if (length >= 256 && Crc32HasClmul())
        return Crc32UpdateClmul(reg, bytes, length);
    return Crc32UpdatePortable(reg, bytes, length);
}
#else
bool Crc32HasClmul()
{
    return false;
}

uint32_t Crc32UpdateClmul(uint32_t reg, const void* bytes, size_t length)
{
    return Crc32UpdatePortable(reg, bytes, length);
}

uint32_t Crc32UpdateRegister(uint32_t reg, const void* bytes, size_t length)
{
    return Crc32UpdatePortable(reg, bytes, length);
}
#endif

void CRC::Update(const void* bytes, size_t length)
{
    if (!bytes || !length)
        return;
    m_register = Crc32UpdateRegister(m_register, bytes, length);
    m_count += static_cast<uint32_t>(length);
}

uint32_t Crc32Buffer(const void* bytes, size_t length)
{
    CRC crc;
    crc.Update(bytes, length);
    return ~crc.m_register;
}

namespace {

// Product of two polynomials modulo the CRC-32 polynomial, bit-reflected as the register is
// (bit 31 is x^0).
uint32_t Crc32MulMod(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kCrc32Poly : (b >> 1);
    }
    return product;
}

} // namespace

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    // Appending B moves A's remainder on by x^(8 * lengthB); the inversions at the start and
    // end of both cancel, as B's own checksum already starts from a full register.
    uint32_t shift = 1u << 31;      // x^0
    uint32_t square = 1u << 23;     // x^8, one byte
    for (uint64_t n = lengthB; n; n >>= 1) {
        if (n & 1)
            shift = Crc32MulMod(shift, square);
        square = Crc32MulMod(square, square);
    }
    return Crc32MulMod(shift, crcA) ^ crcB;
}

void Crc64::Update(const void* bytes, size_t length)
{
    if (!bytes)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const auto& t = kCrc64.t;
    uint64_t reg = m_register;
    while (length >= 8) {
        // The first byte of the block is the most significant: it passes seven more bytes.
        const uint64_t x = reg ^ Load64BigEndian(p);
        reg = t[7][x >> 56] ^ t[6][(x >> 48) & 0xFF] ^ t[5][(x >> 40) & 0xFF] ^
              t[4][(x >> 32) & 0xFF] ^ t[3][(x >> 24) & 0xFF] ^ t[2][(x >> 16) & 0xFF] ^
              t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF];
        p += 8;
        length -= 8;
    }
    // The last one to seven bytes in one step of seven lookups (table k of a zero byte is 0),
    // without a branch on their count: keys hash short texts (subjects, posters, message
    // ids), where a byte-by-byte tail would take as long as the rest.
    if (length != 0) {
        uint64_t v = 0;
        if (p - static_cast<const unsigned char*>(bytes) >= 8) {
            // The eight bytes ending with the tail: bytes already fed stand above it.
            v = Load64BigEndian(p + length - 8);
        } else {
            for (size_t i = 0; i < length; ++i)
                v = (v << 8) | p[i];
        }
        const unsigned shift = 64 - 8 * static_cast<unsigned>(length);
        const uint64_t y = ((v << shift) >> shift) ^ (reg >> shift);
        reg = (reg << (64 - shift)) ^ t[0][y & 0xFF] ^ t[1][(y >> 8) & 0xFF] ^ t[2][(y >> 16) & 0xFF] ^
              t[3][(y >> 24) & 0xFF] ^ t[4][(y >> 32) & 0xFF] ^ t[5][(y >> 40) & 0xFF] ^ t[6][(y >> 48) & 0xFF];
    }
    m_register = reg;
}

void Crc64::UpdateString(const char* text)
{
    if (!text)
        return;
    Update(text, std::strlen(text));
}
