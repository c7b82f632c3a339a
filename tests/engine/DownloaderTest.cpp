// The downloader without a news server: the limits, the message-id history, the wanted
// checks and their user-log lines, and the part-file names (temporary for a single part,
// never outside the Parts folder whatever the subject says).
#include <gtest/gtest.h>

#include "DownloaderSupport.h"
#include "connections/NNTPLinks.h"
#include "connections/NNTPScript.h"
#include "engine/ArticleHandOver.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "foundation/Globals.h"
#include "foundation/CriticalSection.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <string>

using dltest::FakeSession;
using dltest::UserLog;

namespace {

class DownloaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetLogFolder(logs.Path().c_str());
        InstallArticleLinks();
        SetMsgIdSkip(0);
        SetOverwriteOption(1);
        SetFilterMultipartsOption(0);
        SetActiveToTop(0);
        SetDownloadBy(0);
        // Nothing listens there: an article that gets as far as a connection is stopped by
        // the test before anything could arrive.
        SetNewsServer("127.0.0.1");
        SetServerDelay(1);
        gSwitches.dynAdjust = 0;
        session.parts = parts.Path();
        session.out = out.Path();
        gHistoryFilePath = logs / "pellwk.hst";
        InitHistoryList();
    }
    void TearDown() override
    {
        {
            CriticalSectionLock hold(gHistoryLock);
            FreeHistoryList(gHistoryList);
            gHistoryList = nullptr;
        }
        gHistoryFilePath.clear();
        g_ArticleLinks = ArticleLinks();
    }
    uint32_t Queue(const std::string& subject, int purpose = 0, ArticleNumber number = ArticleNumber(5))
    {
        CArticleInfo a;
        a.SetSubject(subject.c_str());
        queue.Add(&a, nullptr, &group, number, nullptr, 0, 1, 0, false, purpose, false);
        return queue.GetLastId();
    }
    static void Done(uintptr_t w1, uintptr_t) { ++*reinterpret_cast<int*>(w1); }

    pwtest::TempDir logs, parts, out;
    CGroup group{"alt.binaries.test", ArticleNumber(1), "", "", "", ""};
    CDownloadQueue queue;
    FakeSession session;
    UserLog user;
    int finished = 0;
};

TEST_F(DownloaderTest, LimitsAreClamped)
{
    CDownloader::SetMaxConnections(0);
    EXPECT_EQ(CDownloader::GetMaxConnections(), 1);
    CDownloader::SetMaxConnections(33);
    EXPECT_EQ(CDownloader::GetMaxConnections(), 32);
    CDownloader::SetMaxConnections(4);
    CDownloader::SetDynamicConnections(40);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 4);
    CDownloader::SetDynamicConnections(0);
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 1);

    // A maximum raised after construction lifts the dynamic limit at the next fill.
    CDownloader d(8, &queue, nullptr, nullptr, nullptr, &Done, reinterpret_cast<uintptr_t>(&finished), 0, nullptr,
                  nullptr, 0, &user.log, &session);
    gSwitches.dynAdjust = 1;
    CDownloader::SetDynamicConnections(2);
    EXPECT_EQ(CDownloader::GetEffectiveLimit(), 2);
    CDownloader::SetMaxConnections(10);
    EXPECT_TRUE(d.FillAllSlots());   // empty queue
    EXPECT_EQ(CDownloader::GetDynamicConnections(), 10);
    EXPECT_EQ(d.GetConfiguredSlots(), 10);
    gSwitches.dynAdjust = 0;
    EXPECT_FALSE(d.Go());   // nothing queued, nothing running
}

TEST_F(DownloaderTest, HistoryBlocksAddUnlessWanted)
{
    SetMsgIdSkip(1);
    SetMsgIdDays(5);
    CMsgId* entry = nullptr;
    ASSERT_TRUE(gMsgIdManager.Add("got-it@x", &entry));
    entry->m_flags |= CMsgId::kFlagBody;
    CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
    CArticleInfo a;
    a.SetSubject("s");
    a.SplitMessageId("got-it@x");
    a.lines = 10;
    EXPECT_FALSE(d.AddArticle(nullptr, &group, &a, false, 0));
    EXPECT_TRUE(d.AddArticle(nullptr, &group, &a, false, 2));
    a.lines = -1;   // not from the overview: not looked up
    EXPECT_TRUE(d.AddArticle(nullptr, &group, &a, true, 0));
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(queue.GetXover(0), 0);
    EXPECT_EQ(queue.GetXover(1), 1);
    EXPECT_FALSE(d.AddArticle(nullptr, &group, nullptr, false, 0));
    SetMsgIdSkip(0);
}

