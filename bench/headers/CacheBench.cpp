// Header cache figures for a big group: generated overview lines written as cache records,
// merged, loaded into an article list, grouped, searched and sorted. Each time is also given
// as a ratio to reading the cache file's bytes in the same run, so the figures compare from
// machine to machine.
//
// Usage: bench_CacheBench [lines...]   (default 1000000). Several sizes run one after the
// other, smallest first, so the peak working set printed after each size is that size's
// own; a last table gives every figure at each size and its growth against the first.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "headers/ArticleInfoList.h"
#include "headers/ArticleOrder.h"
#include "headers/SearchString.h"
#include "headers/SubjectParser.h"
#include "headers/XOverCacheFile.h"
#include "headers/XoverRecord.h"
#include "tests/support/OverviewLines.h"

namespace {

const int kNewLines = 100000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds to write this many bytes of memory fresh from the system (page faults and all),
// -1 when it cannot be had.
double FreshWriteSeconds(size_t bytes)
{
    auto t = std::chrono::steady_clock::now();
    char* fresh = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!fresh)
        return -1;
    memset(fresh, 1, bytes);
    double secs = Seconds(t);
    VirtualFree(fresh, 0, MEM_RELEASE);
    return secs;
}

// Memory held by a loaded list: its records (slabs of whole records), the pointers to
// them, and its texts: the chunks of its text arena, plus every distinct text block kept
// on the heap, each counted as a heap block (16-byte granules plus a header). Counted
// rather than asked of the system, whose figures under Wine leave the heap out.
double BytesPerArticle(const CArticleInfoList& list)
{
    std::unordered_set<const char*> seen;
    uint64_t bytes = list.GetTextBytes();
    int count = list.GetArticleCount();
    // A list with a text arena holds every text of its cache records there.
    bool arena = bytes != 0;
    auto block = [&](const SharedString& s) {
        if (s.size() == 0 && *s.c_str() == 0)
            return;
        if (seen.insert(s.c_str()).second)
            bytes += ((s.size() + 1 + 8 + 15) / 16) * 16 + 16;
    };
    for (int i = 0; i < count && !arena; ++i) {
        const CArticleInfo* a = list.GetArticle(i);
        block(a->subject);
        block(a->fileName);
        block(a->poster);
        block(a->msgIdLocal);
        block(a->msgIdDomain);
    }
    uint64_t slabs = (static_cast<uint64_t>(count) + CArticleInfoList::kSlabSize - 1) / CArticleInfoList::kSlabSize;
    bytes += slabs * CArticleInfoList::kSlabSize * sizeof(CArticleInfo) + count * sizeof(CArticleInfo*);
    return count ? static_cast<double>(bytes) / count : 0.0;
}

// Reads a file's bytes through 64 KB reads: the yardstick of every figure.
double ReadBytesTime(const std::string& path, uint64_t* size)
{
    auto t = std::chrono::steady_clock::now();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> buf(65536);
    DWORD got = 0;
    uint64_t total = 0;
    unsigned sum = 0;
    while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0) {
        total += got;
        sum += static_cast<unsigned char>(buf[got - 1]);
    }
    CloseHandle(h);
    *size = total + (sum & 0);
    return Seconds(t);
}

void WriteRecords(CXOverCacheFile& f, const std::vector<std::string>& lines)
{
    f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    for (const std::string& l : lines) {
        f.AddPending(l.c_str());
        if (f.GetPendingCount() == 1280)
            f.flush_transition();
    }
    f.flush_transition();
    f.Close();
}

// Writes count generated lines as records, batch by batch as a header download does. Only
// the pending copies and the flushes are timed, not making the lines up.
double g_parseOnly = 0;
volatile uint64_t g_sink = 0;

