/*
 * Checks what is read out of a Usenet subject line: the part counter, a file name fit for the disk
 * and a 64-bit key shared by the parts of one post. Most tests run tables of subjects through the
 * free functions; keys are compared with stored values or rebuilt by feeding a Crc64 by hand. The
 * overview-line tests then check that a tab-separated line yields the same counter and key as its
 * subject and poster alone, and the last test checks a record built from one subject.
 */
#include "headers/SubjectParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/CRC.h"

namespace {

// When no counter is found, part and total are both expected to be 1.
struct CounterCase {
    const char* subject;
    bool found;
    uint32_t part, total;
};

TEST(SubjectParserTest, PartCounters)
{
    // The last counter in round brackets wins, even over a later one in square brackets: "(2/3)
    // pics [1/10]" gives 2 of 3. Square brackets count when no round counter exists, and again the
    // last one is taken. A part above its total, as in "(12/3)", is no counter, nor is one with
    // blanks inside or without a closing bracket. The closing bracket need not be of the same kind
    // as the opening one.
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
        // Starting from 9 shows that a failed search writes 1 and 1 and does not leave the
        // caller's values alone.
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
    // The pointer moves past the bracket, the part digits and the slash, four characters here, and
    // stops on the "3" of 34. The total thus stays ahead of the pointer for whoever reads on.
    const char* s = "(12/34) rest";
    const char* p = s;
    uint32_t part = 0, total = 0;
    ASSERT_TRUE(TakePartCounter(p, &part, &total));
    EXPECT_EQ(12u, part);
    EXPECT_EQ(34u, total);
    EXPECT_EQ(s + 4, p);
    // In turn: a part that is no number, a wrong separator, no total, a start that is not a
    // bracket, and no part. A refused text must leave the pointer where it was, so the caller can
    // go on from the same byte.
    for (const char* bad : {"(a/1)", "(1-2)", "(1/)", "x(1/2)", "[/2]"}) {
        p = bad;
        EXPECT_FALSE(TakePartCounter(p, &part, &total)) << bad;
        EXPECT_EQ(bad, p);
    }
}

// The default poster lets most checks vary the subject alone; the poster is hashed too, so it must
// be equal when keys are meant to agree.
uint64_t Key(const char* subject, const char* poster = "poster@example.com")
{
    return SubjectKey(subject, poster);
}

TEST(SubjectParserTest, SubjectKeys)
{
    // Parts of one post share the key.
    EXPECT_EQ(Key("pics.rar (1/12)"), Key("pics.rar (7/12)"));
    // The leading "[1/5]" is the same on both sides; what differs is the part in the last counter,
    // 01 against 12, and that is left out of the key.
    EXPECT_EQ(Key("[1/5] - \"pics.rar\" yEnc (01/12)"), Key("[1/5] - \"pics.rar\" yEnc (12/12)"));
    EXPECT_EQ(Key("pics.rar [1/12]"), Key("pics.rar [3/12]"));
    // Different totals, posters, or a bracket counter before the first dot: different keys.
    EXPECT_NE(Key("pics.rar (1/12)"), Key("pics.rar (1/13)"));
    EXPECT_NE(Key("pics.rar (1/12)"), Key("pics.rar (1/12)", "other@example.com"));
    EXPECT_NE(Key("[1/5] pics.rar (1/12)"), Key("[2/5] pics.rar (1/12)"));
    // The bytes fed are the subject without "(", the part digits and "/".
    Crc64 crc;
    // "(3/12)" loses its bracket, the 3 and the slash and leaves "12)". The total stays in, which
    // is why posts with different totals get different keys. The poster follows in the same
    // checksum with nothing between.
    crc.UpdateString("pics.rar 12)");
    crc.UpdateString("me");
    EXPECT_EQ(crc.GetValue(), Key("pics.rar (3/12)", "me"));
    // The subject ends at a TAB; part and total come from the last counter passed over.
    const char* line = "a (1/2) b (3/4)\tposter";
    // HashSubject advances this pointer itself and leaves it on the TAB, so the next field can be
    // read from there.
    const char* p = line;
    Crc64 c2;
    uint32_t part = 1, total = 1;
    HashSubject(c2, &part, &total, p);
    EXPECT_EQ('\t', *p);
    EXPECT_EQ(3u, part);
    EXPECT_EQ(4u, total);
    Crc64 c3;
    // Both counters lose their part, not just the last one. No poster is fed, as HashSubject
    // covers the subject alone.
    c3.UpdateString("a 2) b 4)");
    EXPECT_EQ(c3.GetValue(), c2.GetValue());
}

// The mode picks how far a name reaches back from its extension. With lastResort set, a subject
// without a proper name still yields its letters, as in "nonamehere".
struct NameCase {
    int mode;
    const char* subject;
    const char* name;
    bool lastResort;
};

TEST(SubjectParserTest, FileNames)
{
    const int P = kFileNamePlain, S = kFileNameSubject;
    // A reserved device name gets its first character replaced, "aux.txt" becoming "_ux.txt", but
    // "conference.jpg" stays because the whole base must be the device name. A colon or backslash
    // turns into an underscore, so "C:\temp" ends up as "C__temp".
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
        // Filling the buffer first makes a missing terminator or an untouched buffer show up,
        // above all in the rows that expect an empty name.
        memset(buf, 'Z', sizeof(buf));
        size_t n = ExtractFileName(c.mode, c.subject, buf, sizeof(buf), c.lastResort);
        EXPECT_STREQ(c.name, buf) << c.subject << " mode " << c.mode;
        // The return value is the length without the terminator, and 0 means no name was found.
        EXPECT_EQ(strlen(c.name), n) << c.subject;
    }
    char buf[64];
    // Subject mode gives the same result as ExtractFileNameWithBlanks, which takes the last word,
    // "b.jpg". ExtractFileNameNoBlanks keeps the blank and returns all 7 characters of "a b.jpg".
    EXPECT_EQ(ExtractFileName(kFileNameSubject, "a b.jpg", buf, sizeof(buf), false),
              ExtractFileNameWithBlanks("a b.jpg", buf, sizeof(buf), false));
    EXPECT_STREQ("b.jpg", buf);
    EXPECT_EQ(7u, ExtractFileNameNoBlanks("a b.jpg", buf, sizeof(buf), false));
    // A null subject gives length 0 and still writes an empty string over the old name.
    EXPECT_EQ(0u, ExtractFileNameNoBlanks(nullptr, buf, sizeof(buf), false));
    EXPECT_STREQ("", buf);
}

