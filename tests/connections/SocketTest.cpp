// The message-driven socket against a listener the test starts on 127.0.0.1: direct and
// looked-up connects, events for stale lookups and sockets, peer close, refused connects.
#include <gtest/gtest.h>

#include "connections/BaseSocket.h"
#include "support/LoopbackListener.h"
#include "support/MessagePump.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingSocket : public BaseSocket {
public:
    void OnConnect(int error) override { connects.push_back(error); }
    void OnReceive(int error) override
    {
        receives.push_back(error);
        char buf[4096];
        int n = Receive(buf, sizeof(buf), 0);
        if (n > 0)
            data.append(buf, n);
    }
    void OnSend(int error) override { sends.push_back(error); }
    void OnClose(int error) override
    {
        closes.push_back(error);
        BaseSocket::OnClose(error);
    }
    std::vector<int> connects, receives, sends, closes;
    std::string data;
};

class Socket : public testing::Test {
protected:
    void SetUp() override { pwtest::StartWinsock(); }
};

} // namespace

TEST(SocketAddress, DottedAddressTest)
{
    struct Case {
        const char* text;
        bool dotted;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"10.1.2.3", true},     {"1.2.3", false},   {"1.2.3.4.5", false},
        {"", false},          {"news.example", false}, {"1.2.3.x", false}, {"a.b.c.d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaseSocket::IsDottedAddress(c.text), c.dotted) << c.text;
    EXPECT_FALSE(BaseSocket::IsDottedAddress(nullptr));
}

TEST_F(Socket, WindowAndIdleState)
{
    RecordingSocket s;
    ASSERT_NE(s.m_hWnd, nullptr);
    char cls[64];
    GetClassNameA(s.m_hWnd, cls, sizeof(cls));
    EXPECT_STREQ(cls, "ZEVivEviDuruzu");
    EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(s.Close("QUIT\r\n", 3), 0);   // nothing open: nothing sent
    EXPECT_TRUE(s.ShutDown(SD_SEND));
}

TEST_F(Socket, ConnectsToDottedAddressWithoutLookupAndExchangesData)
{
    pwtest::LoopbackListener server;
    RecordingSocket s;
    ASSERT_TRUE(s.Create(0, SOCK_STREAM, BaseSocket::AllEvents));
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    EXPECT_FALSE(s.IsLookupPending());
    EXPECT_NE(s.GetSocket(), INVALID_SOCKET);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    EXPECT_EQ(s.connects[0], 0);

    ASSERT_TRUE(server.SendAll("200 hello\r\n"));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.data.size() >= 11; }));
    EXPECT_EQ(s.data, "200 hello\r\n");
    EXPECT_EQ(s.Send("QUIT\r\n", 6, 0), 6);
    EXPECT_EQ(server.ReceiveCount(6), "QUIT\r\n");

    // The peer closes: FD_CLOSE, and the socket is released once.
    server.ClosePeer();
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.closes.empty(); }));
    EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(s.Close("", 0), 0);
}

TEST_F(Socket, LooksUpANameThenConnects)
{
    pwtest::LoopbackListener server;
    RecordingSocket s;
    ASSERT_TRUE(s.Connect("localhost", server.Port()));
    EXPECT_TRUE(s.IsLookupPending());
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty(); }));
    EXPECT_EQ(s.connects[0], 0);
    EXPECT_TRUE(pwtest::PumpUntil([&] { return server.TryAccept(); }));
    EXPECT_EQ(s.GetHost(), "localhost");
    EXPECT_EQ(s.GetPort(), server.Port());
}

TEST_F(Socket, FailedConnectsReportTheError)
{
    int closedPort;
    {
        pwtest::LoopbackListener gone;
        closedPort = gone.Port();
    }
    RecordingSocket refused;
    ASSERT_TRUE(refused.Connect("127.0.0.1", closedPort));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !refused.connects.empty(); }));
    EXPECT_EQ(refused.connects[0], WSAECONNREFUSED);

    // A connect that fails inside the call is reported by the result alone.
    RecordingSocket unreachable;
    EXPECT_FALSE(unreachable.Connect("255.255.255.255", 119));
    EXPECT_NE(WSAGetLastError(), 0);
    pwtest::PumpFor(200);
    EXPECT_TRUE(unreachable.connects.empty());
    EXPECT_EQ(unreachable.GetSocket(), INVALID_SOCKET);

    RecordingSocket unknown;
    if (unknown.Connect("no-such-host.invalid", 119)) {
        ASSERT_TRUE(pwtest::PumpUntil([&] { return !unknown.connects.empty(); }, 20000));
        EXPECT_NE(unknown.connects[0], 0);
    }
}

