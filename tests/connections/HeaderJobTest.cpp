// The header job against a scripted server on 127.0.0.1: the range each mode asks for,
// the cache index deciding what is asked at all, the reply table, a connection cut and a
// stop in the middle of a list, a merge that fails, the low-memory stop of the read-back,
// and temporary names that clash.
#include <gtest/gtest.h>

#include "connections/HeaderJobSupport.h"
#include "foundation/Kernel32.h"
#include "headers/SearchString.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// The heap this test program holds, counted through the global allocation functions, so
// that a test can see the most a read-back held at once.
namespace {

std::atomic<size_t> g_heapLive{0};
std::atomic<size_t> g_heapPeak{0};
const size_t kHeapHead = 16;   // keeps the block aligned as malloc's

void* CountedAlloc(size_t n)
{
    char* p = static_cast<char*>(std::malloc(n + kHeapHead));
    if (p == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(p) = n;
    size_t live = g_heapLive += n;
    size_t peak = g_heapPeak.load();
    while (peak < live && !g_heapPeak.compare_exchange_weak(peak, live)) {
    }
    return p + kHeapHead;
}

void CountedFree(void* block)
{
    if (block == nullptr)
        return;
    char* p = static_cast<char*>(block) - kHeapHead;
    g_heapLive -= *reinterpret_cast<size_t*>(p);
    std::free(p);
}

void* CountedNew(size_t n)
{
    void* p = CountedAlloc(n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// The most the heap grew above its size now, from now on.
struct HeapWatch {
    size_t base = g_heapLive.load();
    HeapWatch() { g_heapPeak = base; }
    size_t Growth() const { return g_heapPeak.load() - base; }
};

} // namespace

void* operator new(size_t n) { return CountedNew(n); }
void* operator new[](size_t n) { return CountedNew(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

using headertest::Conn;
using headertest::FilesIn;
using headertest::Numbers;
using headertest::Span;
using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

const char* const kGroup = "a.b";
const char* const kCacheName = "127.0.0.1!!a.b.txt";

std::string OverviewLine(uint64_t n)
{
    std::string num = std::to_string(n);
    return num + "\tholiday pictures - \"pic" + num + ".jpg\" yEnc (1/1)\tposter@example.com\t"
           "Thu, 17 Dec 2026 05:00:00 +0000\t<" + num + "@example.com>\t\t1000\t10\tXref: x a.b:" +
           num + "\r\n";
}

std::string List(uint64_t first, uint64_t last, bool end = true)
{
    std::string text = "224 overview follows\r\n";
    for (uint64_t n = first; n <= last; ++n)
        text += OverviewLine(n);
    if (end)
        text += ".\r\n";
    return text;
}

class HeaderJob : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(0);
        SetHangUpOnError(0);
        JobEnd::count = 0;
        headertest::HeaderDefaults(dir.Path());
    }
    void Start(Conn& c, int mode, uint64_t next, uint64_t n)
    {
        c.GetSubjects("127.0.0.1", "", "", kGroup, mode, next, n, win.list, win.Status(), JobEnd::Callback, 7, 1,
                      server.Port(), nullptr);
    }
    void Greet()
    {
        ASSERT_TRUE(server.Accept());
        server.Send("200 scripted server ready\r\n");
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("200 reader\r\n");
    }
    void Group(const char* reply)
    {
        ASSERT_EQ(server.Command(), "GROUP a.b");
        server.Send(reply);
    }
    bool JobEnded(int count) { return PumpTicking([&] { return JobEnd::count >= count; }); }
    std::string Index() { return headertest::IndexRanges(dir.Path(), "127.0.0.1", kGroup); }
    std::vector<std::string> CacheFiles() { return {kCacheName, PW_CACHE_INDEX_NAME}; }

    pwtest::TempDir dir;
    headertest::SessionWindow win;
    ScriptServer server;
};

} // namespace

TEST_F(HeaderJob, RangeOfEachMode)
{
    struct Case {
        int mode;
        uint64_t next, n;
        const char* command;
    };
    // The group holds 100 to 200.
    const Case cases[] = {
        {1, 0, 0, "XOVER 100-200"},
        {2, 0, 500, "XOVER 1-200"},    // n above the group's last: from 1
        {2, 0, 50, "XOVER 151-200"},
        {3, 190, 50, "XOVER 190-200"}, // next above last + 1 - n: from next
        {3, 120, 50, "XOVER 151-200"},
        {0, 150, 0, "XOVER 150-200"},
        {7, 0, 0, "XOVER 1-200"},      // any other mode: new ones, a next of 0 counts as 1
    };
    SetUseCacheFile(0);
    Conn c;
    int jobs = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        Start(c, k.mode, k.next, k.n);
        if (jobs == 0)
            Greet();
        Group("211 101 100 200 a.b\r\n");
        ASSERT_EQ(server.Command(), k.command);
        server.Send("420 No articles in that range\r\n");
        ASSERT_TRUE(JobEnded(++jobs));
        // Without the cache a 420 ends the job with an empty list, and successfully.
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_EQ(win.list->GetArticleCount(), 0);
        c.CloseHandle();
    }
    // Nothing new since the last refresh: nothing is asked for.
    Start(c, 0, 201, 0);
    Group("211 101 100 200 a.b\r\n");
    ASSERT_TRUE(JobEnded(++jobs));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(201));
    pwtest::PumpFor(100);
    EXPECT_EQ(server.Pending(), "");
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(HeaderJob, CacheIndexDecidesWhatIsAsked)
{
    Conn c;
    // First refresh: one XOVER for everything.
    Start(c, 1, 0, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-20");
    server.Send(List(1, 20));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(1, 20));
    EXPECT_EQ(Index(), "1-20");
    EXPECT_EQ(FilesIn(dir.Path()), CacheFiles());   // the temporary file is gone
    // Every article knows where it lies in the group.
    EXPECT_EQ(win.list->GetArticle(10)->position, static_cast<uint32_t>(PositionInRange(1, 20, 11)));
    c.CloseHandle();

    // A repeat sends GROUP for the numbers and nothing else: all comes from the cache.
    Start(c, 1, 0, 0);
    Group("211 20 1 20 a.b\r\n");
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(1, 20));
    pwtest::PumpFor(100);
    EXPECT_EQ(server.Pending(), "");
    c.CloseHandle();

