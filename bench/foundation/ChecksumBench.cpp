// Throughput of the checksums against memcpy over the same buffer, in one run. Prints figures
// only; nothing here passes or fails.
#include "foundation/CRC.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

double Seconds()
{
    // The lambda initialiser runs on the first call only. Later calls reuse the stored frequency,
    // so each one costs a single counter read.
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Best of several rounds, in MB/s (10^6 bytes per second).
double MegabytesPerSecond(size_t bytes, int rounds, const std::function<void()>& run)
{
    // Starts far above any real time, so the first round always replaces it. The shortest round is
    // kept because other load on the machine can only lengthen a round.
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = Seconds();
        run();
        const double t = Seconds() - t0;
        if (t < best)
            best = t;
    }
    // The caller must pass the bytes one call of run handles: 67,108,864 bytes in 0.01 s give
    // about 6,711 MB/s.
    return static_cast<double>(bytes) / best / 1e6;
}

// Each measured loop stores a result here. A volatile write has to be carried out, so the
// optimiser cannot drop the work as unused.
volatile uint64_t gSink;

} // namespace

int main()
{
    const size_t size = 64u * 1024 * 1024;
    std::vector<unsigned char> src(size), dst(size);
    // The fixed seed gives the same bytes on every run.
    std::mt19937 gen(1);
    for (auto& b : src)
        b = static_cast<unsigned char>(gen());
    std::memcpy(dst.data(), src.data(), size); // touch every page once

    const int rounds = 5;
    const double memcpyRate = MegabytesPerSecond(size, rounds, [&] {
        std::memcpy(dst.data(), src.data(), size);
        gSink = dst[size / 2];
    });

    struct Row {
        const char* name;
        std::function<void()> run;
        // What one call of run processes, not the buffer size: the byte-at-a-time rows cover only
        // size / 8, which is 8 MiB, and are rated on that.
        size_t bytes;
    };
    std::vector<Row> rows = {
        {"CRC-32 (Crc32Buffer)", [&] { gSink = Crc32Buffer(src.data(), size); }, size},
        {"CRC-32 slice-by-8", [&] { gSink = Crc32UpdatePortable(0xFFFFFFFFu, src.data(), size); }, size},
        {"CRC-32 byte at a time (CRC::Update)", [&] {
             CRC c;
             for (size_t i = 0; i < size / 8; ++i)
                 c.Update(src[i]);
             gSink = c.m_register;
         }, size / 8},
        {"CRC-64 slice-by-8 (Crc64::Update)", [&] {
             Crc64 c;
             c.Update(src.data(), size);
             gSink = c.m_register;
         }, size},
        {"CRC-64 byte at a time", [&] {
             Crc64 c;
             for (size_t i = 0; i < size / 8; ++i)
                 c.Update(src[i]);
             gSink = c.m_register;
         }, size / 8},
        {"CRC-32 over 4 KiB pieces (article lines)", [&] {
             CRC c;
             // The size is a multiple of 4096, so the 16,384 pieces end exactly at the end of the
             // buffer.
             for (size_t off = 0; off < size; off += 4096)
                 c.Update(src.data() + off, 4096);
             gSink = c.m_register;
         }, size},
    };
    // The row is added only where the processor supports the instruction. Index 2 places it after
    // the slice-by-8 row and before the byte-at-a-time one.
    if (Crc32HasClmul())
        rows.insert(rows.begin() + 2, Row{"CRC-32 carry-less multiply",
                                          [&] { gSink = Crc32UpdateClmul(0xFFFFFFFFu, src.data(), size); },
                                          size});

    std::printf("buffer %zu MiB, best of %d rounds\n", size >> 20, rounds);
    std::printf("%-44s %10.0f MB/s  ratio 1.000\n", "memcpy", memcpyRate);
    for (const Row& r : rows) {
        const double rate = MegabytesPerSecond(r.bytes, rounds, r.run);
        // A ratio below 1 means slower than memcpy.
        std::printf("%-44s %10.0f MB/s  ratio %.3f\n", r.name, rate, rate / memcpyRate);
    }
    std::printf("carry-less multiply path %s\n", Crc32HasClmul() ? "in use" : "not available");
    return 0;
}
