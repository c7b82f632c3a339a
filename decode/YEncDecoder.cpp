#include "decode/YEncDecoder.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#define PW_YENC_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

size_t RunScalar(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
{
    const uint8_t* s = s0;
    const uint8_t* e = s0 + len;
    uint8_t* d = d0;
    uint8_t* de = d0 + maxOut;
    while (s < e && d < de) {
        const uint8_t c = *s;
        if (c == '=') {
            if (e - s < 2)
                break;
            *d++ = uint8_t(s[1] - 106);
            s += 2;
            continue;
        }
        if (c == 0 || c == '\r' || c == '\n')
            break;
        *d++ = uint8_t(c - 42);
        ++s;
    }
    *produced = size_t(d - d0);
    return size_t(s - s0);
}

#ifdef PW_YENC_X86

// Shuffle controls that pack the kept bytes of an 8-byte group to its front: entry m
// lists, in order, the lanes whose bit in m is clear ('=' lanes are dropped).
struct CompactTables {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t kept[256];
    CompactTables()
    {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (!(m & (1 << i)))
                    shuffle[m][n++] = uint8_t(i);
            kept[m] = uint8_t(n);
            for (int i = n; i < 16; ++i)
                shuffle[m][i] = 0x80;
        }
    }
};
const CompactTables kCompact;

// After a stop inside the SIMD loop: the scalar path finishes the chunk or the line.
inline bool ScalarStep(const uint8_t*& s, const uint8_t* e, uint8_t*& d, const uint8_t* de, size_t span)
{
    size_t out = 0;
    const size_t avail = size_t(e - s) < span ? size_t(e - s) : span;
    const size_t used = RunScalar(s, avail, d, size_t(de - d), &out);
    s += used;
    d += out;
    // Stopped early (a CR, LF or NUL, or the output is full): the run is over. A '='
    // left at the chunk's end is not a stop: the next chunk takes it with its partner.
    if (used < avail && !(*s == '=' && used + 1 == avail))
        return false;
    return d < de;
}

__attribute__((target("sse2")))
size_t RunSSE2(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
{
    const uint8_t* s = s0;
    const uint8_t* e = s0 + len;
    uint8_t* d = d0;
    const uint8_t* de = d0 + maxOut;
    const __m128i kEq = _mm_set1_epi8('=');
    const __m128i kCr = _mm_set1_epi8('\r');
    const __m128i kLf = _mm_set1_epi8('\n');
    const __m128i kZero = _mm_setzero_si128();
    const __m128i k42 = _mm_set1_epi8(42);
    const __m128i k64 = _mm_set1_epi8(64);
    // 17 input bytes: the byte after the chunk may be the partner of a '=' in lane 15.
    while (e - s >= 17 && de - d >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i eq = _mm_cmpeq_epi8(v, kEq);
        const unsigned me = unsigned(_mm_movemask_epi8(eq));
        const unsigned ms = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, kCr), _mm_cmpeq_epi8(v, kLf)),
                         _mm_cmpeq_epi8(v, kZero))));
        if ((me | ms) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_sub_epi8(v, k42));
            s += 16;
            d += 16;
            continue;
        }
        const unsigned escaped = (me << 1) & 0xFFFF;
        if ((me & ((me << 1) | 0x8000)) || (ms & ~escaped)) {
            if (!ScalarStep(s, e, d, de, 16))
                break;
            continue;
        }
        const __m128i adj = _mm_sub_epi8(_mm_sub_epi8(v, k42), _mm_and_si128(_mm_slli_si128(eq, 1), k64));
        alignas(16) uint8_t tmp[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(tmp), adj);
        for (unsigned i = 0; i < 16; ++i)
            if (!(me & (1u << i)))
                *d++ = tmp[i];
        s += 16;
    }
    size_t out = 0;
    s += RunScalar(s, size_t(e - s), d, size_t(de - d), &out);
    d += out;
    *produced = size_t(d - d0);
    return size_t(s - s0);
}

