// The one check every command argument taken from outside input passes before it is sent.
#include <gtest/gtest.h>

#include "connections/CommandArgument.h"

#include <string>

namespace {

struct Case {
    std::string text;
    bool plain;     // as a newsgroup name
    bool wildmat;   // as a pattern or message-id
};

} // namespace

TEST(CommandArgument, Table)
{
    const Case cases[] = {
        {"alt.binaries.pellwick", true, true},
        {"part1of5.AbC+d/e=f$%&@news.example", true, true},
        {"", false, false},
        {"a.b\r\nQUIT", false, false},
        {"a.b\nPOST", false, false},
        {"a.b\r", false, false},
        {std::string("a.b\0c", 5), false, false},
        {"a.b\tc", false, false},
        {"a b", false, false},
        {"id@host> HEAD <other", false, false},
        {"<id@host>", false, false},
        {"a\x1b" "b", false, false},
        {"a\x7f", false, false},
        {"alt.binaries.*", false, true},
        {"comp.?,!sci.[ab]\\x", false, true},
        {"d\xc3\xa9j\xc3\xa0.vu", true, true},   // bytes above 127 pass: names may be UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeCommandArgument(c.text, false), c.plain) << c.text;
        EXPECT_EQ(IsSafeCommandArgument(c.text, true), c.wildmat) << c.text;
    }
}
