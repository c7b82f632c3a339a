// The Bomma header line and the feeding of data characters into 41-digit groups, with
// vectors worked out by hand from the base-224 rule.
#include "decode/BommaHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The state that has to survive from one call to the next: the characters of an unfinished group,
// how many there are, and the bytes produced so far. The decoder updates them by reference; size
// limits total, not the bytes of one call.
struct Feed {
    uint8_t group[kBommaGroupChars] = {};
    uint32_t count = 0;
    uint32_t total = 0;
    uint8_t out[2048] = {};
    uint32_t Chars(const std::string& text, uint32_t size) { return BommaDecodeChars(text.c_str(), out, group, count, total, size); }
};

// A group of 41 characters from digit values, least significant first.
std::string Group(std::initializer_list<int> digits)
{
    // A space is digit 0, so digits not given are zero and Group({1}) is the number 1. Digit
    // values run from 0 to 223, which maps to characters 32 to 255.
    std::string g(kBommaGroupChars, ' ');
    size_t i = 0;
    for (int d : digits)
        g[i++] = char(32 + d);
    return g;
}

} // namespace

TEST(BommaHeader, Attributes)
{
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        uint32_t size, crc;
    } cases[] = {
        {"<<BPST File=[a b.rar] Size=1000 CRC32=0000ffff", true, "a b.rar", 1000, 0xFFFF},
        {"<<bpst File=[a b.rar] Size=1000 CRC32=0000ffff\r\n", true, "a b.rar", 1000, 0xFFFF},
        {"<< BPST File=x.rar Size=5", false, "", 0, 0},
        {"<<BPST File=x.rar", true, "x.rar", 0, 0},
        {"<<BPST File=x y.rar Size=7", true, "x", 0, 0},
        {"<<BPST Size=7 File=x y.rar CRC32=1", true, "x", 7, 0},
        {"<<BPST CRC32=12345678AB file=[q] Other=z", true, "q", 0, 0x345678AB},
        {"<<BPST File = [spaced [1] name.bin]  SIZE =  42", true, "spaced [1] name.bin", 42, 0},
        {"<<BPST Size=abc CRC32=xyz", true, "", 0, 0},
        {"<<BPST", true, "", 0, 0},
        {"begin 644 x", false, "", 0, 0},
    };
    // An unbracketed name ends at the first space, and the stray word after it costs the
    // attributes that follow: in "File=x y.rar Size=7" the size stays 0. Brackets avoid this. A
    // CRC with too many digits keeps its low 32 bits, 12345678AB becoming 345678AB.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Preset to wrong values to show that the parser resets all three outputs, for missing
        // attributes and for rejected lines too.
        uint32_t size = 99, crc = 99;
        std::string name = "old";
        EXPECT_EQ(BommaParseHeader(c.line, size, name, crc), c.ok);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(crc, c.crc);
    }
}

TEST(BommaHeader, HandCheckedGroups)
{
    struct Case {
        std::string group;
        // The number comes out with its lowest byte first. A value beginning with a zero byte
        // needs the string constructor with a length, or it would end up empty.
        std::string bytes;  // the first bytes; the rest of the 40 are 0
    } cases[] = {
        {Group({}), ""},
        {Group({1}), "\x01"},
        // 16 + 1 * 224 = 240
        {Group({16, 1}), "\xF0"},
        // 16 + 2 * 224 = 464 = 0x01D0
        {Group({16, 2}), "\xD0\x01"},
        // 224 * 224 = 50176 = 0xC400
        {Group({0, 0, 1}), std::string("\x00\xC4", 2)},
        // 223 + 223 * 224 = 50175 = 0xC3FF
        {Group({223, 223}), "\xFF\xC3"},
    };
    for (const Case& c : cases) {
        Feed f;
        ASSERT_EQ(f.Chars(c.group, 40), 40u);
        std::string expected = c.bytes;
        expected.resize(40, '\0');
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.out), 40), expected);
        EXPECT_EQ(f.total, 40u);
        EXPECT_EQ(f.count, 0u);
    }
}

TEST(BommaHeader, OutputStopsAtTheSize)
{
    const std::string g = Group({1});
    Feed f;
    // Three groups hold 120 bytes, so the third is cut to the 20 that still fit in 100; after that
    // a full group yields nothing.
    EXPECT_EQ(f.Chars(g, 100), 40u);
    EXPECT_EQ(f.Chars(g, 100), 40u);
    EXPECT_EQ(f.Chars(g, 100), 20u);
    EXPECT_EQ(f.total, 100u);
    EXPECT_EQ(f.Chars(g, 100), 0u);

    Feed one;
    EXPECT_EQ(one.Chars(g + g + g, 100), 100u);
    EXPECT_EQ(one.total, 100u);
    // Within one call the groups are written one after another, so the third group's first byte is
    // at 80.
    EXPECT_EQ(one.out[80], 1);

    // Size 0: nothing at all.
    Feed none;
    EXPECT_EQ(none.Chars(g, 0), 0u);
}

TEST(BommaHeader, GroupsRunAcrossLinesAndSkipControls)
{
    const std::string a = Group({5, 6, 7}) + Group({9});
    Feed f;
    // The first 50 characters complete one group of 41 and leave 9 waiting; the other 32 then fill
    // the second group exactly.
    EXPECT_EQ(f.Chars(a.substr(0, 50), 1000), 40u);
    EXPECT_EQ(f.count, 9u);
    EXPECT_EQ(f.Chars(a.substr(50), 1000), 40u);
    // Each call writes from the start of out, whatever total says, so the second group has
    // replaced the first. A caller must use up the bytes before feeding more.
    EXPECT_EQ(f.out[0], 9);

    // CR LF at the end and a TAB inside change nothing.
    Feed plain, noisy;
    plain.Chars(a, 1000);
    // The control characters fall inside the first group, inside the second and after the end, so
    // skipping is checked at each of these places.
    noisy.Chars(a.substr(0, 20) + "\t" + a.substr(20, 40) + "\x01" + a.substr(60) + "\r\n", 1000);
    EXPECT_EQ(memcmp(plain.out, noisy.out, 80), 0);
    EXPECT_EQ(noisy.total, 80u);

    // A full group left pending is decoded before the next text.
    Feed pending;
    memcpy(pending.group, a.data(), kBommaGroupChars);
    pending.count = kBommaGroupChars;
    EXPECT_EQ(BommaDecodeLine("", pending.out, pending.group, pending.count, pending.total, 1000), 40u);
    // 5 + 6 * 224 + 7 * 224^2 = 352581 = 0x056145
    EXPECT_EQ(pending.out[0], 0x45);
    EXPECT_EQ(pending.out[1], 0x61);
    EXPECT_EQ(pending.out[2], 0x05);
    EXPECT_EQ(pending.out[3], 0x00);
}
