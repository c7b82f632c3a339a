#pragma once
// A small writer of stored (uncompressed) RAR 1.5-4 archives and volume sets, built from
// the published format: marker block, main header, file headers with their CRCs and split
// flags, end block. It gives the tests what libarchive's sample sets lack: old volume
// names (.rar, .r00 ...), names that climb out of a folder, sets of any size.
#include <cstdint>
#include <string>
#include <vector>

namespace pwtest {

struct RarEntry {
    std::string name;       // as stored: "/" or "\" separators, anything the test wants
    std::string data;
    bool directory = false;
};

struct RarSetOptions {
    // 0: one archive "base.rar" holding everything; otherwise volumes of at most this many
    // bytes (at least 128).
    size_t volumeSize = 0;
    bool newNaming = true;  // base.partN.rar; else base.rar, base.r00 ...
    int width = 0;          // digits of N; 0: as many as the volume count has
    bool filePerVolume = false;  // each file starts a new volume (a file ends with its volume)
};

// Writes the archive or volumes into folder; returns their paths in order (empty on a
// write failure).
std::vector<std::string> WriteStoredRar(const std::string& folder, const std::string& base,
                                        const std::vector<RarEntry>& entries, const RarSetOptions& options);

// The volumes as bytes, in order, with the names they get.
std::vector<std::pair<std::string, std::string>> BuildStoredRar(const std::string& base,
                                                                  const std::vector<RarEntry>& entries,
                                                                  const RarSetOptions& options);

} // namespace pwtest
