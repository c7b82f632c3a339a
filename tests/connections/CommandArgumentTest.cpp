// The argument check that stands between outside texts and NNTP command lines.
#include <gtest/gtest.h>

#include "connections/CommandArgument.h"

#include <string>

TEST(CommandArgument, TableOfTexts)
{
    struct Case {
        std::string text;
        bool plain;     // allowWildmat false
        bool wildmat;   // allowWildmat true
    } cases[] = {
        {"alt.binaries.pellwick", true, true},
        {"de.comp.os.ms-windows", true, true},
        {"gr\xC3\xBC\xC3\x9F" ".test", true, true},             // UTF-8 group name
        {"alt.binaries.*", false, true},
        {"alt.bin?ries.[a-z]*,!alt.binaries.x", false, true},
        {"part1of5.abc$x*y@host.example", false, true},         // message-id inner part
        {"a\\b", false, true},
        {"", false, false},
        {"alt.test\r\nPOST", false, false},
        {"alt.test\nQUIT", false, false},
        {"alt.test\rQUIT", false, false},
        {std::string("alt\0test", 8), false, false},
        {"alt.test more", false, false},
        {"alt.test\tmore", false, false},
        {"alt\x01test", false, false},
        {"alt\x1Ftest", false, false},
        {"alt\x7Ftest", false, false},
        {"<id@host>", false, false},
        {"id@host>", false, false},
        {" alt.test", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeCommandArgument(c.text, false), c.plain) << "plain: " << c.text;
        EXPECT_EQ(IsSafeCommandArgument(c.text, true), c.wildmat) << "wildmat: " << c.text;
    }
}
