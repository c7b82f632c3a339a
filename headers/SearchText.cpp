/*
 * Set only points at the caller's line, while the append methods write into the own buffer;
 * neither computes sums. GetSums later extends the prefix sums from where it last stopped. A line
 * given to Set must therefore stay alive and unchanged for as long as the object reads it. The
 * difference of two sums is the folded sum of the bytes between them, the value FoldedSum gives
 * for the same bytes.
 */
#include "headers/SearchText.h"

#include <cstring>
#include <new>

#include <emmintrin.h>

namespace {

inline uint32_t Folded(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32u : c; }

} // namespace

uint32_t FoldedSum(const char* text)
{
    uint32_t sum = 0;
    if (text == nullptr)
        return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
         *p != '\0' && *p != '\r' && *p != '\n'; ++p)
        sum += Folded(*p);
    return sum;
}

SearchText::SearchText()
{
    Reserve(kDefaultCapacity);
}

SearchText::SearchText(const char* line)
{
    Reserve(kDefaultCapacity);
    Set(line);
}

SearchText::~SearchText()
{
    delete[] m_sums;
    delete[] m_buffer;
}

bool SearchText::Reserve(int capacity)
{
    delete[] m_sums;
    delete[] m_buffer;
    m_sums = nullptr;
    m_buffer = nullptr;
    m_capacity = 0;
    if (capacity < 0)
        capacity = 0;
    // The extra element holds the sum of the empty prefix here, and the closing NUL of a full text
    // in the buffer.
    m_sums = new (std::nothrow) uint32_t[static_cast<size_t>(capacity) + 1];
    m_buffer = new (std::nothrow) char[static_cast<size_t>(capacity) + 1];
    if (m_sums == nullptr || m_buffer == nullptr) {
        delete[] m_sums;
        delete[] m_buffer;
        m_sums = nullptr;
        m_buffer = nullptr;
        m_length = 0;
        m_raw = "";
        return false;
    }
    m_capacity = capacity;
    Reset();
    return true;
}

void SearchText::Reset()
{
    m_length = 0;
    m_summed = 0;
    if (m_sums == nullptr) {
        m_raw = "";
        return;
    }
    m_sums[0] = 0;
    m_summed = 0;
    m_buffer[0] = '\0';
    m_raw = m_buffer;
}

void SearchText::Set(const char* line)
{
    Reset();
    if (line == nullptr || m_sums == nullptr)
        return;
    m_raw = line;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    // With capacity 0 this is -1, so the loop never runs and the length stays 0.
    const int most = m_capacity - 1;
    int n = 0;
    while (n < most && p[n] != '\0' && p[n] != '\r' && p[n] != '\n')
        ++n;
    m_length = n;
}

const uint32_t* SearchText::GetSums() const
{
    if (m_sums == nullptr)
        return nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_raw);
    // Appending leaves earlier bytes alone, so finished sums stay valid: with 3 bytes summed and 5
    // held, only elements 4 and 5 are written.
    uint32_t sum = m_sums[m_summed];
    for (int i = m_summed; i < m_length; ++i) {
        sum += Folded(p[i]);
        m_sums[i + 1] = sum;
    }
    m_summed = m_length;
    return m_sums;
}

bool SearchText::AppendChar(char c)
{
    if (c == '\0' || c == '\n')
        return true;
    // After a failed Reserve the capacity is 0, so this also returns before the null buffer is
    // touched.
    if (c == '\r' || m_length >= m_capacity)
        return false;
    if (m_raw != m_buffer) {
        // A text prepared from a caller's line continues in the own buffer.
        for (int i = 0; i < m_length; ++i)
            m_buffer[i] = m_raw[i];
        m_raw = m_buffer;
    }
    m_buffer[m_length] = c;
    ++m_length;
    m_buffer[m_length] = '\0';
    return false;
}

void SearchText::Append(const char* text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; ++text)
        AppendChar(*text);
}

void SearchText::Append(const char* text, size_t len)
{
    if (text == nullptr)
        return;
    size_t i = 0;
    // Whole blocks of 16 bytes without NUL, CR or LF that fit go in at once; any other
    // block goes byte by byte.
    const __m128i nul = _mm_setzero_si128(), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    while (i + 16 <= len) {
        // The load takes 16 bytes even when a NUL stands among them, so all len bytes must be
        // readable.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        // At length 1020 of 1026 a block no longer fits; the byte loop then stores 6 more and
        // drops the rest.
        if (_mm_movemask_epi8(stop) != 0 || m_length + 16 > m_capacity)
            break;
        if (m_raw != m_buffer)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_buffer + m_length), v);
        m_length += 16;
        i += 16;
    }
    for (; i < len && text[i] != '\0'; ++i)
        AppendChar(text[i]);
    if (m_raw == m_buffer && m_buffer != nullptr)
        m_buffer[m_length] = '\0';
}