    // Holes in the index and new articles: one XOVER per missing range, in turn, each
    // merged and recorded before the next is sent.
    headertest::SetIndexRanges(dir.Path(), "127.0.0.1", kGroup, "1-5,11-20");
    Start(c, 1, 0, 0);
    Group("211 30 1 30 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 6-10");
    server.Send(List(6, 10));
    ASSERT_EQ(server.Command(), "XOVER 21-30");
    EXPECT_EQ(Index(), "1-20");
    server.Send(List(21, 30));
    ASSERT_TRUE(JobEnded(3));
    EXPECT_EQ(Numbers(*win.list), Span(1, 30));
    EXPECT_EQ(Index(), "1-30");
    EXPECT_EQ(FilesIn(dir.Path()), CacheFiles());
}

TEST_F(HeaderJob, NewModeMovesTheNextNumberAndExpiredArticlesLeaveTheCache)
{
    Conn c;
    Start(c, 0, 1, 0);
    Greet();
    Group("211 10 1 10 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-10");
    server.Send(List(1, 10));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(11));
    c.CloseHandle();

    // The server has expired 1 to 4 and got 11 to 12; the session asks from 11 on.
    Start(c, 0, 11, 0);
    Group("211 8 5 12 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 11-12");
    server.Send(List(11, 12));
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(Numbers(*win.list), Span(11, 12));
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(13));
    EXPECT_EQ(Index(), "5-12");
    ArticleRange range(0, 0);
    headertest::SessionWindow other;
    ArticleNumber highest;
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 1, &range, other.list, nullptr, &highest,
                                               nullptr));
    EXPECT_EQ(Numbers(*other.list), Span(5, 12));
}

