#include "decode/YEncDecoder.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#define PW_YENC_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// kLine: the run also ends right after an escaped line feed, so that a caller reading
// whole lines sees the line structure a line reader would (the line ends at its LF,
// whatever stands before it).
template <bool kLine>
size_t RunScalarT(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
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
            if (kLine && s[-1] == '\n')
                break;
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
    // The same for the group in bytes 8 to 15 of the vector (no shift needed first).
    alignas(16) uint8_t shuffleHigh[256][16];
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
            for (int i = 0; i < 16; ++i)
                shuffleHigh[m][i] = i < n ? uint8_t(shuffle[m][i] + 8) : uint8_t(0x80);
        }
    }
};
const CompactTables kCompact;

// After a stop inside the SIMD loop: the scalar path finishes the chunk or the line.
template <bool kLine>
inline bool ScalarStep(const uint8_t*& s, const uint8_t* e, uint8_t*& d, const uint8_t* de, size_t span)
{
    size_t out = 0;
    const size_t avail = size_t(e - s) < span ? size_t(e - s) : span;
    const size_t used = RunScalarT<kLine>(s, avail, d, size_t(de - d), &out);
    s += used;
    d += out;
    if (kLine && used > 0 && s[-1] == '\n')
        return false;
    // Stopped early (a CR, LF or NUL, or the output is full): the run is over. A '='
    // left at the chunk's end is not a stop: the next chunk takes it with its partner.
    if (used < avail && !(*s == '=' && used + 1 == avail))
        return false;
    return d < de;
}

template <bool kLine>
__attribute__((target("sse2")))
size_t RunSSE2T(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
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
        const bool escapedLf =
            kLine && (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, kLf))) & escaped) != 0;
        if ((me & ((me << 1) | 0x8000)) || (ms & ~escaped) || escapedLf) {
            if (!ScalarStep<kLine>(s, e, d, de, 16)) {
                *produced = size_t(d - d0);
                return size_t(s - s0);
            }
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
    s += RunScalarT<kLine>(s, size_t(e - s), d, size_t(de - d), &out);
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
                     _mm_shuffle_epi8(adj, _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffleHigh[hi]))));
    return d + kCompact.kept[hi];
}

template <bool kLine>
__attribute__((target("ssse3")))
size_t RunSSSE3T(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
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
        const bool escapedLf =
            kLine && (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, kLf))) & escaped) != 0;
        if ((me & ((me << 1) | 0x8000)) || escapedLf) {
            if (!ScalarStep<kLine>(s, e, d, de, 16)) {
                *produced = size_t(d - d0);
                return size_t(s - s0);
            }
            continue;
        }
        const __m128i adj = _mm_sub_epi8(_mm_sub_epi8(v, k42), _mm_and_si128(_mm_slli_si128(eq, 1), k64));
        const unsigned stops = ms & ~escaped;
        if (stops) {
            // The line ends inside this chunk: keep the lanes before its end and stop there.
            const unsigned k = unsigned(__builtin_ctz(stops));
            d = Compact16(adj, (me | (0xFFFFu << k)) & 0xFFFF, d);
            s += k;
            *produced = size_t(d - d0);
            return size_t(s - s0);
        }
        d = Compact16(adj, me, d);
        s += 16;
    }
    size_t out = 0;
    s += RunScalarT<kLine>(s, size_t(e - s), d, size_t(de - d), &out);
    d += out;
    *produced = size_t(d - d0);
    return size_t(s - s0);
}

template <bool kLine>
__attribute__((target("avx2,ssse3")))
size_t RunAVX2T(const uint8_t* s0, size_t len, uint8_t* d0, size_t maxOut, size_t* produced)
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
        const bool escapedLf =
            kLine && (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, kLf))) & escaped) != 0;
        if ((me & ((me << 1) | 0x80000000u)) || escapedLf) {
            if (!ScalarStep<kLine>(s, e, d, de, 32)) {
                *produced = size_t(d - d0);
                return size_t(s - s0);
            }
            continue;
        }
        // The '=' mask moved up one byte across the two 128-bit lanes marks the escaped bytes.
        const __m256i eqUp = _mm256_alignr_epi8(eq, _mm256_permute2x128_si256(eq, eq, 0x08), 15);
        const __m256i adj = _mm256_sub_epi8(_mm256_sub_epi8(v, k42), _mm256_and_si256(eqUp, k64));
        const uint32_t stops = ms & ~escaped;
        if (stops) {
            // The line ends inside this chunk: keep the lanes before its end and stop there.
            const unsigned k = unsigned(__builtin_ctz(stops));
            const uint32_t drop = me | (k < 32 ? (0xFFFFFFFFu << k) : 0u);
            d = Compact16(_mm256_castsi256_si128(adj), drop & 0xFFFF, d);
            d = Compact16(_mm256_extracti128_si256(adj, 1), drop >> 16, d);
            s += k;
            *produced = size_t(d - d0);
            return size_t(s - s0);
        }
        d = Compact16(_mm256_castsi256_si128(adj), me & 0xFFFF, d);
        d = Compact16(_mm256_extracti128_si256(adj, 1), me >> 16, d);
        s += 32;
    }
    size_t out = 0;
    s += RunScalarT<kLine>(s, size_t(e - s), d, size_t(de - d), &out);
    d += out;
    *produced = size_t(d - d0);
    return size_t(s - s0);
}


