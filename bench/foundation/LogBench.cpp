// Cost of the log format engine against snprintf for the same line, and of one whole
// DebugLog line to the file (roll-overs included) against the goal of 200,000 lines/s and
// against the bare append-only WriteFile every line makes, measured in the same run.
// Figures only.
#include "foundation/Log.h"
#include "foundation/LogFormat.h"

#include <windows.h>
#include <winternl.h>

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
    const double kGoal = 200000.0;
    const int kFileLines = 200000;

    // What bounds a line, each measured alone with a line of the same length as DebugLog's:
    // the bare system calls (an append-only handle as the log uses, a handle writing at its
    // own position, and a position handle told to write at the end), the clock the stamp
    // reads, and the log's own formatting without any file.
    std::string bare = folder + "\\bare.txt";
    const char line[] = "14:03:07: CSlot::OnRead line 123456\r\n";
    auto bareLoop = [&](DWORD access, bool toEnd) {
        DeleteFileA(bare.c_str());
        HANDLE h = CreateFileA(bare.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD w = 0;
        double start = Seconds();
        for (int i = 0; i < kFileLines; ++i) {
            if (toEnd) {
                OVERLAPPED o = {};
                o.Offset = 0xFFFFFFFF;
                o.OffsetHigh = 0xFFFFFFFF;
                WriteFile(h, line, sizeof line - 1, &w, &o);
            } else {
                WriteFile(h, line, sizeof line - 1, &w, nullptr);
            }
        }
        double secs = Seconds() - start;
        CloseHandle(h);
        DeleteFileA(bare.c_str());
        return kFileLines / secs;
    };
    // The same append through NtWriteFile on a handle opened for overlapped use, with no
    // event, no completion value and the end-of-file offset: no position to move afterwards.
    using NtWriteFileFn = LONG(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                       PLARGE_INTEGER, PULONG);
    auto ntWrite = reinterpret_cast<NtWriteFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtWriteFile")));
    auto ntLoop = [&] {
        DeleteFileA(bare.c_str());
        HANDLE h = CreateFileA(bare.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        double start = Seconds();
        int failed = 0;
        for (int i = 0; i < kFileLines; ++i) {
            IO_STATUS_BLOCK io;
            io.Status = static_cast<LONG>(0x103);   // STATUS_PENDING
            io.Information = 0;
            LARGE_INTEGER end;
            end.HighPart = -1;
            end.LowPart = 0xFFFFFFFF;
            LONG st = ntWrite(h, nullptr, nullptr, nullptr, &io, const_cast<char*>(line), sizeof line - 1, &end,
                              nullptr);
            if (st == 0x103 && io.Status == 0x103) WaitForSingleObject(h, INFINITE);
            if (io.Information != sizeof line - 1) ++failed;
        }
        double secs = Seconds() - start;
        LARGE_INTEGER size;
        GetFileSizeEx(h, &size);
        CloseHandle(h);
        DeleteFileA(bare.c_str());
        if (failed || size.QuadPart != static_cast<LONGLONG>(kFileLines) * (sizeof line - 1))
            std::printf("  (NtWriteFile loop: %d short writes, file %lld bytes)\n", failed, size.QuadPart);
        return kFileLines / secs;
    };
    auto clockLoop = [&] {
        double start = Seconds();
        SYSTEMTIME st;
        for (int i = 0; i < kFileLines; ++i) {
            GetLocalTime(&st);
            sink += st.wSecond;
        }
        return kFileLines / (Seconds() - start);
    };
    auto formatLoop = [&] {
        // The work DebugLog does before it takes its lock: the format engine with the clock
        // the log really uses, into one reused buffer.
        std::string out;
        double start = Seconds();
        for (int i = 0; i < kFileLines; ++i) {
            out.clear();
            out += LogFormat(nullptr, "CSlot::OnRead line %d\n", i);
            LogClockTime now = LogNow();
            sink += out.size() + static_cast<size_t>(now.second);
        }
        return kFileLines / (Seconds() - start);
    };
    // Each run of lines starts from an empty log, so the roll-over (1,000,000 bytes, about
    // 25,000 of these lines) happens inside the timed loop as it does in real use.
    auto logLoop = [&] {
        DeleteFileA(logPath.c_str());
        double start = Seconds();
        for (int i = 0; i < kFileLines; ++i) DebugLog("%T: CSlot::OnRead line %d\n", i);
        return kFileLines / (Seconds() - start);
    };
    // Interleaved rounds, so a change of the machine's load touches each figure alike.
    double bestAppend = 0, bestLog = 0, bestNt = 0;
    for (int round = 0; round < 3; ++round) {
        double nt = ntLoop();
        double logged = logLoop();
        double append = bareLoop(FILE_APPEND_DATA | SYNCHRONIZE, false);
        double position = bareLoop(GENERIC_WRITE, false);
        double toEnd = bareLoop(GENERIC_WRITE, true);
        double clock = clockLoop();
        double format = formatLoop();
        bestAppend = append > bestAppend ? append : bestAppend;
        bestLog = logged > bestLog ? logged : bestLog;
        bestNt = nt > bestNt ? nt : bestNt;
        std::printf("round %d:\n", round + 1);
        std::printf("  bare NtWriteFile append (the log's call): %8.0f calls/s (%.2f us), %.2fx the goal\n", nt,
                    1e6 / nt, nt / kGoal);
        std::printf("  DebugLog to file:                  %8.0f lines/s (%.2f us), %.2fx the goal, %.2f of the bare "
                    "NtWriteFile loop\n",
                    logged, 1e6 / logged, logged / kGoal, logged / nt);
        std::printf("  bare append-only WriteFile:        %8.0f calls/s (%.2f us), %.2fx the goal\n", append,
                    1e6 / append, append / kGoal);
        std::printf("  bare WriteFile at own position:    %8.0f calls/s (%.2f us)\n", position, 1e6 / position);
        std::printf("  bare WriteFile at end (0xFFFFFFFF): %7.0f calls/s (%.2f us)\n", toEnd, 1e6 / toEnd);
        std::printf("  GetLocalTime alone:                %8.0f calls/s (%.2f us)\n", clock, 1e6 / clock);
        std::printf("  line formatting + clock alone:     %8.0f lines/s (%.2f us)\n", format, 1e6 / format);
    }
    std::printf("best of 3: DebugLog %.0f lines/s = %.2fx the goal of %.0f; bare NtWriteFile append %.0f calls/s "
                "(DebugLog %.2f of it); bare append WriteFile %.0f calls/s = %.2fx the goal\n",
                bestLog, bestLog / kGoal, kGoal, bestNt, bestLog / bestNt, bestAppend, bestAppend / kGoal);
    // One roll-over alone (a full log copied to its numbered name and started again with its
    // banner), which the runs of lines above make once every ~27,000 lines.
    {
        double total = 0;
        const int kRolls = 5;
        std::string full(1000100, 'x');
        for (int r = 0; r < kRolls; ++r) {
            HANDLE h = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD w = 0;
            WriteFile(h, full.data(), static_cast<DWORD>(full.size()), &w, nullptr);
            CloseHandle(h);
            double start = Seconds();
            RollDebugLog();
            total += Seconds() - start;
        }
        std::printf("one roll-over of a 1,000,000-byte log: %.2f ms (%.2f us per line at 27,000 lines a roll-over)\n",
                    total / kRolls * 1e3, total / kRolls / 27000 * 1e6);
    }
    // Two threads at once, as the GUI and worker threads write.
    {
        DeleteFileA(logPath.c_str());
        double t1 = Seconds();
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
        double file = Seconds() - t1;
        std::printf("DebugLog, two threads: %.0f lines/s, %.2fx the goal\n", kFileLines / file,
                    kFileLines / file / kGoal);
    }
    SetLogFolder("");
    DeleteFileA(logPath.c_str());
    for (int n = 1; n < 100; ++n) DeleteFileA((folder + "\\" + MakeNumberedName("log.txt", n)).c_str());
    RemoveDirectoryA(folder.c_str());
    std::printf("(checksum of output sizes: %zu)\n", sink);
    return 0;
}
