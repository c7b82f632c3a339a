// The one Win32 piece of the article record, kept apart so that the record's parsers stay
// plain C++: the date in the user's own short date and time formats.
#include <windows.h>

#include <cstring>

#include "headers/ArticleInfo.h"

bool CArticleInfo::GetDateText(char* buffer, size_t size) const
{
    if (buffer == nullptr || size < 19)
        return false;
    buffer[0] = '\0';
    if (date == 0)
        return false;
    FILETIME utc, local;
    utc.dwLowDateTime = static_cast<DWORD>(date & 0xFFFFFFFFu);
    utc.dwHighDateTime = static_cast<DWORD>(date >> 32);
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return false;
    char day[128], time[128];
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, day, sizeof(day)) == 0)
        return false;
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof(time)) == 0)
        return false;
    size_t dl = strlen(day), tl = strlen(time);
    if (dl + 1 + tl >= size)
        return false;
    memcpy(buffer, day, dl);
    buffer[dl] = ' ';
    memcpy(buffer + dl + 1, time, tl + 1);
    return true;
}
