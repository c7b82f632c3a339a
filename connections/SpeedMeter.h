#pragma once
// Transfer-rate meter: byte samples stamped with a monotonic clock, merged per tenth of a
// second and capped in number, so a meter stays small however many chunks arrive. Rates
// are 64-bit: a fast link passes the 32 bits of a kilobit or byte count.
#include <cstdint>
#include <deque>

class SpeedMeter {
public:
    enum { MaxSamples = 1000 };
    struct Sample {
        uint64_t time;    // Now() count of 100-nanosecond units
        uint64_t bytes;
    };

    // Records bytes received now.
    void AddSample(uint32_t bytes);
    // Bytes per second over the last `seconds` seconds; 0 when seconds is 0.
    uint64_t GetRate(uint32_t seconds) const;

    // The same with the clock given, for callers that already hold the time.
    void AddSampleAt(uint64_t now, uint32_t bytes);
    uint64_t GetRateAt(uint64_t now, uint32_t seconds) const;

    size_t GetSampleCount() const { return m_Samples.size(); }
    void Clear() { m_Samples.clear(); }

    // A monotonic count of 100-nanosecond units, for intervals only (meters, waits,
    // time-outs): it never steps when the system clock is set, which would time out
    // every wait at once or stall a limited download until the clock caught up.
    static uint64_t Now();

private:
    std::deque<Sample> m_Samples;   // oldest first
};

// The program-wide meter: every byte any connection receives.
extern SpeedMeter g_SpeedMeter;
