// UU decoding speed: a UU set of part files decoded by UUDMultiPart to its output file,
// beside the line decoder alone over the same lines in memory and memcpy of the decoded
// bytes, all in one run.
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "decode/UULine.h"

#include "TextBench.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace textbench;

// The timed lambdas store a byte of their result here; being volatile, the store has to happen,
// which keeps the optimizer from dropping the work being timed.
volatile uint8_t g_sink;

// Takes 0 to 63. Zero becomes a backquote instead of a blank, so no line holds spaces; 1 gives
// '!', 45 gives 'M'.
char UUChar(unsigned v) { return v ? char(32 + v) : '`'; }

// UU lines of 45 bytes (61 characters) with CR LF, as the common encoders write them.
std::vector<std::string> UULines(const std::vector<uint8_t>& data)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t n = data.size() - at < 45 ? data.size() - at : 45;
        std::string line(1, UUChar(unsigned(n)));
        // Three bytes become four characters, so a full line is 1 + 15 * 4 = 61. A short last
        // group is filled with zero bytes and still gives four characters; the count in front
        // tells how many bytes are real.
        for (size_t i = 0; i < n; i += 3) {
            const uint32_t v = uint32_t(data[at + i]) << 16 | (i + 1 < n ? uint32_t(data[at + i + 1]) << 8 : 0) |
                               (i + 2 < n ? data[at + i + 2] : 0);
            // For "Cat", v is 0x436174, which splits into 16, 54, 5 and 52 and is written as 0V%T.
            line += UUChar(v >> 18 & 63);
            line += UUChar(v >> 12 & 63);
            line += UUChar(v >> 6 & 63);
            line += UUChar(v & 63);
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// With "--set-only ROUNDS" only the set is decoded, that many times: for a profiler.
int main(int argc, char** argv)
{
    // Without a count, or with one that atoi reads as 0, the full benchmark runs.
    const int setOnly = argc >= 3 && strcmp(argv[1], "--set-only") == 0 ? atoi(argv[2]) : 0;
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string root = std::string(tmp) + "pw_uu_bench", parts = root + "\\parts", out = root + "\\out";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(parts.c_str(), nullptr);
    CreateDirectoryA(out.c_str(), nullptr);

    const int total = 50;
    std::mt19937_64 rng(20261218);
    // The odd 1234 bytes make the last line a short one: 52430034 bytes are 1165111 full lines and
    // one of 39 bytes.
    std::vector<uint8_t> file(size_t(total) * 1048576 + 1234);
    for (auto& b : file) b = uint8_t(rng());
    const std::vector<std::string> lines = UULines(file);

    // The set: "begin" in the first part, the lines spread evenly, "`" and "end" in the last.
    const size_t perPart = (lines.size() + total - 1) / size_t(total);
    for (int p = 1; p <= total; ++p) {
        std::string article = "From: poster@example.invalid\r\nSubject: bench.bin (" + std::to_string(p) + "/" +
                              std::to_string(total) + ")\r\n\r\n";
        if (p == 1) article += "begin 644 bench.bin\r\n";
        // perPart is rounded up to 23303 lines here, so the last part runs out of lines early and
        // gets 23265.
        for (size_t i = size_t(p - 1) * perPart; i < lines.size() && i < size_t(p) * perPart; ++i)
            article += lines[i] + "\r\n";
        if (p == total) article += "`\r\nend\r\n";
        WriteWhole(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total), article);
    }

    const std::string outPath = out + "\\bench.bin";
    for (int r = 0; r < setOnly; ++r) {
        DeleteFileA(outPath.c_str());
        UUDecoder d;
        d.UUDMultiPart("bench", total, parts.c_str(), (out + "\\").c_str(), true);
    }
    if (setOnly) return 0;
    std::vector<uint8_t> decoded(file.size() + 1024);
    std::vector<uint8_t> copy(file.size());
    const double tMemcpy = Best([&] { memcpy(copy.data(), file.data(), file.size()); g_sink = copy[7]; }, 5);
    // Each call's return value moves d on, so the decoded lines lie end to end and can be compared
    // with the data in one go.
    const double tLine = Best([&] {
        uint8_t* d = decoded.data();
        for (const std::string& l : lines) d += uudecodel(d, 1024, l.data(), int32_t(l.size()));
        g_sink = decoded[0];
    }, 5);
    const bool lineRight = memcmp(decoded.data(), file.data(), file.size()) == 0;
    bool ok = true;
    std::vector<std::string> partPaths;
    for (int p = 1; p <= total; ++p) partPaths.push_back(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total));
    const SetTimes times = TimeSet([&] {
        UUDecoder d;
        // The decode stands first and the old ok last, so every trial really decodes, and one
        // failure keeps ok false.
        ok = d.UUDMultiPart("bench", total, parts.c_str(), (out + "\\").c_str(), true) && d.GetErrorCode() == 0 && ok;
    }, partPaths, outPath, file, 5);
    const double tSet = times.set;
    // This reads what TimeSet's last, untimed decode left. A missing file gives an empty string,
    // which fails the size test before memcmp runs.
    const std::string result = ReadWhole(outPath);
    const bool same = result.size() == file.size() && memcmp(result.data(), file.data(), file.size()) == 0;
    printf("UU set: %d parts, %.1f MB decoded\n", total, double(file.size()) / 1e6);
    PrintFigures(lineRight ? "line decoder alone" : "line decoder alone (OUTPUT WRONG)", "UUDMultiPart",
                 file.size(), tMemcpy, tLine, tSet, ok && same);
    PrintBound(file.size(), times);
    const double lineRate = MiBs(file.size(), tLine), setRate = MiBs(file.size(), tSet);
    printf("  goals: line decoder at least 1024 MiB/s (%.0f: %s), set at least 0.5 of it (%.3f: %s)\n", lineRate,
           lineRate >= 1024 ? "met" : "MISSED", setRate / lineRate, setRate >= 0.5 * lineRate ? "met" : "MISSED");

    // RemoveDirectoryA removes only empty directories, so the files go first and the root last.
    for (int p = 1; p <= total; ++p) DeleteFileA(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total).c_str());
    DeleteFileA(outPath.c_str());
    RemoveDirectoryA(parts.c_str());
    RemoveDirectoryA(out.c_str());
    RemoveDirectoryA(root.c_str());
    return 0;
}
