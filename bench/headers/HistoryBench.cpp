// Figures of the two histories at full size: a million message-ids and 100,000 downloaded
// names. Load, look-up, add, purge and write times, each also as a ratio to reading the
// file's bytes in the same run; and the decoders' pattern (look a name up, add it, look
// the next one up ...), which must cost a binary search and an insertion per name rather
// than a sort of the whole history.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"

namespace {

const int kIds = 1000000;
const int kNames = 100000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ReadBytesTime(const std::string& path, uint64_t* size)
{
    auto t = std::chrono::steady_clock::now();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    std::vector<char> buf(65536);
    DWORD got = 0;
    uint64_t total = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) &&
           got > 0)
        total += got;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    *size = total;
    return Seconds(t);
}

void Print(const char* what, double secs, double base, int ops)
{
    std::printf("%-44s %8.3f s  %8.2fx read  %9.0f ns/op\n", what, secs, base > 0 ? secs / base : 0.0,
                ops ? secs * 1e9 / ops : 0.0);
}

std::string MsgId(int i)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "<part%dof%d.%08x@news.example.com>", i % 97 + 1, 97, i * 2654435761u);
    return buf;
}

std::string FileName(int i)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "Holiday.Pictures.%07d.Part%03d.rar", (i * 7919) % 1000003, i % 500);
    return buf;
}

} // namespace

