#pragma once
// 4-byte values and length-prefixed strings on the run-time library's buffered streams (opened
// in binary mode). The downloaded-file history, group lists, schedule file and legacy settings
// file use them; the encodings are those of FileBuf.
#include <cstdint>
#include <cstdio>
#include <string>

// Writes a little-endian 4-byte value; the write's outcome is not reported.
bool WriteU32ToStream(FILE* stream, uint32_t value);
// Reads a 4-byte value; 0 when a whole one could not be read.
uint32_t ReadU32FromStream(FILE* stream);
// Writes a length-prefixed string (a null text: length 0, no bytes).
bool WriteStringToStream(FILE* stream, const char* text);
// Reads a length-prefixed string into a new NUL-terminated text that the caller frees with
// delete[]. Null when the length cannot be read, is 0, cannot be allocated, or when the stream
// ends before the declared number of bytes (a cut-off record is not half-returned; on a seekable
// stream this is found before anything is allocated).
char* ReadStringFromStream(FILE* stream);
// The same into a std::string; false where the other gives null (a length of 0 gives "" and
// true).
bool ReadStringFromStream(FILE* stream, std::string& text);
