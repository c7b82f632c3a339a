// The downloader against the private INN2 server: a ten-part yEnc set (made by uuenview)
// queued from an NZB written here, fetched over several connections within the limits,
// decoded on this thread and compared byte for byte; the idle connection reused first,
// the active articles at the top, an article the server lacks, the time limit and a full
// disk.
#include <gtest/gtest.h>

#include "DownloaderSupport.h"
#include "connections/ArticleLinks.h"
#include "connections/NNTPScript.h"
#include "engine/ArticleHandOver.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <algorithm>
#include <cstring>
#include <string>

using dltest::FakeSession;
using dltest::UserLog;
using nntptest::PumpTicking;

namespace {

const char kGroup[] = "pellwick.download";

std::string Nzb(const std::vector<std::string>& ids)
{
    std::string nzb = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      " <file subject=\"&quot;pwdl.bin&quot; yEnc (1/10)\"><groups><group>";
    nzb += kGroup;
    nzb += "</group></groups><segments>\n";
    for (size_t i = 0; i < ids.size(); ++i)
        nzb += "  <segment bytes=\"26000\" number=\"" + std::to_string(i + 1) + "\">" + ids[i] + "</segment>\n";
    return nzb + " </segments></file>\n</nzb>\n";
}

std::vector<std::string> SetIds()
{
    std::vector<std::string> ids;
    for (int i = 1; i <= 10; ++i)
        ids.push_back("pwdl-" + std::to_string(i) + "@pellwick.test");
    return ids;
}

class DownloaderInn : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        dltest::QuietDownloadSettings();
        SetLogFolder(logs.Path().c_str());
        InstallArticleLinks();
        PublishArticleEngine(nullptr);
        port = pwtest::InnPort("port");
        ASSERT_GT(port, 0);
        groups.m_server = "127.0.0.1";
        groups.m_port = static_cast<uint32_t>(port);
        session.parts = parts.Path();
        session.out = out.Path();
    }
    void TearDown() override { g_ArticleLinks = ArticleLinks(); }

    void LoadIds(const std::vector<std::string>& ids)
    {
        std::string path = parts / "set.nzb";
        ASSERT_TRUE(pwtest::WriteFileBytes(path, Nzb(ids)));
        ASSERT_TRUE(queue.LoadNZB(path.c_str(), nullptr, 0));
        DeleteFileA(path.c_str());
    }
    int CountState(int state)
    {
        int n = 0;
        for (int i = 0; i < queue.GetCount(); ++i)
            n += queue.GetState(i) == state ? 1 : 0;
        return n;
    }
    // Runs the message loop until the finished callback or until no slot is busy and the
    // queue holds nothing to start; records the most slots busy at once.
    bool RunUntilIdle(CDownloader& d, unsigned timeoutMs = 60000)
    {
        return PumpTicking([&] {
            mostBusy = std::max(mostBusy, d.GetBusySlotCount());
            return finished > 0 || (d.GetBusySlotCount() == 0 && settled++ > 20);
        }, timeoutMs, 50);
    }
    bool OutputMatches()
    {
        std::string made, original;
        return pwtest::ReadFileBytes(out / "pwdl.bin", made) &&
               pwtest::ReadFileBytes(pwtest::BinaryDir() + "\\testdata\\downloadset\\pwdl.bin", original) &&
               made == original;
    }
    static void Done(uintptr_t w1, uintptr_t) { ++*reinterpret_cast<int*>(w1); }
    CDownloader* Make(int connections)
    {
        return new CDownloader(connections, &queue, nullptr, nullptr, nullptr, &Done,
                               reinterpret_cast<uintptr_t>(&finished), 0, &groups, nullptr, 0, &user.log, &session);
    }

    int port = 0;
    int finished = 0;
    int mostBusy = 0;
    int settled = 0;
    pwtest::TempDir parts, out, logs;
    CGroupList groups;
    CDownloadQueue queue;
    FakeSession session;
    UserLog user;
};

