// The two Win32 services the window-free code links to, for the native sanitizer build.
//
// The log: the program's logs are files in the log folder, written through Win32
// (foundation/Log.cpp); the window-free code only calls the entry points below. The switches
// stay off, and error lines are dropped: a harness feeds millions of bad inputs, and what
// the code decides (its return values) is what the tests look at, not the log's text.
#include <cstdarg>

#include "foundation/Log.h"
#include "foundation/SafeSave.h"

int g_LogOn = 0;
int g_DLogOn = 0;
unsigned char g_DecLogOn = 0;
unsigned char g_ILogOn = 0;
unsigned char g_RLogOn = 0;
unsigned char g_PLogOn = 0;
unsigned char g_TLogOn = 0;
unsigned char g_VLogOn = 0;
unsigned char g_DiskLogOn = 0;

void DebugLog(const char*, ...) {}
void DebugLogV(const char*, va_list) {}
void ErrorLogPrintf(const char*, ...) {}
void ErrorLog(const char*, const char*) {}
void ErrorLog(const char*, const char*, int) {}
void ErrorLogLastError(const char*, const char*) {}

// Saving: XmlDocument::Save replaces its file through SafeSave (foundation/SafeSave.cpp,
// Win32 file replacement). The native tests and harnesses write documents to memory
// only; a save here would be a test's mistake, and says so by failing.
bool SafeSave(const std::string&, const std::function<bool(FILE*)>&) { return false; }
