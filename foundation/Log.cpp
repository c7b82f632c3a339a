#include "foundation/Log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"

int g_LogOn = 0;
int g_DLogOn = 0;
unsigned char g_DecLogOn = 0;
unsigned char g_ILogOn = 0;
unsigned char g_RLogOn = 0;
unsigned char g_PLogOn = 0;
unsigned char g_TLogOn = 0;
unsigned char g_VLogOn = 0;
unsigned char g_DiskLogOn = 0;
unsigned char g_EngineLogOn = 0;
unsigned char g_EngineDLogOn = 0;
unsigned char g_CacheFileLogOn = 0;
unsigned char g_CacheIndexLogOn = 0;
unsigned char g_GroupListEditorLogOn = 0;
unsigned char g_SearchSessionLogOn = 0;
signed char g_ConnectionLogOn = -1;
signed char g_ConnectionDetailLogOn = -1;

namespace {

// The log folder as set; read by every log line on both long-lived threads, so it is
// only touched under its own lock (the log lock is already held where the path is built).
std::string g_logFolder;
std::mutex g_logFolderMutex;

const char kDebugLogName[] = "log.txt";
const char kErrorLogName[] = "errorlog.txt";
// "log.txt" is rolled over once it is larger than this.
const DWORD kDebugLogLimit = 1000000;

void LocalClock(LogClockTime& now)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    now.year = st.wYear;
    now.month = st.wMonth;
    now.day = st.wDay;
    now.hour = st.wHour;
    now.minute = st.wMinute;
    now.second = st.wSecond;
}

std::atomic<LogClockFn> g_logClock{&LocalClock};

// Both long-lived threads write both logs; one lock keeps each line whole and lets only
// one of them roll "log.txt" over. Message boxes are shown outside it.
std::mutex g_logMutex;

void ClockTrampoline(LogClockTime& now)
{
    LogClockFn clock = g_logClock.load();
    if (clock) clock(now);
    else LocalClock(now);
}

std::string LogFilePath(const char* name)
{
    return GetLogFolderPath() + name;
}

void WriteText(FILE* f, const std::string& text)
{
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
}

void AppendFormatted(const char* name, const char* fmt, va_list ap)
{
    std::string text = LogFormatV(&ClockTrampoline, fmt, ap);
    FILE* f = std::fopen(LogFilePath(name).c_str(), "at");
    if (!f) return;
    WriteText(f, text);
    std::fclose(f);
}

void CreateErrorLogLocked()
{
    std::string path = LogFilePath(kErrorLogName);
    if (PathExists(path.c_str())) return;
    FILE* f = std::fopen(path.c_str(), "wt");
    if (!f) return;
    std::fputs("##-------------------------------------------------\n"
               "##  Pellwick Error Log File\n"
               "##\n"
               "##  Most of the errors logged to this file are not\n"
               "##  critical.  They are logged to help in tracking\n"
               "##  the cause of any serious problems that may come\n"
               "##  up in the future.\n"
               "##\n"
               "##  It is safe to delete this file.  Pellwick will\n"
               "##  create a new log when the next error occurs.\n"
               "##\n",
               f);
    std::fclose(f);
}

void ShowCannotOpenErrorLog()
{
    PWMessageBox(nullptr, "Could not open error log file", "Error!", MB_OK);
}

// Writes the ErrorLog line (date stamp first); the texts go out as they are.
void WriteErrorLine(FILE* f, const char* text, const char* caption, bool withNumber, int err)
{
    LogPrintDateTime(f);
    if (!text && !caption) {
        std::fputs("ErrorLog called with both arguments:empty\n", f);
        return;
    }
    if (withNumber) std::fprintf(f, "Error %d - ", err);
    std::fprintf(f, "%s: %s\n", caption ? caption : "NULL", text ? text : "NULL");
}

void ErrorLogImpl(const char* text, const char* caption, bool withNumber, int err)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        CreateErrorLogLocked();
        FILE* f = std::fopen(LogFilePath(kErrorLogName).c_str(), "at");
        if (f) {
            WriteErrorLine(f, text, caption, withNumber, err);
            std::fclose(f);
            return;
        }
    }
    ShowCannotOpenErrorLog();
}

} // namespace

void SetLogFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(g_logFolderMutex);
    g_logFolder = folder ? folder : "";
}

