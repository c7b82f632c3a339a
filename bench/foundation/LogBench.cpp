// Cost of the log format engine against snprintf for the same line, and of one whole
// DebugLog line to the file (roll-overs included) against the goal of 200,000 lines/s and
// against the bare WriteFile every line makes. Figures only.
#include "foundation/Log.h"
#include "foundation/LogFormat.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

double Seconds()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

void FixedClock(LogClockTime& t)
{
    t.year = 2008;
    t.month = 1;
    t.day = 5;
    t.hour = 14;
    t.minute = 3;
    t.second = 7;
}

} // namespace

int main()
{
    const int kLines = 200000;
    size_t sink = 0;

    double t0 = Seconds();
    for (int i = 0; i < kLines; ++i) {
        std::string s = LogFormat(&FixedClock, "%T: CSlot::OnRead %s article %d of %d, %I64d bytes, err %W\n",
                                  "alt.binaries.test", i, kLines, static_cast<long long>(i) * 4096, 10054);
        sink += s.size();
    }
    double engine = Seconds() - t0;

    t0 = Seconds();
    for (int i = 0; i < kLines; ++i) {
        char buf[512];
        int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d: CSlot::OnRead %s article %d of %d, %lld bytes, err %d - %s\n",
                              14, 3, 7, "alt.binaries.test", i, kLines, static_cast<long long>(i) * 4096, 10054,
                              GetWinsockErrorText(10054));
        sink += static_cast<size_t>(n);
    }
    double printf = Seconds() - t0;

    std::printf("format engine: %.0f lines/s\n", kLines / engine);
    std::printf("snprintf:      %.0f lines/s\n", kLines / printf);
    std::printf("engine / snprintf time ratio: %.2f\n", engine / printf);

    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string folder = std::string(tmp) + "pw_logbench_" + std::to_string(GetCurrentProcessId());
    SetLogFolder(folder.c_str());
    std::string logPath = GetLogFolderPath() + "log.txt";
    // Each run of lines starts from an empty log, so the roll-over (1,000,000 bytes, about
    // 25,000 of these lines) happens inside the timed loop as it does in real use.
    const double kGoal = 200000.0;
    const int kFileLines = 200000;
    for (int run = 0; run < 3; ++run) {
        DeleteFileA(logPath.c_str());
        t0 = Seconds();
        for (int i = 0; i < kFileLines; ++i) DebugLog("%T: CSlot::OnRead line %d\n", i);
        double file = Seconds() - t0;
        std::printf("DebugLog to file: %.0f lines/s (%.2f us per line), %.2fx the goal of %.0f lines/s\n",
                    kFileLines / file, file / kFileLines * 1e6, kFileLines / file / kGoal, kGoal);
    }
    // Two threads at once, as the GUI and worker threads write.
    {
        DeleteFileA(logPath.c_str());
        t0 = Seconds();
        HANDLE threads[2];
        for (HANDLE& h : threads)
            h = CreateThread(nullptr, 0,
                             [](void*) -> DWORD {
                                 for (int i = 0; i < kFileLines / 2; ++i) DebugLog("%T: CSlot::OnRead line %d\n", i);
                                 return 0;
                             },
                             nullptr, 0, nullptr);
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        for (HANDLE h : threads) CloseHandle(h);
        double file = Seconds() - t0;
        std::printf("DebugLog, two threads: %.0f lines/s, %.2fx the goal\n", kFileLines / file,
                    kFileLines / file / kGoal);
    }
    // The bare system call that every line makes, for what bounds the figure above.
    {
        std::string bare = folder + "\\bare.txt";
        HANDLE h = CreateFileA(bare.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const char line[] = "14:03:07: CSlot::OnRead line 123456\r\n";
        DWORD w = 0;
        t0 = Seconds();
        for (int i = 0; i < kFileLines; ++i) WriteFile(h, line, sizeof line - 1, &w, nullptr);
        double bareSecs = Seconds() - t0;
        CloseHandle(h);
        DeleteFileA(bare.c_str());
        std::printf("bare WriteFile of one line: %.0f calls/s (%.2f us per call)\n", kFileLines / bareSecs,
                    bareSecs / kFileLines * 1e6);
    }
    SetLogFolder("");
    DeleteFileA(logPath.c_str());
    for (int n = 1; n < 100; ++n) DeleteFileA((folder + "\\" + MakeNumberedName("log.txt", n)).c_str());
    RemoveDirectoryA(folder.c_str());
    std::printf("(checksum of output sizes: %zu)\n", sink);
    return 0;
}
