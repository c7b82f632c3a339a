/*
 * Builds stored RAR sets in memory and optionally writes them to disk. BuildStoredRar first cuts
 * the entries into volume bodies of file headers and data, then wraps each body in marker, main
 * header and end block. The second pass must come last, because volume names and the "more
 * follows" flag depend on the final volume count. Every header goes through Block, which fills in
 * its size and checksum.
 */
#include "support/RarWriter.h"

#include <cstdio>

#include "foundation/CRC.h"
#include "support/TestSupport.h"

namespace pwtest {
namespace {

uint32_t Crc32(const std::string& bytes, size_t from = 0, size_t count = std::string::npos)
{
    CRC crc;
    if (count == std::string::npos) count = bytes.size() - from;
    crc.Update(bytes.data() + from, count);
    return crc.GetValue();
}

// Low byte first: 0x1234 is written as 34 12. Put32 relies on the same order for its two halves.
void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A block: CRC placeholder, type, flags, size, then the rest; the header CRC is the low 16
// bits of the CRC-32 from the type byte to the end of the header.
std::string Block(uint8_t type, uint32_t flags, const std::string& rest)
{
    std::string b;
    Put16(b, 0);
    b += static_cast<char>(type);
    Put16(b, flags);
    // 7 is the fixed part: CRC 2, type 1, flags 2, size 2.
    Put16(b, static_cast<uint32_t>(7 + rest.size()));
    b += rest;
    uint32_t crc = Crc32(b, 2) & 0xFFFF;
    b[0] = static_cast<char>(crc & 0xFF);
    b[1] = static_cast<char>(crc >> 8);
    return b;
}

// 13 bytes in all; with the 7-byte marker they make the 20 that BuildStoredRar counts as used in
// an empty volume.
std::string MainHeader(uint32_t flags) { return Block(0x73, flags, std::string(6, '\0')); }

// The header takes 32 bytes plus the name: 7 from Block and 25 of fixed fields here.
// BuildStoredRar counts on that figure, so a field added here must be added there too. packSize is
// this volume's piece, while the size after it is the whole file's.
std::string FileHeader(const RarEntry& e, uint32_t flags, uint32_t packSize, uint32_t crc)
{
    std::string rest;
    Put32(rest, packSize);
    Put32(rest, static_cast<uint32_t>(e.data.size()));
    rest += static_cast<char>(2);           // host: Windows
    Put32(rest, crc);
    Put32(rest, 0x5A2E6000u);               // DOS date and time
    rest += static_cast<char>(29);          // version needed: 2.9
    rest += static_cast<char>(0x30);        // method: store
    Put16(rest, static_cast<uint32_t>(e.name.size()));
    Put32(rest, e.directory ? 0x10u : 0x20u);
    rest += e.name;
    return Block(0x74, flags | 0x8000 | (e.directory ? 0x00E0 : 0), rest);
}

// With 12 volumes and width 0, new naming gives ".part01.rar" for index 0. Old naming gives
// ".rar", then ".r00" for index 1, ".r99" for index 100 and ".s00" for index 101.
std::string VolumeName(const std::string& base, size_t index, size_t count, const RarSetOptions& o)
{
    char tail[32];
    if (o.volumeSize == 0 && !o.filePerVolume) return base + ".rar";
    if (o.newNaming) {
        int width = o.width;
        if (width == 0) width = static_cast<int>(std::to_string(count).size());
        snprintf(tail, sizeof tail, ".part%0*u.rar", width, static_cast<unsigned>(index + 1));
    } else if (index == 0) {
        snprintf(tail, sizeof tail, ".rar");
    } else {
        size_t n = index - 1;
        snprintf(tail, sizeof tail, ".%c%02u", static_cast<char>('r' + n / 100), static_cast<unsigned>(n % 100));
    }
    return base + tail;
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildStoredRar(const std::string& base,
                                                                  const std::vector<RarEntry>& entries,
                                                                  const RarSetOptions& o)
{
    const bool multi = o.volumeSize != 0 || o.filePerVolume;
    const size_t limit = o.volumeSize ? (o.volumeSize < 128 ? 128 : o.volumeSize) : SIZE_MAX;
    std::vector<std::string> bodies(1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const RarEntry& e = entries[i];
        if (o.filePerVolume && i > 0) bodies.emplace_back();
        size_t done = 0;
        const uint32_t whole = Crc32(e.data);
        for (;;) {
            // Fetched anew on each pass, since emplace_back may move the strings.
            std::string& vol = bodies.back();
            size_t used = 20 + vol.size();
            size_t header = 32 + e.name.size();
            // Room is what remains after this file header and the 7-byte end block. With a limit
            // of 128 and a 5-letter name, an empty volume has 128 - 20 - 37 - 7 = 64 bytes, so a
            // 100-byte file splits into 64 and 36.
            size_t room = limit == SIZE_MAX ? SIZE_MAX : (limit > used + header + 7 ? limit - used - header - 7 : 0);
            // A volume that already holds something is closed and the entry tried again in a new
            // one. An empty volume must go on, or the loop would never end.
            if (room == 0 && !vol.empty()) {
                bodies.emplace_back();
                continue;
            }
            if (room == 0) room = 1;  // a name longer than a volume: the volume grows
            size_t chunk = e.data.size() - done;
            if (chunk > room) chunk = room;
            uint32_t flags = 0;
            // 0x01 marks a piece continued from the previous volume, 0x02 one that goes on in the
            // next; a middle piece has both.
            if (done > 0) flags |= 0x01;
            if (done + chunk < e.data.size()) flags |= 0x02;
            // A piece that goes on carries the CRC of its own bytes; the last piece carries that
            // of the whole file.
            uint32_t crc = (flags & 0x02) ? Crc32(e.data, done, chunk) : whole;
            vol += FileHeader(e, flags, static_cast<uint32_t>(chunk), crc);
            vol.append(e.data, done, chunk);
            done += chunk;
            // Tested after writing, so an empty file or a directory still gets its one header.
            if (done >= e.data.size()) break;
            bodies.emplace_back();
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t v = 0; v < bodies.size(); ++v) {
        uint32_t mainFlags = 0;
        if (multi) {
            mainFlags |= 0x0001;
            if (o.newNaming) mainFlags |= 0x0010;
            if (v == 0) mainFlags |= 0x0100;
        }
        // The length is given because the marker ends in a zero byte.
        std::string bytes(reinterpret_cast<const char*>("Rar!\x1a\x07\x00"), 7);
        bytes += MainHeader(mainFlags);
        bytes += bodies[v];
        std::string().swap(bodies[v]);  // large sets: one copy of the bytes at a time
        bytes += Block(0x7B, v + 1 < bodies.size() ? 0x0001 : 0, std::string());
        out.emplace_back(VolumeName(base, v, bodies.size(), o), bytes);
    }
    return out;
}

std::vector<std::string> WriteStoredRar(const std::string& folder, const std::string& base,
                                        const std::vector<RarEntry>& entries, const RarSetOptions& options)
{
    std::vector<std::string> paths;
    for (auto& vol : BuildStoredRar(base, entries, options)) {
        std::string path = folder + "\\" + vol.first;
        // Volumes written before the failure stay in the folder.
        if (!WriteFileBytes(path, vol.second)) return {};
        paths.push_back(path);
    }
    return paths;
}

} // namespace pwtest
