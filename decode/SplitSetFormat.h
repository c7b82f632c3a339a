#pragma once
// The small file formats around split sets (name.ext.001, name.ext.002 ...): the ".000"
// header that may describe a set, the SFV list beside a set numbered from ".000", and
// the piece numbers in file names. Plain C++ (no Win32 here).
#include <cstddef>
#include <cstdint>
#include <string>

// Largest piece number the joiner believes. Numbers come from files and file names
// (outside input); anything above this is not a piece of a real split set.
const int32_t kMaxSplitPieceNumber = 99999;

// The ".000" header is at most this long; a longer ".000" file is the first piece.
const uint32_t kMaxSplitHeaderBytes = 1000;

// True when the extension (from the last '.') is made of digits and dots only and holds
// exactly three digits: "x.avi.001" yes, "x.avi.1234", "x.avi.01", "readme.txt" no.
bool IsThreeDigitExtension(const char* path);

// Results of reading a ".000" header.
enum SplitHeaderResult {
    kSplitHeaderParsed = 0,
    kSplitHeaderIsEmpty,       // no bytes at all
    kSplitHeaderNameTooLong,     // the name length byte points past the end
    kSplitHeaderCountMissing,     // the piece count field lies past the end
};

// Reads the piece count of a ".000" header: byte 0 is a name length L, the count is a
// signed 32-bit little-endian value at offset L+22 (a negative count gives 0).
SplitHeaderResult ParseSplitHeader(const uint8_t* bytes, size_t length, int32_t& pieceCount);

// The piece number one SFV line names: the text before its first ';' is searched from
// its end for the last '.', and a digit after it starts the number. -1 for a comment
// line, a line without such a number, or a number above kMaxSplitPieceNumber.
int32_t SfvLinePieceNumber(const char* line);

// One "name crc" line of an SFV list: the name (blanks around it dropped) and the CRC-32
// given as the last word, which must be 8 hexadecimal digits. False for a comment line
// or any other line.
bool ParseSfvLine(const char* line, std::string& name, uint32_t& crc);

// The decimal number at the start of a file name's extension (after its last '.');
// 0 when the extension has no leading digit, -1 when the number is above
// kMaxSplitPieceNumber (not a piece).
int32_t ExtensionPieceNumber(const char* fileName);

// base + "." + the piece number: three digits with leading zeros up to 999, the plain
// number from 1000 on.
std::string SplitPieceName(const std::string& base, int32_t piece);
