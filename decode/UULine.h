#pragma once
// UU data lines: the line tests and the line decoder. Plain C++ (no Win32 here).
#include <cstddef>
#include <cstdint>

// A UU data line: characters from blank to '`' up to its end (LF, CR or NUL), at least
// one, long enough for the byte count its first character announces ('M' lines skip
// that length test).
bool IsUULine(const char* text);
// The same test over `length` bytes of a line held in a larger buffer, with or without
// its line end; dataLength gets the count of its UU characters.
bool IsUULineSpan(const char* text, size_t length, size_t& dataLength);
// How many characters from blank to '`' the text starts with, at most length.
size_t UUCharRun(const char* text, size_t length);
// Whether a line that starts with `count` such characters, its line end next, is a UU line.
bool UURunIsLine(const char* text, size_t count);

// At least one character of code 32 or more, and nothing else up to the line's end.
bool IsPrintableLine(const char* text);

// Decodes one UU line of `length` characters into out; returns the announced byte count,
// 0 for an empty line or one that would not fit. Characters the count asks for beyond
// `length` decode as zero bits.
int32_t uudecodel(uint8_t* out, int32_t capacity, const char* line, int32_t length);
