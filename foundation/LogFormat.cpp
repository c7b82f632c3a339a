/*
 * Builds the text of a log line from a printf-like format, with its own directives for time stamps
 * and Winsock errors. LogFormat and LogFormatV both end in LogFormatAppendV, which walks the
 * format once and passes numbers, times and error codes to small helpers. The time comes from a
 * clock function handed in by the caller, so a fixed clock gives repeatable text. The only shared
 * data are constant tables, so the code here takes no lock; each thread needs its own output
 * string.
 */
#include "foundation/LogFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One code and its text; the texts are string literals, so pointers to them stay valid for the
// whole run and must not be freed.
struct WinsockErrorRow {
    int err;
    const char* text;
};

// Searched in order; the wording follows the system's own descriptions, including the
// two that were cut short or carry a trailing blank in the texts we have always shown.
const WinsockErrorRow kWinsockErrors[] = {
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10039, "A required address was omitted from an operation on a socket."},
    {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10041, "A protocol was specified in the socket function call that does not support the semantics of the socket type requested."},
    {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {10043, "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10044, "The support for the specified socket type does not exist in this address family."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10046, "The protocol family has not been configured into the system or no implementation for it exists."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {10056, "A connect request was made on an already connected socket."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call."},
    {10059, "Too many references to some kernel object."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10062, "Cannot translate name."},
    {10063, "Name component or name was too long."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10066, "Cannot remove a directory that is not empty."},
    {10067, "A Windows Sockets implementation may have a limit on the number of applications that may use it simultaneously."},
    {10068, "Ran out of quota."},
    {10069, "Ran out of disk quota."},
    {10070, "File handle reference is no longer available."},
    {10071, "Item is not available locally."},
    {10091, "WSAStartup cannot function at this time because the underlying system it uses to provide network services is currently unavailable."},
    {10092, "The Windows Sockets version requested is not supported."},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {10101, "Returned by WSARecv or WSARecvFrom to indicate the remote party has initiated a graceful shutdown sequence."},
    {11001, "No such host is known."},
    {11002, "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server. "},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid and was found in the database, but it does not have the correct associated data being resolved for."},
};

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Digits come out lowest first, so they are collected in buf and then copied backwards: 26 in base
// 16 gives 'a', then '1', and is appended as "1a". The callers use bases 10 and 16 only; a 64-bit
// value then needs at most 20 digits, which fit the 24 bytes. A much smaller base would overrun
// buf.
void AppendUnsigned(std::string& out, uint64_t v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[24];
    int n = 0;
    // The test comes after the first digit so that 0 is written as "0" and not as nothing.
    do {
        buf[n++] = digits[v % base];
        v /= base;
    } while (v != 0);
    while (n > 0) out += buf[--n];
}

void AppendSigned(std::string& out, int64_t v)
{
    if (v < 0) {
        out += '-';
        // Negate in unsigned arithmetic so the most negative value survives.
        AppendUnsigned(out, 0 - static_cast<uint64_t>(v), 10, false);
    } else {
        AppendUnsigned(out, static_cast<uint64_t>(v), 10, false);
    }
}

// Pads to at least two digits but never cuts: 7 gives "07", 123 stays "123".
void AppendTwoDigits(std::string& out, int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    out += buf;
}

// A null clock is allowed; the result is then a LogClockTime just as its declaration leaves it.
LogClockTime ReadClock(LogClockFn clock)
{
    LogClockTime t;
    if (clock) clock(t);
    return t;
}

} // namespace

const char* LogMonthName(int month)
{
    // Months count from 1, the table from 0. A month outside 1 to 12 gives an empty name instead
    // of a read outside the table.
    if (month < 1 || month > 12) return "";
    return kMonths[month - 1];
}

std::string LogFormatTime(const LogClockTime& t)
{
    std::string out;
    AppendTwoDigits(out, t.hour);
    out += ':';
    AppendTwoDigits(out, t.minute);
    out += ':';
    AppendTwoDigits(out, t.second);
    return out;
}

