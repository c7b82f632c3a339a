// yEnc decoding speed: the line decoder on each path, the block decoder over whole
// buffers of lines, and a whole stored set decoded from part files to the output file.
// Each decoder figure comes with its ratio to memcpy of the same decoded bytes in the same
// run; the set's with its ratio to reading the parts plus writing the output alone.
// With "--file DATA [EXPECTED]" it times the block decoder on a data file instead.
#include "decode/OutputFileBuf.h"
#include "decode/OverlappedWriter.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "decode/YEncDecoder.h"
#include "foundation/CRC.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Best of several trials: seconds for one call of fn.
template <typename Fn>
double Best(Fn fn, int rounds, int trials = 7)
{
    double best = 1e30;
    for (int t = 0; t < trials; ++t) {
        const auto start = Clock::now();
        for (int r = 0; r < rounds; ++r)
            fn();
        const double s = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
        if (s < best)
            best = s;
    }
    return best;
}

double MiBs(size_t bytes, double seconds) { return double(bytes) / 1048576.0 / seconds; }

// A yEnc encoding of the data: lines of 128 characters with CR LF, the critical
// characters escaped, and a blank, TAB or '.' escaped at the start of a line.
std::string Encode(const std::vector<uint8_t>& data, std::vector<size_t>* lineStarts = nullptr)
{
    std::string out;
    out.reserve(data.size() * 105 / 100);
    size_t col = 0;
    if (lineStarts)
        lineStarts->push_back(0);
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t c = uint8_t(data[i] + 42);
        const bool critical = c == 0 || c == '\n' || c == '\r' || c == '=' ||
                              (col == 0 && (c == ' ' || c == '\t' || c == '.')) ||
                              (col >= 127 && (c == ' ' || c == '\t'));
        if (critical) {
            out += '=';
            out += char(c + 64);
            col += 2;
        } else {
            out += char(c);
            ++col;
        }
        if (col >= 128 && i + 1 < data.size()) {
            out += "\r\n";
            col = 0;
            if (lineStarts)
                lineStarts->push_back(out.size());
        }
    }
    out += "\r\n";
    return out;
}

volatile uint8_t g_sink;

