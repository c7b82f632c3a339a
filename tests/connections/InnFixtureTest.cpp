// The private news server the network tests use answers from a Windows process under Wine
// with a reader greeting once MODE READER has been sent, and demands a login on its auth port.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "support/TestSupport.h"

namespace {

// Ties Winsock's lifetime to a scope, so a failed ASSERT that returns early still runs WSACleanup.
struct Wsa {
    Wsa() { WSADATA d; WSAStartup(MAKEWORD(2, 2), &d); }
    ~Wsa() { WSACleanup(); }
};

// Reads one byte per recv so nothing past the newline is taken from the next reply. The line keeps
// its CR LF; on close or error, whatever arrived is returned, possibly "".
std::string ReadLine(SOCKET s)
{
    std::string line;
    char c;
    while (recv(s, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

SOCKET Connect(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Reads a single reply line, so it suits only commands without a multi-line answer.
std::string Command(SOCKET s, const std::string& cmd)
{
    std::string line = cmd + "\r\n";
    send(s, line.data(), static_cast<int>(line.size()), 0);
    return ReadLine(s);
}

} // namespace

TEST(InnFixture, ReaderAndAuthPortsAnswer)
{
    Wsa wsa;
    int port = pwtest::InnPort("port");
    ASSERT_GT(port, 0);
    SOCKET s = Connect(port);
    ASSERT_NE(s, INVALID_SOCKET);
    // An empty reply gives "" from substr(0, 3), so a dropped connection fails the comparison
    // instead of throwing.
    EXPECT_EQ(ReadLine(s).substr(0, 3), "200");
    EXPECT_EQ(Command(s, "MODE READER").substr(0, 3), "200");
    EXPECT_EQ(Command(s, "GROUP pellwick.test.empty").substr(0, 3), "211");
    Command(s, "QUIT");
    closesocket(s);

    SOCKET a = Connect(pwtest::InnPort("auth_port"));
    ASSERT_NE(a, INVALID_SOCKET);
    // The greeting must be consumed first, or Command would take it for the reply to GROUP.
    ReadLine(a);
    EXPECT_EQ(Command(a, "GROUP pellwick.test").substr(0, 3), "480");
    EXPECT_EQ(Command(a, "AUTHINFO USER tester").substr(0, 3), "381");
    EXPECT_EQ(Command(a, "AUTHINFO PASS " + pwtest::InnPassword()).substr(0, 3), "281");
    closesocket(a);
}
