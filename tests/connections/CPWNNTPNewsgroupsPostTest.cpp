// The newsgroup-list and posting jobs against a scripted server: what is sent, what is
// written, and what happens to the old list and the post when the server or the line fails.
#include <gtest/gtest.h>

#include "connections/NNTPScript.h"
#include "connections/StatusLogWindow.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "headers/MasterList.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <string>

using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

// Passes null for the first three base arguments, so a test chooses just the log; without one the
// connection runs with a null status log.
class Conn : public CPWNNTP {
public:
    explicit Conn(CListLog* log = nullptr) : CPWNNTP(nullptr, nullptr, nullptr, log) {}
};

// The engine's server list as the posting job sees it: one server on the script's port.
class OneServer : public NNTPServerLookup {
public:
    explicit OneServer(int port) : m_Port(port) {}
    // The server name is ignored, so any host gets the script's port. Every key other than
    // "news_port" falls back to the caller's default.
    int GetServerInt(const char*, const char* key, int def) override
    {
        return strcmp(key, "news_port") == 0 ? m_Port : def;
    }
    std::string GetServerString(const char*, const char*, const char* def) override
    {
        // A null default becomes an empty string here, because building a std::string from a null
        // pointer is undefined.
        return def ? def : "";
    }

private:
    int m_Port;
};

// Reads the whole file as raw bytes. The "<missing>" marker keeps a file that can't be read apart
// from one that is empty, which some tests expect as a valid result.
std::string FileText(const std::string& path)
{
    std::string bytes;
    if (!pwtest::ReadFileBytes(path, bytes))
        return "<missing>";
    return bytes;
}

// Asks for the attributes rather than opening the file, so the check doesn't collide with a handle
// the client may still hold on it. A folder counts as existing too.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ListAndPost : public testing::Test {
protected:
    // The master-list folder and the log folder are the same temporary directory, which is why the
    // tests look for the temporary list and "errorlog.txt" beside the target.
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(0);
        SetHangUpOnError(0);
        SetMasterListFolder(dir.Path().c_str());
        SetLogFolder(dir.Path().c_str());
        // The count is static and outlives a test, so it must start at zero for the running totals
        // passed to JobEnded to hold.
        JobEnd::count = 0;
        target = dir / "masterlist.txt";
        // The target starts with a known old list, so a test can tell a replaced file from an
        // untouched one.
        ASSERT_TRUE(pwtest::WriteFileBytes(target, kOldList));
        // A window that is never shown; the list job writes its running line count into the
        // window's text, where CounterText reads it back.
        counter = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override
    {
        // The lookup is a local of the test body and is already destroyed when TearDown runs, so
        // the global pointer must not carry over into the next test.
        g_NNTPServerLookup = nullptr;
        SetLogFolder("");
        SetMasterListFolder("");
        DestroyWindow(counter);
    }
    // Starts a list job with no logon. The 9 is the value the callback reports back in
    // JobEnd::value1.
    void StartList(Conn& c, int mask, const char* wildmat = "", const char* search = "",
                   const char* filter = "")
    {
        c.GetNewsgroups(target.c_str(), "127.0.0.1", "", "", mask, wildmat, search, filter,
                        counter, JobEnd::Callback, 9, 0, server.Port());
    }
    // A failed assertion here returns from this helper alone; the test body goes on to its next
    // check.
    void Greet() { ASSERT_TRUE(server.GreetReader()); }
    // The count is the total of jobs ended since SetUp, not since the last call: a second job in
    // the same test waits for 2.
    bool JobEnded(int count = 1) { return PumpTicking([&] { return JobEnd::count >= count; }); }
    std::string CounterText() const
    {
        char text[32] = {};
        GetWindowTextA(counter, text, sizeof(text));
        return text;
    }
    // The client picks this name itself, inside the folder given to SetMasterListFolder.
    std::string TempPath() const { return dir / "TempNewsgroups.txt"; }
    // The article text the client sends after "340", up to and with the "." line.
    std::string ReadArticle()
    {
        // Waits for a line that is a lone dot, either first in the buffer or right after a CR LF.
        // A stuffed line such as ".." doesn't match, because its first dot is followed by another
        // dot and not by CR LF.
        PumpTicking([&] {
            std::string in = server.Pending();
            return in.compare(0, 3, ".\r\n") == 0 || in.find("\r\n.\r\n") != std::string::npos;
        });
        // The wait may have timed out; returning a marker makes the caller's comparison fail with
        // readable text.
        if (server.Pending().find(".\r\n") == std::string::npos)
            return "<no end of article>";
        std::string text;
        while (!server.Pending().empty()) {
            std::string line = server.Command(1000);
            // Command hands back the line without its line end, so CR LF is put back to compare
            // the bytes as they were sent.
            text += line + "\r\n";
            // Stopping at the dot leaves whatever follows it pending for the next Command.
            if (line == ".")
                return text;
        }
        return text + "<no end of article>";
    }

    static constexpr const char* kOldList = "old.group 0000000002 0000000001 y\r\n";
    pwtest::TempDir dir;
    std::string target;
    HWND counter = nullptr;
    ScriptServer server;
};

} // namespace

