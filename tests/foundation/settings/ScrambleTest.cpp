/*
 * Checks the string scrambler and the base64 routines through round trips, damaged input and exact
 * buffer results. The two helpers copy a returned C string into a std::string and free the
 * original, which belongs to the caller.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Base64.h"
#include "foundation/settings/Scramble.h"

namespace {

std::string Scramble(const std::string& clear)
{
    char* s = ScrambleString(clear.c_str());
    std::string r = s;
    std::free(s);
    return r;
}

std::string Unscramble(const char* text)
{
    char* s = UnscrambleString(text);
    std::string r = s;
    std::free(s);
    return r;
}

TEST(Scramble, EmptyAndNull)
{
    EXPECT_EQ("", Scramble(""));
    char* s = ScrambleString(nullptr);
    EXPECT_STREQ("", s);
    std::free(s);
    EXPECT_EQ("", Unscramble(""));
    EXPECT_EQ("", Unscramble(nullptr));
    EXPECT_EQ("", UnscrambleString(std::string()));
}

TEST(Scramble, RoundTripEveryLength)
{
    // The lengths cover each remainder of a division by 3, and pass 255, where a length kept in
    // one byte would wrap.
    for (size_t n = 1; n <= 300; ++n) {
        // The bytes lie between 1 and 255, because a zero would end the C string early. For n = 1
        // the only byte is 1 + (0 + 1) % 255 = 2.
        std::string clear;
        for (size_t i = 0; i < n; ++i)
            clear += static_cast<char>(1 + (i * 37 + n) % 255);
        std::string s = Scramble(clear);
        // Each started group of 3 bytes becomes 4 characters, so scrambling itself adds no bytes.
        // For n = 4 that is 4 * ((4 + 2) / 3) = 8, ending in two "=" since 4 % 3 is 1.
        ASSERT_EQ(4 * ((n + 2) / 3), s.size()) << n;
        if (n % 3 == 1)
            EXPECT_EQ("==", s.substr(s.size() - 2));
        else if (n % 3 == 2)
            EXPECT_TRUE(s.back() == '=' && s[s.size() - 2] != '=');
        else
            EXPECT_NE('=', s.back());
        EXPECT_EQ(std::string::npos, s.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
        ASSERT_EQ(clear, Unscramble(s.c_str())) << n;
        ASSERT_EQ(clear, UnscrambleString(s)) << n;
    }
}

TEST(Scramble, LengthChangesFirstByte)
{
    unsigned char a[8], b[8];
    int equals = 0;
    // The two texts share their first six letters, yet the first scrambled byte has to differ.
    ASSERT_EQ(6u, Base64Decode(Scramble("secret").c_str(), a, sizeof a, equals));
    ASSERT_EQ(7u, Base64Decode(Scramble("secretX").c_str(), b, sizeof b, equals));
    EXPECT_NE(a[0], b[0]);
    EXPECT_NE(Scramble("secret"), "secret");
}

TEST(Scramble, BadBase64IsNotRejected)
{
    std::string s = Scramble("password");
    std::string noisy;
    for (char c : s)
        noisy += std::string(1, c) + "\r\n*";
    EXPECT_EQ("password", Unscramble(noisy.c_str()));
    // Decoding stops at the first "=": only the bytes before it remain.
    EXPECT_EQ("", Unscramble("=abcd"));
}

TEST(Base64Encode, BufferRules)
{
    char out[16] = "xyz";
    // A null or zero-sized buffer is left alone, so "xyz" survives. A null source with a usable
    // buffer writes an empty text.
    EXPECT_EQ(0u, Base64Encode(reinterpret_cast<const unsigned char*>("a"), 1, nullptr, 16));
    EXPECT_EQ(0u, Base64Encode(reinterpret_cast<const unsigned char*>("a"), 1, out, 0));
    EXPECT_STREQ("xyz", out);
    EXPECT_EQ(0u, Base64Encode(nullptr, 3, out, sizeof out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(8u, Base64Encode(reinterpret_cast<const unsigned char*>("hello"), 5, out, sizeof out));
    EXPECT_STREQ("aGVsbG8=", out);
    // A buffer too small for the next group stops before it.
    EXPECT_EQ(4u, Base64Encode(reinterpret_cast<const unsigned char*>("hello"), 5, out, 8));
    EXPECT_STREQ("aGVs", out);
    unsigned char back[8];
    int equals = 0;
    EXPECT_EQ(5u, Base64Decode("aGVsbG8=", back, sizeof back, equals));
    EXPECT_EQ(0, std::memcmp(back, "hello", 5));
}

} // namespace
