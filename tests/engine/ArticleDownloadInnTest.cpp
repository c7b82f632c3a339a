// Articles from the private INN2 server into part files and back into the file they were
// made from: a three-part yEnc set (made by uuenview) fetched with ARTICLE by number, with
// HEAD and BODY, and with ARTICLE by message-id; the set is decoded on this thread (no
// engine runs) and compared byte for byte; the parts go once the decode succeeded.
#include <gtest/gtest.h>

#include "connections/ArticleLinks.h"
#include "connections/NNTPScript.h"
#include "engine/ArticleHandOver.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <map>
#include <string>

using nntptest::JobEnd;
using nntptest::PumpTicking;

namespace {

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

const char kGroup[] = "alt.binaries.pellwick";

// Article number of each message-id in the group, asked over a blocking socket.
std::map<std::string, unsigned> ArticleNumbers(int port)
{
    std::map<std::string, unsigned> numbers;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        auto line = [&] {
            std::string l;
            char c;
            while (recv(s, &c, 1, 0) == 1) {
                l += c;
                if (c == '\n')
                    break;
            }
            return l;
        };
        auto command = [&](const std::string& cmd) {
            std::string t = cmd + "\r\n";
            send(s, t.data(), static_cast<int>(t.size()), 0);
            return line();
        };
        line();
        command("MODE READER");
        std::string group = command(std::string("GROUP ") + kGroup);
        unsigned count = 0, first = 0, last = 0;
        if (sscanf(group.c_str(), "211 %u %u %u", &count, &first, &last) == 3) {
            for (unsigned n = first; n <= last && n >= first; ++n) {
                std::string reply = command("STAT " + std::to_string(n));
                size_t lt = reply.find('<'), gt = reply.find('>');
                if (reply.compare(0, 3, "223") == 0 && lt != std::string::npos && gt != std::string::npos)
                    numbers[reply.substr(lt + 1, gt - lt - 1)] = n;
            }
        }
        command("QUIT");
    }
    closesocket(s);
    return numbers;
}

class ArticleInn : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        SetLowDiskOption(0);
        SetMsgIdSkip(0);
        SetNoDelPWT(0);
        SetDelMethodParts(2);
        SetShowPictures(0);
        SetEDSF(0);
        SetLogFolder(logs.Path().c_str());
        JobEnd::count = 0;
        InstallArticleLinks();
        PublishArticleEngine(nullptr);
        port = pwtest::InnPort("port");
        ASSERT_GT(port, 0);
    }
    void TearDown() override { g_ArticleLinks = ArticleLinks(); }

    // One article job; true when it ended with success.
    bool Fetch(Conn& c, int part, ArticleNumber number, int useArticle, int purpose = 0)
    {
        int before = JobEnd::count;
        if (number == ArticleNumber::Max())
            c.SetArticleKey(("pwround-" + std::to_string(part) + "@pellwick.test!" + kGroup + "!pwround.bin (" +
                             std::to_string(part) + "/3)").c_str());
        c.GetArticle(nullptr, "pwround.bin", parts.Path().c_str(), out.Path().c_str(), part, 3, "127.0.0.1", "", "",
                     kGroup, number, purpose, useArticle, nullptr, nullptr, JobEnd::Callback, 0, 0, port, nullptr);
        bool ended = PumpTicking([&] { return JobEnd::count > before; }, 30000);
        return ended && c.GetLastResult() == CPWNNTP::ResultSuccess;
    }
    std::string PartPath(int part) { return parts / ("pwround.bin." + std::to_string(part) + ".3.PWT"); }
    bool Exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

    int port = 0;
    pwtest::TempDir parts, out, logs;
};

} // namespace

