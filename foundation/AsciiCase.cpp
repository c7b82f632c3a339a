/*
 * Folds and compares byte by byte without copying either text; FindTextNoCase tries
 * StartsWithNoCase at each position in turn.
 */
#include "foundation/AsciiCase.h"

int CompareNoCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        unsigned char cx = AsciiLower(*x), cy = AsciiLower(*y);
        // The ending NUL takes part too: "ab" against "ABC" compares 0 with 'c' and gives -1.
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx == 0)
            return 0;
    }
}

bool EqualNoCase(const char* text, size_t n, const char* word)
{
    for (size_t i = 0; i < n; ++i) {
        // Stops at the word's end, so a word shorter than n is never read past its NUL.
        if (word[i] == '\0' ||
            AsciiLower(static_cast<unsigned char>(text[i])) != AsciiLower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return word[n] == '\0';
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        // Also stops at the text's NUL, which no prefix byte equals.
        if (AsciiLower(static_cast<unsigned char>(*text)) != AsciiLower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

const char* FindTextNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern) return nullptr;
    for (const char* t = text;; ++t) {
        // Tested before the end check, so an empty pattern matches even an empty text.
        if (StartsWithNoCase(t, pattern)) return t;
        if (!*t) return nullptr;
    }
}
