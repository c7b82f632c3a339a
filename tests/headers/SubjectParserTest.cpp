#include "headers/SubjectParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/CRC.h"

namespace {

struct CounterCase {
    const char* subject;
    bool found;
    uint32_t part, total;
};

TEST(SubjectParserTest, PartCounters)
{
    const CounterCase cases[] = {
        {"holiday (2/3) pics [1/10]", true, 2, 3},
        {"holiday [1/10] more [5/10]", true, 5, 10},
        {"holiday (12/3)", false, 1, 1},
        {"\"file.rar\" yEnc (01/15)", true, 1, 15},
        {"[01/15] - \"file.rar\" yEnc (7/99)", true, 7, 99},
        {"[3/7] - \"file.rar\" yEnc", true, 3, 7},
        {"file.rar (1 / 3)", false, 1, 1},
        {"file.rar 1/3", false, 1, 1},
        {"(1/3", false, 1, 1},
        {"no counter here", false, 1, 1},
        {"", false, 1, 1},
        {"(0/0)", true, 0, 0},
        {"x(1/2]", true, 1, 2},
        {"a (1/2) b (3/4)", true, 3, 4},
    };
    for (const CounterCase& c : cases) {
        uint32_t part = 9, total = 9;
        EXPECT_EQ(c.found, FindPartCounter(c.subject, &part, &total)) << c.subject;
        EXPECT_EQ(c.part, part) << c.subject;
        EXPECT_EQ(c.total, total) << c.subject;
    }
    uint32_t part = 9, total = 9;
    EXPECT_FALSE(FindPartCounter(nullptr, &part, &total));
    EXPECT_EQ(1u, part);
}

TEST(SubjectParserTest, TakePartCounterStopsAtTheTotal)
{
    const char* s = "(12/34) rest";
    const char* p = s;
    uint32_t part = 0, total = 0;
    ASSERT_TRUE(TakePartCounter(p, &part, &total));
    EXPECT_EQ(12u, part);
    EXPECT_EQ(34u, total);
    EXPECT_EQ(s + 4, p);
    for (const char* bad : {"(a/1)", "(1-2)", "(1/)", "x(1/2)", "[/2]"}) {
        p = bad;
        EXPECT_FALSE(TakePartCounter(p, &part, &total)) << bad;
        EXPECT_EQ(bad, p);
    }
}

uint64_t Key(const char* subject, const char* poster = "poster@example.com")
{
    return SubjectKey(subject, poster);
}

TEST(SubjectParserTest, SubjectKeys)
{
    // Parts of one post share the key.
    EXPECT_EQ(Key("pics.rar (1/12)"), Key("pics.rar (7/12)"));
    EXPECT_EQ(Key("[1/5] - \"pics.rar\" yEnc (01/12)"), Key("[1/5] - \"pics.rar\" yEnc (12/12)"));
    EXPECT_EQ(Key("pics.rar [1/12]"), Key("pics.rar [3/12]"));
    // Different totals, posters, or a bracket counter before the first dot: different keys.
    EXPECT_NE(Key("pics.rar (1/12)"), Key("pics.rar (1/13)"));
    EXPECT_NE(Key("pics.rar (1/12)"), Key("pics.rar (1/12)", "other@example.com"));
    EXPECT_NE(Key("[1/5] pics.rar (1/12)"), Key("[2/5] pics.rar (1/12)"));
    // The bytes fed are the subject without "(", the part digits and "/".
    Crc64 crc;
    crc.UpdateString("pics.rar 12)");
    crc.UpdateString("me");
    EXPECT_EQ(crc.GetValue(), Key("pics.rar (3/12)", "me"));
    // The subject ends at a TAB; part and total come from the last counter passed over.
    const char* line = "a (1/2) b (3/4)\tposter";
    const char* p = line;
    Crc64 c2;
    uint32_t part = 1, total = 1;
    HashSubject(c2, &part, &total, p);
    EXPECT_EQ('\t', *p);
    EXPECT_EQ(3u, part);
    EXPECT_EQ(4u, total);
    Crc64 c3;
    c3.UpdateString("a 2) b 4)");
    EXPECT_EQ(c3.GetValue(), c2.GetValue());
}

struct NameCase {
    int mode;
    const char* subject;
    const char* name;
    bool lastResort;
};

TEST(SubjectParserTest, FileNames)
{
    const int P = kFileNamePlain, S = kFileNameSubject;
    const NameCase cases[] = {
        // Quoted names win, exactly the text between the quotes.
        {S, "[01/15] - \"My Holiday 2009.part01.rar\" yEnc (01/50)", "My Holiday 2009.part01.rar", false},
        {P, "Some text \"pic 1.jpg\" more text pic2.jpg", "pic 1.jpg", false},
        // A quoted name ending in a dot makes the quoted strategy fail outright.
        {S, "look \"at this.\" file.zip", "file.zip", false},
        // Name before a lone quote, after the counter group.
        {S, "(1/2) picture.jpg\" yEnc", " picture.jpg", false},
        // Subject mode: the last word and its extension.
        {S, "Here is my holiday.jpg (1/1)", "holiday.jpg", false},
        {S, "Here is my holiday.jpg", "holiday.jpg", false},
        // Plain mode: blanks, brackets and parentheses stay in the base.
        {P, "Here is my holiday.jpg (1/1)", "Here is my holiday.jpg", false},
        {P, "[group] my (best) pic.jpg", "[group] my (best) pic.jpg", false},
        // Subject mode with an ".mp3": the words back to a byte that is no name character.
        {S, "Artist - Song Title.mp3 (1/5)", "Artist - Song Title.mp3", false},
        {S, "Band: Artist - Song Title.mp3 (1/5)", "Artist - Song Title.mp3", false},
        // The separator rule without ".mp3".
        {S, "Pictures - Summer at the beach.jpg", "Summer at the beach.jpg", false},
        // Sizes after a dot are no extension.
        {S, "holiday.jpg 1.5 MB (1/3)", "holiday.jpg", false},
        {S, "holiday.jpg 1.44MB", "holiday.jpg", false},
        {S, "holiday.jpg 5.000 bytes", "holiday.jpg", false},
        // yEnc subjects with counters.
        {S, "archive.part03.rar yEnc (05/20)", "archive.part03.rar", false},
        {S, "no name here (1/2)", "", false},
        {S, "no name here (1/2)", "nonamehere", true},
        {S, "", "", false},
        {S, "x.jpg", "x.jpg", false},
        {S, ".jpg", "", false},
        {S, "name..jpg", "name..jpg", false},
        {S, "some.file..", "some.file", false},
        {S, "a..b.jpg", "b.jpg", false},
        // Names are made safe for the file system: device names and path characters.
        {S, "aux.txt (1/1)", "_ux.txt", false},
        {P, "Con.log", "_on.log", false},
        {S, "(1/2) C:\\temp\\x.exe\" yEnc", " C__temp_x.exe", false},
        {S, "conference.jpg", "conference.jpg", false},
    };
    for (const NameCase& c : cases) {
        char buf[261];
        memset(buf, 'Z', sizeof(buf));
        size_t n = ExtractFileName(c.mode, c.subject, buf, sizeof(buf), c.lastResort);
        EXPECT_STREQ(c.name, buf) << c.subject << " mode " << c.mode;
        EXPECT_EQ(strlen(c.name), n) << c.subject;
    }
    char buf[64];
    EXPECT_EQ(ExtractFileName(kFileNameSubject, "a b.jpg", buf, sizeof(buf), false),
              ExtractFileNameWithBlanks("a b.jpg", buf, sizeof(buf), false));
    EXPECT_STREQ("b.jpg", buf);
    EXPECT_EQ(7u, ExtractFileNameNoBlanks("a b.jpg", buf, sizeof(buf), false));
    EXPECT_EQ(0u, ExtractFileNameNoBlanks(nullptr, buf, sizeof(buf), false));
    EXPECT_STREQ("", buf);
}

TEST(SubjectParserTest, LongNamesKeepTheirEnd)
{
    std::string base(300, 'a');
    base[0] = 'b';
    std::string subject = base + "xyz.jpg";
    char buf[32];
    size_t n = ExtractFileNameWithBlanks(subject.c_str(), buf, sizeof(buf), false);
    EXPECT_EQ(31u, n);
    EXPECT_EQ(std::string(24, 'a') + "xyz.jpg", buf);
    char big[400];
    // Names on disk stay within 256 bytes: the front goes, the extension stays.
    n = ExtractFileNameWithBlanks(subject.c_str(), big, sizeof(big), false);
    EXPECT_EQ(256u, n);
    EXPECT_EQ(subject.substr(subject.size() - 256), big);
}

TEST(XoverRecordTest, FullLine)
{
    const char* line =
        "4294967301\t\"pics.rar\" yEnc (3/12)\tposter <p@example.com>\tTue, 15 Dec 2026 00:19:59 +0100"
        "\t<part3of12.abc@example.com>\t<ref@x>\t123456\t789\tXref: news.example.com alt.bin:5 alt.pics:7\r\n";
    XoverRecord r;
    XoverSpans s;
    ASSERT_TRUE(XoverRecord::Parse(r, line, s));
    EXPECT_EQ(4294967301ULL, r.articleNumber);
    EXPECT_EQ(3u, r.part);
    EXPECT_EQ(12u, r.total);
    EXPECT_EQ(11u, r.subjectOffset);
    EXPECT_EQ(std::string("\"pics.rar\" yEnc (3/12)"), std::string(s.subject, s.subjectLen));
    EXPECT_EQ(s.subjectLen, r.subjectLength);
    EXPECT_EQ(std::string("poster <p@example.com>"), std::string(s.poster, s.posterLen));
    EXPECT_EQ(std::string("part3of12.abc@example.com"), std::string(s.msgId, s.msgIdLen));
    EXPECT_EQ(SubjectKey("\"pics.rar\" yEnc (3/12)", "poster <p@example.com>"), r.subjectKey);
    Crc64 id;
    id.UpdateString("part3of12.abc@example.com");
    EXPECT_EQ(id.GetValue(), r.messageIdHash);
    EXPECT_EQ(123456u, r.bytes);
    EXPECT_EQ(789u, r.lines);
    EXPECT_EQ(2u, r.crosspostCount);
    EXPECT_EQ(134417639990000000ull, r.date); // the date read as UTC: 2026-12-14 23:19:59
}

TEST(XoverRecordTest, ShortAndBadLines)
{
    XoverRecord r;
    XoverSpans s;
    ASSERT_TRUE(XoverRecord::Parse(r, "17\tjust a subject", s));
    EXPECT_EQ(17u, r.articleNumber);
    EXPECT_EQ(0u, s.posterLen);
    EXPECT_EQ(0u, r.date);
    EXPECT_EQ(0u, r.lines);
    EXPECT_EQ(0u, r.bytes);
    EXPECT_EQ(1u, r.crosspostCount);
    EXPECT_EQ(1u, r.part);
    EXPECT_EQ(1u, r.total);
    EXPECT_EQ(SubjectKey("just a subject", ""), r.subjectKey);

    ASSERT_TRUE(XoverRecord::Parse(r, "18 subj (2/4)\tme\tTue\t<id>", s));
    EXPECT_EQ(2u, r.part);
    EXPECT_EQ(std::string("id"), std::string(s.msgId, s.msgIdLen));
    // A field that is no date, or only the start of one, reads as 0 without running on
    // into the next field.
    for (const char* line : {"18 subj\tme\tWed\t<id>", "18 subj\tme\t15 Dec\t2026 00:19:59\t<id>"}) {
        ASSERT_TRUE(XoverRecord::Parse(r, line, s)) << line;
        EXPECT_EQ(0u, r.date) << line;
    }

    // A short line that keeps its CR LF: no field takes them, so the subject key and the
    // spans are those of the line without them.
    struct Short {
        const char* line;
        const char* poster;
        const char* msgId;
        uint32_t crossposts;
    } shortLines[] = {
        {"19\tsubj\tme\r\n", "me", "", 1},
        {"19\tsubj\tme\tTue\r\n", "me", "", 1},
        {"19\tsubj\tme\tTue\t<id@x\r\n", "me", "id@x", 1},
        {"19\tsubj\tme\tTue\t<id@x>\t\t1\t2\tXref: h a:1 b:2\r\n", "me", "id@x", 2},
        {"19\tsubj\tme\nmore\tafter", "me", "", 1},
    };
    for (const Short& c : shortLines) {
        ASSERT_TRUE(XoverRecord::Parse(r, c.line, s)) << c.line;
        EXPECT_EQ(std::string(c.poster), std::string(s.poster, s.posterLen)) << c.line;
        EXPECT_EQ(std::string(c.msgId), std::string(s.msgId ? s.msgId : "", s.msgIdLen)) << c.line;
        EXPECT_EQ(SubjectKey("subj", "me"), r.subjectKey) << c.line;
        EXPECT_EQ(c.crossposts, r.crosspostCount) << c.line;
    }

    for (const char* bad : {"", "abc\tsubject", "12", "12x\tsubject", " 12\tsubject"}) {
        r.part = 5;
        EXPECT_FALSE(XoverRecord::Parse(r, bad, s)) << bad;
        EXPECT_EQ(nullptr, s.subject);
        EXPECT_EQ(1u, r.part);
    }
    EXPECT_FALSE(XoverRecord::Parse(r, nullptr, s));
}

} // namespace

#include "headers/SubjectRecord.h"

namespace {

TEST(SubjectRecordTest, QueuedSubject)
{
    SubjectRecord r("[2/5] - \"holiday.part2.rar\" yEnc (3/40)");
    EXPECT_STREQ("[2/5] - \"holiday.part2.rar\" yEnc (3/40)", r.GetSubject());
    EXPECT_STREQ("holiday.part2.rar", r.GetFileName());
    EXPECT_EQ(3u, r.GetPart());
    EXPECT_EQ(40u, r.GetTotal());
    EXPECT_STREQ("", r.Extra().GetText());
    SubjectRecord none(nullptr);
    EXPECT_STREQ("", none.GetFileName());
    EXPECT_EQ(1u, none.GetTotal());
}

} // namespace
