// Queueing from a session and the Queue tab's bulk work, each figure at 10,000 and at
// 200,000 items side by side (a flat per-item cost means linear): finding every part of
// each file through the index against the scan of the whole article list; Download All
// (every result, and "first part only") with how often the queue list was told its count
// or painted; Remove Matching, Remove Similar and Remove All; Move similar to top with the
// group scattered through the whole queue; the five-second active-to-top pass with 32
// live slots; and the results list's type-ahead, also over 500,000 rows. The downloader is
// held by a delayed start, so nothing connects. Prints figures and ratios only.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/SessionDownloads.h"
#include "app/TabQueue.h"
#include "app/TabSearch.h"
#include "app/res/SessionDownloadsRes.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/FileTime64.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/SearchString.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

const int kSizes[2] = {10000, 200000};
// Each figure is the best of this many runs: the machine is shared.
const int kRepeats = 3;

void Keep(double& best, double seconds)
{
    if (best == 0 || seconds < best)
        best = seconds;
}

// `count` articles in files of 20 parts, every one a result (or, as with "first part only",
// the first part of every file).
void FillResults(CArticleInfoList* l, int count, bool firstOnly = false)
{
    l->RemoveAll();
    char subject[128];
    for (int i = 0; i < count; ++i) {
        uint64_t n = 1000 + static_cast<uint64_t>(i);
        snprintf(subject, sizeof subject, "holiday set %d - \"file%d.rar\" yEnc (%d/%d)", i / 20, i / 20, i % 20 + 1,
                 20);
        l->FindOrAdd(n, subject, 2);
        l->FindOrAdd(n, "Poster <poster@example.com>", 1);
        l->FindOrAdd(n, "400000", 4);
    }
    for (int i = 0; i < l->GetArticleCount(); ++i)
        l->GetArticle(i)->ComputeSubjectKey();
    l->FindCompletes(nullptr);
    SearchString all("*");
    SearchOptions o;
    o.searchNow = &all;
    if (firstOnly)
        o.flags |= kOnlyFirstOfFile;
    l->Search(o, nullptr);
}

// Counts what the queue's list view is told while a command runs.
WNDPROC gListProc = nullptr;
long gSetCount = 0;
long gPaints = 0;
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == LVM_SETITEMCOUNT)
        ++gSetCount;
    else if (m == WM_PAINT)
        ++gPaints;
    return CallWindowProcA(gListProc, w, m, wp, lp);
}

// `count` queue items, alternately of two kinds ("alpha" and "beta" subjects).
void FillQueue(CSearchSession* s, int count)
{
    CTabQueue& tab = s->GetQueueTab();
    tab.RunCommand(IDM_QT_REMOVEALL);
    QueueListHold hold(s->GetQueue(), true);
    char subject[128];
    CArticleInfo a;
    for (int i = 0; i < count; ++i) {
        snprintf(subject, sizeof subject, "%s %d - \"f%d.rar\" yEnc (%d/50)", (i % 2) ? "beta" : "alpha", i / 100,
                 i / 100, i % 50 + 1);
        a.SetNumber(static_cast<uint64_t>(10 + i));
        a.SetSubject(subject);
        s->GetDownloader()->AddArticle(nullptr, nullptr, &a, false, 0);
    }
}

void Select(HWND list, const std::vector<int>& rows)
{
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int r : rows)
        ListView_SetItemState(list, r, LVIS_SELECTED, LVIS_SELECTED);
}

struct Pair {
    double at[2];
};

void Print(const char* name, const Pair& seconds, const int* items)
{
    double per0 = seconds.at[0] * 1e9 / items[0], per1 = seconds.at[1] * 1e9 / items[1];
    std::printf("%-44s %9.2f ms %10.2f ms   %8.1f ns/item %8.1f ns/item   ratio %.2f\n", name, seconds.at[0] * 1000,
                seconds.at[1] * 1000, per0, per1, per1 / per0);
}

} // namespace

