#pragma once
// The Bomma header line ("<<BPST File=... Size=... CRC32=...") and the feeding of data
// characters into 41-digit groups that decode to 40 bytes each, never past the size the
// header announced. Plain C++ (no Win32 here); the group arithmetic is BommaCodec's.
#include <cstdint>
#include <string>

// Characters in one group and bytes it gives.
const uint32_t kBommaGroupChars = 41;
const uint32_t kBommaGroupBytes = 40;

// True when the line begins with "<<BPST" (any case); the attributes File, Size (decimal)
// and CRC32 (hexadecimal, its last eight digits) fill the outputs, which start empty / 0.
// Reading stops at the first attribute that is not key=value.
// *hasCrc (when given) tells whether a CRC32 attribute was there.
bool BommaParseHeader(const char* line, uint32_t& size, std::string& name, uint32_t& crc, bool* hasCrc = nullptr);

// Feeds the data characters of one text (codes 32 to 255; control characters are
// skipped) into the group; every full group decodes into the next 40 bytes of out. Stops
// when total reaches size: the surplus of the last group is not counted and total ends
// at size. Returns the bytes of out that belong to the file. out must hold 40 bytes for
// every group the text completes (counting the digits already in the group).
uint32_t BommaDecodeChars(const char* text, uint8_t* out, uint8_t* group, uint32_t& groupCount, uint32_t& total,
                          uint32_t size);

// The set decoder's name for the same step: line, output, block, fill, written, size.
inline uint32_t BommaDecodeLine(const char* line, uint8_t* out, uint8_t* block, uint32_t& fill, uint32_t& written,
                                uint32_t size)
{
    return BommaDecodeChars(line, out, block, fill, written, size);
}
