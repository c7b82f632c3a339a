/*
 * Builds byte images of an old binary settings file in memory, parses and applies them, and reads
 * the result back through the global getters. Version() makes a well-formed image for a given
 * version, and the fixture's Apply runs the parser and, if that succeeds, the step that writes the
 * settings. These settings are process-wide, so the fixture sets the filter defaults before a test
 * and frees the strings after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/LegacyConfigBytes.h"
#include "foundation/settings/LegacyConfig.h"

namespace {

// A later version only adds fields at the end, so an image of version 3 holds all of versions 1
// and 2 as well. Version 4 gets the same fields as version 3.
pwtest::LegacyConfigBytes Version(uint32_t version)
{
    pwtest::LegacyConfigBytes b;
    b.U32(version);
    b.Str("news.example.net").Str("563").Str("alice").Str("pa55").Str("*.jpg").Str("spam");
    if (version >= 2)
        b.U32(1).Str("pictures").Str("boneless").Str("alt.pictures.*");
    if (version >= 3)
        b.Str("Work").Str("dialer").Str("d1al").U32(2).U32(1);
    return b;
}

class LegacyConfigTest : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultFilters(); }
    void TearDown() override { FreeConfigStrings(); }
    bool Apply(const std::string& bytes)
    {
        LegacyConfig legacy;
        bool ok = ParseLegacyConfig(bytes.data(), bytes.size(), legacy);
        if (ok)
            ApplyLegacyConfig(legacy);
        // The parsed record lives only in this call, so its version is kept for the test, after a
        // failed parse too.
        m_version = legacy.version;
        return ok;
    }
    int32_t m_version = 0;
};

TEST_F(LegacyConfigTest, VersionsOneToThree)
{
    for (uint32_t v = 1; v <= 4; ++v) {
        SCOPED_TRACE(v);
        // Values outlast a pass of the loop, so they are reset here. The filter defaults come
        // last, after the free, because the version 1 pass expects to find them untouched by the
        // file.
        SetDefaultFilters();
        SetDialOption(0);
        FreeConfigStrings();
        SetDefaultFilters();
        pwtest::LegacyConfigBytes b = Version(v);
        // For versions 1 and 2 these bytes stand where the next version's fields would begin, so
        // the version number, not the amount of data left, has to decide what is read.
        b.bytes += "trailing bytes of a newer version";
        ASSERT_TRUE(Apply(b.bytes));
        EXPECT_EQ(static_cast<int32_t>(v), m_version);
        EXPECT_STREQ("news.example.net", GetNewsServer());
        EXPECT_STREQ("563", GetNewsPort());
        EXPECT_STREQ("alice", GetUsername());
        EXPECT_STREQ("pa55", GetPassword());
        EXPECT_STREQ("*.jpg", GetGSearchString());
        EXPECT_STREQ("spam", GetGFilterString());
        if (v >= 2) {
            EXPECT_EQ(1u, GetNewsgroupMaskType());
            EXPECT_STREQ("pictures", GetNewsgroupSearchMask());
            EXPECT_STREQ("alt.pictures.*", GetNewsgroupWildmatMask());
        } else {
            EXPECT_EQ(2u, GetNewsgroupMaskType());
            EXPECT_STREQ("binaries | picture", GetNewsgroupSearchMask());
        }
        if (v >= 3) {
            EXPECT_STREQ("Work", GetDialPhoneBookEntry());
            EXPECT_STREQ("d1al", GetDialPassword());
            EXPECT_EQ(2u, GetDialOption());
            EXPECT_EQ(1u, GetHangupAfterSearch());
        } else {
            EXPECT_STREQ("", GetDialPhoneBookEntry());
            EXPECT_EQ(0u, GetDialOption());
        }
    }
}

TEST_F(LegacyConfigTest, EmptyStringKeepsField)
{
    pwtest::LegacyConfigBytes b;
    // The image ends after the third string and still parses. Nothing here sets a port, so "119"
    // is what the getter gives without one.
    b.U32(1).Str("host").Str("").Str("bob");
    ASSERT_TRUE(Apply(b.bytes));
    EXPECT_STREQ("host", GetNewsServer());
    EXPECT_STREQ("119", GetNewsPort());
    EXPECT_STREQ("bob", GetUsername());
}

TEST_F(LegacyConfigTest, CutFileSetsWhatItHolds)
{
    pwtest::LegacyConfigBytes b = Version(3);
    // Cut inside the dial-up user name: the numbers after it read as 0.
    std::string cut = b.bytes.substr(0, b.bytes.find("dialer") + 3);
    // Starting from 5 shows that the missing number is really applied as 0. The half-read name is
    // dropped, not stored as "dia".
    SetDialOption(5);
    ASSERT_TRUE(Apply(cut));
    EXPECT_STREQ("Work", GetDialPhoneBookEntry());
    EXPECT_STREQ("", GetDialUsername());
    EXPECT_EQ(0u, GetDialOption());
}

TEST_F(LegacyConfigTest, DamagedFilesSetNothing)
{
    // The lengths are given because some cases hold zero bytes, at which a plain literal would
    // end. Four bytes of magic come first, then four of version.
    const std::string cases[] = {
        std::string(),
        std::string("\x1E\x06\x03", 3),
        std::string("\x1E\x06\x03\x02\x01\0\0\0", 8),   // wrong magic
        std::string("\x1E\x06\x03\x01\0\0\0\0", 8),      // version 0
        std::string("\x1E\x06\x03\x01\xFF\xFF\xFF\xFF", 8), // version -1
        std::string("\x1E\x06\x03\x01", 4),              // no version
        std::string("\x1E\x06\x03\x01\x02", 5),          // cut version
    };
    for (const std::string& c : cases) {
        SetNewsServer("kept");
        EXPECT_FALSE(Apply(c));
        EXPECT_STREQ("kept", GetNewsServer());
    }
}

} // namespace
