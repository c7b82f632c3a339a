// The engine's server list read from the settings file: element-to-key mapping, exact
// case-insensitive lookups, inheritance from the program-wide settings, reloads, rejected
// elements, and lookups from another thread while the list is reloaded.
#include <gtest/gtest.h>

#include "engine/Job.h"
#include "engine/Queue.h"
#include "engine/ServerManager.h"
#include "foundation/Globals.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlParser.h"
#include "support/MessagePump.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ServerXml(const std::string& name, const std::string& extra = "")
{
    return "<Server><Name>" + name + "</Name><Address>" + name + "</Address>" + extra + "</Server>";
}

class ServerList : public testing::Test {
protected:
    void SetUp() override
    {
        manager.m_Settings.SetParent(&engine);
        engine.SetParent(&gSettings);
        RECT r = {0, 0, 0, 0};
        ASSERT_NE(manager.Create(PW_BASEWND_CLASS, "", 0, r, nullptr, nullptr), nullptr);
    }
    void TearDown() override
    {
        gSettings.values.erase("PWTestGlobalKey");
    }
    bool Load(const std::string& servers)
    {
        XmlDocument doc;
        XmlParser parser;
        std::string text = "<Settings><Servers><NNTP>" + servers + "</NNTP></Servers></Settings>";
        if (!parser.Parse(&doc, text.c_str()))
            return false;
        return manager.LoadServers(&doc);
    }
    Settings engine;
    ServerManager manager;
};

} // namespace

TEST_F(ServerList, ElementsMapToKeysAndPortFallsBack)
{
    ASSERT_TRUE(Load(ServerXml("news.example.com",
                               "<Port>563</Port><Username>bob</Username><Password>xyz</Password>"
                               "<RequiresSSL>1</RequiresSSL><Timeout>30</Timeout>") +
                     ServerXml("plain.example.com", "<Port>119abc</Port>") +
                     ServerXml("letters.example.com", "<Port>abc</Port>") +
                     "<Other><Name>other.example.com</Name></Other>"));
    EXPECT_EQ(manager.GetServerList()->GetCount(), 4);
    EXPECT_EQ(manager.GetServerInt("news.example.com", "news_port", 119), 563);
    EXPECT_EQ(manager.GetServerInt("news.example.com", "RequiresSSL", 0), 1);
    EXPECT_EQ(manager.GetServerInt("news.example.com", "ServerTimeout", 60), 30);
    EXPECT_EQ(manager.GetServerString("news.example.com", "username", ""), "bob");
    EXPECT_EQ(manager.GetServerString("news.example.com", "NNTPp", ""), "xyz");
    EXPECT_EQ(manager.GetServerString("news.example.com", "news_server", ""), "news.example.com");
    EXPECT_EQ(manager.GetServerInt("plain.example.com", "news_port", 119), 119);
    EXPECT_EQ(manager.GetServerInt("letters.example.com", "news_port", 119), 0);
    // A child of another name is a server all the same; its missing port is stored empty,
    // which the settings store answers with the caller's default.
    EXPECT_EQ(manager.GetServerInt("other.example.com", "news_port", 119), 119);
    NNTPServer* s = manager.FindServer("other.example.com");
    ASSERT_NE(s, nullptr);
    std::string port;
    EXPECT_TRUE(s->m_Settings.Find("news_port", port));
    EXPECT_EQ(port, "");
    EXPECT_EQ(s->m_Settings.values.size(), static_cast<size_t>(kServerElementKeyCount));
    s->Release();
}

TEST_F(ServerList, LookupIsExactAndIgnoresCase)
{
    ASSERT_TRUE(Load(ServerXml("news2", "<Port>2</Port>") + ServerXml("news", "<Port>1</Port>") +
                     ServerXml("News.Example.COM", "<RequiresSSL>1</RequiresSSL>")));
    struct Case {
        const char* asked;
        int port;   // -1: not found (the caller's default)
    };
    const Case cases[] = {
        {"news", 1}, {"news2", 2}, {"NEWS", 1}, {"News2", 2},
        {"new", -1}, {"news23", -1}, {"", -1}, {"news ", -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(manager.GetServerInt(k.asked, "news_port", -1), k.port) << k.asked;
    EXPECT_EQ(manager.FindServer(nullptr), nullptr);
    // A connection keeps its host name in lower case: it still finds the TLS setting.
    EXPECT_EQ(manager.GetServerInt("news.example.com", "RequiresSSL", 0), 1);
    EXPECT_EQ(manager.GetServerString("nothere", "username", "dflt"), "dflt");
}

TEST_F(ServerList, OtherKeysInheritFromTheProgramWideSettings)
{
    ASSERT_TRUE(Load(ServerXml("a.example")));
    gSettings.Set("PWTestGlobalKey", "17");
    EXPECT_EQ(manager.GetServerInt("a.example", "PWTestGlobalKey", 5), 17);
    engine.Set("PWTestGlobalKey", "18");
    EXPECT_EQ(manager.GetServerInt("a.example", "PWTestGlobalKey", 5), 18);
    manager.m_Settings.Set("PWTestGlobalKey", "19");
    EXPECT_EQ(manager.GetServerInt("a.example", "PWTestGlobalKey", 5), 19);
    EXPECT_EQ(manager.GetServerInt("a.example", "PWTestNoSuchKey", 5), 5);
}

TEST_F(ServerList, ReloadUpdatesKeepsAndRejects)
{
    // Two elements of one name leave one server with the later values; an empty name is
    // rejected; the rest loads.
    ASSERT_TRUE(Load(ServerXml("dup", "<Port>1</Port>") + ServerXml("dup", "<Port>2</Port>") +
                     ServerXml("") + "<Server><Address>x</Address></Server>" + ServerXml("gone")));
    EXPECT_EQ(manager.GetServerList()->GetCount(), 2);
    EXPECT_EQ(manager.GetServerInt("dup", "news_port", 0), 2);
    // A server missing from the file stays; a changed one is updated in place.
    ASSERT_TRUE(Load(ServerXml("dup", "<Port>3</Port>")));
    EXPECT_EQ(manager.GetServerList()->GetCount(), 2);
    EXPECT_EQ(manager.GetServerInt("dup", "news_port", 0), 3);
    EXPECT_EQ(manager.GetServerString("gone", "news_server", ""), "gone");
    // No server list in the file: created in memory, nothing added, success.
    XmlDocument empty;
    EXPECT_TRUE(manager.LoadServers(&empty));
    EXPECT_EQ(manager.GetServerList()->GetCount(), 2);
    EXPECT_EQ(SendMessageA(manager.GetHwnd(), PW_SM_CREATESERVER, 0, 0), 0);
}

TEST_F(ServerList, FoundServerOutlivesTheList)
{
    ServerManager* m = new ServerManager;
    Settings s;
    s.Set("Name", "held");
    EXPECT_EQ(m->OnCreateServer(&s), 1);
    NNTPServer* held = m->FindServer("held");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetRefCount(), 2);
    delete m;
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->GetName(), "held");
    EXPECT_EQ(held->Release(), 0);
}

