// The size a picture's header claims, read without decoding it: every format the viewer
// takes that has its size up front, headers that end early, and JPEG segments before the
// frame header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/viewers/PictureHeader.h"

namespace {

// Builds small picture files in memory and checks what ReadPictureSize makes of their headers. A
// table row's bytes go to Read, which wraps them in a callback that answers like a file read at an
// offset; the result and size come back to be compared with the row. The helpers assemble JPEG
// segments with matching length fields, so a row shows mainly the bytes that decide its outcome.
// Nothing touches the disk.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    // The cast keeps the low byte, so 0xFF and 0 go in as they stand; the string's own length
    // keeps the zeros.
    for (int b : list) s += static_cast<char>(b);
    return s;
}

PictureHeaderResult Read(const std::string& file, uint32_t& w, uint32_t& h)
{
    PictureReadAt read = [&file](uint64_t offset, void* buffer, size_t n) -> size_t {
        // Must come before the subtraction below: with 20 bytes and offset 24 the unsigned
        // difference would wrap to a huge number and the copy would run past the string.
        if (offset >= file.size()) return 0;
        // A 20-byte file read at offset 16 for 8 bytes gives 4, which is how a header cut short
        // shows itself.
        size_t got = std::min(n, static_cast<size_t>(file.size() - offset));
        std::memcpy(buffer, file.data() + offset, got);
        return got;
    };
    return ReadPictureSize(read, w, h);
}

// The signature (8), length (4) and type (4) put the width at offset 16 and the height at 20, both
// big-endian. Cut to 20 bytes, the width is whole and the height is missing, so that case is
// Unknown.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + Bytes({0, 0, 0, 13}) + "IHDR" +
                         Bytes({0, 0, 0x4E, 0x20, 0, 0, 0x27, 0x10, 8, 2, 0, 0, 0});   // 20000 x 10000