int main()
{
    char tempRoot[MAX_PATH];
    GetTempPathA(sizeof(tempRoot), tempRoot);
    std::string dir = std::string(tempRoot) + "pw_historybench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);

    // ---- message-id history ----
    std::vector<std::string> ids;
    ids.reserve(kIds);
    for (int i = 0; i < kIds; ++i)
        ids.push_back(MsgId(i));
    gMsgIdManager.SetFolder(dir.c_str());
    gMsgIdManager.SetFileName("pellwk.mdx");

    // What bounds the adds here: the first touch of fresh memory (the page faults of the
    // system the bench runs on), per entry-sized piece; each new entry lands in fresh memory.
    auto firstTouch = [](size_t bytes) {
        char* fresh = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; fresh && at < bytes; at += 4096)
            fresh[at] = 1;
        double secs = Seconds(t0);
        if (fresh)
            VirtualFree(fresh, 0, MEM_RELEASE);
        return secs;
    };
    double touchSecs = firstTouch(static_cast<size_t>(kIds) * sizeof(CMsgId));
    // The index's tables as a million adds into one bucket grow them (8-byte slots, at most
    // half full, each table twice the last: 16 slots up to the 2^21 of a million entries).
    size_t indexBytes = 0;
    for (size_t slots = 16; slots <= (1u << 21); slots *= 2)
        indexBytes += slots * 8;
    double indexTouchSecs = firstTouch(indexBytes);
    // What bounds a look-up: random reads of memory as large as the index (a miss) and then
    // of memory as large as the entries (a hit reads one more line), independent of each
    // other as the look-ups are.
    auto randomReads = [](size_t bytes, int reads) {
        std::vector<uint64_t> mem(bytes / 8, 1);
        uint64_t x = 88172645463325252ULL, sum = 0;
        size_t mask = 1;
        while (mask * 2 <= mem.size())
            mask *= 2;
        --mask;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            sum += mem[(x >> 11) & mask];
        }
        double secs = Seconds(t0);
        return secs + (sum == 0 ? 1e-9 : 0.0);
    };
    // The same reads one after the other (each address from the read before): the latency
    // of one miss, which a look-up pays once per line it must wait for.
    auto chasedReads = [](size_t bytes, int reads) {
        size_t n = bytes / 64;
        std::vector<uint32_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = static_cast<uint32_t>(i);
        uint64_t x = 88172645463325252ULL;
        for (size_t i = n - 1; i > 0; --i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::swap(order[i], order[x % (i + 1)]);
        }
        // One 64-byte line per step, each naming the next line of one long random cycle.
        std::vector<uint64_t> mem(n * 8, 0);
        for (size_t i = 0; i < n; ++i)
            mem[static_cast<size_t>(order[i]) * 8] = order[(i + 1) % n];
        uint64_t at = order[0];
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reads; ++i)
            at = mem[at * 8];
        double secs = Seconds(t0);
        return secs + (at == ~0ULL ? 1e-9 : 0.0);
    };
    double chaseIndexSecs = chasedReads((1u << 21) * 8, kIds);
    double chaseEntrySecs = chasedReads(static_cast<size_t>(kIds) * 128, kIds);
    double readIndexSecs = randomReads((1u << 21) * 8, kIds);
    double readEntrySecs = randomReads(static_cast<size_t>(kIds) * 128, kIds);

    // The clock read that stamps every new entry.
    double clockSecs = 0;
    {
        FILETIME ft;
        uint64_t sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kIds; ++i) {
            GetSystemTimeAsFileTime(&ft);
            sum += ft.dwLowDateTime;
        }
        clockSecs = Seconds(t0) + (sum == 1 ? 1e-9 : 0.0);
    }

    // What every add costs before it reaches the history: one entry made (its allocation,
    // clock stamp and text copy); the entries are freed after the timing.
    std::vector<CMsgId*> made(kIds);
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kIds; ++i)
        made[i] = new CMsgId(ids[i].c_str());
    double makeSecs = Seconds(t);
    for (CMsgId* m : made)
        delete m;
    std::vector<CMsgId*>().swap(made);

    t = std::chrono::steady_clock::now();
    CMsgId* e = nullptr;
    for (const std::string& id : ids)
        gMsgIdManager.Add(id.c_str(), &e);
    double addSecs = Seconds(t);

    t = std::chrono::steady_clock::now();
    gMsgIdManager.Write();
    double writeSecs = Seconds(t);
    uint64_t mdxBytes = 0;
    double mdxRead = ReadBytesTime(dir + "\\pellwk.mdx", &mdxBytes);

    t = std::chrono::steady_clock::now();
    gMsgIdManager.Read();
    double loadSecs = Seconds(t);

    t = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < kIds; i += 2)
        found += gMsgIdManager.Find(ids[i].c_str(), &e) ? 1 : 0;
    double firstFindSecs = Seconds(t);   // sorts each bucket once
    // The probes are made before the timing, so the figures are the history's alone.
    std::vector<std::string> missing, fresh;
    for (int i = 0; i < kIds / 2; ++i)
        missing.push_back("<missing" + std::to_string(i) + "@x>");
    for (int i = 0; i < 100000; ++i)
        fresh.push_back("<new" + std::to_string(i) + "@news.example.com>");
    // Three passes, the best kept: the machine is shared and its load changes by the second.
    double findSecs = 0;
    for (int pass = 0; pass < 3; ++pass) {
        t = std::chrono::steady_clock::now();
        for (int i = 1; i < kIds; i += 2)
            found += gMsgIdManager.Find(ids[i].c_str(), &e) ? 1 : 0;
        for (const std::string& id : missing)
            found += gMsgIdManager.Find(id.c_str(), &e) ? 1 : 0;
        double secs = Seconds(t);
        std::printf("(look-up pass %d: %.0f ns/op)\n", pass + 1, secs * 1e9 / kIds);
        findSecs = pass == 0 || secs < findSecs ? secs : findSecs;
    }
    found -= 2 * (kIds / 2);

    // The session pattern: look up, then add when new.
    t = std::chrono::steady_clock::now();
    for (const std::string& id : fresh) {
        if (!gMsgIdManager.Find(id.c_str(), &e))
            gMsgIdManager.Add(id.c_str(), &e);
    }
    double alternateIdSecs = Seconds(t);

    t = std::chrono::steady_clock::now();
    gMsgIdManager.Purge(30);
    double purgeKeepSecs = Seconds(t);
    size_t kept = gMsgIdManager.GetCount();

    std::printf("message-id history: %d ids, file %.1f MB, reading its bytes %.3f s; %d found\n", kIds,
                mdxBytes / 1048576.0, mdxRead, found);
    Print("add 1,000,000 (sorted buckets)", addSecs, mdxRead, kIds);
    Print("  of which making the entries alone", makeSecs, mdxRead, kIds);
    Print("  first touch of an entry's worth of memory", touchSecs, mdxRead, kIds);
    Print("  first touch of the index tables' memory", indexTouchSecs, mdxRead, kIds);
    Print("  GetSystemTimeAsFileTime alone (the stamp)", clockSecs, mdxRead, kIds);
    Print("write", writeSecs, mdxRead, kIds);
    Print("load (append, buckets unsorted)", loadSecs, mdxRead, kIds);
    Print("first 500,000 look-ups (sorts each bucket)", firstFindSecs, mdxRead, kIds / 2);
    Print("500,000 hits + 500,000 misses, best of 3", findSecs, mdxRead, kIds);
    Print("  bound: a random read in 16 MB (the index)", readIndexSecs, mdxRead, kIds);
    Print("  bound: a random read in 128 MB (the entries)", readEntrySecs, mdxRead, kIds);
    std::printf("%-44s %8.0f ns/op (a miss reads the index, a hit also its entry)\n",
                "  bound: half misses, half hits", (readIndexSecs + readEntrySecs / 2) * 1e9 / kIds);
    Print("  latency: one waited-for read in 16 MB", chaseIndexSecs, mdxRead, kIds);
    Print("  latency: one waited-for read in 128 MB", chaseEntrySecs, mdxRead, kIds);
    std::printf("%-44s %8.0f ns/op\n", "  latency bound: half misses, half hits",
                (chaseIndexSecs + chaseEntrySecs / 2) * 1e9 / kIds);
    Print("100,000 x (look up, add)", alternateIdSecs, mdxRead, 100000);
    Print("purge, keeping all", purgeKeepSecs, mdxRead, static_cast<int>(kept));
    t = std::chrono::steady_clock::now();
    gMsgIdManager.Purge(0);
    Print("purge, removing all", Seconds(t), mdxRead, static_cast<int>(kept));
    gMsgIdManager.Clear();
    std::printf("%-44s %8.3f us   %5.2fx the goal of 0.5 us (below 1 meets it)\n", "goal: message-id add",
                addSecs * 1e6 / kIds, addSecs * 1e6 / kIds / 0.5);
    std::printf("%-44s %8.3f us   (index tables' first touch + the stamp + one waited-for read in 16 MB)\n",
                "bound: message-id add", (indexTouchSecs + clockSecs + chaseIndexSecs) * 1e6 / kIds);
    std::printf("%-44s %8.3f us   %5.2fx the goal of 0.3 us\n", "goal: message-id look-up (hits and misses)",
                findSecs * 1e6 / kIds, findSecs * 1e6 / kIds / 0.3);
    std::printf("%-44s %8.3f us   (waited-for reads: the index for each, an entry for each hit)\n",
                "bound: message-id look-up", (chaseIndexSecs + chaseEntrySecs / 2) * 1e6 / kIds);

    // ---- downloaded-file history ----
    gHistoryFilePath = dir + "\\pellwk.hst";
    InitHistoryList();
    std::vector<std::string> names;
    names.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        names.push_back(FileName(i));

    // The decoders' pattern: one look-up and one add per decoded file.
    t = std::chrono::steady_clock::now();
    for (const std::string& n : names) {
        if (!FindInGlobalHistoryList(n.c_str()))
            AddTimeStampedFileToGlobalHistoryList(n.c_str(), true);
    }
    double alternateSecs = Seconds(t);

    // What one full sort of the history costs, for comparison: the pattern above must stay
    // far below kNames times this.
    std::vector<std::string> copy = names;
    t = std::chrono::steady_clock::now();
    std::sort(copy.begin(), copy.end(),
              [](const std::string& a, const std::string& b) { return CompareHistoryNames(a.c_str(), b.c_str()) < 0; });
    double fullSortSecs = Seconds(t);

    t = std::chrono::steady_clock::now();
    SaveHistory();
    double hstWrite = Seconds(t);
    uint64_t hstBytes = 0;
    double hstRead = ReadBytesTime(gHistoryFilePath, &hstBytes);

    t = std::chrono::steady_clock::now();
    InitHistoryList();
    double hstLoad = Seconds(t);

    t = std::chrono::steady_clock::now();
    int hits = 0;
    for (const std::string& n : names)
        hits += FindInGlobalHistoryList(n.c_str()) ? 1 : 0;
    for (int i = 0; i < kNames; ++i)
        hits += FindInGlobalHistoryList(("absent" + std::to_string(i) + ".bin").c_str()) ? 1 : 0;
    double hstFind = Seconds(t);

    t = std::chrono::steady_clock::now();
    ExpireHistory();
    double hstExpireKeep = Seconds(t);

    std::printf("\ndownloaded-file history: %d names, file %.1f MB, reading its bytes %.3f s; %d found\n", kNames,
                hstBytes / 1048576.0, hstRead, hits);
    Print("100,000 x (look up, add)", alternateSecs, hstRead, kNames);
    Print("one full sort of 100,000 names", fullSortSecs, hstRead, kNames);
    std::printf("%-44s %10.6f\n", "(look up + add) per name / one full sort", alternateSecs / kNames / fullSortSecs);
    Print("write", hstWrite, hstRead, kNames);
    Print("load (sorted)", hstLoad, hstRead, kNames);
    Print("100,000 hits + 100,000 misses", hstFind, hstRead, 2 * kNames);
    Print("expire, keeping all", hstExpireKeep, hstRead, kNames);
    HistorySettings s;
    GetHistorySettings(s);
    s.maxAgeDays = 0;
    SetHistorySettings(s);
    t = std::chrono::steady_clock::now();
    ExpireHistory();
    Print("expire, removing all", Seconds(t), hstRead, kNames);
    // Adds alone (forced: no look-up first), into the emptied list.
    t = std::chrono::steady_clock::now();
    for (const std::string& n : names)
        AddTimeStampedFileToGlobalHistoryList(n.c_str(), true);
    double hstAdd = Seconds(t);
    Print("100,000 forced adds (no look-up)", hstAdd, hstRead, kNames);
    std::printf("%-44s %8.3f us   %5.2fx the goal of 0.5 us (below 1 meets it)\n", "goal: downloaded-file add",
                hstAdd * 1e6 / kNames, hstAdd * 1e6 / kNames / 0.5);
    std::printf("%-44s %8.3f us   %5.2fx the goal of 0.3 us\n", "goal: downloaded-file look-up",
                hstFind * 1e6 / (2 * kNames), hstFind * 1e6 / (2 * kNames) / 0.3);
    CloseHistory();

    DeleteFileA((dir + "\\pellwk.mdx").c_str());
    DeleteFileA((dir + "\\pellwk.backup.mdx").c_str());
    DeleteFileA((dir + "\\pellwk.hst").c_str());
    RemoveDirectoryA(dir.c_str());
    return 0;
}
