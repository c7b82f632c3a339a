// The header job against the private INN2 server: a group of a few hundred articles
// fetched once by XOVER and then only read back from the cache, a hole in the index
// filled range by range, XHDR in place of XOVER, articles the server expired leaving the
// cache, and the offline load of each mode.
#include <gtest/gtest.h>

#include "connections/HeaderJobSupport.h"

#include <cstdlib>
#include <string>

using headertest::Conn;
using headertest::FilesIn;
using headertest::Numbers;
using headertest::Span;
using nntptest::JobEnd;
using nntptest::PumpTicking;

namespace {

const char* const kGroup = "pellwick.headers";
const uint64_t kArticles = 300;

std::string PartSubject(const CArticleInfo& a)
{
    std::string out;
    a.GetPartSubject(out);
    return out;
}

class HeaderJobInn : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        JobEnd::count = 0;
        m_port = pwtest::InnPort("port");
        ASSERT_GT(m_port, 0);
        headertest::HeaderDefaults(dir.Path());
    }
    // Runs one header job to its end; false when it did not end in time.
    bool Refresh(Conn& c, const char* group, int mode, uint64_t next, uint64_t n)
    {
        int before = JobEnd::count;
        c.GetSubjects("127.0.0.1", "", "", group, mode, next, n, win.list, win.Status(), JobEnd::Callback, 7, 1,
                      m_port, nullptr);
        bool ended = PumpTicking([&] { return JobEnd::count > before; }, 60000);
        c.CloseHandle();
        return ended;
    }
    size_t Requests() { return win.LogLines("Requesting ").size(); }
    std::string Index(const char* group = kGroup)
    {
        return headertest::IndexRanges(dir.Path(), "127.0.0.1", group);
    }

    pwtest::TempDir dir;
    headertest::SessionWindow win;
    int m_port = 0;
};

} // namespace

TEST_F(HeaderJobInn, OneXoverThenTheCacheThenOnlyTheHoles)
{
    Conn c(&win.log);
    ASSERT_TRUE(Refresh(c, kGroup, 1, 0, 0));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    ASSERT_EQ(c.GetGroupFirst(), ArticleNumber(1));
    ASSERT_EQ(c.GetGroupLast(), ArticleNumber(kArticles));
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(win.LogLines("Requesting 300 headers (1-300) from pellwick.headers").size(), 1u);
    EXPECT_EQ(c.GetReceivedLines(), static_cast<int>(kArticles));
    ASSERT_EQ(Numbers(*win.list), Span(1, kArticles));
    EXPECT_EQ(Index(), "1-300");
    // The subjects came through the cache file unchanged.
    EXPECT_EQ(PartSubject(*win.list->GetArticle(4)), "holiday set 2 - \"file2.rar\" yEnc (3/3)");
    EXPECT_EQ(win.list->GetArticle(4)->part, 3u);
    EXPECT_EQ(win.list->GetArticle(4)->total, 3u);

    // A repeat asks the server for nothing but the group's numbers.
    ASSERT_TRUE(Refresh(c, kGroup, 1, 0, 0));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(c.GetReceivedLines(), 0);
    EXPECT_EQ(Numbers(*win.list), Span(1, kArticles));

    // Two holes cut into the index: two XOVERs in turn, the second asking only for what
    // the first left.
    headertest::SetIndexRanges(dir.Path(), "127.0.0.1", kGroup, "1-99,151-249,281-300");
    ASSERT_TRUE(Refresh(c, kGroup, 1, 0, 0));
    EXPECT_EQ(win.LogLines("Requesting 82 headers (100-150,250-280)").size(), 1u);
    EXPECT_EQ(win.LogLines("Requesting 31 headers (250-280)").size(), 1u);
    EXPECT_EQ(Requests(), 3u);
    EXPECT_EQ(Index(), "1-300");
    EXPECT_EQ(Numbers(*win.list), Span(1, kArticles));
    std::vector<std::string> files = FilesIn(dir.Path());
    EXPECT_EQ(files, (std::vector<std::string>{"127.0.0.1!!pellwick.headers.txt", PW_CACHE_INDEX_NAME}));

    // Offline, each mode reads its range from the cache file alone. A part stored relative
    // to an earlier part of its post comes back without that part: 251 is the second part
    // of a post that begins at 250, and a range from 251 lists it.
    struct Case {
        int mode;
        uint64_t next, n;
        uint64_t first, last;
        uint64_t listed;   // first number in the list
    };
    const Case cases[] = {
        {1, 0, 0, 1, 300, 1}, {2, 0, 49, 252, 300, 252}, {2, 0, 1000, 1, 300, 1},
        {3, 280, 50, 280, 300, 280}, {3, 100, 49, 252, 300, 252}, {0, 290, 0, 290, 300, 290},
        {2, 0, 50, 251, 300, 251},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        ArticleRange range(k.next, k.n);
        ArticleNumber highest;
        ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", kGroup, k.mode, &range, win.list, nullptr,
                                                   &highest, win.Status()));
        EXPECT_EQ(range, ArticleRange(k.first, k.last));
        EXPECT_EQ(highest, ArticleNumber(kArticles));
        EXPECT_EQ(Numbers(*win.list), Span(k.listed, k.last));
    }
    // A group never cached cannot be loaded.
    ArticleRange range(0, 0);
    ArticleNumber highest = 5;
    EXPECT_FALSE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", "pellwick.test.none", 1, &range, win.list, nullptr,
                                                &highest, nullptr));
    EXPECT_EQ(highest, ArticleNumber(0));
}

