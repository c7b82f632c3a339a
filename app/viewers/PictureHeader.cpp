#include "app/viewers/PictureHeader.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Be16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool ReadExact(const PictureReadAt& read, uint64_t offset, void* buffer, size_t n)
{
    return read(offset, buffer, n) == n;
}

// Reads a file byte by byte through a window, for walks that step over many small pieces.
class ByteCursor {
public:
    explicit ByteCursor(const PictureReadAt& read) : read_(read) {}
    bool At(uint64_t offset, unsigned& byte)
    {
        if (offset < base_ || offset - base_ >= length_) {
            base_ = offset;
            length_ = read_(offset, window_, sizeof window_);
            if (length_ == 0) return false;
        }
        byte = window_[offset - base_];
        return true;
    }

private:
    const PictureReadAt& read_;
    unsigned char window_[4096];
    uint64_t base_ = 0;
    size_t length_ = 0;
};

PictureHeaderResult Jpeg(const PictureReadAt& read, uint32_t& width, uint32_t& height)
{
    // Segments follow the SOI marker; the first frame header (SOF0-SOF15 but DHT, JPG and
    // DAC, which share the range) holds the size. Entropy-coded data before it ends the walk.
    // The decoder discards stray bytes, fill bytes and FF 00 pairs between segments and takes
    // any number of segments, so neither is a reason to stop looking: the walk ends at the
    // end of the file, as the decoder's does.
    ByteCursor cursor(read);
    uint64_t at = 2;
    for (;;) {
        unsigned b = 0, m = 0;
        if (!cursor.At(at, b)) return PictureHeaderResult::Unknown;
        if (b != 0xFF) {   // stray byte
            ++at;
            continue;
        }
        if (!cursor.At(at + 1, m)) return PictureHeaderResult::Unknown;
        if (m == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (m == 0x00) {   // stuffed zero outside a scan
            at += 2;
            continue;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {   // no length
            at += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) return PictureHeaderResult::Unknown;   // no frame header first
        unsigned hi = 0, lo = 0;
        if (!cursor.At(at + 2, hi) || !cursor.At(at + 3, lo)) return PictureHeaderResult::Unknown;
        const uint32_t length = (hi << 8) | lo;
        if (length < 2) return PictureHeaderResult::Unknown;
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            unsigned char frame[5];
            if (length < 7 || !ReadExact(read, at + 4, frame, 5)) return PictureHeaderResult::Unknown;
            height = Be16(frame + 1);
            width = Be16(frame + 3);
            return PictureHeaderResult::Known;
        }
        at += 2 + length;
    }
}

// The logical screen is only the canvas: a frame may reach past it, and the decoder reads
// every frame when it opens the file, each as large as its own descriptor says. The claim is
// the largest of the screen and every frame up to the trailer or the end of the file.
PictureHeaderResult Gif(const PictureReadAt& read, uint32_t& width, uint32_t& height)
{
    unsigned char screen[13];
    if (!ReadExact(read, 0, screen, sizeof screen)) return PictureHeaderResult::Unknown;
    width = Le16(screen + 6);
    height = Le16(screen + 8);
    uint64_t at = 13;
    if (screen[10] & 0x80) at += 3ull << ((screen[10] & 7) + 1);   // global colour table
    ByteCursor cursor(read);
    for (;;) {
        unsigned kind = 0, label = 0;
        if (!cursor.At(at, kind)) return PictureHeaderResult::Known;
        if (kind == 0x21) {   // extension: a label, then sub-blocks up to an empty one
            if (!cursor.At(at + 1, label)) return PictureHeaderResult::Known;
            at += 2;
            for (unsigned length = 1; length != 0; at += length) {
                if (!cursor.At(at++, length)) return PictureHeaderResult::Known;
            }
            continue;
        }
        if (kind != 0x2C) return PictureHeaderResult::Known;   // trailer or damage
        unsigned char frame[9];
        if (!ReadExact(read, at + 1, frame, sizeof frame)) return PictureHeaderResult::Known;
        width = std::max(width, Le16(frame) + Le16(frame + 4));
        height = std::max(height, Le16(frame + 2) + Le16(frame + 6));
        at += 10;
        if (frame[8] & 0x80) at += 3ull << ((frame[8] & 7) + 1);   // local colour table
        ++at;                                                        // LZW code size
        for (unsigned length = 1; length != 0; at += length) {      // image data sub-blocks
            if (!cursor.At(at++, length)) return PictureHeaderResult::Known;
        }
    }
}

PictureHeaderResult Tiff(const PictureReadAt& read, bool little, uint32_t& width, uint32_t& height)
{
    auto u16 = [little](const unsigned char* p) { return little ? Le16(p) : Be16(p); };
    auto u32 = [little](const unsigned char* p) { return little ? Le32(p) : Be32(p); };
    unsigned char head[8];
    if (!ReadExact(read, 0, head, 8)) return PictureHeaderResult::Unknown;
    const uint64_t ifd = u32(head + 4);
    unsigned char count[2];
    if (!ReadExact(read, ifd, count, 2)) return PictureHeaderResult::Unknown;
    bool haveWidth = false, haveHeight = false;
    for (uint32_t i = 0, n = u16(count); i < n; ++i) {
        unsigned char entry[12];
        if (!ReadExact(read, ifd + 2 + 12ull * i, entry, 12)) return PictureHeaderResult::Unknown;
        const uint32_t tag = u16(entry), type = u16(entry + 2);
        if (tag != 256 && tag != 257) continue;
        uint32_t value;
        if (type == 1) value = entry[8];                              // BYTE
        else if (type == 3 || type == 8) value = u16(entry + 8);      // SHORT, SSHORT
        else if (type == 4 || type == 9) value = u32(entry + 8);      // LONG, SLONG
        else return PictureHeaderResult::Unknown;
        // One decoder keeps the first of a repeated tag, another may keep the last: the
        // larger claim is the one to check.
        if (tag == 256) { width = haveWidth && width > value ? width : value; haveWidth = true; }
        else { height = haveHeight && height > value ? height : value; haveHeight = true; }
    }
    return haveWidth && haveHeight ? PictureHeaderResult::Known : PictureHeaderResult::Unknown;
}

} // namespace

