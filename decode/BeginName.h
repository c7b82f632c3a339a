#pragma once
// File names read from encoded articles ("begin", "=ybegin", "<<BPST" lines), made safe
// before they name anything on disk. Plain C++ (no Win32 here).
#include <cstddef>

// Copies at most 256 characters of raw into out (257 bytes): the name ends at the
// text's end, a control character or a double quote; path and wildcard characters
// become '_'; aux, con and prn get '_' first. False when nothing is left.
bool SanitizeBeginName(const char* raw, char* out);

// The last guard before a name from an article meets the output folder: true when the
// name is a plain file name (no folder separator, drive, stream or "." / ".." part,
// no control character) that stays inside the folder it is joined to.
bool IsContainedFileName(const char* name);
