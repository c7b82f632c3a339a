/*
 * Recognises RAR volumes from raw bytes and works out volume names, with no file access of its
 * own. The RAR5 paths share one header reader, which checks bounds and CRC-32 before a field is
 * used; the RAR 1.5-4 paths read fixed offsets directly. The end-block searches walk backwards
 * through a buffer holding the last bytes of a volume, and the offsets they return are relative to
 * that buffer. The name functions work on text alone, so whether a named volume exists is left to
 * the caller.
 */
#include "decode/RarFormat.h"

#include <cctype>
#include <cstring>

#include "foundation/CRC.h"

const uint8_t kRar4Marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint8_t kRar5Signature[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

namespace {

uint32_t Crc32(const uint8_t* bytes, size_t count)
{
    CRC crc;
    crc.Update(bytes, count);
    return crc.GetValue();
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened before its shift: a uint8_t promotes to int, where a top byte of 0x80
    // or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// RAR5 numbers: seven bits a byte, low group first, the top bit asking for another byte.
// At most ten bytes; false when the bytes end first or the number is longer.
bool ReadVint(const uint8_t* bytes, size_t count, size_t& pos, uint64_t& value)
{
    value = 0;
    // Shifts run 0, 7 ... 63, which makes ten bytes. For example 0x85 0x01 gives 5 + (1 << 7) =
    // 133. On failure pos has still moved and value holds a partial number, so callers must drop
    // both.
    for (int shift = 0; shift < 70 && pos < count; shift += 7) {
        uint8_t b = bytes[pos++];
        value |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// One RAR5 header at pos: CRC-32, size, then type and flags inside the counted bytes.
// On success body is where the type-specific fields begin and end the first byte after.
struct Rar5Header {
    uint64_t type = 0;
    uint64_t flags = 0;
    size_t body = 0;
    size_t end = 0;
};

bool ReadRar5Header(const uint8_t* bytes, size_t count, size_t pos, Rar5Header& h)
{
    if (count < pos + 4) return false;
    uint32_t crc = Le32(bytes + pos);
    size_t p = pos + 4;
    uint64_t size = 0;
    // The size field counts the bytes after itself, so p must stand just behind it when h.end is
    // computed. Comparing with count - p, not adding size to p first, keeps a huge size from
    // wrapping.
    if (!ReadVint(bytes, count, p, size)) return false;
    // Headers are small; a large size is damage, not a header.
    if (size == 0 || size > 2 * 1024 * 1024 || size > count - p) return false;
    size_t sizeStart = pos + 4;
    h.end = p + static_cast<size_t>(size);
    // The checksum covers the size field as well as the counted bytes, hence the start at
    // sizeStart and not at p.
    if (Crc32(bytes + sizeStart, h.end - sizeStart) != crc) return false;
    // From here on the limit is h.end, not count, so a damaged field cannot run on into the bytes
    // behind the header.
    if (!ReadVint(bytes, h.end, p, h.type) || !ReadVint(bytes, h.end, p, h.flags)) return false;
    uint64_t skip = 0;
    // Both sizes are read only to move p past them; they are present only when their flag is set,
    // and body would be wrong if one were left unread. The data area itself is not counted in
    // h.end.
    if (h.flags & 0x0001 && !ReadVint(bytes, h.end, p, skip)) return false;  // extra area size
    if (h.flags & 0x0002 && !ReadVint(bytes, h.end, p, skip)) return false;  // data size
    h.body = p;
    return true;
}

bool EqualNoCase(const std::string& a, size_t at, const char* b)
{
    size_t n = strlen(b);
    if (at + n > a.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[at + i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace

bool ParseRarVolumeHead(const uint8_t* bytes, size_t count, bool nameIsPartN, RarVolumeHead& head)
{
    // The reset comes first and version is set only once a head has been accepted, so version
    // stays 0 after a false return.
    head = RarVolumeHead();
    if (count >= 8 && memcmp(bytes, kRar5Signature, 8) == 0) {
        Rar5Header h;
        if (!ReadRar5Header(bytes, count, 8, h) || h.type != 1) return false;  // 1: main archive header
        size_t p = h.body;
        uint64_t archiveFlags = 0;
        if (!ReadVint(bytes, h.end, p, archiveFlags)) return false;
        // The number is stored only when this flag is set. Without it volumeNumber stays 0, which
        // the test below takes as the first volume; an archive that is not split therefore gets
        // kRarMainFirstVolume too, but not kRarMainVolume.
        if (archiveFlags & 0x0002) {
            if (!ReadVint(bytes, h.end, p, head.volumeNumber)) return false;
            head.haveVolumeNumber = true;
        }
        head.version = 5;
        if (archiveFlags & 0x0001) head.mainFlags |= kRarMainVolume;
        if (head.volumeNumber == 0) head.mainFlags |= kRarMainFirstVolume;
        if (nameIsPartN) head.mainFlags |= kRarMainNewNaming;
        return true;
    }
    // Behind the 7 marker bytes come a 2-byte CRC (7), the type (9), the flags (10) and the size
    // (12), which makes 14 bytes. The header CRC is not compared here.
    if (count < 14 || memcmp(bytes, kRar4Marker, 7) != 0 || bytes[9] != 0x73) return false;
    head.version = 4;
    head.mainFlags = Le16(bytes + 10);
    return true;
}

bool FindRar4EndLoose(const uint8_t* tail, size_t count, size_t& offset, uint32_t& flags)
{
    if (count < 7) return false;
    // Seven bytes is the smallest block: CRC 2, type 1, flags 2, size 2. Stopping at 1 also keeps
    // the unsigned i from wrapping below zero.
    for (size_t i = count - 7; i >= 1; --i) {
        if (tail[i + 2] != 0x7B) continue;
        size_t size = Le16(tail + i + 5);
        if (size >= 7 && size <= count - i) {
            offset = i;
            flags = Le16(tail + i + 3);
            return true;
        }
    }
    return false;
}

bool FindRar4EndStrict(const uint8_t* tail, size_t count, size_t& offset, size_t& size, uint32_t& flags)
{
    if (count < 7) return false;
    // Offset 0 is tried too, so the end test stands at the bottom of the loop: i is unsigned and a
    // condition of i >= 0 would always hold.
    for (size_t i = count - 7;; --i) {
        // The cheap type and size tests come first, so the CRC is computed only for likely
        // candidates. The stored value is the low 16 bits of a CRC-32 over everything after the
        // CRC field.
        if (tail[i + 2] == 0x7B && Le16(tail + i + 5) == count - i &&
            (Crc32(tail + i + 2, count - i - 2) & 0xFFFF) == Le16(tail + i)) {
            offset = i;
            size = count - i;
            flags = Le16(tail + i + 3);
            return true;
        }
        if (i == 0) return false;
    }
}

bool FindRar5End(const uint8_t* tail, size_t count, size_t& offset, size_t& size, uint32_t& flags)
{
    if (count < 8) return false;
    // Eight bytes is the least such a header can take: CRC 4, then one each for size, type, flags
    // and end flags. Unlike the strict RAR 1.5-4 search, bytes may follow the header.
    for (size_t i = count - 8;; --i) {
        Rar5Header h;
        if (ReadRar5Header(tail, count, i, h) && h.type == 5) {
            size_t p = h.body;
            uint64_t endFlags = 0;
            if (ReadVint(tail, h.end, p, endFlags)) {
                offset = i;
                size = h.end - i;
                flags = static_cast<uint32_t>(endFlags & 0xFFFFFFFFu);
                return true;
            }
        }
        if (i == 0) return false;
    }
}

bool IsPartNRarName(const std::string& name)
{
    // The shortest match is ".part1.rar", 10 characters; the length test also keeps size() - 4
    // from wrapping.
    if (name.size() < 10 || !EqualNoCase(name, name.size() - 4, ".rar")) return false;
    size_t end = name.size() - 4;
    size_t d = end;
    while (d > 0 && isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
    // At least one digit is needed, and d >= 5 guards the subtraction before ".part" is compared.
    return d < end && d >= 5 && EqualNoCase(name, d - 5, ".part");
}

std::string NextRarVolumeName(const std::string& name, bool newNaming)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::string();
    if (newNaming) {
        size_t end = dot;
        size_t d = end;
        while (d > 0 && isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
        if (d == end) return std::string();
        std::string out = name;
        size_t i = end;
        while (i > d) {
            // Adds one from the last digit with carry, keeping leading zeros: part099 becomes
            // part100, as both 9s turn to 0 and the 0 before them to 1.
            --i;
            if (out[i] != '9') {
                ++out[i];
                return out;
            }
            out[i] = '0';
        }
        out.insert(d, "1");  // every digit was 9: one digit more
        return out;
    }
    if (name.size() - dot != 4) return std::string();
    std::string out = name;
    char c = name[dot + 1];
    bool upper = isupper(static_cast<unsigned char>(c)) != 0;
    if (EqualNoCase(name, dot, ".rar")) {
        // The case of the first extension letter carries over: .rar gives .r00 and .RAR gives
        // .R00.
        out[dot + 1] = upper ? 'R' : 'r';
        out[dot + 2] = '0';
        out[dot + 3] = '0';
        return out;
    }
    if (!isdigit(static_cast<unsigned char>(name[dot + 2])) || !isdigit(static_cast<unsigned char>(name[dot + 3])))
        return std::string();
    int n = (name[dot + 2] - '0') * 10 + (name[dot + 3] - '0') + 1;
    // After 99 the letter moves on and the count restarts: .r99 gives .s00. Past .z99 there is no
    // further name, so the result is empty.
    if (n == 100) {
        n = 0;
        if (tolower(static_cast<unsigned char>(c)) == 'z') return std::string();
        ++c;
    }
    out[dot + 1] = c;
    out[dot + 2] = static_cast<char>('0' + n / 10);
    out[dot + 3] = static_cast<char>('0' + n % 10);
    return out;
}
