#pragma once
// The program-wide bandwidth limit, in kilobits per second (1 kilobit = 1000 bits),
// measured against the program-wide meter's rate over the last 6 seconds.
#include <cstdint>
#include <string>

extern bool g_BandwidthLimitOn;     // from the setting "ThrottleOption"
extern bool& g_ThrottleOn;          // the same flag under the name the settings code uses
extern uint32_t g_BandwidthLimit;   // from the setting "ThrottleValue"

enum { BandwidthDefaultLimit = 56, BandwidthMaxReceive = 32768, BandwidthMinReceive = 100 };

void SetBandwidthLimit(uint32_t kilobits);
uint32_t GetBandwidthLimit();

// The program-wide rate over the last 6 seconds in kilobits per second.
uint32_t GetOverallRateKbps();

// The limit arithmetic, with everything given (the forms below use the globals):
// bytes one receive may take; whether a connection pauses a second before it waits for
// data again; whether a paused connection may resume (rate below 80 % of the limit).
uint32_t BandwidthReceiveSize(bool limitOn, uint32_t limitKbps, uint32_t rateKbps);
bool BandwidthShouldPause(bool limitOn, uint32_t limitKbps, uint32_t rateKbps);
bool BandwidthThresholdOK(bool limitOn, uint32_t limitKbps, uint32_t rateKbps);

uint32_t GetReceiveBudget();
bool IsBandwidthPauseDue();
bool IsBandwidthThresholdOK();

// Rate texts: a connection's rate in bits per second as "%.2fKBps" / "%.2fKbps", and the
// program-wide rate as "%dKBps" / "%dKbps" ("" from GetTotalSpeedText when it is 0).
std::string FormatConnectionSpeed(double bitsPerSecond, bool speedInK);
std::string FormatOverallSpeed(uint32_t rateKbps, bool speedInK);
std::string GetTotalSpeedText(bool speedInK);
