#pragma once
// Transfer-rate meter: byte samples stamped with the system time, merged per tenth of a
// second and capped in number, so a meter stays small however many chunks arrive.
#include <cstdint>
#include <deque>

class SpeedMeter {
public:
    enum { MaxSamples = 1000 };
    struct Sample {
        uint64_t time;    // FILETIME count of 100-nanosecond units
        uint32_t bytes;
    };

    // Records bytes received now.
    void AddSample(uint32_t bytes);
    // Bytes per second over the last `seconds` seconds; 0 when seconds is 0.
    uint32_t GetRate(uint32_t seconds) const;

    // The same with the clock given, for callers that already hold the time.
    void AddSampleAt(uint64_t now, uint32_t bytes);
    uint32_t GetRateAt(uint64_t now, uint32_t seconds) const;

    size_t GetSampleCount() const { return m_Samples.size(); }
    void Clear() { m_Samples.clear(); }

    // The system time as a FILETIME count.
    static uint64_t Now();

private:
    std::deque<Sample> m_Samples;   // oldest first
};

// The program-wide meter: every byte any connection receives.
extern SpeedMeter g_SpeedMeter;
