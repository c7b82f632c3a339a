// Searching and subject parsing over generated subjects (a million unless the first argument
// says otherwise), against a plain case-insensitive substring scan of the same lines in the
// same run. Prints figures only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/CRC.h"
#include "headers/SearchString.h"
#include "headers/SearchStringList.h"
#include "headers/SubjectParser.h"
#include "headers/XoverRecord.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* const kWords[] = {"holiday", "Summer",  "beach",  "Pictures", "vacation", "Family",
                              "party",   "wedding", "Concert", "live",    "Album",    "remaster",
                              "Docs",    "manual",  "Season", "episode", "collection", "misc"};
const char* const kExts[] = {"jpg", "rar", "par2", "mp3", "nfo", "avi", "zip", "sfv"};
const char* const kPosters[] = {"alice@example.com", "Bob <bob@example.net>", "poster@news.example.org",
                                "spammer@bad.example", "Carol <carol@example.com>"};

struct Article {
    std::string subject;
    std::string poster;
};

std::vector<Article> Generate(size_t count)
{
    std::mt19937 rng(2026);
    std::vector<Article> out;
    out.reserve(count);
    char buf[512];
    for (size_t i = 0; i < count; ++i) {
        std::string words;
        int n = 2 + static_cast<int>(rng() % 5);
        for (int w = 0; w < n; ++w) {
            words += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
            words += ' ';
        }
        unsigned total = 1 + rng() % 120, part = 1 + rng() % total;
        const char* ext = kExts[rng() % (sizeof(kExts) / sizeof(kExts[0]))];
        switch (rng() % 4) {
        case 0:
            snprintf(buf, sizeof(buf), "[%u/%u] - \"%sfile%u.%s\" yEnc (%u/%u)", part % 9 + 1, 9, words.c_str(),
                     static_cast<unsigned>(i % 1000), ext, part, total);
            break;
        case 1:
            snprintf(buf, sizeof(buf), "%s- %u.%s (%u/%u)", words.c_str(), static_cast<unsigned>(i % 77), ext,
                     part, total);
            break;
        case 2:
            snprintf(buf, sizeof(buf), "Re: %sfile%u.%s [%u/%u] 1.5 MB", words.c_str(),
                     static_cast<unsigned>(i % 313), ext, part, total);
            break;
        default:
            snprintf(buf, sizeof(buf), "%s", words.c_str());
            break;
        }
        out.push_back({buf, kPosters[rng() % (sizeof(kPosters) / sizeof(kPosters[0]))]});
    }
    return out;
}

