// The news connection against a scripted server on 127.0.0.1: greeting, MODE READER,
// GROUP with its numbers, logon, the line reader's limits, time-outs, delays and the
// retry rules; and the step engine's own rules.
#include <gtest/gtest.h>

#include "connections/NNTPScript.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "connections/OpenSSLLoader.h"
#include "foundation/Log.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"
#include "support/TlsServers.h"
#include "support/PlainServerList.h"

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

class Conn : public CPWNNTP {
public:
    explicit Conn(CListLog* statusLog = nullptr) : CPWNNTP(nullptr, nullptr, nullptr, statusLog) {}
    using CPWNNTP::m_EndPos;
    using CPWNNTP::m_ReadPos;
    // Every byte the pending-send buffer still holds, in use or not.
    std::string PendingBufferBytes() const
    {
        return std::string(m_PendingSend.text.data(), m_PendingSend.text.capacity());
    }
    bool HasBuffered() const { return m_ReadPos < m_EndPos; }
};

class NNTPScripted : public testing::Test {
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
    }
    // Starts a job that selects the group (or only gets idle when group is null).
    void StartGroupJob(Conn& c, const char* group, const char* user = "", const char* pass = "")
    {
        c.StartJob(CPWNNTP::JobHeaders, group ? CPWNNTP::cmdSelectGroup1 : CPWNNTP::cmdGetToIdle,
                   "127.0.0.1", server.Port(), user, pass, group ? group : "", JobEnd::Callback, 7, 0);
    }
    // Accepts, greets and answers MODE READER.
    void Greet(const std::string& greeting = "200 scripted server ready\r\n")
    {
        ASSERT_TRUE(server.Accept());
        server.Send(greeting);
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("200 reader\r\n");
    }
    bool JobEnded(int count = 1)
    {
        return PumpTicking([&] { return JobEnd::count >= count; });
    }
    ScriptServer server;
};

} // namespace

TEST_F(NNTPScripted, GreetingModeReaderAndGroupNumbers)
{
    Conn c;
    StartGroupJob(c, "pellwick.test");
    Greet();
    ASSERT_EQ(server.Command(), "GROUP pellwick.test");
    server.Send("211 1234 1000 2233 pellwick.test\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(JobEnd::value1, 7u);
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(c.GetGroupCount(), ArticleNumber(1234));
    EXPECT_EQ(c.GetGroupFirst(), ArticleNumber(1000));
    EXPECT_EQ(c.GetGroupLast(), ArticleNumber(2233));
    EXPECT_EQ(c.GetSelectedGroup(), "pellwick.test");
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    EXPECT_EQ(c.GetConnectedServerName(), "127.0.0.1");
    EXPECT_EQ(c.GetGreeting(), "200 scripted server ready\r\n");

    // Idle on the same server: closing the job keeps the socket, and the next job on the
    // same group sends nothing at all.
    SOCKET s = c.GetSocket();
    c.CloseHandle();
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    EXPECT_EQ(c.GetSocket(), s);
    StartGroupJob(c, "pellwick.test");
    ASSERT_TRUE(JobEnded(2));
    pwtest::PumpFor(200);
    EXPECT_EQ(server.Pending(), "");
    // Another group on the idle connection: only GROUP.
    c.CloseHandle();
    StartGroupJob(c, "pellwick.test.empty");
    ASSERT_EQ(server.Command(), "GROUP pellwick.test.empty");
    server.Send("211 0 1 0 pellwick.test.empty\r\n");
    ASSERT_TRUE(JobEnded(3));
    EXPECT_EQ(c.GetSocket(), s);
}

TEST_F(NNTPScripted, GreetingVariants)
{
    // An Earthlink greeting (any case) skips MODE READER; an error to MODE READER is
    // accepted and the connection goes on.
    {
        Conn c;
        StartGroupJob(c, "a.b");
        ASSERT_TRUE(server.Accept());
        server.Send("200 EARTHLINK news ready\r\n");
        ASSERT_EQ(server.Command(), "GROUP a.b");
        server.Send("211 3 1 3 a.b\r\n");
        ASSERT_TRUE(JobEnded(1));
        EXPECT_EQ(c.GetLastResult(), 0);
        server.Close();
    }
    {
        Conn c;
        StartGroupJob(c, "a.b");
        ASSERT_TRUE(server.Accept());
        server.Send("201 no posting\r\n");
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("500 what?\r\n");
        ASSERT_EQ(server.Command(), "GROUP a.b");
        server.Send("411 no such group\r\n");
        ASSERT_TRUE(JobEnded(2));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetSelectedGroup(), CPWNNTP::kInvalidGroup);
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    }
}

