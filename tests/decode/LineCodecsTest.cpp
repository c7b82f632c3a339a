// Vector tables of the text codecs: yEnc control lines, UU lines, Bomma attributes and
// blocks, begin-line names.
#include "decode/BeginName.h"
#include "decode/BommaCodec.h"
#include "decode/CyEnc.h"
#include "decode/UULine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CyEncTest, BeginLineWithBlankInName)
{
    const char* p = "=ybegin part=1 line=128 size=5000 name=a b.bin\r\n";
    uint32_t part, line;
    uint64_t size;
    // The name is the last key and takes the rest of the line without its CR LF, so the blank in
    // "a b.bin" does not end it.
    std::string name;
    ASSERT_TRUE(CyEnc::ParseYBegin(p, part, line, size, name));
    EXPECT_EQ(part, 1u);
    EXPECT_EQ(line, 128u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(name, "a b.bin");
}

TEST(CyEncTest, UpperCaseKeywordsAndKeys)
{
    const char* p = "=YBEGIN PART=2 TOTAL=9 LINE=64 SIZE=77 NAME=X.BIN";
    uint32_t part, line, total;
    uint64_t size;
    std::string name;
    ASSERT_TRUE(CyEnc::ParseYBegin(p, part, line, size, name));
    EXPECT_EQ(part, 2u);
    EXPECT_EQ(line, 64u);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(name, "X.BIN");
    // ParseYBegin has no output for the total; this separate call reads it from the same kind of
    // line.
    ASSERT_TRUE(CyEnc::ParseYBeginTotal("=YBEGIN PART=2 TOTAL=9 LINE=64", total));
    EXPECT_EQ(total, 9u);
}

TEST(CyEncTest, PartAndEndLines)
{
    const char* p = "=ypart begin=1 end=384000\r\n";
    uint64_t b, e;
    ASSERT_TRUE(CyEnc::ParseYPart(p, b, e));
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(e, 384000u);
    // The two checksums differ in letter case, and both must be read as hexadecimal.
    const char* q = "=yend size=384000 part=1 pcrc32=bfae5c0b crc32=DEADbeef";
    uint64_t size;
    uint32_t part, pcrc, crc;
    ASSERT_TRUE(CyEnc::ParseYEnd(q, size, part, pcrc, crc));
    EXPECT_EQ(size, 384000u);
    EXPECT_EQ(part, 1u);
    EXPECT_EQ(pcrc, 0xbfae5c0bu);
    EXPECT_EQ(crc, 0xdeadbeefu);
    const char* r = "=ybegin2 x";
    EXPECT_FALSE(CyEnc::ParseYEnd(r, size, part, pcrc, crc));
}

TEST(CyEncTest, EmptyNameAndHex)
{
    const char* p = "=ybegin line=128 size=5 name=\r\n";
    uint32_t part, line;
    uint64_t size;
    // The old value shows that an empty name is stored over it rather than skipped.
    std::string name = "old";
    ASSERT_TRUE(CyEnc::ParseYBegin(p, part, line, size, name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(CyEnc::ParseHex(nullptr), 0xFFFFFFFFu);
    // The nine digits make a 33-bit number, and its low 32 bits are all ones. The null pointer
    // above gives the same result, so a caller cannot tell the two apart by value.
    EXPECT_EQ(CyEnc::ParseHex("1ffffffff"), 0xFFFFFFFFu);  // wraps in 32 bits
    EXPECT_EQ(CyEnc::ParseDecimal("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(CyEnc::ParseDecimal("x"), 0u);
}

// A number that does not fit or cannot be read becomes 0 and sets malformed, but the line is still
// accepted and its other keys are read. The size limit is 2^64 - 1, so 18446744073709551615 passes
// and one more does not; the line length must fit 32 bits, so 4294967296 is refused.
TEST(CyEncTest, NumbersAreSixtyFourBitAndBadOnesAreSteppedOver)
{
    struct Case {
        const char* text;
        uint64_t size;
        uint32_t line;
        const char* name;
        bool malformed;
    } cases[] = {
        {"=ybegin line=128 size=5000000000 name=big.bin", 5000000000ull, 128, "big.bin", false},
        {"=ybegin line=128 size=18446744073709551615 name=max.bin", 18446744073709551615ull, 128, "max.bin", false},
        {"=ybegin line=128 size=18446744073709551616 name=over.bin", 0, 128, "over.bin", true},
        {"=ybegin line=128 size=-1000 name=test.bin", 0, 128, "test.bin", true},
        {"=ybegin line=x12 size=7 name=test.bin", 7, 0, "test.bin", true},
        {"=ybegin line=4294967296 size=7 name=t.bin", 7, 0, "t.bin", true},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        // None of the lines has a part key. Starting at 9 shows that the parser itself sets the
        // part to 0.
        uint32_t part = 9, line = 0;
        uint64_t size = 1;
        std::string name;
        bool malformed = false;
        ASSERT_TRUE(CyEnc::ParseYBegin(p, part, line, size, name, &malformed)) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(malformed, c.malformed) << c.text;
        EXPECT_EQ(part, 0u);
    }
    // Both offsets lie just above 2^32, so a value cut to 32 bits would come out as 1 and 3.
    const char* q = "=ypart begin=4294967297 end=4294967299";
    uint64_t b = 0, e = 0;
    bool bad = false;
    ASSERT_TRUE(CyEnc::ParseYPart(q, b, e, &bad));
    EXPECT_EQ(b, 4294967297ull);
    EXPECT_EQ(e, 4294967299ull);
    EXPECT_FALSE(bad);
    // The bad begin does not stop the parse: the flag is set and end is still read as 3.
    const char* r = "=ypart begin=-1 end=3";
    ASSERT_TRUE(CyEnc::ParseYPart(r, b, e, &bad));
    EXPECT_TRUE(bad);
    EXPECT_EQ(e, 3u);
}

TEST(UULineTest, LineTests)
{
    // The first character less 32 announces the byte count. '#' is 35, so 3 bytes, which take 4
    // characters; ')' is 41, so 9 bytes, which would take 12.
    struct { const char* text; bool uu; } cases[] = {
        {"`\n", true},  // announced length 0
        {"end\n", false},
        {"M!!!!\n", true},  // 'M' skips the length test
        {"M!!a!\n", false}, // lower case is above 96
        {"#0V%T\n", true},  // 3 bytes, 4 characters
        {")86)C\n", false}, // 9 bytes need more than 4 characters
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUULine(c.text), c.uu) << (c.text ? c.text : "(null)");
    // Lines inside a larger buffer: the span's own length ends them.
    const std::string longLine = "M" + std::string(60, '!');
    // The length counts the line ending, while data counts only the characters before it: "#0V%T"
    // with LF is length 6, data 5. In the last row a zero byte after 40 characters ends the data
    // there.
    struct { std::string text; size_t length; bool uu; size_t data; } spans[] = {
        {"#0V%T\nXYZ", 6, true, 5},
        {"#0V%T\r\nXYZ", 7, true, 5},
        {"#0V%Tabc", 5, true, 5},  // cut where the buffer's line ends
        {"#0V%Tabc", 8, false, 0},
        {longLine + "\r\n", 63, true, 61},
        {longLine.substr(0, 17) + "a" + longLine.substr(18) + "\n", 62, false, 0},
        {longLine.substr(0, 40) + std::string(1, '\0') + "\n", 42, true, 40},
    };
    for (const auto& c : spans) {
        // The start value 99 shows that a refused span sets data to 0 rather than leaving it.
        size_t data = 99;
        EXPECT_EQ(IsUULineSpan(c.text.data(), c.length, data), c.uu) << c.text;
        EXPECT_EQ(data, c.data) << c.text;
    }
    EXPECT_TRUE(IsPrintableLine("hello world\r\n"));
    EXPECT_FALSE(IsPrintableLine("\n"));
    EXPECT_FALSE(IsPrintableLine("a\tb\n"));
}

// The byte counts cover each remainder by 3: 3 and 45 leave none, 4 leaves one, 5 and 44 leave
// two. Characters that only fill up the last group are dropped by the count: '$' announces 4 bytes
// though its 8 characters carry 6. In the cut-off 'M' line, 8 characters give 6 bytes and 39 zeros
// make up the 45.
TEST(UULineTest, DecodesLinesOfEachRemainder)
{
    char bytes0to44[45], bytes200to243[44];
    for (int i = 0; i < 45; ++i) bytes0to44[i] = char(i);
    for (int i = 0; i < 44; ++i) bytes200to243[i] = char(200 + i);
    struct { const char* line; std::string bytes; } cases[] = {
        // Lines as Python's binascii.b2a_uu writes them.
        {"#0V%T", "Cat"},
        {"$0V%TW   ", "Cat\xdc"},
        {"%0V%TW94 ", "Cat\xdd\x95"},
        {"`", ""},
        // Whole lines of 45 bytes.
        {"M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL", std::string(bytes0to44, 45)},
        {"LR,G*R\\S-SL_0T=+3U-76U]C9VMO<W=[?X.'BX^3EYN?HZ>KK[.WN[_#Q\\O, ", std::string(bytes200to243, 44)},
        // A line shorter than its count announces: the missing characters decode as zero bits.
        {"M  $\" P0%", std::string(bytes0to44, 6) + std::string(39, '\0')},
    };
    for (const auto& c : cases) {
        char buf[128];
        strcpy(buf, c.line);
        uint8_t out[1024];
        const int32_t n = uudecodel(out, sizeof out, buf, int32_t(strlen(buf)));
        ASSERT_EQ(n, int32_t(c.bytes.size())) << c.line;
        // The string is built with its length because the data can hold zero bytes; the 45-byte
        // line even begins with one.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.bytes) << c.line;
    }
}

// Brackets let a value hold blanks and further brackets; without them it ends at the next blank.
// Success moves the pointer past the pair, while failure must leave it where it was.
TEST(BommaTest, SplitKeyValueTable)
{
    struct { const char* text; bool ok; const char* key; const char* value; } cases[] = {
        {"File=[a [1] b.zip]", true, "File", "a [1] b.zip"},
        {"  Size = 1234 CRC32=ab", true, "Size", "1234"},
        {"File=[unclosed", false, "", ""},
        {"=x", false, "", ""},
        {"Key=", false, "", ""},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        std::string k, v;
        EXPECT_EQ(SplitKeyValue(p, k, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(k, c.key);
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(p, c.text) << "position restored";
        }
    }
    const char* p = "Size = 1234 CRC32=ab";
    std::string k, v;
    ASSERT_TRUE(SplitKeyValue(p, k, v));
    // The second call continues where the first stopped, so it overwrites Size and 1234 with CRC32
    // and ab.
    ASSERT_TRUE(SplitKeyValue(p, k, v));
    EXPECT_EQ(k, "CRC32");
    EXPECT_EQ(ParseHexValue(v.c_str()), 0xabu);
}

// A block is one number: 41 characters are digits in base 224, each worth its code less 32, lowest
// digit first, and the 40 output bytes hold the number with the low byte first. Blanks are
// therefore all zero.
TEST(BommaTest, Blocks)
{
    uint8_t in[41];
    uint8_t out[40];
    memset(in, ' ', sizeof in);
    BommaDecodeBlock(in, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 40), std::vector<uint8_t>(40, 0));
    // Digit value 1 in the least significant place gives the number 1.
    in[0] = 33;
    BommaDecodeBlock(in, out);
    EXPECT_EQ(out[0], 1);
    // 224 = 0xE0 in the second place: 1 + 224 * 1 = 225.
    in[1] = 33;
    BommaDecodeBlock(in, out);
    EXPECT_EQ(out[0], 225);
    EXPECT_EQ(out[1], 0);
    // Largest digits everywhere: 224^41 - 1 exceeds 2^320; only its low 320 bits stay.
    memset(in, 255, sizeof in);
    BommaDecodeBlock(in, out);
    const uint8_t low320[40] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0x88, 0x83,
                                0x96, 0x38, 0xdd, 0x5a, 0x8e, 0x34, 0x88, 0x26, 0x93, 0x56, 0xab, 0x12};
    EXPECT_EQ(memcmp(out, low320, 40), 0);
}

TEST(BeginNameTest, Sanitising)
{
    // A quote ends the name, and a colon or backslash becomes an underscore. "con" is a Windows
    // device name, so its first letter is replaced. When nothing is left the call fails, with out
    // set to an empty string.
    struct { const char* raw; bool ok; const char* name; } cases[] = {
        {"my file.zip", true, "my file.zip"},
        {"a:b.txt\" trailing", true, "a_b.txt"},
        {"con", true, "_on"},
        {"..\\..\\x.exe", true, ".._.._x.exe"},
        {"", false, ""},
        {"\"", false, ""},
    };
    for (const auto& c : cases) {
        char out[257];
        EXPECT_EQ(SanitizeBeginName(c.raw, out), c.ok) << c.raw;
        EXPECT_STREQ(out, c.name);
    }
    const std::string longName(300, 'x');
    // There is room for 256 characters and the terminator; the 300-character name is cut to that
    // rather than refused.
    char out[257];
    ASSERT_TRUE(SanitizeBeginName(longName.c_str(), out));
    EXPECT_EQ(strlen(out), 256u);

    EXPECT_TRUE(IsContainedFileName("a.b"));
    // This check only judges a name and changes nothing. Names made of dots alone, separators,
    // colons (a drive or a stream) and the empty name are refused.
    for (const char* bad : {"..", ".", "...", "a/b", "c:x", "x::$DATA", "a\\b", ""})
        EXPECT_FALSE(IsContainedFileName(bad)) << bad;
}