TEST_F(ListAndPost, WholeListReplacesTheOldOneUnstuffedAndCounted)
{
    Conn c;
    StartList(c, CPWNNTP::MaskAll);
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    std::string list, expected;
    // These 250 lines and the stuffed one after them make the 251 that the line count, the counter
    // window and the loaded list must each show.
    for (int i = 0; i < 250; ++i) {
        std::string line = "alt.group" + std::to_string(i) + " 0000000010 0000000001 y\r\n";
        list += line;
        expected += line;
    }
    // On the wire a line that starts with a dot carries an extra one. The client must take off
    // exactly one, so "..dot.group" is stored as ".dot.group".
    list += "..dot.group 0000000005 0000000001 m\r\n";
    expected += ".dot.group 0000000005 0000000001 m\r\n";
    server.Send("215 Newsgroups in form \"group high low flags\".\r\n" + list + ".\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(JobEnd::value1, 9u);
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    EXPECT_EQ(c.GetLinesReceived(), 251u);
    EXPECT_EQ(CounterText(), "251");
    EXPECT_EQ(FileText(target), expected);
    // The download goes to the temporary file first and takes the target's place at the end, so
    // nothing may be left under the temporary name.
    EXPECT_FALSE(Exists(TempPath()));

    // Loading the result proves that the written file is readable as a master list, beyond
    // matching byte for byte.
    MasterList names;
    ASSERT_TRUE(names.Load(target.c_str()));
    EXPECT_EQ(names.GetCount(), 251);
    EXPECT_TRUE(names.Contains(".dot.group"));
    EXPECT_TRUE(names.Contains("alt.group249"));
    EXPECT_FALSE(names.Contains("old.group"));
}

TEST_F(ListAndPost, WildmatAndExpressionMasks)
{
    {
        Conn c;
        StartList(c, CPWNNTP::MaskWildmat, "alt.binaries.*,!alt.binaries.x");
        Greet();
        EXPECT_EQ(server.Command(), "LIST ACTIVE alt.binaries.*,!alt.binaries.x");
        server.Send("215 list\r\nalt.binaries.a 2 1 y\r\n.\r\n");
        ASSERT_TRUE(JobEnded(1));
        EXPECT_EQ(FileText(target), "alt.binaries.a 2 1 y\r\n");
        // Drops this connection so that the next block's client is accepted and greeted as a new
        // one.
        server.Close();
    }
    {
        // Only the groups the search expression takes and the filter does not; every line
        // still counts.
        Conn c;
        StartList(c, CPWNNTP::MaskExpressions, "", "pellwick", "empty");
        Greet();
        // The expressions are applied by the client: the server is asked for the plain list.
        // "alt.other" lacks "pellwick" and "pellwick.test.empty" is caught by the filter, so two
        // of the four lines are written while four are counted.
        EXPECT_EQ(server.Command(), "LIST");
        server.Send("215 list\r\npellwick.test 3 1 y\r\nalt.other 1 1 y\r\n"
                    "pellwick.test.empty 0 1 y\r\npellwick.test.big 9 1 y\r\n.\r\n");
        ASSERT_TRUE(JobEnded(2));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_EQ(FileText(target), "pellwick.test 3 1 y\r\npellwick.test.big 9 1 y\r\n");
        EXPECT_EQ(c.GetLinesReceived(), 4u);
        EXPECT_EQ(CounterText(), "4");
    }
}

TEST_F(ListAndPost, ConnectionCutMidListKeepsTheOldListAndRetries)
{
    Conn c;
    StartList(c, CPWNNTP::MaskAll);
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    server.Send("215 list\r\nalt.first 1 1 y\r\nalt.second 1 1 y\r\n");
    // The cut must come after writing has begun; closing earlier would not show that a
    // half-written file is cleaned up.
    ASSERT_TRUE(PumpTicking([&] { return Exists(TempPath()); }));
    server.Close();
    // The broken download leaves the old list and no temporary file.
    ASSERT_TRUE(PumpTicking([&] { return !Exists(TempPath()); }));
    EXPECT_EQ(FileText(target), kOldList);
    // A lost line doesn't end the job, so the callback must not have run yet.
    EXPECT_EQ(JobEnd::count, 0);
    // After the server delay the whole list is asked for again.
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    server.Send("215 list\r\nalt.first 1 1 y\r\nalt.second 1 1 y\r\nalt.third 1 1 y\r\n.\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(FileText(target), "alt.first 1 1 y\r\nalt.second 1 1 y\r\nalt.third 1 1 y\r\n");
    // The count starts over with the retry: 3, not the 2 lines of the broken download plus 3.
    EXPECT_EQ(c.GetLinesReceived(), 3u);
}

TEST_F(ListAndPost, MalformedListLinesDoNotSwallowTheGroupsAfterThem)
{
    // A line with a NUL byte and one longer than the line buffer: each still ends its own
    // line in the list, so the groups after them stay whole and readable.
    Conn c;
    StartList(c, CPWNNTP::MaskAll);
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    // The explicit length of 21 is needed because a plain literal would end at the NUL: 7
    // characters, the NUL, 11 more and CR LF.
    std::string nul("alt.nul\0group 1 1 y\r\n", 21);
    std::string longLine = "alt.long" + std::string(5000, 'x') + " 1 1 y\r\n";
    server.Send("215 list\r\nalt.before 1 1 y\r\n" + nul + "alt.middle 1 1 y\r\n" + longLine +
                "alt.after 1 1 y\r\n.\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    // Both malformed lines count as received, next to the three good ones.
    EXPECT_EQ(c.GetLinesReceived(), 5u);
    std::string text = FileText(target);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    size_t lines = 0;
    // Stepping by 2 moves past the CR LF just found; without it the search would find the same one
    // forever.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(text.compare(0, 18, "alt.before 1 1 y\r\n"), 0);
    // The leading CR LF proves that the group starts its own line and isn't glued to the damaged
    // one before it.
    EXPECT_NE(text.find("\r\nalt.middle 1 1 y\r\n"), std::string::npos);
    // Without this check a shorter text would make the unsigned subtraction below wrap around, and
    // substr would throw.
    ASSERT_GE(text.size(), 19u);
    EXPECT_EQ(text.substr(text.size() - 19), "\r\nalt.after 1 1 y\r\n");
    MasterList names;
    ASSERT_TRUE(names.Load(target.c_str()));
    EXPECT_TRUE(names.Contains("alt.before"));
    EXPECT_TRUE(names.Contains("alt.middle"));
    EXPECT_TRUE(names.Contains("alt.after"));
}

TEST_F(ListAndPost, RefusedOrUnsendableListFailsAndKeepsTheOldList)
{
    {
        Conn c;
        StartList(c, CPWNNTP::MaskAll);
        Greet();
        ASSERT_EQ(server.Command(), "LIST");
        server.Send("503 program fault - command not performed\r\n");
        ASSERT_TRUE(JobEnded(1));
        // The refusal fails the job, but the connection itself is still usable and stays idle.
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
        server.Close();
    }
    struct Case {
        std::string wildmat;
    } cases[] = {
        {std::string(224, 'a')},              // too long: 224 + 32 reaches 256
        {"alt.*\r\nPOST"},                    // would smuggle a second command in
        {"alt.* junk"},
    };
    // The 503 job above already counted once, so the three cases wait for totals of 2, 3 and 4 and
    // the last job for 5.
    int ended = 1;
    for (const Case& k : cases) {
        Conn c;
        StartList(c, CPWNNTP::MaskWildmat, k.wildmat.c_str());
        Greet();
        ASSERT_TRUE(JobEnded(++ended));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        // The wildmat is checked before anything is sent, so the job fails without a LIST or any
        // part of one reaching the server.
        EXPECT_EQ(server.Command(300), "") << "nothing may follow MODE READER";
        server.Close();
    }
    // 223 characters still go out.
    Conn c;
    // The longest wildmat that passes: 223 + 32 is 255, one below the limit of 256.
    std::string longest(223, 'b');
    StartList(c, CPWNNTP::MaskWildmat, longest.c_str());
    Greet();
    EXPECT_EQ(server.Command(), "LIST ACTIVE " + longest);
    server.Send("215 list\r\n.\r\n");
    ASSERT_TRUE(JobEnded(++ended));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    // An empty list is still a success and replaces the target with an empty file, which FileText
    // tells apart from a missing one.
    EXPECT_EQ(FileText(target), "");
}

TEST_F(ListAndPost, ListThatCannotBeWrittenKeepsTheOldOne)
{
    // The master-list folder does not exist: no temporary file can be made.
    SetMasterListFolder((dir / "missing").c_str());
    Conn c;
    StartList(c, CPWNNTP::MaskAll);
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    // The list is complete, so the failure can come from the file alone, and the connection is
    // idle afterwards.
    server.Send("215 list\r\nalt.first 1 1 y\r\n.\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    EXPECT_EQ(FileText(target), kOldList);
    EXPECT_FALSE(Exists(dir / "missing\\TempNewsgroups.txt"));
}

TEST_F(ListAndPost, StoppedListJobRemovesItsTemporaryFile)
{
    Conn c;
    StartList(c, CPWNNTP::MaskAll);
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    server.Send("215 list\r\nalt.first 1 1 y\r\n");
    // Waits until a line has been taken in, so the job is stopped while its temporary file is in
    // use.
    ASSERT_TRUE(PumpTicking([&] { return c.GetLinesReceived() == 1; }));
    EXPECT_TRUE(Exists(TempPath()));
    c.CloseHandle();
    // Checked with no pumping in between: CloseHandle itself must remove the file before it
    // returns.
    EXPECT_FALSE(Exists(TempPath()));
    EXPECT_EQ(FileText(target), kOldList);
}

TEST_F(ListAndPost, PostSendsTheComposedArticleAndOnly240IsSuccess)
{
    // Post takes no port, so the job finds it through this lookup. It is declared before the
    // connection and thus outlives it.
    OneServer lookup(server.Port());
    g_NNTPServerLookup = &lookup;
    OutgoingArticle out;
    out.server = "127.0.0.1";
    out.article.SetHeader("Subject", "scripted post");
    out.article.SetHeader("Newsgroups", "pellwick.test");
    out.article.SetHeader("From", "Tester <t@pellwick.test>");
    out.article.SetHeader("Message-ID", "<post-1@pellwick.test>");
    // The body covers the stuffing cases: a lone dot, a line starting with a dot, and a last line
    // without a line end.
    out.article.SetBody("first line\r\n.\r\n.dotted\r\nlast");
    nntptest::StatusLogWindow status;
    Conn c(&status.log);
    ASSERT_TRUE(c.Post(out, JobEnd::Callback, 3, 0));
    Greet();
    ASSERT_EQ(server.Command(), "POST");
    server.Send("340 send article\r\n");
    std::string sent = ReadArticle();
    // The headers arrive sorted by name, not in the order they were set. Each leading body dot is
    // doubled, and "last" gains a CR LF so that the closing dot stands on its own line.
    EXPECT_EQ(sent, "From: Tester <t@pellwick.test>\r\nMessage-ID: <post-1@pellwick.test>\r\n"
                    "Newsgroups: pellwick.test\r\nSubject: scripted post\r\n\r\n"
                    "first line\r\n..\r\n..dotted\r\nlast\r\n.\r\n");
    server.Send("240 article posted\r\n");
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(JobEnd::value1, 3u);
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_TRUE(c.IsPostAccepted());
    // The header was set as "Message-ID"; the lookup ignores case.
    EXPECT_EQ(c.GetPostedArticle().GetHeader("message-id"), "<post-1@pellwick.test>");

    // A refusal after the article fails the job: the post is not sent.
    ASSERT_TRUE(c.Post(out, JobEnd::Callback, 3, 0));
    // No greeting this time: the second post reuses the idle connection and goes straight to POST.
    ASSERT_EQ(server.Command(), "POST");
    server.Send("340 send article\r\n");
    ReadArticle();
    server.Send("441 437 Duplicate message-ID\r\n");
    ASSERT_TRUE(JobEnded(2));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_FALSE(c.IsPostAccepted());
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    // The server's own words must reach the user in the status list as well as the error log.
    EXPECT_TRUE(status.Has("441 437 Duplicate message-ID"));
    std::string errors = FileText(dir / "errorlog.txt");
    EXPECT_NE(errors.find("Post4(): 441 437 Duplicate message-ID"), std::string::npos);
}

TEST_F(ListAndPost, PostRefusedWith502OrCutAfter340)
{
    OneServer lookup(server.Port());
    g_NNTPServerLookup = &lookup;
    OutgoingArticle out;
    out.server = "127.0.0.1";
    out.article.SetHeader("Subject", "s");
    out.article.SetBody("body\r\n");
    {
        nntptest::StatusLogWindow status;
        Conn c(&status.log);
        ASSERT_TRUE(c.Post(out, JobEnd::Callback, 3, 0));
        Greet();
        ASSERT_EQ(server.Command(), "POST");
        server.Send("502 no posting\r\n");
        ASSERT_TRUE(JobEnded(1));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        // Unlike the 441 after an article, a 502 marks the connection as refused and closes it.
        EXPECT_TRUE(c.IsRefused());
        EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateClosed);
        EXPECT_TRUE(status.Has("Server returned error 502.  The service is unavailable."));
        server.Close();
    }
    {
        // The line drops after the article went out: after the server delay the whole
        // article is posted again on a new connection.
        Conn c;
        ASSERT_TRUE(c.Post(out, JobEnd::Callback, 3, 0));
        Greet();
        ASSERT_EQ(server.Command(), "POST");
        server.Send("340 send article\r\n");
        // This body already ends in CR LF, so no blank line is added before the closing dot.
        EXPECT_EQ(ReadArticle(), "Subject: s\r\n\r\nbody\r\n.\r\n");
        server.Close();
        Greet();
        ASSERT_EQ(server.Command(), "POST");
        server.Send("340 send article\r\n");
        EXPECT_EQ(ReadArticle(), "Subject: s\r\n\r\nbody\r\n.\r\n");
        server.Send("240 article posted\r\n");
        // The total is 2, one for the refused post and one for this one: the dropped line in
        // between reported no end.
        ASSERT_TRUE(JobEnded(2));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_TRUE(c.IsPostAccepted());
    }
}

TEST_F(ListAndPost, PostWithoutTheEngineStartsNothing)
{
    g_NNTPServerLookup = nullptr;
    OutgoingArticle out;
    out.server = "127.0.0.1";
    out.article.SetHeader("Subject", "s");
    Conn c;
    EXPECT_FALSE(c.Post(out, JobEnd::Callback, 3, 0));
    EXPECT_FALSE(c.IsJobActive());
    // Gives a late callback time to show up before the count is checked.
    pwtest::PumpFor(200);
    EXPECT_EQ(JobEnd::count, 0);
    EXPECT_NE(FileText(dir / "errorlog.txt").find("Post(): g_pw is 0.  Failing."), std::string::npos);
}

TEST_F(ListAndPost, LogonAskedByListAndByPost)
{
    Conn c;
    // Called directly because StartList passes an empty user and password.
    c.GetNewsgroups(target.c_str(), "127.0.0.1", "tester", "pw", CPWNNTP::MaskAll, "", "", "",
                    counter, JobEnd::Callback, 9, 0, server.Port());
    Greet();
    ASSERT_EQ(server.Command(), "LIST");
    server.Send("480 authentication required\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER tester");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS pw");
    server.Send("281 ok\r\n");
    // The logon interrupts the job, and the refused command is then sent again from the start.
    ASSERT_EQ(server.Command(), "LIST");
    server.Send("215 list\r\nalt.after.logon 1 1 y\r\n.\r\n");
    ASSERT_TRUE(JobEnded(1));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(FileText(target), "alt.after.logon 1 1 y\r\n");
    server.Close();

    // The post's logon comes from the engine's server list, its password stored sealed.
    struct Lookup : OneServer {
        using OneServer::OneServer;
        // Adds just the logon to the base class; the port still comes from
        // OneServer::GetServerInt.
        std::string GetServerString(const char*, const char* key, const char* def) override
        {
            if (strcmp(key, "username") == 0)
                return "poster";
            // Sealed here, while the test expects the plain text on the wire, so the client must
            // unseal it before sending.
            if (strcmp(key, "NNTPp") == 0)
                return ProtectPassword("post-pw");
            return def ? def : "";
        }
    } lookup(server.Port());
    g_NNTPServerLookup = &lookup;
    OutgoingArticle out;
    out.server = "127.0.0.1";
    out.article.SetHeader("Subject", "s");
    Conn p;
    ASSERT_TRUE(p.Post(out, JobEnd::Callback, 3, 0));
    Greet();
    ASSERT_EQ(server.Command(), "POST");
    server.Send("480 authentication required\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER poster");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS post-pw");
    server.Send("281 ok\r\n");
    ASSERT_EQ(server.Command(), "POST");
    server.Send("340 go\r\n");
    // With no body set, the blank line that ends the headers is still sent, followed directly by
    // the closing dot.
    EXPECT_EQ(ReadArticle(), "Subject: s\r\n\r\n.\r\n");
    server.Send("240 ok\r\n");
    ASSERT_TRUE(JobEnded(2));
    EXPECT_TRUE(p.IsPostAccepted());
}
