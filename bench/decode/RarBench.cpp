// RAR extraction speed through the program's UnRAR layer, against libarchive's own read
// loop that discards the data, in the same run: a 200 MB stored set from the test
// support's writer, and libarchive's compressed sample sets.
#include "decode/RarFile.h"
#include "decode/UnrarLayer.h"

#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/RarWriter.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns seconds per call: each trial times rounds calls together and divides, and the smallest
// trial wins because other load on the machine can only add time. For example, 400 rounds in 0.2 s
// give 0.0005 s.
template <typename Fn>
double Best(Fn fn, int rounds, int trials)
{
    double best = 1e30;
    for (int t = 0; t < trials; ++t) {
        const auto start = Clock::now();
        for (int r = 0; r < rounds; ++r) fn();
        double s = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
        if (s < best) best = s;
    }
    return best;
}

double MBs(uint64_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

// libarchive by itself: every entry's data read and dropped. Returns the bytes.
uint64_t LibarchiveLoop(const std::vector<std::string>& volumes)
{
    // These pointers borrow the strings in volumes, which must stay unchanged until the archive is
    // freed. The null at the end marks the end of the list for archive_read_open_filenames.
    std::vector<const char*> names;
    for (auto& v : volumes) names.push_back(v.c_str());
    names.push_back(nullptr);
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    uint64_t total = 0;
    // If the volumes cannot be opened, the total stays 0. The data loop below ends at the end of
    // an entry and on an error alike, so damage shows up as a smaller total.
    if (archive_read_open_filenames(a, names.data(), 1024 * 1024) == ARCHIVE_OK) {
        archive_entry* e;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            const void* block;
            size_t size;
            la_int64_t offset;
            while (archive_read_data_block(a, &block, &size, &offset) == ARCHIVE_OK) total += size;
        }
    }
    archive_read_free(a);
    return total;
}

// The layer testing every file (read, checked, dropped). Returns the bytes.
uint64_t LayerTest(const std::string& first)
{
    RAROpenArchiveDataEx open;
    open.ArcName = first.c_str();
    RARHANDLE h = RAROpenArchiveEx(&open);
    if (!h) return 0;
    // Static, so all calls share one header and two must not run at the same time.
    static RARHeaderData header;
    uint64_t total = 0;
    while (RARReadHeader(h, &header) == 0) {
        // A size is added only after its file has tested without error. A failure stops the count
        // short, which main notices by comparing the total with libarchive's.
        if (RARProcessFile(h, RAR_TEST, nullptr, nullptr) != 0) break;
        total += header.UnpSize;
    }
    RARCloseArchive(h);
    return total;
}

bool Extract(const std::string& first, const std::string& out)
{
    RarExtractRequest r;
    r.Archive = first;
    r.DestFolder = out;
    r.Options = 0x4 | 0x2;
    return RarFile::Extract(r);
}

// A uuencoded sample decoded by the classic rule (length character, groups of four).
bool UudecodeFile(const std::string& from, const std::string& to)
{
    std::string text, out;
    if (!pwtest::ReadFileBytes(from, text)) return false;
    size_t pos = text.find("begin ");
    if (pos == std::string::npos) return false;
    pos = text.find('\n', pos) + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Encoded characters run from space to backquote, so a line starting with lower-case "end"
        // cannot be data.
        if (line.compare(0, 3, "end") == 0) break;
        if (line.empty()) continue;
        // The first character gives the number of decoded bytes: 'M' is 77, and 77 - 32 = 45 bytes
        // from 60 characters. Space and backquote both give 0.
        int n = (line[0] - 32) & 63;
        // The bound lets in a last group that lacks its final character, as when trailing spaces
        // were stripped; the missing character counts as 0 below.
        for (size_t i = 1; n > 0 && i + 3 < line.size() + 1; i += 4) {
            unsigned v = 0;
            // Four characters carry 6 bits each: "0V%T" gives 16, 54, 5 and 52, which join to the
            // three bytes of "Cat".
            for (int k = 0; k < 4; ++k) v = (v << 6) | ((i + k < line.size() ? line[i + k] - 32 : 0) & 63);
            // n falls with each byte written, so the padding in a line's last group is left out.
            for (int k = 2; k >= 0 && n > 0; --k, --n) out += static_cast<char>((v >> (8 * k)) & 0xFF);
        }
    }
    return pwtest::WriteFileBytes(to, out);
}

