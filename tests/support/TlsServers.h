#pragma once
// The `openssl s_server` instances of the TLS test fixture (tests/connections/tls_fixture.sh):
// their folder holds the test CA ("ca.pem") and "ports.txt" with one "<name> <port>" line
// per server (good, wronghost, expired, notyet, selfsigned, oldtls: TLS 1.1 at most).
#include <string>

#include <winsock2.h>

namespace pwtest {

// The fixture folder, as a Windows path.
std::string TlsFixtureDir();
// The port of a named server; 0 when the fixture did not write one.
int TlsServerPort(const std::string& name);
// A blocking TCP connection to 127.0.0.1:port; INVALID_SOCKET on failure.
SOCKET ConnectLoopback(int port);

} // namespace pwtest
