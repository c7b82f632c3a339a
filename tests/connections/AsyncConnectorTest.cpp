// The TLS client session over memory BIOs, driven here by a plain blocking socket against
// `openssl s_server` instances with certificates of a test CA: the handshake, data both
// ways, the certificate checks and the loading of the DLLs.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "connections/AsyncConnector.h"
#include "connections/CertificateReport.h"
#include "connections/OpenSSLLoader.h"
#include "foundation/Globals.h"
#include "support/TestSupport.h"
#include "support/TlsServers.h"

namespace {

// Pumps a connector over a blocking socket until the handshake ends or fails.
class BlockingDriver : public CAsyncConnector::IConnectorCallback {
public:
    // Connects at once, but the connector is not known yet: Session has to call Attach before any
    // bytes move.
    explicit BlockingDriver(int port) : m_Socket(pwtest::ConnectLoopback(port)) {}
    ~BlockingDriver() override
    {
        if (m_Socket != INVALID_SOCKET)
            closesocket(m_Socket);
    }
    void OnEncryptedOut(const char* bytes, int count) override
    {
        // send may take part of the data. If it takes 1000 of 3000 bytes, the pointer moves on by
        // 1000 and the loop offers the other 2000. On an error the rest is dropped, and the caller
        // is not told.
        while (count > 0) {
            int n = send(m_Socket, bytes, count, 0);
            if (n <= 0)
                return;
            bytes += n;
            count -= n;
        }
    }
    void OnPlainIn() override
    {
        char buf[700];   // smaller than a connector block: exercises the held bytes
        int n = m_Connector->TakePlain(buf, sizeof(buf));
        // Appended by count, since plain data may hold zero bytes and buf has no terminator.
        plain.append(buf, n);
    }
    // Reads from the server into the connector until `done` or the peer/time-out ends it.
    template <typename Done> bool PumpUntil(Done done)
    {
        // Generous: it ends as soon as the handshake ends either way, and a loaded machine
        // can keep the test server from answering for many seconds.
        DWORD start = GetTickCount();
        // done is asked first, so a condition that already holds returns without waiting for the
        // server to send more.
        while (!done() && !m_Connector->HasFailed()) {
            // The unsigned subtraction stays right when the tick counter wraps: a start 10 ticks
            // before the wrap and a reading of 5 after it give 15.
            if (GetTickCount() - start > 60000)
                return false;
            // select overwrites the set with its result, so it is filled again on each round.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_Socket, &set);
            // Waits 0.2 seconds at a time, so that a silent server cannot keep the 60-second limit
            // from being checked.
            timeval tv{0, 200000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            char buf[4096];
            int n = recv(m_Socket, buf, sizeof(buf), 0);
            // Zero means that the server closed the connection. The condition was not met when
            // this round began, so this ends the wait as a failure.
            if (n <= 0)
                return false;
            m_Connector->EncryptedIn(buf, n);
        }
        // The loop also ends when the connector fails, so the condition is asked again to tell the
        // two apart.
        return done();
    }
    void Attach(CAsyncConnector* c) { m_Connector = c; }
    bool Connected() const { return m_Socket != INVALID_SOCKET; }
    std::string plain;

private:
    SOCKET m_Socket;
    // Not owned: it points at the connector that sits beside the driver in Session.
    CAsyncConnector* m_Connector = nullptr;
};

struct Session {
    explicit Session(const char* server, const char* host)
        : driver(pwtest::TlsServerPort(server)), connector(g_SSLContext, &driver)
    {
        // The order counts. The callbacks use the attached connector, and the server name travels
        // in the first handshake message, so both must be set before Connect.
        driver.Attach(&connector);
        connector.SetConnectState();
        connector.SetServerName(host);
        connector.Connect();
        handshake = driver.PumpUntil([&] { return connector.IsHandshakeDone(); });
    }
    // Declared before the connector, which is given its address: the driver is built first and
    // destroyed last.
    BlockingDriver driver;
    CAsyncConnector connector;
    // Stays false for a refusal, a closed connection and a time-out alike; HasFailed tells a
    // refusal from the rest.
    bool handshake = false;
};

class AsyncConnector : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    void SetUp() override
    {
        // Set again for each test, because the loader and CA tests below change the library
        // folder, the CA file and the loaded state, which are shared by the whole program.
        SetSSLLibraryFolder("");
        ASSERT_TRUE(LoadSSLLibraries()) << GetSSLLoadError();
        ASSERT_TRUE(SetSSLCAFile(pwtest::TlsFixtureDir() + "\\ca.pem"));
    }
};

} // namespace

TEST_F(AsyncConnector, GoodCertificateGivesSessionDataAndReport)
{
    Session s("good", "localhost");
    ASSERT_TRUE(s.handshake) << s.connector.GetErrorText();
    // Lines longer than a connector block go out in several blocks.
    std::string line(3000, 'a');
    line += "bc\n";
    EXPECT_EQ(s.connector.PlainIn(line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
    // The server sends the line back reversed with the line end kept in place, so the trailing bc
    // returns as a leading cb. A plain echo would not match.
    std::string expected = "cb" + std::string(3000, 'a') + "\n";
    // The reply is 3003 bytes and OnPlainIn takes at most 700 at a time, so at least five calls
    // are needed to gather it.
    ASSERT_TRUE(s.driver.PumpUntil([&] { return s.driver.plain.size() >= expected.size(); }));
    EXPECT_EQ(s.driver.plain, expected);

    CertificateReport r = MakeCertificateReport(&s.connector, "localhost");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.commonName, "localhost");
    EXPECT_EQ(r.issuer, "Pellwick Test");
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.status.size(), 2u);
    EXPECT_EQ(r.status[0], "Certificate issuer: Pellwick Test");
    EXPECT_EQ(r.status[1], "Certificate signed by localhost");
    EXPECT_NE(r.protocol.find("TLSv1."), std::string::npos) << r.protocol;
}