void Report(const char* name, uint64_t bytes, double lib, double layer, double extract)
{
    printf("%-44s %8.1f MB/s libarchive  %8.1f MB/s layer (ratio %.2f)", name, MBs(bytes, lib), MBs(bytes, layer),
           lib / layer);
    if (extract > 0) printf("  %8.1f MB/s extract to disk (ratio %.2f)", MBs(bytes, extract), lib / extract);
    printf("\n");
}

} // namespace

int main()
{
    pwtest::TempDir dir;
    std::string out = dir / "out";
    CreateDirectoryA(out.c_str(), nullptr);

    // 200 MB in four files, stored, in volumes of 15 MB.
    {
        std::vector<pwtest::RarEntry> entries(4);
        // The xorshift start value is fixed, so each run writes the same data. It must not be 0,
        // since the steps below would then yield nothing but zeros.
        uint64_t x = 88172645463325252ull;
        for (size_t f = 0; f < entries.size(); ++f) {
            entries[f].name = "file" + std::to_string(f) + ".bin";
            entries[f].data.resize(50 * 1000 * 1000);
            // 50,000,000 is a multiple of 8, so the 8-byte steps fill each file to its end.
            for (size_t i = 0; i + 8 <= entries[f].data.size(); i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                memcpy(&entries[f].data[i], &x, 8);
            }
        }
        pwtest::RarSetOptions o;
        // 200 MB in volumes of 15 MB needs 14 of them, the number in the report's label; change
        // both together.
        o.volumeSize = 15 * 1000 * 1000;
        auto vols = pwtest::WriteStoredRar(dir.Path(), "stored", entries, o);
        // Frees the 200 MB of source data before anything is timed.
        entries.clear();
        if (vols.empty()) {
            printf("cannot write the stored set\n");
            return 1;
        }
        // One untimed pass of each reader comes first, so a byte count that differs or a failed
        // extraction stops the benchmark before any rate is printed.
        uint64_t bytes = LibarchiveLoop(vols);
        if (LayerTest(vols[0]) != bytes || !Extract(vols[0], out)) {
            printf("the layer does not read the stored set\n");
            return 1;
        }
        double lib = Best([&] { LibarchiveLoop(vols); }, 1, 5);
        double layer = Best([&] { LayerTest(vols[0]); }, 1, 5);
        // Each trial extracts into the same folder as the untimed pass above, so the files are
        // already there.
        double extract = Best([&] { Extract(vols[0], out); }, 1, 3);
        Report("stored 200 MB, 14 volumes", bytes, lib, layer, extract);
        for (auto& v : vols) DeleteFileA(v.c_str());
    }

    // The name is a printf pattern, filled in with each number from first to last. Names without a
    // number use 0 to 0, which runs the loop once, and snprintf ignores the extra argument.
    struct Sample {
        const char* name;
        int first, last;
    } samples[] = {
        {"test_read_format_rar5_multiarchive.part%02d.rar", 1, 8},
        {"test_read_format_rar5_multiarchive_solid.part%02d.rar", 1, 4},
        {"test_read_format_rar5_compressed.rar", 0, 0},
        {"test_read_format_rar5_solid.rar", 0, 0},
        {"test_read_format_rar_compress_best.rar", 0, 0},
        // (libarchive's four-volume RAR4 set fails its own checksum when read through.)
    };
    std::string source = pwtest::LibarchiveSourceDir() + "\\libarchive\\test\\";
    for (auto& s : samples) {
        std::vector<std::string> vols;
        for (int i = s.first; i <= s.last; ++i) {
            char name[200];
            snprintf(name, sizeof name, s.name, i);
            std::string to = dir / name;
            if (!UudecodeFile(source + name + ".uu", to)) {
                printf("%s: sample not found\n", name);
                return 1;
            }
            vols.push_back(to);
        }
        uint64_t bytes = LibarchiveLoop(vols);
        // A sample on which the two readers disagree is reported and skipped, and the others still
        // run.
        if (LayerTest(vols[0]) != bytes) {
            printf("%s: the layer reads %llu bytes, libarchive %llu\n", s.name, (unsigned long long)LayerTest(vols[0]),
                   (unsigned long long)bytes);
            continue;
        }
        // Repeats small samples until a trial covers about 20 MB: 1,000,000 bytes give 21 rounds.
        // The cap of 400 takes effect at about 50 KB and below, and an empty result gets one round
        // instead of a division by zero.
        int rounds = bytes > 0 ? static_cast<int>(20000000 / bytes) + 1 : 1;
        if (rounds > 400) rounds = 400;
        double lib = Best([&] { LibarchiveLoop(vols); }, rounds, 5);
        double layer = Best([&] { LayerTest(vols[0]); }, rounds, 5);
        Report(s.name, bytes, lib, layer, 0);
    }
    return 0;
}