// The length 16 counts its own two bytes and the 14 of data. The string needs the 14 too, or it
// would end at the zero after JFIF.
const std::string kApp0 = Bytes({0xFF, 0xE0, 0, 16}) + std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14);
std::string Sof(int marker, int w, int h)
{
    // Height comes before width, high byte first: 6000 x 4000 gives 0x0F, 0xA0, 0x17, 0x70. The
    // length 17 is 8 fixed bytes plus three components of 3 bytes.
    return Bytes({0xFF, marker, 0, 17, 8, h >> 8, h & 0xFF, w >> 8, w & 0xFF, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}
std::string LongApp1()
{
    // 0xFFFF is the largest length a segment can state and includes its own two bytes, hence the 2
    // taken off the filler. Two of these after the start marker put the frame header at offset
    // 131076.
    std::string s = Bytes({0xFF, 0xE1, 0xFF, 0xFF});
    s.append(0xFFFF - 2, 'x');
    return s;
}
std::string Repeat(const std::string& s, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}
const std::string kSoi = Bytes({0xFF, 0xD8});
const std::string kDht = Bytes({0xFF, 0xC4, 0, 4, 0, 0});   // in the SOF range, but not one

} // namespace

TEST(PictureHeader, SizesAsTheHeadersClaimThem)
{
    // Expected sizes follow from the header bytes: a GIF frame at left 10 and 65535 wide reaches
    // 65545, and the top-down BMP height 0xFFFFFF9C is -100, expected as 100. The JPEG cut to 24
    // bytes keeps 2 of start marker, 18 of APP0 and 4 of the frame's marker and length, so no size
    // is left.
    struct Case {
        const char* what;
        std::string file;
        PictureHeaderResult result;
        uint32_t w, h;
    } cases[] = {
        {"png", kPng, PictureHeaderResult::Known, 20000, 10000},
        {"png cut in IHDR", kPng.substr(0, 20), PictureHeaderResult::Unknown, 0, 0},
        {"gif87a", "GIF87a" + Bytes({0x40, 0x01, 0xF0, 0x00, 0, 0, 0}), PictureHeaderResult::Known, 320, 240},
        // A GIF frame may reach past the logical screen; the decoder makes it as large as it says.
        {"gif frame larger than its screen", "GIF89a" + Bytes({1, 0, 1, 0, 0x80, 0, 0}) + std::string(6, '\0') +
                                                 Bytes({0x21, 0xF9, 4, 0, 0, 0, 0, 0}) + Bytes({0x21, 0xFE, 3}) + "abc" +
                                                 Bytes({0, 0x2C, 10, 0, 0, 0, 0xFF, 0xFF, 0x30, 0x75, 0}),
         PictureHeaderResult::Known, 65545, 30000},
        // The decoder reads every frame of the file when it opens it, each at its own size.
        {"gif with a huge second frame", "GIF89a" + Bytes({1, 0, 1, 0, 0, 0, 0}) +
                                             Bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81}) + std::string(12, '\0') +
                                             Bytes({2, 2, 0x44, 1, 0}) +
                                             Bytes({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0x30, 0x75, 0, 2, 0}),
         PictureHeaderResult::Known, 65535, 30000},
        {"gif cut before its first frame", "GIF89a" + Bytes({1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 3}),
         PictureHeaderResult::Known, 1, 1},
        {"gif89a hostile", "GIF89a" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}), PictureHeaderResult::Known, 65535, 65535},
        {"bmp info", "BM" + std::string(12, '\0') + Bytes({40, 0, 0, 0, 0x10, 0x27, 0, 0, 0x30, 0x75, 0, 0}),
         PictureHeaderResult::Known, 10000, 30000},
        {"bmp top-down", "BM" + std::string(12, '\0') + Bytes({40, 0, 0, 0, 100, 0, 0, 0, 0x9C, 0xFF, 0xFF, 0xFF}),
         PictureHeaderResult::Known, 100, 100},
        {"bmp with a 16-byte OS/2 header", "BM" + std::string(12, '\0') + Bytes({16, 0, 0, 0, 0x10, 0x27, 0, 0, 0x30, 0x75, 0, 0}),
         PictureHeaderResult::Known, 10000, 30000},
        {"bmp core", "BM" + std::string(12, '\0') + Bytes({12, 0, 0, 0, 0x20, 0x03, 0x58, 0x02, 1, 0, 24, 0}) + "pad",
         PictureHeaderResult::Known, 800, 600},
        {"jpeg baseline", kSoi + kApp0 + Sof(0xC0, 6000, 4000), PictureHeaderResult::Known, 6000, 4000},
        {"jpeg progressive after DHT and fill bytes", kSoi + kApp0 + kDht + Bytes({0xFF, 0xFF}) + Sof(0xC2, 640, 480),
         PictureHeaderResult::Known, 640, 480},
        {"jpeg frame behind a long segment", kSoi + LongApp1() + LongApp1() + Sof(0xC1, 60000, 60000),
         PictureHeaderResult::Known, 60000, 60000},
        {"jpeg scan before any frame", kSoi + Bytes({0xFF, 0xDA, 0, 2}) + Sof(0xC0, 10, 10), PictureHeaderResult::Unknown,
         0, 0},
        {"jpeg cut in the frame header", (kSoi + kApp0 + Sof(0xC0, 10, 10)).substr(0, 24), PictureHeaderResult::Unknown,
         0, 0},
        {"jpeg with a zero-length segment", kSoi + Bytes({0xFF, 0xE0, 0, 0}), PictureHeaderResult::Unknown, 0, 0},
        // The JPEG decoder discards stray bytes and stuffed FF 00 pairs between segments, and
        // takes any number of segments and fill bytes: none of them hides the frame header.
        {"jpeg with stray bytes before the frame", kSoi + Bytes({0, 0x12, 0xFF, 0}) + Sof(0xC0, 60000, 60000),
         PictureHeaderResult::Known, 60000, 60000},
        {"jpeg frame behind 100,000 fill bytes", kSoi + std::string(100000, '\xFF') + Sof(0xC0, 60000, 60000),
         PictureHeaderResult::Known, 60000, 60000},
        {"jpeg frame behind 100,000 short segments", kSoi + Repeat(Bytes({0xFF, 0xFE, 0, 2}), 100000) + Sof(0xC0, 60000, 60000),
         PictureHeaderResult::Known, 60000, 60000},
        {"tiff little-endian, LONG and SHORT",
         std::string("II*\0", 4) + Bytes({8, 0, 0, 0, 2, 0,  0, 1, 4, 0, 1, 0, 0, 0, 0x40, 0x9C, 0, 0,  1, 1, 3, 0, 1,
                                          0, 0, 0, 0x20, 0x4E, 0, 0}),
         PictureHeaderResult::Known, 40000, 20000},
        {"tiff big-endian",
         std::string("MM\0*", 4) + Bytes({0, 0, 0, 8, 0, 2,  1, 0, 0, 3, 0, 0, 0, 1, 0, 50, 0, 0,  1, 1, 0, 4, 0, 0,
                                          0, 1, 0, 0, 0, 70}),
         PictureHeaderResult::Known, 50, 70},
        // The TIFF decoder keeps the first of repeated tags; another may keep the last.
        {"tiff with a repeated width, the large one first",
         std::string("II*\0", 4) + Bytes({8, 0, 0, 0, 3, 0,  0, 1, 4, 0, 1, 0, 0, 0, 0x40, 0x9C, 0, 0,  0, 1, 3, 0, 1,
                                          0, 0, 0, 10, 0, 0, 0,  1, 1, 3, 0, 1, 0, 0, 0, 0x20, 0x4E, 0, 0}),
         PictureHeaderResult::Known, 40000, 20000},
        {"tiff with a signed LONG width",
         std::string("II*\0", 4) + Bytes({8, 0, 0, 0, 2, 0,  0, 1, 9, 0, 1, 0, 0, 0, 0x40, 0x9C, 0, 0,  1, 1, 8, 0, 1,
                                          0, 0, 0, 0x20, 0x4E, 0, 0}),
         PictureHeaderResult::Known, 40000, 20000},
        {"tiff without a height", std::string("II*\0", 4) + Bytes({8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0}),
         PictureHeaderResult::Unknown, 0, 0},
        {"not a picture", "Just some text, no picture", PictureHeaderResult::Unknown, 0, 0},
        {"empty", "", PictureHeaderResult::Unknown, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 1, h = 1;
        EXPECT_EQ(c.result, Read(c.file, w, h)) << c.what;
        // The zeros in the Unknown rows are not compared, so the test sets no rule for w and h
        // after that result.
        if (c.result == PictureHeaderResult::Known) {
            EXPECT_EQ(c.w, w) << c.what;
            EXPECT_EQ(c.h, h) << c.what;
        }
    }
}