PictureHeaderResult ReadPictureSize(const PictureReadAt& read, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    unsigned char head[32] = {};
    const size_t got = read(0, head, sizeof head);
    if (got >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
        width = Be32(head + 16);
        height = Be32(head + 20);
        return PictureHeaderResult::Known;
    }
    if (got >= 10 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        if (Gif(read, width, height) == PictureHeaderResult::Known) return PictureHeaderResult::Known;
        width = Le16(head + 6);   // the screen alone, in a file too short for the whole descriptor
        height = Le16(head + 8);
        return PictureHeaderResult::Known;
    }
    if (got >= 26 && head[0] == 'B' && head[1] == 'M') {
        const uint32_t dib = Le32(head + 14);
        if (dib == 12) {   // BITMAPCOREHEADER
            width = Le16(head + 18);
            height = Le16(head + 20);
            return PictureHeaderResult::Known;
        }
        if (dib >= 16) {   // BITMAPINFOHEADER and later, and the OS/2 header cut to 16 bytes
            const int32_t w = static_cast<int32_t>(Le32(head + 18));
            const int32_t h = static_cast<int32_t>(Le32(head + 22));   // negative: top-down
            width = w < 0 ? 0u - static_cast<uint32_t>(w) : static_cast<uint32_t>(w);
            height = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
            return PictureHeaderResult::Known;
        }
        return PictureHeaderResult::Unknown;
    }
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8) return Jpeg(read, width, height);   // the decoder asks no more
    if (got >= 8 && std::memcmp(head, "II*\0", 4) == 0) return Tiff(read, true, width, height);
    if (got >= 8 && std::memcmp(head, "MM\0*", 4) == 0) return Tiff(read, false, width, height);
    return PictureHeaderResult::Unknown;
}