TEST_F(ArticleInn, ThreeWaysToFetchThenDecodeByteForByte)
{
    std::map<std::string, unsigned> numbers = ArticleNumbers(port);
    ASSERT_EQ(numbers.size(), 3u);
    Conn c;
    ASSERT_TRUE(Fetch(c, 1, numbers["pwround-1@pellwick.test"], 1));   // ARTICLE by number
    ASSERT_TRUE(Fetch(c, 2, numbers["pwround-2@pellwick.test"], 0));   // HEAD and BODY
    // The bodies stored from the server's dot-stuffed text are the posted bodies, line
    // for line, with CR LF line ends; the text line that begins with "." among them.
    for (int p = 1; p <= 2; ++p) {
        std::string stored, posted;
        ASSERT_TRUE(pwtest::ReadFileBytes(PartPath(p), stored));
        ASSERT_TRUE(pwtest::ReadFileBytes(
            pwtest::BinaryDir() + "\\testdata\\articleset\\article" + std::to_string(p) + ".txt", posted));
        std::string expected;
        for (char ch : posted.substr(posted.find("\n\n") + 2))
            expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        size_t split = stored.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        EXPECT_TRUE(stored.substr(split + 4) == expected) << p;
        EXPECT_EQ(stored.compare(split + 4, 35, ".hidden text line before the data\r\n"), 0);
    }
    EXPECT_FALSE(Exists(out / "pwround.bin"));
    ASSERT_TRUE(Fetch(c, 3, ArticleNumber::Max(), 1));                  // ARTICLE by message-id
    c.CloseHandle();

    // The last part completed the set: decoded here, and the parts are gone.
    std::string original, decoded;
    ASSERT_TRUE(pwtest::ReadFileBytes(pwtest::BinaryDir() + "\\testdata\\articleset\\pwround.bin", original));
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "pwround.bin", decoded));
    EXPECT_EQ(decoded.size(), original.size());
    EXPECT_TRUE(decoded == original);
    for (int p = 1; p <= 3; ++p)
        EXPECT_FALSE(Exists(PartPath(p))) << p;
}

TEST_F(ArticleInn, ExistingPartSkippedOrOverwrittenAndMissingArticlesFail)
{
    std::map<std::string, unsigned> numbers = ArticleNumbers(port);
    ASSERT_EQ(numbers.size(), 3u);
    const unsigned n1 = numbers["pwround-1@pellwick.test"];
    SetNoDelPWT(1);
    Conn c;
    pwtest::WriteFileBytes(PartPath(1), "kept");
    for (int useArticle : {1, 0}) {
        ASSERT_TRUE(Fetch(c, 1, n1, useArticle));
        std::string s;
        pwtest::ReadFileBytes(PartPath(1), s);
        EXPECT_EQ(s, "kept");
    }
    for (int purpose : {2, 1}) {
        g_ArticleLinks.showArticle = [](const char*, uint32_t) {};   // the article window keeps the file here
        ASSERT_TRUE(Fetch(c, 1, n1, 1, purpose));
        std::string s;
        pwtest::ReadFileBytes(PartPath(1), s);
        EXPECT_NE(s.find("Message-ID: <pwround-1@pellwick.test>"), std::string::npos) << purpose;
        pwtest::WriteFileBytes(PartPath(1), "kept");
    }
    DeleteFileA(PartPath(1).c_str());
    // 423 (no such number) and 430 (no such message-id): failure, no flag, no file.
    EXPECT_FALSE(Fetch(c, 1, 999999, 1));
    EXPECT_FALSE(c.IsStopError());
    EXPECT_FALSE(c.IsRefused());
    c.SetArticleKey((std::string("nowhere@pellwick.test!") + kGroup + "!x (1/3)").c_str());
    int before = JobEnd::count;
    c.GetArticle(nullptr, "pwround.bin", parts.Path().c_str(), out.Path().c_str(), 1, 3, "127.0.0.1", "", "", kGroup,
                 ArticleNumber::Max(), 0, 1, nullptr, nullptr, JobEnd::Callback, 0, 0, port, nullptr);
    ASSERT_TRUE(PumpTicking([&] { return JobEnd::count > before; }, 30000));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_FALSE(c.IsStopError());
    EXPECT_FALSE(c.IsRefused());
    EXPECT_FALSE(Exists(PartPath(1)));
    c.CloseHandle();
}
