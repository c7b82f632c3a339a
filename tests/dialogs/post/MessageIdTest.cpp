// Message-IDs of new posts: the exact text for known GUID bytes (the expected values were
// worked out with Python's zlib.crc32), the domain setting, and the shape of many fresh ids.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "dialogs/post/MessageId.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$%_";

bool CountingGuid(unsigned char out[16])
{
    for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(i);
    return true;
}

bool FailingGuid(unsigned char[16]) { return false; }

class MessageIdTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetGuidSource(nullptr);
        gSettings.values.erase(kMessageIdDomainSetting);
    }
};

} // namespace

TEST_F(MessageIdTest, ExactTextForKnownBytes)
{
    unsigned char counting[16];
    CountingGuid(counting);
    // A = crc(bytes 0-7), B = crc(bytes 4-7), C = crc(all), each base 65, low digit first.
    EXPECT_EQ(MessageIdFromGuid(counting, "pellwick.invalid"), "<_9Fd%BJOTAaBEeMY_C@pellwick.invalid>");

    // Bytes 4-7 chosen so that B is 0: it is written as the single digit "A".
    unsigned char zeroB[16] = {0, 0, 0, 0, 0x9d, 0x0a, 0xd9, 0x6d};
    EXPECT_EQ(MessageIdFromGuid(zeroB, "news.example.org"), "<$BkS_ArBVvgD@news.example.org>");
}

TEST_F(MessageIdTest, FreshIdsUseTheGuidSourceAndTheDomainSetting)
{
    SetGuidSource(CountingGuid);
    EXPECT_EQ(MakeMessageId(), "<_9Fd%BJOTAaBEeMY_C@pellwick.invalid>");
    gSettings.Set(kMessageIdDomainSetting, "news.example.org");
    EXPECT_EQ(MakeMessageId(), "<_9Fd%BJOTAaBEeMY_C@news.example.org>");
    // A value that would break the id's syntax is not used.
    for (const char* bad : {"bad domain", "x>y", "a@b", "<z"}) {
        gSettings.Set(kMessageIdDomainSetting, bad);
        EXPECT_EQ(MessageIdDomain(), kDefaultMessageIdDomain) << bad;
    }
    // Without a GUID the id still comes out whole.
    SetGuidSource(FailingGuid);
    std::string id = MakeMessageId();
    EXPECT_EQ(id.front(), '<');
    EXPECT_EQ(id.back(), '>');
}

TEST_F(MessageIdTest, ManyFreshIdsHaveTheirShape)
{
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = MakeMessageId();
        ASSERT_GE(id.size(), 2u);
        EXPECT_EQ(id.front(), '<') << id;
        EXPECT_EQ(id.back(), '>') << id;
        size_t at = id.find('@');
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_EQ(id.find('@', at + 1), std::string::npos) << id;
        std::string local = id.substr(1, at - 1);
        EXPECT_GE(local.size(), 3u) << id;
        EXPECT_LE(local.size(), 18u) << id;
        EXPECT_EQ(local.find_first_not_of(kAlphabet), std::string::npos) << id;
        EXPECT_EQ(id.substr(at + 1), std::string(kDefaultMessageIdDomain) + ">");
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}
