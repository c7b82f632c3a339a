/*
 * Checks FileBuf in both roles: loading a whole file into memory and moving a cursor over it, and
 * writing records to a new file. Lines, header lines, numbers and length-prefixed strings share
 * that one cursor, so the order of the reads decides what the next one sees. The fixture puts
 * bytes on disk, loads them and turns the next line into a string that is easy to compare. Line
 * reads stop for good at a NUL, while the binary reads pass over zero bytes.
 */
#include "foundation/FileBuf.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/TestSupport.h"

namespace {

// A literal's bytes, embedded NULs included.
template <size_t N>
std::string B(const char (&s)[N])
{
    // N counts the literal's closing NUL, hence N - 1. Built from the pointer alone, the string
    // would stop at the first embedded NUL.
    return std::string(s, N - 1);
}

class FileBufTest : public ::testing::Test {
protected:
    // Loads the bytes into buf through a file.
    void LoadBytes(const std::string& bytes)
    {
        const std::string path = dir / "in.dat";
        // A failing ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(pwtest::WriteFileBytes(path, bytes));
        ASSERT_TRUE(buf.Load(path.c_str()));
        ASSERT_EQ(bytes.size(), buf.GetSize());
    }
    // Returns "<end>" when the read fails, so that the end differs from an empty line, and checks
    // that a failed read resets both outputs.
    std::string NextLine(bool header = false)
    {
        const char* p = nullptr;
        size_t n = 0;
        const bool ok = header ? buf.ReadHeaderLine(p, n) : buf.ReadLine(p, n);
        if (!ok) {
            EXPECT_EQ(nullptr, p);
            EXPECT_EQ(0u, n);
            return "<end>";
        }
        return std::string(p, n);
    }

    pwtest::TempDir dir;
    FileBuf buf;
};

} // namespace

TEST_F(FileBufTest, LinesEndAtCrLfOnly)
{
    // A CR or LF on its own is ordinary text and stays inside the line.
    LoadBytes(B("one\r\ntwo\rstill\nsame\r\n\r\nlast"));
    EXPECT_EQ("one", NextLine());
    EXPECT_EQ("two\rstill\nsame", NextLine());
    EXPECT_EQ("", NextLine());
    EXPECT_EQ("last", NextLine()); // no CR LF after the last line
    EXPECT_EQ("<end>", NextLine());
    EXPECT_EQ("<end>", NextLine());
}

TEST_F(FileBufTest, NulEndsTheTextForGood)
{
    // The NUL cuts the second line to "b"; "c" and "d" are never given, though their bytes are
    // loaded.
    LoadBytes(B("a\r\nb\0c\r\nd\r\n"));
    EXPECT_EQ("a", NextLine());
    EXPECT_EQ("b", NextLine());
    EXPECT_EQ("<end>", NextLine());
    EXPECT_EQ("<end>", NextLine(true));
    EXPECT_EQ("<end>", NextLine());
}

TEST_F(FileBufTest, HeaderLinesFold)
{
    // A line that starts with a tab or space continues the one before, and the CR LF between them
    // stays in the result. The empty line is returned by itself.
    LoadBytes("Subject: a\r\n\tb\r\n c\r\nFrom: x\r\n\r\nbody");
    EXPECT_EQ("Subject: a\r\n\tb\r\n c", NextLine(true));
    EXPECT_EQ("From: x", NextLine(true));
    EXPECT_EQ("", NextLine(true));
    EXPECT_EQ("body", NextLine(true));
    EXPECT_EQ("<end>", NextLine(true));
}

TEST_F(FileBufTest, NumberLines)
{
    struct Case {
        const char* bytes;
        bool ok;
        int value;
        const char* rest; // what ReadLine gives next
    };
    // A digit must come first or right after a minus. The rest of the line is then dropped through
    // its CR, and through an LF directly behind it. 4294967297 is 2^32 + 1, so 1 is left in 32
    // bits.
    const Case cases[] = {
        {"-42\r\nnext", true, -42, "next"},
        {"17 trailing words\r\nnext", true, 17, "next"},
        {"5\r\r\nnext", true, 5, ""},      // past the first CR only
        {"8\rnext", true, 8, "next"},       // CR without LF
        {"12", true, 12, "<end>"},          // no line end at all
        {"x1\r\n", false, 0, "x1"},         // cursor stays
        {"-x\r\n", false, 0, "-x"},
        {"-\r\n", false, 0, "-"},
        {"\r\n", false, 0, ""},
        {"4294967297\r\n", true, 1, "<end>"}, // runs over 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        LoadBytes(c.bytes);
        // Starts at 99 so that the 0 expected from a failed read must have been stored by ReadInt.
        int v = 99;
        EXPECT_EQ(c.ok, buf.ReadInt(v));
        EXPECT_EQ(c.value, v);
        EXPECT_EQ(c.rest, NextLine());
    }
    LoadBytes("");
    int v = 99;
    EXPECT_FALSE(buf.ReadInt(v));
    EXPECT_EQ(0, v);

    LoadBytes("-9000000000\r\n");
    int64_t big = 0;
    EXPECT_TRUE(buf.ReadInt64(big));
    EXPECT_EQ(-9000000000ll, big);
}

