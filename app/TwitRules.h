#pragma once
// The twit filter's file, "twits.txt" in the twits folder: read into gTwitList when the
// program starts and written back when it shuts down. GUI thread.
#include <string>

// The file's full path, from the "TwitsFolder" setting with its macros expanded.
std::string TwitRulesPath();
// Names the file and reads it. False when there is no file yet (the list starts empty
// and saving creates it) and when the file is there but cannot be read or holds a NUL
// byte: such a file is logged and left alone, and no save replaces it.
bool LoadTwitRules();
// Writes the list back. False when nothing was loaded yet (no file named), when the
// file could not be read at start (it is kept as it is), or when writing fails.
bool SaveTwitRules();
