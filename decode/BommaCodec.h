#pragma once
// The Bomma encoding's attribute splitter and its base-224 block decoder.
// Plain C++ (no Win32 here).
#include <cstdint>
#include <string>

// One key=value attribute of a "<<BPST" header line; a value in square brackets runs to
// the last ']' of the text. On failure the position is left where it was.
bool SplitKeyValue(const char*& text, std::string& key, std::string& value);

bool IsHexDigit(char c);
uint32_t HexDigitValue(char c);
// Hexadecimal digits up to the first other character, wrapping in 32 bits.
uint32_t ParseHexValue(const char* text);

// 41 characters, each a base-224 digit (code - 32), least significant first, give the
// 40 bytes of that number, least significant byte first; bits above 320 are dropped.
void BommaDecodeBlock(const uint8_t* in41, uint8_t* out40);
inline void BommaDecodeGroup(const uint8_t* group41, uint8_t* out40) { BommaDecodeBlock(group41, out40); }
