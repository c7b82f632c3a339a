#pragma once
// Base64 (RFC 2045 alphabet) of one text line. Plain C++ (no Win32 here).
#include <cstddef>
#include <cstdint>

// Decodes groups of four alphabet characters into three bytes, skipping characters
// outside the alphabet; stops at the first '=' (setting equalsSeen) or the text's end.
// A final group of two or three values gives one or two bytes; a group whose bytes
// would not fit the capacity is not decoded. Returns the byte count; no terminator.
size_t Base64Decode(const char* text, uint8_t* out, size_t capacity, int& equalsSeen);
// The same over `length` characters of a line held in a larger buffer; a NUL among them
// ends the text as its end does.
size_t Base64DecodeSpan(const char* text, size_t length, uint8_t* out, size_t capacity, int& equalsSeen);
