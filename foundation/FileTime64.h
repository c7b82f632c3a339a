#pragma once
// FileTime64: one 64-bit FILETIME value (100-nanosecond ticks since 1601, UTC), kept as low and
// high halves; it holds a point in time or a duration. StopWatch adds up elapsed FILETIME time.
#include <cstdint>
#include <string>

class FileTime64 {
public:
    FileTime64() : m_low(0), m_high(0) {}
    explicit FileTime64(uint64_t ticks) { Set(ticks); }
    // That calendar day at 00:00:00.000 (the system's conversion; 0 for a date it refuses).
    FileTime64(int month, int day, int year);

    void Set(uint64_t ticks)
    {
        m_low = static_cast<uint32_t>(ticks);
        m_high = static_cast<uint32_t>(ticks >> 32);
    }
    uint64_t Get() const { return (static_cast<uint64_t>(m_high) << 32) | m_low; }
    void Clear() { Set(0); }
    // The current system time (UTC).
    void SetNow();
    static FileTime64 Now();
    bool IsAtLeast(const FileTime64& other) const { return Get() >= other.Get(); }
    // This value less the other, as a duration; 0 when the other is later.
    FileTime64 Minus(const FileTime64& other) const
    {
        return FileTime64(Get() >= other.Get() ? Get() - other.Get() : 0);
    }

    uint32_t m_low;
    uint32_t m_high;
};

// Hours (no leading zeros), ":", minutes and seconds of a duration in two digits each:
// 3725 seconds give "1:02:05".
std::string FormatDuration(const FileTime64& duration);

class StopWatch {
public:
    StopWatch() : m_start(0), m_total(0) {}
    // Starts a lap now.
    void Start();
    // total += current system time - start.
    void AddElapsed();

    // The owner may write the start directly (a FILETIME as 64 bits).
    uint64_t m_start;
    uint64_t m_total;
};
