// The article job against a scripted server on 127.0.0.1: the reply table, dot-unstuffing
// and the part file, message-ids from NZB keys, the header checks, free space, write
// failures, and the hand-over of stored parts.
#include <gtest/gtest.h>

#include "connections/ArticleLinks.h"
#include "connections/BandwidthLimit.h"
#include "connections/SpeedMeter.h"
#include "connections/NNTPScript.h"
#include "connections/QueueAdditional.h"
#include "engine/ArticleHandOver.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/MsgIdManager.h"
#include "headers/SearchString.h"
#include "headers/SearchStringList.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <string>
#include <vector>

using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

// Passes four null constructor arguments, so that a test can declare a connection with no set-up
// of its own.
class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

// Copies of the decode requests handed over so far. SetUp empties it; a test that hands over
// several articles clears it again before it counts.
std::vector<ArticleDecodeRequest> g_Queued;
// Takes the place of the queueDecode link. It only records the request and reports true, so a
// finished set is neither decoded nor does it lose its parts here.
bool RecordQueue(const ArticleDecodeRequest& r)
{
    g_Queued.push_back(r);
    return true;
}

// The group Start passes and Open expects in the GROUP command. Message-id keys carry a group of
// their own, in the form id!group!subject.
const char kGroup[] = "pellwick.test";

// A small article: header lines, the empty line, body lines (dot-stuffed as sent).
std::string Header(const std::string& extra = "")
{
    // Ends after the Lines header without the empty line, so that the caller decides what follows:
    // "\r\n" and a body for an ARTICLE reply, ".\r\n" for a HEAD reply.
    return "From: Poster <poster@example.invalid>\r\n"
           "Newsgroups: pellwick.test\r\n"
           "Subject: set (1/2)\r\n"
           "Message-ID: <part1@example.invalid>\r\n" +
           extra + "Lines: 3\r\n";
}
// On the wire NNTP doubles a dot that begins a line. The middle line leaves with two dots and must
// be stored with one, as in kBodyStored. Neither constant holds the closing "." line, which the
// tests send themselves.
const char kBodySent[] = "=ybegin part=1 line=128 size=10 name=set.bin\r\n..dotted line\r\n=yend size=10\r\n";
const char kBodyStored[] = "=ybegin part=1 line=128 size=10 name=set.bin\r\n.dotted line\r\n=yend size=10\r\n";

// Runs one article job at a time against the scripted server, on the test's own thread. A test
// calls Start, then Open for the greeting and group, then checks each command and sends its reply,
// and waits in Ended for the callback. A test that runs several jobs sets JobEnd::count back to 0
// and closes both ends before the next round.
class ArticleJob : public testing::Test {
protected:
    // The options and links are global to the process, so each test starts by putting the ones
    // listed here to known values. Options missing from this list, such as the one set by
    // SetNoDelPWT, are put back by the tests that change them.
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(0);
        SetHangUpOnError(0);
        SetLowDiskOption(0);
        SetMsgIdSkip(0);
        SetMaxCrosspostsOption(0);
        SetLargerThanOption(0);
        SetSmallerThanOption(0);
        SetLongerThanOption(0);
        SetShorterThanOption(0);
        SetEDSF(0);
        SetDelMethodParts(2);
        SetLogFolder(logs.Path().c_str());
        JobEnd::count = 0;
        InstallArticleLinks();
        PublishArticleEngine(nullptr);
        // These two overrides come after InstallArticleLinks because that call fills in the table.
        // With no decodeNow and a recording queueDecode, a completed set ends up in g_Queued and
        // nowhere else.
        g_ArticleLinks.decodeNow = nullptr;
        g_ArticleLinks.queueDecode = &RecordQueue;
        g_Queued.clear();
        parts = dir.Path();
    }
    // An empty table drops the pointers to RecordQueue and to the tests' own lambdas, so that none
    // of them outlives its test.
    void TearDown() override { g_ArticleLinks = ArticleLinks(); }

    // Starts the job and returns before the server has accepted, which is why Open follows. The
    // parts folder doubles as the destination folder, and the address of c travels as the callback
    // value. A useArticle of 1 asks for ARTICLE and 0 for HEAD then BODY, but a message-id is
    // fetched with ARTICLE even at 0, and the header checks bring HEAD first even at 1.
    void Start(Conn& c, ArticleNumber number, int purpose = 0, int useArticle = 1,
               const SearchString* filter = nullptr, int part = 1, int total = 2, const char* name = "set")
    {
        c.GetArticle(nullptr, name, parts.c_str(), parts.c_str(), part, total, "127.0.0.1", "", "", kGroup, number,
                     purpose, useArticle, filter, nullptr, JobEnd::Callback, reinterpret_cast<uintptr_t>(&c), 0,
                     server.Port(), nullptr);
    }
    // Accepts, greets, answers MODE READER and GROUP.
    void Open()
    {
        ASSERT_TRUE(server.Accept());
        server.Send("200 scripted\r\n");
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("200 reader\r\n");
        ASSERT_EQ(server.Command(), std::string("GROUP ") + kGroup);
        // Announces ten articles, numbered 1 to 10. Tests ask for numbers up to 17 as well, since
        // the job sends the number it was given without holding it to this range.
        server.Send("211 10 1 10 pellwick.test\r\n");
    }
    // Pumps messages and ticks until the number of finished jobs reaches count. The counter only
    // grows, so without a reset to 0 a second job in the same test would seem finished at once.
    bool Ended(int count = 1) { return PumpTicking([&] { return JobEnd::count >= count; }); }
    std::string Part(int part = 1, int total = 2, const char* name = "set")
    {
        // Builds the path from the current value of parts, so a test that redirects parts gets the
        // new folder here too. With the defaults the file is "set.1.2.PWT".
        return parts + "\\" + std::string(name) + "." + std::to_string(part) + "." + std::to_string(total) + ".PWT";
    }
    // Gives an empty string when there is no such file, so a test that must tell a missing file
    // from an empty one asks Exists too.
    std::string Read(const std::string& path)
    {
        std::string s;
        pwtest::ReadFileBytes(path, s);
        return s;
    }
    bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::string ErrorLog() { return Read(logs / "errorlog.txt"); }

    ScriptServer server;
    pwtest::TempDir dir;
    pwtest::TempDir logs;
    // Starts as the path of dir. Tests point it at a subfolder, a folder that does not exist or a
    // small disk, and must do so before Start, which passes it to the job.
    std::string parts;
};

} // namespace

