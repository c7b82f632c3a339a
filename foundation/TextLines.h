#pragma once
// Splits a text into lines the way FileBuf::ReadLine reads a file: a line ends at CR LF
// (a lone CR or LF stays in the line), the text at its size or at its first NUL. Calls
// each(line, length) for every line, empty ones too; each may change its line's bytes
// and the CR after it. Plain C++.
#include <cstddef>

template <typename Char, typename Each>
void ForEachCrLfLine(Char* text, size_t size, Each each)
{
    Char* end = text + size;
    Char* p = text;
    while (p < end && *p != '\0') {
        Char* start = p;
        while (p < end && *p != '\0' && !(p[0] == '\r' && p + 1 < end && p[1] == '\n')) ++p;
        // Where the next line starts is settled first: each may cut its line in place,
        // writing a NUL over the CR.
        Char* next = p < end && *p == '\r' ? p + 2 : p;
        each(start, static_cast<size_t>(p - start));
        p = next;
    }
}
