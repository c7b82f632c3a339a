// The line parsers of the text codecs: yEnc's =ybegin, =ypart and =yend lines and their
// numbers, UU data lines, the "<<BPST" header and data characters, and the name of a
// "begin" line. The first input byte picks buffer sizes; the rest is one line of text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "decode/BeginName.h"
#include "decode/BommaCodec.h"
#include "decode/BommaHeader.h"
#include "decode/CyEnc.h"
#include "decode/UULine.h"
#include "foundation/Base64.h"

namespace {

void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    std::abort();
}

void YEncLines(const std::string& text)
{
    const char* p = text.c_str();
    uint32_t part = 0, line = 0, total = 0, pcrc = 0, crc = 0;
    uint64_t size = 0, begin = 0, end = 0;
    std::string name;
    bool malformed = false;
    CyEnc::ParseYBegin(p, part, line, size, name, &malformed);
    if (p < text.c_str() || p > text.c_str() + text.size()) Fail("ParseYBegin position", text);
    p = text.c_str();
    CyEnc::ParseYPart(p, begin, end, &malformed);
    p = text.c_str();
    CyEnc::ParseYEnd(p, size, part, pcrc, crc);
    CyEnc::ParseYBeginTotal(text.c_str(), total);
    CyEnc::ParseHex(text.c_str());
    CyEnc::ParseDecimal(text.c_str());
    p = text.c_str();
    std::string key, value;
    while (CyEnc::ParseKeyValue(p, key, value))
        if (p > text.c_str() + text.size()) Fail("ParseKeyValue position", text);

    // A count reads back as the same digits (leading zeros aside).
    uint64_t count = 0;
    if (CyEnc::ParseCount(text, count)) {
        const size_t first = text.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : text.substr(first);
        if (std::to_string(count) != digits) Fail("ParseCount", text);
    }
}

// The span forms read a line inside a larger buffer: what follows it must change nothing.
void Base64Lines(const std::string& text, uint8_t pick)
{
    const size_t capacity = pick % 97;
    std::unique_ptr<uint8_t[]> a(new uint8_t[capacity + 1]), b(new uint8_t[capacity + 1]);
    int equalsA = 0, equalsB = 0;
    const size_t n = Base64Decode(text.c_str(), a.get(), capacity, equalsA);
    const std::string buffer = text + "TWFuTWFuTWFuTWFu";
    const size_t m = Base64DecodeSpan(buffer.data(), text.size(), b.get(), capacity, equalsB);
    if (n > capacity || n != m || equalsA != equalsB || std::memcmp(a.get(), b.get(), n) != 0)
        Fail("Base64DecodeSpan differs from Base64Decode", text);
}

void UULines(const std::string& text, uint8_t pick)
{
    IsPrintableLine(text.c_str());
    const bool isLine = IsUULine(text.c_str());
    size_t data = 0;
    const std::string buffer = text + "M!!!!!!!!!!!!!!!!!!!";
    if (IsUULineSpan(buffer.data(), text.size(), data) != isLine || data > text.size())
        Fail("IsUULineSpan differs from IsUULine", text);
    std::string copy = text; // decoded in place
    const int32_t capacity = 1 + pick % 64;
    std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(capacity)]);
    const int32_t length = static_cast<int32_t>(std::strlen(copy.c_str()));
    const int32_t n = uudecodel(out.get(), capacity, &copy[0], length);
    if (n < 0 || n > capacity) Fail("uudecodel count", text);
    (void)isLine;
}

void BommaLines(const std::string& text, uint8_t pick)
{
    uint32_t size = 0, crc = 0;
    std::string name;
    bool hasCrc = false;
    BommaParseHeader(text.c_str(), size, name, crc, &hasCrc);
    const char* p = text.c_str();
    std::string key, value;
    while (SplitKeyValue(p, key, value))
        if (p > text.c_str() + text.size()) Fail("SplitKeyValue position", text);
    ParseHexValue(text.c_str());

    // Data characters into exactly the room the contract asks for: 40 bytes for every
    // group the text completes, counting the characters already in the group.
    uint8_t group[kBommaGroupChars] = {};
    uint32_t groupCount = pick % kBommaGroupChars;
    for (uint32_t i = 0; i < groupCount; ++i) group[i] = static_cast<uint8_t>(33 + i);
    size_t chars = 0;
    for (const char* c = text.c_str(); *c; ++c)
        if (static_cast<unsigned char>(*c) >= 32) ++chars;
    const size_t room = (groupCount + chars) / kBommaGroupChars * kBommaGroupBytes;
    std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
    uint32_t total = 0;
    const uint32_t limit = pick & 0x80 ? 0xFFFFFFFFu : pick * 7u;
    const uint32_t got = BommaDecodeChars(text.c_str(), out.get(), group, groupCount, total, limit);
    if (got > room || total > limit || groupCount >= kBommaGroupChars) Fail("BommaDecodeChars counts", text);
}

void BeginNames(const std::string& text)
{
    char out[257];
    std::memset(out, 'X', sizeof out);
    if (SanitizeBeginName(text.c_str(), out)) {
        const size_t n = strnlen(out, sizeof out);
        if (n == sizeof out || n == 0) Fail("SanitizeBeginName length", text);
        if (std::strpbrk(out, "/\\:*?")) Fail("SanitizeBeginName kept a path character", text);
    }
    IsContainedFileName(text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string line = text.c_str(); // the parsers read NUL-terminated text
    YEncLines(line);
    UULines(line, pick);
    Base64Lines(line, pick);
    BommaLines(line, pick);
    BeginNames(line);
    return 0;
}
