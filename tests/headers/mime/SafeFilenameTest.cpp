/*
 * Checks that MakeSafeFilename turns names from outside into ones Windows accepts, in place. The
 * table runs through both the std::string and the CFlexiString forms, which must agree. The second
 * test covers empty input and names over the length limit.
 */
#include "headers/mime/SafeFilename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MakeSafeFilename, Table)
{
    // Each bad character becomes one "_", so the length is kept. Device names match in any case by
    // the part before the first dot: "aux.tar.gz" changes, "console.txt" does not.
    struct Case {
        std::string in;
        std::string out;
    } const cases[] = {
        {"a:b*c?.txt", "a_b_c_.txt"},
        {"con", "_on"},
        {"CON.txt", "_ON.txt"},
        {"console.txt", "console.txt"},
        {"aux.tar.gz", "_ux.tar.gz"},
        {"Prn", "_rn"},
        {"nul.nfo", "_ul.nfo"},
        {"COM1", "_OM1"},
        {"lpt9.jpg", "_pt9.jpg"},
        {"com0.txt", "com0.txt"},
        {"clock$", "_lock$"},
        {"CONIN$.x", "_ONIN$.x"},
        {"conout$", "_onout$"},
        {"con .txt", "_on .txt"},
        {".", "_"},
        {"..", "__"},
        {"name.", "name_"},
        {"name . ", "name___"},
        {"..\\..\\evil.exe", ".._.._evil.exe"},
        {"../up", ".._up"},
        {"c:\\windows\\x.dll", "c__windows_x.dll"},
        {"<a>|\"b\"", "_a___b_"},
        {"tab\there\r\n", "tab_here__"},
        {"caf\xE9.jpg", "caf\xE9.jpg"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        // True means there is a usable name, not that it changed: "console.txt" returns true as
        // well.
        EXPECT_TRUE(MakeSafeFilename(s)) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
        CFlexiString<24> f(c.in.c_str());
        EXPECT_TRUE(MakeSafeFilename(f)) << c.in;
        EXPECT_EQ(std::string(f.GetText()), c.out) << c.in;
    }
}

TEST(MakeSafeFilename, EmptyAndLongNames)
{
    std::string empty;
    EXPECT_FALSE(MakeSafeFilename(empty));
    CFlexiString<8> none;
    EXPECT_FALSE(MakeSafeFilename(none));
    EXPECT_FALSE(MakeSafeFilename(static_cast<char*>(nullptr)));

    std::string longName(300, 'x');
    EXPECT_TRUE(MakeSafeFilename(longName));
    EXPECT_EQ(longName, std::string(259, 'x'));
    // The cut does not skip the later rules: a device name or a trailing dot at the cut
    // is still made safe.
    std::string device = "con." + std::string(300, 'y');
    EXPECT_TRUE(MakeSafeFilename(device));
    EXPECT_EQ(device, "_on." + std::string(255, 'y'));
    // 262 characters cut to 259 leave the dot last, and it becomes "_".
    std::string dotted = std::string(258, 'x') + ".zip";
    EXPECT_TRUE(MakeSafeFilename(dotted));
    EXPECT_EQ(dotted, std::string(258, 'x') + "_");
}

} // namespace
