#pragma once
// The command line: switches (the one switch table of the settings) and at most one
// file argument, read once at the very start of the program.

// Resets every switch and the file argument, applies the registry log options, then
// reads the text. 0, or -1 at a word after "-" that names no switch.
int ParseCommandLine(const char* commandLine);

// Every switch value back to off, zero or empty, and no file argument (also for tests).
void ResetSwitches();

// The secondary log flags (engine, header-cache file, cache index, group-list editor) live
// beside the other log switches, where the logging settings page reaches them.
#include "foundation/Log.h"
