#pragma once
// One line prepared for matching against many search expressions: its bytes, and on
// request the running sums of their case-folded values. Plain C++.
#include <cstddef>
#include <cstdint>

// Sum of the bytes up to NUL, CR or LF, a lower-case ASCII letter counted as upper case.
uint32_t FoldedSum(const char* text);

class SearchText {
public:
    static const int kDefaultCapacity = 1026;

    SearchText();
    explicit SearchText(const char* line);
    ~SearchText();
    SearchText(const SearchText&) = delete;
    SearchText& operator=(const SearchText&) = delete;

    // Frees both arrays, allocates room for `capacity` characters and empties the text.
    // False (and an empty text of capacity 0) when the memory cannot be had.
    bool Reserve(int capacity);
    // Empty text held in the own buffer.
    void Reset();
    // Prepares the line itself: the characters up to its first NUL, CR or LF, at most
    // capacity - 1 of them; patterns are matched against the whole line to its NUL.
    void Set(const char* line);
    // Appends one byte; true when the byte ends a line (NUL or LF). CR is dropped, and so
    // is every byte once the text is full.
    bool AppendChar(char c);
    void Append(const char* text);
    // Appends up to len bytes of text as AppendChar would one by one (up to a NUL, CR and
    // LF dropped, nothing past the capacity), but in blocks.
    void Append(const char* text, size_t len);

    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    // The running sums of the folded bytes: element i is the sum of the first i bytes.
    // Worked out on the first request after a change.
    const uint32_t* GetSums() const;
    // The characters patterns are matched against (NUL-terminated).
    const char* GetRawText() const { return m_raw; }

private:
    int m_length = 0;
    uint32_t* m_sums = nullptr;
    // How many bytes the sums cover so far.
    mutable int m_summed = 0;
    int m_capacity = 0;
    const char* m_raw = "";
    char* m_buffer = nullptr;
};
