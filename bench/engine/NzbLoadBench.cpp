// One NZB download by the downloader, for bench/engine/nzb_load_bench.sh: the NZB is read
// into a queue, the downloader fetches every segment over the given number of connections
// into part files, and each complete set goes to the engine's queue on its worker thread,
// whose decoder manager decodes it (yEnc), as in the program: earlier sets decode while
// later ones download. Prints the wall time (until the last decoded file is written), this
// process's CPU seconds, every thread counted, when the last article was stored, and how
// many sets were decoded by then; the script compares them with NZBGet's client.
// Usage: bench_NzbLoadBench NZB PORT CONNECTIONS PARTS_DIR OUT_DIR [SETS (default 1)]
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "connections/CPWNNTP.h"
#include "connections/NNTPLinks.h"
#include "engine/ArticleHandOver.h"
#include "engine/CPW.h"
#include "engine/Downloader.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"

namespace {

class BenchSession : public DownloadSession {
public:
    bool IsTimeUp() override { return false; }
    bool DoesPartFileExist(const char*, int, int, CGroupList*, CGroup*) override { return false; }
    bool DoesAttachmentExist(const char*, CGroupList*, CGroup*) override { return false; }
    std::string MakeTempPictureName(CGroupList*, CGroup*, int part, int total) override
    {
        return "pwtemp" + std::to_string(++m_temps) + "_" + std::to_string(part) + "_" + std::to_string(total);
    }
    std::string PartsDirCPP(CGroupList*, CGroup*) override { return parts; }
    std::string AttachmentsDir(CGroupList*, CGroup*) override { return out; }
    std::string parts, out;

private:
    int m_temps = 0;
};

int g_finished = 0;
void Done(uintptr_t, uintptr_t) { ++g_finished; }

// The main window's part: the engine tells it of each finished decode job, which it
// removes from the queue.
Queue* g_engineQueue = nullptr;
int g_decodeJobs = 0;
int g_decodeFailures = 0;
// When each decode job finished, seconds from the start.
std::vector<double> g_decodedAt;
std::chrono::steady_clock::time_point g_start;

LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == PW_OWNERNOTIFICATION && w == PW_JOBFINISHED) {
        auto* job = reinterpret_cast<JobDecode*>(l);
        ++g_decodeJobs;
        g_decodedAt.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count());
        if (!job->Decoded)
            ++g_decodeFailures;
        g_engineQueue->Remove(job);
        job->Release();   // the notice's reference
        return 0;
    }
    return DefWindowProcA(h, msg, w, l);
}

double CpuSeconds()
{
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    auto v = [](const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (v(k) + v(u)) / 1e7;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        // Run with no arguments by the benchmark runner: the figures come from the script.
        printf("NZB load: run bench/engine/nzb_load_bench.sh BUILD_DIR [MiB]\n");
        return 0;
    }
    const int sets = argc >= 7 ? atoi(argv[6]) : 1;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SetLogFolder(argv[4]);
    SetServerDelay(1);
    SetServerTimeout(60);
    SetRejectDelay(1);
    SetSPA(0);
    SetLowDiskOption(0);
    SetMsgIdSkip(0);
    SetNoDelPWT(0);
    SetDelMethodParts(2);
    SetShowPictures(0);
    SetEDSF(0);
    SetOverwriteOption(1);
    InstallArticleLinks();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = &OwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PwNzbLoadOwner";
    RegisterClassA(&wc);
    g_hMainWnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    InstallEngineFactory();
    PWThread worker;
    if (!g_hMainWnd || !worker.Start() || !worker.m_pEngine)
        return 1;
    // The engine connects only to servers of its list: the bench server is its one entry.
    std::string settings = std::string(argv[4]) + "\\pellwk.xml";
    if (FILE* f = fopen(settings.c_str(), "wb")) {
        fputs("<?xml version=\"1.0\"?>\r\n<Settings><Servers><NNTP><Server><Name>127.0.0.1</Name>"
              "<Address>127.0.0.1</Address></Server></NNTP></Servers></Settings>\r\n",
              f);
        fclose(f);
    }
    if (SendMessageA(worker.m_pEngine->GetHwnd(), PW_ENGINE_LOADSETTINGS, 0,
                     reinterpret_cast<LPARAM>(settings.c_str())) != 1)
        return 1;
    DeleteFileA(settings.c_str());
    g_engineQueue = worker.m_pEngine->GetQueue();
    g_engineQueue->AddOwner(PostRecord(g_hMainWnd, PW_OWNERNOTIFICATION));
    PublishArticleEngine(worker.m_pEngine);

    CGroupList groups;
    groups.m_server = "127.0.0.1";
    groups.m_port = static_cast<uint32_t>(atoi(argv[2]));
    BenchSession session;
    session.parts = argv[4];
    session.out = argv[5];
    CDownloadQueue queue;
    const auto start = g_start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    if (!queue.LoadNZB(argv[1], nullptr, 0))
        return 1;
    CDownloader downloader(atoi(argv[3]), &queue, nullptr, nullptr, nullptr, &Done, 0, 0, &groups, nullptr, 0,
                           nullptr, &session);
    downloader.Go();
    ULONGLONG lastTick = GetTickCount64();
    ULONGLONG idleSince = lastTick, finishedSince = lastTick;
    // When the last article was stored: what follows is the set's decode.
    double downloaded = -1;
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (GetTickCount64() - lastTick >= 200) {
            lastTick = GetTickCount64();
            CPWNNTP::OnTickAll();
        }
        // Done when every article is in and every set is decoded.
        // A download the downloader gave up (every slot idle for 5 s, articles left) ends it too.
        if (downloader.GetBusySlotCount() != 0 || queue.GetCount() == 0)
            idleSince = GetTickCount64();
        else if (GetTickCount64() - idleSince > 5000)
            break;
        if (downloaded < 0 && downloader.GetBusySlotCount() == 0 && queue.GetCount() == 0)
            downloaded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool decoded = g_decodeJobs >= sets && g_engineQueue->GetCount() == 0;
        if (downloader.GetBusySlotCount() == 0 && queue.GetCount() == 0 && decoded)
            break;
        // Finished and nothing left to decode, yet sets missing after 60 s: they never completed.
        if (!g_finished || queue.GetCount() != 0 || g_engineQueue->GetCount() != 0 || g_decodeJobs >= sets)
            finishedSince = GetTickCount64();
        else if (GetTickCount64() - finishedSince > 60000)
            break;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int before = 0;
    for (double t : g_decodedAt)
        if (t <= downloaded)
            ++before;
    printf("pellwick wall %.3f cpu %.3f left %d decode jobs %d failed %d downloaded %.3f decoded-before %d "
           "first-decoded %.3f\n",
           wall, CpuSeconds() - cpu0, queue.GetCount(), g_decodeJobs, g_decodeFailures, downloaded, before,
           g_decodedAt.empty() ? -1.0 : g_decodedAt.front());
    PublishArticleEngine(nullptr);
    worker.Stop();
    return queue.GetCount() == 0 && g_decodeJobs >= sets && g_decodeFailures == 0 ? 0 : 1;
}
