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
}
