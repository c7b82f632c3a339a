// Figures of the download queue at NZB size: LoadNZB of 100,000 segments (time and bytes
// of memory per item), and the downloader's dispatch cycle per item (next available, state
// downloading, state finished, delete) with 1,000 and with 100,000 items queued. The ratio
// of the two per-item costs shows whether the cycle grows with the queue (goal: at most 2).
// The cycle alternates the two "DownloadBy" orders; each order is also timed alone, as a
// download uses one of them throughout.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <x86intrin.h>

#include "engine/DownloadQueue.h"
#include "foundation/Log.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string MakeNzb(int segments)
{
    std::string nzb = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    const int perFile = 100;
    for (int f = 0; f < segments / perFile; ++f) {
        nzb += " <file poster=\"bench@x\" date=\"1\" subject=\"bench set - &quot;file" + std::to_string(f) +
               ".rar&quot; yEnc (1/100)\">\n  <groups><group>alt.binaries.bench</group></groups>\n  <segments>\n";
        for (int s = 1; s <= perFile; ++s)
            nzb += "   <segment bytes=\"768000\" number=\"" + std::to_string(s) + "\">part" + std::to_string(s) + "of" +
                   std::to_string(f) + ".abcdefgh@news.bench.example</segment>\n";
        nzb += "  </segments>\n </file>\n";
    }
    return nzb + "</nzb>\n";
}

// Time-stamp counter ticks per second, and what reading it twice costs.
double g_ticksPerSecond = 0;
double g_readTicks = 0;

void CalibrateTicks()
{
    auto t = std::chrono::steady_clock::now();
    uint64_t start = __rdtsc();
    while (Seconds(t) < 0.2) {
    }
    g_ticksPerSecond = static_cast<double>(__rdtsc() - start) / Seconds(t);
    uint64_t least = ~uint64_t(0);
    for (int i = 0; i < 10000; ++i) {
        uint64_t a = __rdtsc();
        uint64_t b = __rdtsc();
        least = std::min(least, b - a);
    }
    g_readTicks = static_cast<double>(least);
}

// Per-item seconds of the dispatch cycle with about `queued` items waiting: timed rounds
// of at most half the queue, each followed by an untimed refill, so the queue stays near
// its size. order: 0 or 1 throughout, 2 alternating.
// evict: when not 0, that many bytes of other memory are written between items, untimed,
// as a download passes an article through the cache between two dispatches; each
// cycle is then timed alone by the time-stamp counter.
// addSeconds: when given, the per-item seconds of the refills' adds (which keep the
// oldest-first order merged as keys come in).
double DispatchCycle(int queued, int cycles, int order, size_t evict = 0, double* addSeconds = nullptr)
{
    std::vector<char> other(evict);
    uint64_t ticks = 0;
    CDownloadQueue q;
    CArticleInfo a;
    a.SetSubject("msgid@x!alt.binaries.bench!\"file.rar\" yEnc (1/100)(1/100)");
    int added = 0;
    auto refill = [&] {
        while (q.GetCount() < queued) {
            q.Add(&a, nullptr, nullptr, ArticleNumber::Max(), nullptr, (added * 7919) % 100000, 0, 0, false, 0, false);
            ++added;
        }
    };
    double timed = 0;
    double adding = 0;
    int adds = 0;
    int done = 0;
    const int round = queued / 2 < 10000 ? queued / 2 : 10000;
    while (done < cycles) {
        int before = added;
        auto r = std::chrono::steady_clock::now();
        refill();
        if (done > 0) {   // the first fill builds the queue from empty
            adding += Seconds(r);
            adds += added - before;
        }
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < round; ++i) {
            if (evict) {
                for (size_t b = 0; b < evict; b += 64)
                    other[b] = static_cast<char>(i + b);
            }
            uint64_t before = evict ? __rdtsc() : 0;
            int pos = -1;
            uint32_t id = q.GetNextAvailable(&pos, order == 2 ? i % 2 : order);
            q.SetState(id, CDownloadQueue::StateDownloading);
            q.SetState(id, CDownloadQueue::StateFinished);
            q.DeleteId(id);
            if (evict)
                ticks += __rdtsc() - before;
        }
        timed += Seconds(t);
        done += round;
    }
    if (addSeconds)
        *addSeconds = adds ? adding / adds : 0;
    if (evict)
        return (static_cast<double>(ticks) / done - g_readTicks) / g_ticksPerSecond;
    return timed / done;
}