TEST_F(NNTPScripted, RefusedGreetingRetriesAfterRejectDelay)
{
    Conn c;
    StartGroupJob(c, nullptr);
    ASSERT_TRUE(server.Accept());
    server.Send("502 too many connections\r\n");
    // The client closes and, after the reject delay, connects again.
    ASSERT_TRUE(PumpTicking([&] { return c.GetConnectionState() == CPWNNTP::StateClosed; }));
    server.Close();
    Greet();
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetGreeting(), "200 scripted server ready\r\n");
}

TEST_F(NNTPScripted, SilentServerTimesOutAndIsRetried)
{
    // A time-out below 4 seconds counts as 3: the wait ends after more than 3 seconds.
    SetServerTimeout(0);
    Conn c;
    StartGroupJob(c, nullptr);
    ASSERT_TRUE(server.Accept());
    DWORD start = GetTickCount();
    ASSERT_TRUE(PumpTicking([&] { return c.GetConnectionState() == CPWNNTP::StateClosed; }, 10000));
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 6000u);
    EXPECT_EQ(JobEnd::count, 0);   // a lost greeting is never a failure of the job
    server.Close();
    Greet();
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), 0);
}

TEST_F(NNTPScripted, ConnectThatFailsAtOnceIsOneFailurePerServerDelay)
{
    // A dotted address whose connect fails inside the call: one failure, then the server
    // delay, then the next attempt; never a failure reported twice running the retry at
    // once (which recursed until the stack ran out).
    pwtest::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    SetServerDelay(2);
    {
        Conn c;
        c.m_DebugOn = true;
        c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "255.255.255.255", 119, "", "", "",
                   JobEnd::Callback, 1, 0);
        auto failures = [&] {
            std::string log;
            pwtest::ReadFileBytes(logs / "log.txt", log);
            size_t n = 0;
            for (size_t at = 0; (at = log.find("Connection attempt failed", at)) != std::string::npos; ++at)
                ++n;
            return n;
        };
        const int depth = c.GetStackDepth();
        EXPECT_TRUE(c.IsDelayActive());
        EXPECT_EQ(failures(), 1u);
        for (size_t attempt = 2; attempt <= 4; ++attempt) {
            c.OnTick();
            EXPECT_EQ(failures(), attempt - 1) << "before the delay ended";
            c.OnTick();
            EXPECT_EQ(failures(), attempt);
            EXPECT_TRUE(c.IsDelayActive());
            EXPECT_EQ(c.GetStackDepth(), depth);
        }
        EXPECT_EQ(JobEnd::count, 0);   // the job keeps trying
        c.CloseHandle();
    }
    SetLogFolder("");
}

