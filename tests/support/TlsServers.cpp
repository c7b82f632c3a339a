/*
 * Finds a TLS fixture server's port by name in the fixture's "ports.txt" and opens plain TCP
 * connections to loopback ports. The file is read afresh on each lookup.
 */
#include "support/TlsServers.h"

#include "support/TestSupport.h"

#include <ws2tcpip.h>

#include <sstream>

namespace pwtest {

std::string TlsFixtureDir()
{
    return BinaryDir() + "\\testdata\\tls";
}

int TlsServerPort(const std::string& name)
{
    std::string text;
    if (!ReadFileBytes(TlsFixtureDir() + "\\ports.txt", text))
        return 0;
    std::istringstream in(text);
    std::string n;
    int port;
    // Fields are split at white space, and a port that is not a number ends the search with 0.
    while (in >> n >> port)
        if (n == name)
            return port;
    return 0;
}

SOCKET ConnectLoopback(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        // The caller gets no handle on failure, so the socket is closed here.
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace pwtest
