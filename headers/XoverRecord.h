#pragma once
// The numbers of one overview (XOVER) line, as the header cache stores them. Plain C++.
#include <cstddef>
#include <cstdint>

// Spans into a parsed line (borrowed: valid while the line is).
struct XoverSpans {
    const char* subject = nullptr;
    size_t subjectLen = 0;
    const char* poster = nullptr;
    size_t posterLen = 0;
    const char* msgId = nullptr; // without "<" and ">"
    size_t msgIdLen = 0;
};

struct XoverRecord {
    uint64_t date = 0;          // FILETIME (UTC); 0 when the line has no readable date
    uint64_t subjectKey = 0;    // CRC-64 of the subject without counters, then the poster
    uint64_t messageIdHash = 0; // CRC-64 of the message-id without its angle brackets
    uint32_t lines = 0;
    uint32_t bytes = 0;
    uint32_t part = 1;
    uint32_t total = 1;
    uint32_t subjectOffset = 0; // where the subject starts in the line
    uint16_t subjectLength = 0; // clipped to 65535
    uint16_t crosspostCount = 1;
    uint64_t articleNumber = 0; // servers number past 32 bits: kept whole

    // Parses "number TAB subject TAB poster TAB date TAB <msgid> TAB refs TAB bytes TAB
    // lines TAB Xref: ...". False (record as zeroed, empty spans) when the line does not
    // begin with an article number and a blank or TAB; however early the line ends after
    // that, the fields read so far are kept and the parse succeeds.
    static bool Parse(XoverRecord& record, const char* line, XoverSpans& spans);
};

// One overview date field (not NUL-terminated: it ends at its length) through the RFC 822
// date parser; false (time unchanged) when it holds no readable date. At most the first
// 1023 characters are read: no real date is longer.
bool ReadXoverDate(const char* field, size_t length, uint64_t& fileTime);
