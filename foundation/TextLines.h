#pragma once
// Splits a text into lines the way FileBuf::ReadLine reads a file: a line ends at CR LF
// (a lone CR or LF stays in the line), the text at its size or at its first NUL. Calls
// each(line, length) for every line, empty ones too. Plain C++.
#include <cstddef>

template <typename Char, typename Each>
void ForEachCrLfLine(Char* text, size_t size, Each each)
{
    Char* end = text + size;
    Char* p = text;
    while (p < end && *p != '\0') {
        Char* start = p;
        while (p < end && *p != '\0' && !(p[0] == '\r' && p + 1 < end && p[1] == '\n')) ++p;
        each(start, static_cast<size_t>(p - start));
        if (p < end && *p == '\r') p += 2;
    }
}
