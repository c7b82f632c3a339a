// One NZB download by the downloader, for bench/engine/nzb_load_bench.sh: the NZB is read
// into a queue, the downloader fetches every segment over the given number of connections
// into part files, and the complete set is decoded (yEnc) on this thread. Prints the wall
// time and this process's CPU seconds; the script compares them with NZBGet's client.
// Usage: bench_NzbLoadBench NZB PORT CONNECTIONS PARTS_DIR OUT_DIR
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "connections/CPWNNTP.h"
#include "engine/ArticleHandOver.h"
#include "engine/Downloader.h"
#include "foundation/Log.h"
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
    PublishArticleEngine(nullptr);

    CGroupList groups;
    groups.m_server = "127.0.0.1";
    groups.m_port = static_cast<uint32_t>(atoi(argv[2]));
    BenchSession session;
    session.parts = argv[4];
    session.out = argv[5];
    CDownloadQueue queue;
    auto start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    if (!queue.LoadNZB(argv[1], nullptr, 0))
        return 1;
    CDownloader downloader(atoi(argv[3]), &queue, nullptr, nullptr, nullptr, &Done, 0, 0, &groups, nullptr, 0,
                           nullptr, &session);
    downloader.Go();
    ULONGLONG lastTick = GetTickCount64();
    while (!g_finished) {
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
        if (downloader.GetBusySlotCount() == 0 && queue.GetCount() == 0)
            break;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("pellwick wall %.3f cpu %.3f left %d\n", wall, CpuSeconds() - cpu0, queue.GetCount());
    return queue.GetCount() == 0 ? 0 : 1;
}
