#pragma once
// A plain blocking NNTP client of the test's own on 127.0.0.1 (after the greeting and
// MODE READER), for reading back what a server holds independently of the program's
// connection class. Every read waits at most 10 seconds, so a server that waits for more
// makes a test fail instead of hang.
#include <winsock2.h>

#include <string>

namespace pwtest {

class RawNntpReader {
public:
    explicit RawNntpReader(int port);
    ~RawNntpReader();
    RawNntpReader(const RawNntpReader&) = delete;
    RawNntpReader& operator=(const RawNntpReader&) = delete;

    bool Connected() const { return m_Connected; }
    void Send(const std::string& bytes);
    // One line with its line end; "" when nothing came.
    std::string Line();
    // The lines of a multi-line reply up to and with its "." line, as sent.
    std::string Block();
    // Sends the command and CR LF; the status line, and with multiLine the lines of a 2xx
    // reply up to (not with) the "." line.
    std::string Command(const std::string& command, bool multiLine);

private:
    SOCKET m_Socket;
    bool m_Connected;
};

} // namespace pwtest
