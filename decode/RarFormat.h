#pragma once
// What the program reads of a RAR volume by itself, over byte buffers: the start of a
// volume (RAR 1.5-4 marker and main header, or the RAR5 signature and main header), the
// end-of-archive block that tells whether another volume follows, and volume names.
// Both the completeness test and the extraction layer use it.
#include <cstddef>
#include <cstdint>
#include <string>

// Main header flags in the RAR 1.5-4 sense; RAR5 volumes are described with the same bits.
enum : uint32_t {
    kRarMainVolume = 0x0001,
    kRarMainNewNaming = 0x0010,
    kRarMainFirstVolume = 0x0100,
};
// End block flag: another volume follows.
enum : uint32_t { kRarEndNextVolume = 0x0001 };

extern const uint8_t kRar4Marker[7];
extern const uint8_t kRar5Signature[8];

struct RarVolumeHead {
    int version = 0;          // 4 (RAR 1.5-4) or 5; 0 when neither
    uint32_t mainFlags = 0;   // RAR 1.5-4 bits; for RAR5 translated into them
    bool haveVolumeNumber = false;
    uint64_t volumeNumber = 0;  // RAR5 only: the number in the main header (0 for the first)
};

// Reads the start of a volume (at least 14 bytes for RAR 1.5-4; a RAR5 main header needs
// up to about 40). For RAR5, new naming is set when nameIsPartN tells that the volume is
// named name.partN.rar; RAR5 records no naming of its own.
bool ParseRarVolumeHead(const uint8_t* bytes, size_t count, bool nameIsPartN, RarVolumeHead& head);

// The RAR 1.5-4 end block as RarFile::Open looks for it in the last bytes of a volume:
// scanning back from count - 7 to 1, the first offset whose type byte is 0x7B and whose
// size lies between 7 and the bytes left. No checksum is tested.
bool FindRar4EndLoose(const uint8_t* tail, size_t count, size_t& offset, uint32_t& flags);
// The same block, checked: its header CRC matches and it ends exactly at the end of the
// bytes. The extraction layer relies on this one, as it acts on the block's position.
bool FindRar4EndStrict(const uint8_t* tail, size_t count, size_t& offset, size_t& size, uint32_t& flags);
// The RAR5 end-of-archive header (type 5) with a matching CRC-32, the one nearest the end.
bool FindRar5End(const uint8_t* tail, size_t count, size_t& offset, size_t& size, uint32_t& flags);

// True when the file name (folder allowed) ends in ".partN.rar" (any case, N digits).
bool IsPartNRarName(const std::string& name);

// The name of the volume that follows: new naming counts the digits in front of the last
// dot up (part9 -> part10); old naming goes .rar -> .r00 ... .r99 -> .s00 and so on. Empty
// when the name does not follow the scheme.
std::string NextRarVolumeName(const std::string& name, bool newNaming);
