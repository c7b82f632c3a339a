#pragma once
// Handing a web address, document or folder to the shell. The launch goes through a
// replaceable function so tests never start a browser or a file manager.
#include <cstdint>

// verb ("open", "explore"), target; returns what ShellExecute returns (above 32 = success).
using ShellLauncher = intptr_t (*)(const char* verb, const char* target);

// Installs a launcher (null restores ShellExecute with SW_SHOW); returns the previous one.
ShellLauncher SetShellLauncher(ShellLauncher launcher);

// "open" with the shell; always true (callers that care use ExploreFolder's result).
bool OpenWithShell(const char* target);

// With explore: "explore" first, then "open" when that returns 32 or less; without:
// "open" only. Returns the last ShellExecute result.
intptr_t ExploreFolder(const char* folder, bool explore);