TEST_F(NNTPScripted, LostGroupReplyClosesAndSelectsAgain)
{
    Conn c;
    StartGroupJob(c, "a.b");
    Greet();
    ASSERT_EQ(server.Command(), "GROUP a.b");
    server.Close();   // the server goes away before answering
    Greet();
    ASSERT_EQ(server.Command(), "GROUP a.b");
    server.Send("211 1 5 5 a.b\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetGroupFirst(), ArticleNumber(5));
}

TEST_F(NNTPScripted, OutOfSynchReplyClosesTheConnection)
{
    Conn c;
    StartGroupJob(c, "a.b");
    Greet();
    ASSERT_EQ(server.Command(), "GROUP a.b");
    server.Send("hello there\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
    EXPECT_EQ(c.GetSocket(), INVALID_SOCKET);
}

struct LogonCase {
    const char* userReply;
    const char* passReply;   // null: no password expected
    bool accepted;
};

class NNTPLogon : public NNTPScripted, public testing::WithParamInterface<LogonCase> {};

TEST_P(NNTPLogon, GroupThatNeedsLogin)
{
    const LogonCase& lc = GetParam();
    Conn c;
    StartGroupJob(c, "a.b", "tester", "secret");
    Greet();
    ASSERT_EQ(server.Command(), "GROUP a.b");
    server.Send("480 authentication required\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
    server.Send(std::string(lc.userReply) + "\r\n");
    if (lc.passReply) {
        ASSERT_EQ(server.Command(), "AUTHINFO PASS secret");
        server.Send(std::string(lc.passReply) + "\r\n");
    }
    if (lc.accepted) {
        // After the logon the interrupted step runs again.
        ASSERT_EQ(server.Command(), "GROUP a.b");
        server.Send("211 2 1 2 a.b\r\n");
    }
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), lc.accepted ? 0 : 2);
    if (!lc.accepted) {
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_NE(c.GetSelectedGroup(), "a.b");
    } else {
        EXPECT_EQ(c.GetSelectedGroup(), "a.b");
        EXPECT_EQ(c.GetPasswordsSent(), 1);
    }
    if (lc.passReply && !lc.accepted) {
        EXPECT_TRUE(c.IsRefused());
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, NNTPLogon, testing::Values(
    LogonCase{"381 password please", "281 welcome", true},
    LogonCase{"281 already in", "250 fine", true},          // a 281 to USER still sends PASS
    LogonCase{"381 password please", "481 wrong", false},
    LogonCase{"381 password please", "482 rejected", false},
    LogonCase{"381 password please", "452 denied", false},
    LogonCase{"381 password please", "381 more?", false},   // only 2xx logs on
    LogonCase{"502 no such user", nullptr, false}));

TEST_F(NNTPScripted, ReadLineLimits)
{
    Conn c;
    StartGroupJob(c, nullptr);
    Greet();
    ASSERT_TRUE(JobEnded());
    c.CloseHandle();

    // The next line from either reader, however many reads it spans.
    auto next = [&](bool longReader, size_t* length) {
        const char* line = nullptr;
        EXPECT_TRUE(PumpTicking([&] {
            if (c.HasBuffered())
                line = longReader ? c.ReadLongLine(length) : c.ReadLine();
            return line != nullptr;
        }));
        return line;
    };
    struct Case {
        bool longReader;   // the reader of article text and overview lines
        std::string sent;
        std::string expected;
        bool cut;
    };
    const size_t longKeep = CPWNNTP::LongLineKeep;
    std::string a4091(4091, 'a'), b4092(4092, 'b'), c5000(5000, 'c'), d100k(100000, 'd');
    std::string e(longKeep + 7, 'e');
    std::string zeros("=y\0\0x", 5);
    const Case cases[] = {
        {false, a4091 + "\r\n", a4091 + "\r\n", false},
        {false, b4092 + "\r\n", b4092 + "\r", true},              // no room left for the LF
        {false, c5000 + "\r\n", c5000.substr(0, 4093), true},
        {false, "lone\n", "lone\r\n", false},
        {false, "\n", "\r\n", false},
        {true, c5000 + "\r\n", c5000 + "\r\n", false},
        {true, d100k + "\n", d100k + "\r\n", false},               // spans several reads
        {true, zeros + "\r\n", zeros + "\r\n", false},
        {true, "\r\n", "\r\n", false},
        {true, e + "\r\n", e.substr(0, longKeep), true},         // bounded all the same
        {true, "after\r\n", "after\r\n", false},
    };
    for (const Case& k : cases) {
        server.Send(k.sent);
        size_t length = 0;
        const char* line = next(k.longReader, &length);
        ASSERT_NE(line, nullptr) << k.expected.size();
        std::string got = k.longReader ? std::string(line, length) : std::string(line);
        EXPECT_EQ(got.size(), k.expected.size());
        EXPECT_TRUE(got == k.expected) << k.expected.size();
        EXPECT_EQ(c.WasLineCut(), k.cut) << k.expected.size();
    }

    // Bytes without a line end stay and are completed by the next read.
    for (bool longReader : {false, true}) {
        server.Send("211 part");
        ASSERT_TRUE(PumpTicking([&] { return c.HasBuffered(); }));
        EXPECT_EQ(longReader ? c.ReadLongLine() : c.ReadLine(), nullptr);
        server.Send("ial\r\n");
        EXPECT_STREQ(next(longReader, nullptr), "211 partial\r\n");
    }
}

TEST(NNTPEngine, StackAndInvalidCommands)
{
    Conn c;
    EXPECT_EQ(c.Pop(), 0);
    EXPECT_EQ(c.GetStackDepth(), 0);
    c.Push(5);
    c.Push(9);
    EXPECT_EQ(c.Pop(), 9);
    EXPECT_EQ(c.Pop(), 5);
    EXPECT_EQ(c.Pop(), 0);

    pwtest::MessageBoxRecorder boxes;
    EXPECT_FALSE(c.MetaCmd(38));
    EXPECT_FALSE(c.MetaCmd(66));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "CPWNNTP::MetaCmd - Invalid meta command");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick");
    // Inside a call the chain is abandoned with an empty stack.
    c.Push(44);
    c.MetaCall(70, 65);
    EXPECT_EQ(boxes.Count(), 4u);
    EXPECT_EQ(c.GetStackDepth(), 0);
    // Closing an idle-less connection leaves it closed.
    c.CloseHandle();
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
    EXPECT_FALSE(c.IsJobActive());
}

TEST(NNTPEngine, DelaysCountTicks)
{
    struct Case {
        int command;
        int serverDelay;
        int rejectDelay;
        int ticks;   // ticks until the chain resumes
    };
    const Case cases[] = {
        {CPWNNTP::cmdDelay, 0, 0, 1},
        {CPWNNTP::cmdDelay, 1, 0, 1},
        {CPWNNTP::cmdDelay, 3, 0, 3},
        {CPWNNTP::cmdRejectDelay57, 10, 0, 1},   // 0 resumes at the next tick
        {CPWNNTP::cmdRejectDelay58, 10, 2, 2},
        {CPWNNTP::cmdGenericDelay3, 10, 0, 3},
        {CPWNNTP::cmdBandwidthDelay, 10, 0, 1},
    };
    for (const Case& k : cases) {
        SetServerDelay(k.serverDelay);
        SetRejectDelay(k.rejectDelay);
        Conn c;
        c.Push(CPWNNTP::cmdNone);
        c.MetaCall(k.command, CPWNNTP::cmdNone);
        ASSERT_TRUE(c.IsDelayActive());
        int ticks = 0;
        while (c.IsDelayActive() && ticks < 20) {
            c.OnTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, k.ticks) << k.command << " " << k.serverDelay;
        EXPECT_EQ(c.GetStackDepth(), 0);
    }
}

namespace {

// The engine's server list as the connection sees it: values for one host name.
class OneServer : public NNTPServerLookup {
public:
    OneServer(const char* host, const char* key, int value) : m_Host(host), m_Key(key), m_Value(value) {}
    int GetServerInt(const char* server, const char* key, int def) override
    {
        return _stricmp(server, m_Host) == 0 && strcmp(key, m_Key) == 0 ? m_Value : def;
    }
    std::string GetServerString(const char*, const char*, const char* def) override
    {
        return def ? def : "";
    }
    bool IsKnownServer(const char* server) override { return _stricmp(server, m_Host) == 0; }

private:
    const char* m_Host;
    const char* m_Key;
    int m_Value;
};

struct LookupScope {
    explicit LookupScope(NNTPServerLookup* l) { g_NNTPServerLookup = l; }
    ~LookupScope() { g_NNTPServerLookup = nullptr; }
};

} // namespace

TEST_F(NNTPScripted, ForceAuthLogsOnRightAfterModeReader)
{
    OneServer lookup("127.0.0.1", "ForceAuth", 1);
    LookupScope scope(&lookup);
    Conn c;
    StartGroupJob(c, "a.b", "tester", "secret");
    Greet();
    ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS secret");
    server.Send("281 ok\r\n");
    ASSERT_EQ(server.Command(), "GROUP a.b");
    server.Send("211 1 1 1 a.b\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), 0);
    EXPECT_EQ(c.GetPasswordsSent(), 1);
    // The password was sent; no buffer it passed through keeps it.
    EXPECT_EQ(c.PendingBufferBytes().find("secret"), std::string::npos);
}

TEST_F(NNTPScripted, ServerThatRequiresTlsIsNeverSpokenToInClear)
{
    OneServer lookup("127.0.0.1", "RequiresSSL", 1);
    LookupScope scope(&lookup);
    Conn c;
    StartGroupJob(c, "a.b");
    ASSERT_TRUE(server.Accept());
    server.Send("200 plain server\r\n");
    // The client's first bytes are a TLS handshake record, and no command follows in clear.
    std::string sent;
    ASSERT_TRUE(PumpTicking([&] { return !(sent = server.Pending()).empty(); }));
    EXPECT_EQ(static_cast<unsigned char>(sent[0]), 0x16);
    pwtest::PumpFor(300);
    EXPECT_EQ(server.Pending().find("MODE READER"), std::string::npos);
    EXPECT_TRUE(c.IsTLS());
    c.CloseHandle();
}

namespace {

// A user log the connection writes its status lines into: a list view in a hidden frame.
class StatusList {
public:
    enum { kId = 1001 };
    StatusList()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        frame = CreateWindowExA(0, "STATIC", "status", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 580, 280, frame,
                               (HMENU)(INT_PTR)kId, GetModuleHandleA(nullptr), nullptr);
        g_UserLogOn = true;
        log.Attach(frame, kId, 1000);
    }
    ~StatusList() { DestroyWindow(frame); }
    std::string Text()
    {
        std::string all;
        const int n = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            char text[4096] = {};
            LVITEMA item = {};
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
            all += std::string(text) + "\n";
        }
        return all;
    }
    HWND frame = nullptr, list = nullptr;
    CListLog log;
};

} // namespace

