#pragma once
// What the text-codec benchmarks share: best-of timing, MiB/s, lines of an encoded body,
// whole files in and out.
#include "decode/OutputFileBuf.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace textbench {

// Best of several trials: seconds for one call of fn.
template <typename Fn>
double Best(Fn fn, int trials)
{
    double best = 1e30;
    for (int t = 0; t < trials; ++t) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

inline double MiBs(size_t bytes, double seconds) { return double(bytes) / 1048576.0 / seconds; }

// Lines of an encoded body without their CR LF.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline bool WriteWhole(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

inline std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

struct SetTimes {
    double set = 1e30, read = 1e30, write = 1e30;
};

// A set decode against what the file system alone costs here: reading the part files,
// writing the output file. Every trial starts without the output file, as a real decode
// does (removing the last one is not timed); the trials take turns, so that all meet the
// same load; each figure is the best of its trials.
template <typename Decode>
SetTimes TimeSet(Decode decode, const std::vector<std::string>& partPaths, const std::string& outPath,
                 const std::vector<uint8_t>& output, int trials)
{
    std::vector<uint8_t> buf(1 << 20);
    const auto readParts = [&] {
        for (const std::string& path : partPaths) {
            HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                   nullptr);
            DWORD got = 0;
            while (ReadFile(h, buf.data(), DWORD(buf.size()), &got, nullptr) && got) {
            }
            CloseHandle(h);
        }
    };
    const auto writeOutput = [&] {
        OutputFileBuf o;
        o.Open(outPath.c_str());
        o.Write(output.data(), output.size());
        o.Close();
    };
    SetTimes t;
    for (int trial = 0; trial < trials; ++trial) {
        DeleteFileA(outPath.c_str());
        t.set = std::min(t.set, Best(decode, 1));
        t.read = std::min(t.read, Best(readParts, 1));
        DeleteFileA(outPath.c_str());
        t.write = std::min(t.write, Best(writeOutput, 1));
    }
    DeleteFileA(outPath.c_str());
    decode();  // the output the caller checks
    return t;
}

inline void PrintBound(size_t bytes, const SetTimes& t)
{
    const double bound = MiBs(bytes, t.read + t.write);
    printf("  read+write bound %.0f MiB/s (reading the part files alone %.0f MiB/s, writing the output file alone "
           "%.0f MiB/s); the set's ratio to it %.2f\n",
           bound, MiBs(bytes, t.read), MiBs(bytes, t.write), MiBs(bytes, t.set) / bound);
}

// One decoder's figures in one run: the line decoder over lines in memory, the set from
// part files to its output file, and memcpy of the same decoded bytes.
inline void PrintFigures(const char* lineWhat, const char* setWhat, size_t bytes, double tMemcpy, double tLine,
                         double tSet, bool outputRight)
{
    const double memcpyRate = MiBs(bytes, tMemcpy), lineRate = MiBs(bytes, tLine), setRate = MiBs(bytes, tSet);
    printf("  memcpy: %.0f MiB/s\n", memcpyRate);
    printf("  %s (lines in memory): %.0f MiB/s; ratio to memcpy %.3f\n", lineWhat, lineRate, lineRate / memcpyRate);
    printf("  %s from part files to the output file: %.0f MiB/s; ratio to the line decoder %.3f, to memcpy %.3f%s\n",
           setWhat, setRate, setRate / lineRate, setRate / memcpyRate, outputRight ? "" : "  (OUTPUT WRONG)");
}

} // namespace textbench
