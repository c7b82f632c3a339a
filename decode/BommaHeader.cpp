/*
 * Reads a header line's attributes and turns data characters into file bytes. The caller keeps
 * group, groupCount and total between calls, so a group may begin in one text and end in the next;
 * groupCount and total must start at 0 for a new file.
 */
#include "decode/BommaHeader.h"

#include "decode/BommaCodec.h"

#include <cctype>
#include <strings.h>

namespace {

void SkipWhite(const char*& p)
{
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
}

// Leading blanks and a sign allowed, digits as far as they go (wrapping in 32 bits).
uint32_t ParseDecimal(const char* p)
{
    SkipWhite(p);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + uint32_t(*p++ - '0');
    return negative ? 0u - value : value;
}

} // namespace

bool BommaParseHeader(const char* line, uint32_t& size, std::string& name, uint32_t& crc, bool* hasCrc)
{
    name.clear();
    crc = 0;
    size = 0;
    if (hasCrc)
        *hasCrc = false;
    if (!line || strncasecmp(line, "<<BPST", 6) != 0)
        return false;
    const char* p = line + 6;
    SkipWhite(p);
    std::string key, value;
    // Each success moves p past one attribute and a failure leaves it, so the loop ends. A
    // repeated attribute overrides the earlier one.
    while (SplitKeyValue(p, key, value)) {
        if (strcasecmp(key.c_str(), "File") == 0)
            name = value;
        else if (strcasecmp(key.c_str(), "Size") == 0)
            size = ParseDecimal(value.c_str());
        else if (strcasecmp(key.c_str(), "CRC32") == 0) {
            crc = ParseHexValue(value.c_str());
            if (hasCrc)
                *hasCrc = true;
        }
        SkipWhite(p);
    }
    return true;
}

uint32_t BommaDecodeChars(const char* text, uint8_t* out, uint8_t* group, uint32_t& groupCount, uint32_t& total,
                          uint32_t size)
{
    if (total >= size)
        return 0;
    uint32_t produced = 0;
    // Completes a full group: true when the file's size is reached.
    auto decodeGroup = [&]() {
        BommaDecodeGroup(group, out + produced);
        groupCount = 0;
        produced += kBommaGroupBytes;
        // Added in 64 bits, because a total near 2^32 would wrap and miss the end.
        const uint64_t reached = uint64_t(total) + kBommaGroupBytes;
        if (reached >= size) {
            // With size 100 and two groups done, the third reaches 120: 20 bytes are taken off and
            // total becomes 100. All 40 bytes were still written to out.
            produced -= uint32_t(reached - size);
            total = size;
            return true;
        }
        total = uint32_t(reached);
        return false;
    };
    // A group handed in already full is decoded first, or the next character would be stored past
    // its 41 places.
    if (groupCount >= kBommaGroupChars && decodeGroup())
        return produced;
    for (const char* p = text; p && *p; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 32)
            continue;
        group[groupCount++] = c;
        if (groupCount == kBommaGroupChars && decodeGroup())
            break;
    }
    return produced;
}