// Shuffle controls for a whole 16-byte lane: entry m packs the lanes whose bit in m is
// clear to the front. One shuffle and one store per lane instead of two of each; typical
// data touches only the few entries with one or two bits set, so the table's size
// (1 MiB, made on first use) does not crowd the caches.
struct WideCompactTable {
    alignas(16) uint8_t shuffle[65536][16];
    WideCompactTable()
    {
        for (unsigned m = 0; m < 65536; ++m) {
            unsigned n = 0;
            for (unsigned i = 0; i < 16; ++i)
                if (!(m & (1u << i)))
                    shuffle[m][n++] = uint8_t(i);
            for (; n < 16; ++n)
                shuffle[m][n] = 0x80;
        }
    }
};
const WideCompactTable& WideCompact()
{
    static const WideCompactTable* table = new WideCompactTable;
    return *table;
}

__attribute__((target("avx2,popcnt")))
inline uint8_t* CompactLane(__m128i adj, unsigned drop, uint8_t* d, const WideCompactTable& t)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(adj, _mm_load_si128(reinterpret_cast<const __m128i*>(t.shuffle[drop]))));
    return d + 16 - __builtin_popcount(drop);
}

__attribute__((target("avx2"))) inline uint64_t Mask64(__m256i a, __m256i b)
{
    return uint64_t(uint32_t(_mm256_movemask_epi8(a))) | (uint64_t(uint32_t(_mm256_movemask_epi8(b))) << 32);
}

