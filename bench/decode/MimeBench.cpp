// MIME decoding speed: a base64 set and a quoted-printable set written to disk and
// decoded by DecodeMimeArticle from part files to the output file, beside the line decoder
// alone over the same lines in memory and memcpy of the decoded bytes, all in one run.
#include "decode/MIMEDecoder.h"
#include "decode/PWTFile.h"
#include "foundation/Base64.h"

#include "TextBench.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace textbench;

volatile uint8_t g_sink;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 in lines of 76 characters, CR LF after each.
std::string Base64Lines(const uint8_t* data, size_t size)
{
    std::string out;
    out.reserve(size * 4 / 3 + size / 28 + 8);
    size_t col = 0;
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < size ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
        col += 4;
        if (col == 76) {
            out += "\r\n";
            col = 0;
        }
    }
    if (col) out += "\r\n";
    return out;
}

// Quoted-printable of text whose lines end in CR LF: those are hard line breaks, "=" and
// 8-bit bytes are escaped, lines are cut at 76 with soft breaks.
std::string QuotedPrintableLines(const uint8_t* data, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size + size / 8);
    size_t col = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n') {
            out += "\r\n";
            col = 0;
            ++i;
            continue;
        }
        const bool escape = c == '=' || c >= 127 || (c < 32 && c != '\t');
        if (col + (escape ? 3 : 1) > 75) {
            out += "=\r\n";
            col = 0;
        }
        if (escape) {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            col += 3;
        } else {
            out += char(c);
            ++col;
        }
    }
    return out;
}

struct SetResult {
    double lineRate, setRate, memcpyRate;
};

// Writes the set (each part one article carrying one piece of the file, "number" and
// "total" parameters), decodes it several times and checks the output.
SetResult RunSet(const char* label, const std::string& root, const std::vector<uint8_t>& file, int total,
                 bool base64)
{
    const std::string parts = root + "\\parts", out = root + "\\out";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(parts.c_str(), nullptr);
    CreateDirectoryA(out.c_str(), nullptr);
    const size_t piece = file.size() / size_t(total);
    std::vector<std::vector<std::string>> lines;
    const char* name = base64 ? "bench.bin" : "bench.qp";
    for (int p = 1; p <= total; ++p) {
        const uint8_t* chunk = file.data() + size_t(p - 1) * piece;
        const std::string body = base64 ? Base64Lines(chunk, piece) : QuotedPrintableLines(chunk, piece);
        lines.push_back(SplitLines(body));
        std::string article = "Subject: bench (" + std::to_string(p) + "/" + std::to_string(total) +
                              ")\r\nMIME-Version: 1.0\r\nContent-Type: application/octet-stream; name=\"" + name +
                              "\"; number=" + std::to_string(p) + "; total=" + std::to_string(total) +
                              "\r\nContent-Transfer-Encoding: " + (base64 ? "base64" : "quoted-printable") +
                              "\r\n\r\n" + body;
        WriteWhole(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total), article);
    }

    std::vector<uint8_t> decoded(file.size() + 1024 * 1024);
    std::vector<uint8_t> copy(file.size());
    const double tMemcpy = Best([&] { memcpy(copy.data(), file.data(), file.size()); g_sink = copy[7]; }, 5);
    const double tLine = Best([&] {
        uint8_t* d = decoded.data();
        for (const auto& part : lines)
            for (const std::string& l : part) {
                if (base64) {
                    int equals = 0;
                    d += Base64DecodeSpan(l.data(), l.size(), d, 2048, equals);
                } else {
                    d += MIMEDecoder::QuotedPrintableDecodeSpan(l.data(), l.size(), d, 3078);
                }
            }
        g_sink = decoded[0];
    }, 5);
    bool ok = true;
    std::vector<std::string> partPaths;
    for (int p = 1; p <= total; ++p) partPaths.push_back(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total));
    const SetTimes times = TimeSet([&] {
        MIMEDecoder d;
        ok = d.DecodeMimeArticle("bench", total, parts.c_str(), (out + "\\").c_str(), true) && d.error == 0 && ok;
    }, partPaths, out + "\\" + name, file, 5);
    const double tSet = times.set;
    const std::string result = ReadWhole(out + "\\" + name);
    const bool same = result.size() == file.size() && memcmp(result.data(), file.data(), file.size()) == 0;
    printf("%s: %d parts, %.1f MB decoded\n", label, total, double(file.size()) / 1e6);
    PrintFigures("line decoder alone", "DecodeMimeArticle", file.size(), tMemcpy, tLine, tSet, ok && same);
    PrintBound(file.size(), times);
    for (int p = 1; p <= total; ++p) DeleteFileA(PWTFile::BuildPartFilePath(parts.c_str(), "bench", p, total).c_str());
    DeleteFileA((out + "\\" + name).c_str());
    RemoveDirectoryA(parts.c_str());
    RemoveDirectoryA(out.c_str());
    RemoveDirectoryA(root.c_str());
    return SetResult{MiBs(file.size(), tLine), MiBs(file.size(), tSet), MiBs(file.size(), tMemcpy)};
}

} // namespace

int main()
{
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    std::mt19937_64 rng(20261217);
    const int total = 100;
    std::vector<uint8_t> binary(size_t(total) * 1048576);
    for (auto& b : binary) b = uint8_t(rng());
    const SetResult b64 = RunSet("base64 set", std::string(tmp) + "pw_mime_bench_b64", binary, total, true);
    printf("  goals: line decoder at least 1024 MiB/s (%.0f: %s), set at least 0.5 of it (%.3f: %s)\n",
           b64.lineRate, b64.lineRate >= 1024 ? "met" : "MISSED", b64.setRate / b64.lineRate,
           b64.setRate >= 0.5 * b64.lineRate ? "met" : "MISSED");

    // Text for quoted-printable: printable lines of 60 to 100 characters with CR LF, a
    // few "=" and 8-bit bytes among them.
    std::vector<uint8_t> text(binary.size());
    size_t col = 0, limit = 80;
    for (size_t i = 0; i < text.size(); ++i) {
        if (col >= limit && i + 1 < text.size()) {
            text[i++] = '\r';
            text[i] = '\n';
            col = 0;
            limit = 60 + rng() % 41;
            continue;
        }
        const uint64_t r = rng() % 100;
        text[i] = r == 0 ? '=' : r == 1 ? uint8_t(0xE9) : uint8_t(' ' + r % 94);
        ++col;
    }
    // Each piece ends with a line end of its own, so the pieces decode back to the text.
    for (size_t end = text.size() / total; end <= text.size(); end += text.size() / total) {
        text[end - 2] = '\r';
        text[end - 1] = '\n';
    }
    RunSet("quoted-printable set", std::string(tmp) + "pw_mime_bench_qp", text, total, false);
    return 0;
}
