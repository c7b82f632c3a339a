#pragma once
// Reading free-form Usenet subjects: the part counter ("(3/12)", "[3/12]"), the subject
// key shared by every part of one post, and a file name by a fixed series of strategies.
// Plain C++ over NUL-terminated bytes; nothing here allocates or keeps state, so every
// call is safe on any thread.
#include <cstddef>
#include <cstdint>

#include "headers/XoverRecord.h"

class Crc64;

// The subject's part counter: the rightmost one that closes with ")" wins over every
// one that closes with "]"; part must not exceed total. False, with 1 of 1, when none.
bool FindPartCounter(const char* subject, uint32_t* part, uint32_t* total);

// One counter at the position: "(" or "[", digits, "/", digits. On success the position
// is left at the first digit of the total.
bool TakePartCounter(const char*& position, uint32_t* part, uint32_t* total);

// Feeds the subject (ending at NUL, TAB, CR or LF) into the CRC without its part numbers,
// sets part and total from the last counter passed over and leaves the position at the
// end of the subject. The subject key is this CRC continued over the poster.
void HashSubject(Crc64& crc, uint32_t* part, uint32_t* total, const char*& position);

// The subject key of a subject and a poster (either may be null).
uint64_t SubjectKey(const char* subject, const char* poster);

enum FileNameMode {
    kFileNamePlain = 0,  // blanks, brackets and parentheses may stand in the name
    kFileNameSubject = 1 // a name is one word, unless the subject names an ".mp3"
};

// Writes the file name found in the subject into the buffer (at most min(size, 260) - 1
// bytes and a NUL) and returns its length; 0 and "" when there is none. The name is made
// safe for the file system (no path characters, no device names).
size_t ExtractFileName(int mode, const char* subject, char* buffer, size_t size, bool lastResort);
size_t ExtractFileNameNoBlanks(const char* subject, char* buffer, size_t size, bool lastResort);
size_t ExtractFileNameWithBlanks(const char* subject, char* buffer, size_t size, bool lastResort);
