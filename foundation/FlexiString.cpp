#include "foundation/FlexiString.h"

#include <cstring>
#include <string>

CFlexiStringBase::CFlexiStringBase(const CFlexiStringBase& other)
    : m_inline(nullptr), m_inlineCapacity(0), m_text(nullptr), m_capacity(0)
{
    Assign(other.m_text);
}

CFlexiStringBase& CFlexiStringBase::operator=(const CFlexiStringBase& other)
{
    if (this != &other)
        Assign(other.m_text);
    return *this;
}

bool CFlexiStringBase::IsEqual(const CFlexiStringBase& other) const
{
    return std::strcmp(GetText(), other.GetText()) == 0;
}

void CFlexiStringBase::Free()
{
    if (m_text && m_text != m_inline)
        delete[] m_text;
    m_text = nullptr;
    m_capacity = 0;
}

char* CFlexiStringBase::Reserve(uint32_t n)
{
    if (m_capacity >= n)
        return m_text;
    Free();
    if (n < m_inlineCapacity) {
        m_text = m_inline;
        m_capacity = m_inlineCapacity;
    } else {
        m_text = new char[n];
        m_capacity = n;
    }
    m_text[0] = '\0';
    return m_text;
}

char* CFlexiStringBase::Grow(uint32_t n)
{
    if (m_capacity >= n)
        return m_text;
    char* block = new char[n];
    if (m_text) {
        // The old text is shorter than the old capacity, which is below n.
        const size_t len = strnlen(m_text, m_capacity ? m_capacity - 1 : 0);
        std::memcpy(block, m_text, len);
        block[len] = '\0';
    } else {
        block[0] = '\0';
    }
    Free();
    m_text = block;
    m_capacity = n;
    return m_text;
}

char* CFlexiStringBase::CopyIn(const char* text, size_t length)
{
    // The source may be a piece of this very string; Reserve keeps the buffer when it is large
    // enough, which it is for any piece of the current text, so memmove is all that is needed.
    if (m_text && text >= m_text && text < m_text + m_capacity) {
        std::memmove(m_text, text, length);
    } else {
        Reserve(static_cast<uint32_t>(length + 1));
        std::memcpy(m_text, text, length);
    }
    m_text[length] = '\0';
    return m_text;
}

void CFlexiStringBase::Assign(const char* text)
{
    Set(text);
}

char* CFlexiStringBase::Set(const char* text)
{
    if (!text) {
        Free();
        return nullptr;
    }
    return CopyIn(text, std::strlen(text));
}

char* CFlexiStringBase::SetN(const char* text, uint32_t length)
{
    if (!text || length == 0) {
        Free();
        return nullptr;
    }
    const size_t len = strnlen(text, length);
    if (m_text && text >= m_text && text < m_text + m_capacity)
        return CopyIn(text, len);
    Reserve(length + 1);
    std::memcpy(m_text, text, len);
    m_text[len] = '\0';
    return m_text;
}

uint32_t CFlexiStringBase::GetLength() const
{
    return m_text ? static_cast<uint32_t>(std::strlen(m_text)) : 0;
}

void CFlexiStringBase::Append(const char* text)
{
    if (!text || !*text)
        return;
    const size_t addLen = std::strlen(text);
    const uint32_t curLen = GetLength();
    // Appending a piece of this very string: Grow may move the text, so take a copy first.
    if (m_text && text >= m_text && text < m_text + m_capacity) {
        const std::string copy(text, addLen);
        Grow(static_cast<uint32_t>(curLen + addLen + 1));
        std::memcpy(m_text + curLen, copy.data(), addLen + 1);
        return;
    }
    Grow(static_cast<uint32_t>(curLen + addLen + 1));
    std::memcpy(m_text + curLen, text, addLen + 1);
}

const char* CFlexiStringBase::AppendPath(const char* name)
{
    const uint32_t len = GetLength();
    if (len == 0 || (m_text[len - 1] != '\\' && m_text[len - 1] != '/'))
        Append("\\");
    Append(name);
    return GetText();
}
