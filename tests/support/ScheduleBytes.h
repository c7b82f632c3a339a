#pragma once
// Schedule files ("pellwk.sch") built field by field from the file's layout, independent of
// the program's own writer, for the tests that read or compare them.
#include <cstdint>
#include <string>
#include <vector>

namespace pwtest {

struct ScheduleBytes {
    std::vector<uint8_t> b;
    ScheduleBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    ScheduleBytes& Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t dow = 0)
    {
        for (uint16_t v : {y, mo, dow, d, h, mi, uint16_t(0), uint16_t(0)}) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    ScheduleBytes& Str(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    ScheduleBytes& Header(uint32_t version, uint32_t count = 0) { return U32(0x08969EAC).U32(version).U32(count); }
    // The fields every version has: event magic, type, flags 1, last run 2024-03-05 07:30,
    // scheduled 2020-06-07 22:15, group list, search "(.jpg)", no filter.
    ScheduleBytes& Common(uint32_t type = 9, const std::string& list = "a.lst")
    {
        return U32(0x7E5F892E).U32(type).U32(1).Time(2024, 3, 5, 7, 30).Time(2020, 6, 7, 22, 15).Str(list)
            .Str("(.jpg)").Str("");
    }
    // The fields version 6 adds, with counts as decimal text.
    ScheduleBytes& V6Tail(uint32_t start, const std::string& last, const std::string& lastNew, uint32_t limit,
                          uint32_t loop, uint32_t hangUp)
    {
        return U32(start).Str(last).Str(lastNew).U32(limit).U32(loop).U32(hangUp);
    }
    std::string Text() const { return std::string(b.begin(), b.end()); }
};

} // namespace pwtest