// New articles asked for in two ranges around what the cache holds: a stop during the
// second range leaves the next number past the first range only (what was stored), not
// past the group's last; the next refresh asks only for what never came.
TEST_F(HeaderJob, StopDuringALaterRangeLeavesTheNextNumberAtWhatWasStored)
{
    Conn c;
    // The cache holds 6 to 10 from an earlier refresh.
    Start(c, 1, 0, 0);
    Greet();
    Group("211 5 6 10 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 6-10");
    server.Send(List(6, 10));
    ASSERT_TRUE(JobEnded(1));
    c.CloseHandle();
    ASSERT_EQ(Index(), "6-10");

    Start(c, 0, 1, 0);
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send(List(1, 5));
    ASSERT_EQ(server.Command(), "XOVER 11-20");
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(6));
    server.Send(List(11, 13, false));
    ASSERT_TRUE(PumpTicking([&] { return c.GetReceivedLines() == 3; }));
    c.CloseHandle();
    EXPECT_EQ(JobEnd::count, 1);
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(6));
    EXPECT_EQ(Index(), "1-13");

    // The stop closed the connection: the next refresh connects again.
    server.Close();
    Start(c, 0, 6, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 14-20");
    server.Send(List(14, 20));
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(21));
    EXPECT_EQ(Index(), "1-20");
    EXPECT_EQ(Numbers(*win.list), Span(6, 20));
}