TEST_F(NNTPScripted, RefusedCertificateIsReportedAtOnceAndEndsTheJob)
{
    SetSSLLibraryFolder("");
    ASSERT_TRUE(LoadSSLLibraries()) << GetSSLLoadError();
    ASSERT_TRUE(SetSSLCAFile(pwtest::TlsFixtureDir() + "\\ca.pem"));
    SetServerDelay(1);
    for (const char* server : {"selfsigned", "expired"}) {
        SCOPED_TRACE(server);
        const int port = pwtest::TlsServerPort(server);
        ASSERT_NE(port, 0);
        OneServer lookup("127.0.0.1", "RequiresSSL", 1);
        LookupScope scope(&lookup);
        StatusList status;
        const int before = JobEnd::count;
        Conn c(&status.log);
        c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "127.0.0.1", port, "", "", "", JobEnd::Callback, 1,
                   0);
        ASSERT_TRUE(JobEnded(before + 1));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_EQ(c.GetStackDepth(), 0);
        const std::string text = status.Text();
        EXPECT_NE(text.find("SSL connection to 127.0.0.1 failed. The server's certificate was rejected"),
                  std::string::npos)
            << text;
        // No second attempt follows.
        pwtest::PumpFor(300);
        for (int i = 0; i < 3; ++i)
            CPWNNTP::OnTickAll();
        EXPECT_EQ(JobEnd::count, before + 1);
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
        c.CloseHandle();
    }
    UnloadSSLLibraries();
}

