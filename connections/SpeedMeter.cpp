/*
 * Keeps received byte counts in time order and works out a rate from the recent ones. AddSample
 * and GetRate read the clock and pass it to the variants that take a time, so both must use the
 * same 100 ns scale.
 */
#include "connections/SpeedMeter.h"

#include <windows.h>

SpeedMeter g_SpeedMeter;

uint64_t SpeedMeter::Now()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart) : 0;
    }();
    LARGE_INTEGER c;
    // Without a performance counter, milliseconds times 10,000 give the same units.
    if (frequency == 0 || !QueryPerformanceCounter(&c))
        return GetTickCount64() * 10000u;
    const uint64_t count = static_cast<uint64_t>(c.QuadPart);
    // Whole seconds and the rest apart: count * 10^7 alone would overflow after days.
    return count / frequency * 10000000u + count % frequency * 10000000u / frequency;
}

void SpeedMeter::AddSample(uint32_t bytes)
{
    AddSampleAt(Now(), bytes);
}

uint64_t SpeedMeter::GetRate(uint32_t seconds) const
{
    return GetRateAt(Now(), seconds);
}

void SpeedMeter::AddSampleAt(uint64_t now, uint32_t bytes)
{
    if (m_Samples.size() >= MaxSamples)
        m_Samples.pop_front();
    // One sample per tenth of a second (1,000,000 units of 100 ns).
    if (!m_Samples.empty() && m_Samples.back().time / 1000000 == now / 1000000)
        m_Samples.back().bytes += bytes;
    else
        m_Samples.push_back(Sample{now, bytes});
}

uint64_t SpeedMeter::GetRateAt(uint64_t now, uint32_t seconds) const
{
    if (seconds == 0)
        return 0;
    uint64_t window = static_cast<uint64_t>(seconds) * 10000000u;
    // Clamped at 0, since the unsigned subtraction would wrap while the clock is younger than the
    // window.
    uint64_t cutoff = now > window ? now - window : 0;
    uint64_t sum = 0;
    for (auto it = m_Samples.rbegin(); it != m_Samples.rend(); ++it) {
        // Samples are oldest first, so the first one before the cutoff ends the walk.
        if (it->time < cutoff)
            break;
        sum += it->bytes;
    }
    return sum / seconds;
}