TEST_F(AsyncConnector, SendsTheServerName)
{
    Session s("good", "localhost");
    ASSERT_TRUE(s.handshake) << s.connector.GetErrorText();
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(pwtest::TlsFixtureDir() + "\\good.log", log));
    size_t sni = log.find("extension_type=server_name(0)");
    ASSERT_NE(sni, std::string::npos);
    // Searching from the extension onwards keeps a localhost earlier in the server's log from
    // counting.
    EXPECT_NE(log.find(".localhost", sni), std::string::npos);
}

TEST_F(AsyncConnector, RefusesProtocolsOlderThanTLS12)
{
    Session s("oldtls", "localhost");
    EXPECT_FALSE(s.handshake);
    // Shows that the connector itself gave up; a time-out would also leave handshake false.
    EXPECT_TRUE(s.connector.HasFailed());
    EXPECT_FALSE(s.connector.GetErrorText().empty());
}

TEST_F(AsyncConnector, WildcardAndAddressNamesMatch)
{
    for (const char* host : {"news.pw.test", "127.0.0.1"}) {
        Session s("good", host);
        EXPECT_TRUE(s.handshake) << host << ": " << s.connector.GetErrorText();
        CertificateReport r = MakeCertificateReport(&s.connector, host);
        EXPECT_TRUE(r.ok) << host;
    }
}

TEST_F(AsyncConnector, BadCertificatesGiveNoSessionAndAClearError)
{
    struct Case {
        const char* server;
        const char* host;
        const char* error;
    };
    const Case cases[] = {
        {"wronghost", "localhost", "hostname mismatch"},
        {"good", "deep.news.pw.test", "hostname mismatch"},   // a star is one label only
        {"good", "pw.test", "hostname mismatch"},
        {"good", "127.0.0.2", "IP address mismatch"},
        {"expired", "localhost", "certificate has expired"},
        {"notyet", "localhost", "certificate is not yet valid"},
        {"selfsigned", "localhost", "self-signed certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " as " + c.host);
        Session s(c.server, c.host);
        EXPECT_FALSE(s.handshake);
        EXPECT_TRUE(s.connector.HasFailed());
        EXPECT_NE(s.connector.GetErrorText().find(c.error), std::string::npos) << s.connector.GetErrorText();
        CertificateReport r = MakeCertificateReport(&s.connector, c.host);
        EXPECT_FALSE(r.ok);
        // ASSERT, because errors[0] is read next and an empty list has no such element.
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
        // Nothing more goes in or out of a failed session.
        EXPECT_EQ(s.connector.PlainIn("x\n", 2), 0);
    }
}

TEST_F(AsyncConnector, UntrustedPrivateCAWithoutTheBundle)
{
    // SetUp has already loaded the libraries with the test CA, so they are unloaded and the CA
    // file cleared before a new load; otherwise the server would still be accepted.
    UnloadSSLLibraries();
    ASSERT_TRUE(SetSSLCAFile(""));
    ASSERT_TRUE(LoadSSLLibraries());
    Session s("good", "localhost");
    EXPECT_FALSE(s.handshake);
    EXPECT_NE(s.connector.GetErrorText().find("unable to get local issuer certificate"), std::string::npos)
        << s.connector.GetErrorText();
}

TEST_F(AsyncConnector, PrivateCABundleFromTheSetting)
{
    UnloadSSLLibraries();
    ASSERT_TRUE(SetSSLCAFile(""));
    // Must be in place before the load, which is where the setting is picked up. The CA file given
    // directly was cleared above, so the setting is what makes the handshake succeed.
    gSettings.Set("SSLCAFile", pwtest::TlsFixtureDir() + "\\ca.pem");
    ASSERT_TRUE(LoadSSLLibraries());
    {
        // The inner block ends the session before the setting is put back.
        Session s("good", "localhost");
        EXPECT_TRUE(s.handshake) << s.connector.GetErrorText();
    }
    gSettings.Set("SSLCAFile", "");
}

TEST(OpenSSLLoader, MissingLibrariesSaySSLNeedsThem)
{
    UnloadSSLLibraries();
    pwtest::TempDir empty;
    // Points the loader at a folder without DLLs. The libraries had to be unloaded first for a new
    // load to be tried.
    SetSSLLibraryFolder(empty.Path());
    EXPECT_FALSE(LoadSSLLibraries());
    EXPECT_FALSE(IsSSLLoaded());
    EXPECT_EQ(GetSSLLoadError(), SSLNeedsLibrariesText());
    EXPECT_NE(GetSSLLoadError().find("libssl-3-x64.dll"), std::string::npos);
    // No session can be made without them.
    CAsyncConnector c(g_SSLContext, nullptr);
    EXPECT_FALSE(c.IsValid());

    // Back to the usual folder. A successful load also has to clear the error text left by the
    // failed one.
    SetSSLLibraryFolder("");
    EXPECT_TRUE(LoadSSLLibraries()) << GetSSLLoadError();
    EXPECT_TRUE(GetSSLLoadError().empty());
    EXPECT_TRUE(UnloadSSLLibraries());
    EXPECT_TRUE(LoadSSLLibraries());   // OpenSSL stays usable after an unload
}
