#include "headers/SearchText.h"

#include <new>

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
    if (m_sums == nullptr) {
        m_raw = "";
        return;
    }
    m_sums[0] = 0;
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
    const int most = m_capacity - 1;
    uint32_t sum = 0;
    int n = 0;
    for (; n < most && p[n] != '\0' && p[n] != '\r' && p[n] != '\n'; ++n) {
        sum += Folded(p[n]);
        m_sums[n + 1] = sum;
    }
    m_length = n;
}

bool SearchText::AppendChar(char c)
{
    if (c == '\0' || c == '\n')
        return true;
    if (c == '\r' || m_length >= m_capacity)
        return false;
    if (m_raw != m_buffer) {
        // A text prepared from a caller's line continues in the own buffer.
        for (int i = 0; i < m_length; ++i)
            m_buffer[i] = m_raw[i];
        m_raw = m_buffer;
    }
    m_buffer[m_length] = c;
    m_sums[m_length + 1] = m_sums[m_length] + Folded(static_cast<unsigned char>(c));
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
