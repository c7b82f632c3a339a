#pragma once
// One overview line on its way into the header cache, and the byte layout of the cache
// records written from it. Plain C++ over byte buffers: the cache file (a Win32 part)
// builds a batch of these and writes it in one go.
#include <cstddef>
#include <cstdint>

#include "headers/SubjectParser.h"

// Dates in cache records are whole seconds counted from this FILETIME (1980-01-01
// 00:00:00.083 UTC); readers add it back.
constexpr uint64_t kCacheDateOrigin = 0x01A8E79FE1E22A30ULL;
constexpr uint64_t kCacheTicksPerSecond = 10000000ULL;
// In a relative record a date field below this is an offset from the parent's date.
constexpr uint64_t kCacheRelativeDateLimit = 86400;
// The shared prefix and suffix lengths of a relative record are stored as one byte each,
// biased so that the byte never is NUL, TAB, LF or CR.
constexpr unsigned kCacheSpanBias = 14;
constexpr size_t kCacheMaxSharedSpan = 255 - kCacheSpanBias;

// Seconds since the cache's date origin (wraps for dates before it). The origin lies
// 83 ms past a whole second, so the count is rounded up: a header date (always a whole
// second) then reads back as itself rather than as the second before it.
inline uint64_t CacheSecondsFromFileTime(uint64_t fileTime)
{
    return (fileTime - kCacheDateOrigin + (kCacheTicksPerSecond - 1)) / kCacheTicksPerSecond;
}
// The FILETIME of a cache date count: the origin plus the seconds, cut to the whole second.
inline uint64_t FileTimeFromCacheSeconds(uint64_t seconds)
{
    uint64_t t = seconds * kCacheTicksPerSecond + kCacheDateOrigin;
    return t - t % kCacheTicksPerSecond;
}

// What a and b share at both ends. Returns the length of the part of a between the shared
// prefix and the shared suffix; *middle points at it inside a, *suffixLen is the suffix.
size_t FindChangedSpan(const char** middle, size_t* suffixLen,
                       const char* a, size_t aLen, const char* b, size_t bLen);

class XOverItem {
public:
    // Parses the line (borrowed: it must outlive the item).
    explicit XOverItem(const char* line);

    // False when the line did not start with an article number and a separator; such an
    // item writes nothing and is nobody's parent.
    bool IsValid() const { return m_valid; }

    // Writes this item's record at pos and moves pos past its CR LF. The parent is used
    // only when it can carry the record (see UsesParent).
    bool to_transition(char*& pos, const XOverItem* parent) const;
    // Exactly the number of bytes to_transition writes with the same parent.
    size_t calc_transition(const XOverItem* parent) const;

    // Whether the record is written relative to this parent: same subject key, and the
    // shared prefix and suffix of the message-ids fit their one-byte fields.
    bool UsesParent(const XOverItem* parent) const;

    uint64_t GetNumber() const { return record.articleNumber; }
    uint64_t GetSubjectKey() const { return record.subjectKey; }

    // Spans into the line: message-id without "<" and ">".
    const char* subject = nullptr;
    size_t subjectLen = 0;
    const char* poster = nullptr;
    size_t posterLen = 0;
    const char* msgId = nullptr;
    size_t msgIdLen = 0;
    XoverRecord record;

private:
    struct Shape {
        bool relative;
        uint64_t dateField;
        const char* middle;
        size_t middleLen;
        size_t prefixLen;
        size_t suffixLen;
    };
    Shape Choose(const XOverItem* parent) const;

    bool m_valid = false;
};
