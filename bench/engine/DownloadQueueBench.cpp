// Figures of the download queue at NZB size: LoadNZB of 100,000 segments (time and bytes
// of memory per item), and the downloader's dispatch cycle per item (next available, state
// downloading, state finished, delete) with 1,000 and with 100,000 items queued. The ratio
// of the two per-item costs shows whether the cycle grows with the queue (goal: at most 2).
// The cycle alternates the two "DownloadBy" orders; each order is also timed alone, as a
// download uses one of them throughout.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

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

// Per-item seconds of the dispatch cycle with about `queued` items waiting: timed rounds
// of at most half the queue, each followed by an untimed refill, so the queue stays near
// its size. order: 0 or 1 throughout, 2 alternating.
double DispatchCycle(int queued, int cycles, int order)
{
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
    int done = 0;
    const int round = queued / 2 < 10000 ? queued / 2 : 10000;
    while (done < cycles) {
        refill();
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < round; ++i) {
            int pos = -1;
            uint32_t id = q.GetNextAvailable(&pos, order == 2 ? i % 2 : order);
            q.SetState(id, CDownloadQueue::StateDownloading);
            q.SetState(id, CDownloadQueue::StateFinished);
            q.DeleteId(id);
        }
        timed += Seconds(t);
        done += round;
    }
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

    const int kCycles = 200000;
    static const char* const kOrders[] = {"first available", "oldest first", "both in turn"};
    for (int order : {2, 0, 1}) {
        double small = DispatchCycle(1000, kCycles, order);
        double big = DispatchCycle(100000, kCycles, order);
        printf("Dispatch cycle (next, downloading, finished, delete), %s: %.3f us per item with 1,000 queued, "
               "%.3f us with 100,000 queued; ratio %.2f (goal at most 2)\n",
               kOrders[order], small * 1e6, big * 1e6, big / small);
    }
    SetLogFolder("");
    RemoveDirectoryA(dir.c_str());
    return 0;
}
