#pragma once
// Small text routines of the MIME header reader: name tables, RFC 2045 tokens, RFC 822
// comments, numbers and time zones. They work on NUL-terminated 8-bit text through a
// reading position that the caller owns. Plain C++ (no Win32 here), no state.
#include <cstdint>

// One row of a name/value table; a row whose value is -1 ends the table.
struct NameValue {
    const char* name;
    int32_t value;
};

// The value of the first row whose name equals name in any letter case; -1 for a null
// name or no match.
int32_t LookupNameValue(const NameValue* table, const char* name);
inline int32_t LookupNameCode(const NameValue* table, const char* name) { return LookupNameValue(table, name); }

// Every CR and LF of the text becomes a blank (header values unfolded onto one line).
void CrLfToBlanks(char* text);

// False for blank, control characters and the tspecials; true otherwise (DEL and
// 8-bit characters included).
bool IsMimeTokenChar(int c);

// Steps over blanks, TABs and (nested) comments.
void SkipBlanksAndComments(const char*& position);
// Steps over one comment when the position stands on '('.
void SkipComment(const char*& position);

// Blanks and comments, then decimal digits (wrapping in 32 bits); false without a digit.
bool ParseMimeNumber(const char*& position, uint32_t& value);

// Time zones of RFC 822 dates, in minutes east of UTC.
bool ParseZoneName(const char*& position, int32_t& minutes);
bool ParseZoneOffset(const char*& position, int32_t& minutes);
// A name, an offset or both; the offset wins when it was read.
bool ParseZone(const char*& position, int32_t& minutes);