TEST_F(DownloaderInn, TenArticlesOverFourConnectionsDecodeByteForByte)
{
    std::unique_ptr<CDownloader> d(Make(4));
    LoadIds(SetIds());
    ASSERT_EQ(queue.GetCount(), 10);
    EXPECT_TRUE(d->Go());
    EXPECT_EQ(d->GetBusySlotCount(), 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(d->GetSlot(s)->IsBusy()) << s;
    EXPECT_EQ(CountState(0), 6);
    EXPECT_EQ(CountState(1), 4);
    ASSERT_TRUE(RunUntilIdle(*d));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(mostBusy, 4);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(OutputMatches());
    EXPECT_TRUE(user.Has("Downloading filename \"pwdl.bin\" part 10 of 10.  <pwdl-10@pellwick.test> in "
                         "pellwick.download from 127.0.0.1"));

    // The connections stay open and ready; with the first one closed, the next article
    // goes to an idle connected slot, not to slot 0.
    d->GetSlot(0)->Connection().CloseSocket();
    int idle = d->FindIdleConnectedSlot();
    ASSERT_GT(idle, 0);
    LoadIds({"pwdl-1@pellwick.test"});
    uint32_t id = queue.GetId(0);
    EXPECT_TRUE(d->Go());
    EXPECT_TRUE(d->GetSlot(idle)->IsBusy());
    EXPECT_EQ(d->GetSlot(idle)->GetId(), id);
    EXPECT_FALSE(d->GetSlot(0)->IsBusy());
    finished = 0;
    ASSERT_TRUE(RunUntilIdle(*d));
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(DownloaderInn, ArticlesEndingTogetherAreNoFullSlotsWarning)
{
    std::unique_ptr<CDownloader> d(Make(4));
    LoadIds(SetIds());
    ASSERT_TRUE(d->Go());
    ASSERT_TRUE(RunUntilIdle(*d));
    // With the four connections ready, the next four articles are asked for at once; the
    // thread then sleeps, so all four end before the first end is handled. Its fill gives
    // every slot its next article, and the other ends find the slots busy again.
    LoadIds(SetIds());
    finished = 0;
    ASSERT_TRUE(d->Go());
    EXPECT_EQ(d->GetBusySlotCount(), 4);
    Sleep(2000);
    ASSERT_TRUE(RunUntilIdle(*d));
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(OutputMatches());
    std::string errors;
    pwtest::ReadFileBytes(logs / "errorlog.txt", errors);
    EXPECT_EQ(std::string::npos, errors.find("Max slots")) << errors;
}

// The session may close itself, downloader and all, from the finished callback (an
// unattended run without its page). The downloader is built in storage the test owns and
// filled with a mark once destroyed: nothing may write to it after the callback returns.
namespace {
struct ClosingRun {
    alignas(CDownloader) unsigned char storage[sizeof(CDownloader)];
    int calls = 0;
    CDownloader* Get() { return reinterpret_cast<CDownloader*>(storage); }
};
void CloseFromCallback(uintptr_t w1, uintptr_t)
{
    ClosingRun* run = reinterpret_cast<ClosingRun*>(w1);
    run->Get()->~CDownloader();
    std::memset(run->storage, 0xA5, sizeof run->storage);
    ++run->calls;
}
} // namespace

TEST_F(DownloaderInn, FinishedCallbackMayDestroyTheDownloader)
{
    std::unique_ptr<ClosingRun> run(new ClosingRun);
    LoadIds({"pwdl-1@pellwick.test", "pwdl-2@pellwick.test"});
    CDownloader* d = new (run->storage) CDownloader(2, &queue, nullptr, nullptr, nullptr, &CloseFromCallback,
                                                    reinterpret_cast<uintptr_t>(run.get()), 0, &groups, nullptr, 0,
                                                    &user.log, &session);
    ASSERT_TRUE(d->Go());
    const bool ended = PumpTicking([&] { return run->calls > 0; }, 60000, 50);
    if (!ended) {
        d->StopAll();
        d->~CDownloader();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(queue.GetCount(), 0);
    size_t touched = 0;
    for (unsigned char b : run->storage)
        touched += b != 0xA5 ? 1 : 0;
    EXPECT_EQ(touched, 0u);
}

TEST_F(DownloaderInn, DynamicLimitHoldsTwoOfEight)
{
    std::unique_ptr<CDownloader> d(Make(8));
    gSwitches.dynAdjust = 1;
    CDownloader::SetDynamicConnections(2);
    LoadIds(SetIds());
    EXPECT_TRUE(d->Go());
    EXPECT_EQ(d->GetBusySlotCount(), 2);
    ASSERT_TRUE(RunUntilIdle(*d));
    gSwitches.dynAdjust = 0;
    EXPECT_EQ(mostBusy, 2);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(OutputMatches());
}

TEST_F(DownloaderInn, ActiveArticlesStandAtTheTopInSlotOrder)
{
    std::unique_ptr<CDownloader> d(Make(4));
    SetActiveToTop(1);
    SetDownloadBy(1);
    // Oldest first with the youngest items last: the ones taken come from the end.
    std::vector<std::string> ids = SetIds();
    for (int i = 0; i < 10; ++i) {
        CArticleInfo a;
        std::string key = MakeArticleKey("\"pwdl.bin\" yEnc (1/10)", kGroup, ids[static_cast<size_t>(i)].c_str(),
                                         i + 1, 10);
        a.SetSubject(key.c_str());
        queue.Add(&a, nullptr, nullptr, ArticleNumber::Max(), nullptr, 100 - i, 0, 0, false, 0, false);
    }
    EXPECT_TRUE(d->Go());
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(d->GetSlot(s)->GetId(), queue.GetId(s)) << s;
        EXPECT_EQ(queue.GetState(s), 1);
    }
    EXPECT_EQ(d->GetSlot(0)->GetId(), 10u);   // the smallest age
    ASSERT_TRUE(RunUntilIdle(*d));
    SetActiveToTop(0);
    SetDownloadBy(0);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_TRUE(OutputMatches());
}

TEST_F(DownloaderInn, AnArticleTheServerLacksEndsFailed)
{
    std::unique_ptr<CDownloader> d(Make(2));
    LoadIds({"absent-article@pellwick.test"});
    EXPECT_TRUE(d->Go());
    ASSERT_TRUE(RunUntilIdle(*d));
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(finished, 1);
    bool named = false;
    for (const std::string& line : user.Lines())
        named = named || (line.find("failed") != std::string::npos && line.find("430") != std::string::npos);
    EXPECT_TRUE(named);
}

// The news-server password of the settings is kept sealed; the downloader opens it for the
// logon the server asks for.
TEST_F(DownloaderInn, SealedSettingsPasswordLogsOn)
{
    groups.m_port = static_cast<uint32_t>(pwtest::InnPort("auth_port"));
    ASSERT_GT(groups.m_port, 0u);
    groups.m_user = "tester";
    SetNNTPp(ProtectPassword(pwtest::InnPassword().c_str()).c_str());
    SetPassword("");
    std::unique_ptr<CDownloader> d(Make(1));
    LoadIds({"pwdl-3@pellwick.test"});
    EXPECT_TRUE(d->Go());
    ASSERT_TRUE(RunUntilIdle(*d));
    SetNNTPp("");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(d->GetSlot(0)->Connection().GetPasswordsSent(), 1);
    EXPECT_FALSE(user.Has("failed"));
}

TEST_F(DownloaderInn, TimeLimitLetsRunningArticlesEnd)
{
    std::unique_ptr<CDownloader> d(Make(4));
    LoadIds(SetIds());
    EXPECT_TRUE(d->Go());
    session.timeUp = true;
    ASSERT_TRUE(RunUntilIdle(*d));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(queue.GetCount(), 6);
    EXPECT_EQ(CountState(0), 6);
}

TEST_F(DownloaderInn, FullDiskStopsEverySlotAndKeepsTheArticles)
{
    std::string small = pwtest::BinaryDir() + "\\testdata\\dlsmalldisk";
    session.parts = small;
    std::unique_ptr<CDownloader> d(Make(4));
    LoadIds(SetIds());
    EXPECT_TRUE(d->Go());
    PumpTicking([&] { return d->GetBusySlotCount() == 0 && settled++ > 20; }, 60000, 50);
    EXPECT_EQ(d->GetBusySlotCount(), 0);
    EXPECT_EQ(CountState(1), 0);
    EXPECT_GT(queue.GetCount(), 0);
    EXPECT_EQ(CountState(0), queue.GetCount());
    EXPECT_EQ(finished, 0);
    d.reset();
    // The stored parts go, so the folder is empty for the next run.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((small + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((small + "\\" + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
}

} // namespace