TEST_F(NNTPScripted, ServerMissingFromTheListIsNeverConnectedTo)
{
    // Its TLS requirement cannot be known: no connection, in clear or otherwise, and the
    // job ends rather than trying again.
    // With no list published at all (no engine) nothing is known of any server either.
    OneServer lookup("news.elsewhere.invalid", "RequiresSSL", 1);
    for (NNTPServerLookup* list : {static_cast<NNTPServerLookup*>(&lookup), static_cast<NNTPServerLookup*>(nullptr)}) {
        LookupScope scope(list);
        StatusList status;
        Conn c(&status.log);
        int before = JobEnd::count;
        StartGroupJob(c, "a.b");
        ASSERT_TRUE(PumpTicking([&] { return JobEnd::count > before; })) << (list != nullptr);
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_FALSE(server.Accept(1000));
        EXPECT_NE(status.Text().find("Server \"127.0.0.1\" is not in the server list."), std::string::npos)
            << status.Text();
    }
}

TEST_F(NNTPScripted, LogonAskedByModeReaderAndPasswordSentOnlyTwice)
{
    Conn c;
    StartGroupJob(c, "a.b", "tester", "secret");
    ASSERT_TRUE(server.Accept());
    server.Send("200 hello\r\n");
    ASSERT_EQ(server.Command(), "MODE READER");
    server.Send("480 login first\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS secret");
    server.Send("281 ok\r\n");
    ASSERT_EQ(server.Command(), "GROUP a.b");
    // The server asks again: a second password is sent on this connection ...
    server.Send("480 again\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS secret");
    server.Send("281 ok\r\n");
    ASSERT_EQ(server.Command(), "GROUP a.b");
    // ... but never a third: the connection is closed and the job fails.
    server.Send("480 and again\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
    EXPECT_EQ(server.Pending().find("AUTHINFO"), std::string::npos);
}

TEST_F(NNTPScripted, WrongPasswordAskedByModeReaderEndsTheJob)
{
    struct Case {
        const char* userReply;
        const char* passReply;   // null: no password asked for
    } cases[] = {
        {"381 more", "481 wrong"},
        {"381 more", "482 rejected"},
        {"502 no such user", nullptr},
    };
    int jobs = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.userReply);
        Conn c;
        StartGroupJob(c, "a.b", "tester", "wrong");
        ASSERT_TRUE(server.Accept());
        server.Send("200 hello\r\n");
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("480 login first\r\n");
        ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
        server.Send(std::string(k.userReply) + "\r\n");
        if (k.passReply) {
            ASSERT_EQ(server.Command(), "AUTHINFO PASS wrong");
            server.Send(std::string(k.passReply) + "\r\n");
        }
        ASSERT_TRUE(JobEnded(++jobs));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_EQ(c.GetStackDepth(), 0);
        // No new connection follows (the reject delay of 0 would bring one at the next tick).
        server.Close();
        EXPECT_FALSE(server.Accept(2000));
        c.CloseHandle();
    }
}

