/*
 * Checks that a password sealed for storage opens to the same text, that the scrambled form can
 * still be read, and that damaged input gives an empty string. UnprotectPassword takes both stored
 * forms, and IsProtectedPassword tells them apart.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/Scramble.h"

namespace {

TEST(PasswordStore, SealedRoundTrip)
{
    const char* cases[] = {"x", "secret", "p\xE4ssw\xF6rd with blanks", "0123456789012345678901234567890123456789"};
    for (const char* clear : cases) {
        std::string stored = ProtectPassword(clear);
        ASSERT_TRUE(IsProtectedPassword(stored.c_str())) << stored;
        if (std::strlen(clear) >= 6) {   // a short text may turn up in base64 by chance
            EXPECT_EQ(std::string::npos, stored.find(clear));
        }
        EXPECT_EQ(clear, UnprotectPassword(stored.c_str()));
    }
    // Empty and null give an empty text in both directions, so a missing password is not stored as
    // a sealed blank.
    EXPECT_EQ("", ProtectPassword(""));
    EXPECT_EQ("", ProtectPassword(nullptr));
    EXPECT_EQ("", UnprotectPassword(""));
    EXPECT_EQ("", UnprotectPassword(nullptr));
}

TEST(PasswordStore, ReadsTheScrambledForm)
{
    char* scrambled = ScrambleString("oldsecret");
    EXPECT_FALSE(IsProtectedPassword(scrambled));
    EXPECT_EQ("oldsecret", UnprotectPassword(scrambled));
    std::free(scrambled);
}

TEST(PasswordStore, DamagedSealedTextGivesEmpty)
{
    std::string stored = ProtectPassword("secret");
    // A sealed text cut short cannot be opened.
    EXPECT_EQ("", UnprotectPassword(stored.substr(0, 20).c_str()));
    // The prefix alone marks a sealed text but has nothing behind it to open.
    EXPECT_EQ("", UnprotectPassword("DPAPI:"));
}

} // namespace