LogClockFn SetLogClock(LogClockFn clock)
{
    return g_logClock.exchange(clock ? clock : &LocalClock);
}

LogClockTime LogNow()
{
    LogClockTime t;
    ClockTrampoline(t);
    return t;
}

std::string GetLogFolderPath()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_logFolderMutex);
        path = g_logFolder;
    }
    if (path.empty()) return path;
    char last = path.back();
    if (last != '\\' && last != '/') path += '\\';
    // Reports nothing: a report through the logs would come straight back here.
    Paths::CreateFolderChain(path.c_str());
    return path;
}

void LogPrintTime(FILE* f)
{
    if (f) WriteText(f, LogFormatTime(LogNow()));
}

void LogPrintDateTime(FILE* f)
{
    if (f) WriteText(f, LogFormatDateTime(LogNow()));
}

std::string MakeNumberedName(const char* fileName, int n)
{
    if (!fileName) return std::string();
    char fname[256];
    char ext[256];
    if (_splitpath_s(fileName, nullptr, 0, nullptr, 0, fname, sizeof fname, ext, sizeof ext) != 0)
        return std::string();
    return std::string(fname) + "(" + std::to_string(n) + ")" + ext;
}

void CopyToNumberedName(const char* fileName)
{
    if (!fileName) return;
    std::string folder = GetLogFolderPath();
    std::string target;
    for (int n = 1; n > 0; ++n) {
        std::string name = MakeNumberedName(fileName, n);
        if (name.empty()) return;
        if (!PathExists((folder + name).c_str())) {
            target = folder + name;
            break;
        }
    }
    if (target.empty()) return;
    CopyFileA((folder + fileName).c_str(), target.c_str(), TRUE);
}

void RollDebugLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string path = LogFilePath(kDebugLogName);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        if (fd.nFileSizeHigh == 0 && fd.nFileSizeLow <= kDebugLogLimit) return;
        // A failed copy still lets the log start again below.
        CopyToNumberedName(kDebugLogName);
    }
    FILE* f = std::fopen(path.c_str(), "wt");
    if (!f) return;
    std::fputs("##-------------------------------------------------\n"
               "##  Pellwick Log File\n"
               "##\n"
               "## Created: ",
               f);
    LogPrintDateTime(f);
    std::fputs("\n##\n", f);
    std::fclose(f);
}

void CreateErrorLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    CreateErrorLogLocked();
}

void DebugLog(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    DebugLogV(fmt, ap);
    va_end(ap);
}

void DebugLogV(const char* fmt, va_list ap)
{
    RollDebugLog();
    std::lock_guard<std::mutex> lock(g_logMutex);
    AppendFormatted(kDebugLogName, fmt, ap);
}

void ErrorLogPrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        CreateErrorLogLocked();
        AppendFormatted(kErrorLogName, fmt, ap);
    }
    va_end(ap);
}

void ErrorLog(const char* text, const char* caption)
{
    ErrorLogImpl(text, caption, false, 0);
}

void ErrorLog(const char* text, const char* caption, int err)
{
    ErrorLogImpl(text, caption, true, err);
}

void ErrorLogLastError(const char* action, const char* where)
{
    // Read before anything else here can change it.
    DWORD code = GetLastError();
    if (code == 0) return;

    char* message = nullptr;
    DWORD len = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                               reinterpret_cast<char*>(&message), 0, nullptr);
    if (len == 0 || !message) {
        if (message) LocalFree(message);
        ErrorLog(action, where, static_cast<int>(code));
        return;
    }
    // System texts end in a line break.
    std::string text(message, len);
    LocalFree(message);
    if (text.size() >= 2) text.resize(text.size() - 2);

    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        CreateErrorLogLocked();
        FILE* f = std::fopen(LogFilePath(kErrorLogName).c_str(), "at");
        if (f) {
            LogPrintDateTime(f);
            std::fprintf(f, "Error '%s' in '%s' while '%s'\n", text.c_str(), where ? where : "NULL",
                         action ? action : "NULL");
            std::fclose(f);
            return;
        }
    }
    ShowCannotOpenErrorLog();
}

void ErrorBox(const char* text, const char* caption)
{
    PWMessageBox(nullptr, text, caption, MB_OK | MB_TASKMODAL);
    ErrorLog(text, caption);
}
