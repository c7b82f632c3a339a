#pragma once
// Opening a file in a new search session, from the command line, a second start or the
// scheduler, and the hand-over record a second start sends. GUI thread.
#include <windows.h>

#include <string>

// Opens the file (a group list, a saved queue or an NZB file, by its extension) in a new,
// unattended search session; a bare ".lst" name is looked up in "GroupListFolder", a bare
// ".pwq" name in "QueueFolder". 0, or -3 without a path.
int RunList(HWND mainWnd, const char* path);
// The folder RunList opens the file from (macros expanded; "" for a bare NZB name).
std::string RunListFolder(const char* path);

// The longest hand-over record: a path of 260 characters and its NUL.
constexpr DWORD kCopyDataMaxBytes = 261;

// The path a WM_COPYDATA record carries, copied out of the sender's memory: false (and
// nothing taken) for a missing record, a kind other than 1, no data, a size of 0 or above
// kCopyDataMaxBytes, a path that does not name an NZB file, or one on a network share or
// a device ("\\server\share\...", "\\?\UNC\...", "\??\...": refused with an error-log
// line). The path ends at its first NUL or after cbData bytes.
bool TakeCopyDataPath(const COPYDATASTRUCT* data, std::string& path);

// The WM_COPYDATA handler: opens the NZB file in a new session when none is open, else
// offers it to the open sessions, newest first. True when the record was taken.
bool OnCopyData(HWND mainWnd, WPARAM wParam, const COPYDATASTRUCT* data);
