// Schedule records built byte by byte from the file's layout (not with the writer under
// test): every version's fields and defaults, damaged files, the newest form written back,
// and the due test with a fixed clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "headers/ScheduleEvent.h"
#include "support/ScheduleBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Builder = pwtest::ScheduleBytes;

// The list in the result belongs to the caller, so a test that expects one hands it to a
// ListHolder.
ScheduleParseResult Parse(const Bytes& b)
{
    return ReadSchedEventList(b.data(), b.size());
}

ScheduleTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s = 0)
{
    ScheduleTime t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

// Frees the list when the test body ends, including the early return a failed ASSERT makes. The
// holder is built before the status is checked for that reason. It owns the list and the events
// appended to it, so a list must not be given to two holders.
struct ListHolder {
    ScheduleEventList* list;
    explicit ListHolder(ScheduleEventList* l) : list(l) {}
    ~ListHolder() { FreeScheduleEventList(list); }
};

TEST(ScheduleFileTest, HeaderOnlyIsAnEmptyScheduleAndAnEmptyScheduleWritesTheHeader)
{
    ScheduleParseResult r = Parse(Builder().Header(6, 0).b);
    ListHolder h(r.list);
    EXPECT_EQ(r.status, ScheduleParseStatus::Read);
    ASSERT_NE(r.list, nullptr);
    EXPECT_EQ(r.list->count, 0);
    EXPECT_EQ(WriteSchedEventList(r.list), Builder().Header(6, 0).b);
    // The header is three 4-byte numbers, the magic, the version and the event count, and 3 * 4 =
    // 12.
    EXPECT_EQ(WriteSchedEventList(r.list).size(), 12u);
}

TEST(ScheduleFileTest, VersionOneTakesTheDefaultsAndIsWrittenAsVersionSix)
{
    Bytes file = Builder().Header(1, 1).Common().b;
    ScheduleParseResult r = Parse(file);
    ListHolder h(r.list);
    ASSERT_EQ(r.status, ScheduleParseStatus::Read);
    ASSERT_EQ(r.list->count, 1);
    const ScheduleEvent& e = *r.list->first;
    EXPECT_EQ(e.type, 9u);
    EXPECT_EQ(e.flags, 1u);
    EXPECT_EQ(e.lastRun.wYear, 2024);
    EXPECT_EQ(e.scheduledTime.wHour, 22);
    EXPECT_STREQ(e.groupList, "a.lst");
    EXPECT_STREQ(e.searchText, "(.jpg)");
    EXPECT_EQ(e.filterText, nullptr); // length 0 stands for none
    // A version 1 record ends after the common part, so this and the values below are defaults set
    // by the reader. Both counts start at 300 and hangUp at 1, the others at 0.
    EXPECT_EQ(e.startingPoint, 0u);
    EXPECT_EQ(e.lastCount, 300);
    EXPECT_EQ(e.lastNewCount, 300);
    EXPECT_EQ(e.timeLimit, 0u);
    EXPECT_EQ(e.loop, 0u);
    EXPECT_EQ(e.hangUp, 1u);
    // After the common part, version 6 holds the starting point, the two counts as text, the time
    // limit, loop and hangUp. The defaults are therefore written out, and the next read no longer
    // depends on them.
    Bytes expected = Builder().Header(6, 1).Common().U32(0).Str("300").Str("300").U32(0).U32(0).U32(1).b;
    EXPECT_EQ(WriteSchedEventList(r.list), expected);
}

TEST(ScheduleFileTest, EveryVersionReadsItsFields)
{
    // The tail is what a version stores after the common part. The numbers are the values expected
    // after the read, whether they come from the tail or from a default.
    struct Case {
        uint32_t version;
        Bytes tail;
        int64_t lastCount, lastNewCount;
        uint32_t timeLimit, loop, hangUp;
    };
    // Each version adds fields at the end, and those it lacks keep their defaults. Version 2
    // stores only the first count, and 0xFFFFFFFF is read as signed, giving -1 while the second
    // stays 300. Version 6 stores counts as text and reads the leading digits: "12x" gives 12,
    // while "x9" and an empty text give 0, not 300.
    const Case cases[] = {
        {0, {}, 300, 300, 0, 0, 1},
        {2, Builder().U32(2).U32(0xFFFFFFFF).b, -1, 300, 0, 0, 1},
        {3, Builder().U32(2).U32(40).U32(50).b, 40, 50, 0, 0, 1},
        {4, Builder().U32(2).U32(40).U32(50).U32(3600).b, 40, 50, 3600, 0, 1},
        {5, Builder().U32(2).U32(40).U32(50).U32(60).U32(1).U32(0).b, 40, 50, 60, 1, 0},
        {6, Builder().U32(2).Str("1500").Str("").U32(60).U32(1).U32(0).b, 1500, 0, 60, 1, 0},
        {6, Builder().U32(2).Str("12x").Str("x9").U32(0).U32(0).U32(1).b, 12, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Builder b;
        b.Header(c.version).Common();
        b.b.insert(b.b.end(), c.tail.begin(), c.tail.end());
        ScheduleParseResult r = Parse(b.b);
        ListHolder h(r.list);
        ASSERT_EQ(r.status, ScheduleParseStatus::Read);
        ASSERT_EQ(r.list->count, 1);
        const ScheduleEvent& e = *r.list->first;
        EXPECT_EQ(e.lastCount, c.lastCount);
        EXPECT_EQ(e.lastNewCount, c.lastNewCount);
        EXPECT_EQ(e.timeLimit, c.timeLimit);
        EXPECT_EQ(e.loop, c.loop);
        EXPECT_EQ(e.hangUp, c.hangUp);
    }
}

TEST(ScheduleFileTest, LastRunWithoutMonthOrDayReadsAsOne)
{
    // The record is spelled out because its first time, the last run, has month 0 and day 0. The
    // numbers before it are the record marker, type 8 and flags 1; the second time is the
    // scheduled one.
    Bytes file = Builder().Header(6).U32(0x7E5F892E).U32(8).U32(1).Time(2024, 0, 0, 1, 0).Time(2024, 3, 5, 10, 0)
                     .Str("").Str("").Str("").U32(0).Str("1").Str("2").U32(0).U32(0).U32(1).b;
    ScheduleParseResult r = Parse(file);
    ListHolder h(r.list);
    ASSERT_EQ(r.status, ScheduleParseStatus::Read);
    EXPECT_EQ(r.list->first->lastRun.wMonth, 1);
    EXPECT_EQ(r.list->first->lastRun.wDay, 1);
    EXPECT_EQ(r.list->first->groupList, nullptr);
}

TEST(ScheduleFileTest, DamagedFilesKeepTheEventsBeforeTheDamage)
{
    // One good version 6 record. Its count of 7 differs from the default 300, so finding 7 later
    // proves that this record was really read and survived the damage behind it.
    Bytes whole = Builder().Header(6).Common().U32(0).Str("7").Str("8").U32(0).U32(0).U32(1).b;
    struct Case {
        const char* what;
        Bytes file;
        int events;
        ScheduleParseStatus status;
    };
    Bytes cutInTime = whole;
    // The record marker 0x7E5F892E, low byte first, then type 9, then two of the four bytes of the
    // flags. The marker is complete, so the reader has already begun a second event when the data
    // runs out.
    cutInTime.insert(cutInTime.end(), {0x2E, 0x89, 0x5F, 0x7E, 9, 0, 0, 0, 1, 0});
    Bytes pastEnd = whole;
    {
        Builder b;
        // The marker, type and flags take 4 bytes each and the two times 16 each, so 44 bytes stay
        // and the group list's own length is dropped to make room for a false one.
        b.Common(9, "").b.resize(4 + 4 + 4 + 16 + 16); // up to the group list
        // A length of 0xFFFFFFF0 with a single byte behind it. Added to an offset in 32 bits it
        // would wrap to a small number and seem to fit, so the length has to be compared with the
        // bytes that are left.
        b.U32(0xFFFFFFF0).Str("x");
        pastEnd.insert(pastEnd.end(), b.b.begin(), b.b.end());
    }
    Bytes tail = whole;
    // The first four bytes are not the record marker, so no second event is started. The two bytes
    // of the next case are too few to hold a marker and give the same result.
    tail.insert(tail.end(), {1, 2, 3, 4, 5});
    Bytes shortTail = whole;
    shortTail.insert(shortTail.end(), {0x2E, 0x89});
    // No writer ever stores a NUL inside a text: one there is damage, and reading the text
    // only up to it would let the next save drop the bytes after it without a word.
    Bytes nulInText = whole;
    {
        // The length 7 is passed because a std::string made from the bare literal would stop at
        // the NUL and hold just "a".
        Bytes b = Builder().Common(9, std::string("a\0b.lst", 7)).b;
        nulInText.insert(nulInText.end(), b.begin(), b.end());
    }
    const Case cases[] = {
        {"whole", whole, 1, ScheduleParseStatus::Read},
        {"cut inside a number", cutInTime, 2, ScheduleParseStatus::Damaged},
        {"string longer than the file", pastEnd, 2, ScheduleParseStatus::Damaged},
        {"bytes after the last record", tail, 1, ScheduleParseStatus::Damaged},
        {"a few bytes after the last record", shortTail, 1, ScheduleParseStatus::Damaged},
        {"a NUL byte inside a text", nulInText, 2, ScheduleParseStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleParseResult r = Parse(c.file);
        ListHolder h(r.list);
        EXPECT_EQ(r.status, c.status);
        ASSERT_NE(r.list, nullptr);
        ASSERT_EQ(r.list->count, c.events);
        EXPECT_EQ(r.list->first->lastCount, 7);
        // The damaged record is kept with what was read before the damage. Its later fields are
        // zero or null and not the version defaults, so lastCount is 0 instead of 300 and hangUp 0
        // instead of 1.
        if (c.events == 2) {
            const ScheduleEvent& cut = *r.list->last;
            EXPECT_EQ(cut.type, 9u);
            EXPECT_EQ(cut.groupList, nullptr);
            EXPECT_EQ(cut.searchText, nullptr);
            EXPECT_EQ(cut.lastCount, 0);
            EXPECT_EQ(cut.hangUp, 0u);
        }
    }
}

TEST(ScheduleFileTest, NotAScheduleOrANewerOneGivesNoList)
{
    struct Case {
        Bytes file;
        ScheduleParseStatus status;
    };
    // The first magic is one above the right one, 0x08969EAC. The third file has the right magic
    // but ends inside the version, and such a short header counts as a bad magic too. Unlike
    // damage further on, these leave no list at all, not even an empty one.
    const Case cases[] = {
        {Builder().U32(0x08969EAD).U32(6).U32(0).b, ScheduleParseStatus::BadMagic},
        {Builder().Header(7).Common().b, ScheduleParseStatus::TooNew},
        {Bytes{0xAC, 0x9E, 0x96, 0x08, 6}, ScheduleParseStatus::BadMagic},
        {Bytes{}, ScheduleParseStatus::BadMagic},
    };
    for (const Case& c : cases) {
        ScheduleParseResult r = Parse(c.file);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.list, nullptr);
    }
}

TEST(ScheduleFileTest, WrittenListReadsBackTheSame)
{
    ScheduleEventList* list = CreateScheduleEventList();
    ListHolder h(list);
    ScheduleEvent* a = NewScheduleEventAt("x.lst", "one", "two", At(2025, 12, 31, 23, 59, 40));
    // Too large for 32 bits, which the text form of the counts in version 6 can still carry.
    a->lastCount = 5000000000LL;
    a->lastNewCount = 7;
    a->startingPoint = 3;
    a->timeLimit = 0xFFFFFFFF;
    a->loop = 1;
    a->hangUp = 0;
    AppendScheduleEvent(list, a);
    // A null text and an empty one are both stored with length 0, so both come back as null.
    AppendScheduleEvent(list, NewScheduleEventAt(nullptr, "", nullptr, At(2025, 1, 1, 0, 0)));
    Bytes bytes = WriteSchedEventList(list);
    ScheduleParseResult r = Parse(bytes);
    ListHolder h2(r.list);
    ASSERT_EQ(r.status, ScheduleParseStatus::Read);
    ASSERT_EQ(r.list->count, 2);
    const ScheduleEvent& b = *r.list->first;
    EXPECT_STREQ(b.groupList, "x.lst");
    EXPECT_EQ(b.scheduledTime.wSecond, 0); // a new event's second is 0
    // The test never sets lastRun: 1900 is the year a new event starts with.
    EXPECT_EQ(b.lastRun.wYear, 1900);
    EXPECT_EQ(b.lastCount, 5000000000LL);
    EXPECT_EQ(b.lastNewCount, 7);
    EXPECT_EQ(b.startingPoint, 3u);
    EXPECT_EQ(b.timeLimit, 0xFFFFFFFFu);
    EXPECT_EQ(b.loop, 1u);
    EXPECT_EQ(b.hangUp, 0u);
    EXPECT_EQ(r.list->last->groupList, nullptr);
    EXPECT_EQ(r.list->last->searchText, nullptr);
    // Writing the list that was read must give the same bytes, which also covers fields not
    // compared above.
    EXPECT_EQ(WriteSchedEventList(r.list), bytes);
}

TEST(ScheduleListTest, RemoveReturnsTheNextAndKeepsTheLinks)
{
    ScheduleEventList* list = CreateScheduleEventList();
    ListHolder h(list);
    ScheduleEvent* e[3];
    for (auto& p : e) {
        p = NewScheduleEventAt("a", "b", "c", At(2025, 1, 1, 0, 0));
        AppendScheduleEvent(list, p);
    }
    // Removing only unlinks the event and returns the one after it, so a loop can go on from
    // there. The caller then owns the removed event and has to free it, as the list no longer
    // will.
    EXPECT_EQ(RemoveScheduleEvent(list, e[1]), e[2]);
    FreeScheduleEvent(e[1]);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->first->next, e[2]);
    EXPECT_EQ(e[2]->prev, e[0]);
    // The last event has no successor, so the result is null, and the list's last pointer must
    // move back to e[0].
    EXPECT_EQ(RemoveScheduleEvent(list, e[2]), nullptr);
    FreeScheduleEvent(e[2]);
    EXPECT_EQ(list->last, e[0]);
    EXPECT_EQ(list->count, 1);
}

TEST(ScheduleDueTest, DailyOnceAndUnknownTypes)
{
    // These events live on the stack and are never appended to a list, so nothing here may free
    // them.
    ScheduleEvent daily;
    daily.type = kScheduleDaily;
    daily.scheduledTime = At(2024, 1, 1, 7, 30);
    daily.lastRun = At(2025, 6, 10, 7, 30);
    ScheduleEvent once;
    once.type = kScheduleOnce;
    // The year 2001 plays no part: a one-time event is matched by month, day, hour and minute, so
    // it is due in 2026 and in 2031 alike.
    once.scheduledTime = At(2001, 3, 5, 10, 0);
    once.lastRun = At(1900, 1, 1, 1, 0);
    ScheduleEvent onceRanOnMarch5 = once;
    // The last run is also compared without its year. A run on March 5, 2019 therefore keeps the
    // event from being due on March 5, 2026.
    onceRanOnMarch5.lastRun = At(2019, 3, 5, 10, 0);
    // Apart from the type, this event would be due as a daily one at 7:30, so only the unknown
    // type can be what holds it back.
    ScheduleEvent odd = daily;
    odd.type = 7;
    odd.lastRun = At(1900, 1, 1, 1, 0);
    struct Case {
        const char* what;
        const ScheduleEvent* event;
        ScheduleTime now;
        bool due;
    };
    // An event is due during its whole minute, from 7:30:00 to 7:30:59, and not before or after. A
    // daily event that already ran on the current day is not due again, even within that minute.
    const Case cases[] = {
        {"daily, ran today, same minute", &daily, At(2025, 6, 10, 7, 30, 59), false},
        {"daily, tomorrow before", &daily, At(2025, 6, 11, 7, 29, 59), false},
        {"daily, tomorrow at", &daily, At(2025, 6, 11, 7, 30, 0), true},
        {"daily, tomorrow end of minute", &daily, At(2025, 6, 11, 7, 30, 59), true},
        {"daily, tomorrow after", &daily, At(2025, 6, 11, 7, 31, 0), false},
        {"once, its day and minute", &once, At(2026, 3, 5, 10, 0, 0), true},
        {"once, another year", &once, At(2031, 3, 5, 10, 0, 59), true},
        {"once, minute after", &once, At(2026, 3, 5, 10, 1, 0), false},
        {"once, other day", &once, At(2026, 3, 6, 10, 0, 0), false},
        {"once, ran on a March 5", &onceRanOnMarch5, At(2026, 3, 5, 10, 0, 0), false},
        {"unknown type", &odd, At(2026, 3, 5, 7, 30, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScheduleEventDue(c.event, c.now), c.due) << c.what;
}

TEST(ScheduleDueTest, ListAndContinuousChoice)
{
    ScheduleEventList* list = CreateScheduleEventList();
    ListHolder h(list);
    // Type and last run are set after creation because NewScheduleEventAt takes neither. The list
    // owns the event; the returned pointer is for comparing and changing it.
    auto add = [&](uint32_t type, ScheduleTime at, ScheduleTime last) {
        ScheduleEvent* e = NewScheduleEventAt("a.lst", "", "", at);
        e->type = type;
        e->lastRun = last;
        AppendScheduleEvent(list, e);
        return e;
    };
    const ScheduleTime now = At(2025, 6, 10, 12, 0, 30);
    ScheduleEvent* notDue = add(kScheduleDaily, At(2025, 1, 1, 11, 0), At(2025, 6, 1, 11, 0));
    ScheduleEvent* dueA = add(kScheduleDaily, At(2025, 1, 1, 12, 0), At(2025, 6, 9, 12, 0));
    // Its last run, May 1, is the oldest of the three, against June 1 and June 9. It is also due
    // now, but stands behind dueA, so the two ways of choosing give different answers.
    ScheduleEvent* dueB = add(kScheduleOnce, At(2025, 6, 10, 12, 0), At(2025, 5, 1, 12, 0));
    EXPECT_EQ(PickDueScheduleEvent(list, false, now), dueA);
    EXPECT_EQ(PickDueScheduleEvent(nullptr, false, now), nullptr);

    // Continuous: the one that ran longest ago (start times ignored).
    EXPECT_EQ(PickDueScheduleEvent(list, true, now), dueB);
    // Equal last runs: the earlier in the list.
    notDue->lastRun = dueB->lastRun;
    EXPECT_EQ(PickDueScheduleEvent(list, true, now), notDue);
    // A last run in the future waits.
    notDue->lastRun = At(2025, 7, 1, 0, 0);
    EXPECT_EQ(PickDueScheduleEvent(list, true, now), dueB);
    // Saved in the editor (month 0): before every valid one; among several, list order.
    dueB->lastRun.wMonth = 0;
    // The rest of the date no longer counts once the month is 0: dueB still holds the older day,
    // May 1, yet dueA wins by its place in the list.
    dueA->lastRun.wMonth = 0;
    EXPECT_EQ(PickDueScheduleEvent(list, true, now), dueA);

    ScheduleEventList* empty = CreateScheduleEventList();
    ListHolder h2(empty);
    EXPECT_EQ(PickDueScheduleEvent(empty, true, now), nullptr);
}

TEST(ScheduleNamesTest, OnlyPlainFileNamesAndSaturatedTimeLimit)
{
    // Near misses that must pass: two dots inside a name are no path step, COM0 and com10 lie
    // outside the reserved COM1 to COM9, and "console" merely begins like CON.
    for (const char* ok : {"default.lst", "my list.lst", "a..b.lst", "COM0.lst", "console.lst", "com10.lst"})
        EXPECT_TRUE(IsPlainScheduleFileName(ok)) << ok;
    // Paths, drive prefixes and stream names could lead outside the folder or to other data.
    // Windows device names stay reserved in upper or lower case, with an extension, and with a
    // space before it.
    for (const char* bad : {"", "..", ".", "..\\x.lst", "../x.lst", "C:\\x.lst", "c:x.lst", "sub\\x.lst",
                            "x.lst:stream", "\\\\host\\share\\x.lst", "CON.lst", "con", "COM1", "lpt9.lst",
                            "nul .lst", "Aux.txt.lst", "CONOUT$.lst"})
        EXPECT_FALSE(IsPlainScheduleFileName(bad)) << bad;
    EXPECT_FALSE(IsPlainScheduleFileName(nullptr));

    EXPECT_EQ(ScheduleTimeLimitSeconds(1, 30), 5400u);
    EXPECT_EQ(ScheduleTimeLimitSeconds(0, 0), 0u);
    // 1193046 * 3600 + 28 * 60 = 4294967280, which is 15 below the 32-bit maximum and so must come
    // back exact. One hour more no longer fits and gives the maximum.
    EXPECT_EQ(ScheduleTimeLimitSeconds(1193046, 28), 4294967280u);
    EXPECT_EQ(ScheduleTimeLimitSeconds(1193047, 0), 0xFFFFFFFFu); // would wrap to a few minutes
    EXPECT_EQ(ScheduleTimeLimitSeconds(4294967295u, 4294967295u), 0xFFFFFFFFu);
    // Here hours * 3600 overflows even 64 bits, so a check of the finished product would come too
    // late.
    EXPECT_EQ(ScheduleTimeLimitSeconds(~uint64_t(0), 0), 0xFFFFFFFFu);
}

} // namespace