// The last literal is split before "123456" because \0 followed by 12 would be read as the single
// octal escape \012.
TEST_F(FileBufTest, LengthPrefixedStrings)
{
    // N = 0, then "abc", then a declared 10 with only 6 bytes behind it.
    LoadBytes(B("\0\0\0\0" "\3\0\0\0abc" "\x0a\0\0\0" "123456"));
    const char* p = nullptr;
    uint32_t n = 99;
    EXPECT_TRUE(buf.ReadString(p, n));
    // An empty string is a success with a pointer that is not null; a failure gives null.
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(buf.ReadString(p, n));
    EXPECT_EQ("abc", std::string(p, n));
    const char* before = buf.GetCursor();
    // Ten bytes are declared and six are left, so nothing is consumed and ReadU32 can read the
    // same length field again.
    EXPECT_FALSE(buf.ReadString(p, n));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, n);
    EXPECT_EQ(before, buf.GetCursor()); // still on the length field
    uint32_t u = 0;
    EXPECT_TRUE(buf.ReadU32(u));
    EXPECT_EQ(10u, u);
    char six[6];
    // All or nothing: asking for 7 of 6 bytes leaves the cursor in place, and the next call still
    // gets all six.
    EXPECT_FALSE(buf.ReadBytes(six, 7));
    EXPECT_TRUE(buf.ReadBytes(six, 6));
    EXPECT_EQ("123456", std::string(six, 6));
    EXPECT_FALSE(buf.ReadU32(u));
    EXPECT_EQ(0u, u);
    EXPECT_FALSE(buf.ReadString(p, n));

    LoadBytes(B("\1\0\0")); // fewer than 4 bytes
    EXPECT_FALSE(buf.ReadString(p, n));
    EXPECT_FALSE(buf.ReadU32(u));
    EXPECT_EQ(3u, buf.GetRemaining());
}

TEST_F(FileBufTest, WritersProduceTheRecordBytes)
{
    const std::string path = dir / "out.dat";
    FileBuf w;
    EXPECT_FALSE(w.Write("x", 1)); // nothing open
    // Closing with nothing open counts as success, also when repeated.
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.Create("", 0, CREATE_ALWAYS));
    ASSERT_TRUE(w.Create(path.c_str(), 0, CREATE_ALWAYS));
    // The text is cut at its first CR or LF, so "b" is not written and one call makes one line. A
    // null text makes an empty line.
    EXPECT_TRUE(w.WriteLine("a\r\nb"));
    EXPECT_TRUE(w.WriteLine(nullptr));
    EXPECT_TRUE(w.WriteLine("c\nd"));
    // Stored low byte first: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_TRUE(w.WriteU32(0x01020304u));
    EXPECT_TRUE(w.WriteString(nullptr));
    EXPECT_TRUE(w.WriteString("hey"));
    EXPECT_TRUE(w.WriteNumberLine(-42));
    EXPECT_TRUE(w.WriteNumberLine(0));
    // Has to come before the file is read back, since Create opens it without sharing.
    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.Close());

    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, bytes));
    // A string is its length and bytes with no terminator, so "-42" follows "hey" directly.
    EXPECT_EQ(B("a\r\n\r\nc\r\n\4\3\2\1\0\0\0\0\3\0\0\0hey-42\r\n0\r\n"), bytes);

    // And back through the readers.
    ASSERT_TRUE(buf.Load(path.c_str()));
    // Nothing in the file marks the kind of a record, so the reads must follow the order of the
    // writes.
    EXPECT_EQ("a", NextLine());
    EXPECT_EQ("", NextLine());
    EXPECT_EQ("c", NextLine());
    uint32_t u;
    EXPECT_TRUE(buf.ReadU32(u));
    EXPECT_EQ(0x01020304u, u);
    const char* p;
    uint32_t n;
    EXPECT_TRUE(buf.ReadString(p, n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(buf.ReadString(p, n));
    EXPECT_EQ("hey", std::string(p, n));
    int v;
    EXPECT_TRUE(buf.ReadInt(v));
    EXPECT_EQ(-42, v);
    EXPECT_TRUE(buf.ReadInt(v));
    EXPECT_EQ(0, v);
    EXPECT_FALSE(buf.ReadInt(v));

    // CREATE_ALWAYS with no sharing: a second writer is refused while the first is open.
    FileBuf a, b;
    ASSERT_TRUE(a.Create(path.c_str(), 0, CREATE_ALWAYS));
    EXPECT_FALSE(b.Create(path.c_str(), 0, CREATE_ALWAYS));
}

TEST_F(FileBufTest, LoadFailures)
{
    EXPECT_FALSE(buf.Load(""));
    EXPECT_FALSE(buf.Load(nullptr));
    EXPECT_FALSE(buf.Load((dir / "missing.dat").c_str()));

    LoadBytes("");
    EXPECT_EQ("<end>", NextLine());
    // An empty file loads as an empty text, not as null; null data means that the load failed.
    EXPECT_STREQ("", buf.GetData());

    // A reload replaces the old buffer; a failed one leaves none.
    LoadBytes("abc");
    EXPECT_FALSE(buf.Load((dir / "missing.dat").c_str()));
    EXPECT_EQ(nullptr, buf.GetData());
    EXPECT_EQ(0u, buf.GetSize());
    EXPECT_EQ("<end>", NextLine());
}
