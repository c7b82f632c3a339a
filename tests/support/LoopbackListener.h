#pragma once
// A listening TCP socket on 127.0.0.1 with a port of the system's choosing, for tests of
// client sockets. Accept and the peer calls are blocking with short time-outs.
#include <winsock2.h>

#include <string>

namespace pwtest {

// Starts Winsock 2.2 once for the test process.
void StartWinsock();

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_Port; }
    // Accepts one pending connection without blocking; true when there is a peer now.
    bool TryAccept();
    SOCKET Peer() const { return m_Peer; }
    bool HasPeer() const { return m_Peer != INVALID_SOCKET; }
    // Sends all bytes to the peer.
    bool SendAll(const std::string& bytes);
    // Reads from the peer until `count` bytes came, the peer closed or the time ran out.
    std::string ReceiveCount(size_t count, unsigned timeoutMs = 5000);
    // Whatever the peer has sent by now, without waiting.
    std::string ReadAvailable();
    // Closes the peer (the client sees FD_CLOSE).
    void ClosePeer();

private:
    SOCKET m_Listen = INVALID_SOCKET;
    SOCKET m_Peer = INVALID_SOCKET;
    int m_Port = 0;
};

} // namespace pwtest