// Whole lines at full width: CR LF pairs and '=' are dropped inside the vector, so a
// line end costs no call. Returns at the first chunk it cannot take whole (a NUL, a
// lone CR, a run of '=', a '=' in the last lane, an escape at a line start): the line
// reader finishes that line. *lineStart tells whether s stands at a line's start.
template <bool kUnused = true>
__attribute__((target("avx2,ssse3")))
size_t LinesAVX2(const uint8_t* s0, const uint8_t* e, uint8_t* d0, uint8_t** dOut, bool* lineStart)
{
    const uint8_t* s = s0;
    uint8_t* d = d0;
    bool atStart = *lineStart;
    const __m256i kEq = _mm256_set1_epi8('=');
    const __m256i kCr = _mm256_set1_epi8('\r');
    const __m256i kLf = _mm256_set1_epi8('\n');
    const __m256i kZero = _mm256_setzero_si256();
    const __m256i k42 = _mm256_set1_epi8(42);
    const __m256i k64 = _mm256_set1_epi8(64);
    const WideCompactTable& wide = WideCompact();
    // 64 bytes a round. The checks run on whole vectors (the byte after each lane comes
    // from a second load one byte further on), so only three masks reach the integer side.
    while (e - s >= 66) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 33));
        const __m256i eq0 = _mm256_cmpeq_epi8(v0, kEq);
        const __m256i eq1 = _mm256_cmpeq_epi8(v1, kEq);
        // The '=' masks moved up one byte (across lanes and vectors) mark the escaped bytes.
        const __m256i up0 = _mm256_alignr_epi8(eq0, _mm256_permute2x128_si256(eq0, eq0, 0x08), 15);
        const __m256i up1 = _mm256_alignr_epi8(eq1, _mm256_permute2x128_si256(eq0, eq1, 0x21), 15);
        const __m256i lf0 = _mm256_cmpeq_epi8(v0, kLf);
        const __m256i lf1 = _mm256_cmpeq_epi8(v1, kLf);
        const __m256i cr0 = _mm256_andnot_si256(up0, _mm256_cmpeq_epi8(v0, kCr));
        const __m256i cr1 = _mm256_andnot_si256(up1, _mm256_cmpeq_epi8(v1, kCr));
        // What the vectors cannot take: "==" (an escaped '='), a NUL, a CR not before LF.
        const __m256i badv = _mm256_or_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(eq0, up0), _mm256_and_si256(eq1, up1)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(v0, kZero), _mm256_cmpeq_epi8(v1, kZero))),
            _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi8(n0, kLf), cr0),
                            _mm256_andnot_si256(_mm256_cmpeq_epi8(n1, kLf), cr1)));
        const uint64_t me = Mask64(eq0, eq1);
        const uint64_t mlf = Mask64(lf0, lf1);
        // Dropped: every '=' and the CR and LF that no '=' escapes.
        const uint64_t drop = Mask64(_mm256_or_si256(eq0, _mm256_or_si256(cr0, _mm256_andnot_si256(up0, lf0))),
                                     _mm256_or_si256(eq1, _mm256_or_si256(cr1, _mm256_andnot_si256(up1, lf1))));
        // An escape at a line start: a control line when 'y' follows (rare, checked byte-wise).
        uint64_t starts = ((mlf << 1) | uint64_t(atStart)) & me;
        bool bad = !_mm256_testz_si256(badv, badv);
        while (starts && !bad) {
            const unsigned i = unsigned(__builtin_ctzll(starts));
            bad = (s[i + 1] | 0x20) == 'y';
            starts &= starts - 1;
        }
        if (bad)
            break;
        const __m256i adj0 = _mm256_sub_epi8(_mm256_sub_epi8(v0, k42), _mm256_and_si256(up0, k64));
        const __m256i adj1 = _mm256_sub_epi8(_mm256_sub_epi8(v1, k42), _mm256_and_si256(up1, k64));
        d = CompactLane(_mm256_castsi256_si128(adj0), unsigned(drop & 0xFFFF), d, wide);
        d = CompactLane(_mm256_extracti128_si256(adj0, 1), unsigned((drop >> 16) & 0xFFFF), d, wide);
        d = CompactLane(_mm256_castsi256_si128(adj1), unsigned((drop >> 32) & 0xFFFF), d, wide);
        d = CompactLane(_mm256_extracti128_si256(adj1, 1), unsigned(drop >> 48), d, wide);
        // A '=' in the last lane takes the next byte along. (A CR there leaves its LF to
        // open the next round, which drops it.)
        if (__builtin_expect(me >> 63, 0)) {
            const uint8_t next = s[64];
            *d++ = uint8_t(next - 106);
            s += 65;
            atStart = next == '\n';
            continue;
        }
        s += 64;
        atStart = (mlf >> 63) != 0;
    }
    *lineStart = atStart;
    *dOut = d;
    return size_t(s - s0);
}


// The same with AVX-512: the masks live in mask registers and the kept bytes of a whole
// round are packed by one compress, so a round is a handful of instructions. The packed
// vector is stored whole (the bytes past the kept ones are overwritten by the next round;
// the output never runs ahead of the input, so they stay inside dst).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
size_t LinesAVX512(const uint8_t* s0, const uint8_t* e, uint8_t* d0, uint8_t** dOut, bool* lineStart)
{
    const uint8_t* s = s0;
    uint8_t* d = d0;
    bool atStart = *lineStart;
    const __m512i kEq = _mm512_set1_epi8('=');
    const __m512i kCr = _mm512_set1_epi8('\r');
    const __m512i kLf = _mm512_set1_epi8('\n');
    const __m512i k42 = _mm512_set1_epi8(42);
    const __m512i k64 = _mm512_set1_epi8(64);
    while (e - s >= 66) {
        const __m512i v = _mm512_loadu_si512(s);
        const __m512i n = _mm512_loadu_si512(s + 1);
        const uint64_t eq = _mm512_cmpeq_epi8_mask(v, kEq);
        const uint64_t up = eq << 1;
        const uint64_t lf = _mm512_cmpeq_epi8_mask(v, kLf);
        const uint64_t cr = _mm512_cmpeq_epi8_mask(v, kCr) & ~up;
        // What this round cannot take: "==" (an escaped '='), a NUL, a CR not before LF.
        const uint64_t bad = (eq & up) | _mm512_testn_epi8_mask(v, v) | (cr & ~_mm512_cmpeq_epi8_mask(n, kLf));
        if (bad)
            break;
        uint64_t starts = ((lf << 1) | uint64_t(atStart)) & eq;
        bool control = false;
        while (starts && !control) {
            const unsigned i = unsigned(__builtin_ctzll(starts));
            control = (s[i + 1] | 0x20) == 'y';
            starts &= starts - 1;
        }
        if (control)
            break;
        const uint64_t keep = ~(eq | cr | (lf & ~up));
        const __m512i adj = _mm512_mask_sub_epi8(_mm512_sub_epi8(v, k42), __mmask64(up), _mm512_sub_epi8(v, k42), k64);
        _mm512_storeu_si512(d, _mm512_maskz_compress_epi8(__mmask64(keep), adj));
        d += __builtin_popcountll(keep);
        if (__builtin_expect(eq >> 63, 0)) {
            const uint8_t next = s[64];
            *d++ = uint8_t(next - 106);
            s += 65;
            atStart = next == '\n';
            continue;
        }
        s += 64;
        atStart = (lf >> 63) != 0;
    }
    *lineStart = atStart;
    *dOut = d;
    return size_t(s - s0);
}

