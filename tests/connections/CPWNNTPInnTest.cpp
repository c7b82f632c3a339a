// The news connection against the private INN2 server: greeting in transit mode, MODE
// READER, GROUP with its numbers, a group that needs a login, a wrong password refused,
// an idle connection reused, a connection to another server, and TLS.
#include <gtest/gtest.h>

#include "connections/NNTPScript.h"
#include "connections/OpenSSLLoader.h"
#include "foundation/settings/Config.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <cstdlib>
#include <string>

using nntptest::JobEnd;
using nntptest::PumpTicking;

namespace {

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

// Answers RequiresSSL for one host, as the engine's server list would.
class TlsLookup : public NNTPServerLookup {
public:
    int GetServerInt(const char* server, const char* key, int def) override
    {
        if (_stricmp(server, "localhost") == 0 && strcmp(key, "RequiresSSL") == 0)
            return 1;
        return def;
    }
    std::string GetServerString(const char*, const char*, const char* def) override
    {
        return def ? def : "";
    }
};

// The GROUP reply for the group, asked over a blocking socket of the test's own.
std::string RawGroupReply(int port, const std::string& group)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        auto line = [&] {
            std::string l;
            char c;
            while (recv(s, &c, 1, 0) == 1) {
                l += c;
                if (c == '\n')
                    break;
            }
            return l;
        };
        auto command = [&](const std::string& cmd) {
            std::string t = cmd + "\r\n";
            send(s, t.data(), static_cast<int>(t.size()), 0);
            return line();
        };
        line();
        command("MODE READER");
        reply = command("GROUP " + group);
        command("QUIT");
    }
    closesocket(s);
    return reply;
}

// The first bytes a server sends in clear, up to its first line end (1 s at most).
std::string RawFirstLine(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string line;
    DWORD timeout = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char c;
        while (line.size() < 200 && recv(s, &c, 1, 0) == 1 && c != '\n')
            line += c;
    }
    closesocket(s);
    return line;
}

class NNTPInn : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        JobEnd::count = 0;
        ASSERT_GT(pwtest::InnPort("port"), 0);
    }
    void TearDown() override { g_NNTPServerLookup = nullptr; }
    bool Run(Conn& c, const char* host, int port, const char* group, const char* user = "",
             const char* pass = "")
    {
        int before = JobEnd::count;
        c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdSelectGroup1, host, port, user, pass, group,
                   JobEnd::Callback, 0, 0);
        bool ended = PumpTicking([&] { return JobEnd::count > before; }, 30000);
        c.CloseHandle();
        return ended;
    }
};

} // namespace

TEST_F(NNTPInn, GreetingModeReaderGroupAndIdleReuse)
{
    int port = pwtest::InnPort("port");
    Conn c;
    ASSERT_TRUE(Run(c, "127.0.0.1", port, "pellwick.test"));
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetGreeting().substr(0, 3), "200");
    EXPECT_NE(c.GetGreeting().find("transit"), std::string::npos);

    // The numbers are those the server gives any reader.
    std::string raw = RawGroupReply(port, "pellwick.test");
    ASSERT_EQ(raw.substr(0, 4), "211 ");
    unsigned long long count = 0, first = 0, last = 0;
    ASSERT_EQ(sscanf(raw.c_str(), "211 %llu %llu %llu", &count, &first, &last), 3);
    EXPECT_GE(count, 3u);
    EXPECT_EQ(c.GetGroupCount(), ArticleNumber(count));
    EXPECT_EQ(c.GetGroupFirst(), ArticleNumber(first));
    EXPECT_EQ(c.GetGroupLast(), ArticleNumber(last));

    // Idle on the same server: the next job reuses the socket.
    SOCKET s = c.GetSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(Run(c, "127.0.0.1", port, "pellwick.test.empty"));
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetSocket(), s);
    EXPECT_EQ(c.GetSelectedGroup(), "pellwick.test.empty");
    EXPECT_EQ(c.GetGroupCount(), ArticleNumber(0));

    // Another server name: the idle connection is closed and a new one made there.
    ASSERT_TRUE(Run(c, "LocalHost", port, "pellwick.test"));
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetConnectedServerName(), "localhost");
    EXPECT_EQ(c.GetGroupLast(), ArticleNumber(last));

    // A group the server does not carry fails the job; the connection stays idle.
    ASSERT_TRUE(Run(c, "LocalHost", port, "pellwick.no.such.group"));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
}

TEST_F(NNTPInn, GroupThatNeedsLoginAndWrongPassword)
{
    int port = pwtest::InnPort("auth_port");
    ASSERT_GT(port, 0);
    std::string password = pwtest::InnPassword();
    {
        Conn c;
        ASSERT_TRUE(Run(c, "127.0.0.1", port, "pellwick.test", "tester", password.c_str()));
        EXPECT_EQ(c.GetLastResult(), 0);
        EXPECT_EQ(c.GetPasswordsSent(), 1);
        EXPECT_EQ(c.GetSelectedGroup(), "pellwick.test");
        EXPECT_LE(ArticleNumber(3), c.GetGroupCount());
        EXPECT_FALSE(c.IsRefused());
    }
    {
        Conn c;
        ASSERT_TRUE(Run(c, "127.0.0.1", port, "pellwick.test", "tester", "not-the-password"));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_TRUE(c.IsRefused());
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
    }
}

TEST_F(NNTPInn, TlsServerFromTheServerList)
{
    int port = pwtest::InnPort("tls_port");
    ASSERT_GT(port, 0);
    // The fixture's TLS reader answers in clear ("400 Error initializing TLS") when its
    // own TLS set-up failed; that is the server's fault, not the connection's.
    std::string probe = RawFirstLine(port);
    if (probe.compare(0, 3, "400") == 0)
        GTEST_SKIP() << "the TLS news server did not start TLS: " << probe;
    ASSERT_TRUE(SetSSLCAFile(pwtest::InnCaFile()));
    TlsLookup lookup;
    g_NNTPServerLookup = &lookup;
    Conn c;
    ASSERT_TRUE(Run(c, "localhost", port, "pellwick.test"));
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_TRUE(c.IsTLS());
    EXPECT_LE(ArticleNumber(3), c.GetGroupCount());
}
