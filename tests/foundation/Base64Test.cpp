// Vector table of the base64 line decoder.
#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(Base64Test, Vectors)
{
    struct { const char* text; std::string bytes; int eq; } cases[] = {
        {"TWFu", "Man", 0}, {"TWE=", "Ma", 1}, {"TQ==", "M", 1}, {"T", "", 0},
        {"TW Fu", "Man", 0}, {"TWFu=TWFu", "Man", 1}, {"TWFuTWFu\r\n", "ManMan", 0},
        // Long runs of whole groups, broken by a character outside the alphabet or by
        // padding inside a group or right after one.
        {"TWFuTWFuTWFuTWFuTWFu", "ManManManManMan", 0}, {"TWFuTW*FuTWFu", "ManManMan", 0},
        {"TWFuTWFu=TWFu", "ManMan", 1}, {"TWFuTW=Fu", "ManM", 1}, {"TWFuTWF", "ManMa", 0},
        {"*TWFu\tTWFu", "ManMan", 0}, {"=TWFu", "", 1},
    };
    for (const auto& c : cases) {
        uint8_t out[64];
        int eq = -1;
        const size_t n = Base64Decode(c.text, out, sizeof out, eq);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.text;
        EXPECT_EQ(eq, c.eq) << c.text;
    }
    uint8_t small[4];
    int eq = 0;
    EXPECT_EQ(Base64Decode("TWFuTWFu", small, sizeof small, eq), 3u);  // second group would not fit
    uint8_t seven[7];
    EXPECT_EQ(Base64Decode("TWFuTWFuTWFuTWFu", seven, sizeof seven, eq), 6u);
}

TEST(Base64Test, SpanEndsAtItsLengthOrAtANul)
{
    struct { const char* text; size_t length; std::string bytes; } cases[] = {
        {"TWFuTWFu", 4, "Man"},     // the rest of the buffer is not the line's
        {"TWFuTWFu", 6, "ManM"},
        {"TWFu\0TWFu", 9, "Man"},  // a NUL ends it as the terminator would
        {"TWFuTW\0Fu", 9, "ManM"},
    };
    for (const auto& c : cases) {
        uint8_t out[64];
        int eq = -1;
        const size_t n = Base64DecodeSpan(c.text, c.length, out, sizeof out, eq);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.length;
        EXPECT_EQ(eq, 0);
    }
}

TEST(Base64Test, RoundTripOfEveryByteInLinesOfManyLengths)
{
    // Encoded here, line by line, the way MIME bodies cut them; each line decodes alone.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data;
    for (int i = 0; i < 3000; ++i) data += char((i * 7919) >> 3);
    for (size_t bytesPerLine : {1, 2, 3, 45, 57, 100, 768}) {
        std::string decoded;
        for (size_t at = 0; at < data.size(); at += bytesPerLine) {
            const std::string chunk = data.substr(at, bytesPerLine);
            std::string line;
            for (size_t i = 0; i < chunk.size(); i += 3) {
                const uint32_t v = uint32_t(uint8_t(chunk[i])) << 16 |
                                   (i + 1 < chunk.size() ? uint32_t(uint8_t(chunk[i + 1])) << 8 : 0) |
                                   (i + 2 < chunk.size() ? uint8_t(chunk[i + 2]) : 0);
                line += kAlphabet[v >> 18 & 63];
                line += kAlphabet[v >> 12 & 63];
                line += i + 1 < chunk.size() ? kAlphabet[v >> 6 & 63] : '=';
                line += i + 2 < chunk.size() ? kAlphabet[v & 63] : '=';
            }
            uint8_t out[1024];
            int eq = 0;
            const size_t n = Base64DecodeSpan(line.data(), line.size(), out, sizeof out, eq);
            decoded.append(reinterpret_cast<char*>(out), n);
        }
        EXPECT_TRUE(decoded == data) << bytesPerLine;
    }
}
