// The MIME decoder's readers over stored articles (header unfolding, body lines that stop
// at every enclosing delimiter, the walk to the next body part) and its line decoders.
#include "decode/MIMEDecoder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Readers : public ::testing::Test {
protected:
    // Opens a stream over the bytes, stored in a file of the test's own.
    MimeStream& Over(const std::string& bytes)
    {
        const std::string path = dir / ("article" + std::to_string(++count) + ".txt");
        EXPECT_TRUE(pwtest::WriteFileBytes(path, bytes));
        stream.reset(new MimeStream);
        EXPECT_TRUE(stream->Open(path.c_str()));
        return *stream;
    }
    pwtest::TempDir dir;
    std::unique_ptr<MimeStream> stream;
    MIMEDecoder decoder;
    int count = 0;
};

TEST_F(Readers, StreamLinesEndLikeTextModeButReadEveryByte)
{
    MimeStream& s = Over("a\r\nb\nc\x1a" "d\r\n\r\n\rx");
    char line[16];
    size_t n = 0;
    std::vector<std::string> lines;
    while (s.ReadLine(line, sizeof line, n)) lines.push_back(std::string(line, n));
    const std::vector<std::string> expected = {"a\n", "b\n", "c\x1a" "d\n", "\n", "\rx"};
    EXPECT_EQ(lines, expected);

    // A line longer than the buffer arrives in pieces; a CR LF split by the limit is one
    // line end, and stepping back returns to a position exactly.
    MimeStream& t = Over("abcdefg\r\nxyz");
    ASSERT_TRUE(t.ReadLine(line, 8, n));
    EXPECT_EQ(std::string(line, n), "abcdefg");
    const uint64_t at = t.Tell();
    ASSERT_TRUE(t.ReadLine(line, 8, n));
    EXPECT_EQ(std::string(line, n), "\n");
    ASSERT_TRUE(t.Seek(at));
    ASSERT_TRUE(t.ReadLine(line, 8, n));
    EXPECT_EQ(std::string(line, n), "\n");
    ASSERT_TRUE(t.ReadLine(line, 8, n));
    EXPECT_EQ(std::string(line, n), "xyz");
    EXPECT_FALSE(t.ReadLine(line, 8, n));
    EXPECT_EQ(t.Peek(), -1);
}

TEST_F(Readers, HeaderBlocks)
{
    std::unique_ptr<MIMEHeader> h(decoder.ReadHeader(Over("Subject: a\r\n\tb\r\nContent-Type: image/gif;\r\n"
                                                          " name=\"x.gif\"\r\n\r\n body\r\n")));
    ASSERT_TRUE(h);
    EXPECT_STREQ(h->subject.GetText(), "a\tb");
    EXPECT_STREQ(h->contentName.GetText(), "x.gif");
    // The indented line after the empty line is the body's first line.
    EXPECT_STREQ(decoder.ReadBodyLine(h.get(), *stream), " body");
    EXPECT_EQ(decoder.ReadBodyLine(h.get(), *stream), nullptr);

    EXPECT_EQ(decoder.ReadHeader(Over("")), nullptr);
    h.reset(decoder.ReadHeader(Over("\r\nContent-Type: image/gif\r\n")));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->type, kMimeText);
    EXPECT_EQ(h->encoding, kMime7Bit);

    // LF-only line ends read the same.
    h.reset(decoder.ReadHeader(Over("Content-Type: image/jpeg\nContent-Transfer-Encoding: base64\n\nTWFu\n")));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->encoding, kMimeBase64);
    EXPECT_STREQ(decoder.ReadBodyLine(h.get(), *stream), "TWFu");
}

TEST_F(Readers, LongHeaderLines)
{
    // A physical line of 3000 characters comes in two pieces: the rest is not indented,
    // so it is read as a header line of its own (and changes nothing).
    std::string longSubject(3000, 's');
    std::unique_ptr<MIMEHeader> h(
        decoder.ReadHeader(Over("Subject: " + longSubject + "\r\nContent-Type: image/gif\r\n\r\n")));
    ASSERT_TRUE(h);
    EXPECT_EQ(std::string(h->subject.GetText()), std::string(2047 - 9, 's'));
    EXPECT_EQ(h->type, kMimeImage);

    // Continuations that outgrow the line buffer move the line to the heap, whole.
    std::string folded = "Content-Type: image/gif; name=\"";
    for (int i = 0; i < 40; ++i) folded += "\r\n " + std::string(100, char('a' + i % 26));
    folded += "\"\r\n\r\n";
    h.reset(decoder.ReadHeader(Over(folded)));
    ASSERT_TRUE(h);
    EXPECT_EQ(std::string(h->contentName.GetText()).size(), 40u * 101u);
}

