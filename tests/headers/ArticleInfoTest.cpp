/*
 * Checks how an article record is filled from two text forms, a tab-separated cache record and a
 * news overview line, and how filled records are ordered. A cache record is either complete in
 * itself or written relative to a parent, from which it takes subject, poster and parts of the
 * message id, so those tests parse the parent first and pass its address on. The later tests skip
 * parsing and set fields directly to exercise subject rewriting, date text and the comparators.
 * The comparators take pointers to record pointers, which is why the ordering tests keep named
 * pointer variables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "headers/ArticleInfo.h"
#include "headers/SubjectParser.h"
#include "headers/XOverItem.h"

namespace {

bool Parse(CArticleInfo& a, const std::string& rec, const CArticleInfo* parent)
{
    // pos points into rec's own buffer, so rec has to stay alive and unchanged for the whole call.
    const char* pos = rec.c_str();
    return a.ParseCacheRecord(pos, parent);
}

TEST(ArticleInfo, Defaults)
{
    CArticleInfo a;
    // Bytes and lines start at -1, which keeps "not known" apart from a real count of 0, while
    // part and total start as 1 of 1.
    EXPECT_EQ(-1, a.bytes);
    EXPECT_EQ(-1, a.lines);
    EXPECT_EQ(0, a.fileSize);
    EXPECT_EQ(1u, a.part);
    EXPECT_EQ(1u, a.total);
    EXPECT_STREQ("", a.subject.c_str());
    EXPECT_FALSE(a.complete || a.hasPart1 || a.firstOfFile);
    EXPECT_EQ(nullptr, a.nextPart);
}

TEST(ArticleInfo, FullRecordOldAndWideNumbers)
{
    CArticleInfo a;
    // A record as older versions wrote it (32-bit number) and one past 2^32.
    ASSERT_TRUE(Parse(a, "123+2\t5f5e100\t10\t4d2\t3\t+loc@dom\tpics \"a.jpg\" (2/7)\tJoe\r\n", nullptr));
    // The article number is decimal, but date, lines and bytes are hexadecimal: "10" gives 16
    // lines and "4d2" gives 1234 bytes. The total of 7 has no field of its own and comes from the
    // "(2/7)" in the subject.
    EXPECT_EQ(ArticleNumber(123), a.number);
    EXPECT_EQ(2u, a.part);
    EXPECT_EQ(7u, a.total);
    EXPECT_EQ(FileTimeFromCacheSeconds(0x5f5e100), a.date);
    EXPECT_EQ(16, a.lines);
    EXPECT_EQ(1234, a.bytes);
    EXPECT_EQ(3, a.crossposts);
    EXPECT_EQ("loc@dom", a.GetMessageId());
    // The id is kept in two pieces, and the "@" belongs to the domain piece, so joining them gives
    // back the whole id.
    EXPECT_STREQ("loc", a.msgIdLocal.c_str());
    EXPECT_STREQ("@dom", a.msgIdDomain.c_str());
    EXPECT_STREQ("pics \"a.jpg\" (2/7)", a.subject.c_str());
    EXPECT_STREQ("a.jpg", a.GetFileName());
    EXPECT_STREQ("Joe", a.poster.c_str());
    EXPECT_NE(0u, a.subjectKey);

    CArticleInfo b;
    // 2^64 - 2 would be damaged by a signed or 32-bit conversion on the way in.
    ASSERT_TRUE(Parse(b, "18446744073709551614+1\t5f5e100\t1\t1\t1\t+x@y\ts\tp\r\n", nullptr));
    EXPECT_EQ(ArticleNumber(18446744073709551614ULL), b.number);
    // Sizes past 4 GiB.
    CArticleInfo c;
    ASSERT_TRUE(Parse(c, "7+1\t5f5e100\t1\t1a0000000\t1\t+x@y\ts\tp\r\n", nullptr));
    EXPECT_EQ(0x1a0000000LL, c.bytes);
}

TEST(ArticleInfo, RejectedRecords)
{
    CArticleInfo parent;
    ASSERT_TRUE(Parse(parent, "10+1\t5f5e100\t1\t1\t1\t+abcdefghij0123456789\ts (1/2)\tp\r\n", nullptr));
    // A relative record without its parent (a damaged cache) is no article at all.
    for (const char* bad : {"x1+1\t1", "", "12*1\t1", "12 1\t1", "11-a\t2\t5\t1\t1\t1\t\x22\x22x\r\n", "11-a\t2\r\n"}) {
        CArticleInfo a;
        EXPECT_FALSE(Parse(a, bad, nullptr)) << bad;
    }
    CArticleInfo a;
    // The two bytes after the last tab are the prefix and suffix lengths, stored with 14 added so
    // that they stay clear of tab, LF and CR. A byte below 14 is therefore no length: here the
    // prefix byte is 13, and in the next record the suffix byte is 10. Both fail although the
    // parent is given.
    EXPECT_FALSE(Parse(a, std::string("11-a\t2\t5\t1\t1\t1\t") + char(13) + char(14) + "x\r\n", &parent));
    EXPECT_FALSE(Parse(a, std::string("11-a\t2\t5\t1\t1\t1\t") + char(14) + char(10) + "x\r\n", &parent));
}

TEST(ArticleInfo, RelativeRecord)
{
    CArticleInfo parent;
    ASSERT_TRUE(Parse(parent, "10+1\t5f5e100\t1\t1\t1\t+abcdefghij0123456789\tpics \"a.jpg\" (1/7)\tJoe\r\n",
                      nullptr));
    ASSERT_EQ(20u, parent.GetMessageId().size());

    // 10 seconds after the parent; prefix 3 and suffix 5 of the parent's 20 bytes.
    CArticleInfo a;
    // The id is rebuilt as parent prefix, own middle, parent suffix: "abc" + "MID" + "56789". The
    // date field "a" is hexadecimal for 10 seconds.
    ASSERT_TRUE(Parse(a, std::string("11-a\t2\ta\t5\t6\t1\t") + char(14 + 3) + char(14 + 5) + "MID\r\n", &parent));
    EXPECT_EQ(parent.date + 10 * kCacheTicksPerSecond, a.date);
    EXPECT_EQ("abcMID56789", a.GetMessageId());
    EXPECT_EQ(2u, a.part);
    EXPECT_EQ(7u, a.total);
    // Sharing means the parent's string is reused, not merely an equal copy of it. The shared
    // subject therefore still says "(1/7)", and GetPartSubject has to put in this record's own
    // part number.
    EXPECT_TRUE(a.subject.SharesWith(parent.subject));
    EXPECT_TRUE(a.poster.SharesWith(parent.poster));
    EXPECT_TRUE(a.fileName.SharesWith(parent.fileName));
    EXPECT_EQ(parent.subjectKey, a.subjectKey);
    std::string own;
    a.GetPartSubject(own);
    EXPECT_EQ("pics \"a.jpg\" (2/7)", own);

    // A date field of a day or more is absolute, also in a relative record.
    CArticleInfo b;
    // 0x15180 is 86400, exactly one day in seconds, and so the smallest value read as absolute.
    // Both length bytes stand for 0 and no middle follows, which leaves an empty message id.
    ASSERT_TRUE(Parse(b, std::string("12-a\t3\t15180\t5\t6\t1\t") + char(14) + char(14) + "\r\n", &parent));
    EXPECT_EQ(FileTimeFromCacheSeconds(0x15180), b.date);
    EXPECT_EQ("", b.GetMessageId());

    // Lengths beyond the parent's id are cut to what it holds.
    CArticleInfo c;
    // Each length of 200 is cut to the parent's 20 bytes, so the result is the parent's id twice.
    // The stored byte is 214, which is negative in a signed char and has to be read as unsigned.
    ASSERT_TRUE(Parse(c, std::string("13-a\t4\t1\t5\t6\t1\t") + char(14 + 200) + char(14 + 200) + "\r\n", &parent));
    EXPECT_EQ(parent.GetMessageId() + parent.GetMessageId(), c.GetMessageId());

    // No message-id part at all: the parent's texts stay.
    CArticleInfo d;
    ASSERT_TRUE(Parse(d, "14-a\t5\t1\t5\t6\t1\r\n", &parent));
    EXPECT_TRUE(d.subject.SharesWith(parent.subject));
    EXPECT_EQ(5u, d.part);
}

TEST(ArticleInfo, SubjectWithoutCounterIsOneOfOne)
{
    CArticleInfo a;
    // The record says part 9, but a subject without a counter overrides that with part 1 of 1.
    ASSERT_TRUE(Parse(a, "5+9\t5f5e100\t1\t1\t1\t+x@y\tjust a subject\tp\r\n", nullptr));
    EXPECT_EQ(1u, a.part);
    EXPECT_EQ(1u, a.total);
}

TEST(ArticleInfo, OverviewLine)
{
    CArticleInfo a;
    ASSERT_TRUE(a.ParseOverviewLine(
        "some \"file.rar\" (3/9)\t\tTue, 15 Dec 2026 00:19:59 +0100\t<loc@dom.example>\t<ref>\t12345\t99\t"
        "Xref: news.example.com alt.a:1 alt.b:2",
        nullptr));
    // Two tabs in a row mark an empty poster field. Skipping it would shift the later fields by
    // one.
    EXPECT_STREQ("", a.poster.c_str());
    // Counts the group entries of the Xref field, alt.a:1 and alt.b:2, without the server name
    // ahead of them.
    EXPECT_EQ(2, a.crossposts);
    EXPECT_EQ(12345, a.bytes);
    EXPECT_EQ(99, a.lines);
    EXPECT_EQ(3u, a.part);
    EXPECT_EQ(9u, a.total);
    EXPECT_STREQ("file.rar", a.GetFileName());
    EXPECT_STREQ("loc", a.msgIdLocal.c_str());
    EXPECT_STREQ("@dom.example", a.msgIdDomain.c_str());
    EXPECT_EQ(134417639990000000ull, a.date); // read as UTC: 2026-12-14 23:19:59

    // Equal poster and domain bytes share the previous record's strings.
    CArticleInfo b;
    a.poster.Assign("Joe", 3);
    // The line ends after the message id and its date is unreadable, yet it is accepted: the date
    // becomes 0 and crossposts stays 0.
    ASSERT_TRUE(b.ParseOverviewLine("s\tJoe\tbad date\t<x@dom.example>", &a));
    EXPECT_TRUE(b.poster.SharesWith(a.poster));
    EXPECT_TRUE(b.msgIdDomain.SharesWith(a.msgIdDomain));
    EXPECT_EQ(0u, b.date);
    EXPECT_EQ(0, b.crossposts);
}

TEST(ArticleInfo, OverviewFields)
{
    CArticleInfo a;
    // Field numbers here leave out the references column of the overview line: 3 is the message
    // id, 4 the bytes, 5 the lines. A number is read up to its first non-digit, so "77x" gives 77.
    EXPECT_TRUE(a.SetOverviewField(4, "77x", nullptr));
    EXPECT_EQ(77, a.bytes);
    EXPECT_TRUE(a.SetOverviewField(5, "12", nullptr));
    EXPECT_EQ(12, a.lines);
    // A message id needs the opening bracket, an "@" and the closing bracket; each of these three
    // inputs lacks at least one.
    EXPECT_FALSE(a.SetOverviewField(3, "no angle", nullptr));
    EXPECT_FALSE(a.SetOverviewField(3, "<abc>", nullptr));
    EXPECT_FALSE(a.SetOverviewField(3, "<abc@def", nullptr));
    EXPECT_TRUE(a.SetOverviewField(3, "<abc@def>", nullptr));
    EXPECT_EQ("abc@def", a.GetMessageId());
    EXPECT_FALSE(a.SetOverviewField(6, "x", nullptr));
    uint32_t v = 0;
    EXPECT_TRUE(a.SetField(6, 250000));
    EXPECT_TRUE(a.GetField(6, &v));
    EXPECT_EQ(250000u, v);
    EXPECT_FALSE(a.GetField(7, &v));
    std::string t;
    EXPECT_TRUE(a.GetTextField(3, t));
    EXPECT_EQ("abc@def", t);
    EXPECT_FALSE(a.GetTextField(9, t));
}

TEST(ArticleInfo, SplitMessageIdAtLastAt)
{
    CArticleInfo a;
    a.SplitMessageId("a@b@c");
    EXPECT_STREQ("a@b", a.msgIdLocal.c_str());
    EXPECT_STREQ("@c", a.msgIdDomain.c_str());
    // The second split must also clear the domain left by the first one.
    a.SplitMessageId("noat");
    EXPECT_STREQ("noat", a.msgIdLocal.c_str());
    EXPECT_STREQ("", a.msgIdDomain.c_str());
}

TEST(ArticleInfo, PartSubject)
{
    // Only the number before the slash is replaced, and the total is kept from the text, so
    // "(12/40)" with part 3 becomes "(3/40)". A counter at the very start of the subject is left
    // alone, as are brackets without a counter.
    struct Case {
        const char* subject;
        uint32_t part;
        const char* out;
    } cases[] = {
        {"file.rar (1/9)", 7, "file.rar (7/9)"},
        {"no counter", 7, "no counter"},
        {"(1/9) at start", 7, "(1/9) at start"},
        {"ends with (", 7, "ends with ("},
        {"a (x) b", 7, "a (x) b"},
        {"x (12/40) y", 3, "x (3/40) y"},
    };
    for (const Case& c : cases) {
        CArticleInfo a;
        a.subject.Assign(c.subject, strlen(c.subject));
        a.part = c.part;
        std::string out;
        a.GetPartSubject(out);
        EXPECT_EQ(c.out, out) << c.subject;
    }
}

TEST(ArticleInfo, DateText)
{
    CArticleInfo a;
    char buf[64];
    memset(buf, 'z', sizeof(buf));
    // A buffer that is too small is not touched at all, whereas a missing date in a large enough
    // buffer leaves an empty string.
    EXPECT_FALSE(a.GetDateText(buf, 18));
    EXPECT_EQ('z', buf[0]);
    EXPECT_FALSE(a.GetDateText(buf, sizeof(buf)));  // no date
    EXPECT_EQ('\0', buf[0]);
    a.date = 134103599990000000ULL;  // 2025
    EXPECT_TRUE(a.GetDateText(buf, sizeof(buf)));
    EXPECT_NE(nullptr, strchr(buf, ' '));
}

TEST(ArticleInfo, CompareSubjectsIgnoringCounters)
{
    int na = 0, nb = 0;
    EXPECT_EQ(0, CompareSubjectsIgnoringCounters("a (1/5) b", "a (4/5) b", &na, &nb));
    EXPECT_EQ(1, na);
    EXPECT_EQ(4, nb);
    EXPECT_EQ(0, CompareSubjectsIgnoringCounters("x.rar [1/5]", "x.rar [2/5]", nullptr, nullptr));
    // A counter at the very start counts as ordinary text, just as in GetPartSubject, so these two
    // subjects differ.
    EXPECT_NE(0, CompareSubjectsIgnoringCounters("[1/5] x", "[2/5] x", nullptr, nullptr));
    EXPECT_EQ(-1, CompareSubjectsIgnoringCounters(nullptr, "a", nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------
// Orderings

CArticleInfo Make(uint64_t number, const char* name, const char* subject, const char* poster,
                  uint32_t part, uint32_t total, int64_t fileSize, uint64_t date, int found)
{
    CArticleInfo a;
    a.number = number;
    a.fileName.Assign(name, strlen(name));
    a.subject.Assign(subject, strlen(subject));
    a.poster.Assign(poster, strlen(poster));
    a.part = part;
    a.total = total;
    a.fileSize = fileSize;
    a.date = date;
    a.partsFound = found;
    return a;
}

// The comparators promise only the sign of their result, not its size.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(ArticleOrder, Table)
{
    CArticleInfo a = Make(1, "alpha.rar", "re: Topic", "Bob", 1, 5, 100, 10, 5);
    CArticleInfo b = Make(2, "Beta.rar", "topic", "amy", 2, 5, 3000000000LL, 20, 1);
    CArticleInfo a2 = Make(1, "ALPHA.rar", "x", "bob", 2, 5, 100, 10, 5);
    CArticleInfo c = Make(3, "alpha.rar", "Topic", "Bob", 1, 3, 5000000000LL, 10, 0);
    const CArticleInfo* pa = &a;
    const CArticleInfo* pb = &b;
    const CArticleInfo* pa2 = &a2;
    const CArticleInfo* pc = &c;
    // A sign of -1 means x sorts before y. Methods 2 and 3 are number orders with the higher
    // number first in method 2. Methods 6 and 7 compare shares, not counts: b has 1 of 5 parts, 20
    // percent, and a has 5 of 5.
    struct Case {
        int method;
        const CArticleInfo* const* x;
        const CArticleInfo* const* y;
        int sign;
    } cases[] = {
        {2, &pa, &pb, 1},     {3, &pa, &pb, -1},
        {2, &pa, &pa2, -1},   // equal numbers: file name order, then part
        {4, &pa, &pb, -1},    {5, &pa, &pb, 1},
        {4, &pa, &pa2, -1},   // same name ignoring case: total, then part
        {4, &pc, &pa, -1},    // total 3 before 5
        {5, &pa, &pa2, -1},   // ties stay ascending in the descending order
        {6, &pb, &pa, -1},    {7, &pa, &pb, -1},
        {6, &pc, &pb, -1},    // 0 found is 0 percent
        {8, &pc, &pa, -1},    // "Topic" before "re: Topic"
        {8, &pa, &pb, 1},     // "Topic" vs "topic": equal text, the prefixed one after
        {9, &pb, &pa, -1},
        {10, &pc, &pa, -1},   {11, &pa, &pc, -1},
        {12, &pa, &pb, -1},   {12, &pb, &pc, -1},  // sizes past 2 GiB
        {13, &pc, &pb, -1},
        {14, &pa, &pb, -1},   {15, &pb, &pa, -1},
        {14, &pa, &pa2, -1},
        {16, &pb, &pa, -1},   {17, &pa, &pb, -1},
    };
    for (const Case& t : cases) {
        ArticleComparator cmp = GetArticleComparator(t.method);
        ASSERT_NE(nullptr, cmp);
        EXPECT_EQ(t.sign, Sign(cmp(t.x, t.y))) << "method " << t.method;
        // Swapping the arguments must flip the sign, or a sort using the comparator would have no
        // consistent order.
        EXPECT_EQ(-t.sign, Sign(cmp(t.y, t.x))) << "method " << t.method << " reversed";
    }
    EXPECT_EQ(nullptr, GetArticleComparator(1));
    EXPECT_EQ(nullptr, GetArticleComparator(18));
}

TEST(ArticleOrder, PercentFound)
{
    // Percentages are truncated, so 2 of 3 gives 66. A negative count gives 0, and a total of 0
    // gives 100 instead of dividing by zero.
    struct Case {
        int found;
        uint32_t total;
        int percent;
    } cases[] = {{0, 5, 0}, {-1, 5, 0}, {3, 0, 100}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}};
    for (const Case& c : cases) {
        CArticleInfo a;
        a.partsFound = c.found;
        a.total = c.total;
        EXPECT_EQ(c.percent, a.PercentFound()) << c.found << "/" << c.total;
    }
}

TEST(ArticleOrder, KeyAndPart)
{
    CArticleInfo a, b;
    // As a signed value this key would be negative and sort before 1.
    a.subjectKey = 0x8000000000000000ULL;
    b.subjectKey = 1;
    const CArticleInfo* pa = &a;
    const CArticleInfo* pb = &b;
    EXPECT_GT(CompareByKeyAndPart(&pa, &pb), 0);  // unsigned
    b.subjectKey = a.subjectKey;
    // With equal keys the part decides, and a still has its default part 1.
    b.part = 2;
    EXPECT_LT(CompareByKeyAndPart(&pa, &pb), 0);
}

} // namespace
