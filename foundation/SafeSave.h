#pragma once
// Rewriting a data file whole without ever leaving it half written: the new content goes
// to a temporary file in the same folder, every write and the close are checked, and only
// then does the temporary file take the old one's place. On any failure the old file is
// left exactly as it was and the temporary file is removed.
#include <cstdio>
#include <functional>
#include <string>

// writer gets a stream opened "wb" and returns false when it could not write everything.
bool SafeSave(const std::string& path, const std::function<bool(FILE*)>& writer);

// Moves source over target (same folder), replacing target when it exists.
bool ReplaceFileWith(const std::string& target, const std::string& source);