__attribute__((target("ssse3")))
inline uint8_t* Compact16(__m128i adj, unsigned me, uint8_t* d)
{
    const unsigned lo = me & 0xFF;
    const unsigned hi = (me >> 8) & 0xFF;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(adj, _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[lo]))));
    d += kCompact.kept[lo];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(_mm_srli_si128(adj, 8),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[hi]))));
    return d + kCompact.kept[hi];
}

__attribute__((target("ssse3")))
size_t RunSSSE3(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
{
    const uint8_t* s = s0;
    const uint8_t* e = s0 + len;
    uint8_t* d = d0;
    const uint8_t* de = d0 + maxOut;
    const __m128i kEq = _mm_set1_epi8('=');
    const __m128i kCr = _mm_set1_epi8('\r');
    const __m128i kLf = _mm_set1_epi8('\n');
    const __m128i kZero = _mm_setzero_si128();
    const __m128i k42 = _mm_set1_epi8(42);
    const __m128i k64 = _mm_set1_epi8(64);
    while (e - s >= 17 && de - d >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i eq = _mm_cmpeq_epi8(v, kEq);
        const unsigned me = unsigned(_mm_movemask_epi8(eq));
        const unsigned ms = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, kCr), _mm_cmpeq_epi8(v, kLf)),
                         _mm_cmpeq_epi8(v, kZero))));
        if ((me | ms) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_sub_epi8(v, k42));
            s += 16;
            d += 16;
            continue;
        }
        const unsigned escaped = (me << 1) & 0xFFFF;
        if ((me & ((me << 1) | 0x8000)) || (ms & ~escaped)) {
            if (!ScalarStep(s, e, d, de, 16))
                break;
            continue;
        }
        const __m128i adj = _mm_sub_epi8(_mm_sub_epi8(v, k42), _mm_and_si128(_mm_slli_si128(eq, 1), k64));
        d = Compact16(adj, me, d);
        s += 16;
    }
    size_t out = 0;
    s += RunScalar(s, size_t(e - s), d, size_t(de - d), &out);
    d += out;
    *produced = size_t(d - d0);
    return size_t(s - s0);
}

__attribute__((target("avx2,ssse3")))
size_t RunAVX2(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
{
    const uint8_t* s = s0;
    const uint8_t* e = s0 + len;
    uint8_t* d = d0;
    const uint8_t* de = d0 + maxOut;
    const __m256i kEq = _mm256_set1_epi8('=');
    const __m256i kCr = _mm256_set1_epi8('\r');
    const __m256i kLf = _mm256_set1_epi8('\n');
    const __m256i kZero = _mm256_setzero_si256();
    const __m256i k42 = _mm256_set1_epi8(42);
    const __m256i k64 = _mm256_set1_epi8(64);
    while (e - s >= 33 && de - d >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i eq = _mm256_cmpeq_epi8(v, kEq);
        const uint32_t me = uint32_t(_mm256_movemask_epi8(eq));
        const uint32_t ms = uint32_t(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, kCr), _mm256_cmpeq_epi8(v, kLf)),
                            _mm256_cmpeq_epi8(v, kZero))));
        if ((me | ms) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_sub_epi8(v, k42));
            s += 32;
            d += 32;
            continue;
        }
        const uint32_t escaped = me << 1;
        if ((me & ((me << 1) | 0x80000000u)) || (ms & ~escaped)) {
            if (!ScalarStep(s, e, d, de, 32))
                break;
            continue;
        }
        // The '=' mask moved up one byte across the two 128-bit lanes marks the escaped bytes.
        const __m256i eqUp = _mm256_alignr_epi8(eq, _mm256_permute2x128_si256(eq, eq, 0x08), 15);
        const __m256i adj = _mm256_sub_epi8(_mm256_sub_epi8(v, k42), _mm256_and_si256(eqUp, k64));
        d = Compact16(_mm256_castsi256_si128(adj), me & 0xFFFF, d);
        d = Compact16(_mm256_extracti128_si256(adj, 1), me >> 16, d);
        s += 32;
    }
    size_t out = 0;
    s += RunScalar(s, size_t(e - s), d, size_t(de - d), &out);
    d += out;
    *produced = size_t(d - d0);
    return size_t(s - s0);
}