TEST(SubjectParserTest, LongNamesKeepTheirEnd)
{
    std::string base(300, 'a');
    // The different first letter marks the front of the name: it would show if the wrong end were
    // cut off.
    base[0] = 'b';
    std::string subject = base + "xyz.jpg";
    char buf[32];
    size_t n = ExtractFileNameWithBlanks(subject.c_str(), buf, sizeof(buf), false);
    EXPECT_EQ(31u, n);
    // A 32-byte buffer holds 31 characters and the terminator: 24 of the letter "a" and the 7 of
    // "xyz.jpg".
    EXPECT_EQ(std::string(24, 'a') + "xyz.jpg", buf);
    // Larger than the whole 307-character name, so the cut to 256 comes from the parser's own
    // limit and not from the buffer.
    char big[400];
    // Names on disk stay within 256 bytes: the front goes, the extension stays.
    n = ExtractFileNameWithBlanks(subject.c_str(), big, sizeof(big), false);
    EXPECT_EQ(256u, n);
    EXPECT_EQ(subject.substr(subject.size() - 256), big);
}

// Subjects at the edges of every rule, with what the parser gave for them before it was made
// faster: the counter, the subject key (cache files hold it, so it must never change), the
// name in both modes, and the last-resort name into a 32-byte buffer.
struct EdgeCase {
    // A std::string, since some subjects are built from hundreds of repeated characters.
    std::string subject;
    bool found;
    uint32_t part, total;
    uint64_t key;
    std::string plainName, subjectName, lastResort32;
};

