#pragma once
// yEnc control lines: "=ybegin ", "=ypart " and "=yend " with their key=value pairs.
// Plain C++ over NUL-terminated text (no Win32 here).
#include <cstdint>
#include <string>

class CyEnc {
public:
    CyEnc() = delete;

    // Each parser takes the caller's reading position, checks the keyword (any letter
    // case), resets its outputs and then reads pairs until one fails. Sizes and offsets
    // are 64-bit (files above 4 GiB). A number that is not plain decimal digits (a sign,
    // letters, too large) leaves its field 0 and sets *malformed when given: the line is
    // damaged, and the pairs after it are still read.
    static bool ParseYBegin(const char*& text, uint32_t& part, uint32_t& line, uint64_t& size, std::string& name,
                            bool* malformed = nullptr);
    static bool ParseYPart(const char*& text, uint64_t& begin, uint64_t& end, bool* malformed = nullptr);
    static bool ParseYEnd(const char*& text, uint64_t& size, uint32_t& part, uint32_t& pcrc32, uint32_t& crc32);

    // Beyond the three values above: the "total" of =ybegin, which the set decoder uses
    // to know how many parts a file has.
    static bool ParseYBeginTotal(const char* text, uint32_t& total);

    // One key=value pair; false when no pair starts at the position.
    static bool ParseKeyValue(const char*& text, std::string& key, std::string& value);
    // Hexadecimal digits up to the first other character, wrapping in 32 bits; null gives all ones.
    static uint32_t ParseHex(const char* text);
    // Optional sign and decimal digits as a signed 32-bit number, stored as unsigned.
    static uint32_t ParseDecimal(const char* text);
    // Only decimal digits, at least one, no overflow of 64 bits; false otherwise.
    static bool ParseCount(const std::string& text, uint64_t& value);
};
