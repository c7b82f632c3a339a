// The header job on a big group: a scripted server on 127.0.0.1 streams a million
// generated overview lines to a real connection, which writes them into its temporary
// file, merges them into the cache (empty, then full) and reads them back into a list.
// Each step is set beside the header cache's own step on the same lines and beside a
// blocking recv of the same bytes, measured in the same run; so is a refresh that finds
// nothing new.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "connections/CPWNNTP.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "headers/ArticleInfoList.h"
#include "headers/XOverCacheFile.h"
#include "headers/XOverCacheIndex.h"
#include "tests/support/OverviewLines.h"

namespace {

const int kLines = 1000000;
const char* const kGroup = "alt.binaries.bench";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// --- the scripted server --------------------------------------------------------------

struct Server {
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    std::string stream;       // the XOVER reply with its lines and the end line
    std::string groupReply;
    std::atomic<int> xovers{0};
};

bool ReadCommand(SOCKET s, std::string& pending, std::string& line)
{
    for (;;) {
        size_t end = pending.find("\r\n");
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 2);
            return true;
        }
        char buf[4096];
        int n = recv(s, buf, sizeof(buf), 0);
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<size_t>(n));
    }
}

bool SendAll(SOCKET s, const char* data, size_t size)
{
    while (size > 0) {
        int chunk = size > (1u << 20) ? (1 << 20) : static_cast<int>(size);
        int n = send(s, data, chunk, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Serves one connection after another: greeting, MODE READER, GROUP, XOVER, and "RAW",
// which sends the XOVER stream at once for the blocking-recv yardstick.
DWORD WINAPI ServeConnections(void* arg)
{
    Server& server = *static_cast<Server*>(arg);
    for (;;) {
        SOCKET s = accept(server.listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return 0;
        std::string pending, line;
        const char* greeting = "200 bench server ready\r\n";
        SendAll(s, greeting, strlen(greeting));
        while (ReadCommand(s, pending, line)) {
            std::string reply;
            if (line == "MODE READER") {
                reply = "200 reader\r\n";
            } else if (line.compare(0, 6, "GROUP ") == 0) {
                reply = server.groupReply;
            } else if (line.compare(0, 6, "XOVER ") == 0 || line == "RAW") {
                if (line != "RAW")
                    ++server.xovers;
                SendAll(s, server.stream.data(), server.stream.size());
                continue;
            } else if (line == "QUIT") {
                reply = "205 bye\r\n";
                SendAll(s, reply.data(), reply.size());
                break;
            } else {
                reply = "500 what?\r\n";
            }
            SendAll(s, reply.data(), reply.size());
        }
        closesocket(s);
    }
}

// A blocking client that asks for the stream and receives it in 1 MB reads.
double BlockingRecvSeconds(int port, size_t expect)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return 0;
    std::vector<char> buf(1 << 20);
    recv(s, buf.data(), static_cast<int>(buf.size()), 0);   // the greeting
    auto t = Clock::now();
    send(s, "RAW\r\n", 5, 0);
    size_t got = 0;
    while (got < expect) {
        int n = recv(s, buf.data(), static_cast<int>(buf.size()), 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    double secs = Seconds(t);
    send(s, "QUIT\r\n", 6, 0);
    closesocket(s);
    return secs;
}

// --- timing the job's steps -----------------------------------------------------------

// The job shows "Merging cache" before its merge, "" after it and "Scanning..." before the
// read-back: the progress control's texts mark the steps. Every text is kept with its time
// and the steps are found in order afterwards, so a refresh that did not show one of them
// is reported as such instead of being timed from an unset clock.
struct Marks {
    Clock::time_point start, end;
    std::vector<std::pair<std::string, Clock::time_point>> texts;
};
Marks g_marks;
WNDPROC g_staticProc = nullptr;
bool g_jobDone = false;

LRESULT CALLBACK MarkTexts(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_SETTEXT && l)
        g_marks.texts.emplace_back(reinterpret_cast<const char*>(l), Clock::now());
    return CallWindowProcA(g_staticProc, h, msg, w, l);
}

void JobEnded(uintptr_t, uintptr_t)
{
    g_marks.end = Clock::now();
    g_jobDone = true;
}

// The steps of the last refresh: receiving (start to the last "Merging cache"), its merge
// (to the first "" after it) and the read-back ("Scanning..." after it to the end). A
// refresh whose list was cut merges twice; its receive time holds the first merge. Each
// is negative when its marks are missing.
struct Steps {
    double receive = -1, merge = -1, readBack = -1, total = -1;
};

Steps StepsOfLastRefresh(const char* name)
{
    Steps st;
    const auto& t = g_marks.texts;
    size_t merge = t.size(), merged = t.size(), scan = t.size();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].first == "Merging cache")
            merge = i;
    for (size_t i = merge; i < t.size(); ++i)
        if (t[i].first.empty()) {
            merged = i;
            break;
        }
    for (size_t i = merge < t.size() ? merge : 0; i < t.size(); ++i)
        if (t[i].first == "Scanning...") {
            scan = i;
            break;
        }
    auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    st.total = secs(g_marks.start, g_marks.end);
    if (merge < t.size())
        st.receive = secs(g_marks.start, t[merge].second);
    if (merged < t.size())
        st.merge = secs(t[merge].second, t[merged].second);
    if (scan < t.size())
        st.readBack = secs(t[scan].second, g_marks.end);
    if (st.readBack < 0 || (st.merge < 0 && strcmp(name, "nothing new") != 0)) {
        printf("refresh \"%s\": its step marks are missing (%.3f s in all); texts shown:", name, st.total);
        for (const auto& m : t)
            if (m.first.compare(0, 7, "Rcving ") != 0)
                printf(" [%s]", m.first.c_str());
        printf("\n");
    }
    return st;
}

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

// The list a refresh starts on is emptied before its clock starts: freeing a million
// articles is no part of receiving, merging or reading back, and how long it takes
// depends on the heap's history in this process (seconds for the first list, a tenth of
// that later). Its time is printed on its own.
double g_emptySecs = 0;

bool RunRefresh(Conn& c, int port, CArticleInfoList* list, HWND status)
{
    auto t = Clock::now();
    list->RemoveAll();
    g_emptySecs = Seconds(t);
    g_marks.texts.clear();
    g_marks.texts.reserve(4096);
    g_jobDone = false;
    g_marks.start = Clock::now();
    c.GetSubjects("127.0.0.1", "", "", kGroup, 1, 0, 0, list, status, &JobEnded, 0, 1, port, nullptr);
    MSG msg;
    while (!g_jobDone && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    c.CloseHandle();
    return c.GetLastResult() == CPWNNTP::ResultSuccess;
}

// --- the cache layer's own steps ------------------------------------------------------

double WriteTemp(CXOverCacheFile& f, const std::vector<std::string>& lines)
{
    auto t = Clock::now();
    f.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    for (const std::string& l : lines)
        f.AddLine(l.c_str());
    f.flush_transition();
    f.Close();
    return Seconds(t);
}

double ReadBack(CXOverCacheFile& cache, CArticleInfoList* list, int* count)
{
    list->RemoveAll();
    auto t = Clock::now();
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
    *count = list->GetArticleCount();
    return Seconds(t);
}

void Line(const char* what, double secs, double layer, double recvSecs)
{
    if (secs < 0) {
        printf("%-38s not measured (step marks missing)\n", what);
        return;
    }
    printf("%-38s %8.3f s  %9.0f lines/s  %6.2fx cache step  %6.2fx recv\n", what, secs, kLines / secs,
           layer > 0 ? secs / layer : 0.0, recvSecs > 0 ? secs / recvSecs : 0.0);
}

} // namespace

int main()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    char tempRoot[MAX_PATH];
    GetTempPathA(sizeof(tempRoot), tempRoot);
    std::string dir = std::string(tempRoot) + "pw_headerjobbench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string layerDir = dir + "\\layer";
    CreateDirectoryA(layerDir.c_str(), nullptr);

    // The error log's lines (a merge into no cache notes it) stay in the bench's folder.
    SetLogFolder(dir.c_str());
    gSettings.Set("CacheFolder", dir);
    SetUseCacheFile(1);
    SetUseXover(1);
    SetNoCache(0);
    SetEDSF(0);
    SetHeaderDeleteOption(0);   // generated dates are years old
    SetCheckForLowMemory(0);
    SetServerTimeout(120);

    // The lines, and the server's reply made of them.
    pwtest::OverviewLineGenerator gen(2024, 1);
    std::vector<std::string> lines;
    lines.reserve(kLines);
    Server server;
    server.stream = "224 overview follows\r\n";
    for (int i = 0; i < kLines; ++i) {
        lines.push_back(gen.Next() + "\r\n");
        server.stream += lines.back();
    }
    server.stream += ".\r\n";
    server.groupReply = "211 " + std::to_string(kLines) + " 1 " + std::to_string(kLines) + " " + kGroup + "\r\n";

    server.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server.listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int len = sizeof(a);
    getsockname(server.listener, reinterpret_cast<sockaddr*>(&a), &len);
    server.port = ntohs(a.sin_port);
    listen(server.listener, 4);
    HANDLE thread = CreateThread(nullptr, 0, &ServeConnections, &server, 0, nullptr);

    double recvSecs = BlockingRecvSeconds(server.port, server.stream.size());
    printf("%d overview lines, %.1f MB on the wire; blocking recv %.3f s (%.0f MB/s)\n", kLines,
           server.stream.size() / 1e6, recvSecs, server.stream.size() / 1e6 / recvSecs);

    // The cache layer's own steps on the same lines.
    CXOverCacheFile temp;
    temp.SetFolder(layerDir.c_str());
    temp.SetNames("0a1b", "2c3d");
    double layerWrite = WriteTemp(temp, lines);
    CXOverCacheFile layerCache;
    layerCache.SetFolder(layerDir.c_str());
    layerCache.SetNames("127.0.0.1", kGroup);
    auto t = Clock::now();
    // A merge is recorded in the index, as the job does (its save writes through).
    layerCache.Merge(temp, 1, kLines, true, 0);
    layerCache.UpdateIndexRanges(ArticleRangeList(ArticleRange(1, kLines)));
    double layerMergeEmpty = Seconds(t);
    // The first write ran on a fresh heap, which the job never sees: the faster of the two.
    layerWrite = std::min(layerWrite, WriteTemp(temp, lines));
    t = Clock::now();
    layerCache.Merge(temp, 1, kLines, true, 0);
    layerCache.UpdateIndexRanges(ArticleRangeList(ArticleRange(1, kLines)));
    double layerMergeFull = Seconds(t);

    HWND owner = CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 100, 100, owner,
                    reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    HWND status = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, owner, nullptr, nullptr, nullptr);
    g_staticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(status, GWLP_WNDPROC,
                                                               reinterpret_cast<LONG_PTR>(&MarkTexts)));
    CArticleInfoList* list = new CArticleInfoList(owner, 1001, 0, false);
    int layerCount = 0;
    // As for the write: the first fill of a list in this process is the slower one.
    double layerRead = ReadBack(layerCache, list, &layerCount);
    layerRead = std::min(layerRead, ReadBack(layerCache, list, &layerCount));
    // The job receives on a heap that has held and freed a list of a million articles,
    // which makes its small allocations cheaper than on the heap of the writes above: the
    // layer's write is timed once more on such a heap, so that both are measured alike.
    double firstWrites = layerWrite;
    list->RemoveAll();
    double warmWrite = WriteTemp(temp, lines);
    layerWrite = std::min(layerWrite, warmWrite);

    // The job: a first refresh into an empty cache.
    Conn c;
    bool ok = RunRefresh(c, server.port, list, status);
    Steps first = StepsOfLastRefresh("first");
    double receive = first.receive;
    double mergeEmpty = first.merge;
    double readEmpty = first.readBack;
    double emptyFirst = g_emptySecs;
    int count1 = list->GetArticleCount();

    // The index cut down to article 1: the same lines again (the server sends them all),
    // merged into the full cache.
    {
        CXOverCacheIndex index;
        index.folder = dir;
        index.SetGroup(ArticleRangeList(ArticleRange(1, 1)), "127.0.0.1", kGroup);
        index.Save(PW_CACHE_INDEX_NAME);
    }
    ok = RunRefresh(c, server.port, list, status) && ok;
    Steps second = StepsOfLastRefresh("second");
    double mergeFull = second.merge;
    double readFull = second.readBack;

    // Nothing new: no XOVER at all.
    int xoversBefore = server.xovers;
    ok = RunRefresh(c, server.port, list, status) && ok;
    Steps third = StepsOfLastRefresh("nothing new");
    double nothingNew = third.total;
    double readNothingNew = third.readBack;
    bool noXover = server.xovers == xoversBefore;

    printf("%-38s %8.3f s  %9.0f lines/s  (first writes %.3f s, after a list was freed %.3f s)\n",
           "cache layer: write temporary file", layerWrite, kLines / layerWrite, firstWrites, warmWrite);
    printf("%-38s %8.3f s\n", "cache layer: merge+index, empty cache", layerMergeEmpty);
    printf("%-38s %8.3f s\n", "cache layer: merge+index, full cache", layerMergeFull);
    printf("%-38s %8.3f s  (%d articles)\n", "cache layer: read back into list", layerRead, layerCount);
    Line("job: receive into temporary file", receive, layerWrite, recvSecs);
    Line("job: MergeCache into empty cache", mergeEmpty, layerMergeEmpty, recvSecs);
    Line("job: MergeCache into full cache", mergeFull, layerMergeFull, recvSecs);
    Line("job: read-back (after first refresh)", readEmpty, layerRead, recvSecs);
    Line("job: read-back (after second refresh)", readFull, layerRead, recvSecs);
    double layerAll = layerWrite + layerMergeEmpty + layerRead;
    double jobAll = receive + mergeEmpty + readEmpty;
    if (receive < 0 || mergeEmpty < 0 || readEmpty < 0)
        jobAll = first.total;   // the steps in one: still comparable
    printf("first refresh, all steps: job %.3f s, cache layer %.3f s: %.2fx (goal at most 1.25x)\n", jobAll,
           layerAll, jobAll / layerAll);
    printf("refresh with nothing new: %.3f s, its read-back %.3f s: %.2fx; XOVER sent: %s\n", nothingNew,
           readNothingNew, nothingNew / readNothingNew, noXover ? "no" : "yes");
    printf("list of %d articles emptied before the first refresh, not counted: %.3f s; before the last: %.3f s\n",
           layerCount, emptyFirst, g_emptySecs);
    printf("articles loaded: %d (first refresh), %d (last); jobs %s\n", count1, list->GetArticleCount(),
           ok ? "succeeded" : "FAILED");

    delete list;
    closesocket(server.listener);
    WaitForSingleObject(thread, 2000);
    for (const char* sub : {"\\layer\\", "\\"}) {
        std::string folder = dir + sub;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((folder + fd.cFileName).c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(folder.c_str());
    }
    return ok ? 0 : 1;
}
