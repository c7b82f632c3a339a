// Header cache figures for a big group: a million generated overview lines written as
// cache records, merged, loaded into an article list, grouped, searched and sorted. Each
// time is also given as a ratio to reading the cache file's bytes in the same run, so the
// figures compare from machine to machine.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "headers/ArticleInfoList.h"
#include "headers/SearchString.h"
#include "headers/SubjectParser.h"
#include "headers/XOverCacheFile.h"
#include "tests/support/OverviewLines.h"

namespace {

const int kLines = 1000000;
const int kNewLines = 100000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Memory held by a loaded list: its records (slabs of whole records) and every distinct
// text block they point at, each counted as a heap block (16-byte granules plus a header).
// Counted rather than asked of the system, whose figures under Wine leave the heap out.
double BytesPerArticle(const CArticleInfoList& list)
{
    std::unordered_set<const char*> seen;
    uint64_t bytes = 0;
    int count = list.GetArticleCount();
    auto block = [&](const SharedString& s) {
        if (s.size() == 0 && *s.c_str() == 0)
            return;
        if (seen.insert(s.c_str()).second)
            bytes += ((s.size() + 1 + 8 + 15) / 16) * 16 + 16;
    };
    for (int i = 0; i < count; ++i) {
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

int g_fixed = 5;
int Fixed() { return g_fixed; }

void Print(const char* what, double secs, double base, const char* extra = "")
{
    printf("%-34s %9.3f s  %7.2fx read  %s\n", what, secs, base > 0 ? secs / base : 0.0, extra);
}

} // namespace

int main()
{
    char tempRoot[MAX_PATH];
    GetTempPathA(sizeof(tempRoot), tempRoot);
    std::string dir = std::string(tempRoot) + "pw_cachebench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);

    pwtest::OverviewLineGenerator gen(2024);
    std::vector<std::string> lines, newer;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.push_back(gen.Next());
    for (int i = 0; i < kNewLines; ++i)
        newer.push_back(gen.Next());
    uint64_t overviewBytes = 0;
    for (const std::string& l : lines)
        overviewBytes += l.size() + 2;

    // flush_transition
    CXOverCacheFile cache;
    cache.SetFolder(dir.c_str());
    cache.SetNames("news.example.com", "alt.binaries.bench");
    auto t = std::chrono::steady_clock::now();
    WriteRecords(cache, lines);
    double flushTime = Seconds(t);

    uint64_t cacheBytes = 0;
    double readTime = ReadBytesTime(cache.MakeFullPath(), &cacheBytes);
    printf("%d overview lines (%.1f MB) -> cache file %.1f MB\n", kLines, overviewBytes / 1e6, cacheBytes / 1e6);
    printf("%-34s %9.3f s  (%.0f MB/s)\n", "read cache file bytes", readTime, cacheBytes / 1e6 / readTime);
    char extra[128];
    snprintf(extra, sizeof(extra), "%.0f records/s", kLines / flushTime);
    Print("flush_transition", flushTime, readTime, extra);

    // Merges of 100,000 newer records into the million: the append road and the rewrite.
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
        t = std::chrono::steady_clock::now();
        target.Merge(src, 0, 0, true, 0);
        Print(road ? "merge 100k, full rewrite" : "merge 100k, append", Seconds(t), readTime);
    }

    // Load into an article list, the way the session client reads a group's cache.
    HWND owner = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 100, 100, owner,
                                reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    (void)view;
    CArticleInfoList* list = new CArticleInfoList(owner, 1001, 0, false);
    t = std::chrono::steady_clock::now();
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
    double loadTime = Seconds(t);
    int count = list->GetArticleCount();
    snprintf(extra, sizeof(extra), "%.0f records/s, %.0f bytes/article (%zu per record)", count / loadTime,
             BytesPerArticle(*list), sizeof(CArticleInfo));
    Print("load into article list", loadTime, readTime, extra);

    t = std::chrono::steady_clock::now();
    list->FindCompletes(nullptr);
    Print("FindCompletes", Seconds(t), readTime);

    SearchString search("rar | jpg");
    SearchString filter("question");
    SearchOptions options;
    options.searchNow = &search;
    options.filterNow = &filter;
    t = std::chrono::steady_clock::now();
    int found = list->Search(options, nullptr);
    snprintf(extra, sizeof(extra), "%d results", found);
    Print("Search (one search, one filter)", Seconds(t), readTime, extra);

    for (int method : {4, 8, 12, 15}) {
        t = std::chrono::steady_clock::now();
        list->Sort(method);
        char what[64];
        snprintf(what, sizeof(what), "Sort method %d", method);
        Print(what, Seconds(t), readTime);
    }
    delete list;
    DestroyWindow(owner);

    DeleteFileA(cache.MakeFullPath().c_str());
    RemoveDirectoryA(dir.c_str());
    return 0;
}