struct CpuFeatures {
    bool sse2 = false, ssse3 = false, avx2 = false;
    CpuFeatures()
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return;
        sse2 = (d >> 26) & 1;
        ssse3 = (c >> 9) & 1;
        const bool osxsave = (c >> 27) & 1;
        const bool avx = (c >> 28) & 1;
        if (osxsave && avx) {
            unsigned xlo = 0, xhi = 0;
            __asm__ volatile("xgetbv" : "=a"(xlo), "=d"(xhi) : "c"(0));
            if ((xlo & 6) == 6 && __get_cpuid_max(0, nullptr) >= 7) {
                __cpuid_count(7, 0, a, b, c, d);
                avx2 = (b >> 5) & 1;
            }
        }
    }
};
const CpuFeatures& Cpu()
{
    static const CpuFeatures features;
    return features;
}

#endif // PW_YENC_X86

using RunFn = size_t (*)(const uint8_t*, size_t, uint8_t*, size_t, size_t*);

RunFn KernelFn(YEncKernel k)
{
#ifdef PW_YENC_X86
    if (!YEncKernelSupported(k))
        return RunScalar;
    switch (k) {
    case YEncKernel::SSE2: return RunSSE2;
    case YEncKernel::SSSE3: return RunSSSE3;
    case YEncKernel::AVX2: return RunAVX2;
    default: break;
    }
#else
    (void)k;
#endif
    return RunScalar;
}

RunFn BestFn()
{
    static const RunFn fn = KernelFn(YEncBestKernel());
    return fn;
}

} // namespace

bool YEncKernelSupported(YEncKernel kernel)
{
    switch (kernel) {
    case YEncKernel::Scalar: return true;
#ifdef PW_YENC_X86
    case YEncKernel::SSE2: return Cpu().sse2;
    case YEncKernel::SSSE3: return Cpu().ssse3;
    case YEncKernel::AVX2: return Cpu().avx2 && Cpu().ssse3;
#endif
    default: return false;
    }
}

YEncKernel YEncBestKernel()
{
    for (YEncKernel k : {YEncKernel::AVX2, YEncKernel::SSSE3, YEncKernel::SSE2})
        if (YEncKernelSupported(k))
            return k;
    return YEncKernel::Scalar;
}

const char* YEncKernelName(YEncKernel kernel)
{
    switch (kernel) {
    case YEncKernel::SSE2: return "SSE2";
    case YEncKernel::SSSE3: return "SSSE3";
    case YEncKernel::AVX2: return "AVX2";
    default: return "scalar";
    }
}

size_t YEncDecodeRun(const uint8_t* src, size_t len, uint8_t* dst, size_t maxOut, size_t* produced)
{
    return BestFn()(src, len, dst, maxOut, produced);
}

size_t YEncDecodeRunWith(YEncKernel kernel, const uint8_t* src, size_t len, uint8_t* dst, size_t maxOut,
                         size_t* produced)
{
    return KernelFn(kernel)(src, len, dst, maxOut, produced);
}

bool YEncDecodeLine(const char* text, uint8_t* out, size_t capacity, size_t& count)
{
    count = 0;
    if (!text || !out || capacity == 0)
        return false;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const size_t len = strlen(text);
    const size_t used = YEncDecodeRun(s, len, out, capacity - 1, &count);
    // The run leaves a final '=' alone: here the text ends behind it, so nothing is
    // escaped and the line is broken.
    const bool broken = used < len && count < capacity - 1 && s[used] == '=' && used + 1 == len;
    out[count] = 0;
    return !broken;
}
