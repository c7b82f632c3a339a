// The socket the news client reads and writes through: plain pass-through against a
// listener the test starts (the send split, reads, zero-byte reads, peer close) and TLS
// against the `openssl s_server` fixture (session, report, refused certificates, a peer
// that closes during the handshake, missing DLLs).
#include <gtest/gtest.h>

#include "connections/OpenSSLLoader.h"
#include "connections/SSLSocket.h"
#include "foundation/Log.h"
#include "support/LoopbackListener.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "support/TlsServers.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

class TestSocket : public SSLSocket {
public:
    void OnConnect(int error) override
    {
        connects.push_back(error);
        SSLSocket::OnConnect(error);
    }
    void OnRead(int error) override
    {
        reads.push_back(error);
        if (readOnce > 0) {
            // The client's way: one read of a fixed size per read-ready message.
            mostHeld = std::max(mostHeld, GetPlainHeld());
            std::vector<char> piece(readOnce);
            int n = Receive(piece.data(), readOnce);
            if (n > 0)
                data.append(piece.data(), n);
            if (n < 0)
                readErrors++;
            return;
        }
        char buf[5000];
        int n = Receive(buf, sizeof(buf));
        if (n == 0 && closes.empty())
            emptyReads++;   // a read-ready message that had nothing to give
        for (; n > 0; n = Receive(buf, sizeof(buf)))
            data.append(buf, n);
        if (n < 0)
            readErrors++;
    }
    void OnWrite(int error) override { writes.push_back(error); }
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_SSL_READREADY)
            readyMessages++;
        return SSLSocket::WindowProc(hWnd, msg, wParam, lParam);
    }
    void OnTLSFailure(const std::string& reason, bool certificateRefused) override
    {
        failures.push_back(reason);
        refused = certificateRefused;
    }
    void SetHost(const char* host) { m_Host = host; }
    std::vector<std::string> failures;
    bool refused = false;
    void OnClose(int error) override
    {
        closes.push_back(error);
        SSLSocket::OnClose(error);
    }
    std::vector<int> connects, reads, writes, closes;
    int readErrors = 0;
    int emptyReads = 0;
    int readOnce = 0;
    int mostHeld = 0;
    int readyMessages = 0;
    std::string data;
};

class SSLSocketPlain : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
        ASSERT_TRUE(s.SetContext(nullptr));   // TLS off: no session needed
        ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
        ASSERT_EQ(s.connects[0], 0);
    }
    pwtest::LoopbackListener server;
    TestSocket s;
};

} // namespace

TEST(DefaultNewsPort, PlainAndTLS)
{
    EXPECT_EQ(DefaultNewsPort(false), 119);
    EXPECT_EQ(DefaultNewsPort(true), 563);
}

TEST_F(SSLSocketPlain, SendSplitsAtTheBufferSize)
{
    std::string bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    EXPECT_EQ(s.Send(bytes.data(), -5), 0);
    int first = s.Send(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(first, 32768);
    // The rest goes after the next write-ready message.
    size_t writes = s.writes.size();
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.writes.size() > writes; }));
    int second = s.Send(bytes.data() + first, static_cast<int>(bytes.size()) - first);
    EXPECT_EQ(second, 40000 - 32768);
    std::string got;
    ASSERT_TRUE(pwtest::PumpUntil([&] {
        got += server.ReadAvailable();
        return got.size() >= bytes.size();
    }));
    EXPECT_EQ(got, bytes);
}

TEST_F(SSLSocketPlain, ReadsZeroByteReadsAndPeerClose)
{
    char buf[16];
    EXPECT_EQ(s.Receive(buf, sizeof(buf)), 0);   // nothing there: 0, not an error
    std::string big(100000, 'z');
    big += "200 end\r\n";
    ASSERT_TRUE(server.SendAll(big));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.data.size() >= big.size(); }));
    EXPECT_EQ(s.data, big);
    EXPECT_EQ(s.GetPlainHeld(), 0);
    EXPECT_EQ(s.Receive(buf, sizeof(buf)), 0);
    server.ClosePeer();
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.closes.empty(); }));
    EXPECT_EQ(s.readErrors, 0);
}

