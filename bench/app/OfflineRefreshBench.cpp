// An offline refresh of a session from a header cache of 500,000 generated headers (or the
// count given as the first argument), up to "Found: N": the whole refresh, then its steps
// one by one on a list of their own (load from the cache, collate, search, sort), each as
// a ratio to reading the cache file's bytes in the same run. Prints figures only.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/Settings.h"
#include "headers/ArticleInfoList.h"
#include "headers/ArticleRange.h"
#include "headers/GroupList.h"
#include "headers/SearchString.h"
#include "headers/XOverCacheFile.h"
#include "tests/support/OverviewLines.h"

namespace {

const char kServer[] = "news.example.com";
const char kGroup[] = "alt.binaries.bench";

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The smaller of two reads of the file's bytes through 64 KB reads: the yardstick.
double ReadBytesTime(const std::string& path, uint64_t* size)
{
    double best = 0;
    for (int round = 0; round < 2; ++round) {
        auto t = std::chrono::steady_clock::now();
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        std::vector<char> buf(65536);
        DWORD got = 0;
        uint64_t total = 0;
        while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0)
            total += got;
        CloseHandle(h);
        double secs = Seconds(t);
        *size = total;
        if (round == 0 || secs < best)
            best = secs;
    }
    return best;
}

void Print(const char* what, double secs, double base, const char* extra = "")
{
    std::printf("%-36s %9.3f s  %7.2fx read  %s\n", what, secs, base > 0 ? secs / base : 0.0, extra);
    std::fflush(stdout);
}

void DeleteKeyTree(const std::string& path)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int kHeaders = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 500000;
    // Settings of the benchmark's own, in a key removed at the end; every file in a temp
    // folder of its own.
    std::string keyPath = "SOFTWARE\\Kestov\\PellwickBench\\" + std::to_string(GetCurrentProcessId());
    gConfigKeyPath = keyPath.c_str();
    char tempRoot[MAX_PATH];
    GetTempPathA(sizeof(tempRoot), tempRoot);
    std::string dir = std::string(tempRoot) + "pw_refreshbench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);

    g_hInstance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
    InitCommonControlsEx(&icc);
    SetConfigDefaults();
    // Both the stored field and the settings store: closing a session saves the fields and
    // reads the store back from them.
    SetCacheFolder(dir.c_str());
    gSettings.Set("CacheFolder", dir);
    SetUseCacheFile(1);
    SetNoCache(0);
    SetEDSF(0);
    SetShowLowestPartOnly(0);
    SetSortSubjects(8);
    SetSubjectSize(1);
    SetNewsServer(kServer);
    {
        CGroupList groups;
        groups.Add(new CGroup(kGroup, 0, "", "", "", ""));
        groups.Save((dir + "\\bench.lst").c_str(), 0);
    }

    // The group's cache file, written as a header download writes it.
    CXOverCacheFile cache;
    cache.SetFolder(CPWNNTP::HeaderCacheFolder().c_str());
    cache.SetNames(kServer, kGroup);
    cache.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    pwtest::OverviewLineGenerator gen(27);
    for (int i = 0; i < kHeaders; ++i)
        cache.AddLine(gen.Next().c_str());
    cache.flush_transition();
    cache.Close();
    uint64_t cacheBytes = 0;
    double readTime = ReadBytesTime(cache.MakeFullPath(), &cacheBytes);
    std::printf("%d cached headers, cache file %.1f MB\n", kHeaders, cacheBytes / 1e6);
    std::printf("%-36s %9.3f s  (%.0f MB/s)\n", "read cache file bytes", readTime, cacheBytes / 1e6 / readTime);

    HWND container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                                     g_hInstance, nullptr);

    // The steps of the road one by one, on a list of their own.
    HWND owner = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 100, 100, owner,
                    reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    CArticleInfoList* list = new CArticleInfoList(owner, 1001, 0, false);
    SearchString all("*");
    SearchString none;
    SearchString* set[CPWNNTP::kExpressionCount] = {&all, nullptr, nullptr, nullptr, &none,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr};
    ArticleRange range(ArticleNumber(0), ArticleNumber(0));
    ArticleNumber highest = 0;
    auto t = std::chrono::steady_clock::now();
    bool loaded = CPWNNTP::LoadSubjectsFromCache(kServer, kGroup, 0, &range, list, set, &highest, nullptr);
    double load = Seconds(t);
    if (!loaded)
        std::printf("the cache file %s could not be loaded\n", cache.MakeFullPath().c_str());
    char extra[128];
    std::snprintf(extra, sizeof extra, "%d articles", list->GetArticleCount());
    Print("load from the cache", load, readTime, extra);
    // What the low-memory check (every 1,000 lines) costs of it, measured by a load without.
    SetCheckForLowMemory(0);
    t = std::chrono::steady_clock::now();
    CPWNNTP::LoadSubjectsFromCache(kServer, kGroup, 0, &range, list, set, &highest, nullptr);
    Print("  the same, low-memory check off", Seconds(t), readTime);
    SetCheckForLowMemory(1);
    t = std::chrono::steady_clock::now();
    list->FindCompletes(nullptr);
    Print("collate (FindCompletes)", Seconds(t), readTime);
    SearchOptions o;
    o.searchNow = &all;
    o.filterNow = &none;
    t = std::chrono::steady_clock::now();
    int found = list->Search(o, nullptr);
    std::snprintf(extra, sizeof extra, "%d results", found);
    Print("search (\"*\", empty filter)", Seconds(t), readTime, extra);
    t = std::chrono::steady_clock::now();
    list->Sort(8);
    Print("sort by subject (8)", Seconds(t), readTime);
    delete list;
    DestroyWindow(owner);

    // The whole road, as the Refresh button starts it with the server out of reach.
    auto* s = new CSearchSession("bench.lst", dir, "*", "", 0, 0, 0, 0, 0, 0, 0);
    s->m_nRefreshMode = 0;
    s->Create(container);
    s->Show(SW_SHOW);
    Pump();
    t = std::chrono::steady_clock::now();
    s->OnRefresh(false);
    double whole = Seconds(t);
    char status[64] = {};
    GetDlgItemTextA(s->GetSearchPage(), IDC_SS_STATUS, status, sizeof status);
    std::snprintf(extra, sizeof extra, "\"%s\"", status);
    Print("offline refresh up to \"Found: N\"", whole, readTime, extra);
    delete s;
    Pump();

    DestroyWindow(container);

    DeleteFileA(cache.MakeFullPath().c_str());
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((dir + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
    DeleteKeyTree(keyPath);
    return 0;
}