TEST_F(HeaderJob, ReplyTable)
{
    Conn c;
    // 499 (server busy): wait the server delay and start again on a new connection.
    Start(c, 1, 0, 0);
    Greet();
    Group("211 5 1 5 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send("499 server busy\r\n");
    ASSERT_TRUE(PumpTicking([&] { return c.IsDelayActive(); }));
    server.Close();
    Greet();
    Group("211 5 1 5 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send(List(1, 5));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(1, 5));
    c.CloseHandle();

    // A refusal fails the job; the connection stays usable.
    SetUseCacheFile(0);
    Start(c, 1, 0, 0);
    Group("211 5 1 5 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send("502 no permission\r\n");
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    c.CloseHandle();

    // A reply that is no reply at all closes the connection.
    Start(c, 1, 0, 0);
    Group("211 5 1 5 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send("garbage\r\n");
    ASSERT_TRUE(JobEnded(3));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
}

TEST_F(HeaderJob, XhdrLinesStraightIntoTheList)
{
    // Without the cache each line goes into the list as it comes; ".." at the start of a
    // line ends nothing, only "." alone does.
    SetUseCacheFile(0);
    SetUseXover(0);
    Conn c;
    Start(c, 0, 1, 0);
    Greet();
    Group("211 3 1 3 a.b\r\n");
    ASSERT_EQ(server.Command(), "XHDR subject 1-3");
    server.Send("221 subject fields follow\r\n1 holiday (1/2)\r\n..\r\n2 holiday (2/2)\r\n3 other\r\n.\r\n");
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(c.GetReceivedLines(), 4);
    ASSERT_EQ(Numbers(*win.list), Span(1, 3));
    EXPECT_EQ(win.list->GetArticle(1)->part, 2u);
    EXPECT_EQ(win.list->GetArticle(1)->total, 2u);
    EXPECT_EQ(win.list->GetArticle(1)->position, 333333u);
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(4));
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(HeaderJob, NoCacheFilterOnDirectLines)
{
    SetUseCacheFile(0);
    SetNoCache(1);
    SearchString search("holiday");
    SearchString filter("pic3");
    SearchString* expressions[CPWNNTP::kExpressionCount] = {&search, nullptr, nullptr, nullptr, &filter};
    Conn c;
    c.GetSubjects("127.0.0.1", "", "", kGroup, 1, 0, 0, win.list, win.Status(), JobEnd::Callback, 7, 1,
                  server.Port(), expressions);
    Greet();
    Group("211 4 1 4 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-4");
    server.Send(List(1, 4));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(Numbers(*win.list), (std::vector<uint64_t>{1, 2, 4}));
}

// An overview line longer than the reader keeps is left out, with the cache on and off:
// a cut line would be a header it is not. The lines around it are taken.
TEST_F(HeaderJob, AnOverviewLineTooLongToKeepIsLeftOut)
{
    for (int cacheOn : {1, 0}) {
        SetUseCacheFile(cacheOn);
        headertest::SessionWindow w;
        JobEnd::count = 0;
        Conn c(&w.log);
        c.GetSubjects("127.0.0.1", "", "", kGroup, 1, 0, 0, w.list, w.Status(), JobEnd::Callback, 7, 1,
                      server.Port(), nullptr);
        Greet();
        Group("211 3 1 3 a.b\r\n");
        ASSERT_EQ(server.Command(), "XOVER 1-3");
        std::string longLine = OverviewLine(2);
        longLine.insert(longLine.find('\t') + 1, std::string(CPWNNTP::LongLineKeep, 'x'));
        server.Send("224 overview follows\r\n" + OverviewLine(1) + longLine + OverviewLine(3) + ".\r\n");
        ASSERT_TRUE(JobEnded(1)) << cacheOn;
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess) << cacheOn;
        EXPECT_EQ(Numbers(*w.list), (std::vector<uint64_t>{1, 3})) << cacheOn;
        EXPECT_FALSE(w.LogLines("overview line of article #2 is too long").empty()) << cacheOn;
        c.CloseHandle();
        server.Close();
    }
}

TEST_F(HeaderJob, CutConnectionMergesWhatCameAndAsksForTheRest)
{
    Conn c;
    Start(c, 1, 0, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-20");
    server.Send(List(1, 10, false));
    ASSERT_TRUE(PumpTicking([&] { return c.GetReceivedLines() == 10; }));
    server.Close();
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 11-20");
    EXPECT_EQ(Index(), "1-10");
    EXPECT_EQ(FilesIn(dir.Path()), CacheFiles());
    server.Send(List(11, 20));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(1, 20));
    EXPECT_EQ(Index(), "1-20");
}

TEST_F(HeaderJob, StopDuringListMergesAndRemovesTheTemporaryFile)
{
    Conn c;
    Start(c, 1, 0, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-20");
    server.Send(List(1, 5, false));
    ASSERT_TRUE(PumpTicking([&] { return c.GetReceivedLines() == 5; }));
    EXPECT_EQ(FilesIn(dir.Path()).size(), 1u);   // the temporary file alone
    c.CloseHandle();
    EXPECT_EQ(JobEnd::count, 0);
    EXPECT_EQ(Index(), "1-5");
    EXPECT_EQ(FilesIn(dir.Path()), CacheFiles());
    ArticleRange range(0, 0);
    ArticleNumber highest;
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 1, &range, win.list, nullptr, &highest,
                                               nullptr));
    EXPECT_EQ(Numbers(*win.list), Span(1, 5));
}

TEST_F(HeaderJob, FailedMergeLeavesIndexAndNextNumber)
{
    Conn c;
    Start(c, 0, 1, 0);
    Greet();
    Group("211 5 1 5 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-5");
    server.Send(List(1, 5));
    ASSERT_TRUE(JobEnded(1));
    ASSERT_EQ(c.GetNextArticleOut(), ArticleNumber(6));
    c.CloseHandle();

    // Someone holds the cache file open without sharing while 6 to 10 arrive.
    Start(c, 0, 6, 0);
    Group("211 10 1 10 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 6-10");
    HANDLE held = CreateFileA((dir / kCacheName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    server.Send(List(6, 10));
    ASSERT_TRUE(JobEnded(2));
    CloseHandle(held);
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(6));
    EXPECT_EQ(Index(), "1-5");
    EXPECT_EQ(FilesIn(dir.Path()), CacheFiles());
    c.CloseHandle();

    // The next refresh asks for them again: nothing is lost.
    Start(c, 0, 6, 0);
    Group("211 10 1 10 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 6-10");
    server.Send(List(6, 10));
    ASSERT_TRUE(JobEnded(3));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(c.GetNextArticleOut(), ArticleNumber(11));
    EXPECT_EQ(Index(), "1-10");
    EXPECT_EQ(Numbers(*win.list), Span(6, 10));
}

namespace {

int g_memoryCalls = 0;
BOOL WINAPI LowAfterFirstLook(LPMEMORYSTATUSEX status)
{
    status->dwMemoryLoad = g_memoryCalls++ == 0 ? 50 : 97;
    status->ullTotalPhys = 1ull << 32;
    status->ullAvailPhys = status->dwMemoryLoad == 50 ? 1ull << 31 : 1ull << 27;
    return TRUE;
}

} // namespace

TEST_F(HeaderJob, LowMemoryStopsTheReadBackEarly)
{
    Conn c(&win.log);
    Start(c, 1, 0, 0);
    Greet();
    Group("211 2500 1 2500 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-2500");
    server.Send(List(1, 2500));
    ASSERT_TRUE(JobEnded(1));
    ASSERT_EQ(win.list->GetArticleCount(), 2500);
    c.CloseHandle();

    void* saved = gMemoryKernel32.m_pGlobalMemoryStatusEx;
    gMemoryKernel32.m_pGlobalMemoryStatusEx = reinterpret_cast<void*>(&LowAfterFirstLook);
    g_memoryCalls = 0;
    Start(c, 1, 0, 0);
    Group("211 2500 1 2500 a.b\r\n");
    bool ended = JobEnded(2);
    gMemoryKernel32.m_pGlobalMemoryStatusEx = saved;
    ASSERT_TRUE(ended);
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(win.list->GetArticleCount(), 1000);
    EXPECT_EQ(win.LogLines("Low memory. Stopping subject load.").size(), 1u);
}

TEST_F(HeaderJob, TemporaryNameClashDrawsAnother)
{
    // The names the job will draw first, taken by a file of someone else's.
    srand(4242);
    auto part = [] {
        char text[40];
        unsigned a = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
        unsigned b = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
        unsigned c = static_cast<unsigned>(rand()) * static_cast<unsigned>(rand());
        snprintf(text, sizeof(text), "%x%x%x", a, b, c);
        return std::string(text);
    };
    std::string first = part();
    std::string second = part();
    std::string taken = first + "!!" + second + ".txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / taken, "someone else's\r\n"));

    Conn c;
    srand(4242);
    Start(c, 1, 0, 0);
    Greet();
    Group("211 3 1 3 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-3");
    server.Send(List(1, 3));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(Numbers(*win.list), Span(1, 3));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / taken, bytes));
    EXPECT_EQ(bytes, "someone else's\r\n");
    std::vector<std::string> expected = {kCacheName, taken, PW_CACHE_INDEX_NAME};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.Path()), expected);
}