TEST_F(DownloaderTest, UnwantedArticlesAreRejectedWithTheirReasons)
{
    AddTimeStampedFileToGlobalHistoryList("old.bin", false);
    session.existingParts.insert("have.bin.2.5");
    session.existingOutputs.insert("done.bin");
    SetOverwriteOption(2);
    SetFilterMultipartsOption(0);
    struct Case {
        std::string subject;
        int purpose;
        bool started;
        std::string line;
    } cases[] = {
        {"\"old.bin\" yEnc (1/3)", 0, false, "File \"old.bin\" rejected.  Found in history file."},
        {"\"have.bin\" yEnc (2/5)", 0, false,
         "File \"have.bin\" part 2 of 5 rejected.  It already exists in the Parts folder."},
        {"\"done.bin\" yEnc (1/2)", 0, false, "File \"done.bin\" rejected.  It already exists in the download folder."},
        {"\"old.bin\" yEnc (1/3)", 1, true, "Downloading filename \"old.bin\" part 1 of 3."},
        {"\"old.bin\" yEnc (2/3)", 2, true, "Downloading filename \"old.bin\" part 2 of 3."},
    };
    for (const Case& c : cases) {
        CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
        uint32_t id = Queue(c.subject, c.purpose);
        EXPECT_EQ(d.DGA(id, 0), c.started) << c.subject;
        EXPECT_TRUE(user.Has(c.line)) << c.line;
        EXPECT_EQ(queue.IdToPos(id) >= 0, c.started);
        d.StopAll();
        queue.RemoveAll(false);
    }
    SetOverwriteOption(1);
    SetFilterMultipartsOption(1);
    CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
    EXPECT_FALSE(d.DGA(Queue("\"multi.bin\" (1/4)"), 0));
    EXPECT_TRUE(user.Has("File \"multi.bin\" rejected because it has more than one part."));
    SetFilterMultipartsOption(0);
    // Unknown ids and bad slot indexes start nothing.
    EXPECT_FALSE(d.DGA(999, 0));
    uint32_t id = Queue("x (1/2)");
    EXPECT_FALSE(d.DGA(id, 32));
    EXPECT_EQ(queue.IdToPos(id), -1);   // failed dispatch: removed
}

TEST_F(DownloaderTest, PartFileNamesStayInsideThePartsFolder)
{
    struct Case {
        std::string subject;
        bool temp;
    } cases[] = {
        {"\"photo.jpg\" yEnc (1/1)", true},                 // single part: always a temporary name
        {"photo.jpg", true},
        {"\"..\\..\\win.ini\" yEnc (1/2)", false},
        {"\"C:\\Windows\\evil.dll\" yEnc (1/2)", false},
        {"\"file.txt:stream\" yEnc (1/2)", false},
        {"\"CON\" yEnc (1/2)", false},
        {"\"NUL.txt\" yEnc (1/2)", false},
        {"\"../../etc/passwd\" yEnc (1/2)", false},
        {"\"\\\\server\\share\\x.bin\" yEnc (1/2)", false},
    };
    for (const Case& c : cases) {
        CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
        int temps = session.temps;
        ASSERT_TRUE(d.DGA(Queue(c.subject), 0)) << c.subject;
        std::string file = d.GetSlot(0)->Connection().GetOutputFile();
        d.StopAll();
        queue.RemoveAll(false);
        ASSERT_EQ(file.compare(0, parts.Path().size() + 1, parts.Path() + "\\"), 0) << file;
        std::string name = file.substr(parts.Path().size() + 1);
        EXPECT_EQ(name.find_first_of("\\/:"), std::string::npos) << c.subject << " -> " << name;
        std::string upper;
        for (char ch : name.substr(0, 4))
            upper += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(upper, "CON.") << name;
        EXPECT_NE(upper, "NUL.") << name;
        if (c.temp) {
            EXPECT_GT(session.temps, temps);
            EXPECT_EQ(name.compare(0, 6, "pwtemp"), 0) << name;
        }
    }
}