TEST_F(Readers, BodyLinesStopAtEveryEnclosingDelimiter)
{
    MIMEHeader outer;
    outer.boundary = "b";
    MIMEHeader* inner = new MIMEHeader;
    inner->boundary = "inner";
    outer.AddChild(inner);
    MIMEHeader* leaf = new MIMEHeader;
    inner->AddChild(leaf);

    MimeStream& s = Over("x\r\n--b\r\ny\r\n");
    EXPECT_STREQ(decoder.ReadBodyLine(&outer, s), "x");
    EXPECT_EQ(decoder.ReadBodyLine(&outer, s), nullptr);
    // The stream stands at the delimiter again.
    char line[16];
    size_t n = 0;
    ASSERT_TRUE(s.ReadLine(line, sizeof line, n));
    EXPECT_STREQ(line, "--b\n");

    MimeStream& t = Over("x\r\n--inner\r\n--b--\r\n");
    EXPECT_STREQ(decoder.ReadBodyLine(leaf, t), "x");
    EXPECT_EQ(decoder.ReadBodyLine(leaf, t), nullptr);
    EXPECT_TRUE(decoder.SkipToFirstPart(inner, t));
    EXPECT_EQ(decoder.ReadBodyLine(leaf, t), nullptr);
    // The outer closing line ends the inner walk and stays for the outer one.
    EXPECT_FALSE(decoder.SkipToFirstPart(inner, t));
    EXPECT_FALSE(decoder.SkipToFirstPart(&outer, t));
    EXPECT_FALSE(t.ReadLine(line, sizeof line, n));

    MimeStream& u = Over("preamble\r\n--b\r\nContent-Type: image/gif\r\n\r\n--b--\r\nepilogue\r\n");
    EXPECT_TRUE(decoder.SkipToFirstPart(&outer, u));
    std::unique_ptr<MIMEHeader> part(decoder.ReadHeader(u));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->type, kMimeImage);
    EXPECT_FALSE(decoder.SkipToFirstPart(&outer, u));
    ASSERT_TRUE(u.ReadLine(line, sizeof line, n));
    EXPECT_STREQ(line, "epilogue\n");
}

TEST(QuotedPrintableLine, Table)
{
    struct Case {
        const char* line;
        std::string out;
    } const cases[] = {
        {"a=3Db", "a=b\r\n"},
        {"a=", "a"},
        {"a=3", "a"},
        {"a=ZZb", "a=ZZb\r\n"},
        {"=c3=a9", "\xC3\xA9\r\n"},
        {"", "\r\n"},
        {"=0D=0A", "\r\n\r\n"},
        {"tab\t=20", "tab\t \r\n"},
        {"a=3z", "a=3z\r\n"},
    };
    uint8_t out[3078];
    for (const Case& c : cases) {
        const size_t n = MIMEDecoder::QuotedPrintableDecodeLine(c.line, out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.line;
    }
    // The longest line the reader gives never reaches the limit.
    std::string longest;
    for (int i = 0; i < 682; ++i) longest += "=41";
    const size_t n = MIMEDecoder::QuotedPrintableDecodeLine(longest.c_str(), out, sizeof out);
    EXPECT_EQ(n, 682u + 2u);
    // A small capacity stops the line short, without the line end.
    EXPECT_EQ(MIMEDecoder::QuotedPrintableDecodeLine("abcdefgh", out, 8), 4u);
    // Long runs of plain characters: the capacity cuts them where it cuts a short one,
    // and an escape right after a long run is still seen.
    const std::string run(40, 'x');
    EXPECT_EQ(MIMEDecoder::QuotedPrintableDecodeLine(run.c_str(), out, 25), 21u);
    EXPECT_EQ(MIMEDecoder::QuotedPrintableDecodeLine((run + run).c_str(), out, 84), 80u);
    EXPECT_EQ(MIMEDecoder::QuotedPrintableDecodeLine((run + run).c_str(), out, 86), 82u);
    const size_t m = MIMEDecoder::QuotedPrintableDecodeLine((run + "=41" + run.substr(0, 17) + "=").c_str(), out,
                                                            sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), m), run + "A" + run.substr(0, 17));
}

TEST(QuotedPrintableLine, SpanEndsAtItsLengthOrAtANul)
{
    uint8_t out[3078];
    const std::string text = std::string(30, 'y') + "=42" + std::string(20, 'z');
    // The rest of the buffer is not the line's.
    size_t n = MIMEDecoder::QuotedPrintableDecodeSpan(text.data(), 31, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string(30, 'y'));  // a cut escape
    n = MIMEDecoder::QuotedPrintableDecodeSpan(text.data(), 40, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string(30, 'y') + "B" + std::string(7, 'z') + "\r\n");
    const std::string nul = std::string(20, 'y') + std::string(1, '\0') + "tail";
    n = MIMEDecoder::QuotedPrintableDecodeSpan(nul.data(), nul.size(), out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string(20, 'y') + "\r\n");
}

} // namespace
