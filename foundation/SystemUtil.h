#pragma once
// Free-memory and free-disk tests, the operating-system version test, a case-insensitive
// substring search and length-prefixed strings on C streams.
#include <cstdint>
#include <cstdio>
#include <string>

class MemoryStatus {
public:
    // The extended memory-status call is used on systems of major version 5 or more.
    MemoryStatus();
    // 100 minus the system's memory load (percentage of physical memory in use).
    int GetFreePercent() const;

    bool m_extended;
};

// Free bytes on the drive of path ("C:\x" asks about "C:\"); false (bytes 0) for a null
// path or when the query fails.
bool GetDiskFreeBytes(const char* path, uint64_t& bytes);

// True on 6.1 or later; false also when the version cannot be read.
bool IsWindows7OrLater();

// First occurrence of pattern in text comparing upper-cased characters (a to z only);
// the text itself for an empty pattern; null when none.
const char* StrStrNoCase(const char* text, const char* pattern);

// A 4-byte little-endian length, then the bytes; true when everything was written.
bool WriteStdStringToStream(FILE* stream, const std::string& text);
// The string of that form; "" when the length is unreadable or 0.
std::string ReadStdStringFromStream(FILE* stream);