TEST_F(HeaderJob, CutConnectionClaimsOnlyReceivedNumbersOfTheRequest)
{
    // A line numbered outside the request (a broken or hostile server) is no proof that
    // the numbers up to it were sent: only 1-3 may be claimed, the rest is asked again.
    Conn c;
    Start(c, 1, 0, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-20");
    server.Send(List(1, 3, false) + OverviewLine(900));
    ASSERT_TRUE(PumpTicking([&] { return c.GetReceivedLines() == 4; }));
    server.Close();
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 4-20");
    EXPECT_EQ(Index(), "1-3");
    server.Send(List(4, 20));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(1, 20));
    EXPECT_EQ(Index(), "1-20");
}

TEST_F(HeaderJob, TemporaryFileThatCannotBeCreatedLeavesNoListOnTheConnection)
{
    // The cache folder lies under a plain file: the temporary file cannot be made while
    // the server is already sending the list, which must not be read as the next reply.
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "plain", "not a folder\r\n"));
    gSettings.Set("CacheFolder", (dir / "plain") + "\\cache\\");
    Conn c;
    Start(c, 1, 0, 0);
    Greet();
    Group("211 3 1 3 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-3");
    server.Send(List(1, 3));
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
}

TEST_F(HeaderJob, GroupNameNeverLeadsOutOfTheCacheFolder)
{
    // Group names come from the server's lists; one with path separators would put the
    // cache file (and its deletes and renames) anywhere.
    std::string cacheFolder = dir / "cache";
    gSettings.Set("CacheFolder", cacheFolder + "\\");
    const char* group = "a/../../outside";
    Conn c;
    c.GetSubjects("127.0.0.1", "", "", group, 1, 0, 0, win.list, win.Status(), JobEnd::Callback, 7, 1,
                  server.Port(), nullptr);
    Greet();
    ASSERT_EQ(server.Command(), std::string("GROUP ") + group);
    server.Send("211 3 1 3 a/../../outside\r\n");
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    std::string none;
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "outside.txt", none));

    // Offline, with both separators, on a file that is there.
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "outside.txt", "someone else's\r\n"));
    for (const char* name : {"a/../../outside", "a\\..\\..\\outside"}) {
        ArticleRange range(0, 0);
        ArticleNumber highest;
        EXPECT_FALSE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", name, 1, &range, win.list, nullptr, &highest,
                                                    nullptr)) << name;
    }
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "outside.txt", bytes));
    EXPECT_EQ(bytes, "someone else's\r\n");
}

