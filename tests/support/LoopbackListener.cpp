/*
 * Plays the server end of a client socket test. The constructor binds and listens, TryAccept takes
 * a client as the one current peer, and the send and read calls work on that peer until ClosePeer.
 * Accepting and reading ask select first, so a silent client does not hang the test.
 */
#include "support/LoopbackListener.h"

#include <windows.h>

namespace pwtest {

void StartWinsock()
{
    static bool started = false;
    // The flag is set only on success, so after a failed WSAStartup the next call tries again.
    if (!started) {
        WSADATA wsa;
        started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }
}

LoopbackListener::LoopbackListener()
{
    StartWinsock();
    m_Listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(m_Listen, 4);
    int len = sizeof(a);
    // Binding to port 0 lets the system choose, so the real port can be read only after bind.
    getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_Port = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    ClosePeer();
    if (m_Listen != INVALID_SOCKET)
        closesocket(m_Listen);
}

bool LoopbackListener::TryAccept()
{
    // A further client stays in the listen queue until ClosePeer drops this one.
    if (m_Peer != INVALID_SOCKET)
        return true;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_Listen, &set);
    timeval tv{0, 0};
    if (select(0, &set, nullptr, nullptr, &tv) <= 0)
        return false;
    m_Peer = accept(m_Listen, nullptr, nullptr);
    return m_Peer != INVALID_SOCKET;
}

bool LoopbackListener::SendAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        int n = send(m_Peer, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::string LoopbackListener::ReceiveCount(size_t count, unsigned timeoutMs)
{
    std::string got;
    DWORD start = GetTickCount();
    while (got.size() < count && GetTickCount() - start < timeoutMs) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_Peer, &set);
        // Waits in slices of 50 ms so that the loop condition sees the time-out even when nothing
        // arrives.
        timeval tv{0, 50000};
        if (select(0, &set, nullptr, nullptr, &tv) <= 0)
            continue;
        char buf[8192];
        int n = recv(m_Peer, buf, sizeof(buf), 0);
        if (n <= 0)
            break;
        // One read takes up to 8192 bytes, so the result can be longer than count.
        got.append(buf, n);
    }
    return got;
}

std::string LoopbackListener::ReadAvailable()
{
    std::string got;
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_Peer, &set);
        timeval tv{0, 0};
        if (select(0, &set, nullptr, nullptr, &tv) <= 0)
            return got;
        char buf[8192];
        int n = recv(m_Peer, buf, sizeof(buf), 0);
        if (n <= 0)
            return got;
        got.append(buf, n);
    }
}

void LoopbackListener::ClosePeer()
{
    if (m_Peer != INVALID_SOCKET)
        closesocket(m_Peer);
    m_Peer = INVALID_SOCKET;
}

} // namespace pwtest
