/*
 * Talks to a loopback NNTP server in strict turns: send a command, then read its reply. The
 * constructor already consumes the greeting and the MODE READER reply, so the first line a caller
 * reads belongs to its own command. Block and Command both build on Line and stop at an empty
 * result, which means a timeout or a closed connection.
 */
#include "support/RawNntpReader.h"

#include "support/LoopbackListener.h"

namespace pwtest {

RawNntpReader::RawNntpReader(int port) : m_Socket(INVALID_SOCKET), m_Connected(false)
{
    StartWinsock();
    m_Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 10000;
    setsockopt(m_Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_Connected = connect(m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (m_Connected) {
        Line();
        // Nothing may follow MODE READER before its reply: bytes behind it are lost.
        Command("MODE READER", false);
    }
}

RawNntpReader::~RawNntpReader()
{
    if (m_Connected) Command("QUIT", false);
    closesocket(m_Socket);
}

void RawNntpReader::Send(const std::string& bytes)
{
    send(m_Socket, bytes.data(), static_cast<int>(bytes.size()), 0);
}

std::string RawNntpReader::Line()
{
    std::string l;
    char c;
    // Reading single bytes leaves whatever follows the line in the socket for the next call, so no
    // buffer is needed.
    while (recv(m_Socket, &c, 1, 0) == 1) {
        l += c;
        if (c == '\n') break;
    }
    return l;
}

std::string RawNntpReader::Block()
{
    std::string all;
    for (;;) {
        std::string l = Line();
        all += l;
        if (l.empty() || l == ".\r\n") break;
    }
    return all;
}

std::string RawNntpReader::Command(const std::string& command, bool multiLine)
{
    Send(command + "\r\n");
    std::string reply = Line();
    // Other replies have no further lines; reading on would just run into the timeout.
    if (multiLine && reply.compare(0, 1, "2") == 0) {
        for (;;) {
            std::string l = Line();
            if (l.empty() || l == ".\r\n") break;
            reply += l;
        }
    }
    return reply;
}

} // namespace pwtest
