/*
 * Writes numbers and strings to a temporary file, compares the raw bytes, and reads them back
 * through both string readers. A string record is a four-byte length, lowest byte first, followed
 * by the characters without a terminator. The second test feeds in damaged records, which both
 * readers must refuse.
 */
#include "foundation/StreamRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.h"

TEST(StreamRecordsTest, RoundTripAndEncodings)
{
    pwtest::TempDir dir;
    const std::string path = dir / "s.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(WriteU32ToStream(f, 0xA1B2C3D4u));
    EXPECT_TRUE(WriteStringToStream(f, "name"));
    EXPECT_TRUE(WriteStringToStream(f, nullptr));
    EXPECT_TRUE(WriteStringToStream(f, ""));
    EXPECT_TRUE(WriteStringToStream(f, "x"));
    std::fclose(f);

    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, bytes));
    // The explicit length is needed because the text contains zero bytes: 4 for the number, 8 for
    // "name", 4 for null, 4 for the empty string and 5 for "x" make 25. Null and empty are written
    // alike.
    EXPECT_EQ(std::string("\xD4\xC3\xB2\xA1" "\4\0\0\0name" "\0\0\0\0" "\0\0\0\0" "\1\0\0\0x", 25), bytes);

    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0xA1B2C3D4u, ReadU32FromStream(f));
    // The returned array belongs to the caller and is freed with delete[].
    char* s = ReadStringFromStream(f);
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("name", s);
    delete[] s;
    EXPECT_EQ(nullptr, ReadStringFromStream(f)); // N = 0 gives null
    // Starts with other text to show that an empty record clears it.
    std::string text = "old";
    EXPECT_TRUE(ReadStringFromStream(f, text));  // ... and "" through the string form
    EXPECT_EQ("", text);
    EXPECT_TRUE(ReadStringFromStream(f, text));
    EXPECT_EQ("x", text);
    EXPECT_EQ(nullptr, ReadStringFromStream(f)); // end of the stream
    EXPECT_FALSE(ReadStringFromStream(f, text));
    EXPECT_EQ(0u, ReadU32FromStream(f));
    std::fclose(f);
}

TEST(StreamRecordsTest, CutOffAndHostileRecordsAreRefused)
{
    pwtest::TempDir dir;
    struct Case {
        std::string bytes;
        const char* what;
    };
    const Case cases[] = {
        {std::string("\x0a\0\0\0abc", 7), "declared 10, holds 3"},
        {std::string("\xff\xff\xff\xff" "abc", 7), "length of all ones"},
        {std::string("\xf0\xff\xff\x7f" "abc", 7), "2 GiB declared"},
        {std::string("\3\0", 2), "half a length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "bad.dat";
        ASSERT_TRUE(pwtest::WriteFileBytes(path, c.bytes));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(nullptr, ReadStringFromStream(f));
        // Each read moves the position, so the next reader must start again from the first byte.
        std::rewind(f);
        std::string text;
        EXPECT_FALSE(ReadStringFromStream(f, text));
        std::rewind(f);
        // The other cases hold a complete length, which would read as a valid number.
        if (c.bytes.size() < 4) {
            EXPECT_EQ(0u, ReadU32FromStream(f));
        }
        std::fclose(f);
    }
}