double WriteGenerated(CXOverCacheFile& f, pwtest::OverviewLineGenerator& gen, int count, uint64_t* overviewBytes)
{
    g_parseOnly = 0;
    f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    std::vector<std::string> batch;
    double timed = 0;
    for (int done = 0; done < count;) {
        batch.clear();
        for (int i = 0; i < 1280 && done < count; ++i, ++done) {
            batch.push_back(gen.Next());
            *overviewBytes += batch.back().size() + 2;
        }
        auto t = std::chrono::steady_clock::now();
        for (const std::string& l : batch)
            f.AddPending(l.c_str());
        f.flush_transition();
        timed += Seconds(t);
        // What bounds it: reading the same lines' fields alone (no copy, no record).
        t = std::chrono::steady_clock::now();
        uint64_t check = 0;
        for (const std::string& l : batch) {
            XoverRecord r;
            XoverSpans spans;
            if (XoverRecord::Parse(r, l.c_str(), spans))
                check += r.subjectKey;
        }
        g_parseOnly += Seconds(t);
        g_sink += check;
    }
    f.Close();
    return timed;
}

double PeakWorkingSetMB()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Every row of every size: the growth table at the end reads it.
struct Row {
    double secs;
    double ratio;
};
std::vector<std::string> g_rowOrder;
std::map<std::string, std::map<int, Row>> g_rows;
int g_size = 0;
CArticleInfoList* g_lastList = nullptr;

int g_fixed = 5;
int Fixed() { return g_fixed; }

void Print(const char* what, double secs, double base, const char* extra = "")
{
    double ratio = base > 0 ? secs / base : 0.0;
    printf("%-34s %9.3f s  %7.2fx read  %s\n", what, secs, ratio, extra);
    fflush(stdout);
    if (!g_rows.count(what))
        g_rowOrder.push_back(what);
    g_rows[what][g_size] = {secs, ratio};
}

