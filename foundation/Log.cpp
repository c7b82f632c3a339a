#include "foundation/Log.h"

#include <windows.h>
#include <winternl.h>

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
    // The local time changes its fields only once a second, and working them out costs more
    // than the rest of a log line's formatting: each thread keeps the last second it turned
    // into fields and reuses them while the system time stays within that second (the
    // offset from UTC only changes on a whole second).
    struct Cached {
        unsigned long long second = ~0ULL;
        LogClockTime time;
    };
    thread_local Cached cached;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    unsigned long long second = ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) /
                                10000000ULL;
    if (second != cached.second) {
        SYSTEMTIME st;
        GetLocalTime(&st);
        cached.time.year = st.wYear;
        cached.time.month = st.wMonth;
        cached.time.day = st.wDay;
        cached.time.hour = st.wHour;
        cached.time.minute = st.wMinute;
        cached.time.second = st.wSecond;
        // GetLocalTime read the clock a moment later: keyed by the second it saw, so a line
        // never gets a stamp older than the one before it.
        GetSystemTimeAsFileTime(&ft);
        unsigned long long after =
            ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000ULL;
        cached.second = after == second ? second : ~0ULL;
    }
    now = cached.time;
}

std::atomic<LogClockFn> g_logClock{&LocalClock};

// Both long-lived threads write both logs; one lock keeps each line whole and lets only
// one of them roll "log.txt" over. Message boxes are shown outside it. A slim reader/writer
// lock rather than std::mutex: when the two threads meet, waiting on it stays in the
// process instead of going through a kernel event for every line.
class LogLock {
public:
    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
LogLock g_logMutex;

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

// The file's text mode: every line feed goes out as CR LF, as the C library's text mode
// writes it.
void AppendTextMode(std::string& out, const std::string& text)
{
    size_t from = 0;
    for (size_t lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1) {
        out.append(text, from, lf - from);
        out += "\r\n";
    }
    out.append(text, from, std::string::npos);
}

// "log.txt" stays open between lines: opening, looking up and closing it for every line cost
// far more than the line itself. Each line still goes straight to the system (no buffering
// here), so it is in the file when the call returns and survives the program dying. The
// handle shares reading, writing and deleting, so other programs can still read, delete or
// rename the log while it is open. Because a deleted or renamed file cannot be seen through
// the handle on every system, the handle is closed and the log looked up again by its name
// every kDebugLogRecheckMs; the size for the roll-over is counted in between, from the
// size found at the open plus what this program wrote.
// The handle has append-only access, so every line lands at the file's end as it is then:
// a line written by something else since the open (another copy of the program, a tool,
// an editor that saved the file) is never overwritten, and a file cut short gets no gap.
// It is opened for overlapped use and written through NtWriteFile with the end-of-file
// offset, no event and no completion value, and the call waits for the write to finish
// before it returns: the same append as WriteFile on a plain handle, without moving a file
// position afterwards that nothing here reads (a whole system call per line under Wine).
// The error log is written seldom and is still opened for each line.
// Guarded by g_logMutex.
struct OpenDebugLog {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool overlapped = false;           // opened for NtWriteFile; else written by WriteFile
    unsigned long long size = 0;
    unsigned long long openedAt = 0;   // GetTickCount64 of the open
};
OpenDebugLog g_debugLog;
const unsigned long long kDebugLogRecheckMs = 250;

using NtWriteFileFn = LONG(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                   PLARGE_INTEGER, PULONG);

// ntdll's NtWriteFile, looked up once; null where it cannot be found, and the log then uses
// a plain append-only handle and WriteFile.
NtWriteFileFn NtWriteFileEntry()
{
    static NtWriteFileFn entry = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll ? reinterpret_cast<NtWriteFileFn>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "NtWriteFile")))
                     : nullptr;
    }();
    return entry;
}

