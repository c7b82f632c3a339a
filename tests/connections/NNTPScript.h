#pragma once
// A scripted news server for the connection tests: a loopback listener that the test
// drives line by line while the connection's messages and ticks run.
#include "connections/CPWNNTP.h"
#include "support/LoopbackListener.h"
#include "support/MessagePump.h"
#include "support/PlainServerList.h"

#include <windows.h>

#include <string>

namespace nntptest {

// Runs messages until the condition holds, calling CPWNNTP::OnTickAll every tickMs
// (faster than the program's second, so tick-counted delays pass quickly).
inline bool PumpTicking(const std::function<bool()>& done, unsigned timeoutMs = 15000,
                        unsigned tickMs = 200)
{
    DWORD last = GetTickCount();
    return pwtest::PumpUntil([&] {
        if (done())
            return true;
        if (GetTickCount() - last >= tickMs) {
            last = GetTickCount();
            CPWNNTP::OnTickAll();
        }
        return false;
    }, timeoutMs);
}

class ScriptServer {
public:
    int Port() const { return m_Listener.Port(); }
    bool Accept(unsigned timeoutMs = 15000)
    {
        return PumpTicking([&] { return m_Listener.TryAccept(); }, timeoutMs);
    }
    bool Send(const std::string& bytes) { return m_Listener.SendAll(bytes); }
    // The next line the client sent (without CR LF); "" when none came in time.
    std::string Command(unsigned timeoutMs = 15000)
    {
        PumpTicking([&] {
            if (m_Listener.HasPeer())
                m_In += m_Listener.ReadAvailable();
            return m_In.find("\r\n") != std::string::npos;
        }, timeoutMs);
        size_t end = m_In.find("\r\n");
        if (end == std::string::npos)
            return "";
        std::string line = m_In.substr(0, end);
        m_In.erase(0, end + 2);
        return line;
    }
    // Whatever the client sent without waiting.
    std::string Pending()
    {
        if (m_Listener.HasPeer())
            m_In += m_Listener.ReadAvailable();
        return m_In;
    }
    void Close()
    {
        m_Listener.ClosePeer();
        m_In.clear();
    }
    // Accepts the next connection, greets it and answers its MODE READER; false when the
    // client did not come or sent something else.
    bool GreetReader(const std::string& greeting = "200 scripted server ready\r\n")
    {
        return Accept() && Send(greeting) && Command() == "MODE READER" && Send("200 reader\r\n");
    }

private:
    pwtest::LoopbackListener m_Listener;
    std::string m_In;
};

// Records the end of each job.
struct JobEnd {
    static int count;
    static uintptr_t value1;
    static void Callback(uintptr_t v1, uintptr_t)
    {
        ++count;
        value1 = v1;
    }
};
inline int JobEnd::count = 0;
inline uintptr_t JobEnd::value1 = 0;

} // namespace nntptest
