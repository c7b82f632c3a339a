#pragma once
// Bytes received per news server, counted while the program runs and kept across runs
// in "bytes.txt" in the log folder (one "host count" line per server, in key order).
#include <cstdint>
#include <map>
#include <string>

// Server host name (lower-cased, as each connection keeps it) -> bytes received.
extern std::map<std::string, int64_t> g_ByteTotals;

void AddToByteTotals(const std::string& host, int64_t bytes);

// "bytes.txt" in the given folder. Saving writes a temporary file and replaces the old
// one, creating the folder when missing; false when the folder is empty or the file
// cannot be written. Loading empties the map first and leaves it empty when the file is
// missing; malformed lines are skipped and a count that does not parse is 0.
// A file that exists but cannot be read loads as empty and sets g_ByteTotalsUnreadable,
// which makes every save refuse (false) until a load succeeds or the totals are reset.
bool SaveTotalsIn(const std::string& folder);
void LoadTotalsFrom(const std::string& folder);
extern bool g_ByteTotalsUnreadable;

// A byte count with two decimals and its unit: "TB", "GB", "MB" (powers of 1000),
// "KB" (1024) or " bytes".
std::string FormatByteCount(double value);
// The "Bytes Received" text: "host count" per server, then "Total: count".
std::string GetTotalsText();
