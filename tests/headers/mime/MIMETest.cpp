/*
 * Checks how the readers of MIME header text treat tokens, quoted strings, parameters, comments,
 * numbers and addresses. The cursor readers move the caller's pointer, so the table tests compare
 * the return value, the output and the unread rest. Outputs start with a marker such as "before"
 * or "old", which tells a failed read that cleared its output from one that left it alone. The
 * tests share no state and can run in any order.
 */
#include "headers/mime/MIME.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An out of "before" means the reader failed without touching its output.
struct ReadCase {
    const char* text;
    bool result;
    const char* out;   // expected output text
    const char* rest;  // where the cursor stands afterwards
};

TEST(MIMELexical, Tokens)
{
    // Blanks alone fail and leave the output as it was, unlike the empty text further down, which
    // clears it. The literal "a\x7f" "b c" is split because b is a hex digit and would otherwise
    // join the escape.
    const ReadCase cases[] = {
        {"  (a (nested) comment) text/plain", true, "text", "/plain"},
        {"=x", false, "before", "=x"},
        {"   ", false, "before", ""},
        {"\xE9t\xE9 rest", true, "\xE9t\xE9", " rest"},
        {"x.y;z", true, "x.y", ";z"},
        {"a\x7f" "b c", true, "a\x7f" "b", " c"},
        {"tok\r\n", true, "tok", "\r\n"},
    };
    for (const ReadCase& c : cases) {
        CFlexiString<16> out("before");
        const char* cursor = c.text;
        EXPECT_EQ(MIME::GetToken(out, cursor), c.result) << c.text;
        EXPECT_STREQ(out.GetText(), c.out) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
    // An empty or missing text clears the output.
    CFlexiString<16> out("before");
    const char* empty = "";
    EXPECT_FALSE(MIME::GetToken(out, empty));
    EXPECT_STREQ(out.GetText(), "");
    out = "before";
    const char* none = nullptr;
    EXPECT_FALSE(MIME::GetToken(out, none));
    EXPECT_STREQ(out.GetText(), "");
}

TEST(MIMELexical, QuotedStringsAndWords)
{
    // A missing closing quote still succeeds: the string then ends at the line end, which stays
    // unread, or at the end of the text. A backslash with nothing after it is kept as a plain
    // character.
    const ReadCase cases[] = {
        {" \"a \\\"b\\\" c\"", true, "a \"b\" c", ""},
        {"\"abc", true, "abc", ""},
        {"\"ab\r\ncd\"", true, "ab", "\r\ncd\""},
        {"\"a\\\\b\" tail", true, "a\\b", " tail"},
        {"\"\"", true, "", ""},
        {"\"ends in \\", true, "ends in \\", ""},
        {"(c) word rest", true, "word", " rest"},
        {"=bad", false, "before", "=bad"},
    };
    for (const ReadCase& c : cases) {
        CFlexiString<16> out("before");
        const char* cursor = c.text;
        EXPECT_EQ(MIME::GetWordOrQuoted(out, cursor), c.result) << c.text;
        EXPECT_STREQ(out.GetText(), c.out) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
    CFlexiString<16> out("before");
    const char* noQuote = "abc";
    // Without an opening quote this reader clears its output, whereas GetWordOrQuoted leaves it on
    // "=bad".
    EXPECT_FALSE(MIME::GetQuotedString(out, noQuote));
    EXPECT_STREQ(out.GetText(), "");
}

TEST(MIMELexical, Parameters)
{
    // The leading ";" is required, but a value is not: ";charset" succeeds with an empty one. The
    // rest " ; next=1" begins at the next separator, so a further call can read on from there.
    struct Case {
        const char* text;
        bool result;
        const char* name;
        const char* value;
        const char* rest;
    } const cases[] = {
        {"; name=\"x y.jpg\"", true, "name", "x y.jpg", ""},
        {";charset", true, "charset", "", ""},
        {" name=x", false, "", "", "name=x"},
        {"; =x", false, "old", "", "=x"},  // the name reader leaves its output
        {";name=x.y", true, "name", "x.y", ""},
        {";name=a/b", true, "name", "a", "/b"},
        {" (c) ; NAME (c) = (c) v ; next=1", true, "NAME", "v", " ; next=1"},
        {";name=;x", true, "name", "", ";x"},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        CFlexiString<16> name("old"), value("old");
        const char* cursor = c.text;
        EXPECT_EQ(MIME::GetParameter(cursor, name, value), c.result) << c.text;
        EXPECT_STREQ(name.GetText(), c.name) << c.text;
        EXPECT_STREQ(value.GetText(), c.value) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
}

TEST(MIMELexical, CommentsAndSpace)
{
    const char* text = "(a\\) b) c";
    const char* cursor = text;
    // The escaped ")" does not close the comment, and the blank after the real end stays unread.
    MIME::SkipComment(cursor);
    EXPECT_STREQ(cursor, " c");
    // A comment cut by a line end leaves the cursor on it.
    cursor = "(open\r\nx";
    MIME::SkipSpace(cursor);
    EXPECT_STREQ(cursor, "\r\nx");
    cursor = "(a (b) c) \t(d)x";
    MIME::SkipSpace(cursor);
    EXPECT_STREQ(cursor, "x");
    cursor = "x(";
    MIME::SkipComment(cursor);
    EXPECT_STREQ(cursor, "x(");
    cursor = "(ends in \\";
    // The cursor stops on a final backslash, so it can't step over the terminating NUL.
    MIME::SkipComment(cursor);
    EXPECT_STREQ(cursor, "\\");

    // Starts nonzero so that the failed read below has to set it to 0.
    uint32_t v = 7;
    cursor = " (c) 12345x";
    EXPECT_TRUE(MIME::GetNumber(cursor, v));
    EXPECT_EQ(v, 12345u);
    EXPECT_STREQ(cursor, "x");
    cursor = "x";
    EXPECT_FALSE(MIME::GetNumber(cursor, v));
    EXPECT_EQ(v, 0u);
    // This is 2^32 + 1: the value wraps to 1 and the call still reports success.
    cursor = "4294967297";
    EXPECT_TRUE(MIME::GetNumber(cursor, v));
    EXPECT_EQ(v, 1u);

    EXPECT_TRUE(MIME::IsTokenChar('.'));
    EXPECT_TRUE(MIME::IsTokenChar('\x7f'));
    // Where char is signed this argument is negative, so it must not be used directly as a table
    // index.
    EXPECT_TRUE(MIME::IsTokenChar('\xff'));
    // The string stops before its NUL, which is therefore checked separately below.
    for (char c : std::string("()<>@,;:\\\"/[]?= \t\r\n"))
        EXPECT_FALSE(MIME::IsTokenChar(c)) << c;
    EXPECT_FALSE(MIME::IsTokenChar(0));
}

TEST(MIMELexical, Addresses)
{
    // Commas, quotes and brackets end an address, and the first of several is taken.
    struct Case {
        const char* text;
        const char* address;
    } const cases[] = {
        {"Some One <some.one@mail.example.org> (comment)", "some.one@mail.example.org"},
        {"a.b.c@d.e.f", "a.b.c@d.e.f"},
        {"no address here", ""},
        {"@start.org", ""},
        {"ends@", ""},
        {"x \"quoted\"@y", "@y"},
        {"user@host, other@host", "user@host"},
        {"[a@b]", "a@b"},
    };
    for (const Case& c : cases) EXPECT_EQ(MIME::ExtractAddress(c.text), c.address) << c.text;
    EXPECT_EQ(MIME::ExtractAddress(nullptr), "");
}

TEST(MIMELexical, FindNoCase)
{
    const char* text = "Content-TYPE: x";
    // The result points into the searched text; "Content-" is 8 characters long.
    EXPECT_EQ(FindNoCase(text, "type"), text + 8);
    EXPECT_EQ(FindNoCase(text, ""), text);
    EXPECT_EQ(FindNoCase(text, "x y"), nullptr);
    EXPECT_EQ(FindNoCase("ab", "abc"), nullptr);
    EXPECT_EQ(FindNoCase(nullptr, "a"), nullptr);
}

} // namespace
