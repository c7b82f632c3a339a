#include "foundation/FlexiString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(FlexiStringTest, InlineUpToNMinusTwoCharacters)
{
    CFlexiString<16> s;
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_STREQ("", s.GetText());
    EXPECT_EQ(0u, s.GetCapacity());

    s.Assign("abcdefghijklmn"); // 14 characters
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(16u, s.GetCapacity());
    EXPECT_STREQ("abcdefghijklmn", s.GetText());

    CFlexiString<16> t;
    t.Assign("abcdefghijklmno"); // 15 characters: goes to an exact 16-byte heap block
    EXPECT_FALSE(t.IsInline());
    EXPECT_EQ(16u, t.GetCapacity());
    EXPECT_STREQ("abcdefghijklmno", t.GetText());

    // Constructed from a text, and the same rule for Set, SetN and operator=.
    CFlexiString<16> u("short");
    EXPECT_TRUE(u.IsInline());
    u = "0123456789abcdefXYZ";
    EXPECT_EQ(20u, u.GetCapacity());
    EXPECT_STREQ("0123456789abcdefXYZ", u.GetText());
}

TEST(FlexiStringTest, ReserveKeepsALargeEnoughBuffer)
{
    CFlexiString<16> s;
    s.Assign("0123456789abcdefghij"); // heap, 21 bytes
    char* heap = s.GetBuffer();
    s.Assign("xy"); // fits the heap block: kept, not moved back inline
    EXPECT_EQ(heap, s.GetBuffer());
    EXPECT_EQ(21u, s.GetCapacity());
    EXPECT_STREQ("xy", s.GetText());
    s.Free();
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(0u, s.GetCapacity());
    s.Assign("xy");
    EXPECT_TRUE(s.IsInline());
}

TEST(FlexiStringTest, AppendGrowsExactlyOntoTheHeap)
{
    CFlexiString<64> s;
    s.Append("abc");
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(4u, s.GetCapacity());
    EXPECT_STREQ("abc", s.GetText());

    s.Append("");
    s.Append(nullptr);
    EXPECT_EQ(4u, s.GetCapacity());
    EXPECT_STREQ("abc", s.GetText());

    s.Append("de");
    EXPECT_EQ(6u, s.GetCapacity());
    EXPECT_STREQ("abcde", s.GetText());

    // A text already inline with room to spare stays inline.
    CFlexiString<64> t("ab");
    t.Append("cd");
    EXPECT_TRUE(t.IsInline());
    EXPECT_STREQ("abcd", t.GetText());
}

TEST(FlexiStringTest, PiecesOfItselfSurviveReallocation)
{
    CFlexiString<16> s("abcdef");
    s.Append(s.GetText()); // inline -> heap while the source is the old buffer
    EXPECT_STREQ("abcdefabcdef", s.GetText());
    s.Append(s.GetText() + 6);
    EXPECT_STREQ("abcdefabcdefabcdef", s.GetText());
    s.Assign(s.GetText() + 3);
    EXPECT_STREQ("defabcdefabcdef", s.GetText());
    s.SetN(s.GetText() + 3, 4);
    EXPECT_STREQ("abcd", s.GetText());
}

TEST(FlexiStringTest, AppendPath)
{
    struct Case {
        const char* start; // null: untouched string
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "a", "\\a"},
        {"", "a", "\\a"},
        {"C:\\dir", "a", "C:\\dir\\a"},
        {"C:\\dir\\", "a", "C:\\dir\\a"},
        {"C:/dir/", "a", "C:/dir/a"},
        {"C:\\dir", "", "C:\\dir\\"},
        {"C:\\dir", nullptr, "C:\\dir\\"},
        {"C:\\dir\\", nullptr, "C:\\dir\\"},
    };
    for (const Case& c : cases) {
        CFlexiString<16> s;
        if (c.start)
            s = c.start;
        EXPECT_STREQ(c.expected, s.AppendPath(c.name)) << (c.start ? c.start : "(none)");
        EXPECT_STREQ(c.expected, s.GetText());
    }
}

TEST(FlexiStringTest, NullAssignmentsAndEquality)
{
    CFlexiString<32> a("text");
    a = static_cast<const char*>(nullptr);
    EXPECT_NE(nullptr, a.GetBuffer()); // an empty text in the inline buffer
    EXPECT_STREQ("", a.GetText());

    CFlexiString<32> b("text");
    b.Assign(nullptr);
    EXPECT_EQ(nullptr, b.GetBuffer()); // no text at all
    EXPECT_STREQ("", b.GetText());

    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_TRUE(b.IsEqual(a));
    CFlexiString<32> c;
    EXPECT_TRUE(c.IsEqual(a));

    EXPECT_EQ(nullptr, b.Set(nullptr));
    EXPECT_EQ(nullptr, b.GetBuffer());
    EXPECT_STREQ("x", b.Set("x"));

    CFlexiString<100> d("hello");
    CFlexiString<16> e("hello");
    EXPECT_TRUE(d.IsEqual(e));
    e.Append("!");
    EXPECT_FALSE(d.IsEqual(e));
    CFlexiString<16> f("hellp");
    EXPECT_FALSE(CFlexiString<16>("hello").IsEqual(f));
}

TEST(FlexiStringTest, SetN)
{
    CFlexiString<24> s;
    EXPECT_STREQ("abc", s.SetN("abcdef", 3));
    EXPECT_STREQ("abc", s.GetText());
    // The source ends before the length: only what is there.
    EXPECT_STREQ("ab", s.SetN("ab", 10));
    EXPECT_EQ(nullptr, s.SetN("abcdef", 0));
    EXPECT_EQ(nullptr, s.GetBuffer());
    s = "keep";
    EXPECT_EQ(nullptr, s.SetN(nullptr, 4));
    EXPECT_STREQ("", s.GetText());
    // Bytes past the length are never read: the source need not be terminated.
    const char raw[4] = {'w', 'x', 'y', 'z'};
    EXPECT_STREQ("wxyz", s.SetN(raw, 4));
}

TEST(FlexiStringTest, CopiesOwnTheirText)
{
    CFlexiString<16> a("inline");
    CFlexiString<16> b(a);
    EXPECT_TRUE(b.IsInline());
    EXPECT_NE(a.GetBuffer(), b.GetBuffer());
    EXPECT_STREQ("inline", b.GetText());

    CFlexiString<16> c("a text on the heap, quite long");
    CFlexiString<16> d;
    d = c;
    EXPECT_NE(c.GetBuffer(), d.GetBuffer());
    c = "changed";
    EXPECT_STREQ("a text on the heap, quite long", d.GetText());

    // A bare base keeps everything on the heap and frees it on destruction.
    CFlexiStringBase bare(a);
    EXPECT_FALSE(bare.IsInline());
    EXPECT_STREQ("inline", bare.GetText());
    bare.AppendPath("x");
    EXPECT_STREQ("inline\\x", bare.GetText());
    EXPECT_EQ(8u, bare.GetLength());
}
