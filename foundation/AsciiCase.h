#pragma once
// Comparing texts without regard to case, the one way the program does it: "A" to "Z" fold
// to "a" to "z", every other byte (those of 128 and up too) stands for itself and bytes
// compare as unsigned values, whatever the C library's locale. File, group and
// master-list names, the expression language's words and the XML keywords all compare so.
// Plain C++ over byte strings.
#include <cstddef>

inline unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// strcmp order of the folded texts: below 0, 0 or above 0. A null text counts as "".
int CompareNoCase(const char* a, const char* b);
inline bool EqualNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }
// The n bytes at text are the whole of word, folded on both sides.
bool EqualNoCase(const char* text, size_t n, const char* word);
// text begins with prefix, folded on both sides (a text shorter than prefix does not).
bool StartsWithNoCase(const char* text, const char* prefix);
// The first place where pattern stands in text, folded on both sides; text itself for an
// empty pattern, null when it is nowhere or either is null.
const char* FindTextNoCase(const char* text, const char* pattern);
inline bool StartsWithNoCase(const unsigned char* text, const char* prefix)
{
    return StartsWithNoCase(reinterpret_cast<const char*>(text), prefix);
}