// A counter with a total of 0 or past INT_MAX counts no parts: the set check would find
// such a set complete at once and decode the one part alone. The article is fetched as a
// post of its own instead.
TEST_F(DownloaderTest, CountersWithoutAUsableTotalAreNoCounters)
{
    for (const char* subject : {"\"zero.bin\" yEnc (0/0)", "\"huge.bin\" yEnc (1/3000000000)",
                                "\"wrap.bin\" yEnc (7/4294967295)"}) {
        CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
        ASSERT_TRUE(d.DGA(Queue(subject), 0)) << subject;
        std::string file = d.GetSlot(0)->Connection().GetOutputFile();
        d.StopAll();
        queue.RemoveAll(false);
        EXPECT_NE(file.find("pwtemp"), std::string::npos) << subject << " -> " << file;
        ASSERT_FALSE(user.Lines().empty());
        EXPECT_NE(user.Lines().back().find("part 1 of 1."), std::string::npos) << user.Lines().back();
    }
}

TEST_F(DownloaderTest, NzbItemsAreFetchedByTheirKeyAndLogTheirId)
{
    CDownloader d(1, &queue, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &user.log, &session);
    CArticleInfo a;
    std::string key = MakeArticleKey("\"set.bin\" yEnc (1/3)", "alt.x", "f?PART=0:9!n@nserv", 2, 3);
    a.SetSubject(key.c_str());
    queue.Add(&a, nullptr, nullptr, ArticleNumber::Max(), nullptr, 0, 0, 0, false, 0, false);
    ASSERT_TRUE(d.DGA(queue.GetLastId(), 0));
    EXPECT_TRUE(user.Has("Downloading filename \"set.bin\" part 2 of 3.  <f?PART=0:9!n@nserv> in alt.x from 127.0.0.1"));
    EXPECT_EQ(d.GetSlot(0)->Connection().GetMessageId(), "f?PART=0:9!n@nserv");
    EXPECT_EQ(queue.GetState(0), 1);
    ASSERT_NE(d.FindSlotInfo(queue.GetLastId()), nullptr);
    std::vector<const TransferProgress*> active;
    EXPECT_TRUE(d.CollectActiveIds(active));
    EXPECT_EQ(d.GetBusySlotCount(), 1);
    d.StopId(queue.GetLastId());
    EXPECT_EQ(queue.GetState(0), 0);   // a stopped article is available again
    EXPECT_EQ(d.GetBusySlotCount(), 0);
}

// A job that ends before it reaches the article (a server the list does not know, a user
// name the server refuses) says nothing about the article: it stays queued and available,
// and the downloader stops instead of failing the whole queue one article after another.
TEST_F(DownloaderTest, ConnectionRefusalsKeepTheQueue)
{
    struct NoServers : NNTPServerLookup {
        int GetServerInt(const char*, const char*, int def) override { return def; }
        std::string GetServerString(const char*, const char*, const char* def) override { return def; }
        bool IsKnownServer(const char*) override { return false; }
    } noServers;
    // The list the test started with (every server known): the second pass needs it back.
    NNTPServerLookup* const published = g_NNTPServerLookup;
    for (bool unknownServer : {true, false}) {
        nntptest::ScriptServer server;
        CGroupList groups;
        groups.m_server = "127.0.0.1";
        groups.m_port = static_cast<uint32_t>(server.Port());
        groups.m_user = "someone";
        if (unknownServer)
            g_NNTPServerLookup = &noServers;
        {
            CDownloader d(1, &queue, nullptr, nullptr, nullptr, &Done, reinterpret_cast<uintptr_t>(&finished), 0,
                          &groups, nullptr, 0, &user.log, &session);
            Queue("\"kept.bin\" yEnc (1/2)");
            Queue("\"kept.bin\" yEnc (2/2)");
            d.Go();
            if (!unknownServer) {
                ASSERT_TRUE(server.GreetReader());
                EXPECT_EQ(server.Command(), "GROUP alt.binaries.test");
                server.Send("480 logon first\r\n");
                EXPECT_EQ(server.Command(), "AUTHINFO USER someone");
                server.Send("481 no such user\r\n");
            }
            nntptest::PumpTicking([&] { return queue.GetCount() < 2 || d.GetBusySlotCount() == 0; }, 5000);
            pwtest::PumpFor(300);   // any note still on its way, and the next fill it starts
            EXPECT_EQ(queue.GetCount(), 2) << unknownServer;
            for (int i = 0; i < queue.GetCount(); ++i)
                EXPECT_EQ(queue.GetState(i), 0) << unknownServer;
            EXPECT_FALSE(user.Has("failed")) << unknownServer;
            d.StopAll();
        }
        g_NNTPServerLookup = published;
        queue.RemoveAll(false);
    }
}