TEST_F(SSLSocketPlain, OneReadEventTakesMoreThanTheReaderAsksFor)
{
    // Bytes that never repeat at a short period, so a piece delivered twice or skipped
    // shows up in the comparison.
    std::string bytes(3 * SSLSocket::PlainBufferSize + 12345, '\0');
    unsigned x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    s.readOnce = 32768;
    // More than the socket buffers hold: sent from a thread while this one reads.
    bool sent = false;
    std::thread sender([&] { sent = server.SendAll(bytes); });
    bool complete = pwtest::PumpUntil([&] { return s.data.size() >= bytes.size() || s.readErrors > 0; });
    sender.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(complete);
    EXPECT_EQ(s.readErrors, 0);
    EXPECT_TRUE(s.data == bytes);
    // The reader took 32 KB per message while the socket read events took more at once.
    EXPECT_GT(s.mostHeld, 32768);
    EXPECT_LE(s.mostHeld, static_cast<int>(SSLSocket::PlainBufferSize));
    EXPECT_EQ(s.GetPlainHeld(), 0);
}

TEST_F(SSLSocketPlain, ReadFillingTheBufferExactlyPostsNoEmptyRead)
{
    // Each socket read event takes at most 100 bytes, so 100 bytes sent at once fill the
    // buffer to the byte; 250 fill it twice and leave a remainder.
    const int limit = 100;
    s.SetPlainReadLimit(limit);
    std::string expected;
    for (int size : {limit, limit, 250, limit, 2 * limit}) {
        std::string chunk;
        for (int i = 0; i < size; ++i)
            chunk += static_cast<char>('a' + (expected.size() + i) % 26);
        ASSERT_TRUE(server.SendAll(chunk));
        expected += chunk;
        ASSERT_TRUE(pwtest::PumpUntil([&] { return s.data.size() >= expected.size(); }));
        pwtest::PumpFor(100);   // any read-ready message the last read posted arrives now
        EXPECT_EQ(s.emptyReads, 0) << "after " << expected.size() << " bytes";
    }
    EXPECT_EQ(s.data, expected);
    EXPECT_EQ(s.readErrors, 0);
    EXPECT_EQ(s.GetPlainHeld(), 0);
}

TEST_F(SSLSocketPlain, ReaderTakingEverythingGetsNoMessagePerRead)
{
    // The reader empties the buffer in 5000-byte reads within one read-ready message. A
    // message still on its way is enough for all of them: at most one follows each
    // message the reader saw, not one per read.
    std::string bytes(400000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    bool sent = false;
    std::thread sender([&] { sent = server.SendAll(bytes); });
    bool complete = pwtest::PumpUntil([&] { return s.data.size() >= bytes.size() || s.readErrors > 0; });
    sender.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(complete);
    pwtest::PumpFor(100);   // whatever the last reads posted arrives now
    EXPECT_TRUE(s.data == bytes);
    EXPECT_EQ(s.readErrors, 0);
    EXPECT_EQ(s.emptyReads, 0);
    ASSERT_FALSE(s.reads.empty());
    EXPECT_LE(s.readyMessages, 2 * static_cast<int>(s.reads.size()))
        << s.readyMessages << " read-ready messages for " << s.reads.size() << " reads";
}

namespace {

class SSLSocketTLS : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetSSLLibraryFolder("");
        ASSERT_TRUE(LoadSSLLibraries()) << GetSSLLoadError();
        ASSERT_TRUE(SetSSLCAFile(pwtest::TlsFixtureDir() + "\\ca.pem"));
    }
    // Connects a TLS socket to a fixture server by a host name.
    void Start(TestSocket& s, const char* server, const char* host)
    {
        s.SetTLS(true);
        ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
        ASSERT_TRUE(s.SetContext(g_SSLContext));
        int port = pwtest::TlsServerPort(server);
        ASSERT_NE(port, 0) << server;
        ASSERT_TRUE(s.Connect(host, port));
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty(); }));
        ASSERT_EQ(s.connects[0], 0);
    }
};

} // namespace