TEST(SubjectParserTest, EdgeSubjectsKeepTheirCountersKeysAndNames)
{
    // "(1/0)" is refused as a counter and "(0/0)" is accepted, yet both subjects have the same
    // key: hashing drops the part by its form, without comparing it to the total, and leaves
    // "file.rar 0)" each time. The literal is split after \xFC because the letters "be" that
    // follow are hex digits and would become part of the escape. Long names end at 252 + 4 = 256
    // characters, or 27 + 4 = 31 in the small buffer.
    const EdgeCase cases[] = {
        {"", false, 1, 1, 0x7DC7E959F8C8CC85ull,
         "",
         "",
         ""},
        {"no counter here", false, 1, 1, 0x86CA69CAD765BAE0ull,
         "",
         "",
         "nocounterhere"},
        {"plain.jpg", false, 1, 1, 0x190CD283C60E64B7ull,
         "plain.jpg",
         "plain.jpg",
         "plain.jpg"},
        {"((1/2))", true, 1, 2, 0xEE0AE86C5AE34A93ull,
         "",
         "",
         ""},
        {"[(3/4)] x.jpg", true, 3, 4, 0xA1223FFC768E40CEull,
         "] x.jpg",
         "x.jpg",
         "x.jpg"},
        {"pics.jpg ([1/2]) (3/4]", true, 3, 4, 0x7DA1BE50420F483Bull,
         "pics.jpg",
         "pics.jpg",
         "pics.jpg"},
        {"file.rar (1/0)", false, 1, 1, 0x086DC5ACDAEEE0C5ull,
         "file.rar",
         "file.rar",
         "file.rar"},
        {"file.rar (0/0)", true, 0, 0, 0x086DC5ACDAEEE0C5ull,
         "file.rar",
         "file.rar",
         "file.rar"},
        {"x.jpg [2/1] (1/1)", true, 1, 1, 0x5DE4E8C0DE83EBB5ull,
         "x.jpg",
         "x.jpg",
         "x.jpg"},
        {"[1/5] - a.b [2/3] c (4/5) d", true, 4, 5, 0x011C609899CA977Dull,
         "5] - a.b",
         "a.b",
         "a.b"},
        {"(1/2)(3/4)x.zip", true, 3, 4, 0xA82A33BC1EF31C4Cull,
         "x.zip",
         "x.zip",
         "x.zip"},
        {"caf\xE9 \xFC" "ber.jpg (1/2)", true, 1, 2, 0xE445DB69180721F3ull,
         "ber.jpg",
         "\xFC" "ber.jpg",
         "\xFC" "ber.jpg"},
        {"\xFF\"\x80.jpg\"", false, 1, 1, 0xCC531D0A13826812ull,
         "\x80.jpg",
         "\x80.jpg",
         "\x80.jpg"},
        {"aux.txt (1/1)", true, 1, 1, 0xCC942E343999CA06ull,
         "_ux.txt",
         "_ux.txt",
         "_ux.txt"},
        {"\"con .log\" yEnc (1/1)", true, 1, 1, 0x2BA2434F45538B83ull,
         "_on .log",
         "_on .log",
         "_on .log"},
        {"prn.jpg", false, 1, 1, 0xA0350BA616248948ull,
         "_rn.jpg",
         "_rn.jpg",
         "_rn.jpg"},
        {"LPT1.doc", false, 1, 1, 0xCA73720B879D6D04ull,
         "_PT1.doc",
         "_PT1.doc",
         "_PT1.doc"},
        {"com0.doc", false, 1, 1, 0x00B2D60DD6714919ull,
         "com0.doc",
         "com0.doc",
         "com0.doc"},
        {"clock$.x", false, 1, 1, 0x5833992EF880B3D1ull,
         "_lock$.x",
         "_lock$.x",
         "_lock$.x"},
        {"\"name.jpg. .\"", false, 1, 1, 0x627B382B436192A9ull,
         "name.jpg_",
         "name.jpg_",
         "name.jpg_"},
        {"\"name.jpg \" yEnc", false, 1, 1, 0xD96470B6E31B2931ull,
         "name.jpg_",
         "name.jpg_",
         "name.jpg_"},
        {"name.jpg...", false, 1, 1, 0x7DBFFB524B715296ull,
         "name.jpg",
         "name.jpg",
         "name.jpg"},
        {"Artist - Title.mp3 (1/3)", true, 1, 3, 0x45E535A697D9D306ull,
         "Artist - Title.mp3",
         "Artist - Title.mp3",
         "Artist - Title.mp3"},
        {"(a)[b] Song (live).MP3", false, 1, 1, 0xBA29BFAD8BE8518Aull,
         "(a)[b] Song (live).MP3",
         "Song (live).MP3",
         "abSonglive.MP"},
        {"a\tb.jpg (1/2)\tposter", true, 1, 2, 0x737C9DE08CD880FAull,
         "b.jpg",
         "b.jpg",
         "b.jpg"},
        {"x.jpg 12 kb", false, 1, 1, 0xD980B99408063EDAull,
         "x.jpg",
         "x.jpg",
         "x.jpg"},
        {"(1/2) C:\\temp\\x.exe\" yEnc", true, 1, 2, 0xA9433EA21C4F8CABull,
         " C__temp_x.exe",
         " C__temp_x.exe",
         " C__temp_x.exe"},
        {"no name (1/2)", true, 1, 2, 0x031FA25139DAFCBCull,
         "",
         "",
         "noname"},
        {std::string(300, 'a') + ".jpg (7/9)", true, 7, 9, 0x07C3C9FACA27F906ull,
         std::string(252, 'a') + ".jpg",
         std::string(252, 'a') + ".jpg",
         std::string(27, 'a') + ".jpg"},
        {"\"" + std::string(270, 'q') + ".rar\" yEnc (2/40)", true, 2, 40, 0xE1F916231D003351ull,
         std::string(252, 'q') + ".rar",
         std::string(252, 'q') + ".rar",
         std::string(27, 'q') + ".rar"},
        {std::string(500, '(') + "1/2)", true, 1, 2, 0xC387DCB445F0889Dull,
         "",
         "",
         ""},
        {"x " + std::string(40, '.') + " (1/2)", true, 1, 2, 0x2A56FAE3FB871700ull,
         "",
         "",
         std::string("x") + std::string(30, '_')},
    };
    for (const EdgeCase& c : cases) {
        const char* s = c.subject.c_str();
        uint32_t part = 9, total = 9;
        EXPECT_EQ(c.found, FindPartCounter(s, &part, &total)) << s;
        EXPECT_EQ(c.part, part) << s;
        EXPECT_EQ(c.total, total) << s;
        // The stored keys belong to this poster; another one would change them all.
        EXPECT_EQ(c.key, SubjectKey(s, "poster@example.com")) << s;
        char buf[261];
        EXPECT_EQ(c.plainName.size(), ExtractFileName(kFileNamePlain, s, buf, sizeof(buf), false)) << s;
        EXPECT_EQ(c.plainName, buf) << s;
        EXPECT_EQ(c.subjectName.size(), ExtractFileName(kFileNameSubject, s, buf, sizeof(buf), false)) << s;
        EXPECT_EQ(c.subjectName, buf) << s;
        // Passes 32 as the size although the array is larger, so at most 31 characters may be
        // written.
        EXPECT_EQ(c.lastResort32.size(), ExtractFileName(kFileNameSubject, s, buf, 32, true)) << s;
        EXPECT_EQ(c.lastResort32, buf) << s;
    }
}