// A password the server refuses (481) ends the job for good: the downloads stop with one
// line and every article stays available, instead of a new connection for the next article
// at once, refused again, in a tight loop.
TEST_F(DownloaderTest, ARefusedPasswordStopsTheDownloadsWithOneLine)
{
    nntptest::ScriptServer server;
    CGroupList groups;
    groups.m_server = "127.0.0.1";
    groups.m_port = static_cast<uint32_t>(server.Port());
    groups.m_user = "someone";
    groups.m_password = "wrong";
    SetRejectDelay(0);
    CDownloader d(1, &queue, nullptr, nullptr, nullptr, &Done, reinterpret_cast<uintptr_t>(&finished), 0, &groups,
                  nullptr, 0, &user.log, &session);
    Queue("\"kept.bin\" yEnc (1/2)");
    Queue("\"kept.bin\" yEnc (2/2)");
    d.Go();
    ASSERT_TRUE(server.GreetReader());
    EXPECT_EQ(server.Command(), "GROUP alt.binaries.test");
    server.Send("480 logon first\r\n");
    EXPECT_EQ(server.Command(), "AUTHINFO USER someone");
    server.Send("381 password please\r\n");
    EXPECT_EQ(server.Command(), "AUTHINFO PASS wrong");
    server.Send("481 wrong password\r\n");
    // No ticks: the stop comes from the reply itself.
    ASSERT_TRUE(pwtest::PumpUntil([&] { return user.Has("Downloads stopped."); }, 15000));
    pwtest::PumpFor(300);   // any note still on its way, and the next fill it would start
    EXPECT_EQ(d.GetBusySlotCount(), 0);
    ASSERT_EQ(queue.GetCount(), 2);
    for (int i = 0; i < queue.GetCount(); ++i)
        EXPECT_EQ(queue.GetState(i), 0);
    int stops = 0;
    for (const std::string& line : user.Lines())
        stops += line.find("Downloads stopped.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(user.Has("failed"));
    d.StopAll();
    queue.RemoveAll(false);
}

// A server that turns the connection away for now (a greeting of 400 with "dynadjust") is
// asked again only after the reject delay, counted in the connections' ticks; the article
// stays with its slot meanwhile.
TEST_F(DownloaderTest, ARefusingServerIsAskedAgainOnlyAfterTheRejectDelay)
{
    nntptest::ScriptServer server;
    CGroupList groups;
    groups.m_server = "127.0.0.1";
    groups.m_port = static_cast<uint32_t>(server.Port());
    SetRejectDelay(2);
    gSwitches.dynAdjust = 1;
    {
        CDownloader d(1, &queue, nullptr, nullptr, nullptr, &Done, reinterpret_cast<uintptr_t>(&finished), 0,
                      &groups, nullptr, 0, &user.log, &session);
        Queue("\"wait.bin\" yEnc (1/2)");
        Queue("\"wait.bin\" yEnc (2/2)");
        d.Go();
        ASSERT_TRUE(server.Accept());
        server.Send("400 too many connections\r\n");
        CPWNNTP& c = d.GetSlot(0)->Connection();
        // No ticks: the refusal starts the wait, and nothing connects meanwhile.
        ASSERT_TRUE(pwtest::PumpUntil([&] { return c.IsDelayActive(); }, 15000));
        EXPECT_EQ(c.GetDelaySeconds(), 2);
        EXPECT_EQ(d.GetBusySlotCount(), 1);
        EXPECT_EQ(queue.GetState(0), 1);
        CPWNNTP::OnTickAll();
        EXPECT_TRUE(c.IsDelayActive());
        EXPECT_EQ(queue.GetState(0), 1);
        CPWNNTP::OnTickAll();
        // The delay is over: the article is available again and the next attempt connects.
        ASSERT_TRUE(server.Accept());
        EXPECT_EQ(queue.GetCount(), 2);
        EXPECT_FALSE(user.Has("failed"));
        d.StopAll();
    }
    gSwitches.dynAdjust = 0;
    SetRejectDelay(0);
    queue.RemoveAll(false);
}

} // namespace