TEST_F(ArticleJob, ArticleByNumberStoresUnstuffedTextAndEndsTheJob)
{
    Conn c;
    Start(c, 5);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 5");
    server.Send("220 5 <part1@example.invalid> article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(JobEnd::value1, reinterpret_cast<uintptr_t>(&c));   // a pointer survives the callback
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_FALSE(c.IsStopError());
    // The stored part is header, empty line and unstuffed body. The status line and the closing
    // "." belong to the protocol and are not in the file.
    EXPECT_EQ(Read(Part()), Header() + "\r\n" + kBodyStored);
    EXPECT_EQ(c.GetPoster(), "poster@example.invalid");
    EXPECT_EQ(c.GetConnectionState(), CPWNNTP::StateIdle);
    EXPECT_TRUE(g_Queued.empty());   // part 1 of 2: the set waits
    c.CloseHandle();
}

// With bandwidth limiting on, the article's lines are not read ahead past the limiter:
// the step stops at its share and the wait for data pauses (a delay counted in ticks),
// where it once read everything the socket held, up to 4 MB, in one step.
TEST_F(ArticleJob, BandwidthLimitHoldsTheReadAheadToTheLimitersShare)
{
    // Turns limiting off on every way out of the test, also when an ASSERT returns early.
    // Otherwise the flag, which SetUp does not touch, would slow the jobs of later tests.
    struct LimitOff {
        ~LimitOff() { g_BandwidthLimitOn = false; }
    } limitOff;
    // The meter is global and the limiter goes by what it has counted, so bytes from earlier tests
    // must not weigh in on when the pause comes. It is cleared again at the end for the tests that
    // follow.
    g_SpeedMeter.Clear();
    g_BandwidthLimitOn = true;
    SetBandwidthLimit(8);   // 1,000 bytes a second: a pause once about 6,000 bytes came in
    std::string body = "=ybegin part=1 line=128 size=10 name=set.bin\r\n";
    // Each line adds 72 bytes to the 46 of the begin line, so the loop ends after 1,389 lines at
    // 100,054 bytes, many times what the limiter lets through before it pauses.
    while (body.size() < 100000)
        body += std::string(70, 'x') + "\r\n";
    body += "=yend size=10\r\n";
    Conn c;
    Start(c, 5);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 5");
    server.Send("220 5 <part1@example.invalid> article\r\n" + Header() + "\r\n" + body + ".\r\n");
    // No ticks here: only the limiter's pause can hold the job before its end.
    ASSERT_TRUE(pwtest::PumpUntil([&] { return c.IsDelayActive() || JobEnd::count > 0; }, 15000));
    EXPECT_EQ(JobEnd::count, 0);
    // The bound is about half the article. It leaves room above the expected 6,000 bytes or so for
    // data that was already on its way, yet fails if the article is taken in one go.
    EXPECT_LT(g_SpeedMeter.GetRate(6) * 6, 50000u);
    // Limiting off: the pause ends at the next tick and the rest comes in.
    g_BandwidthLimitOn = false;
    // Ended supplies the ticks that the wait above withheld, so the delay can now run out.
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_EQ(Read(Part()), Header() + "\r\n" + body);
    c.CloseHandle();
    g_SpeedMeter.Clear();
}

TEST_F(ArticleJob, HeadThenBodyWritesTheEmptyLineItself)
{
    Conn c;
    Start(c, 6, 0, 0);
    Open();
    ASSERT_EQ(server.Command(), "HEAD 6");
    server.Send("221 6 <part1@example.invalid> head\r\n" + Header() + ".\r\n");
    ASSERT_EQ(server.Command(), "BODY 6");
    server.Send(std::string("222 6 <part1@example.invalid> body\r\n") + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    // Neither reply held an empty line: the HEAD reply stopped after the Lines header and the BODY
    // reply began with "=ybegin". The "\r\n" expected between them can only come from the job.
    EXPECT_EQ(Read(Part()), Header() + "\r\n" + kBodyStored);
    c.CloseHandle();
}

TEST_F(ArticleJob, ReplyTable)
{
    struct Case {
        const char* reply;
        bool refused;
        bool closed;   // the connection was dropped
    };
    // The code must stand as a word: "502 " refuses and closes, while "502x" is a plain failure
    // that leaves the connection idle. A missing article (430 or 423) does not cost the connection
    // either, but a reply without a code does, since replies and commands can no longer be matched
    // up.
    const Case cases[] = {
        {"502 service unavailable\r\n", true, true},
        {"502x odd\r\n", false, false},
        {"430 no such article\r\n", false, false},
        {"423 no such number\r\n", false, false},
        {"garbage without a code\r\n", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        JobEnd::count = 0;
        Conn c;
        Start(c, 7);
        Open();
        ASSERT_EQ(server.Command(), "ARTICLE 7");
        server.Send(k.reply);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.IsRefused(), k.refused);
        EXPECT_FALSE(c.IsStopError());
        EXPECT_EQ(c.GetConnectionState(), k.closed ? CPWNNTP::StateClosed : CPWNNTP::StateIdle);
        EXPECT_FALSE(Exists(Part()));
        c.CloseHandle();
        // Closes the server's end too, so that the next round's Accept meets a new connection.
        server.Close();
    }
    // The log folder lasts for the whole test, so the messages of all rounds are looked for once,
    // after the loop.
    EXPECT_NE(ErrorLog().find("Article3(): Note: Out of Synch!!!"), std::string::npos);
    EXPECT_NE(ErrorLog().find("GetArticle3(): Error 502. Downloads stopped!"), std::string::npos);
}

TEST_F(ArticleJob, BodyAnswered480LogsOnAndStartsTheArticleAgain)
{
    Conn c;
    // Calls GetArticle directly because Start passes an empty user name and password, and the
    // answer to 480 needs both.
    c.GetArticle(nullptr, "set", parts.c_str(), parts.c_str(), 1, 2, "127.0.0.1", "user", "secret", kGroup, 8, 0, 0,
                 nullptr, nullptr, JobEnd::Callback, 0, 0, server.Port(), nullptr);
    Open();
    ASSERT_EQ(server.Command(), "HEAD 8");
    server.Send("221 8 head\r\n" + Header() + ".\r\n");
    ASSERT_EQ(server.Command(), "BODY 8");
    server.Send("480 authentication required\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO USER user");
    server.Send("381 more\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO PASS secret");
    server.Send("281 ok\r\n");
    // From the first step: the group is still selected, so HEAD comes next.
    ASSERT_EQ(server.Command(), "HEAD 8");
    server.Send("221 8 head\r\n" + Header() + ".\r\n");
    ASSERT_EQ(server.Command(), "BODY 8");
    server.Send(std::string("222 8 body\r\n") + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    // The headers arrived twice, once before the log-on and once after. The file must hold them
    // once, so what the first HEAD brought has to be dropped on the restart.
    EXPECT_EQ(Read(Part()), Header() + "\r\n" + kBodyStored);
    c.CloseHandle();
}

TEST_F(ArticleJob, Busy499And403WaitAndAskAgain)
{
    for (const char* reply : {"499 busy\r\n", "403 try later\r\n"}) {
        SCOPED_TRACE(reply);
        JobEnd::count = 0;
        Conn c;
        Start(c, 9);
        Open();
        ASSERT_EQ(server.Command(), "ARTICLE 9");
        server.Send(reply);
        // The same command comes again on the same connection: there is no new Open in between,
        // and the job has not ended.
        ASSERT_EQ(server.Command(), "ARTICLE 9");
        server.Send("220 9 article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_TRUE(Exists(Part()));
        // A part left here would be kept by the next round as an existing one, and that round
        // would then prove nothing about its own article.
        DeleteFileA(Part().c_str());
        c.CloseHandle();
        server.Close();
    }
}

TEST_F(ArticleJob, ConnectionCutMidBodyLeavesNoPartAndRetries)
{
    Conn c;
    Start(c, 10);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 10");
    server.Send("220 10 article\r\n" + Header() + "\r\n=ybegin part=1\r\n");
    // Waiting for the file before the cut makes sure that the connection breaks while a part is
    // open. An earlier cut would not test the removal.
    ASSERT_TRUE(PumpTicking([&] { return Exists(Part()); }));
    server.Close();
    // The part of the cut article is destroyed and the article is asked for again.
    ASSERT_TRUE(PumpTicking([&] { return !Exists(Part()); }));
    // The job reconnects by itself, so the server goes through greeting, MODE READER and GROUP
    // again. The callback has not run yet; Ended below still waits for the first one.
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 10");
    server.Send("220 10 article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Read(Part()), Header() + "\r\n" + kBodyStored);
    c.CloseHandle();
}

TEST_F(ArticleJob, MessageIdsFromKeysAreCheckedBeforeSending)
{
    struct Case {
        std::string id;
        bool sent;
    };
    // The longest id that is sent has 1,003 characters; one more is refused. A line break would
    // end the command and start another, and a ">" would close the id early, so such ids are not
    // sent. An empty id has nothing to ask for.
    const Case cases[] = {
        {std::string(1003, 'a'), true},
        {std::string(1004, 'a'), false},
        {"id@host\r\nPOST", false},
        {"id@host> HEAD <x", false},
        {"", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id.size());
        JobEnd::count = 0;
        Conn c;
        c.SetArticleKey((k.id + "!" + kGroup + "!set (1/2)").c_str());
        // ArticleNumber::Max() stands for "no number": the job then takes the message-id from the
        // key set above.
        Start(c, ArticleNumber::Max(), 0, 0);
        Open();
        if (k.sent) {
            ASSERT_EQ(server.Command(), "ARTICLE <" + k.id + ">");
            server.Send("430 no such article\r\n");
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        // Gives a command that should not exist time to arrive. Looking at Pending straight after
        // the callback could miss it.
        pwtest::PumpFor(100);
        EXPECT_EQ(server.Pending(), "");
        c.CloseHandle();
        server.Close();
    }
    EXPECT_NE(ErrorLog().find("GetArticle2(): Message-ID too large. Length = 1004."), std::string::npos);
}

TEST_F(ArticleJob, GroupNameWithLineBreakIsNeverSent)
{
    Conn c;
    c.SetArticleKey("id@host!pellwick.test\r\nPOST!set (1/2)");
    // The group in the key takes precedence over the kGroup that Start passes. Open cannot be used
    // here because it waits for a GROUP command, and the job must end before sending one.
    Start(c, ArticleNumber::Max());
    ASSERT_TRUE(server.Accept());
    server.Send("200 scripted\r\n");
    ASSERT_EQ(server.Command(), "MODE READER");
    server.Send("200 reader\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    pwtest::PumpFor(100);
    EXPECT_EQ(server.Pending(), "");
    c.CloseHandle();
}

TEST_F(ArticleJob, ExistingPartIsKeptUnlessWanted)
{
    pwtest::WriteFileBytes(Part(), "old part");
    struct Case {
        int purpose;
        bool overwritten;
    };
    // Purpose 0 keeps the stored part and still ends with success, although the server has sent
    // the whole article. Purposes 2 and 1 replace it.
    for (Case k : {Case{0, false}, Case{2, true}, Case{1, true}}) {
        SCOPED_TRACE(k.purpose);
        JobEnd::count = 0;
        // An empty function in place of the installed link, so that showing the article does
        // nothing and the part stays where it can be read.
        g_ArticleLinks.showArticle = [](const char*, uint32_t) {};
        Conn c;
        Start(c, 11, k.purpose);
        Open();
        ASSERT_EQ(server.Command(), "ARTICLE 11");
        server.Send("220 11 article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_EQ(Read(Part()), k.overwritten ? Header() + "\r\n" + kBodyStored : "old part");
        // Puts the old content back for the next round, which needs a part to find whether or not
        // this one replaced it.
        pwtest::WriteFileBytes(Part(), "old part");
        c.CloseHandle();
        server.Close();
    }
}

TEST_F(ArticleJob, WantedArticleCutShortKeepsTheStoredPart)
{
    // Asked for again on purpose, the article replaces the stored part only once it has
    // arrived whole: a cut connection or a missing article leaves the old part as it was.
    pwtest::WriteFileBytes(Part(), "old part");
    Conn c;
    Start(c, 14, 2);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 14");
    server.Send("220 14 article\r\n" + Header() + "\r\n=ybegin part=1\r\n");
    // There is no file to wait for, as the stored part must not change while the new article comes
    // in. A fixed time lets the job take in the first lines before the cut.
    pwtest::PumpFor(300);
    server.Close();
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 14");
    // Read before the 430 goes out, so the effect of the cut is checked on its own; the read after
    // the job's end covers the missing article.
    EXPECT_EQ(Read(Part()), "old part");
    server.Send("430 no such article\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_EQ(Read(Part()), "old part");
    c.CloseHandle();
}

TEST_F(ArticleJob, SetNameCannotLeadThePartOutOfThePartsFolder)
{
    // The set name comes from a subject: its separators never make a path of it.
    const std::string outside = parts;
    // The parts folder becomes a subfolder, so that "..\escaped" would land in the test's own
    // folder, where the check below can see it. In the stored name the backslash has become "_"
    // and the dots stay, which leaves ".._escaped.1.2.PWT" inside the parts folder.
    parts = dir / "parts";
    CreateDirectoryA(parts.c_str(), nullptr);
    Conn c;
    Start(c, 15, 0, 1, nullptr, 1, 2, "..\\escaped");
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 15");
    server.Send("220 15 article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(Exists(outside + "\\escaped.1.2.PWT"));
    EXPECT_EQ(Read(Part(1, 2, ".._escaped")), Header() + "\r\n" + kBodyStored);
    c.CloseHandle();
}

TEST_F(ArticleJob, HeaderChecksRefuseBeforeTheBody)
{
    SearchString filter("spamword");
    SetMaxCrosspostsOption(1);
    SetMaxCrossposts(9);
    SetLargerThanOption(1);
    SetMaxSize(100);
    gTwitList.Clear();
    gTwitList.Add("twit@example.invalid");
    SetMsgIdSkip(1);
    SetMsgIdDays(10);
    CMsgId* seen = nullptr;
    gMsgIdManager.Add("seen@example.invalid", &seen);
    // The history entry counts as a reason to refuse once its body flag is set, so the flag is put
    // on the entry that Add handed back.
    seen->m_flags |= CMsgId::kFlagBody;

    // The limit of 9 is compared with the commas and is itself refused: ten groups have nine
    // commas and are stopped, nine groups have eight and pass.
    const std::string nine = "Newsgroups: a,b,c,d,e,f,g,h,i,j\r\n";
    const std::string eight = "Newsgroups: a,b,c,d,e,f,g,h,i\r\n";
    struct Case {
        const char* what;
        std::string header;
        int part, total;
        bool refused;
    };
    // The size check estimates the whole set from one part. At 62 bytes a line, 5,000 lines in
    // each of 2 parts make 620,000 bytes, too large for part 1; the same header on the last part
    // passes. The final row makes about 1.33 x 10^19, more than a signed 64-bit number holds
    // (about 9.22 x 10^18), and must not wrap round to a small size.
    const Case cases[] = {
        {"plain", Header(), 1, 2, false},
        {"history", "Message-ID: <seen@example.invalid>\r\nLines: 3\r\n", 1, 2, true},
        {"filter", "Subject: a spamword here\r\nLines: 3\r\n", 1, 2, true},
        {"9 commas", nine + "Lines: 3\r\n", 1, 2, true},
        {"8 commas", eight + "Lines: 3\r\n", 1, 2, false},
        {"size of a first part", "Lines: 5000\r\n", 1, 2, true},
        {"size of the last part", "Lines: 5000\r\n", 2, 2, false},
        {"twit", "From: Twit <twit@example.invalid>\r\nLines: 3\r\n", 1, 2, true},
        // Lines x total past what 62 bytes a line can be counted in 64 bits: still too large.
        {"size past 64 bits", "Lines: 2147483647\r\n", 1, 100000000, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        JobEnd::count = 0;
        Conn c;
        Start(c, 12, 0, 1, &filter, k.part, k.total);
        Open();
        // Start asked for ARTICLE, but with these checks set the job fetches the headers alone
        // first, so that it can refuse before any body is sent.
        ASSERT_EQ(server.Command(), "HEAD 12");
        server.Send("221 12 head\r\n" + k.header + ".\r\n");
        if (!k.refused) {
            ASSERT_EQ(server.Command(), "BODY 12");
            server.Send(std::string("222 12 body\r\n") + kBodySent + ".\r\n");
        }
        ASSERT_TRUE(Ended());
        // A refused article also ends with success. Only the absence of the part tells it from a
        // stored one.
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_EQ(Exists(Part(k.part, k.total)), !k.refused);
        pwtest::PumpFor(50);
        EXPECT_EQ(server.Pending(), "");   // a refused article's body is never asked for
        DeleteFileA(Part(k.part, k.total).c_str());
        c.CloseHandle();
        server.Close();
    }
    // The histogram is indexed by the number of commas. It is global and other jobs may have added
    // to it, so the test asks for at least one entry and not for an exact count.
    EXPECT_GE(g_CrosspostHistogram.Count(9), 1u);
    EXPECT_GE(g_CrosspostHistogram.Count(8), 1u);
    gTwitList.Clear();
}

TEST_F(ArticleJob, MissingPartsFolderFailsWithTheStopError)
{
    // The folder is never created, so the part file cannot be opened. Unlike a 430 or 423, this
    // raises the stop error and leaves a system error number.
    parts = dir / "missing";
    Conn c;
    Start(c, 13);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 13");
    server.Send("220 13 article\r\n" + Header() + "\r\n" + kBodySent + ".\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_TRUE(c.IsStopError());
    EXPECT_NE(c.GetErrorNumber(), 0u);
    c.CloseHandle();
}

TEST_F(ArticleJob, LowDiskValueStopsBeforeCreating)
{
    SetLowDiskOption(1);
    // The largest 32-bit value, meant to be more than the drive has free, so that the check trips
    // on any ordinary machine.
    SetLowDiskValue(0xFFFFFFFFu);
    Conn c;
    Start(c, 14);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 14");
    // The status line alone is enough: the space is checked when the 220 arrives, before a header
    // line has been seen, so the job ends without the rest of the article.
    server.Send("220 14 article\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_TRUE(c.IsStopError());
    EXPECT_FALSE(Exists(Part()));
    EXPECT_NE(ErrorLog().find("Drive for parts has low disk space."), std::string::npos);
    EXPECT_NE(ErrorLog().find("6 Setting stop error."), std::string::npos);
    c.CloseHandle();
}

TEST_F(ArticleJob, FullDiskIsAWriteFailureAndLeavesNoPart)
{
    // A 96 KB tmpfs: an article of 200 KB cannot be stored, whether the buffer goes out
    // while the article arrives or at its end.
    parts = pwtest::BinaryDir() + "\\testdata\\nntpsmalldisk";
    for (size_t size : {size_t(200 * 1024), size_t(300 * 1024)}) {
        SCOPED_TRACE(size);
        JobEnd::count = 0;
        Conn c;
        Start(c, 15);
        Open();
        ASSERT_EQ(server.Command(), "ARTICLE 15");
        std::string body;
        // Each line has 128 bytes, so the sizes give 1,600 and 2,400 lines, both far beyond what
        // the disk holds.
        while (body.size() < size)
            body += std::string(126, 'x') + "\r\n";
        server.Send("220 15 article\r\n" + Header() + "\r\n" + body + ".\r\n");
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_TRUE(c.IsStopError());
        EXPECT_EQ(c.GetErrorNumber(), static_cast<uint32_t>(ERROR_DISK_FULL));
        // The unfinished part must go, or it would keep the small disk full for the second round
        // and be taken for an existing part.
        EXPECT_FALSE(Exists(Part()));
        c.CloseHandle();
        server.Close();
    }
    EXPECT_NE(ErrorLog().find("9 Setting stop error."), std::string::npos);
}

// --- the hand-over of a stored part -----------------------------------------------------

namespace {

// A connection whose article fields a test sets directly, as a finished job leaves them.
class Stored : public CPWNNTP {
public:
    // Names the output file through the partFileName link, so InstallArticleLinks must have run
    // before a Stored is made; SetUp sees to that. One folder serves for both parts and
    // destination.
    Stored(const std::string& folder, const char* name, int part, int total, int purpose)
        : CPWNNTP(nullptr, nullptr, nullptr, nullptr)
    {
        m_FileName = name;
        m_PartsFolder = folder;
        m_DestFolder = folder;
        m_Part = part;
        m_Total = total;
        m_Purpose = purpose;
        m_Newsgroup = kGroup;
        m_From = "poster@example.invalid";
        m_OutputFile = folder + "\\" + g_ArticleLinks.partFileName(name, part, total);
    }
    using CPWNNTP::m_Binary;
    using CPWNNTP::m_Partial;
    using CPWNNTP::m_PartialId;
    using CPWNNTP::m_PartialNumber;
    using CPWNNTP::m_PartialTotal;
    using CPWNNTP::m_PowerPost;
    using CPWNNTP::m_yEncBegin;
    const std::string& Output() const { return m_OutputFile; }
    // ArticleDecode can change this: a partial that was moved takes its id as its name.
    const std::string& Name() const { return m_FileName; }
};

std::string g_Attachments;
// The attachmentsDir link is set to the address of this function, so the folder reaches it through
// a global that each test sets beforehand.
std::string Attachments()
{
    return g_Attachments;
}

} // namespace

// Uses the fixture for its settings, folders and recorded requests. No server takes part: the
// tests write a part file themselves and call ArticleDecode directly, so its effects can be
// checked as soon as it returns.
class HandOver : public ArticleJob {};

TEST_F(HandOver, TextArticleIsAppendedAfterTheSeparatorThenItsPartGoes)
{
    g_Attachments = dir.Path();
    g_ArticleLinks.attachmentsDir = &Attachments;
    Stored s(parts, "note", 1, 1, CPWNNTP::PurposeText);
    pwtest::WriteFileBytes(s.Output(), "Subject: hello\r\n\r\nplain text\r\n");
    // Has no line end of its own, which shows that the separator brings one and that earlier text
    // is kept.
    pwtest::WriteFileBytes(dir / "text.txt", "before");
    s.ArticleDecode();
    EXPECT_EQ(Read(dir / "text.txt"),
              "before\r\n=========================\r\n\r\nSubject: hello\r\n\r\nplain text\r\n");
    // Two bytes for the first line end, 25 equal signs and two more line ends: 2 + 25 + 4 = 31.
    EXPECT_EQ(std::string("\r\n=========================\r\n\r\n").size(), 31u);
    EXPECT_FALSE(Exists(s.Output()));
    EXPECT_TRUE(g_Queued.empty());

    // A binary article is not text: it goes on to the completeness check.
    Stored b(parts, "bin", 1, 1, CPWNNTP::PurposeText);
    b.m_yEncBegin = 1;
    pwtest::WriteFileBytes(b.Output(), "=ybegin\r\n");
    b.ArticleDecode();
    EXPECT_TRUE(Exists(b.Output()));
    ASSERT_EQ(g_Queued.size(), 1u);
}

TEST_F(HandOver, UnwritableTextFileKeepsThePart)
{
    // A folder named "text.txt" cannot be opened as a file.
    CreateDirectoryA((dir / "text.txt").c_str(), nullptr);
    g_Attachments = dir.Path();
    g_ArticleLinks.attachmentsDir = &Attachments;
    Stored s(parts, "note", 1, 1, CPWNNTP::PurposeText);
    pwtest::WriteFileBytes(s.Output(), "plain text\r\n");
    s.ArticleDecode();
    // The text was not stored anywhere else, so the part, its only copy, has to stay.
    EXPECT_EQ(Read(s.Output()), "plain text\r\n");
    RemoveDirectoryA((dir / "text.txt").c_str());
}

TEST_F(HandOver, NoAttachmentsFolderKeepsThePart)
{
    // With neither an attachments folder nor an install folder the rule gives no folder:
    // the article must not go to a "text.txt" in whatever folder happens to be current.
    pwtest::TempDir current;
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, before);
    // A fresh current folder makes a stray "text.txt" easy to find, without picking up one left by
    // something else.
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    g_Attachments.clear();
    g_ArticleLinks.attachmentsDir = &Attachments;
    Stored s(parts, "note", 1, 1, CPWNNTP::PurposeText);
    pwtest::WriteFileBytes(s.Output(), "plain text\r\n");
    s.ArticleDecode();
    // Comes before the checks and before the temporary folder goes out of scope, since Windows
    // does not remove a folder that is some process's current one.
    SetCurrentDirectoryA(before);
    EXPECT_EQ(Read(s.Output()), "plain text\r\n");
    EXPECT_FALSE(Exists(current / "text.txt"));
}

TEST_F(HandOver, PartialPartsMoveToTheirIdUnlessTakenOrPowerPosted)
{
    struct Case {
        const char* what;
        bool existing;
        bool power;
        bool moved;
    };
    // When the move goes through, "orig.1.1.PWT" becomes "abc.2.3.PWT". If that name is taken, the
    // other file stays as it is and the part keeps its old name; a power post is not moved even if
    // the name is free.
    const Case cases[] = {
        {"moved", false, false, true},
        {"name taken", true, false, false},
        {"power post", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Stored s(parts, "orig", 1, 1, 0);
        s.m_Binary = 1;
        s.m_Partial = 1;
        s.m_PartialId.Set("abc");
        s.m_PartialNumber = 2;
        s.m_PartialTotal = 3;
        s.m_PowerPost = k.power ? 1 : 0;
        const std::string target = Part(2, 3, "abc");
        // Copied before the hand-over, because the checks need the path the part had at the start.
        const std::string before = s.Output();
        pwtest::WriteFileBytes(before, "partial 2");
        if (k.existing)
            pwtest::WriteFileBytes(target, "other");
        g_Queued.clear();
        s.ArticleDecode();
        EXPECT_EQ(Exists(before), !k.moved);
        EXPECT_EQ(Read(target), k.moved ? "partial 2" : (k.existing ? "other" : ""));
        EXPECT_EQ(s.Name(), k.moved ? "abc" : "orig");
        // "orig" 1 of 1 is complete by itself; abc 2 of 3 is not.
        EXPECT_EQ(g_Queued.size(), k.moved ? 0u : 1u);
        DeleteFileA(before.c_str());
        DeleteFileA(target.c_str());
    }
}

TEST_F(HandOver, CompleteSetIsQueuedWithItsPurpose)
{
    SetNoDelPWT(1);
    // The two purpose bits show up separately in the request: PurposeFirst as atFront and
    // PurposeWanted as force.
    Stored s(parts, "one", 1, 1, CPWNNTP::PurposeFirst | CPWNNTP::PurposeWanted);
    s.m_yEncBegin = 1;
    pwtest::WriteFileBytes(s.Output(), "=ybegin\r\n");
    s.ArticleDecode();
    ASSERT_EQ(g_Queued.size(), 1u);
    const ArticleDecodeRequest& r = g_Queued[0];
    EXPECT_EQ(r.name, "one");
    EXPECT_EQ(r.total, 1);
    EXPECT_TRUE(r.atFront);
    EXPECT_TRUE(r.force);
    EXPECT_TRUE(r.keepParts);
    EXPECT_EQ(r.poster, "poster@example.invalid");
    EXPECT_EQ(r.newsgroup, kGroup);

    // The job the engine builds from it, and where the queue puts it.
    JobDecode* job = MakeArticleDecodeJob(r);
    // Only force becomes a job flag. The place in the queue is not part of the job; it is given as
    // the second argument of AddJob.
    EXPECT_EQ(job->Flags, static_cast<uint32_t>(kJobForce));
    EXPECT_TRUE(job->KeepParts);
    EXPECT_FALSE(job->OfferDelete);
    EXPECT_EQ(job->Poster, "poster@example.invalid");
    EXPECT_EQ(job->RefCount, 1);
    ArticleDecodeRequest plain = r;
    plain.force = false;
    plain.keepParts = false;
    JobDecode* other = MakeArticleDecodeJob(plain);
    EXPECT_EQ(other->Flags, 0u);
    EXPECT_FALSE(other->KeepParts);
    Queue queue;
    // The plain job goes in first, so finding the other one at index 0 shows that it was put ahead
    // and did not just keep the order of the calls.
    queue.AddJob(other, false);
    queue.AddJob(job, true);
    // GetJob is called with the queue's lock held, and the pointers are compared before the lock
    // is released.
    queue.Lock.Enter();
    EXPECT_EQ(queue.GetJob(0), job);
    EXPECT_EQ(queue.GetJob(1), other);
    queue.Lock.Leave();
    // Set back by hand, as SetUp does not cover this option and later tests expect parts to be
    // deleted.
    SetNoDelPWT(0);

    // Read-only purpose never decodes, even a complete set.
    g_Queued.clear();
    bool shown = false;
    static bool* s_shown = &shown;
    g_ArticleLinks.showArticle = [](const char*, uint32_t) { *s_shown = true; };
    // One part of one would be complete and ready to queue. The view purpose alone makes the
    // article go to showArticle instead.
    Stored v(parts, "view", 1, 1, CPWNNTP::PurposeView);
    pwtest::WriteFileBytes(v.Output(), "x");
    v.ArticleDecode();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(g_Queued.empty());
}

TEST_F(HandOver, WithoutEngineTheSetIsDecodedHereAndPartsGoOnlyOnSuccess)
{
    // With queueDecode cleared first, the call to InstallArticleLinks brings back the decodeNow
    // that SetUp had removed, and ArticleDecode then decodes on the calling thread.
    g_ArticleLinks.queueDecode = nullptr;
    InstallArticleLinks();
    struct Case {
        const char* body;
        bool keep;     // "NoDelPWT"
        bool partsLeft;
    };
    // A yEnc single part made by hand: "hi" is 0x68 0x69, encoded +42.
    const std::string good = "=ybegin line=128 size=2 name=hi.txt\r\n\x92\x93\r\n=yend size=2\r\n";
    // Parts go only when the decode succeeded and NoDelPWT is off. The second and third rows share
    // one body, so the option alone decides between them.
    const Case cases[] = {
        {"no encoding here\r\n", false, true},   // unknown encoding: an error keeps the parts
        {good.c_str(), true, true},
        {good.c_str(), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        SetNoDelPWT(k.keep ? 1 : 0);
        Stored s(parts, "single", 1, 1, CPWNNTP::PurposeWanted);
        pwtest::WriteFileBytes(s.Output(), std::string("Subject: single\r\n\r\n") + k.body);
        s.ArticleDecode();
        EXPECT_EQ(Exists(s.Output()), k.partsLeft);
        DeleteFileA(s.Output().c_str());
        DeleteFileA((dir / "hi.txt").c_str());
    }
    SetNoDelPWT(0);
    EXPECT_NE(ErrorLog().find("Not deleting parts of \"single\""), std::string::npos);
}

// The same on the GUI thread for posts labelled as text in 8bit or quoted-printable: a yEnc
// body is decoded and its part goes; a text body holds nothing to decode and keeps its part.
TEST_F(HandOver, WithoutEngineTextLabelledPostsAreDecodedOrKeepTheirParts)
{
    g_ArticleLinks.queueDecode = nullptr;
    InstallArticleLinks();
    const std::string yenc = "=ybegin line=128 size=2 name=hi.txt\r\n\x92\x93\r\n=yend size=2\r\n";
    struct Case {
        const char* encoding;
        std::string body;
        // In quoted-printable an "=" starts an escape, and the yEnc control lines begin with one.
        // Decoding by the label first could spoil them, so the yEnc body has to win over the
        // header in both encodings.
        bool decoded;
    } cases[] = {
        {"8bit", yenc, true},
        {"quoted-printable", yenc, true},
        {"8bit", "no encoding here\r\n", false},
        // A line the sniffer takes for a UU begin line that names no file.
        {"8bit", "begin the story here\r\nand nothing encoded\r\n", false},
    };
    SetNoDelPWT(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.encoding) + " " + k.body.substr(0, 8));
        Stored s(parts, "labelled", 1, 1, CPWNNTP::PurposeWanted);
        pwtest::WriteFileBytes(s.Output(), std::string("Subject: labelled\r\nMIME-Version: 1.0\r\n"
                                                       "Content-Type: text/plain; charset=ISO-8859-1\r\n"
                                                       "Content-Transfer-Encoding: ") +
                                               k.encoding + "\r\n\r\n" + k.body);
        s.ArticleDecode();
        EXPECT_EQ(Exists(s.Output()), !k.decoded);
        std::string got;
        // The read fails when "hi.txt" is missing, so one check covers both outcomes: the file is
        // there after a decode and not there for plain text.
        EXPECT_EQ(pwtest::ReadFileBytes(dir / "hi.txt", got), k.decoded);
        if (k.decoded) {
            EXPECT_EQ(got, "hi");
        }
        DeleteFileA(s.Output().c_str());
        // Removed so that the text rows further down do not find the file of an earlier row.
        DeleteFileA((dir / "hi.txt").c_str());
    }
}

TEST_F(ArticleJob, LongLinesAreStoredWholeOrTheArticleFails)
{
    // 100 KB in one line (with a zero byte) is kept byte for byte; a line past the
    // reader's 1 MB limit fails the article instead of storing it cut short.
    std::string longLine(100 * 1024, 'L');
    // A reader that treated the line as a C string would store 500 characters and lose the rest.
    longLine[500] = '\0';
    {
        Conn c;
        Start(c, 16);
        Open();
        ASSERT_EQ(server.Command(), "ARTICLE 16");
        server.Send("220 16 article\r\n" + Header() + "\r\n" + longLine + "\r\n.\r\n");
        ASSERT_TRUE(Ended());
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        // Compared inside EXPECT_TRUE, so that a failure does not print two texts of 100 KB.
        EXPECT_TRUE(Read(Part()) == Header() + "\r\n" + longLine + "\r\n");
        // Without this the part of article 16 would still be there at the end, and the last check
        // could not show that article 17 left none.
        DeleteFileA(Part().c_str());
        c.CloseHandle();
        server.Close();
    }
    JobEnd::count = 0;
    Conn c;
    Start(c, 17);
    Open();
    ASSERT_EQ(server.Command(), "ARTICLE 17");
    // Ten characters more than LongLineKeep, so just past the limit, and the server still sends a
    // proper end. The failure therefore comes from the length of the line and not from a cut
    // connection.
    server.Send("220 17 article\r\n" + Header() + "\r\n" + std::string(CPWNNTP::LongLineKeep + 10, 'x') + "\r\n.\r\n");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_FALSE(Exists(Part()));
    c.CloseHandle();
}
