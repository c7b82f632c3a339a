#pragma once
// Scheduled downloads: the event record, the list the program keeps them in, the binary
// form of "pellwk.sch" (read for every version the program ever wrote, written in the
// newest) and the test whether an event is due. Plain C++ over byte buffers and a clock
// value handed in, so the same code runs under the sanitizers and fuzzers; the file, the
// settings and the real clock are the Win32 side's business (dialogs/scheduler/Schedule).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The layout of a Win32 SYSTEMTIME (eight 16-bit fields): the file stores exactly that.
struct ScheduleTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

constexpr uint32_t kScheduleOnce = 8;
constexpr uint32_t kScheduleDaily = 9;

constexpr uint32_t kScheduleFileMagic = 0x08969EAC;
constexpr uint32_t kScheduleEventMagic = 0x7E5F892E;
constexpr uint32_t kScheduleFileVersion = 6;
constexpr size_t kScheduleHeaderSize = 12;

// Starting points of the search an event opens.
constexpr uint32_t kScheduleStartNew = 0;
constexpr uint32_t kScheduleStartAll = 1;
constexpr uint32_t kScheduleStartLast = 2;
constexpr uint32_t kScheduleStartLastNew = 3;

struct ScheduleEvent {
    uint32_t flags = 1;
    uint32_t type = kScheduleOnce;
    ScheduleTime scheduledTime;
    ScheduleTime lastRun;
    // Owned (malloc) texts; null for none.
    char* groupList = nullptr;
    char* searchText = nullptr;
    char* filterText = nullptr;
    uint32_t startingPoint = kScheduleStartNew;
    int64_t lastCount = 300;
    int64_t lastNewCount = 300;
    uint32_t timeLimit = 0; // seconds, 0 = none
    uint32_t loop = 0;
    uint32_t hangUp = 1;
    ScheduleEvent* next = nullptr;
    ScheduleEvent* prev = nullptr;
};

struct ScheduleEventList {
    ScheduleEvent* first = nullptr;
    ScheduleEvent* last = nullptr;
    int count = 0;
};

// ---- events and lists ----
// A new event with copies of the texts (null or "" gives none), scheduled at now, last run
// 1900-01-01 01:00, and the defaults of the record above. Null when out of memory.
ScheduleEvent* NewScheduleEventAt(const char* groupList, const char* searchText, const char* filterText,
                                  const ScheduleTime& now);
// Replaces *field with a copy of text (null or "" gives none); false when out of memory.
bool SetScheduleText(char** field, const char* text);
ScheduleEventList* CreateScheduleEventList();
void AppendScheduleEvent(ScheduleEventList* list, ScheduleEvent* event);
// Unlinks the event (not freed); returns the event that followed it.
ScheduleEvent* RemoveScheduleEvent(ScheduleEventList* list, ScheduleEvent* event);
void FreeScheduleEvent(ScheduleEvent* event);
void FreeScheduleEventList(ScheduleEventList* list);

// ---- the file's bytes ----
// A cursor over the bytes of a schedule file.
struct ScheduleReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t Left() const { return size - pos; }
};

enum class SchedRecordResult {
    None,     // no record here (the end of the bytes, or no event magic): nothing consumed
    Whole,    // one complete record
    CutShort, // the bytes ended inside the record, a string claimed more bytes than are left, or a
              // text held a NUL byte;
              // the missing numbers read as 0 and the missing strings as none
    NoMemory, // the event could not be made
};

// One record of a file of that version. *out receives the event for Whole and CutShort.
SchedRecordResult ReadSchedEvent(ScheduleReader& in, uint32_t version, ScheduleEvent** out);

enum class ScheduleParseStatus {
    Read,       // every byte read
    BadMagic,   // not a schedule file (also one too short for its header)
    TooNew,     // a version above the newest this program reads
    Damaged,    // the events before the damage were read; a record was cut short, or bytes follow
                // the last record that are not an event
    NoMemory,   // the list or an event could not be made; the events before it were read
};

struct ScheduleParseResult {
    ScheduleParseStatus status = ScheduleParseStatus::BadMagic;
    uint32_t version = 0;
    ScheduleEventList* list = nullptr; // null for BadMagic and TooNew (and no memory for the list)
};

// The whole content of a schedule file.
ScheduleParseResult ReadSchedEventList(const uint8_t* data, size_t size);

// The record of one event in the newest version (counts as decimal text).
void WriteSchedEvent(std::vector<uint8_t>& out, const ScheduleEvent& event);
// The header with the list's count, then every event in list order. A null list gives
// the header with count 0.
std::vector<uint8_t> WriteSchedEventList(const ScheduleEventList* list);

// ---- due test ----
// True when now's hour and minute are those of time.
bool IsScheduleTimeNow(const ScheduleTime& time, const ScheduleTime& now);
// Once events run on their month and day, daily events every day, each at most once a day
// (the last run's month and day are compared, never the year), during the scheduled minute.
bool IsScheduleEventDue(const ScheduleEvent* event, const ScheduleTime& now);
// A last run the editor cleared (month 0) or any other date that cannot be.
bool IsValidScheduleDate(const ScheduleTime& time);
// -1, 0, 1 by date and time (the day of the week is not compared).
int CompareScheduleTimes(const ScheduleTime& a, const ScheduleTime& b);
// continuous off: the first due event in list order. On: start times are ignored; the event
// that ran longest ago among those whose last run is not later than now, an invalid last
// run first (the first such in list order), ties in list order. Null when none.
ScheduleEvent* PickDueScheduleEvent(const ScheduleEventList* list, bool continuous, const ScheduleTime& now);

// True for a name that can only mean a file inside the group-list folder: not empty, no
// folder separator, drive or stream colon, not "." or "..", and not a device name ("CON.lst",
// "COM1"), which would open a port or the console instead of a list. The schedule file is
// data anyone may have handed over; its names must not steer a session to other files.
bool IsPlainScheduleFileName(const char* name);

// (hours x 60 + minutes) x 60 seconds, saturated at the largest 32-bit value.
uint32_t ScheduleTimeLimitSeconds(uint64_t hours, uint64_t minutes);
