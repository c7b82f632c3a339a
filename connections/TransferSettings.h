#pragma once
// The settings behind the transfer meters, the bandwidth limit and the byte totals.
#include <string>

// Takes "ThrottleOption" and "ThrottleValue" from the settings record: called when the
// settings are loaded and when the server settings page is applied.
void ApplyBandwidthSettings();
// The program-wide rate text in the unit of the setting "SpeedInK".
std::string GetTotalSpeedText();

// "bytes.txt" in the log folder (setting "LogFolder" with its macros expanded, else the
// installation folder). SaveTotals is false without a folder or when the file cannot be
// written; LoadTotals leaves the map empty then. ResetTotals empties the map and, with
// "ByteLogOption" on, saves the empty file; it is always true.
std::string GetTotalsFolder();
bool SaveTotals();
void LoadTotals();
bool ResetTotals();