TEST_F(SSLSocketTLS, GoodCertificateGivesSessionDataAndReport)
{
    TestSocket s;
    Start(s, "good", "localhost");   // a name: looked up, sent as SNI, checked
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.IsSessionReady() || !s.GetTLSError().empty(); }))
        << s.GetTLSError();
    ASSERT_TRUE(s.IsSessionReady()) << s.GetTLSError();
    CertificateReport r = s.ReportCertificate();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, (std::vector<std::string>{"Certificate issuer: Pellwick Test",
                                                  "Certificate signed by localhost"}));
    // More than one record and many connector blocks each way: the server answers each
    // line reversed.
    std::string text, expected;
    for (int i = 0; i < 30; ++i) {
        std::string line = std::to_string(i) + ":" + std::string(1000, static_cast<char>('a' + i % 26));
        text += line + "\n";
        expected += std::string(line.rbegin(), line.rend()) + "\n";
    }
    int sent = 0;
    while (sent < static_cast<int>(text.size())) {
        size_t writes = s.writes.size();
        int n = s.Send(text.data() + sent, static_cast<int>(text.size()) - sent);
        EXPECT_GT(n, 0);
        sent += n;
        if (sent < static_cast<int>(text.size())) {
            ASSERT_TRUE(pwtest::PumpUntil([&] { return s.writes.size() > writes; }));
        }
    }
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.data.size() >= expected.size(); }));
    EXPECT_EQ(s.data.size(), expected.size());
    EXPECT_TRUE(s.data == expected);
}

TEST_F(SSLSocketTLS, ReaderTakingALittlePerMessageGetsEverythingTheSessionHolds)
{
    // More than the plain buffer holds, read one small piece per read-ready message: the
    // rest waits in the buffer or inside the session with no socket event to come, and
    // only the message on its way (or the one the read posts) brings the reader back.
    TestSocket s;
    s.readOnce = 5000;
    Start(s, "good", "localhost");
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.IsSessionReady() || !s.GetTLSError().empty(); }))
        << s.GetTLSError();
    ASSERT_TRUE(s.IsSessionReady()) << s.GetTLSError();
    std::string text, expected;
    for (int i = 0; text.size() < 3u * SSLSocket::PlainBufferSize; ++i) {
        std::string line = std::to_string(i) + ":" + std::string(4000, static_cast<char>('a' + i % 26));
        text += line + "\n";
        expected += std::string(line.rbegin(), line.rend()) + "\n";
    }
    int sent = 0;
    while (sent < static_cast<int>(text.size())) {
        size_t writes = s.writes.size();
        int n = s.Send(text.data() + sent, static_cast<int>(text.size()) - sent);
        ASSERT_GE(n, 0);
        sent += n;
        if (sent < static_cast<int>(text.size())) {
            ASSERT_TRUE(pwtest::PumpUntil([&] { return s.writes.size() > writes; }));
        }
    }
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.data.size() >= expected.size() || s.readErrors > 0; }))
        << s.data.size() << " of " << expected.size() << " bytes";
    EXPECT_EQ(s.readErrors, 0);
    EXPECT_TRUE(s.data == expected);
}

