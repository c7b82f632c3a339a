/*
 * Supplies clock readings, calendar dates and lap times in one unit, the 64-bit FILETIME tick, and
 * formats durations from it.
 */
#include "foundation/FileTime64.h"

#include <cstdio>

#include <windows.h>

namespace {

uint64_t SystemNow()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

} // namespace

FileTime64::FileTime64(int month, int day, int year) : m_low(0), m_high(0)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    FILETIME ft;
    if (SystemTimeToFileTime(&st, &ft)) {
        m_low = ft.dwLowDateTime;
        m_high = ft.dwHighDateTime;
    }
}

void FileTime64::SetNow()
{
    Set(SystemNow());
}

FileTime64 FileTime64::Now()
{
    return FileTime64(SystemNow());
}

std::string FormatDuration(const FileTime64& duration)
{
    // Ticks to milliseconds to whole seconds, with the fraction dropped: 37250000000 ticks are
    // 3725 seconds.
    const uint64_t seconds = duration.Get() / 10000 / 1000;
    const uint64_t hours = seconds / 3600;
    const uint64_t rest = seconds % 3600;
    char text[48];
    std::snprintf(text, sizeof(text), "%llu:%02u:%02u", static_cast<unsigned long long>(hours),
                  static_cast<unsigned>(rest / 60), static_cast<unsigned>(rest % 60));
    return text;
}

void StopWatch::Start()
{
    m_start = SystemNow();
}

void StopWatch::AddElapsed()
{
    // m_start stays as it is, so each lap needs its own Start; a second AddElapsed without one
    // counts the first stretch again.
    m_total += SystemNow() - m_start;
}