namespace {

// An overview line of part `part` of a posted file of `parts`: the parts share subject and
// poster, so the cache writes each relative to the part before it. Long message-ids that
// differ in the middle make the records long enough that a set spans many kilobytes.
std::string PartLine(uint64_t n, const std::string& name, int part, int parts)
{
    std::string id;
    for (int i = 0; i < 12; ++i)
        id += std::to_string(n * 7919 + static_cast<uint64_t>(i) * 104729);
    return std::to_string(n) + "\t" + name + " - \"" + name + ".rar\" yEnc (" + std::to_string(part) + "/" +
           std::to_string(parts) + ")\tposter@example.com\tThu, 17 Dec 2026 05:0" + std::to_string(part % 10) +
           ":00 +0000\t<" + id + "@example.com>\t\t500000\t3900\tXref: x a.b:" + std::to_string(n) + "\r\n";
}

struct Loaded {
    uint64_t number;
    std::string subject, poster, msgId;
    uint64_t date;
    uint32_t part;
    bool operator==(const Loaded& o) const
    {
        return number == o.number && subject == o.subject && poster == o.poster && msgId == o.msgId &&
               date == o.date && part == o.part;
    }
};

std::vector<Loaded> Articles(const CArticleInfoList& list)
{
    std::vector<Loaded> out;
    for (int i = 0; i < list.GetArticleCount(); ++i) {
        const CArticleInfo* a = list.GetArticle(i);
        out.push_back({a->GetNumber().Value(), a->subject.c_str(), a->poster.c_str(), a->GetMessageId(), a->date,
                       a->part});
    }
    return out;
}

} // namespace

