#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/AsciiCase.h"
#include "headers/ArticleInfo.h"
#include "headers/ArticleOrder.h"

namespace {

// Texts that trip up a comparison over fixed-width heads: equal up to and past 16 bytes,
// ending exactly at 8 and 16, empty, case apart, bytes of 128 and up (which sort after
// ASCII), "[" to "`" (between the folded cases), "re:" in every case with and without the
// blank, and an embedded NUL (which ends the text for the comparators).
const std::vector<std::string>& AwkwardTexts()
{
    static const std::vector<std::string> texts = {
        "",
        "a",
        "A",
        "abcdefgh",
        "ABCDEFGH",
        "abcdefgh0",
        "abcdefghijklmnop",
        "ABCDEFGHIJKLMNOP",
        "abcdefghijklmnopq",
        "abcdefghijklmnopQ",
        "abcdefghijklmnopqrstuvwxyz0123456789 holiday.part01.rar",
        "abcdefghijklmnopqrstuvwxyz0123456789 HOLIDAY.part01.rar",
        "abcdefghijklmnopqrstuvwxyz0123456789 holiday.part02.rar",
        "abcdefghijklmnopqrstuvwxyz0123456789 holiday.part1.rar",
        "Re: abcdefgh",
        "re:abcdefgh",
        "RE:  abcdefgh",
        "rE: ",
        "Re:",
        "re",
        "\xe9t\xe9 photos.jpg",
        "\xc9T\xc9 photos.jpg",
        "zzz",
        "_underscore",
        "[brackets]",
        "`tick",
        "~tilde",
        std::string("nul\0hidden", 10),
        std::string("nul\0other", 9),
        std::string(300, 'q'),
        std::string(300, 'Q') + "r",
        "\x80\xff\x7f",
        "\xff",
        "Pictures \"holiday_big123.jpg\" yEnc (1/10)",
        "Pictures \"holiday_big123.jpg\" yEnc (2/10)",
        "pictures \"HOLIDAY_big123.jpg\" yEnc (10/10)",
    };
    return texts;
}

// Records drawn from the awkward texts and a few numbers, with many exact duplicates, so
// that every comparator meets equal keys and whole ties.
std::vector<CArticleInfo> MakeRecords(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto& texts = AwkwardTexts();
    std::vector<CArticleInfo> out(count);
    for (size_t i = 0; i < count; ++i) {
        CArticleInfo& a = out[i];
        const std::string& s = texts[rng() % texts.size()];
        const std::string& f = texts[rng() % texts.size()];
        const std::string& p = texts[rng() % texts.size()];
        a.subject.Assign(s.data(), s.size());
        a.fileName.Assign(f.data(), f.size());
        a.poster.Assign(p.data(), p.size());
        a.number = ArticleNumber(rng() % 3 == 0 ? ~uint64_t(0) - rng() % 4 : rng() % 50);
        a.total = rng() % 4;
        a.part = rng() % 4;
        a.partsFound = static_cast<int32_t>(rng() % 5) - 1;
        a.fileSize = rng() % 5 == 0 ? -1 : (rng() % 2 ? int64_t(rng() % 8) << 40 : int64_t(rng() % 8));
        a.date = rng() % 3 == 0 ? ~uint64_t(0) : rng() % 6;
        a.subjectKey = rng() % 4 == 0 ? ~uint64_t(0) - rng() % 2 : rng() % 8;
    }
    return out;
}

std::vector<CArticleInfo*> Pointers(std::vector<CArticleInfo>& records, uint32_t seed)
{
    std::vector<CArticleInfo*> p;
    for (CArticleInfo& a : records)
        p.push_back(&a);
    std::shuffle(p.begin(), p.end(), std::mt19937(seed));
    return p;
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(ArticleOrder, FoldedCompareAgreesWithCompareNoCase)
{
    const auto& texts = AwkwardTexts();
    for (const std::string& x : texts) {
        for (const std::string& y : texts) {
            // The comparators read each text up to its first NUL.
            size_t xl = strlen(x.c_str()), yl = strlen(y.c_str());
            EXPECT_EQ(Sign(CompareNoCase(x.c_str(), y.c_str())),
                      Sign(CompareFoldedBytes(reinterpret_cast<const unsigned char*>(x.c_str()), xl,
                                              reinterpret_cast<const unsigned char*>(y.c_str()), yl)))
                << "\"" << x << "\" / \"" << y << "\"";
        }
    }
}

// Every ordering gives exactly what std::sort with its comparator gives (the order of
// whole ties included), for several sizes and starting orders.
TEST(ArticleOrder, SortsAsTheComparatorsDo)
{
    SortScratch kept;
    for (size_t count : {0u, 1u, 2u, 17u, 300u, 5000u}) {
        std::vector<CArticleInfo> records = MakeRecords(count, 7u + static_cast<uint32_t>(count));
        for (uint32_t shuffle = 0; shuffle < 3; ++shuffle) {
            std::vector<CArticleInfo*> start = Pointers(records, shuffle);
            for (int method = 0; method <= 19; ++method) {
                std::vector<CArticleInfo*> expected = start;
                ArticleComparator cmp = GetArticleComparator(method);
                if (cmp)
                    std::sort(expected.begin(), expected.end(),
                              [cmp](const CArticleInfo* x, const CArticleInfo* y) { return cmp(&x, &y) < 0; });
                std::vector<CArticleInfo*> got = start;
                EXPECT_TRUE(SortArticles(got, method));
                EXPECT_TRUE(expected == got) << "method " << method << ", " << count << " records, shuffle "
                                             << shuffle;
                // Again through scratch memory kept from the sorts before (stale keys in it).
                got = start;
                EXPECT_TRUE(SortArticles(got, method, &kept));
                EXPECT_TRUE(expected == got) << "kept scratch, method " << method;
            }
        }
    }
}

TEST(ArticleOrder, FileOrderAsCompareByKeyAndPart)
{
    for (size_t count : {0u, 1u, 40u, 5000u}) {
        std::vector<CArticleInfo> records = MakeRecords(count, 99u + static_cast<uint32_t>(count));
        std::vector<CArticleInfo*> start = Pointers(records, 5);
        std::vector<CArticleInfo*> expected = start;
        std::sort(expected.begin(), expected.end(),
                  [](const CArticleInfo* x, const CArticleInfo* y) { return CompareByKeyAndPart(&x, &y) < 0; });
        SortScratch scratch;
        const FileOrderKey* keys = SortByKeyAndPart(start, scratch);
        ASSERT_EQ(count == 0, keys == nullptr);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(expected[i], start[keys[i].index]) << i << " of " << count;
            EXPECT_EQ(expected[i]->subjectKey, keys[i].subjectKey);
            EXPECT_EQ(expected[i]->part, keys[i].part);
        }
    }
}

} // namespace