// The plain scan the figures are compared with: does the line hold the word, ignoring case.
bool ContainsNoCase(const char* line, const char* word, size_t wordLen)
{
    for (const char* p = line; *p != '\0'; ++p) {
        size_t k = 0;
        while (k < wordLen && p[k] != '\0' &&
               (p[k] | 0x20) == (word[k] | 0x20))
            ++k;
        if (k == wordLen)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t kCount = argc > 1 && atol(argv[1]) > 0 ? static_cast<size_t>(atol(argv[1])) : 1000000;
    std::vector<Article> articles = Generate(kCount);
    const char* expressions[10] = {
        "holiday",
        "beach & jpg",
        "summer | vacation",
        "\"Family party\"",
        "!sample & rar",
        "concert live mp3",
        "(docs | manual) & !nfo",
        "season*episode",
        "collection, remaster & album",
        "par2 & (wedding | holiday) & !misc",
    };
    SearchString searches[10];
    for (int i = 0; i < 10; ++i)
        searches[i].SetText(expressions[i]);
    SearchStringList twits;
    twits.Add("spammer@bad.example");
    twits.Add("\"Evil Poster\"");
    twits.Add("*@junk.example*");

    // Ten expressions per subject, twit rules on the poster first (a twit is not searched).
    double t0 = Now();
    size_t hits = 0, twitted = 0;
    SearchText text;
    for (const Article& a : articles) {
        int rule;
        if (twits.FindMatch(a.poster.c_str(), &rule)) {
            ++twitted;
            continue;
        }
        text.Set(a.subject.c_str());
        for (const SearchString& s : searches)
            hits += s.MatchText(text) ? 1 : 0;
    }
    double tSearch = Now() - t0;
    const double exprs = static_cast<double>(kCount - twitted) * 10;

    // The same number of plain scans: one word per expression on each searched subject,
    // and the poster against the first twit rule.
    const char* scanWords[10] = {"holiday", "beach", "summer", "family party", "rar",
                                 "concert", "docs", "season", "collection", "par2"};
    size_t scanLens[10];
    for (int i = 0; i < 10; ++i)
        scanLens[i] = strlen(scanWords[i]);
    t0 = Now();
    size_t scanHits = 0;
    for (const Article& a : articles) {
        if (ContainsNoCase(a.poster.c_str(), "spammer@bad.example", 19))
            continue;
        for (int i = 0; i < 10; ++i)
            scanHits += ContainsNoCase(a.subject.c_str(), scanWords[i], scanLens[i]) ? 1 : 0;
    }
    double tScan = Now() - t0;

    printf("subjects: %zu (twit-filtered %zu), expressions per subject: 10\n", kCount, twitted);
    printf("expression search: %.1f M expressions/s (%.2f s, %zu matches)\n", exprs / tSearch / 1e6, tSearch,
           hits);
    printf("plain substring scan: %.1f M scans/s (%.2f s, %zu matches)\n", exprs / tScan / 1e6, tScan, scanHits);
    printf("ratio expression search / plain scan: %.2f\n", tScan / tSearch);

    // Subject parsing: counter, key and file name of every subject, against one plain scan of
    // the same subjects. Each is timed three times, alternating, and the best of each counts:
    // a pass is short, and on a shared machine one pass may lose its core for a while.
    const int kRounds = 3;
    double tParse = 0, tScanOne = 0;
    uint64_t keys = 0;
    size_t named = 0, scanOne = 0;
    for (int round = 0; round < kRounds; ++round) {
        t0 = Now();
        keys = 0;
        named = 0;
        char name[261];
        for (const Article& a : articles) {
            uint32_t part, total;
            FindPartCounter(a.subject.c_str(), &part, &total);
            keys ^= SubjectKey(a.subject.c_str(), a.poster.c_str());
            named += ExtractFileNameWithBlanks(a.subject.c_str(), name, sizeof(name), false) != 0;
        }
        const double parse = Now() - t0;
        t0 = Now();
        scanOne = 0;
        for (const Article& a : articles)
            scanOne += ContainsNoCase(a.subject.c_str(), "holiday", 7) ? 1 : 0;
        const double scan = Now() - t0;
        tParse = round == 0 || parse < tParse ? parse : tParse;
        tScanOne = round == 0 || scan < tScanOne ? scan : tScanOne;
    }
    printf("subject parsing (counter, key, file name): %.2f M subjects/s (%.2f s, %zu names, key xor %llx), best of %d\n",
           kCount / tParse / 1e6, tParse, named, static_cast<unsigned long long>(keys), kRounds);
    printf("plain substring scan, one word: %.2f M lines/s (%zu matches), best of %d\n", kCount / tScanOne / 1e6,
           scanOne, kRounds);
    printf("ratio subject parsing / one plain scan: %.2f\n", tScanOne / tParse);

    // Overview lines as the header download parses them, made in batches so that a big run
    // does not hold every line at once; only the parsing is timed.
    std::vector<std::string> lines;
    double tXover = 0;
    uint64_t sum = 0;
    const size_t kBatch = 100000;
    for (size_t from = 0; from < kCount; from += kBatch) {
        size_t to = from + kBatch < kCount ? from + kBatch : kCount;
        lines.clear();
        for (size_t i = from; i < to; ++i) {
            const Article& a = articles[i];
            lines.push_back(std::to_string(5000000000ULL + i) + "\t" + a.subject + "\t" + a.poster +
                            "\tTue, 15 Dec 2026 00:19:59 +0100\t<part" + std::to_string(i) +
                            "@example.com>\t\t384000\t3000\tXref: news.example.com alt.binaries.test:" +
                            std::to_string(i));
        }
        t0 = Now();
        for (const std::string& l : lines) {
            XoverRecord r;
            XoverSpans s;
            if (XoverRecord::Parse(r, l.c_str(), s))
                sum += r.subjectKey ^ r.messageIdHash;
        }
        tXover += Now() - t0;
    }
    printf("overview lines parsed (no date reader): %.2f M lines/s (%.2f s, check %llx)\n",
           kCount / tXover / 1e6, tXover, static_cast<unsigned long long>(sum));
    return 0;
}