// A "last n" load starts inside a posted file whose parts are stored relative to parts
// before the range: every part in the range still loads whole, as a load of the whole
// file gives it.
TEST_F(HeaderJob, LastNLoadKeepsPartsStoredRelativeToRecordsBeforeTheRange)
{
    // A set of 3000 parts, a few write batches long, so that a chain of parents reaches far
    // back into a big file; then a small set.
    std::vector<std::string> lines;
    uint64_t n = 1;
    for (int part = 1; part <= 3000; ++part)
        lines.push_back(PartLine(n++, "big", part, 3000));
    for (int part = 1; part <= 20; ++part)
        lines.push_back(PartLine(n++, "small", part, 20));
    const uint64_t last = n - 1;
    {
        CXOverCacheFile cache;
        cache.SetFolder(dir.Path().c_str());
        cache.SetNames("127.0.0.1", kGroup);
        ASSERT_TRUE(cache.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
        for (const std::string& l : lines)
            ASSERT_TRUE(cache.AddLine(l.c_str()));
        ASSERT_TRUE(cache.flush_transition());
        cache.Close();
    }
    ArticleNumber highest;
    ArticleRange all(0, 0);
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 1, &all, win.list, nullptr, &highest, nullptr));
    std::vector<Loaded> whole = Articles(*win.list);
    ASSERT_EQ(whole.size(), lines.size());
    EXPECT_EQ(whole[2010].part, 2011u);
    EXPECT_EQ(whole[2010].poster, "poster@example.com");

    // Inside the small set; the small set whole; from just past a batch's first record;
    // deep inside a batch whose chain of parents starts far before the range; from near
    // the file's start.
    for (uint64_t count : {uint64_t(5), uint64_t(20), uint64_t(20 + 3000 - 1281), uint64_t(700),
                           uint64_t(3015)}) {
        SCOPED_TRACE(count);
        ArticleRange range(0, count);
        ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 2, &range, win.list, nullptr, &highest,
                                                   nullptr));
        EXPECT_EQ(range.first, ArticleNumber(last + 1 - count));
        EXPECT_EQ(highest, ArticleNumber(last));
        std::vector<Loaded> tail(whole.end() - static_cast<std::ptrdiff_t>(count), whole.end());
        EXPECT_TRUE(Articles(*win.list) == tail) << win.list->GetArticleCount() << " loaded";
    }

    // With the filter on, a part whose parent lies before the range passes or fails with
    // its file, as in a load of the whole file.
    SetNoCache(1);
    SearchString search("yEnc");
    SearchString filter("small");
    SearchString* expressions[CPWNNTP::kExpressionCount] = {&search, nullptr, nullptr, nullptr, &filter};
    ArticleRange range(0, 700);
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 2, &range, win.list, expressions, &highest,
                                               nullptr));
    std::vector<Loaded> bigTail(whole.end() - 700, whole.end() - 20);
    EXPECT_TRUE(Articles(*win.list) == bigTail) << win.list->GetArticleCount() << " loaded";
    SetNoCache(0);

    // A refresh of the last 700 that finds them all in the cache reads them back the same.
    headertest::SetIndexRanges(dir.Path(), "127.0.0.1", kGroup, ("1-" + std::to_string(last)).c_str());
    Conn c;
    Start(c, 2, 0, 700);
    Greet();
    Group(("211 " + std::to_string(last) + " 1 " + std::to_string(last) + " a.b\r\n").c_str());
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_TRUE(Articles(*win.list) == std::vector<Loaded>(whole.end() - 700, whole.end()));
}