void RunSize(const std::string& dir, int lineCount)
{
    g_size = lineCount;
    pwtest::OverviewLineGenerator gen(2024);
    uint64_t overviewBytes = 0;

    // flush_transition
    CXOverCacheFile cache;
    cache.SetFolder(dir.c_str());
    cache.SetNames("news.example.com", "alt.binaries.bench");
    double flushTime = WriteGenerated(cache, gen, lineCount, &overviewBytes);
    std::vector<std::string> newer;
    for (int i = 0; i < kNewLines; ++i)
        newer.push_back(gen.Next());

    uint64_t cacheBytes = 0;
    double readTime = ReadBytesTime(cache.MakeFullPath(), &cacheBytes);
    // The yardstick read again: the smallest of five, as the machine may be busy.
    uint64_t again = 0;
    for (int i = 0; i < 4; ++i) {
        double next = ReadBytesTime(cache.MakeFullPath(), &again);
        if (next < readTime)
            readTime = next;
    }
    printf("\n== %d overview lines (%.1f MB) -> cache file %.1f MB\n", lineCount, overviewBytes / 1e6,
           cacheBytes / 1e6);
    printf("%-34s %9.3f s  (%.0f MB/s)\n", "read cache file bytes", readTime, cacheBytes / 1e6 / readTime);
    g_rows["read cache file bytes"][g_size] = {readTime, 1.0};
    char extra[160];
    snprintf(extra, sizeof(extra), "%.0f records/s", lineCount / flushTime);
    Print("flush_transition", flushTime, readTime, extra);
    Print("  bound: parse the lines alone", g_parseOnly, readTime);

    // Merges of 100,000 newer records into the file: the append road and the rewrite.
    for (int road = 0; road < 2; ++road) {
        CXOverCacheFile src;
        src.SetFolder(dir.c_str());
        src.SetNames("0a1b2c", road ? "rewrite" : "append");
        WriteRecords(src, newer);
        CXOverCacheFile target;
        target.SetFolder(dir.c_str());
        target.SetNames("news.example.com", "alt.binaries.bench");
        g_fixed = road ? 5 : 1;
        target.SetRandom(&Fixed);
        auto t = std::chrono::steady_clock::now();
        target.Merge(src, 0, 0, true, 0);
        Print(road ? "merge 100k, full rewrite" : "merge 100k, append", Seconds(t), readTime);
    }
    // The list below reads the merged file: the yardstick is its read.
    readTime = ReadBytesTime(cache.MakeFullPath(), &cacheBytes);
    for (int i = 0; i < 4; ++i) {
        double next = ReadBytesTime(cache.MakeFullPath(), &again);
        if (next < readTime)
            readTime = next;
    }
    printf("%-34s %9.3f s  (%.1f MB)\n", "read merged cache file bytes", readTime, cacheBytes / 1e6);

    // Load into an article list, the way the session client reads a group's cache, then
    // group, search and sort it. On a shared machine one run is noisy: a small size runs
    // the chain three times and each row keeps its best.
    HWND owner = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 100, 100, owner,
                                reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    (void)view;
    const int rounds = lineCount <= 2000000 ? 3 : 1;
    const int kMethods[] = {4, 8, 12, 15};
    double best[7] = {};
    int count = 0, found = 0;
    double perArticle = 0;
    for (int round = 0; round < rounds; ++round) {
        CArticleInfoList* list = new CArticleInfoList(owner, 1001, 0, false);
        double times[7];
        auto t = std::chrono::steady_clock::now();
        cache.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
        std::string rec;
        while (cache.ReadLine(rec)) {
            const char* pos = rec.c_str();
            ArticleNumber number;
            CArticleInfo* parent = nullptr;
            if (list->FindParentRecord(pos, &number, &parent))
                list->AddCacheRecord(rec.c_str(), parent);
        }
        cache.Close();
        times[0] = Seconds(t);
        count = list->GetArticleCount();
        perArticle = BytesPerArticle(*list);

        t = std::chrono::steady_clock::now();
        list->FindCompletes(nullptr);
        times[1] = Seconds(t);

        SearchString search("rar | jpg");
        SearchString filter("question");
        SearchOptions options;
        options.searchNow = &search;
        options.filterNow = &filter;
        t = std::chrono::steady_clock::now();
        found = list->Search(options, nullptr);
        times[2] = Seconds(t);

        for (int m = 0; m < 4; ++m) {
            t = std::chrono::steady_clock::now();
            list->Sort(kMethods[m]);
            times[3 + m] = Seconds(t);
        }
        for (int i = 0; i < 7; ++i)
            if (round == 0 || times[i] < best[i])
                best[i] = times[i];
        if (round + 1 < rounds)
            delete list;
        else
            g_lastList = list;
    }
    CArticleInfoList* list = g_lastList;
    snprintf(extra, sizeof(extra), "%.0f records/s, %.0f bytes/article (%zu per record)", count / best[0],
             perArticle, sizeof(CArticleInfo));
    Print("load into article list", best[0], readTime, extra);
    g_rows["bytes per article (counted)"][g_size] = {perArticle, 0};
    Print("FindCompletes", best[1], readTime);
    snprintf(extra, sizeof(extra), "%d results", found);
    Print("Search (one search, one filter)", best[2], readTime, extra);
    for (int m = 0; m < 4; ++m) {
        char what[64];
        snprintf(what, sizeof(what), "Sort method %d", kMethods[m]);
        Print(what, best[3 + m], readTime);
    }
    double peak = PeakWorkingSetMB();
    printf("%-34s %9.0f MB  (%.0f bytes per article)\n", "peak working set", peak,
           count ? peak * 1024.0 * 1024.0 / count : 0.0);
    g_rows["peak working set (MB)"][g_size] = {peak, 0};
    // What bounds these (measured here, not guessed; after the peak, which they would raise): a bare std::sort of as many 8-byte
    // keys, writing as many bytes of fresh memory as their key arrays take, and one pass
    // over every subject and poster text.
    {
        std::vector<uint64_t> keys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keys[static_cast<size_t>(i)] = list->GetArticle(i)->subjectKey;
        auto t = std::chrono::steady_clock::now();
        std::sort(keys.begin(), keys.end());
        Print("  bound: sort as many 8-byte keys", Seconds(t), readTime);
        std::vector<uint64_t> resultKeys(static_cast<size_t>(found));
        for (int i = 0; i < found; ++i)
            resultKeys[static_cast<size_t>(i)] = list->GetResult(i)->subjectKey;
        std::reverse(resultKeys.begin(), resultKeys.end());
        t = std::chrono::steady_clock::now();
        std::sort(resultKeys.begin(), resultKeys.end());
        snprintf(extra, sizeof(extra), "%d keys", found);
        Print("  bound: sort the results' 8-byte keys", Seconds(t), readTime, extra);
        for (int which = 0; which < 2; ++which) {
            size_t bytes = which == 0 ? static_cast<size_t>(count) * sizeof(FileOrderKey)
                                      : static_cast<size_t>(found) * 56;
            double secs = FreshWriteSeconds(bytes);
            if (secs >= 0) {
                snprintf(extra, sizeof(extra), "%.0f MB", bytes / 1e6);
                Print(which == 0 ? "  bound: fresh file-order keys" : "  bound: fresh result sort keys", secs,
                      readTime, extra);
            }
        }
        t = std::chrono::steady_clock::now();
        size_t textBytes = 0;
        for (int i = 0; i < count; ++i) {
            const CArticleInfo* a = list->GetArticle(i);
            textBytes += strlen(a->subject.c_str()) + strlen(a->poster.c_str());
        }
        snprintf(extra, sizeof(extra), "%.0f MB", textBytes / 1e6);
        Print("  bound: one pass over the texts", Seconds(t), readTime, extra);
    }
    // A floor for any list of this size: writing as many bytes of fresh memory as the list
    // holds (the machine's page faults and memory bandwidth, no parsing at all). After the
    // peak, which it would raise.
    {
        size_t bytes = static_cast<size_t>(perArticle * count);
        double secs = FreshWriteSeconds(bytes);
        if (secs >= 0) {
            snprintf(extra, sizeof(extra), "%.0f MB", bytes / 1e6);
            Print("floor: write the list's bytes fresh", secs, readTime, extra);
        }
    }
    delete list;
    DestroyWindow(owner);

    DeleteFileA(cache.MakeFullPath().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (atoi(argv[i]) > 0)
            sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes.push_back(1000000);
    std::sort(sizes.begin(), sizes.end());

    char tempRoot[MAX_PATH];
    GetTempPathA(sizeof(tempRoot), tempRoot);
    std::string dir = std::string(tempRoot) + "pw_cachebench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);

    for (int n : sizes)
        RunSize(dir, n);
    RemoveDirectoryA(dir.c_str());

    if (sizes.size() > 1) {
        // Growth against the first size: time per line should stay flat (n log n for sorts),
        // so growth / size factor near 1 means linear.
        printf("\n%-34s", "figure");
        for (int n : sizes)
            printf(" %12d", n);
        printf("   growth/size\n");
        std::vector<std::string> order = {"read cache file bytes"};
        order.insert(order.end(), g_rowOrder.begin(), g_rowOrder.end());
        order.push_back("bytes per article (counted)");
        order.push_back("peak working set (MB)");
        for (const std::string& what : order) {
            const auto& bySize = g_rows[what];
            printf("%-34s", what.c_str());
            for (int n : sizes) {
                auto it = bySize.find(n);
                if (it == bySize.end())
                    printf(" %12s", "-");
                else if (it->second.ratio > 0 && what != "read cache file bytes")
                    printf(" %6.3fs %4.0fx", it->second.secs, it->second.ratio);
                else
                    printf(" %12.3f", it->second.secs);
            }
            auto first = bySize.find(sizes.front()), last = bySize.find(sizes.back());
            if (first != bySize.end() && last != bySize.end() && first->second.secs > 0 &&
                what != "bytes per article (counted)") {
                double factor = static_cast<double>(sizes.back()) / sizes.front();
                printf("   %.2f", last->second.secs / first->second.secs / factor);
            }
            printf("\n");
        }
    }
    return 0;
}
