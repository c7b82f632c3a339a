#pragma once
// CFlexiString<N>: a NUL-terminated byte string with an N-byte inline buffer; a text moves to a
// heap block of exactly the needed size only when it does not fit. The article, decoder and path
// code builds and drops many short texts, and most of them never touch the heap.
//
// The text pointer is null while the string holds nothing; readers use GetText(), which answers
// "" then. A text of length L stays inline only when L + 1 < N (a text of N - 1 characters goes to
// the heap). Appending grows exactly, never geometrically, and always onto the heap.
#include <cstddef>
#include <cstdint>

class CFlexiStringBase {
public:
    // A bare string without an inline buffer: every text lives on the heap.
    CFlexiStringBase() : m_inline(nullptr), m_inlineCapacity(0), m_text(nullptr), m_capacity(0) {}
    CFlexiStringBase(const CFlexiStringBase& other);
    CFlexiStringBase& operator=(const CFlexiStringBase& other);
    // Not virtual: strings are never deleted through a base pointer. It frees a heap block, so a
    // bare base string does not leak.
    ~CFlexiStringBase() { Free(); }

    // Byte-for-byte equality; an absent text counts as "".
    virtual bool IsEqual(const CFlexiStringBase& other) const;

    // Releases a heap block (never the inline buffer); the text becomes absent.
    void Free();
    // A buffer of at least n bytes; the old contents need not be kept. A new buffer starts with a
    // terminator so it always reads as a text.
    char* Reserve(uint32_t n);
    // A buffer of at least n bytes that keeps the text.
    char* Grow(uint32_t n);

    // Copies the text with its terminator; a null text frees the string.
    void Assign(const char* text);
    // The same copy; returns the buffer, or null when the text was null.
    char* Set(const char* text);
    // At most length bytes of the text (fewer when it ends earlier), terminated. A null text or a
    // length of 0 frees the string and returns null.
    char* SetN(const char* text, uint32_t length);
    // Concatenates; a null or empty text changes nothing.
    void Append(const char* text);
    // The dialog control's text (empty for an empty control). The handle is the system's
    // window handle; this header stays free of the system headers.
    void ReadDlgItem(struct HWND__* dialog, int controlId);
    // Adds "\" unless the text ends in "\" or "/" (an empty string gets one too), then the name.
    const char* AppendPath(const char* name);

    // The text, "" when absent.
    const char* GetText() const { return m_text ? m_text : ""; }
    // The raw text pointer: null when the string holds nothing.
    char* GetBuffer() const { return m_text; }
    uint32_t GetLength() const;
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return !m_text || !*m_text; }
    // Whether the text lives in the inline buffer.
    bool IsInline() const { return m_text && m_text == m_inline; }

protected:
    CFlexiStringBase(char* inlineBuffer, uint32_t inlineCapacity)
        : m_inline(inlineBuffer), m_inlineCapacity(inlineCapacity), m_text(nullptr), m_capacity(0)
    {
    }

private:
    // Copies length bytes to the start of the buffer (they may overlap it) and terminates.
    char* CopyIn(const char* text, size_t length);

    char* m_inline;
    uint32_t m_inlineCapacity;
    char* m_text;
    uint32_t m_capacity;
};

template <uint32_t N>
class CFlexiString : public CFlexiStringBase {
public:
    CFlexiString() : CFlexiStringBase(m_buffer, N) {}
    CFlexiString(const char* text) : CFlexiStringBase(m_buffer, N)
    {
        if (text)
            Assign(text);
    }
    CFlexiString(const CFlexiString& other) : CFlexiStringBase(m_buffer, N) { Assign(other.GetBuffer()); }
    CFlexiString(const CFlexiStringBase& other) : CFlexiStringBase(m_buffer, N) { Assign(other.GetBuffer()); }
    virtual ~CFlexiString() { Free(); }

    // A null pointer assigns "" (an empty text, not an absent one).
    CFlexiString& operator=(const char* text)
    {
        Set(text ? text : "");
        return *this;
    }
    CFlexiString& operator=(const CFlexiString& other)
    {
        if (this != &other)
            Assign(other.GetBuffer());
        return *this;
    }
    CFlexiString& operator=(const CFlexiStringBase& other)
    {
        if (this != &other)
            Assign(other.GetBuffer());
        return *this;
    }

private:
    char m_buffer[N];
};