// Month 3, day 7, year 2024 at 9:05:02 gives "Mar 07, 2024 09:05:02: ". The closing colon and
// blank are part of the stamp, so the message can follow directly.
std::string LogFormatDateTime(const LogClockTime& t)
{
    std::string out = LogMonthName(t.month);
    out += ' ';
    AppendTwoDigits(out, t.day);
    out += ", ";
    AppendSigned(out, t.year);
    out += ' ';
    out += LogFormatTime(t);
    out += ": ";
    return out;
}

// The result is never null: a code without a row, 0 included, gets the fallback text.
const char* GetWinsockErrorText(int err)
{
    for (const WinsockErrorRow& row : kWinsockErrors)
        if (row.err == err) return row.text;
    return "Unknown Error Number";
}

int GetWinsockErrorTableSize()
{
    return static_cast<int>(sizeof kWinsockErrors / sizeof kWinsockErrors[0]);
}

// Lets a caller walk the table by index from 0; on false, err and text keep their old values.
bool GetWinsockErrorTableRow(int index, int& err, const char*& text)
{
    if (index < 0 || index >= GetWinsockErrorTableSize()) return false;
    err = kWinsockErrors[index].err;
    text = kWinsockErrors[index].text;
    return true;
}

// Adds to whatever out already holds, so a caller that reuses a buffer must clear it first, as
// DebugLogV does. Each directive takes its argument by the type it implies; a wrong or missing
// argument also upsets those after it. The caller must not read from ap again after the call.
void LogFormatAppendV(std::string& out, LogClockFn clock, const char* fmt, va_list ap)
{
    if (!fmt) return;
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            const char* run = p;
            while (*p && *p != '%') ++p;
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }
        ++p;  // past '%'
        const char c = *p;
        // Tested before the second step forward, which would otherwise carry p beyond the
        // terminator and let the loop read on.
        if (c == '\0') {
            // A trailing lone percent sign is written as itself.
            out += '%';
            break;
        }
        ++p;  // past the directive
        switch (c) {
        case 'd':
            AppendSigned(out, va_arg(ap, int));
            break;
        case 'p': {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
            out += buf;
            break;
        }
        case 'I':
            // The tests run left to right and stop at the first mismatch, so a format ending in
            // "%I" or "%I6" is not read past its terminator.
            if (p[0] == '6' && p[1] == '4' && p[2] == 'd') {
                AppendSigned(out, va_arg(ap, long long));
                p += 3;
            }
            // Otherwise nothing is written and what follows is read as plain text.
            break;
        case 'x':
            // The argument is taken as unsigned, so -1 is written as "ffffffff"; there is no
            // padding and no "0x".
            AppendUnsigned(out, va_arg(ap, unsigned int), 16, false);
            break;
        case 'X':
            AppendUnsigned(out, va_arg(ap, unsigned int), 16, true);
            break;
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (!s) {
                out += "NULL";
                break;
            }
            // Line breaks inside the argument are dropped, so "a\r\nb" becomes "ab" and only the
            // format itself can end a line.
            for (; *s; ++s)
                if (*s != '\r' && *s != '\n') out += *s;
            break;
        }
        case 't':
            // The clock is read anew for each time directive, so two of them in one format may
            // show different seconds.
            out += LogFormatDateTime(ReadClock(clock));
            break;
        case 'T':
            out += LogFormatTime(ReadClock(clock));
            break;
        case 'w':
            out += GetWinsockErrorText(va_arg(ap, int));
            break;
        case 'W': {
            // Kept in a variable because the argument can be fetched only once but is needed
            // twice: 10024 gives "10024 - Too many open sockets."
            int err = va_arg(ap, int);
            AppendSigned(out, err);
            out += " - ";
            out += GetWinsockErrorText(err);
            break;
        }
        default:
            // This is also how "%%" yields one percent sign. Other unknown letters are written
            // without the percent sign and take no argument. Widths are not supported: "%5d"
            // writes "5d" and leaves its number for the next directive.
            out += c;
            break;
        }
    }
}

std::string LogFormatV(LogClockFn clock, const char* fmt, va_list ap)
{
    std::string out;
    LogFormatAppendV(out, clock, fmt, ap);
    return out;
}

std::string LogFormat(LogClockFn clock, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string out = LogFormatV(clock, fmt, ap);
    va_end(ap);
    return out;
}
