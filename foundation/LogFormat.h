#pragma once
// The log format engine: the directives of the debug and error logs, over plain buffers.
// It knows nothing of files or of the system; the local time comes from a clock the
// caller passes in, so the engine can be exercised with a fixed time.
//
// Directives: %d (int), %p (pointer), %I64d (64-bit signed), %x / %X (unsigned 32-bit, no
// leading zeros), %s (text without CR and LF, "NULL" for a null pointer), %t (date stamp
// "Mon DD, YYYY HH:MM:SS: "), %T (time "HH:MM:SS"), %w (Winsock error text), %W ("N - text").
// Any other character after "%" is written as itself; there are no flags or widths.
#include <cstdarg>
#include <string>

struct LogClockTime {
    int year = 0;
    int month = 1;   // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

using LogClockFn = void (*)(LogClockTime& now);

// Appends the formatted text to out. A null clock leaves %t and %T with all fields zero.
void LogFormatAppendV(std::string& out, LogClockFn clock, const char* fmt, va_list ap);
std::string LogFormatV(LogClockFn clock, const char* fmt, va_list ap);
std::string LogFormat(LogClockFn clock, const char* fmt, ...);

// "HH:MM:SS"
std::string LogFormatTime(const LogClockTime& t);
// "Mon DD, YYYY HH:MM:SS: "
std::string LogFormatDateTime(const LogClockTime& t);
// "Jan" to "Dec" for 1 to 12; "" outside that range.
const char* LogMonthName(int month);

// Text of a Windows Sockets error number, or "Unknown Error Number".
const char* GetWinsockErrorText(int err);
// Number of rows of the Winsock text table and one row by index (for tests and tools).
int GetWinsockErrorTableSize();
bool GetWinsockErrorTableRow(int index, int& err, const char*& text);