namespace {

class SessionWindow : public BaseWnd {
public:
    LRESULT WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg >= PW_SESSION_AUTHFAILED && msg <= PW_SESSION_QNEXT) {
            received.push_back(msg);
            return 0;
        }
        return BaseWnd::WindowProc(h, msg, w, l);
    }
    std::vector<UINT> received;
};

} // namespace

TEST_F(NNTPScripted, DynamicAdjustmentHearsGreetingsAndEndsRefusedDownloads)
{
    SessionWindow session;
    RECT r = {0, 0, 0, 0};
    ASSERT_NE(session.Create(PW_BASEWND_CLASS, "", 0, r, nullptr, nullptr), nullptr);
    g_hSessionWnd = session.GetHwnd();
    int saved = gSwitches.dynAdjust;
    gSwitches.dynAdjust = 1;
    {
        Conn c;
        c.StartJob(CPWNNTP::JobArticle, CPWNNTP::cmdGetToIdle, "127.0.0.1", server.Port(), "", "", "",
                   JobEnd::Callback, 1, 0);
        ASSERT_TRUE(server.Accept());
        server.Send("502 busy\r\n");
        ASSERT_TRUE(JobEnded());   // a download connection gives up after the reject delay
        EXPECT_TRUE(c.IsRefused());
        ASSERT_EQ(session.received.size(), 1u);
        EXPECT_EQ(session.received[0], static_cast<UINT>(PW_SESSION_DYNMAXDOWN));
        c.CloseHandle();
        server.Close();
    }
    {
        Conn c;
        StartGroupJob(c, nullptr);
        Greet();
        ASSERT_TRUE(JobEnded(2));
        ASSERT_EQ(session.received.size(), 2u);
        EXPECT_EQ(session.received[1], static_cast<UINT>(PW_SESSION_DYNMAXUP));
    }
    gSwitches.dynAdjust = saved;
    g_hSessionWnd = nullptr;
}