// The searches that read 16 bytes at a time give the same answers wherever the subject starts
// and ends relative to a 16-byte boundary, and read nothing after its end.
TEST(SubjectParserTest, AnswersDoNotDependOnWhereTheSubjectLies)
{
    const std::string subject = "[2/9] - \"holiday pics.part07.rar\" yEnc (13/47)";
    uint32_t part0, total0;
    ASSERT_TRUE(FindPartCounter(subject.c_str(), &part0, &total0));
    const uint64_t key0 = SubjectKey(subject.c_str(), "me");
    char name0[261];
    ASSERT_NE(0u, ExtractFileNameWithBlanks(subject.c_str(), name0, sizeof(name0), false));
    EXPECT_STREQ("holiday pics.part07.rar", name0);
    // With the array aligned to 16, offsets 0 to 31 put the subject at each position within a
    // block, twice. The subject and its NUL take 47 bytes, so even at offset 31 it ends at byte
    // 78, well inside the array.
    alignas(16) char area[160];
    for (size_t offset = 0; offset < 32; ++offset) {
        // Opening brackets on both sides would disturb the counter search if bytes outside the
        // subject were taken into account.
        memset(area, '(', sizeof(area));
        memcpy(area + offset, subject.c_str(), subject.size() + 1);
        uint32_t part, total;
        EXPECT_TRUE(FindPartCounter(area + offset, &part, &total)) << offset;
        EXPECT_EQ(part0, part) << offset;
        EXPECT_EQ(total0, total) << offset;
        EXPECT_EQ(key0, SubjectKey(area + offset, "me")) << offset;
        char name[261];
        ExtractFileNameWithBlanks(area + offset, name, sizeof(name), false);
        EXPECT_STREQ(name0, name) << offset;
    }
}

