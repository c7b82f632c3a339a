#pragma once
// RFC 822 dates ("Tue, 15 Dec 2026 00:19:59 +0100") to UTC in 100-nanosecond units
// since 1601-01-01 (the platform's file-time scale). Plain C++ (no Win32 here).
#include <cstdint>

// Moves the position past what was read; false (time unchanged) when the text is not a
// date or names an impossible one. Nothing after the zone is examined.
bool ParseRfc822Date(const char*& position, uint64_t& fileTime);

// The file-time value of a calendar date and time (UTC); false for an impossible date.
bool CalendarToFileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                        uint32_t second, uint64_t& fileTime);
