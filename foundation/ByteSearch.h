#pragma once
// The first occurrence of a byte in a buffer, 16 bytes a step. The Windows C runtime's
// memchr walks byte by byte, and the news reader looks for the line feed of every line
// of every article (millions per gigabyte). Reads stay inside the buffer. Plain C++.
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline const char* FindByte(const char* s, size_t n, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        if (mask != 0)
            return s + i + __builtin_ctz(mask);
    }
    for (; i < n; ++i)
        if (s[i] == c)
            return s + i;
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(s, static_cast<unsigned char>(c), n));
#endif
}

// Copies bytes from src to dst up to the first that is a or b, at most n; returns how many.
inline size_t CopyUntilEither(char* dst, const char* src, size_t n, char a, char b)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, wantA), _mm_cmpeq_epi8(v, wantB));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) {
            const size_t end = i + size_t(__builtin_ctz(mask));
            for (; i < end; ++i)
                dst[i] = src[i];
            return i;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
#endif
    for (; i < n && src[i] != a && src[i] != b; ++i)
        dst[i] = src[i];
    return i;
}
