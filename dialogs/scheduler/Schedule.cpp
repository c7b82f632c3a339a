/*
 * Moves the schedule between its file and memory. A load reads all the bytes, hands them to the
 * record parser and turns its verdict into a DataFileStatus; ReloadSchedule puts the resulting
 * list in g_Schedule and notes in gFileKeptAside whether the file was damaged or unreadable.
 * StoreSchedule and SaveSchedule both check that flag before they write: the first moves such a
 * file aside, the second leaves it untouched. The due test gets its time through a replaceable
 * clock.
 */
#include "dialogs/scheduler/Schedule.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SafeSave.h"
#include "foundation/settings/Config.h"
#include "headers/UnreadableFile.h"

// Owned here: ReloadSchedule and SaveSchedule free the list with its events, so a pointer to an
// event must be dropped before either is called.
ScheduleEventList* g_Schedule = nullptr;

namespace {

static_assert(sizeof(ScheduleTime) == sizeof(SYSTEMTIME), "the file stores SYSTEMTIME values");

void RealClock(ScheduleTime* now)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    now->wYear = st.wYear;
    now->wMonth = st.wMonth;
    now->wDayOfWeek = st.wDayOfWeek;
    now->wDay = st.wDay;
    now->wHour = st.wHour;
    now->wMinute = st.wMinute;
    now->wSecond = st.wSecond;
    now->wMilliseconds = st.wMilliseconds;
}

ScheduleClock gClock = RealClock;
// The file last read could not be read whole: it must be moved aside before a write.
bool gFileKeptAside = false;

// The whole file, or a status saying why not.
DataFileStatus ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Sharing is for reading only, so the open fails while another process holds the file open for
    // writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return StatusOfOpenError(GetLastError());
    DataFileStatus status = DataFileStatus::Read;
    LARGE_INTEGER size;
    // A file of 2 GB or more counts as unreadable and is not loaded in part.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) {
        status = DataFileStatus::Unreadable;
    } else {
        // A failed allocation becomes a status instead of leaving the function, so the handle
        // below is still closed.
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            status = DataFileStatus::Unreadable;
        }
        size_t done = 0;
        while (status == DataFileStatus::Read && done < bytes.size()) {
            DWORD got = 0;
            // Asks for at most 1 MiB at a time: a file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB.
            // An empty file skips the loop and goes to the parser with no bytes.
            DWORD want = static_cast<DWORD>(bytes.size() - done > (1u << 20) ? (1u << 20) : bytes.size() - done);
            // Zero bytes before the expected size means the file ended early; without this test
            // the loop would never finish.
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0)
                status = DataFileStatus::Unreadable;
            done += got;
        }
    }
    CloseHandle(file);
    return status;
}

} // namespace

ScheduleClock SetScheduleClock(ScheduleClock clock)
{
    ScheduleClock previous = gClock;
    gClock = clock ? clock : RealClock;
    return previous;
}

ScheduleTime GetScheduleNow()
{
    ScheduleTime now;
    gClock(&now);
    return now;
}

std::string GetScheduleFilePath()
{
    return Paths::AppendPath(ExpandPathMacros(GetScheduleFolder()), "pellwk.sch");
}

ScheduleEvent* NewScheduleEvent(const char* groupList, const char* searchText, const char* filterText)
{
    return NewScheduleEventAt(groupList, searchText, filterText, GetScheduleNow());
}

ScheduleEventList* ReadSchedEventList(const std::string& path, DataFileStatus* status)
{
    *status = DataFileStatus::Absent;
    if (path.empty())
        return nullptr;
    std::vector<uint8_t> bytes;
    *status = ReadFileBytes(path, bytes);
    if (*status == DataFileStatus::Absent)
        return nullptr;
    if (*status == DataFileStatus::Unreadable) {
        ErrorLogPrintf("%T ReadSchedEventList(): \"%s\" could not be read; it is left as it is\n", path.c_str());
        return nullptr;
    }
    // This is the parser's overload, working on bytes alone. Whatever its verdict, the list it
    // built is returned below, so the caller must look at the status as well as the pointer.
    ScheduleParseResult parsed = ReadSchedEventList(bytes.data(), bytes.size());
    switch (parsed.status) {
    case ScheduleParseStatus::Read:
        break;
    case ScheduleParseStatus::BadMagic:
        ErrorLog("The schedule file seems to be corrupted", "ReadSchedEventList");
        *status = DataFileStatus::Damaged;
        break;
    case ScheduleParseStatus::TooNew:
        ErrorLog("The schedule file is incompatible with this version", "ReadSchedEventList()");
        *status = DataFileStatus::Damaged;
        break;
    case ScheduleParseStatus::Damaged:
        ErrorLog("The schedule file is damaged after its last whole event; the events before it were loaded",
                 "ReadSchedEventList()");
        *status = DataFileStatus::Damaged;
        break;
    case ScheduleParseStatus::NoMemory:
        if (parsed.list)
            ErrorLog("Not enough memory to load all events", "ReadSchedEvent()");
        else
            ErrorLog("Could not create a schedule", "ReadSchedEventList");
        // What could not be loaded is still in the file: it must not be saved over.
        *status = DataFileStatus::Damaged;
        break;
    }
    return parsed.list;
}

bool WriteSchedEventList(const ScheduleEventList* list, const std::string& path)
{
    if (!list || path.empty())
        return false;
    // The whole image is built in memory before the file is touched. The callback then reports a
    // short write as a failure.
    std::vector<uint8_t> bytes = WriteSchedEventList(list);
    bool ok = SafeSave(path, [&bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
    if (!ok)
        ErrorLog("Failed to open/create schedule file", "WriteSchedEventList()");
    return ok;
}

DataFileStatus ReloadSchedule()
{
    FreeScheduleEventList(g_Schedule);
    g_Schedule = nullptr;
    DataFileStatus status = DataFileStatus::Absent;
    g_Schedule = ReadSchedEventList(GetScheduleFilePath(), &status);
    // An absent file does not set the flag, since there is nothing on disk to protect.
    gFileKeptAside = status == DataFileStatus::Damaged || status == DataFileStatus::Unreadable;
    if (!g_Schedule)
        g_Schedule = CreateScheduleEventList();
    return status;
}

void LoadSchedule()
{
    if (g_Schedule)
        return;
    ReloadSchedule();
}

bool ScheduleFileKeptAside()
{
    return gFileKeptAside;
}

bool StoreSchedule()
{
    if (!g_Schedule)
        return false;
    const std::string path = GetScheduleFilePath();
    // The flag is cleared only once the move has worked, so after a failed move the next save
    // tries it again before writing.
    if (gFileKeptAside) {
        if (!MoveUnreadableFileAside(path, "could not be read whole when it was loaded", "StoreSchedule()"))
            return false;
        gFileKeptAside = false;
    }
    return WriteSchedEventList(g_Schedule, path);
}

void SaveSchedule()
{
    if (!g_Schedule)
        return;
    if (!gFileKeptAside)
        WriteSchedEventList(g_Schedule, GetScheduleFilePath());
    // The list is freed whether or not it was written; a later LoadSchedule starts again from the
    // file.
    FreeScheduleEventList(g_Schedule);
    g_Schedule = nullptr;
}

ScheduleEvent* GetDueScheduleEvent()
{
    if (!g_Schedule)
        return nullptr;
    return PickDueScheduleEvent(g_Schedule, GetSchedLoop() != 0, GetScheduleNow());
}