// Bytes held in blocks of every heap of the process.
size_t HeapBytes()
{
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD h = 0; h < n && h < 64; ++h) {
        PROCESS_HEAP_ENTRY e = {};
        HeapLock(heaps[h]);
        while (HeapWalk(heaps[h], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += e.cbData;
        HeapUnlock(heaps[h]);
    }
    return total;
}

} // namespace

int main()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string dir = std::string(temp) + "pwqbench" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    SetLogFolder(dir.c_str());
    std::string path = dir + "\\bench.nzb";
    const int kSegments = 100000;
    std::string nzb = MakeNzb(kSegments);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 1;
    fwrite(nzb.data(), 1, nzb.size(), f);
    fclose(f);

    size_t before = HeapBytes();
    double load;
    {
        CDownloadQueue q;
        auto t = std::chrono::steady_clock::now();
        q.LoadNZB(path.c_str(), nullptr, 0);
        load = Seconds(t);
        size_t after = HeapBytes();
        printf("LoadNZB: %d segments (%.1f MB file) in %.3f s, %.2f us per segment, %.0f bytes per item\n",
               q.GetCount(), nzb.size() / 1048576.0, load, load * 1e6 / kSegments,
               static_cast<double>(after - before) / kSegments);
    }
    DeleteFileA(path.c_str());

    // The machine these run on is shared: other processes take the core and its caches
    // from under a run now and then. Each size is timed in several runs, taken in turn,
    // and the best of each is compared (the median is shown too).
    const int kCycles = 200000;
    const int kRuns = 5;
    static const char* const kOrders[] = {"first available", "oldest first", "both in turn"};
    for (int order : {2, 0, 1}) {
        std::vector<double> small, big, smallAdd, bigAdd;
        for (int run = 0; run < kRuns; ++run) {
            double add = 0;
            small.push_back(DispatchCycle(1000, kCycles, order, 0, &add));
            smallAdd.push_back(add);
            big.push_back(DispatchCycle(100000, kCycles, order, 0, &add));
            bigAdd.push_back(add);
        }
        std::sort(smallAdd.begin(), smallAdd.end());
        std::sort(bigAdd.begin(), bigAdd.end());
        std::sort(small.begin(), small.end());
        std::sort(big.begin(), big.end());
        printf("Dispatch cycle (next, downloading, finished, delete), %s: %.3f us per item with 1,000 queued, "
               "%.3f us with 100,000 queued; ratio %.2f (goal at most 2); best of %d runs (medians %.3f and "
               "%.3f us, ratio %.2f)\n",
               kOrders[order], small[0] * 1e6, big[0] * 1e6, big[0] / small[0], kRuns, small[kRuns / 2] * 1e6,
               big[kRuns / 2] * 1e6, big[kRuns / 2] / small[kRuns / 2]);
        printf("  (not the goal's figure) Add between the rounds: %.3f us per item with 1,000 queued, %.3f us "
               "with 100,000 queued (medians)\n",
               smallAdd[kRuns / 2] * 1e6, bigAdd[kRuns / 2] * 1e6);
    }
    // Not the goal's figure, but how the two sizes compare in use: between two dispatches
    // a download moves an article (some 750 KB, more once decoded and written) through the
    // cache, so a small queue's records are no more at hand than a big one's.
    CalibrateTicks();
    const size_t kEvict = 1 << 20;
    const int kEvictCycles = 20000;
    for (int order : {0, 1}) {
        std::vector<double> small, big;
        for (int run = 0; run < 3; ++run) {
            small.push_back(DispatchCycle(1000, kEvictCycles, order, kEvict));
            big.push_back(DispatchCycle(100000, kEvictCycles, order, kEvict));
        }
        std::sort(small.begin(), small.end());
        std::sort(big.begin(), big.end());
        printf("Dispatch cycle with 1 MiB of other memory written between items (each cycle timed alone), %s: "
               "%.3f us per item with 1,000 queued, %.3f us with 100,000 queued; ratio %.2f; medians of 3 runs\n",
               kOrders[order], small[1] * 1e6, big[1] * 1e6, big[1] / small[1]);
    }
    SetLogFolder("");
    RemoveDirectoryA(dir.c_str());
    return 0;
}
