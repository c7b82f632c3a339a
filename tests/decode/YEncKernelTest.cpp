// The yEnc run decoder: every SIMD path gives the scalar path's bytes, and the line
// decoder keeps its documented edge behaviour.
#include "decode/YEncDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<YEncKernel> AllKernels()
{
    return {YEncKernel::Scalar, YEncKernel::SSE2, YEncKernel::SSSE3, YEncKernel::AVX2, YEncKernel::AVX512};
}

struct RunResult {
    size_t used = 0;
    std::vector<uint8_t> out;
};

RunResult RunKernel(YEncKernel k, const std::string& in, size_t maxOut)
{
    RunResult r;
    r.out.assign(maxOut + 64, 0xCC);
    size_t produced = 0;
    r.used = YEncDecodeRunWith(k, reinterpret_cast<const uint8_t*>(in.data()), in.size(), r.out.data(), maxOut,
                               &produced);
    // Nothing may be written past the limit.
    for (size_t i = maxOut; i < r.out.size(); ++i)
        EXPECT_EQ(r.out[i], 0xCC) << "write past maxOut";
    r.out.resize(produced);
    return r;
}

} // namespace

TEST(YEncKernel, SimdPathsMatchScalarOnRandomInput)
{
    std::mt19937 rng(12345);
    // Alphabets: plain encoded text, text dense with escapes and line ends, raw noise.
    const std::string dense = "==\r\n\0abcxyz=}=J=@*+";
    for (int round = 0; round < 3000; ++round) {
        const size_t len = rng() % 300;
        std::string in(len, 'a');
        const int mode = round % 3;
        for (char& c : in) {
            if (mode == 0)
                c = (rng() % 40 == 0) ? '=' : char(33 + rng() % 90);
            else if (mode == 1)
                c = dense[rng() % dense.size()];
            else
                c = char(rng() & 0xFF);
        }
        const size_t maxOut = (round % 7 == 0) ? rng() % (len + 1) : len + 1;
        const RunResult ref = RunKernel(YEncKernel::Scalar, in, maxOut);
        for (YEncKernel k : AllKernels()) {
            if (!YEncKernelSupported(k))
                continue;
            const RunResult got = RunKernel(k, in, maxOut);
            ASSERT_EQ(got.used, ref.used) << YEncKernelName(k) << " round " << round;
            ASSERT_EQ(got.out, ref.out) << YEncKernelName(k) << " round " << round;
        }
    }
}

TEST(YEncKernel, LongCleanRunIsDecodedWhole)
{
    std::string in;
    std::vector<uint8_t> expect;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t b = uint8_t(i * 7 + 3);
        const uint8_t e = uint8_t(b + 42);
        if (e == 0 || e == '\n' || e == '\r' || e == '=') {
            in += '=';
            in += char(e + 64);
        } else {
            in += char(e);
        }
        expect.push_back(b);
    }
    for (YEncKernel k : AllKernels()) {
        if (!YEncKernelSupported(k))
            continue;
        const RunResult r = RunKernel(k, in, expect.size());
        EXPECT_EQ(r.used, in.size()) << YEncKernelName(k);
        EXPECT_EQ(r.out, expect) << YEncKernelName(k);
    }
}

TEST(YEncKernel, ReportsTheKernelInUse)
{
    EXPECT_TRUE(YEncKernelSupported(YEncKernel::Scalar));
    EXPECT_TRUE(YEncKernelSupported(YEncBestKernel()));
    std::printf("best yEnc kernel here: %s\n", YEncKernelName(YEncBestKernel()));
}

struct LineCase {
    const char* text;
    bool ok;
    std::vector<uint8_t> bytes;
};

class YEncLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(YEncLine, Decodes)
{
    const LineCase& c = GetParam();
    uint8_t out[1024];
    size_t count = 99;
    EXPECT_EQ(YEncDecodeLine(c.text, out, sizeof out, count), c.ok);
    ASSERT_EQ(count, c.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.bytes);
    EXPECT_EQ(out[count], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, YEncLine,
    ::testing::Values(LineCase{"=@", true, {214}},          // escaped '@' is 214
                      LineCase{"*", true, {0}},             // plain '*' is 0
                      LineCase{"+,\r\n-", true, {1, 2}},    // CR ends the line
                      LineCase{"+\n,", true, {1}},          // LF ends the line
                      LineCase{"+=", false, {1}},           // lone '=' at the end
                      LineCase{"=\n", true, {160}},         // escaped line feed
                      LineCase{"", true, {}}));

TEST(YEncLineLimit, StopsAtCapacityMinusOne)
{
    const std::string text(50, '+');
    uint8_t out[16];
    size_t count = 0;
    EXPECT_TRUE(YEncDecodeLine(text.c_str(), out, sizeof out, count));
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(out[15], 0);
}

TEST(YEncLines, BlockDecoderReadsLineByLine)
{
    std::mt19937 rng(777);
    const std::string alphabet = std::string("abcXYZ*+=\r\n\n\n\0.=y", 17);
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        // Short texts with many specials, and long ones where the wide path gets going.
        const size_t len = (round % 2) ? rng() % 400 : rng() % 3000;
        // Density 1 puts a special in about every fourth byte: wide rounds then drop many
        // lanes at once (CR LF runs, '=' in a round's last lane, escapes next to line ends).
        const unsigned density = (round % 4) + 1;
        for (size_t i = 0; i < len; ++i)
            in += (rng() % (density * density * 4) == 0) ? alphabet[rng() % alphabet.size()] : char(33 + rng() % 90);
        if (!in.empty() && in.back() == '=')
            in.back() = 'q';
        // Reference: each line (up to its LF) alone, stopping at a line that starts "=y".
        std::vector<uint8_t> expect;
        size_t pos = 0, stopAt = in.size();
        bool control = false;
        while (pos < in.size()) {
            if (in[pos] == '=' && pos + 1 < in.size() && (in[pos + 1] | 0x20) == 'y') {
                control = true;
                stopAt = pos;
                break;
            }
            size_t lf = in.find('\n', pos);
            size_t end = lf == std::string::npos ? in.size() : lf + 1;
            std::vector<uint8_t> tmp(end - pos + 1);
            size_t produced = 0;
            YEncDecodeRunWith(YEncKernel::Scalar, reinterpret_cast<const uint8_t*>(in.data()) + pos, end - pos,
                              tmp.data(), tmp.size(), &produced);
            expect.insert(expect.end(), tmp.begin(), tmp.begin() + long(produced));
            pos = end;
        }
        for (YEncKernel k : AllKernels()) {
            if (!YEncKernelSupported(k))
                continue;
            std::vector<uint8_t> out(in.size() + 1);
            size_t used = 0;
            bool saw = false;
            const size_t n = YEncDecodeLinesWith(k, reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                                 out.data(), &used, &saw);
            out.resize(n);
            ASSERT_EQ(saw, control) << YEncKernelName(k) << " round " << round;
            ASSERT_EQ(used, stopAt) << YEncKernelName(k) << " round " << round;
            ASSERT_EQ(out, expect) << YEncKernelName(k) << " round " << round;
        }
    }
}

TEST(YEncLines, ControlLineFoundAtEveryPosition)
{
    // A data line of every length up to two rounds of the wide path, then a control line:
    // the decoder must stop exactly at the control line, wherever its line start falls.
    for (size_t n = 0; n < 200; ++n) {
        for (const char* end : {"\r\n", "\n"}) {
            const std::string data(n, 'k');
            const std::string in = data + end + "=yend size=1\r\n" + std::string(100, 'k') + "\r\n";
            for (YEncKernel k : AllKernels()) {
                if (!YEncKernelSupported(k))
                    continue;
                std::vector<uint8_t> out(in.size());
                size_t used = 0;
                bool saw = false;
                const size_t got = YEncDecodeLinesWith(k, reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                                                       out.data(), &used, &saw);
                ASSERT_TRUE(saw) << YEncKernelName(k) << " n=" << n;
                ASSERT_EQ(used, n + strlen(end)) << YEncKernelName(k) << " n=" << n;
                ASSERT_EQ(got, n) << YEncKernelName(k) << " n=" << n;
            }
        }
    }
}
