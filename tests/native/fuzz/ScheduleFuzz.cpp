// The schedule file ("pellwk.sch") from any bytes: the reader must never read outside the
// input or allocate by a damaged length, and whatever it reads must write back in the newest
// form and read again to the same bytes. The due choice runs over what was read.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "headers/ScheduleEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScheduleParseResult r = ReadSchedEventList(data, size);
    if (!r.list)
        return 0;
    int counted = 0;
    for (ScheduleEvent* e = r.list->first; e; e = e->next)
        ++counted;
    if (counted != r.list->count) {
        std::fprintf(stderr, "count %d but %d events linked\n", r.list->count, counted);
        std::abort();
    }
    std::vector<uint8_t> once = WriteSchedEventList(r.list);
    ScheduleParseResult again = ReadSchedEventList(once.data(), once.size());
    if (again.status != ScheduleParseStatus::Read || !again.list || again.list->count != r.list->count) {
        std::fprintf(stderr, "the written list does not read back whole\n");
        std::abort();
    }
    if (WriteSchedEventList(again.list) != once) {
        std::fprintf(stderr, "the second write differs from the first\n");
        std::abort();
    }
    ScheduleTime now;
    now.wYear = 2025;
    now.wMonth = size % 13;
    now.wDay = 5;
    now.wHour = 10;
    PickDueScheduleEvent(r.list, false, now);
    PickDueScheduleEvent(r.list, true, now);
    for (ScheduleEvent* e = r.list->first; e; e = e->next)
        IsPlainScheduleFileName(e->groupList);
    FreeScheduleEventList(again.list);
    FreeScheduleEventList(r.list);
    return 0;
}
