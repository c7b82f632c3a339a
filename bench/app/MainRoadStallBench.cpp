// The GUI thread while a large yEnc set decodes on the worker engine: a second thread
// times a round trip (SendMessage) to the in-process main window every 10 ms, first with
// the engine idle, then while the set decodes, the settings are saved twice (what a
// session's close does to the engine: the reload is posted, never sent) and the finished
// job's PW_JOBFINISHED is handled by the real job-finished code. Prints max and p99 of
// both phases. Goal: max under 50 ms while decoding.
// Usage: bench_MainRoadStallBench.exe PARTS_FOLDER SET_NAME TOTAL
//   (bench/app/main_road_stall_bench.sh makes the set with uuenview and runs this)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/AppGlobals.h"
#include "app/MainRoad.h"
#include "decode/DecoderBase.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/XmlSettingsFile.h"

namespace {

const UINT kPing = WM_APP + 77;
std::atomic<int> g_phase{0};   // 0 idle, 1 decoding, 2 done
std::atomic<bool> g_stop{false};
std::vector<double> g_idle, g_busy;   // written by the pinger only
bool g_queueEmpty = false;
bool g_finished = false;
double g_finishedAt = 0;
double g_longestNotice = 0;   // the GUI thread's own time in the job-finished code

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LRESULT CALLBACK MainProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == kPing) return 1;
    if (msg == PW_OWNERNOTIFICATION) {
        if (w == PW_JOBFINISHED && !g_finished) {
            g_finished = true;
            g_finishedAt = Now();
        }
        if (w == PW_QUEUEEMPTY) g_queueEmpty = true;
        const double a = Now();
        LRESULT r = OnOwnerNotification(h, w, l);
        g_longestNotice = std::max(g_longestNotice, Now() - a);
        return r;
    }
    return DefWindowProcA(h, msg, w, l);
}

void Pinger(HWND main)
{
    while (!g_stop) {
        const int phase = g_phase;
        double a = Now();
        DWORD_PTR r = 0;
        SendMessageTimeoutA(main, kPing, 0, 0, SMTO_NORMAL, 10000, &r);
        double dt = Now() - a;
        if (phase == 0) g_idle.push_back(dt);
        else if (phase == 1 && g_phase == 1) g_busy.push_back(dt);
        Sleep(10);
    }
}

void Report(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%-10s no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    const double p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    std::printf("%-10s %6zu round trips: max %8.2f ms, p99 %7.2f ms, median %6.3f ms\n", what, v.size(),
                v.back() * 1e3, p99 * 1e3, v[v.size() / 2] * 1e3);
}

void RunFor(double seconds)
{
    const double end = Now() + seconds;
    MSG msg;
    while (Now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::printf("usage: bench_MainRoadStallBench.exe PARTS_FOLDER SET_NAME TOTAL (see main_road_stall_bench.sh)\n");
        return 0;
    }
    const std::string parts = argv[1], set = argv[2];
    const uint32_t total = static_cast<uint32_t>(std::atoi(argv[3]));
    char here[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, here);
    const std::string out = std::string(here) + "\\stall_out";
    CreateDirectoryA(out.c_str(), nullptr);
    SetLogFolder(here);
    SetShowPictures(0);
    SetDelMethodParts(2);
    gSettingsXml.SetFullPath(std::string(here) + "\\pellwk.xml");

    WNDCLASSA wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PWStallBenchMain";
    RegisterClassA(&wc);
    HWND main = CreateWindowA("PWStallBenchMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);

    InstallEngineFactory();
    g_PWThread = new PWThread();
    if (!g_PWThread->Start() || !g_PWThread->m_pEngine) {
        std::printf("the engine did not start\n");
        return 1;
    }
    g_PW = g_PWThread->m_pEngine;
    g_PW->GetQueue()->AddOwner(PostRecord(main, PW_OWNERNOTIFICATION));
    gDecodeDoneCallback = AutoUnrarCallback;

    std::thread pinger(Pinger, main);
    RunFor(3.0);   // idle

    auto* job = new JobDecode(set, total, parts, out, "", "alt.test", 0, true /* keep the parts */, false, 2);
    job->Owner = main;
    job->AddRef();   // the queue's
    ListMainDecodeJob(job);
    g_phase = 1;
    const double start = Now();
    g_PW->GetQueue()->AddJob(job, false);
    double saves[2];
    for (double& save : saves) {
        RunFor(0.3);
        const double a = Now();
        SaveConfig();   // a session closing saves the settings (and the settings sheet does)
        save = Now() - a;
    }
    MSG msg;
    while (!g_queueEmpty) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    const double finishedAt = g_finishedAt;
    RunFor(0.2);
    g_phase = 2;
    g_stop = true;
    pinger.join();

    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA((out + "\\" + set).c_str(), GetFileExInfoStandard, &data);
    const double bytes = data.nFileSizeLow + 4294967296.0 * data.nFileSizeHigh;
    std::printf("set %s: %u parts, %.1f MiB decoded in %.2f s (%.1f MiB/s)\n", set.c_str(), total, bytes / 1048576.0,
                finishedAt - start, bytes / 1048576.0 / (finishedAt - start));
    std::printf("GUI thread's own work: SaveConfig %.1f and %.1f ms, longest owner notice %.1f ms\n", saves[0] * 1e3,
                saves[1] * 1e3, g_longestNotice * 1e3);
    Report("idle", g_idle);
    Report("decoding", g_busy);
    std::vector<double> b = g_busy, i = g_idle;
    std::sort(b.begin(), b.end());
    std::sort(i.begin(), i.end());
    if (!b.empty() && !i.empty())
        std::printf("decoding/idle: max %.2f, p99 %.2f; goal max under 50 ms: %s\n", b.back() / i.back(),
                    b[b.size() * 99 / 100] / i[i.size() * 99 / 100], b.back() < 0.050 ? "met" : "NOT met");

    // The same save with the engine idle and nobody pinging: what bounds the stall when
    // the save itself is the longest step.
    std::vector<double> idleSaves;
    for (int k = 0; k < 5; ++k) {
        const double a = Now();
        SaveConfig();
        idleSaves.push_back(Now() - a);
    }
    std::sort(idleSaves.begin(), idleSaves.end());
    std::printf("SaveConfig with the engine idle: median %.1f ms, max %.1f ms (of 5)\n", idleSaves[2] * 1e3,
                idleSaves.back() * 1e3);

    g_PW = nullptr;
    g_PWThread->Stop();
    delete g_PWThread;
    g_PWThread = nullptr;
    DeleteFileA((out + "\\" + set).c_str());
    RemoveDirectoryA(out.c_str());
    return 0;
}