TEST_F(SSLSocketTLS, RefusedCertificatesDeliverNothing)
{
    struct Case {
        const char* server;
        const char* error;
    };
    pwtest::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    const Case cases[] = {
        {"wronghost", "hostname mismatch"},
        {"expired", "certificate has expired"},
        {"notyet", "certificate is not yet valid"},
        {"selfsigned", "self-signed certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        TestSocket s;
        Start(s, c.server, "localhost");
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.GetTLSError().empty(); }));
        EXPECT_NE(s.GetTLSError().find(c.error), std::string::npos) << s.GetTLSError();
        EXPECT_FALSE(s.IsSessionReady());
        EXPECT_EQ(s.Send("hello\n", 6), 0);   // nothing goes out, in clear or otherwise
        pwtest::PumpFor(100);
        EXPECT_TRUE(s.data.empty());
        CertificateReport r = s.ReportCertificate();
        EXPECT_FALSE(r.ok);
        // The owner hears why at once, that it was the certificate, and a waiting reader
        // is told the session is over.
        ASSERT_EQ(s.failures.size(), 1u);
        EXPECT_NE(s.failures[0].find("SSL connection to localhost failed."), std::string::npos);
        EXPECT_NE(s.failures[0].find(c.error), std::string::npos);
        EXPECT_TRUE(s.refused);
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.reads.empty(); }));
        EXPECT_EQ(s.reads.back(), -1);
    }
    // Each refusal was written to the error log once, with its reason.
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(logs / "errorlog.txt", log));
    for (const Case& c : cases)
        EXPECT_NE(log.find(c.error), std::string::npos) << c.error;
    EXPECT_NE(log.find("SSL connection to localhost failed."), std::string::npos);
    SetLogFolder("");
}

TEST_F(SSLSocketTLS, NameThatCannotBeCheckedIsATLSFailure)
{
    // A dotted "address" the certificate check cannot take: no handshake is started that
    // would accept any certificate.
    pwtest::LoopbackListener server;
    TestSocket s;
    s.SetTLS(true);
    ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
    ASSERT_TRUE(s.SetContext(g_SSLContext));
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    s.SetHost("999.1.1.1");   // before the connect event is handled
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    EXPECT_NE(s.GetTLSError().find("cannot be checked"), std::string::npos) << s.GetTLSError();
    EXPECT_FALSE(s.refused);
    EXPECT_EQ(s.failures.size(), 1u);
    pwtest::PumpFor(200);
    EXPECT_EQ(server.ReadAvailable(), "");   // not even a ClientHello
}

TEST_F(SSLSocketTLS, PeerClosingDuringHandshakeGivesNoSession)
{
    pwtest::LoopbackListener server;
    TestSocket s;
    s.SetTLS(true);
    ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
    ASSERT_TRUE(s.SetContext(g_SSLContext));
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    server.ReceiveCount(1, 2000);   // the ClientHello arrives
    server.ClosePeer();
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.closes.empty(); }));
    EXPECT_FALSE(s.IsSessionReady());
    EXPECT_TRUE(s.data.empty());
    EXPECT_FALSE(s.ReportCertificate().ok);
}

TEST_F(SSLSocketTLS, WithoutTheLibrariesNothingIsSentInClear)
{
    UnloadSSLLibraries();
    pwtest::TempDir empty;
    SetSSLLibraryFolder(empty.Path());
    ASSERT_FALSE(LoadSSLLibraries());
    EXPECT_EQ(GetSSLLoadError(), SSLNeedsLibrariesText());

    pwtest::LoopbackListener server;
    TestSocket s;
    s.SetTLS(true);
    ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
    EXPECT_FALSE(s.SetContext(g_SSLContext));
    EXPECT_NE(s.GetTLSError().find("libssl-3-x64.dll"), std::string::npos) << s.GetTLSError();
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    EXPECT_EQ(s.Send("AUTHINFO PASS secret\r\n", 22), 0);
    ASSERT_TRUE(server.SendAll("200 plain greeting\r\n"));
    pwtest::PumpFor(200);
    EXPECT_TRUE(s.data.empty());
    EXPECT_EQ(server.ReadAvailable(), "");
    SetSSLLibraryFolder("");
}