TEST_F(Socket, StaleLookupAnswersAndEventsChangeNothing)
{
    pwtest::LoopbackListener server;
    RecordingSocket s;
    // A lookup cancelled by Close never connects.
    ASSERT_TRUE(s.Connect("localhost", server.Port()));
    EXPECT_EQ(s.Close("", 0), 0);
    EXPECT_FALSE(s.IsLookupPending());
    pwtest::PumpFor(300);
    EXPECT_TRUE(s.connects.empty());
    // An answer for a handle that is not the pending one is ignored.
    PostMessageA(s.m_hWnd, WM_SOCKET_HOSTRESOLVED, 0x1234, 0);
    pwtest::PumpFor(50);
    EXPECT_TRUE(s.connects.empty());

    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    // FD_READ with nothing to read: no OnReceive.
    PostMessageA(s.m_hWnd, s.GetEventMessage(), s.GetSocket(), WSAMAKESELECTREPLY(FD_READ, 0));
    pwtest::PumpFor(100);
    EXPECT_TRUE(s.receives.empty());
    // FD_CLOSE of a socket that is not the current one: no notification, current one kept.
    SOCKET other = socket(AF_INET, SOCK_STREAM, 0);
    PostMessageA(s.m_hWnd, s.GetEventMessage(), other, WSAMAKESELECTREPLY(FD_CLOSE, 0));
    pwtest::PumpFor(100);
    EXPECT_TRUE(s.closes.empty());
    EXPECT_NE(s.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(closesocket(other), 0);   // still ours to close: it was not closed behind our back

    // An event still queued for the closed socket when a new one has the same handle
    // value: it belongs to the old socket's generation and is dropped.
    const UINT oldMessage = s.GetEventMessage();
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_NE(s.GetEventMessage(), oldMessage);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return s.connects.size() == 2u && server.TryAccept(); }));
    PostMessageA(s.m_hWnd, oldMessage, s.GetSocket(), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    PostMessageA(s.m_hWnd, oldMessage, s.GetSocket(), WSAMAKESELECTREPLY(FD_CONNECT, WSAECONNRESET));
    pwtest::PumpFor(100);
    EXPECT_TRUE(s.closes.empty());
    EXPECT_EQ(s.connects.size(), 2u);
    EXPECT_NE(s.GetSocket(), INVALID_SOCKET);
}

TEST_F(Socket, CloseSendsTextShutsDownAndDrains)
{
    pwtest::LoopbackListener server;
    RecordingSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    EXPECT_EQ(s.Close("QUIT\r\n", BaseSocket::CloseShutdownSend), 0);
    EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(server.ReceiveCount(100), "QUIT\r\n");   // then the end of the stream

    pwtest::LoopbackListener second;
    RecordingSocket d;
    ASSERT_TRUE(d.Connect("127.0.0.1", second.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !d.connects.empty() && second.TryAccept(); }));
    ASSERT_TRUE(second.SendAll(std::string(20000, 'x')));
    second.ClosePeer();   // the drain reads everything and ends at the close
    EXPECT_EQ(d.Close("", BaseSocket::CloseDrain), 0);
}

TEST_F(Socket, CloseNeverWaitsForAPeerThatReadsNothing)
{
    // The peer stops reading and the connection's buffers are full: closing with a last
    // command must return at once instead of waiting on the peer (which a GUI thread
    // closing many connections cannot afford).
    pwtest::LoopbackListener server;
    RecordingSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(pwtest::PumpUntil([&] { return !s.connects.empty() && server.TryAccept(); }));
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 4096; ++i)
        if (s.Send(chunk.data(), int(chunk.size()), 0) == SOCKET_ERROR)
            break;
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Only a stuck close makes the helper step in, by dropping the peer.
    std::atomic<bool> closed{false}, rescued{false};
    std::thread helper([&] {
        for (int waited = 0; waited < 10000 && !closed; waited += 10)
            Sleep(10);
        if (!closed) {
            rescued = true;
            server.ClosePeer();
        }
    });
    s.Close("QUIT\r\n", BaseSocket::CloseShutdownSend);
    closed = true;
    helper.join();
    EXPECT_FALSE(rescued) << "Close waited for the peer";
    EXPECT_EQ(s.GetSocket(), INVALID_SOCKET);
}
