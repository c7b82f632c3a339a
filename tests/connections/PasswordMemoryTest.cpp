// Clear passwords never go back to the heap still readable: the logon's PASS line, a
// connection's password replaced by a longer one, and a group list's password read from
// its file. Every block the program frees is searched for the password (the test program
// replaces the allocation functions); the scripted server reads into stack buffers only.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "connections/NNTPScript.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "support/FreedSecretWatch.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"

using nntptest::JobEnd;
using nntptest::PumpTicking;

namespace {

// Longer than any text a string keeps inside itself, so every copy is a heap block.
const char kSecret[] = "pw-secret-that-must-not-linger-0123456789";

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

// Every server known, none asking for TLS: the test's own plain server.
class AnyServer : public NNTPServerLookup {
public:
    int GetServerInt(const char*, const char*, int def) override { return def; }
    std::string GetServerString(const char*, const char*, const char* def) override { return def ? def : ""; }
};

// The next line the client sent, into a buffer of the caller's (no heap block).
bool ReadLine(SOCKET s, char* out, size_t capacity)
{
    size_t n = 0;
    return PumpTicking([&] {
        for (;;) {
            u_long available = 0;
            if (ioctlsocket(s, FIONREAD, &available) != 0 || available == 0) return false;
            char c;
            if (recv(s, &c, 1, 0) != 1) return false;
            if (n + 1 < capacity) out[n++] = c;
            out[n] = '\0';
            if (c == '\n') return true;
        }
    });
}

bool Starts(const char* line, const char* start) { return std::strncmp(line, start, std::strlen(start)) == 0; }

class PasswordMemory : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(30);
        SetRejectDelay(1);
        SetSPA(0);
        JobEnd::count = 0;
        g_NNTPServerLookup = &servers;
    }
    void TearDown() override { g_NNTPServerLookup = nullptr; }
    AnyServer servers;
};

} // namespace

TEST_F(PasswordMemory, TheLogonLeavesNoFreedBlockWithThePassword)
{
    pwtest::LoopbackListener server;
    int found = 0;
    char line[512];
    {
        pwtest::FreedSecretWatch watch(kSecret);
        {
            Conn c;
            // A short password first: replacing it must not leave the new one behind either.
            c.SetPassword("short");
            c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdSelectGroup1, "127.0.0.1", server.Port(), "reader", kSecret,
                       "a.b", JobEnd::Callback, 0, 0);
            ASSERT_TRUE(PumpTicking([&] { return server.TryAccept(); }));
            // The server's reply, then the line the client must answer with.
            const struct {
                const char* reply;
                const char* command;
            } script[] = {
                {"200 scripted server ready\r\n", "MODE READER"},
                {"200 reader\r\n", "GROUP a.b"},
                {"480 authentication required\r\n", "AUTHINFO USER reader"},
                {"381 password please\r\n", "AUTHINFO PASS "},
                {"281 ok\r\n", "GROUP a.b"},
            };
            for (const auto& step : script) {
                server.SendAll(step.reply);
                ASSERT_TRUE(ReadLine(server.Peer(), line, sizeof line)) << step.command;
                EXPECT_TRUE(Starts(line, step.command)) << line;
                if (Starts(step.command, "AUTHINFO PASS")) {
                    EXPECT_EQ(std::strncmp(line + 14, kSecret, sizeof kSecret - 1), 0);
                }
            }
            server.SendAll("411 no such group\r\n");
            ASSERT_TRUE(PumpTicking([&] { return JobEnd::count > 0; }));
            c.CloseHandle();
        }
        found = watch.Stop();
    }
    EXPECT_EQ(found, 0);
}

TEST_F(PasswordMemory, AGroupListReadLeavesNoFreedBlockWithThePassword)
{
    // A version 7 list keeps the password in clear: read, then read again over it.
    pwtest::TempDir dir;
    const std::string path = dir / "clear.lst";
    auto number = [](uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    auto text = [&number](const std::string& t) { return number(static_cast<uint32_t>(t.size())) + t; };
    // Magic, version, search, filter, folder, reserved, subfolders, server, port, user,
    // password, then no groups.
    std::string v7 = number(CGroupList::kMagic) + number(7) + text("") + text("") + text("") + text("") + number(0) +
                     text("") + number(0) + text("reader") + text(kSecret) + number(0);
    ASSERT_TRUE(pwtest::WriteFileBytes(path, v7));
    int found = 0;
    {
        pwtest::FreedSecretWatch watch(kSecret);
        {
            CGroupList list;
            list.Load(path.c_str(), false);
            EXPECT_EQ(list.m_password, kSecret);
            list.Load(path.c_str(), false);
            EXPECT_EQ(list.m_password, kSecret);
        }
        found = watch.Stop();
    }
    EXPECT_EQ(found, 0);
}
