#pragma once
// A data file that cannot be read (damaged, foreign or written by a newer version) is
// never overwritten in place: it is moved to the first free numbered name beside it
// ("pellwk(1).hst" ...) and the error log says where it went, so the user can still
// recover it after an empty file takes its place.
#include <string>

// True when the file was moved (or does not exist). why: the reason for the log line;
// caption: the place ("LoadHistoryList()"). movedTo receives the new path when given.
bool MoveUnreadableFileAside(const std::string& path, const char* why, const char* caption,
                             std::string* movedTo = nullptr);
