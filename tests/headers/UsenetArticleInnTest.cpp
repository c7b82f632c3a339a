// The POST text against the private INN2 server: an article whose body ends in a bare LF
// (and holds bare CRs and dot lines) is taken with a plain POST and comes back by its
// Message-ID with every line ending in CR LF.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "headers/UsenetArticle.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"

namespace {

class Reader {
public:
    explicit Reader(int port)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A server that waits for more of the article answers nothing: the read times out
        // and the test fails instead of hanging.
        DWORD timeout = 10000;
        setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_Connected = connect(m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (m_Connected) {
            Line();
            Send("MODE READER\r\n");
            Line();
        }
    }
    ~Reader()
    {
        Send("QUIT\r\n");
        closesocket(m_Socket);
    }
    bool Connected() const { return m_Connected; }
    void Send(const std::string& bytes) { send(m_Socket, bytes.data(), static_cast<int>(bytes.size()), 0); }
    std::string Line()
    {
        std::string l;
        char c;
        while (recv(m_Socket, &c, 1, 0) == 1) {
            l += c;
            if (c == '\n') break;
        }
        return l;
    }
    // The lines of a multi-line reply up to and with its "." line, as sent.
    std::string Block()
    {
        std::string all;
        for (;;) {
            std::string l = Line();
            all += l;
            if (l.empty() || l == ".\r\n") break;
        }
        return all;
    }

private:
    SOCKET m_Socket;
    bool m_Connected = false;
};

} // namespace

TEST(UsenetArticleInn, BareLineEndsArePostedAsCrLf)
{
    pwtest::StartWinsock();
    int port = pwtest::InnPort("port");
    ASSERT_GT(port, 0);
    std::string id = "<nws-" + std::to_string(GetTickCount64()) + "-" + std::to_string(GetCurrentProcessId()) +
                     "@pellwick.test>";
    UsenetArticle a;
    a.SetHeader("From", "Tester <tester@pellwick.test>");
    a.SetHeader("Newsgroups", "pellwick.test.post");
    a.SetHeader("Subject", "bare line ends");
    a.SetHeader("Message-ID", id);
    a.SetBody("first\n.dot\rmiddle\r\n.\nlast\n");

    Reader r(port);
    ASSERT_TRUE(r.Connected());
    r.Send("POST\r\n");
    std::string go = r.Line();
    ASSERT_EQ(go.compare(0, 3, "340"), 0) << go;
    r.Send(a.Compose());
    std::string taken = r.Line();
    EXPECT_EQ(taken.compare(0, 3, "240"), 0) << taken;

    r.Send("BODY " + id + "\r\n");
    std::string status = r.Line();
    ASSERT_EQ(status.compare(0, 3, "222"), 0) << status;
    EXPECT_EQ(r.Block(), "first\r\n..dot\r\nmiddle\r\n..\r\nlast\r\n.\r\n");
    r.Send("HEAD " + id + "\r\n");
    status = r.Line();
    ASSERT_EQ(status.compare(0, 3, "221"), 0) << status;
    EXPECT_NE(r.Block().find("Subject: bare line ends\r\n"), std::string::npos);
}
