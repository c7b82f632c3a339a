/*
 * Checks the CRC-32 and CRC-64 code against published check values and against slow bitwise
 * versions that share no tables with it. Random buffers from fixed seeds are fed whole, byte by
 * byte and in pieces, and the results must agree however the input was cut. The carry-less
 * multiply path is compared with the portable one where the processor has it, and combining two
 * CRCs is compared with one pass over the joined data. The CRC class keeps a raw register whose
 * complement is the CRC-32 value, while the Crc64 register is already the value.
 */
#include "foundation/CRC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Bit-at-a-time references, independent of the slicing tables.
uint32_t BitwiseCrc32(const unsigned char* p, size_t n)
{
    // The register starts as all ones and is complemented at the end, with bits taken lowest
    // first. No input therefore gives ~0xFFFFFFFF = 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int b = 0; b < 8; ++b)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    }
    return ~c;
}

uint64_t BitwiseCrc64(const unsigned char* p, size_t n)
{
    // Highest bit first: a byte enters at bits 56 to 63 and the polynomial is applied when a 1
    // leaves at the top. There is no starting value and no final complement, so empty input gives
    // 0.
    uint64_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= static_cast<uint64_t>(p[i]) << 56;
        for (int b = 0; b < 8; ++b)
            c = (c >> 63) ? (c << 1) ^ 0x42F0E1EBA9EA3693ull : (c << 1);
    }
    return c;
}

// The standard fixes the sequence mt19937 gives for a seed, so a failing length or offset fails
// again on the next run.
std::vector<unsigned char> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

const char kCheck[] = "123456789";

} // namespace

TEST(CRCTest, CheckValues)
{
    EXPECT_EQ(0xCBF43926u, Crc32Buffer(kCheck, 9));
    // An empty input gives 0, and a null pointer is accepted when the length is 0.
    EXPECT_EQ(0u, Crc32Buffer(kCheck, 0));
    EXPECT_EQ(0u, Crc32Buffer(nullptr, 0));

    Crc64 c;
    EXPECT_EQ(0u, c.m_register);
    c.Update(kCheck, 9);
    EXPECT_EQ(0x6C40DF5F0B497347ull, c.m_register);

    // Entry 1 is the byte 1 taken through eight steps. For CRC-64 it starts at bit 56, seven
    // shifts bring it to bit 63, and the eighth shifts it out and leaves the polynomial itself.
    EXPECT_EQ(0x77073096u, CRC::kTable[1]);
    EXPECT_EQ(0x42F0E1EBA9EA3693ull, Crc64::kTable[1]);
}

TEST(CRCTest, FreshCrcAndByteUpdates)
{
    CRC crc;
    EXPECT_EQ(0xFFFFFFFFu, crc.GetRegister());
    EXPECT_EQ(0u, crc.GetCount());
    for (const char* p = kCheck; *p; ++p)
        crc.Update(static_cast<unsigned char>(*p));
    EXPECT_EQ(9u, crc.GetCount());
    // The register is not complemented while bytes are fed; GetValue does that without the
    // caller's help.
    EXPECT_EQ(0xCBF43926u, ~crc.m_register);
    EXPECT_EQ(0xCBF43926u, crc.GetValue());

    Crc64 c;
    for (const char* p = kCheck; *p; ++p)
        c.Update(static_cast<unsigned char>(*p));
    EXPECT_EQ(0x6C40DF5F0B497347ull, c.GetValue());
}

TEST(CRCTest, UpdateStringStopsAtNulAndIgnoresNull)
{
    Crc64 c;
    c.UpdateString("");
    EXPECT_EQ(0u, c.m_register);
    c.UpdateString(nullptr);
    EXPECT_EQ(0u, c.m_register);
    c.UpdateString("123456789\0tail");
    EXPECT_EQ(0x6C40DF5F0B497347ull, c.m_register);
    // From a zero register, feeding a zero byte would change nothing. Repeating the empty and null
    // calls on a nonzero register shows that no terminator is fed.
    const uint64_t before = c.m_register;
    c.UpdateString(nullptr);
    c.UpdateString("");
    EXPECT_EQ(before, c.m_register);
}

