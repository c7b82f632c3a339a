#pragma once
// UU data lines: the line tests and the line decoder. Plain C++ (no Win32 here).
#include <cstdint>

// A UU data line: characters from blank to '`' up to its end (LF, CR or NUL), at least
// one, long enough for the byte count its first character announces ('M' lines skip
// that length test).
bool IsUULine(const char* text);

// At least one character of code 32 or more, and nothing else up to the line's end.
bool IsPrintableLine(const char* text);

// Decodes one UU line of `length` characters (changed in place to 6-bit values) into
// out; returns the announced byte count, 0 for an empty line or one that would not fit.
int32_t uudecodel(uint8_t* out, int32_t capacity, char* line, int32_t length);