TEST(XoverRecordTest, FullLine)
{
    // The fields are number, subject, poster, date, message id, references, bytes, lines and Xref,
    // parted by TABs. The number is 2^32 + 5, so it would come out as 5 if it were cut to 32 bits.
    const char* line =
        "4294967301\t\"pics.rar\" yEnc (3/12)\tposter <p@example.com>\tTue, 15 Dec 2026 00:19:59 +0100"
        "\t<part3of12.abc@example.com>\t<ref@x>\t123456\t789\tXref: news.example.com alt.bin:5 alt.pics:7\r\n";
    XoverRecord r;
    XoverSpans s;
    ASSERT_TRUE(XoverRecord::Parse(r, line, s));
    EXPECT_EQ(4294967301ULL, r.articleNumber);
    EXPECT_EQ(3u, r.part);
    EXPECT_EQ(12u, r.total);
    // Ten digits and a TAB come before the subject.
    EXPECT_EQ(11u, r.subjectOffset);
    EXPECT_EQ(std::string("\"pics.rar\" yEnc (3/12)"), std::string(s.subject, s.subjectLen));
    EXPECT_EQ(s.subjectLen, r.subjectLength);
    EXPECT_EQ(std::string("poster <p@example.com>"), std::string(s.poster, s.posterLen));
    EXPECT_EQ(std::string("part3of12.abc@example.com"), std::string(s.msgId, s.msgIdLen));
    EXPECT_EQ(SubjectKey("\"pics.rar\" yEnc (3/12)", "poster <p@example.com>"), r.subjectKey);
    // The angle brackets belong neither to the id's span nor to its hash.
    Crc64 id;
    id.UpdateString("part3of12.abc@example.com");
    EXPECT_EQ(id.GetValue(), r.messageIdHash);
    EXPECT_EQ(123456u, r.bytes);
    EXPECT_EQ(789u, r.lines);
    // Counts the group:number pairs after Xref; the server name before them is not one.
    EXPECT_EQ(2u, r.crosspostCount);
    // The +0100 offset is subtracted, which moves 00:19:59 back to the previous day. The value
    // counts 100-nanosecond steps since 1601, as a Windows FILETIME does.
    EXPECT_EQ(134417639990000000ull, r.date); // the date read as UTC: 2026-12-14 23:19:59
}

TEST(XoverRecordTest, ShortAndBadLines)
{
    XoverRecord r;
    XoverSpans s;
    // A number and a subject are enough. Fields that are not there read as 0 or empty, but part,
    // total and the crosspost count read as 1, and the key is made with an empty poster.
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

    // A blank after the article number is accepted in place of a TAB.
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
        // The rows share subject and poster, so one key fits them all. A bare LF ends the line as
        // CR LF does: in the last row "more" and "after" are not read. An id without its closing
        // bracket stops before the CR.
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
        // The span's pointer may be null when the line has no id, and a std::string must not be
        // built from null.
        EXPECT_EQ(std::string(c.msgId), std::string(s.msgId ? s.msgId : "", s.msgIdLen)) << c.line;
        EXPECT_EQ(SubjectKey("subj", "me"), r.subjectKey) << c.line;
        EXPECT_EQ(c.crossposts, r.crosspostCount) << c.line;
    }

    // Refused are an empty line, a line without a number, a number with nothing after it, a number
    // run together with a letter, and a blank before the number.
    for (const char* bad : {"", "abc\tsubject", "12", "12x\tsubject", " 12\tsubject"}) {
        // A leftover part shows that a refused line still resets the record, and the spans too, so
        // nothing from the line before can be taken for this one.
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
    // The round counter is the part of this article and the square one is passed over, as in the
    // counter table: 3 of 40, not 2 of 5.
    SubjectRecord r("[2/5] - \"holiday.part2.rar\" yEnc (3/40)");
    EXPECT_STREQ("[2/5] - \"holiday.part2.rar\" yEnc (3/40)", r.GetSubject());
    EXPECT_STREQ("holiday.part2.rar", r.GetFileName());
    EXPECT_EQ(3u, r.GetPart());
    EXPECT_EQ(40u, r.GetTotal());
    EXPECT_STREQ("", r.Extra().GetText());
    // A null subject acts like one without a counter or a name: an empty file name and a total of
    // 1.
    SubjectRecord none(nullptr);
    EXPECT_STREQ("", none.GetFileName());
    EXPECT_EQ(1u, none.GetTotal());
}

} // namespace
