#pragma once
// The program's start, message loop and end, in one fixed order (WinMain calls
// RunPellwick), and the small pieces of it that tests call on their own.
#include <windows.h>

#include <string>

// The whole run; returns the process exit code (ExitCode in AppGlobals.h).
int RunPellwick(HINSTANCE instance, const char* commandLine);

// Removes every trailing "\" and "/" in place; null or empty is left alone.
void StripTrailingSlashes(char* text);
void StripTrailingSlashes(std::string& text);
// Copies the install folder from the App Paths entry into "InstallPath" and makes it the
// current folder; false when the product key cannot be read.
bool SetToInstallDir();
// The common-controls rule: older than 4.72 is too old.
bool IsComctl32VersionOld(unsigned major, unsigned minor);
// True when comctl32.dll is older than 4.72 or its version cannot be read.
bool IsComctl32Old();
// Offers one message of the loop to the viewer's and main window's keys, the post
// editors, the About box, the splash window and the session pages, in that order, and
// dispatches it when none takes it.
void TranslateAndDispatch(MSG* msg);
// "Pellwick - Pro Version v%d.%d build %d" into g_MainTitle.
void FormatMainTitle();
// The old default log folders become the per-user one; the expanded result is the log
// folder from then on.
std::string SettleLogFolderValue(const std::string& stored);
// The path a second start hands to the running copy: the file argument made absolute
// against this process's current folder (the running copy has its own), or the argument
// unchanged when the full path would not fit in 260 characters.
std::string HandOverPath(const char* argument);

// The second start's wait for the running copy to take an NZB file: long enough for a
// busy copy, short of waiting for ever on a hung one.
const UINT kHandOverTimeoutMs = 60000;
// Sends the NZB path to the running copy's main window and waits up to timeoutMs for its
// answer. False, with an error-log line, when the copy did not answer in time or refused
// the path (this run then ends with kExitHandOverFailed).
bool HandOverNzb(HWND running, const std::string& path, UINT timeoutMs);
