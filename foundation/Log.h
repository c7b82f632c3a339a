#pragma once
// The debug log "log.txt" (rolled over above 1,000,000 bytes into log(N).txt) and the
// error log "errorlog.txt" (never rolled over), both in one log folder and written through
// the program's own format engine (foundation/LogFormat.h).
//
// The logs never test the switches below: every caller of DebugLog tests its family's
// flag first, e.g.  if (g_LogOn) DebugLog("%T: CDownloader::FillAllSlots\n");
#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/LogFormat.h"

// Log switches, all off at start; set by the command line, "Settings\Switches" of the
// XML settings file, the registry log options and the logging settings page.
extern int g_LogOn;                 // "log": general lines of every subsystem
extern int g_DLogOn;                // "dlog": start-up, main window and exit
extern unsigned char g_DecLogOn;    // "declog": decoders, MIME header reader, joiner
extern unsigned char g_ILogOn;      // "ilog": connection detail of the session client
extern unsigned char g_RLogOn;      // "rlog": dial-up and connecting
extern unsigned char g_PLogOn;      // "plog": article lists and search refresh
extern unsigned char g_TLogOn;      // "tlog": the main window's one-second timer
extern unsigned char g_VLogOn;      // "vlog": the picture viewer
extern unsigned char g_DiskLogOn;   // "disklog": time taken to write an article body

// The module lines of the main log, which the logging settings page switches while the
// program runs (the engine's download modules keep their own flags in engine/).
extern unsigned char g_EngineLogOn;          // the engine object
extern unsigned char g_EngineDLogOn;         // the engine object's start-up and exit lines
extern unsigned char g_CacheFileLogOn;       // the header cache file
extern unsigned char g_CacheIndexLogOn;      // the header cache index
extern unsigned char g_GroupListEditorLogOn; // the group-list editor
extern unsigned char g_SearchSessionLogOn;   // the search sessions
// The news connections' lines: -1 leaves each connection as its creation found the
// switches ("log" or "ilog" for its general lines, "ilog" for its data lines); 0 and 1
// switch every connection at once.
extern signed char g_ConnectionLogOn;
extern signed char g_ConnectionDetailLogOn;

// Sets the log folder as given (macros already expanded by the caller); empty at start, in
// which case the logs are opened by their bare names in the current folder. Any thread
// may set it while others write lines.
void SetLogFolder(const char* folder);

// Appends to "log.txt" after the roll-over step; writes whatever it is given. The file is
// kept open between lines, but every line is handed to the system before the call returns.
void DebugLog(const char* fmt, ...);
// The same for a caller that takes its own variable arguments: the line is formatted once,
// here, so the line end of the caller's format survives while %s arguments still cannot
// start a new line (never pass an already formatted line through "%s": it loses its end).
void DebugLogV(const char* fmt, va_list ap);
// Appends to "errorlog.txt" (created with its banner when missing).
void ErrorLogPrintf(const char* fmt, ...);
// For lines another program can cause at will (a message any process may post or send):
// true, counting the line, while fewer than budget lines of that kind were written. The
// error log is never rolled over, so such lines are written only the first few times.
bool ErrorLogBudget(int& written, int budget = 20);
// Date stamp and "caption: text" (or the NULL forms) in "errorlog.txt".
void ErrorLog(const char* text, const char* caption);
// Date stamp and "Error N - caption: text".
void ErrorLog(const char* text, const char* caption, int err);
// Logs the system text of the calling thread's last error code; nothing when it is 0.
// action: what was being done ("opening registry key for reading"); where: the place
// ("NewLoadConfig()").
void ErrorLogLastError(const char* action, const char* where);
// A task-modal OK box (through PWMessageBox) with the text and caption, then ErrorLog.
void ErrorBox(const char* text, const char* caption);

// The log folder with a trailing "\" after making sure it exists; "" while none is set.
std::string GetLogFolderPath();

// Writes "HH:MM:SS" of the local time.
void LogPrintTime(FILE* f);
// Writes "Mon DD, YYYY HH:MM:SS: " of the local time.
void LogPrintDateTime(FILE* f);
// The roll-over step of DebugLog.
void RollDebugLog();
// Copies a file of the log folder to its first free numbered name (log.txt -> log(N).txt).
void CopyToNumberedName(const char* fileName);
// Name part + "(" + n + ")" + extension; the folder is dropped; "" for a null name.
std::string MakeNumberedName(const char* fileName, int n);
// Creates "errorlog.txt" with its banner when it does not exist.
void CreateErrorLog();

// The clock behind %t, %T and the date stamps (the local time by default); tests install
// a fixed one. Returns the previous clock; null restores the local time.
LogClockFn SetLogClock(LogClockFn clock);
// Reads the clock currently in use.
LogClockTime LogNow();
