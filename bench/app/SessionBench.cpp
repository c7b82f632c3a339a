// A session window with 500,000 results: first paint, a one-page scroll at the top and
// near the end (a ratio near 1 means every row costs the same), the selection's size with
// every row selected, and removing selected rows in one pass against row by row, all in
// the same run. Prints figures and ratios only.
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/SearchString.h"

namespace {

// Seconds as a double from a monotonic clock, so only the difference between two calls means
// anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Handles the messages already waiting and returns as soon as the queue is empty; it never blocks
// for new ones.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Replaces the session's articles with `count` generated ones and makes them its results. It
// leaves sorting and selecting to the caller, and can be called again to restore the same rows
// after a removal.
void Fill(CSearchSession* s, int count)
{
    CArticleInfoList* l = s->GetArticleList();
    l->RemoveAll();
    char subject[128];
    for (int i = 0; i < count; ++i) {
        uint64_t n = 1000 + static_cast<uint64_t>(i);
        // Twenty consecutive articles make one file: i = 45 gives set 2, file2.rar, part (6/20).
        snprintf(subject, sizeof subject, "holiday set %d - \"file%d.rar\" yEnc (%d/%d)", i / 20, i / 20, i % 20 + 1,
                 20);
        // The three calls share the number n, so subject, poster and size land on the same
        // article.
        l->FindOrAdd(n, subject, 2);
        l->FindOrAdd(n, "Poster <poster@example.com>", 1);
        l->FindOrAdd(n, "400000", 4);
    }
    l->FindCompletes(nullptr);
    SearchString all("*");
    SearchOptions o;
    // The options hold only a pointer to the local `all`, which must therefore outlive the search.
    o.searchNow = &all;
    l->Search(o, nullptr);
}

// Average seconds for one page scroll around row `top`. Scrolls alternate down and up over an even
// number of rounds, so the view stays near that row instead of wandering through the list.
double PaintPage(HWND list, int top)
{
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(top), FALSE);
    // Paints the jump to `top` before the clock starts, keeping it out of the figure.
    UpdateWindow(list);
    int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    double t = Now();
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        SendMessageA(list, WM_VSCROLL, (r % 2) ? SB_PAGEUP : SB_PAGEDOWN, 0);
        // Forces the repaint within each round; otherwise paints would stay pending and the loop
        // would time little more than the scrolling.
        UpdateWindow(list);
    }
    (void)page;
    return (Now() - t) / rounds;
}

void SelectAll(HWND list)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    // Item index -1 applies the state to every row with a single message.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

void SelectEveryOther(HWND list, int count)
{
    LVITEMA clear = {};
    clear.stateMask = LVIS_SELECTED;
    // Setting a row's state leaves the other rows alone, so any earlier selection has to be
    // cleared first.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (int i = 0; i < count; i += 2) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

// The old way: from the last row to the first, each selected row out of the results and
// out of the list view on its own.
double RemoveRowByRow(CSearchSession* s)
{
    HWND list = s->GetResultList();
    // The row numbers are gathered before the clock starts, so the figure covers the removal and
    // the hiding and showing of the list.
    std::vector<int> rows = s->SelectedRows();
    double t = Now();
    ShowWindow(list, SW_HIDE);
    // Going backwards keeps the remaining numbers valid: with rows 0, 2 and 4, taking out 4 first
    // does not shift 0 or 2. The test comes before the decrement, so an empty selection skips the
    // loop and the unsigned k ends cleanly.
    for (size_t k = rows.size(); k-- > 0;) {
        s->GetArticleList()->RemoveResult(rows[k]);
        SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(rows[k]), 0);
    }
    ShowWindow(list, SW_SHOW);
    return Now() - t;
}

double RemoveCompacted(CSearchSession* s)
{
    double t = Now();
    s->RemoveSelectedResults();
    return Now() - t;
}

} // namespace

int main()
{
    g_hInstance = GetModuleHandleA(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, 0xFFFF};
    InitCommonControlsEx(&icc);
    // Defaults go in first so that the setters below override them.
    SetConfigDefaults();
    SetSubjectSize(1);
    SetSortSubjects(0);
    SetShowLowestPartOnly(0);
    SetHdrKBW(50);
    SetHdrSubjectW(300);
    HWND container = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                                     g_hInstance, nullptr);
    auto* s = new CSearchSession(nullptr, "", "*", "", 0, 0, 0, 0, 0, 0, 0);
    s->Create(container);
    s->Show(SW_SHOW);
    Pump();
    HWND list = s->GetResultList();
    const int kRows = 500000;

    double t0 = Now();
    Fill(s, kRows);
    double fill = Now() - t0;
    t0 = Now();
    // The first-paint figure includes this sort as well as the paint that follows.
    s->GetArticleList()->Sort(0);
    UpdateWindow(list);
    double firstPaint = Now() - t0;
    std::printf("results: %d (filled in %.3f s)\n", s->GetArticleList()->GetResultCount(), fill);
    std::printf("first paint of %d rows: %.2f ms\n", kRows, firstPaint * 1000);
    double top = PaintPage(list, 0);
    // Row 499000 still has 999 rows below it, leaving room for a full page down.
    double bottom = PaintPage(list, 499000);
    std::printf("one-page scroll: at row 0 %.3f ms, at row 499000 %.3f ms, ratio %.2f\n", top * 1000,
                bottom * 1000, bottom / top);

    SelectAll(list);
    t0 = Now();
    std::string size = s->FormatSelectedSize();
    double sizeTime = Now() - t0;
    std::printf("FormatSelectedSize with %d rows selected:%s in %.2f ms (%.1f ns per row)\n", kRows, size.c_str(),
                sizeTime * 1000, sizeTime * 1e9 / kRows);

    const int kRemove = 200000;
    for (int pattern = 0; pattern < 2; ++pattern) {
        const char* name = pattern == 0 ? "Ctrl+A then Del" : "every other row selected, Del";
        // Each removal uses up its rows, so the list is filled, sorted and selected afresh before
        // either way is timed, giving both the same start.
        Fill(s, kRemove);
        s->GetArticleList()->Sort(0);
        if (pattern == 0) SelectAll(list); else SelectEveryOther(list, kRemove);
        std::fflush(stdout);
        double compact = RemoveCompacted(s);
        Fill(s, kRemove);
        s->GetArticleList()->Sort(0);
        if (pattern == 0) SelectAll(list); else SelectEveryOther(list, kRemove);
        double rowByRow = RemoveRowByRow(s);
        // A ratio above 1 means the single pass was faster: 50 ms against 1000 ms prints 20.0.
        std::printf("%s on %d rows: one pass %.2f ms, row by row %.2f ms, ratio row by row / one pass %.1f\n", name,
                    kRemove, compact * 1000, rowByRow * 1000, rowByRow / compact);
    }
    delete s;
    DestroyWindow(container);
    return 0;
}
