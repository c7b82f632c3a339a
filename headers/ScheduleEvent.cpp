/*
 * Turns the bytes of a schedule file into a linked list of events and back, edits that list, and
 * decides which event should run at a given clock value. ReadSchedEventList checks the header,
 * then calls ReadSchedEvent record by record over one shared ScheduleReader, whose position moves
 * forward as the small readers succeed; WriteSchedEventList walks the list the other way into a
 * byte vector. The list owns its events and each event owns its three malloc'ed texts, so both are
 * released through the free functions here. PickDueScheduleEvent reads the list without changing
 * it: recording a run in lastRun is left to the caller, and the next pick depends on it.
 */
#include "headers/ScheduleEvent.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Paths.h"
#include "headers/ArticleRange.h"

namespace {

// The buffer comes from malloc, so it must go back through free, as SetScheduleText and
// FreeScheduleEvent do, and never through delete.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Little-endian whatever the machine's own order or the alignment of the data: bytes 01 02 00 00
// give 513. With fewer than 4 bytes left, neither the value nor the position changes, so a missing
// number keeps what the caller put there beforehand.
bool ReadU32(ScheduleReader& in, uint32_t& value)
{
    if (in.Left() < 4)
        return false;
    const uint8_t* p = in.data + in.pos;
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    in.pos += 4;
    return true;
}

// Taken whole or not at all: with 15 bytes left the time keeps its old fields. Each field is two
// bytes, low byte first, so D0 07 as the year is 2000.
bool ReadTime(ScheduleReader& in, ScheduleTime& time)
{
    if (in.Left() < 16)
        return false;
    uint16_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = static_cast<uint16_t>(in.data[in.pos + 2 * i] | in.data[in.pos + 2 * i + 1] << 8);
    in.pos += 16;
    time.wYear = v[0];
    time.wMonth = v[1];
    time.wDayOfWeek = v[2];
    time.wDay = v[3];
    time.wHour = v[4];
    time.wMinute = v[5];
    time.wSecond = v[6];
    time.wMilliseconds = v[7];
    return true;
}

// Short covers a length or text that cannot be taken from the bytes; NoMemory is kept apart
// because the bytes were good and the file must not be reported as damaged.
enum class TextRead { Ok, Short, NoMemory };

// A length larger than what is left is refused before anything is allocated: a damaged
// length must not ask for gigabytes. The reader is then put at the end, as for a text
// holding a NUL byte.
TextRead ReadText(ScheduleReader& in, std::string* raw, char** text)
{
    uint32_t length = 0;
    if (!ReadU32(in, length))
        return TextRead::Short;
    // Compared with what is left rather than added to the position, so a huge length cannot wrap
    // around and pass.
    if (length > in.Left()) {
        in.pos = in.size;
        return TextRead::Short;
    }
    const char* bytes = reinterpret_cast<const char*>(in.data + in.pos);
    // The texts are kept as C strings: a NUL inside one (never written, so damage) would cut
    // it short in memory, and the next save would drop the rest without a word.
    if (text && length && std::memchr(bytes, 0, length)) {
        in.pos = in.size;
        return TextRead::Short;
    }
    in.pos += length;
    if (raw)
        raw->assign(bytes, length);
    // An empty text leaves *text as it was, which is null in a fresh event, so "none" and "" are
    // the same thing after loading.
    if (text && length) {
        *text = CopyText(bytes, length);
        if (!*text)
            return TextRead::NoMemory;
    }
    return TextRead::Ok;
}

// Mirror of ReadU32, lowest byte first: 300 (0x12C) becomes 2C 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTime(std::vector<uint8_t>& out, const ScheduleTime& t)
{
    const uint16_t v[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (uint16_t x : v) {
        out.push_back(static_cast<uint8_t>(x));
        out.push_back(static_cast<uint8_t>(x >> 8));
    }
}

// A null text is written as length 0 with no bytes after it, which ReadText turns back into null.
void PutText(std::vector<uint8_t>& out, const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    PutU32(out, static_cast<uint32_t>(length));
    out.insert(out.end(), text, text + length);
}

int64_t ParseCount(const std::string& text)
{
    ArticleNumber n;
    n.Parse(text.c_str());
    return static_cast<int64_t>(n.Value());
}

} // namespace

bool SetScheduleText(char** field, const char* text)
{
    // The copy is made before the old text is freed, so a failed allocation leaves the field
    // intact and text may even point into the field being replaced. *field must be null or
    // malloc'ed.
    char* copy = nullptr;
    if (text && *text) {
        copy = CopyText(text, std::strlen(text));
        if (!copy)
            return false;
    }
    std::free(*field);
    *field = copy;
    return true;
}

ScheduleEvent* NewScheduleEventAt(const char* groupList, const char* searchText, const char* filterText,
                                  const ScheduleTime& now)
{
    auto* event = new (std::nothrow) ScheduleEvent;
    if (!event)
        return nullptr;
    // The texts not reached when one copy fails are still null from the record's defaults, so the
    // half-built event can be freed like a full one.
    if (!SetScheduleText(&event->groupList, groupList) || !SetScheduleText(&event->searchText, searchText) ||
        !SetScheduleText(&event->filterText, filterText)) {
        FreeScheduleEvent(event);
        return nullptr;
    }
    event->scheduledTime = now;
    // Seconds play no part in IsScheduleTimeNow; the time is kept to the minute.
    event->scheduledTime.wSecond = 0;
    event->scheduledTime.wMilliseconds = 0;
    // A valid but very old date, so that in continuous mode a new event is picked ahead of those
    // that have run since.
    event->lastRun = ScheduleTime{};
    event->lastRun.wYear = 1900;
    event->lastRun.wMonth = 1;
    event->lastRun.wDay = 1;
    event->lastRun.wHour = 1;
    return event;
}

ScheduleEventList* CreateScheduleEventList()
{
    return new (std::nothrow) ScheduleEventList;
}

// Takes over both links, so the event must not be in a list at the time. In an empty list it
// becomes first and last at once.
void AppendScheduleEvent(ScheduleEventList* list, ScheduleEvent* event)
{
    if (!list || !event)
        return;
    event->next = nullptr;
    event->prev = list->last;
    if (list->last)
        list->last->next = event;
    else
        list->first = event;
    list->last = event;
    ++list->count;
}

// The event must belong to this list: with no neighbours, its removal overwrites the list's own
// first and last. The returned successor lets a caller go on walking after the removal; it is null
// when the last event was removed.
ScheduleEvent* RemoveScheduleEvent(ScheduleEventList* list, ScheduleEvent* event)
{
    if (!list || !event)
        return nullptr;
    ScheduleEvent* after = event->next;
    if (event->prev)
        event->prev->next = after;
    else
        list->first = after;
    if (after)
        after->prev = event->prev;
    else
        list->last = event->prev;
    event->next = event->prev = nullptr;
    --list->count;
    return after;
}

void FreeScheduleEvent(ScheduleEvent* event)
{
    if (!event)
        return;
    std::free(event->groupList);
    std::free(event->searchText);
    std::free(event->filterText);
    delete event;
}

void FreeScheduleEventList(ScheduleEventList* list)
{
    if (!list)
        return;
    for (ScheduleEvent* e = list->first; e;) {
        // Read before the event is freed, as the link lives inside it.
        ScheduleEvent* next = e->next;
        FreeScheduleEvent(e);
        e = next;
    }
    delete list;
}

SchedRecordResult ReadSchedEvent(ScheduleReader& in, uint32_t version, ScheduleEvent** out)
{
    *out = nullptr;
    if (in.Left() < 4)
        return SchedRecordResult::None;
    // The magic is read through a copy of the cursor, so a result of None leaves the caller's
    // position where it was, and ReadSchedEventList can tell leftover bytes from a clean end.
    ScheduleReader probe = in;
    uint32_t magic = 0;
    ReadU32(probe, magic);
    if (magic != kScheduleEventMagic)
        return SchedRecordResult::None;
    in = probe;

    auto* event = new (std::nothrow) ScheduleEvent;
    if (!event)
        return SchedRecordResult::NoMemory;
    // Whatever the record does not reach reads as 0 or none, the defaults included.
    *event = ScheduleEvent{};
    // The struct's own defaults are not zero (300 for the counts, 1 for hangUp and flags,
    // kScheduleOnce for the type), so they are cleared by hand.
    event->lastCount = event->lastNewCount = 0;
    event->hangUp = 0;
    event->flags = 0;
    event->type = 0;

    // Hands the event over for whole and cut-short records alike. A last run with month or day 0
    // is lifted to 1, so a record cut before its times still gets month 1, day 1.
    auto finish = [&](SchedRecordResult r) {
        if (event->lastRun.wMonth == 0)
            event->lastRun.wMonth = 1;
        if (event->lastRun.wDay == 0)
            event->lastRun.wDay = 1;
        *out = event;
        return r;
    };
    // Gives 1 for a text read, 0 for a cut record and -1 when out of memory. After -1 the event is
    // already freed, so finish, which writes to it, must not be called.
    auto text = [&](char** field) -> int {
        TextRead t = ReadText(in, nullptr, field);
        if (t == TextRead::NoMemory) {
            FreeScheduleEvent(event);
            event = nullptr;
            return -1;
        }
        return t == TextRead::Ok ? 1 : 0;
    };

    if (!ReadU32(in, event->type) || !ReadU32(in, event->flags) || !ReadTime(in, event->lastRun) ||
        !ReadTime(in, event->scheduledTime))
        return finish(SchedRecordResult::CutShort);
    for (char** field : {&event->groupList, &event->searchText, &event->filterText}) {
        int r = text(field);
        if (r < 0)
            return SchedRecordResult::NoMemory;
        if (r == 0)
            return finish(SchedRecordResult::CutShort);
    }

    // Fields the older versions did not have take their defaults.
    event->lastCount = event->lastNewCount = 300;
    // These values stand for a version 1 record, which ends after the three texts. Later versions
    // add to the tail: 2 the starting point and one count, 3 the second count, 4 the time limit, 5
    // loop and hangUp, and 6 turns both counts into text.
    event->hangUp = 1;
    if (version >= 2) {
        // Back to 0, because from here on the fields are expected in the file, and one lost to a
        // cut must read as 0 rather than as a default.
        event->lastCount = event->lastNewCount = 0;
        event->hangUp = 0;
        if (!ReadU32(in, event->startingPoint))
            return finish(SchedRecordResult::CutShort);
        if (version >= 6) {
            std::string digits;
            if (ReadText(in, &digits, nullptr) != TextRead::Ok)
                return finish(SchedRecordResult::CutShort);
            event->lastCount = ParseCount(digits);
            if (ReadText(in, &digits, nullptr) != TextRead::Ok)
                return finish(SchedRecordResult::CutShort);
            event->lastNewCount = ParseCount(digits);
        } else {
            uint32_t count = 0;
            if (!ReadU32(in, count))
                return finish(SchedRecordResult::CutShort);
            // Goes through a signed 32-bit type so the sign survives the widening: FF FF FF FF
            // becomes -1, not 4294967295.
            event->lastCount = static_cast<int32_t>(count);
            if (version >= 3) {
                if (!ReadU32(in, count))
                    return finish(SchedRecordResult::CutShort);
                event->lastNewCount = static_cast<int32_t>(count);
            } else {
                event->lastNewCount = 300;
            }
        }
        if (version < 5)
            event->hangUp = 1;
        if (version >= 4 && !ReadU32(in, event->timeLimit))
            return finish(SchedRecordResult::CutShort);
        if (version >= 5 && (!ReadU32(in, event->loop) || !ReadU32(in, event->hangUp)))
            return finish(SchedRecordResult::CutShort);
    }
    return finish(SchedRecordResult::Whole);
}

ScheduleParseResult ReadSchedEventList(const uint8_t* data, size_t size)
{
    ScheduleParseResult result;
    ScheduleReader in{data, size, 0};
    uint32_t magic = 0, version = 0, count = 0;
    // The count has to be present but does not steer the loop below, which goes by the records
    // themselves.
    if (!ReadU32(in, magic) || magic != kScheduleFileMagic || !ReadU32(in, version) || !ReadU32(in, count)) {
        result.status = ScheduleParseStatus::BadMagic;
        return result;
    }
    result.version = version;
    if (version > kScheduleFileVersion) {
        result.status = ScheduleParseStatus::TooNew;
        return result;
    }
    result.list = CreateScheduleEventList();
    if (!result.list) {
        result.status = ScheduleParseStatus::NoMemory;
        return result;
    }
    result.status = ScheduleParseStatus::Read;
    // Ends for certain, since a whole record consumes at least its magic. A cut-short event is
    // still appended, so what could be read of it is kept along with the Damaged status.
    for (;;) {
        ScheduleEvent* event = nullptr;
        SchedRecordResult r = ReadSchedEvent(in, version, &event);
        if (event)
            AppendScheduleEvent(result.list, event);
        if (r == SchedRecordResult::Whole)
            continue;
        if (r == SchedRecordResult::NoMemory)
            result.status = ScheduleParseStatus::NoMemory;
        else if (r == SchedRecordResult::CutShort || in.Left() != 0)
            // Bytes that are no event would be lost at the next save: the file is not whole.
            result.status = ScheduleParseStatus::Damaged;
        break;
    }
    return result;
}

// The order of the fields must stay that of ReadSchedEvent's version 6 path; a field added here
// needs a new file version and a branch there.
void WriteSchedEvent(std::vector<uint8_t>& out, const ScheduleEvent& event)
{
    PutU32(out, kScheduleEventMagic);
    PutU32(out, event.type);
    PutU32(out, event.flags);
    PutTime(out, event.lastRun);
    PutTime(out, event.scheduledTime);
    PutText(out, event.groupList);
    PutText(out, event.searchText);
    PutText(out, event.filterText);
    PutU32(out, event.startingPoint);
    PutText(out, ArticleNumber(static_cast<uint64_t>(event.lastCount)).ToString().c_str());
    PutText(out, ArticleNumber(static_cast<uint64_t>(event.lastNewCount)).ToString().c_str());
    PutU32(out, event.timeLimit);
    PutU32(out, event.loop);
    PutU32(out, event.hangUp);
}

std::vector<uint8_t> WriteSchedEventList(const ScheduleEventList* list)
{
    std::vector<uint8_t> out;
    PutU32(out, kScheduleFileMagic);
    PutU32(out, kScheduleFileVersion);
    PutU32(out, list ? static_cast<uint32_t>(list->count) : 0);
    if (list)
        for (const ScheduleEvent* e = list->first; e; e = e->next)
            WriteSchedEvent(out, *e);
    return out;
}

bool IsScheduleTimeNow(const ScheduleTime& time, const ScheduleTime& now)
{
    return time.wHour == now.wHour && time.wMinute == now.wMinute;
}

// A once event set for 5 March 08:30 and last run on 4 March is due from 08:30:00 to 08:30:59 on
// the 5th. Until the caller stores that day in lastRun, each call within the minute answers true
// again.
bool IsScheduleEventDue(const ScheduleEvent* event, const ScheduleTime& now)
{
    if (!event)
        return false;
    if (event->type != kScheduleOnce && event->type != kScheduleDaily)
        return false;
    if (event->lastRun.wMonth == now.wMonth && event->lastRun.wDay == now.wDay)
        return false;
    if (event->type == kScheduleOnce &&
        (event->scheduledTime.wMonth != now.wMonth || event->scheduledTime.wDay != now.wDay))
        return false;
    return IsScheduleTimeNow(event->scheduledTime, now);
}

// The year and the day of the week are not looked at, so a last run loaded as zeros and lifted to
// month 1, day 1 passes, and is then ordered by its year 0.
bool IsValidScheduleDate(const ScheduleTime& t)
{
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 && t.wHour <= 23 && t.wMinute <= 59 &&
           t.wSecond <= 59 && t.wMilliseconds <= 999;
}

int CompareScheduleTimes(const ScheduleTime& a, const ScheduleTime& b)
{
    // Most significant field first, so the first difference decides: 2000-12-31 is before
    // 2001-01-01 whatever the later fields hold.
    const uint16_t x[7] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
    const uint16_t y[7] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
    for (int i = 0; i < 7; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

ScheduleEvent* PickDueScheduleEvent(const ScheduleEventList* list, bool continuous, const ScheduleTime& now)
{
    if (!list)
        return nullptr;
    if (!continuous) {
        for (ScheduleEvent* e = list->first; e; e = e->next)
            if (IsScheduleEventDue(e, now))
                return e;
        return nullptr;
    }
    ScheduleEvent* best = nullptr;
    for (ScheduleEvent* e = list->first; e; e = e->next) {
        if (!IsValidScheduleDate(e->lastRun))
            return e; // earlier than any valid date, and the first such in list order
        // A last run in the future, as after the clock was set back, keeps the event out until the
        // clock has caught up.
        if (CompareScheduleTimes(e->lastRun, now) > 0)
            continue;
        // Strictly earlier, so of two events with the same last run the one nearer the front of
        // the list stays.
        if (!best || CompareScheduleTimes(e->lastRun, best->lastRun) < 0)
            best = e;
    }
    return best;
}

bool IsPlainScheduleFileName(const char* name)
{
    if (!name || !*name)
        return false;
    // Refused only as the whole name; dots within a longer name such as "a..lst" pass this test.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            return false;
    return !Paths::IsDeviceName(name, std::strlen(name));
}

uint32_t ScheduleTimeLimitSeconds(uint64_t hours, uint64_t minutes)
{
    const uint64_t cap = 0xFFFFFFFFull;
    // Each step stays far below 2^64 once its input is capped.
    if (hours > cap || minutes > cap)
        return static_cast<uint32_t>(cap);
    // 1 hour 30 minutes gives 5400. 1193046 hours 28 minutes still fits with 4294967280, while
    // 1193047 hours is held at 4294967295. Zero for both gives 0, which the event record takes as
    // no limit.
    uint64_t total = (hours * 60 + minutes) * 60;
    return static_cast<uint32_t>(total > cap ? cap : total);
}
