// Cost of the log format engine against snprintf for the same line, and of one whole
// DebugLog line (folder check, roll-over lookup, open, append, close). Figures only.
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
    const int kFileLines = 2000;
    t0 = Seconds();
    for (int i = 0; i < kFileLines; ++i) DebugLog("%T: CSlot::OnRead line %d\n", i);
    double file = Seconds() - t0;
    std::printf("DebugLog to file: %.0f lines/s (%.1f us per line)\n", kFileLines / file, file / kFileLines * 1e6);
    std::string logPath = GetLogFolderPath() + "log.txt";
    DeleteFileA(logPath.c_str());
    RemoveDirectoryA(folder.c_str());
    std::printf("(checksum of output sizes: %zu)\n", sink);
    return 0;
}
