/*
 * Checks how overview lines are turned into cache records, either in full or relative to a parent
 * item with the same subject key. Line builds the tab-separated input, XOverItem parses it, and
 * Record measures and writes the result. Several tests then read the record back through
 * CArticleInfo, where the parent's record has to be parsed first because the child's date and
 * message-id are rebuilt from it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/OverviewLines.h"
#include "headers/ArticleInfo.h"
#include "headers/SubjectParser.h"
#include "headers/XOverItem.h"

namespace {

// msgId is passed without angle brackets, which are added here. The field after it is left empty,
// and the 1234 and 56 that follow appear in records as hexadecimal 4d2 and 38.
std::string Line(uint64_t number, const std::string& subject, const std::string& poster,
                 const std::string& date, const std::string& msgId)
{
    return std::to_string(number) + "\t" + subject + "\t" + poster + "\t" + date + "\t<" + msgId +
           ">\t\t1234\t56\tXref: news.example.com a.b:1 c.d:2";
}

// Writes one record and checks that calc_transition measured it exactly.
std::string Record(const XOverItem& item, const XOverItem* parent)
{
    size_t n = item.calc_transition(parent);
    // The 16 spare bytes give a record that outgrows its measured size some room, so a small
    // excess shows up as a length mismatch below instead of a write past the string.
    std::string buf(n + 16, '\x7f');
    char* pos = &buf[0];
    EXPECT_TRUE(item.to_transition(pos, parent));
    EXPECT_EQ(n, static_cast<size_t>(pos - buf.data()));
    buf.resize(static_cast<size_t>(pos - buf.data()));
    return buf;
}

// Lowercase without leading zeros, the form the records use: 86399 becomes "1517f" and 0 becomes
// "0".
std::string Hex(uint64_t v)
{
    char b[32];
    snprintf(b, sizeof(b), "%llx", static_cast<unsigned long long>(v));
    return b;
}

const char* kDate = "Tue, 15 Dec 2026 00:19:59 +0000";

TEST(XOverItem, FullRecordLayout)
{
    std::string line = Line(5000000000ULL, "pics \"a.jpg\" (2/7)", "Joe <j@x>", kDate, "abc@host");
    XOverItem item(line.c_str());
    ASSERT_TRUE(item.IsValid());
    EXPECT_EQ(5000000000ULL, item.GetNumber());
    uint64_t secs = CacheSecondsFromFileTime(item.record.date);
    // A full record carries the date as absolute seconds in hexadecimal and the message-id whole,
    // marked by a leading "+" and without its brackets.
    EXPECT_EQ("5000000000+2\t" + Hex(secs) + "\t38\t4d2\t2\t+abc@host\tpics \"a.jpg\" (2/7)\tJoe <j@x>\r\n",
              Record(item, nullptr));
}

TEST(XOverItem, ParentWithAnotherKeyOrNoneGivesFullRecord)
{
    std::string a = Line(10, "one.rar (1/2)", "p", kDate, "x@y");
    std::string b = Line(11, "two.rar (2/2)", "p", kDate, "x@z");
    XOverItem ia(a.c_str()), ib(b.c_str());
    ASSERT_NE(ia.GetSubjectKey(), ib.GetSubjectKey());
    EXPECT_FALSE(ib.UsesParent(&ia));
    EXPECT_EQ(Record(ib, nullptr), Record(ib, &ia));
    // The number 11 takes two characters, so index 2 is the sign after it: "+" in a full record,
    // "-" in one relative to a parent.
    EXPECT_EQ('+', Record(ib, nullptr)[2]);
}

TEST(XOverItem, RelativeDates)
{
    // (seconds after the parent, whether the field is the offset)
    struct Case {
        int64_t delta;
        // Only offsets from 1 to 86399 seconds are written as a difference. An equal or earlier
        // date, or one a full day or more later, is written as absolute seconds.
        bool offset;
    } cases[] = {{0, false}, {-1, false}, {-86400, false}, {1, true}, {86399, true}, {86400, false},
                 {90000, false}};
    for (const Case& c : cases) {
        int64_t base = 1765757999;  // 2025-12-15 00:19:59 UTC
        std::string pl = Line(100, "set.rar (1/3)", "p", pwtest::OverviewLineGenerator::Rfc822(base, 0), "a1@h");
        std::string cl = Line(101, "set.rar (2/3)", "p",
                              pwtest::OverviewLineGenerator::Rfc822(base + c.delta, 0), "a2@h");
        XOverItem parent(pl.c_str()), child(cl.c_str());
        ASSERT_TRUE(child.UsesParent(&parent));
        std::string rec = Record(child, &parent);
        // 101-64 TAB part TAB date ...
        size_t t1 = rec.find('\t'), t2 = rec.find('\t', t1 + 1), t3 = rec.find('\t', t2 + 1);
        std::string field = rec.substr(t2 + 1, t3 - t2 - 1);
        std::string expected = c.offset ? Hex(static_cast<uint64_t>(c.delta))
                                        : Hex(CacheSecondsFromFileTime(child.record.date));
        EXPECT_EQ(expected, field) << "delta " << c.delta;
        // 101 is the child's own number in decimal, and 64 is the parent's number 100 in
        // hexadecimal.
        EXPECT_EQ("101-64\t2\t", rec.substr(0, t2 + 1));

        // Read back through the article record, the date is the child's own.
        CArticleInfo p, a;
        const char* pos = nullptr;
        std::string prec = Record(parent, nullptr);
        pos = prec.c_str();
        ASSERT_TRUE(p.ParseCacheRecord(pos, nullptr));
        pos = rec.c_str();
        // The parent article p must already be filled, because a date field holding an offset
        // means nothing without p.date.
        ASSERT_TRUE(a.ParseCacheRecord(pos, &p));
        EXPECT_EQ(child.record.date, a.date) << "delta " << c.delta;
        EXPECT_EQ(parent.record.date, p.date);
    }
}

// Expected encoding of the child's message-id. The two bytes are the lengths shared with the
// parent's id at the start and the end, each plus 14, and middle is the child's text between them.
// Adding 14 keeps both bytes above NUL, TAB, LF and CR, so neither can look like the end of a
// field or line.
struct SpanCase {
    const char* parentId;
    const char* childId;
    int prefixByte;
    int suffixByte;
    const char* middle;
};

class SpanBytes : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanBytes, RelativeMessageId)
{
    const SpanCase& c = GetParam();
    std::string pl = Line(1, "f.rar (1/9)", "p", kDate, c.parentId);
    std::string cl = Line(2, "f.rar (2/9)", "p", kDate, c.childId);
    // An empty message-id field is written as "<>".
    XOverItem parent(pl.c_str()), child(cl.c_str());
    ASSERT_TRUE(child.UsesParent(&parent));
    std::string rec = Record(child, &parent);
    // The id is the last field of a relative record, and neither length byte can be a tab, so the
    // last tab is the one before the prefix byte.
    size_t tab = rec.rfind('\t');
    ASSERT_NE(std::string::npos, tab);
    // The cast matters because lengths above 113 give bytes over 127, which are negative where
    // char is signed.
    EXPECT_EQ(c.prefixByte, static_cast<unsigned char>(rec[tab + 1]));
    EXPECT_EQ(c.suffixByte, static_cast<unsigned char>(rec[tab + 2]));
    EXPECT_EQ(std::string(c.middle) + "\r\n", rec.substr(tab + 3));

    CArticleInfo p, a;
    std::string prec = Record(parent, nullptr);
    const char* pos = prec.c_str();
    ASSERT_TRUE(p.ParseCacheRecord(pos, nullptr));
    pos = rec.c_str();
    ASSERT_TRUE(a.ParseCacheRecord(pos, &p));
    EXPECT_EQ(c.childId, a.GetMessageId());
}

// "+" has the value 43 and marks a whole id, so a prefix byte of 14 + 29 would be misread. The
// last case therefore shares 28 bytes and moves the dot into the middle, which becomes ".2".
INSTANTIATE_TEST_SUITE_P(
    Cases, SpanBytes,
    ::testing::Values(
        // One middle byte differs: prefix + suffix = length - 1.
        SpanCase{"part1of9.abc@host", "part2of9.abc@host", 14 + 4, 14 + 12, "2"},
        // Equal ids: all prefix, empty middle.
        SpanCase{"same@host", "same@host", 14 + 9, 14, ""},
        // Empty id of the item, then of the parent.
        SpanCase{"p@h", "", 14, 14, ""},
        SpanCase{"", "whole@id", 14, 14, "whole@id"},
        // 29 shared bytes would make the prefix byte "+": one byte fewer is shared.
        SpanCase{"abcdefghijklmnopqrstuvwxyzAB.1of9@h", "abcdefghijklmnopqrstuvwxyzAB.2of9@h", 14 + 28,
                 14 + 5, ".2"}));

TEST(XOverItem, OverlongSharedPrefixIsWrittenInFull)
{
    // A length byte holds at most 255, so at most 255 - 14 = 241 shared bytes can be expressed.
    // With 300 the parent is refused although the subject keys match.
    std::string stem(300, 'q');
    std::string pl = Line(1, "f.rar (1/9)", "p", kDate, stem + "1@h");
    std::string cl = Line(2, "f.rar (2/9)", "p", kDate, stem + "2@h");
    XOverItem parent(pl.c_str()), child(cl.c_str());
    EXPECT_FALSE(child.UsesParent(&parent));
    std::string rec = Record(child, &parent);
    EXPECT_NE(std::string::npos, rec.find("\t+" + stem + "2@h\t"));

    // The same limit applies to the shared end: here only the first character differs.
    std::string sl = Line(3, "f.rar (3/9)", "p", kDate, "1" + stem);
    std::string tl = Line(4, "f.rar (4/9)", "p", kDate, "2" + stem);
    XOverItem s(sl.c_str()), t(tl.c_str());
    EXPECT_FALSE(t.UsesParent(&s));
    // Exactly 241 shared bytes still fit.
    std::string ul = Line(5, "f.rar (5/9)", "p", kDate, "1" + std::string(241, 'q'));
    std::string vl = Line(6, "f.rar (6/9)", "p", kDate, "2" + std::string(241, 'q'));
    XOverItem u(ul.c_str()), v(vl.c_str());
    ASSERT_TRUE(v.UsesParent(&u));
    // Counted from the end, the record has LF, CR, the middle "2" and then the suffix byte, which
    // is 14 + 241 = 255.
    EXPECT_EQ(255, static_cast<unsigned char>(Record(v, &u).rbegin()[3]));
}

TEST(XOverItem, UnreadableLineWritesNothing)
{
    for (const char* bad : {"", "abc\tsubject", "12", "12x\tsubject"}) {
        XOverItem item(bad);
        EXPECT_FALSE(item.IsValid()) << bad;
        // An unreadable item measures zero and its write succeeds without moving pos, so it adds
        // nothing to the output. It cannot serve as a parent either.
        EXPECT_EQ(0u, item.calc_transition(nullptr));
        std::string good = Line(1, "s (1/2)", "p", kDate, "a@b");
        XOverItem other(good.c_str());
        EXPECT_FALSE(other.UsesParent(&item));
        char buf[4];
        char* pos = buf;
        EXPECT_TRUE(item.to_transition(pos, nullptr));
        EXPECT_EQ(buf, pos);
    }
}

TEST(FindChangedSpan, Table)
{
    struct Case {
        const char* a;
        const char* b;
        size_t prefix;
        size_t suffix;
        size_t middle;
    } cases[] = {
        {"", "abc", 0, 0, 0},
        {"abc", "", 0, 0, 3},
        {"abc", "abc", 3, 0, 0},
        {"abXc", "abc", 2, 1, 1},
        {"abc", "abXc", 2, 1, 0},
        {"aaaa", "aa", 2, 0, 2},  // the suffix never reaches into the prefix
        {"xyz", "abc", 0, 0, 3},
    };
    for (const Case& c : cases) {
        const char* middle = nullptr;
        // Starts at a value no case expects, so a suffix that is never set gets noticed.
        size_t suffix = 99;
        // The return value is the length of the part of a that differs. The prefix is matched
        // first and the suffix only gets what is left: for "aaaa" and "aa" the prefix takes 2, the
        // suffix 0, and 2 remain.
        size_t n = FindChangedSpan(&middle, &suffix, c.a, strlen(c.a), c.b, strlen(c.b));
        EXPECT_EQ(c.middle, n) << c.a << " / " << c.b;
        EXPECT_EQ(c.suffix, suffix) << c.a << " / " << c.b;
        EXPECT_EQ(c.prefix, static_cast<size_t>(middle - c.a)) << c.a << " / " << c.b;
    }
}

TEST(XOverItem, CalcMatchesWriteOverGeneratedBatch)
{
    pwtest::OverviewLineGenerator gen(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(gen.Next());
    std::vector<std::unique_ptr<XOverItem>> items;
    // All lines exist before the first item is built, so no later push_back can move the text an
    // item was made from.
    for (const std::string& l : lines)
        items.emplace_back(new XOverItem(l.c_str()));
    for (size_t j = 0; j < items.size(); ++j) {
        ASSERT_TRUE(items[j]->IsValid()) << lines[j];
        // Tries up to 29 preceding items as parent, nearest first. Testing k-- > 0 first ends the
        // loop at index 0 before the unsigned counter wraps. Parents with another key are tried
        // too, and the size must match there as well.
        for (size_t k = j; k-- > 0 && k + 29 >= j;)
            Record(*items[j], items[k].get());
        Record(*items[j], nullptr);
    }
}

} // namespace