bool ReadWhole(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> buf(1 << 20);
    size_t got;
    out.clear();
    while ((got = fread(buf.data(), 1, buf.size(), f)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + long(got));
    fclose(f);
    return true;
}

// The block decoder over a data file made elsewhere (bench/decode/yenc_compare.sh runs it
// beside another decoder on the same bytes): whole yEnc data lines, CR LF, no header or
// trailer lines. The output is checked against the expected bytes when they are given.
// Prints one line "FILE <input bytes> <seconds per pass> <input MiB/s>" for the script.
int DecodeFile(const char* path, const char* expectPath)
{
    std::vector<uint8_t> in, expect;
    if (!ReadWhole(path, in) || (expectPath && !ReadWhole(expectPath, expect))) {
        printf("cannot read the data file\n");
        return 1;
    }
    std::vector<uint8_t> out(in.size() + 64);
    size_t used = 0;
    bool control = false;
    size_t n = YEncDecodeLines(in.data(), in.size(), out.data(), &used, &control);
    if (expectPath && (n != expect.size() || memcmp(out.data(), expect.data(), n) != 0)) {
        printf("block decoder output differs from the expected bytes!\n");
        return 1;
    }
    const int rounds = int(std::max<size_t>(1, (size_t(1) << 30) / std::max<size_t>(in.size(), 1)));
    const double t = Best([&] { YEncDecodeLines(in.data(), in.size(), out.data(), &used, &control); }, rounds, 9);
    printf("FILE %zu %.9f %.1f\n", in.size(), t, MiBs(in.size(), t));
    printf("block decoder (%s path) on %s: %.0f MiB/s input, %zu bytes out%s\n", YEncKernelName(YEncBestKernel()),
           path, MiBs(in.size(), t), n, expectPath ? ", checked" : "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "--file") == 0)
        return DecodeFile(argv[2], argc >= 4 ? argv[3] : nullptr);

    const size_t size = 768000;  // stays in the caches, as a decoder's working buffer does
    std::mt19937_64 rng(42);
    std::vector<uint8_t> data(size);
    for (auto& b : data)
        b = uint8_t(rng());
    std::vector<size_t> starts;
    const std::string enc = Encode(data, &starts);
    std::vector<uint8_t> out(enc.size() + 64);
    std::vector<uint8_t> copy(size);

    const double tMemcpy = Best([&] { memcpy(copy.data(), data.data(), size); g_sink = copy[size / 2]; }, 200);
    const double memcpyRate = MiBs(size, tMemcpy);
    printf("memcpy of %zu bytes: %.0f MiB/s\n", size, memcpyRate);
    printf("best yEnc path on this CPU: %s\n\n", YEncKernelName(YEncBestKernel()));

    // Block decoder: a buffer of whole lines at once (what the set decoder runs).
    size_t used = 0;
    bool control = false;
    size_t n = YEncDecodeLines(reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), out.data(), &used, &control);
    if (n != size || memcmp(out.data(), data.data(), size) != 0) {
        printf("block decoder output differs from the data!\n");
        return 1;
    }
    const double tBlock = Best([&] {
        YEncDecodeLines(reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), out.data(), &used, &control);
    }, 100);
    printf("yEnc block decoder (lines of 128, CR LF): %.0f MiB/s output, %.0f MiB/s read; ratio to memcpy %.3f\n",
           MiBs(size, tBlock), MiBs(enc.size(), tBlock), MiBs(size, tBlock) / memcpyRate);

    for (YEncKernel k : {YEncKernel::Scalar, YEncKernel::SSE2, YEncKernel::SSSE3, YEncKernel::AVX2, YEncKernel::AVX512}) {
        if (!YEncKernelSupported(k))
            continue;
        const double t = Best([&] {
            YEncDecodeLinesWith(k, reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), out.data(), &used,
                                &control);
        }, 50);
        printf("  block decoder on the %-6s path: %.0f MiB/s output; ratio to memcpy %.3f\n", YEncKernelName(k),
               MiBs(size, t), MiBs(size, t) / memcpyRate);
    }
    {
        // Data that needs no escape at all: only the line ends are dropped.
        std::vector<uint8_t> plain(size, 7);
        const std::string encPlain = Encode(plain);
        const double t = Best([&] {
            YEncDecodeLines(reinterpret_cast<const uint8_t*>(encPlain.data()), encPlain.size(), out.data(), &used,
                            &control);
        }, 100);
        printf("yEnc block decoder, data without escapes: %.0f MiB/s output; ratio to memcpy %.3f\n", MiBs(size, t),
               MiBs(size, t) / memcpyRate);
    }

    // The line decoder, one call per line, on each path.
    std::vector<std::string> lines;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t b = starts[i];
        const size_t e = i + 1 < starts.size() ? starts[i + 1] : enc.size();
        lines.push_back(enc.substr(b, e - b));
    }
    for (YEncKernel k : {YEncKernel::Scalar, YEncKernel::SSE2, YEncKernel::SSSE3, YEncKernel::AVX2, YEncKernel::AVX512}) {
        if (!YEncKernelSupported(k))
            continue;
        const double t = Best([&] {
            uint8_t* d = out.data();
            for (const std::string& l : lines) {
                size_t produced = 0;
                YEncDecodeRunWith(k, reinterpret_cast<const uint8_t*>(l.data()), l.size(), d, 1023, &produced);
                d += produced;
            }
            g_sink = out[0];
        }, 50);
        printf("yEnc line decoder, %-6s: %.0f MiB/s output; ratio to memcpy %.3f\n", YEncKernelName(k), MiBs(size, t),
               MiBs(size, t) / memcpyRate);
    }
    {
        const double t = Best([&] {
            uint8_t buf[1024];
            for (const std::string& l : lines) {
                size_t count = 0;
                UUDecoder::YEncDecodeLine(l.c_str(), buf, sizeof buf, count);
            }
            g_sink = 0;
        }, 50);
        printf("UUDecoder::YEncDecodeLine (NUL-terminated lines): %.0f MiB/s output; ratio to memcpy %.3f\n",
               MiBs(size, t), MiBs(size, t) / memcpyRate);
    }

    // A whole stored set: 40 parts of 768000 bytes from part files to the output file.
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string root = std::string(tmp) + "pw_yenc_bench";
    const std::string parts = root + "\\parts", outDir = root + "\\out";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(parts.c_str(), nullptr);
    CreateDirectoryA(outDir.c_str(), nullptr);
    const int total = 40;
    const size_t partSize = size;
    std::vector<uint8_t> file(partSize * total);
    for (auto& b : file)
        b = uint8_t(rng());
    for (int p = 1; p <= total; ++p) {
        std::vector<uint8_t> chunk(file.begin() + long((p - 1) * partSize), file.begin() + long(p * partSize));
        std::string body = "Subject: bench.bin (" + std::to_string(p) + "/" + std::to_string(total) + ")\r\n\r\n";
        body += "=ybegin part=" + std::to_string(p) + " total=" + std::to_string(total) +
                " line=128 size=" + std::to_string(file.size()) + " name=bench.bin\r\n";
        body += "=ypart begin=" + std::to_string((p - 1) * partSize + 1) + " end=" + std::to_string(p * partSize) +
                "\r\n";
        body += Encode(chunk);
        body += "=yend size=" + std::to_string(partSize) + " part=" + std::to_string(p) + "\r\n";
        FILE* f = fopen(PWTFile::BuildPartFilePath(parts.c_str(), "bench.bin", p, total).c_str(), "wb");
        fwrite(body.data(), 1, body.size(), f);
        fclose(f);
    }
    // The set decoder against what the file system alone costs here: reading the part files,
    // writing the output file (over the last one, as the decoder does). The trials take turns,
    // so that all meet the same load; each figure is the best of its trials.
    const auto partPath = [&](int p) { return PWTFile::BuildPartFilePath(parts.c_str(), "bench.bin", p, total); };
    bool ok = true;
    const auto decodeSet = [&] {
        UUDecoder d;
        ok = d.yEncDecode("bench.bin", total, parts.c_str(), outDir.c_str(), true, true, "") && ok &&
             d.GetErrorCode() == 0;
    };
    std::vector<uint8_t> readBuf(1 << 20);
    const auto readParts = [&] {
        for (int p = 1; p <= total; ++p) {
            HANDLE h = CreateFileA(partPath(p).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            DWORD got = 0;
            while (ReadFile(h, readBuf.data(), DWORD(readBuf.size()), &got, nullptr) && got) {
            }
            CloseHandle(h);
        }
    };
    const auto writeOutput = [&] {
        OutputFileBuf o;
        o.Open((outDir + "\\bench.bin").c_str());
        o.Write(file.data(), file.size());
        o.Close();
    };
    const auto decodeSetWithThread = [&] {
        OverlappedWriter::UseThread(true);
        decodeSet();
        OverlappedWriter::UseThread(false);
    };
    decodeSetWithThread();   // the pool's blocks are made once per process
    double tSet = 1e30, tRead = 1e30, tWrite = 1e30, tSetThread = 1e30;
    for (int trial = 0; trial < 15; ++trial) {
        tSet = std::min(tSet, Best(decodeSet, 1, 1));
        tRead = std::min(tRead, Best(readParts, 1, 1));
        tWrite = std::min(tWrite, Best(writeOutput, 1, 1));
        tSetThread = std::min(tSetThread, Best(decodeSetWithThread, 1, 1));
    }
    const double bound = MiBs(file.size(), tRead + tWrite);
    printf("\nwhole set, %d parts of %zu bytes from part files to the output file: %.0f MiB/s; "
           "ratio to the read+write bound %.2f%s\n",
           total, partSize, MiBs(file.size(), tSet), MiBs(file.size(), tSet) / bound, ok ? "" : " (decode FAILED)");
    printf("  read+write bound %.0f MiB/s: reading the part files alone %.0f MiB/s, writing the output file alone "
           "%.0f MiB/s\n",
           bound, MiBs(file.size(), tRead), MiBs(file.size(), tWrite));
    printf("  with the writer thread (decoding overlaps writing): %.0f MiB/s; ratio %.2f\n",
           MiBs(file.size(), tSetThread), MiBs(file.size(), tSetThread) / bound);
    {
        // The decoder's own work, without the file system: block decoding and one CRC pass.
        std::vector<std::vector<uint8_t>> encParts(total);
        for (int p = 1; p <= total; ++p)
            ReadWhole(partPath(p).c_str(), encParts[p - 1]);
        std::vector<uint8_t> dec(encParts[0].size() + 64);
        const double tDecode = Best([&] {
            for (auto& whole : encParts) {
                const uint8_t* e = whole.data();
                size_t len = whole.size();
                for (int skip = 0; skip < 4; ++skip) {   // Subject, blank line, =ybegin, =ypart
                    const uint8_t* lf = static_cast<const uint8_t*>(memchr(e, '\n', len));
                    len -= size_t(lf + 1 - e);
                    e = lf + 1;
                }
                size_t used = 0;
                bool control = false;
                g_sink = dec[YEncDecodeLines(e, len, dec.data(), &used, &control) / 2];
            }
        }, 3, 5);
        const double tCrc = Best([&] { g_sink = uint8_t(Crc32Buffer(file.data(), file.size())); }, 3, 5);
        const double tOpen = Best([&] {
            for (int p = 1; p <= total; ++p)
                CloseHandle(CreateFileA(partPath(p).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        }, 3, 5);
        // Opening the output over the last one empties it first, in the write alone as in the set.
        double tTruncate = 1e30;
        for (int trial = 0; trial < 5; ++trial) {
            writeOutput();
            tTruncate = std::min(tTruncate, Best([&] {
                FILE* f = fopen((outDir + "\\bench.bin").c_str(), "wb");
                if (f)
                    fclose(f);
            }, 1, 1));
        }
        printf("  stages (ms): set %.1f; read %.1f (of it opening and closing the parts %.1f), write %.1f (of it "
               "opening the output over the last one %.1f), decode %.1f, one CRC pass %.1f\n",
               tSet * 1e3, tRead * 1e3, tOpen * 1e3, tWrite * 1e3, tTruncate * 1e3, tDecode * 1e3, tCrc * 1e3);
    }
    for (int p = 1; p <= total; ++p)
        DeleteFileA(PWTFile::BuildPartFilePath(parts.c_str(), "bench.bin", p, total).c_str());
    DeleteFileA((outDir + "\\bench.bin").c_str());
    RemoveDirectoryA(parts.c_str());
    RemoveDirectoryA(outDir.c_str());
    RemoveDirectoryA(root.c_str());
    return 0;
}