int main()
{
    g_hInstance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
    InitCommonControlsEx(&icc);
    SetConfigDefaults();
    SetSubjectSize(1);
    SetSortSubjects(0);
    SetShowLowestPartOnly(0);
    SetSortPartsBeforeQueuing(1);
    SetMsgIdSkip(0);
    SetUseCacheFile(0);
    SetNewsServer("127.0.0.1");
    SetNewsPort("1");
    HWND container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                                     g_hInstance, nullptr);
    // The session's group list, in the folder the benchmark runs in.
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    {
        CGroupList groups;
        groups.Add(new CGroup("alt.binaries.test", 0, "", "", "", ""));
        if (!groups.Save("sdbench.lst", 0)) {
            std::printf("cannot write sdbench.lst in %s\n", folder);
            return 1;
        }
    }
    auto* s = new CSearchSession("sdbench.lst", folder, "*", "", 0, 0, 0, 0, 0, 0, 0);
    s->Create(container);
    s->Show(SW_SHOW);
    Pump();
    CDownloader* d = s->GetDownloader();
    CDownloadQueue* q = s->GetQueue();
    CTabQueue& tab = s->GetQueueTab();
    if (!d || !q || !tab.GetList()) {
        std::printf("no downloader or queue list\n");
        return 1;
    }
    // A delayed start a day away: Go queues but never connects, and the tab's timer waits.
    d->m_Paused = 1;
    FileTime64 later(FileTime64::Now().Get() + 864000000000ull);
    d->m_StartAt.dwHighDateTime = static_cast<DWORD>(later.Get() >> 32);
    d->m_StartAt.dwLowDateTime = static_cast<DWORD>(later.Get());
    gListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tab.GetList(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    s->m_nCurrentTab = 1;
    s->ShowCurrentTab();
    Pump();

    std::printf("%-44s %12s %13s   %16s %16s\n", "figure", "10,000", "200,000", "per item", "per item");
    int items[2] = {kSizes[0], kSizes[1]};

    // 1. Every part of every file: the index (built once per command) against the scan. The
    // scan is timed on the first 200 files and scaled to all of them.
    Pair indexed{}, scanned{}, touched{};
    for (int run = 0; run < 2 * kRepeats; ++run) {
        const int k = run % 2;
        CArticleInfoList list(nullptr, 0, 0, false);
        FillResults(&list, kSizes[k]);
        const int files = kSizes[k] / 20;
        std::vector<const CArticleInfo*> firsts;
        for (int i = 0; i < list.GetArticleCount(); ++i)
            if (list.GetArticle(i)->part == 1)
                firsts.push_back(list.GetArticle(i));
        // What bounds the index: one read of every article's file id, the articles being
        // separate blocks of memory.
        uint64_t sum = 0;
        double t = Now();
        for (int i = 0; i < list.GetArticleCount(); ++i)
            sum += list.GetArticle(i)->fileId;
        Keep(touched.at[k], Now() - t);
        size_t got = sum == 0 ? 1 : 0;
        t = Now();
        FilePartsIndex index;
        index.Build(list);
        for (const CArticleInfo* a : firsts)
            got += PartsOfFile(list, index, a, false).size();
        Keep(indexed.at[k], Now() - t);
        const int sample = std::min<int>(200, static_cast<int>(firsts.size()));
        size_t got2 = 0;
        t = Now();
        for (int i = 0; i < sample; ++i)
            got2 += PartsOfFileByScan(list, firsts[static_cast<size_t>(i)], false).size();
        Keep(scanned.at[k], (Now() - t) * files / sample);
        if (got != static_cast<size_t>(kSizes[k]) || got2 != static_cast<size_t>(sample) * 20)
            std::printf("(parts found: %zu of %d, sample %zu)\n", got, kSizes[k], got2);
    }
    Print("parts of every file, index", indexed, items);
    Print("  (one read of every article's file id)", touched, items);
    Print("parts of every file, scan (scaled)", scanned, items);
    std::printf("  scan / index: %.0f at 10,000, %.0f at 200,000\n", scanned.at[0] / indexed.at[0],
                scanned.at[1] / indexed.at[1]);

    // 2. Download All, every result and "first part only", with what the list was told.
    for (int lowest = 0; lowest < 2; ++lowest) {
        Pair all{};
        long counts[2] = {}, paints[2] = {}, holds[2] = {};
        for (int run = 0; run < 2 * kRepeats; ++run) {
            const int k = run % 2;
            SetShowLowestPartOnly(static_cast<uint32_t>(lowest));
            FillResults(s->GetArticleList(), kSizes[k], lowest != 0);
            tab.RunCommand(IDM_QT_REMOVEALL);
            Pump();
            gSetCount = gPaints = 0;
            long before = QueueListHold::CountUpdates();
            double t = Now();
            s->OnDownloadAll(0);
            Pump();
            Keep(all.at[k], Now() - t);
            counts[k] = gSetCount;
            paints[k] = gPaints;
            holds[k] = QueueListHold::CountUpdates() - before;
            if (q->GetCount() != kSizes[k])
                std::printf("(queued %d of %d)\n", q->GetCount(), kSizes[k]);
        }
        Print(lowest ? "Download All, first part only" : "Download All", all, items);
        std::printf("  list told its count %ld / %ld times (holds %ld / %ld), painted %ld / %ld times\n", counts[0],
                    counts[1], holds[0], holds[1], paints[0], paints[1]);
    }
    SetShowLowestPartOnly(0);
    s->GetArticleList()->RemoveAll();

    // 3. The bulk removals, each of half the queue (every other item) or all of it.
    Pair matching{}, similar{}, removeAll{};
    for (int run = 0; run < 2 * kRepeats; ++run) {
        const int k = run % 2;
        FillQueue(s, kSizes[k]);
        SetDlgItemTextA(tab.GetHwnd(), IDC_QT_SEARCH, "alpha");
        double t = Now();
        tab.RemoveMatching();
        Keep(matching.at[k], Now() - t);
        if (q->GetCount() != kSizes[k] / 2)
            std::printf("(Remove Matching left %d)\n", q->GetCount());
        FillQueue(s, kSizes[k]);
        Select(tab.GetList(), {1});
        t = Now();
        tab.RunCommand(IDM_QT_REMOVESIMILAR);
        Keep(similar.at[k], Now() - t);
        if (q->GetCount() != kSizes[k] / 2)
            std::printf("(Remove Similar left %d)\n", q->GetCount());
        FillQueue(s, kSizes[k]);
        t = Now();
        tab.RunCommand(IDM_QT_REMOVEALL);
        Keep(removeAll.at[k], Now() - t);
    }
    Print("Remove Matching (every other item)", matching, items);
    Print("Remove Similar (every other item)", similar, items);
    Print("Remove All", removeAll, items);

    // 4. Move similar to top: the last row selected, its group every other row of the queue.
    Pair moveSimilar{};
    for (int run = 0; run < 2 * kRepeats; ++run) {
        const int k = run % 2;
        FillQueue(s, kSizes[k]);
        Select(tab.GetList(), {kSizes[k] - 1});
        double t = Now();
        tab.RunCommand(IDM_QT_SIMILARTOP);
        Keep(moveSimilar.at[k], Now() - t);
    }
    Print("Move similar to top (group of every other)", moveSimilar, items);

    // 5. The active-to-top pass: 32 slots on the last 32 items, then the pass that finds
    // them already in place.
    SetActiveToTop(1);
    Pair pass{}, inPlace{};
    for (int run = 0; run < 2 * kRepeats; ++run) {
        const int k = run % 2;
        FillQueue(s, kSizes[k]);
        const int rounds = 5;
        double moving = 0, still = 0;
        for (int r = 0; r < rounds; ++r) {
            std::vector<int> bottom;
            for (int i = 0; i < CDownloader::kSlots; ++i) {
                int row = kSizes[k] - 1 - i;
                TransferProgress& p = d->GetSlot(i)->Connection().Progress();
                p.queueId = q->GetId(row);
                p.total = 100;
                p.done = 50;
                q->SetState(p.queueId, 1);
            }
            tab.ExpireReorderWait();
            double t = Now();
            tab.OnTimer();
            moving += Now() - t;
            tab.ExpireReorderWait();
            t = Now();
            tab.OnTimer();
            still += Now() - t;
            for (int i = 0; i < CDownloader::kSlots; ++i) {
                bottom.push_back(i);
                q->SetState(d->GetSlot(i)->Connection().Progress().queueId, 0);
            }
            q->MoveSelectedToBottom(bottom);
        }
        Keep(pass.at[k], moving / rounds);
        Keep(inPlace.at[k], still / rounds);
    }
    for (int i = 0; i < CDownloader::kSlots; ++i)
        d->GetSlot(i)->Connection().Progress() = TransferProgress();
    SetActiveToTop(0);
    Print("active-to-top pass, 32 slots moved", pass, items);
    Print("active-to-top pass, 32 slots in place", inPlace, items);
    tab.RunCommand(IDM_QT_REMOVEALL);

    // 6. Type-ahead with no row matching: every row compared, subjects and then file names.
    const int kFind[3] = {10000, 200000, 500000};
    double find[2][3] = {};
    for (int k = 0; k < 3; ++k) {
        FillResults(s->GetArticleList(), kFind[k]);
        for (int order = 0; order < 2; ++order) {
            SetSortSubjects(order ? 4u : 0u);
            const int rounds = k == 0 ? 50 : 5;
            int found = 0;
            double t = Now();
            for (int r = 0; r < rounds; ++r)
                found += s->GetResultFinder().OnFindItem(0, "zz", true, true);
            find[order][k] = (Now() - t) / rounds;
            if (found != -rounds)
                std::printf("(type-ahead found a row)\n");
        }
    }
    SetSortSubjects(0);
    for (int order = 0; order < 2; ++order)
        std::printf("%-44s %9.2f ms %10.2f ms %10.2f ms   %.1f / %.1f / %.1f ns/row\n",
                    order ? "type-ahead, file names (10k/200k/500k)" : "type-ahead, subjects (10k/200k/500k)",
                    find[order][0] * 1000, find[order][1] * 1000, find[order][2] * 1000,
                    find[order][0] * 1e9 / kFind[0], find[order][1] * 1e9 / kFind[1], find[order][2] * 1e9 / kFind[2]);

    SetWindowLongPtrA(tab.GetList(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gListProc));
    delete s;
    DestroyWindow(container);
    return 0;
}