// Appends the bytes at the file's end and returns once they are written; false on an error
// or a short write.
bool AppendToDebugLogLocked(const char* data, DWORD size)
{
    if (!g_debugLog.overlapped) {
        DWORD written = 0;
        return WriteFile(g_debugLog.handle, data, size, &written, nullptr) && written == size;
    }
    const LONG kPending = 0x103;   // STATUS_PENDING
    IO_STATUS_BLOCK io;
    io.Status = kPending;
    io.Information = 0;
    LARGE_INTEGER toEnd;           // FILE_WRITE_TO_END_OF_FILE
    toEnd.LowPart = 0xFFFFFFFF;
    toEnd.HighPart = -1;
    LONG status = NtWriteFileEntry()(g_debugLog.handle, nullptr, nullptr, nullptr, &io, const_cast<char*>(data),
                                     size, &toEnd, nullptr);
    if (status == kPending) {
        // Finished already when the status block says so; otherwise the handle is signalled
        // when this write (the only one, under the lock) completes.
        if (*static_cast<volatile LONG*>(&io.Status) == kPending &&
            WaitForSingleObject(g_debugLog.handle, INFINITE) != WAIT_OBJECT_0)
            return false;
        status = *static_cast<volatile LONG*>(&io.Status);
    }
    return status >= 0 && io.Information == size;
}

void CloseDebugLogLocked()
{
    if (g_debugLog.handle != INVALID_HANDLE_VALUE) CloseHandle(g_debugLog.handle);
    g_debugLog.handle = INVALID_HANDLE_VALUE;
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
        std::lock_guard<LogLock> lock(g_logMutex);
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
    // The kept "log.txt" belongs to the old folder.
    std::lock_guard<LogLock> logLock(g_logMutex);
    CloseDebugLogLocked();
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

namespace {

// RollDebugLog's work with g_logMutex held and "log.txt" closed.
void RollDebugLogLocked()
{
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

// Makes sure the kept handle of "log.txt" may take the next line: within the re-check time
// and not past the roll-over size it is used as it is; otherwise it is closed, the roll-over
// step runs on the file by its name (as for every line when nothing is kept open), and the
// log is opened again. False when it cannot be opened: the line is lost, as before.
bool ReadyDebugLogLocked()
{
    unsigned long long now = GetTickCount64();
    if (g_debugLog.handle != INVALID_HANDLE_VALUE && g_debugLog.size <= kDebugLogLimit &&
        now - g_debugLog.openedAt < kDebugLogRecheckMs)
        return true;
    CloseDebugLogLocked();
    RollDebugLogLocked();
    std::string path = LogFilePath(kDebugLogName);
    bool overlapped = NtWriteFileEntry() != nullptr;
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | (overlapped ? FILE_FLAG_OVERLAPPED : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return false;
    }
    g_debugLog.handle = h;
    g_debugLog.overlapped = overlapped;
    g_debugLog.size = static_cast<unsigned long long>(size.QuadPart);
    g_debugLog.openedAt = now;
    return true;
}

} // namespace

void RollDebugLog()
{
    std::lock_guard<LogLock> lock(g_logMutex);
    CloseDebugLogLocked();
    RollDebugLogLocked();
}

void CreateErrorLog()
{
    std::lock_guard<LogLock> lock(g_logMutex);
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
    // Formatted before the lock is taken, so the other thread waits only for the write; into
    // buffers of the thread's own, so a line allocates nothing once they have grown.
    thread_local std::string formatted, text;
    formatted.clear();
    LogFormatAppendV(formatted, &ClockTrampoline, fmt, ap);
    text.clear();
    AppendTextMode(text, formatted);
    std::lock_guard<LogLock> lock(g_logMutex);
    if (!ReadyDebugLogLocked()) return;
    if (text.empty()) return;
    // One call per line: the line reaches the system whole before the next one starts.
    if (!AppendToDebugLogLocked(text.data(), static_cast<DWORD>(text.size()))) {
        // A handle gone bad (the volume went away, say): the next line opens the log again.
        CloseDebugLogLocked();
        return;
    }
    g_debugLog.size += text.size();
}

void ErrorLogPrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    {
        std::lock_guard<LogLock> lock(g_logMutex);
        CreateErrorLogLocked();
        AppendFormatted(kErrorLogName, fmt, ap);
    }
    va_end(ap);
}

bool ErrorLogBudget(int& written, int budget)
{
    if (written >= budget) return false;
    ++written;
    return true;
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
        std::lock_guard<LogLock> lock(g_logMutex);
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