TEST_F(HeaderJobInn, XhdrInPlaceOfXover)
{
    SetUseXover(0);
    Conn c(&win.log);
    ASSERT_TRUE(Refresh(c, kGroup, 2, 0, 100));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Numbers(*win.list), Span(201, kArticles));
    EXPECT_EQ(Index(), "201-300");
    // Article 205 is the fifth part of a seven-part post.
    std::vector<std::string> subjects;
    for (int i = 0; i < win.list->GetArticleCount(); ++i)
        subjects.push_back(PartSubject(*win.list->GetArticle(i)));
    EXPECT_EQ(subjects[4], "holiday set 52 - \"file52.rar\" yEnc (4/4)");

    // Without the cache the same lines go straight into the list.
    SetUseCacheFile(0);
    ASSERT_TRUE(Refresh(c, kGroup, 2, 0, 100));
    EXPECT_EQ(Numbers(*win.list), Span(201, kArticles));
    for (int i = 0; i < win.list->GetArticleCount(); ++i)
        EXPECT_EQ(PartSubject(*win.list->GetArticle(i)), subjects[static_cast<size_t>(i)]);
}

TEST_F(HeaderJobInn, ExpiredArticlesLeaveTheCache)
{
    // Two runs around the server's expiry of articles 1 to 5 (and the arrival of 21 to
    // 25), in a folder that lasts from the first run to the second.
    const char* phase = getenv("PW_HEADERJOB_PHASE");
    if (!phase)
        GTEST_SKIP() << "runs as two ctest steps around the server's expiry";
    std::string folder = pwtest::BinaryDir() + "\\testdata\\headerjob\\expire-cache";
    headertest::HeaderDefaults(folder);
    const char* group = "pellwick.expire";
    Conn c(&win.log);
    if (std::string(phase) == "1") {
        for (const std::string& name : FilesIn(folder))
            DeleteFileA((folder + "\\" + name).c_str());
        ASSERT_TRUE(Refresh(c, group, 1, 0, 0));
        EXPECT_EQ(Numbers(*win.list), Span(1, 20));
        EXPECT_EQ(headertest::IndexRanges(folder, "127.0.0.1", group), "1-20");
        return;
    }
    ASSERT_TRUE(Refresh(c, group, 1, 0, 0));
    ASSERT_EQ(c.GetGroupFirst(), ArticleNumber(6));
    EXPECT_EQ(win.LogLines("Requesting 5 headers (21-25)").size(), 1u);
    EXPECT_EQ(Numbers(*win.list), Span(6, 25));
    EXPECT_EQ(headertest::IndexRanges(folder, "127.0.0.1", group), "6-25");
    // The file itself no longer holds them.
    ArticleRange range(0, 0);
    ArticleNumber highest;
    ASSERT_TRUE(CPWNNTP::LoadSubjectsFromCache("127.0.0.1", group, 1, &range, win.list, nullptr, &highest, nullptr));
    EXPECT_EQ(range, ArticleRange(6, 25));
    EXPECT_EQ(Numbers(*win.list), Span(6, 25));
}