// The same at 128 bits for processors without AVX2: 32 bytes a round.
template <bool kUnused = true>
__attribute__((target("ssse3")))
size_t LinesSSSE3(const uint8_t* s0, const uint8_t* e, uint8_t* d0, uint8_t** dOut, bool* lineStart)
{
    const uint8_t* s = s0;
    uint8_t* d = d0;
    bool atStart = *lineStart;
    const __m128i kEq = _mm_set1_epi8('=');
    const __m128i kCr = _mm_set1_epi8('\r');
    const __m128i kLf = _mm_set1_epi8('\n');
    const __m128i kZero = _mm_setzero_si128();
    const __m128i k42 = _mm_set1_epi8(42);
    const __m128i k64 = _mm_set1_epi8(64);
    auto mask = [](__m128i a, __m128i b) __attribute__((target("ssse3"))) {
        return uint32_t(_mm_movemask_epi8(a)) | (uint32_t(_mm_movemask_epi8(b)) << 16);
    };
    while (e - s >= 34) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i eq0 = _mm_cmpeq_epi8(v0, kEq);
        const __m128i eq1 = _mm_cmpeq_epi8(v1, kEq);
        const uint32_t me = mask(eq0, eq1);
        const uint32_t mcr = mask(_mm_cmpeq_epi8(v0, kCr), _mm_cmpeq_epi8(v1, kCr));
        const uint32_t mlf = mask(_mm_cmpeq_epi8(v0, kLf), _mm_cmpeq_epi8(v1, kLf));
        const __m128i nul = _mm_or_si128(_mm_cmpeq_epi8(v0, kZero), _mm_cmpeq_epi8(v1, kZero));
        const uint32_t escaped = me << 1;
        const uint32_t cr = mcr & ~escaped;
        const uint32_t lf = mlf & ~escaped;
        const uint32_t ends = lf | (mlf & escaped);
        const uint8_t next = s[32];
        const uint32_t lastEq = me >> 31, lastCr = cr >> 31;
        uint32_t bad = (me & (me << 1)) | ((cr << 1) & ~lf) | (lastCr & uint32_t(next != '\n')) |
                       uint32_t(_mm_movemask_epi8(nul) != 0);
        uint32_t starts = ((ends << 1) | uint32_t(atStart)) & me;
        while (starts && !bad) {
            const unsigned i = unsigned(__builtin_ctz(starts));
            bad |= uint32_t((s[i + 1] | 0x20) == 'y');
            starts &= starts - 1;
        }
        if (bad)
            break;
        const __m128i up0 = _mm_slli_si128(eq0, 1);
        const __m128i up1 = _mm_alignr_epi8(eq1, eq0, 15);
        const __m128i adj0 = _mm_sub_epi8(_mm_sub_epi8(v0, k42), _mm_and_si128(up0, k64));
        const __m128i adj1 = _mm_sub_epi8(_mm_sub_epi8(v1, k42), _mm_and_si128(up1, k64));
        const uint32_t drop = me | cr | lf;
        d = Compact16(adj0, drop & 0xFFFF, d);
        d = Compact16(adj1, drop >> 16, d);
        if (__builtin_expect(lastEq | lastCr, 0)) {
            if (lastEq)
                *d++ = uint8_t(next - 106);
            s += 33;
            atStart = next == '\n';
            continue;
        }
        s += 32;
        atStart = (ends >> 31) != 0;
    }
    *lineStart = atStart;
    *dOut = d;
    return size_t(s - s0);
}

