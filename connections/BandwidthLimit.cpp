/*
 * Turns the program-wide kilobit limit and the measured rate into three answers: how many bytes
 * one receive may take, when to pause and when to resume. The arithmetic gets everything as
 * parameters; the short forms feed it the globals and a fresh meter reading, which they skip while
 * the limit is off. The remaining functions format rates as text.
 */
#include "connections/BandwidthLimit.h"

#include "connections/SpeedMeter.h"

#include <cstdio>

bool g_BandwidthLimitOn = false;
bool& g_ThrottleOn = g_BandwidthLimitOn;
uint32_t g_BandwidthLimit = BandwidthDefaultLimit;

void SetBandwidthLimit(uint32_t kilobits)
{
    g_BandwidthLimit = kilobits;
}

uint32_t GetBandwidthLimit()
{
    return g_BandwidthLimit;
}

uint32_t GetOverallRateKbps()
{
    // In 64 bits: bytes per second times 8 passes 32 bits above about 536 MB/s.
    const uint64_t kbps = g_SpeedMeter.GetRate(6) * 8u / 1000u;
    return kbps > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kbps);
}

uint32_t BandwidthReceiveSize(bool limitOn, uint32_t limitKbps, uint32_t rateKbps)
{
    if (!limitOn)
        return BandwidthMaxReceive;
    // Has to come before the subtraction, which is unsigned and would wrap with a rate above the
    // limit.
    if (limitKbps <= rateKbps)
        return BandwidthMinReceive;
    // Limit 56 and rate 40 leave 16 kilobits, which is 2000 bytes; from 263 kilobits up the cap
    // applies.
    uint64_t bytes = static_cast<uint64_t>(limitKbps - rateKbps) * 1000u / 8u;
    return bytes > BandwidthMaxReceive ? static_cast<uint32_t>(BandwidthMaxReceive) : static_cast<uint32_t>(bytes);
}

bool BandwidthShouldPause(bool limitOn, uint32_t limitKbps, uint32_t rateKbps)
{
    return limitOn && rateKbps >= limitKbps;
}

bool BandwidthThresholdOK(bool limitOn, uint32_t limitKbps, uint32_t rateKbps)
{
    // With limit 56 a pause falls due at 56 but ends only below 56 - 11 = 45; the gap keeps a
    // connection from flipping between both states.
    return !limitOn || rateKbps < limitKbps - limitKbps / 5;
}

uint32_t GetReceiveBudget()
{
    if (!g_BandwidthLimitOn)
        return BandwidthMaxReceive;
    return BandwidthReceiveSize(true, g_BandwidthLimit, GetOverallRateKbps());
}

bool IsBandwidthPauseDue()
{
    return g_BandwidthLimitOn && BandwidthShouldPause(true, g_BandwidthLimit, GetOverallRateKbps());
}

bool IsBandwidthThresholdOK()
{
    return !g_BandwidthLimitOn || BandwidthThresholdOK(true, g_BandwidthLimit, GetOverallRateKbps());
}

std::string FormatConnectionSpeed(double bitsPerSecond, bool speedInK)
{
    char text[64];
    if (speedInK)
        snprintf(text, sizeof(text), "%.2fKBps", bitsPerSecond / 8000.0);
    else
        snprintf(text, sizeof(text), "%.2fKbps", bitsPerSecond / 1000.0);
    return text;
}

std::string FormatOverallSpeed(uint32_t rateKbps, bool speedInK)
{
    char text[32];
    if (speedInK)
        snprintf(text, sizeof(text), "%dKBps", static_cast<int>(rateKbps / 8u));
    else
        snprintf(text, sizeof(text), "%dKbps", static_cast<int>(rateKbps));
    return text;
}

std::string GetTotalSpeedText(bool speedInK)
{
    uint32_t r = GetOverallRateKbps();
    // One reading serves both the test and the text.
    return r == 0 ? std::string() : FormatOverallSpeed(r, speedInK);
}
