// Loading at start and the autosave tick with large histories: pellwk.exe -nothing (start,
// load, shut down) with 100,000 downloaded-file names and 1,000,000 message-ids beside
// the same run with no history files, and the autosave tick's message-id purge and write
// beside writing the same bytes to a file. Prints figures and ratios only.
// pellwk.exe runs only when this prefix has no settings key of its own (the bench writes
// one pointing at its scratch folders and removes it again).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/settings/Config.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"

namespace {

const char kProductKey[] = "SOFTWARE\\Kestov\\Pellwick\\1.00";

double Now()
{
    // Seconds from an arbitrary start, so only the difference of two calls means anything. The
    // steady clock is not moved by changes to the system time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's vector keeps its order. The vector must not be empty; of
    // 5 values index 2 is taken, of 3 values index 1.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
    // The two halves make one 64-bit size: high 1 and low 0 give 4,294,967,296. A file that cannot
    // be queried gives -1.
    return (static_cast<long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool ReadAll(const std::string& path, std::string& out)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    out.resize(static_cast<size_t>(FileSize(path)));
    DWORD got = 0;
    // An empty file succeeds without a read. Otherwise one ReadFile must deliver the full size,
    // and a short read counts as a failure.
    bool ok = out.empty() || (ReadFile(f, &out[0], static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size());
    CloseHandle(f);
    return ok;
}

double WriteSameBytes(const std::string& path, const std::string& bytes)
{
    // The time covers creating, writing and closing the file, with no flush to disk asked for. It
    // is the yardstick the autosave tick is divided by.
    double a = Now();
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
    return Now() - a;
}

void SetString(HKEY key, const char* name, const std::string& value)
{
    // The size counts the terminating null, as REG_SZ data requires: a value of 9 characters is
    // stored as 10 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

void SetDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// pellwk.exe -nothing with every data folder in one scratch folder; the wall-clock time.
double RunNothing(const std::string& exe, const std::string& folder)
{
    // The key is made anew for each run and deleted after it, so pellwk.exe starts from the same
    // settings every time and the full and empty runs differ in their folder alone.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                             "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                             "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir", "PicDir"})
        SetString(key, name, folder);
    SetString(key, "news_server", "127.0.0.1");
    SetDword(key, "nUPOptions", 0x20);   // no update check
    SetDword(key, "ShowTips", 0);
    SetDword(key, "MsgIdDays", 36500);   // nothing expires: every id is loaded and kept
    RegCloseKey(key);
    // The quotes keep a program path with spaces together as one argument.
    std::string cmd = "\"" + exe + "\" -nothing";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // The clock starts after the settings are written, so the registry work above is not part of
    // the result.
    double a = Now();
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) return -1;
    // A run gets 300,000 ms, or 5 minutes. One that takes longer is ended, and its time is still
    // returned, so it shows up as a figure of about 300 s or more.
    if (WaitForSingleObject(pi.hProcess, 300000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    double t = Now() - a;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey);
    return t;
}

} // namespace

int main()
{
    char here[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, here);
    const std::string full = std::string(here) + "\\loading_full", empty = std::string(here) + "\\loading_empty";
    CreateDirectoryA(full.c_str(), nullptr);
    CreateDirectoryA(empty.c_str(), nullptr);

    // 100,000 downloaded-file names.
    double a = Now();
    SetHistoryFilePath(full + "\\pellwk.hst");
    InitHistoryList();
    char name[96];
    for (int i = 0; i < 100000; ++i) {
        // The names differ in the running number, while the part number repeats every 37: i = 38
        // gives holiday.pictures.000038.part01.rar.
        snprintf(name, sizeof name, "holiday.pictures.%06d.part%02d.rar", i, i % 37);
        AddTimeStampedFileToGlobalHistoryList(name, true);
    }
    // Closed before the size is taken, and the time printed below includes this step.
    CloseHistory();
    std::printf("history: 100,000 names, %.1f MB, made in %.2f s\n", FileSize(full + "\\pellwk.hst") / 1e6, Now() - a);

    // 1,000,000 message-ids, and the autosave tick (purge, then write) on them.
    a = Now();
    gMsgIdManager.SetFolder(full.c_str());
    gMsgIdManager.SetFileName("pellwk.mdx");
    for (int i = 0; i < 1000000; ++i) {
        snprintf(name, sizeof name, "<part%07d.%d$gp@news.example.invalid>", i, i % 97);
        CMsgId* added = nullptr;
        gMsgIdManager.Add(name, &added);
    }
    gMsgIdManager.Write();
    const std::string mdx = full + "\\pellwk.mdx";
    std::printf("message-ids: 1,000,000, %.1f MB, made in %.2f s\n", FileSize(mdx) / 1e6, Now() - a);
    std::string bytes;
    // These bytes serve twice: as the content of the plain write that the tick is compared with,
    // and as the expected file size after the pellwk.exe runs.
    ReadAll(mdx, bytes);
    std::vector<double> ticks, purges, plain, copies;
    const std::string same = std::string(here) + "\\same_bytes.tmp", copy = std::string(here) + "\\copy.tmp";
    // Tick, plain write and copy take turns within each round, so a slow spell of the disk affects
    // all three and not just one. The median then drops single outliers.
    for (int k = 0; k < 5; ++k) {
        double t = Now();
        // Ids added moments ago are far younger than 36,500 days, so the purge has to look at them
        // without expiring them, and each round writes the full list.
        gMsgIdManager.Purge(36500);
        double p = Now();
        gMsgIdManager.Write();
        ticks.push_back(Now() - t);
        purges.push_back(p - t);
        plain.push_back(WriteSameBytes(same, bytes));
        double c = Now();
        CopyFileA(mdx.c_str(), copy.c_str(), FALSE);
        copies.push_back(Now() - c);
    }
    DeleteFileA(same.c_str());
    DeleteFileA(copy.c_str());
    const double tick = Median(ticks), write = Median(plain);
    std::printf("autosave tick (purge + write, median of 5): %8.1f ms   (purge alone %.1f ms)\n", tick * 1e3,
                Median(purges) * 1e3);
    std::printf("writing the same %.1f MB (median of 5):      %8.1f ms   tick/plain write %.2f\n", bytes.size() / 1e6,
                write * 1e3, tick / write);
    std::printf("the backup copy the write makes first (CopyFile of the file): %.1f ms\n", Median(copies) * 1e3);
    // Emptied first, so that the count printed below comes from the file and not from the ids
    // still in memory.
    gMsgIdManager.Clear();
    double r = Now();
    gMsgIdManager.Read();
    std::printf("reading the 1,000,000 message-ids in this process: %.1f ms (%zu read)\n", (Now() - r) * 1e3,
                gMsgIdManager.GetCount());
    gMsgIdManager.Clear();
    r = Now();
    InitHistoryList();
    std::printf("reading the 100,000 history names in this process: %.1f ms\n", (Now() - r) * 1e3);
    CloseHistory();

    // pellwk.exe -nothing, full and empty, alternating.
    HKEY existing = nullptr;
    // Success means the key exists already. The runs are skipped then, because RunNothing would
    // overwrite its values and delete the key afterwards.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        std::printf("pellwk.exe -nothing: skipped, this prefix has a settings key of its own\n");
    } else {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string exe = self;
        // pellwk.exe is expected beside this program: C:\bench\LoadingBench.exe becomes
        // C:\bench\pellwk.exe.
        exe = exe.substr(0, exe.find_last_of('\\')) + "\\pellwk.exe";
        std::vector<double> withFiles, without;
        // Empty and full runs alternate, so that a change in the machine's load or file cache over
        // time does not fall on one kind only.
        for (int k = 0; k < 3; ++k) {
            without.push_back(RunNothing(exe, empty));
            withFiles.push_back(RunNothing(exe, full));
        }
        const double w = Median(withFiles), e = Median(without);
        std::printf("pellwk.exe -nothing, empty files (median of 3):            %8.1f ms\n", e * 1e3);
        std::printf("pellwk.exe -nothing, 100,000 names + 1,000,000 ids (of 3): %8.1f ms   ratio %.2f, extra %.1f ms\n",
                    w * 1e3, w / e, (w - e) * 1e3);
        // Compares the size alone with the bytes read before the runs; a shorter file would mean
        // pellwk.exe wrote back fewer ids than it was given.
        std::printf("message-id file after the runs: %.1f MB (kept whole: %s)\n", FileSize(mdx) / 1e6,
                    FileSize(mdx) == static_cast<long long>(bytes.size()) ? "yes" : "no");
    }
    return 0;
}