// A "last n" read-back that finds no position for its range (the file's last record is
// longer than the window its ends are read through, so the search gives up) reads the
// file from its start: the records before the range give parents, but holding them all
// would take as much memory as loading the whole group.
TEST_F(HeaderJob, LastNReadBackHoldsLittleOfWhatLiesBeforeTheRange)
{
    const uint64_t count = 60000;
    {
        CXOverCacheFile cache;
        cache.SetFolder(dir.Path().c_str());
        cache.SetNames("127.0.0.1", kGroup);
        ASSERT_TRUE(cache.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
        for (uint64_t n = 1; n < count; ++n)
            ASSERT_TRUE(cache.AddLine(OverviewLine(n).c_str()));
        std::string last = std::to_string(count) + "\t" + std::string(9000, 'x') +
                           " yEnc (1/1)\tposter@example.com\tThu, 17 Dec 2026 05:00:00 +0000\t<" +
                           std::to_string(count) + "@example.com>\t\t1000\t10\r\n";
        ASSERT_TRUE(cache.AddLine(last.c_str()));
        ASSERT_TRUE(cache.flush_transition());
        cache.Close();
        // The premise: no position is found for the range.
        ASSERT_TRUE(cache.OpenStored(OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
        uint64_t offset = 0, nearby = 1;
        EXPECT_FALSE(cache.FindArticle(ArticleNumber(count - 4), &offset, &nearby));
        EXPECT_EQ(nearby, 0u);
        cache.Close();
    }
    const std::string all = "1-" + std::to_string(count);
    headertest::SetIndexRanges(dir.Path(), "127.0.0.1", kGroup, all.c_str());
    const std::string group = "211 " + std::to_string(count) + " 1 " + std::to_string(count) + " a.b\r\n";
    Conn c;

    // The whole group, for the measure.
    size_t wholeGrowth = 0;
    {
        HeapWatch watch;
        Start(c, 1, 0, 0);
        Greet();
        Group(group.c_str());
        ASSERT_TRUE(JobEnded(1));
        wholeGrowth = watch.Growth();
    }
    ASSERT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    ASSERT_EQ(win.list->GetArticleCount(), static_cast<int>(count));
    win.list->RemoveAll();

    HeapWatch watch;
    Start(c, 2, 0, 5);
    Group(group.c_str());
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(count - 4, count));
    EXPECT_LT(watch.Growth(), wholeGrowth / 3) << "whole group: " << wholeGrowth;
}

namespace {

// The size of the cache file as the reader sees it: bytes beyond its end that no read can
// give, as a failing disk gives them.
LONGLONG g_realCacheSize = -1;

BOOL WINAPI SizeWithUnreadableTail(HANDLE file, PLARGE_INTEGER size)
{
    if (!GetFileSizeEx(file, size))
        return FALSE;
    if (size->QuadPart == g_realCacheSize)
        size->QuadPart += 4096;
    return TRUE;
}

} // namespace

// A read of the cache file that fails stops the read-back, which then fails and says so:
// the articles after the failure are missing, so the load is not a complete one.
TEST_F(HeaderJob, AFailedReadOfTheCacheFailsTheReadBack)
{
    Conn c;
    Start(c, 1, 0, 0);
    Greet();
    Group("211 20 1 20 a.b\r\n");
    ASSERT_EQ(server.Command(), "XOVER 1-20");
    server.Send(List(1, 20));
    ASSERT_TRUE(JobEnded(1));
    ASSERT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir / kCacheName).c_str(), GetFileExInfoStandard, &data));
    g_realCacheSize = static_cast<LONGLONG>(data.nFileSizeLow);

    void* saved = gFileKernel32.m_pGetFileSizeEx;
    gFileKernel32.m_pGetFileSizeEx = reinterpret_cast<void*>(&SizeWithUnreadableTail);
    Start(c, 1, 0, 0);
    Group("211 20 1 20 a.b\r\n");
    bool ended = JobEnded(2);
    gFileKernel32.m_pGetFileSizeEx = saved;
    ASSERT_TRUE(ended);
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    // What was read stays listed.
    EXPECT_EQ(Numbers(*win.list), Span(1, 20));
}

// A damaged cache file holds a long run without a line end before the records the range
// needs as parents. Reading further back for them must still give those records: a line
// reader skips an over-long run together with the line after it.
TEST_F(HeaderJob, LastNLoadAfterALongDamagedRunKeepsTheParents)
{
    {
        CXOverCacheFile cache;
        cache.SetFolder(dir.Path().c_str());
        cache.SetNames("127.0.0.1", kGroup);
        ASSERT_TRUE(cache.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
        for (int part = 1; part <= 4; ++part)
            ASSERT_TRUE(cache.AddLine(PartLine(static_cast<uint64_t>(part), "set", part, 4).c_str()));
        ASSERT_TRUE(cache.flush_transition());
        cache.Close();
    }
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / kCacheName, bytes));
    size_t firstEnd = bytes.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    ASSERT_EQ(bytes.compare(firstEnd + 1, 2, "2-"), 0) << "the second part is stored relative";
    bytes.insert(firstEnd + 1, std::string(5 << 20, 'z') + "\n");
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / kCacheName, bytes));

    ArticleNumber highest;
    ArticleRange all(0, 0);
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 1, &all, win.list, nullptr, &highest, nullptr));
    std::vector<Loaded> whole = Articles(*win.list);
    ASSERT_EQ(whole.size(), 4u);
    ArticleRange range(0, 2);
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, 2, &range, win.list, nullptr, &highest, nullptr));
    EXPECT_EQ(range.first, ArticleNumber(3));
    EXPECT_TRUE(Articles(*win.list) == std::vector<Loaded>(whole.begin() + 2, whole.end()))
        << win.list->GetArticleCount() << " loaded";
}