TEST_F(ServerList, LookupsFromAnotherThreadDuringReloads)
{
    ASSERT_TRUE(Load(ServerXml("busy", "<Port>1</Port>")));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            int port = manager.GetServerInt("BUSY", "news_port", -1);
            if (port != 1 && port != 2)
                ++bad;
            ++reads;
        }
    });
    // The reader must be running before the reloads start, and the reloads go on
    // until it has looked up often enough to overlap them, however the threads
    // are scheduled.
    while (reads == 0)
        std::this_thread::yield();
    for (int i = 0; i < 200 || (reads < 500 && i < 100000); ++i)
        ASSERT_TRUE(Load(ServerXml("busy", i % 2 ? "<Port>1</Port>" : "<Port>2</Port>") +
                         ServerXml("extra" + std::to_string(i % 5))));
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 0);
}

namespace {

// A manager that records the results of the queue's notices it handles.
class WatchedManager : public ServerManager {
public:
    LRESULT WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) override
    {
        LRESULT result = ServerManager::WindowProc(h, msg, w, l);
        if (msg == PW_SM_QUEUENOTIFICATION)
            handled.push_back(result);
        return result;
    }
    std::vector<LRESULT> handled;
};

bool Load(ServerManager& manager, const std::string& servers)
{
    XmlDocument doc;
    XmlParser parser;
    std::string text = "<Settings><Servers><NNTP>" + servers + "</NNTP></Servers></Settings>";
    return parser.Parse(&doc, text.c_str()) && manager.LoadServers(&doc);
}

Job* QueuedJob(uint32_t type)
{
    Job* job = new JobDecode("set", 3, "p", "d", "", "", 0, false, false, 0);
    job->SetType(type);
    job->AddRef();   // the queue's reference
    return job;
}

} // namespace

TEST(ServerManagerQueue, ListensToTheQueueAndTakesNoJob)
{
    const RECT r = {0, 0, 0, 0};
    Queue queue;
    ASSERT_NE(queue.Create(PW_BASEWND_CLASS, "", 0, r, nullptr, nullptr), nullptr);
    WatchedManager manager;
    ASSERT_NE(manager.Create(PW_BASEWND_CLASS, "", 0, r, nullptr, nullptr), nullptr);

    // Without a queue a notice does nothing.
    EXPECT_EQ(SendMessageA(manager.GetHwnd(), PW_SM_QUEUENOTIFICATION, kQueueJobsAvailable, 0), 0);

    EXPECT_EQ(SendMessageA(manager.GetHwnd(), PW_SM_SETQUEUE, 0, reinterpret_cast<LPARAM>(&queue)), 0);
    {
        CriticalSectionLock hold(queue.Lock);
        auto it = queue.Listeners.find(kListenerServerManager);
        ASSERT_NE(it, queue.Listeners.end());
        EXPECT_EQ(it->second.Window, manager.GetHwnd());
        EXPECT_EQ(it->second.Message, static_cast<UINT>(PW_SM_QUEUENOTIFICATION));
    }
    // Other notice codes are not handled.
    EXPECT_EQ(SendMessageA(manager.GetHwnd(), PW_SM_QUEUENOTIFICATION, 2, 0), 0);

    // Added jobs bring the queue's notice; the manager handles it and leaves every job,
    // a decode job and one of a server's type alike, where it was.
    ASSERT_TRUE(Load(manager, "<Server><Name>a</Name></Server><Server><Name>b</Name></Server>"));
    Job* decode = QueuedJob(kJobTypeDecode);
    Job* server = QueuedJob(1);
    queue.AddJob(decode, false);
    queue.AddJob(server, false);
    manager.handled.clear();
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !manager.handled.empty(); }));
    pwtest::PumpFor(50);
    for (LRESULT result : manager.handled)
        EXPECT_EQ(result, 1);
    CriticalSectionLock hold(queue.Lock);
    EXPECT_EQ(queue.GetCount(), 2u);
    EXPECT_EQ(decode->State, static_cast<uint32_t>(kJobQueued));
    EXPECT_EQ(server->State, static_cast<uint32_t>(kJobQueued));
}