// Every length around the 8-byte steps and the 16/64-byte folds, at every alignment, against the
// bitwise references.
TEST(CRCTest, MatchesBitwiseReferenceAtAllLengthsAndOffsets)
{
    const auto data = RandomBytes(1200, 7);
    for (size_t offset = 0; offset < 16; ++offset) {
        // Each length below 300 is tried, then steps of 37; the bound keeps offset plus length
        // within the 1200 bytes.
        for (size_t len = 0; len + offset <= data.size(); len += (len < 300 ? 1 : 37)) {
            const unsigned char* p = data.data() + offset;
            ASSERT_EQ(BitwiseCrc32(p, len), Crc32Buffer(p, len)) << "offset " << offset << " len " << len;
            Crc64 c;
            c.Update(p, len);
            ASSERT_EQ(BitwiseCrc64(p, len), c.m_register) << "offset " << offset << " len " << len;
        }
    }
}

TEST(CRCTest, SplitFeedingEqualsOneShot)
{
    const auto data = RandomBytes(3000, 11);
    const uint32_t whole32 = Crc32Buffer(data.data(), data.size());
    Crc64 whole64;
    whole64.Update(data.data(), data.size());

    // Two pieces at every cut point, then many ragged pieces.
    for (size_t cut = 0; cut <= data.size(); cut += 7) {
        // At cut 0 the first piece is empty and must leave register and count alone.
        CRC a;
        a.Update(data.data(), cut);
        a.Update(data.data() + cut, data.size() - cut);
        ASSERT_EQ(whole32, ~a.m_register) << cut;
        ASSERT_EQ(static_cast<uint32_t>(data.size()), a.GetCount());
        Crc64 b;
        b.Update(data.data(), cut);
        b.Update(data.data() + cut, data.size() - cut);
        ASSERT_EQ(whole64.m_register, b.m_register) << cut;
    }
    std::mt19937 gen(3);
    CRC a;
    Crc64 b;
    for (size_t pos = 0; pos < data.size();) {
        // Pieces run from 0 to 299 bytes, capped by what is left. A length of 0 feeds nothing and
        // the loop draws again; a length of 1 goes through the single-byte overload, mixing both
        // kinds of update on one register.
        size_t n = std::min<size_t>(gen() % 300, data.size() - pos);
        if (n == 1) {
            a.Update(data[pos]);
            b.Update(data[pos]);
        } else {
            a.Update(data.data() + pos, n);
            b.Update(data.data() + pos, n);
        }
        pos += n;
    }
    EXPECT_EQ(whole32, ~a.m_register);
    EXPECT_EQ(whole64.m_register, b.m_register);
}

TEST(CRCTest, ClmulPathMatchesPortable)
{
    // Running the instruction on a processor without it would fault, so the test is skipped there.
    if (!Crc32HasClmul())
        GTEST_SKIP() << "processor offers no carry-less multiply";
    const auto data = RandomBytes(70000, 5);
    // Both functions take and return the raw register, so starting values other than all ones show
    // that a running CRC carries over correctly.
    const uint32_t regs[] = {0xFFFFFFFFu, 0u, 0x12345678u};
    for (uint32_t reg : regs) {
        for (size_t offset = 0; offset < 16; offset += 3) {
            for (size_t len = 0; len <= 1100; ++len)
                ASSERT_EQ(Crc32UpdatePortable(reg, data.data() + offset, len),
                          Crc32UpdateClmul(reg, data.data() + offset, len))
                    << "offset " << offset << " len " << len;
        }
        ASSERT_EQ(Crc32UpdatePortable(reg, data.data(), data.size()),
                  Crc32UpdateClmul(reg, data.data(), data.size()));
    }
}

TEST(CRCTest, CombineEqualsTheCrcOfBothPieces)
{
    // Every cut of a buffer, the empty pieces included, against the bitwise reference.
    const auto data = RandomBytes(1500, 21);
    const uint32_t whole = BitwiseCrc32(data.data(), data.size());
    for (size_t cut = 0; cut <= data.size(); cut += 13) {
        const uint32_t a = BitwiseCrc32(data.data(), cut);
        const uint32_t b = BitwiseCrc32(data.data() + cut, data.size() - cut);
        // Both CRCs are finished values computed on their own; the third argument is the length of
        // the second piece in bytes.
        ASSERT_EQ(whole, Crc32Combine(a, b, data.size() - cut)) << cut;
    }
    // A long second piece: the shift runs over many bits of the length.
    const auto big = RandomBytes((size_t(1) << 22) + 5, 4);
    const uint32_t head = Crc32Buffer(big.data(), 1000);
    const uint32_t tail = Crc32Buffer(big.data() + 1000, big.size() - 1000);
    EXPECT_EQ(Crc32Buffer(big.data(), big.size()), Crc32Combine(head, tail, big.size() - 1000));
    // An empty second piece has CRC 0 and length 0, so the first CRC comes back unchanged.
    EXPECT_EQ(head, Crc32Combine(head, Crc32Buffer(nullptr, 0), 0));
}