struct CpuFeatures {
    bool sse2 = false, ssse3 = false, avx2 = false, avx512 = false;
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
                // F, BW and VBMI2, with the system saving the mask and 512-bit registers.
                avx512 = (xlo & 0xE6) == 0xE6 && ((b >> 16) & 1) && ((b >> 30) & 1) && ((c >> 6) & 1);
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

template <bool kLine>
RunFn KernelFnT(YEncKernel k)
{
#ifdef PW_YENC_X86
    if (!YEncKernelSupported(k))
        return RunScalarT<kLine>;
    switch (k) {
    case YEncKernel::SSE2: return RunSSE2T<kLine>;
    case YEncKernel::SSSE3: return RunSSSE3T<kLine>;
    case YEncKernel::AVX2:
    case YEncKernel::AVX512: return RunAVX2T<kLine>;
    default: break;
    }
#else
    (void)k;
#endif
    return RunScalarT<kLine>;
}

RunFn KernelFn(YEncKernel k) { return KernelFnT<false>(k); }

RunFn BestFn()
{
    static const RunFn fn = KernelFnT<false>(YEncBestKernel());
    return fn;
}

RunFn BestLineFn()
{
    static const RunFn fn = KernelFnT<true>(YEncBestKernel());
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
    case YEncKernel::AVX512: return Cpu().avx2 && Cpu().ssse3 && Cpu().avx512;
#endif
    default: return false;
    }
}

YEncKernel YEncBestKernel()
{
    for (YEncKernel k : {YEncKernel::AVX512, YEncKernel::AVX2, YEncKernel::SSSE3, YEncKernel::SSE2})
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
    case YEncKernel::AVX512: return "AVX-512";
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

size_t YEncDecodeLines(const uint8_t* src, size_t len, uint8_t* dst, size_t* consumed, bool* sawControl)
{
    return YEncDecodeLinesWith(YEncBestKernel(), src, len, dst, consumed, sawControl);
}

size_t YEncDecodeLinesWith(YEncKernel kernel, const uint8_t* src, size_t len, uint8_t* dst, size_t* consumed,
                           bool* sawControl)
{
    const uint8_t* s = src;
    const uint8_t* e = src + len;
    uint8_t* d = dst;
    const RunFn run = kernel == YEncBestKernel() ? BestLineFn() : KernelFnT<true>(kernel);
#ifdef PW_YENC_X86
    const bool widest = kernel == YEncKernel::AVX512 && YEncKernelSupported(kernel);
    const bool wide = kernel == YEncKernel::AVX2 && YEncKernelSupported(kernel);
    const bool mid = kernel == YEncKernel::SSSE3 && YEncKernelSupported(kernel);
#endif
    bool lineStart = true;
    *sawControl = false;
    while (s < e) {
        // A line that begins with "=y" is a control line (=ypart, =yend): the caller's.
        if (lineStart && s[0] == '=' && e - s >= 2 && (s[1] | 0x20) == 'y') {
            *sawControl = true;
            break;
        }
#ifdef PW_YENC_X86
        if (widest || wide || mid) {
            const size_t taken = widest ? LinesAVX512(s, e, d, &d, &lineStart)
                                 : wide ? LinesAVX2(s, e, d, &d, &lineStart)
                                        : LinesSSSE3(s, e, d, &d, &lineStart);
            s += taken;
            if (taken)
                continue;
        }
#endif
        lineStart = true;
        size_t out = 0;
        const size_t used = run(s, size_t(e - s), d, size_t(e - s), &out);
        d += out;
        s += used;
        // An escaped line feed ended the line.
        if (used > 0 && s[-1] == '\n')
            continue;
        if (s >= e)
            break;
        if (*s == '=')  // a '=' that ends the input: wait for what follows it
            break;
        // The line ends at CR, LF or NUL; what follows up to its line feed is dropped.
        if (*s == '\n') {
            ++s;
            continue;
        }
        if (*s == '\r' && e - s >= 2 && s[1] == '\n') {
            s += 2;
            continue;
        }
        const void* lf = memchr(s, '\n', size_t(e - s));
        if (!lf) {
            s = e;
            break;
        }
        s = static_cast<const uint8_t*>(lf) + 1;
    }
    *consumed = size_t(s - src);
    return size_t(d - dst);
}
