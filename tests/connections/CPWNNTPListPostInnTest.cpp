// The newsgroup list and posting against the private INN2 server: LIST and LIST ACTIVE
// into "masterlist.txt" as the master list reads it, the expression mask, a post read
// back by its message-id, and a post the server refuses.
#include <gtest/gtest.h>

#include "connections/NNTPScript.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "headers/MasterList.h"
#include "support/RawNntpReader.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <algorithm>
#include <string>
#include <vector>

using nntptest::JobEnd;
using nntptest::PumpTicking;

namespace {

// Made with null for all four collaborators: a job's outcome is read from its getters, after the
// callback has run.
class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

// Post is given a server name but no port, so the test server's port has to come from this lookup.
// It answers for whatever server is asked; List passes the port itself and works without it.
class InnServer : public NNTPServerLookup {
public:
    int GetServerInt(const char*, const char* key, int def) override
    {
        return strcmp(key, "news_port") == 0 ? pwtest::InnPort("port") : def;
    }
    std::string GetServerString(const char*, const char*, const char* def) override
    {
        return def ? def : "";
    }
};

// Gives each test its own folder for the master list and the logs. List runs one complete list job
// and returns the names as MasterList reads them from the file, so the tests check the download
// and the file format together.
class ListPostInn : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetServerTimeout(20);
        SetRejectDelay(1);
        SetSPA(0);
        SetMasterListFolder(dir.Path().c_str());
        // The refused post is looked up in "errorlog.txt" in this folder.
        SetLogFolder(dir.Path().c_str());
        JobEnd::count = 0;
        port = pwtest::InnPort("port");
        ASSERT_GT(port, 0);
        target = dir / "masterlist.txt";
        // An older list is there beforehand, so a test can tell replacing the file from adding to
        // it.
        ASSERT_TRUE(pwtest::WriteFileBytes(target, "old.group 1 1 y\r\n"));
    }
    void TearDown() override
    {
        // The pointer may lead to a lookup that was local to the test body and is gone by now.
        g_NNTPServerLookup = nullptr;
        SetLogFolder("");
        SetMasterListFolder("");
    }
    std::vector<std::string> List(int mask, const char* wildmat, const char* search)
    {
        Conn c;
        // Taken anew for each call, because one test lists several times and the count runs on.
        int before = JobEnd::count;
        c.GetNewsgroups(target.c_str(), "127.0.0.1", "", "", mask, wildmat, search, "", nullptr,
                        JobEnd::Callback, 0, 0, port);
        // EXPECT and not ASSERT, since ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(PumpTicking([&] { return JobEnd::count > before; }, 30000));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        // The temporary file must be gone by the time the job reports its end; this value means
        // that no such file was found.
        EXPECT_EQ(GetFileAttributesA((dir / "TempNewsgroups.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        MasterList names;
        EXPECT_TRUE(names.Load(target.c_str()));
        std::vector<std::string> out;
        for (int i = 0; i < names.GetCount(); ++i)
            out.push_back(names.GetName(i));
        // Sorted so that callers can compare whole vectors whatever order the server lists its
        // groups in.
        std::sort(out.begin(), out.end());
        return out;
    }
    pwtest::TempDir dir;
    std::string target;
    int port = 0;
};

// A LIST answer with each line's first number (the group's high article number) blanked.
std::string WithoutHighNumbers(const std::string& list)
{
    std::string out;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find("\r\n", pos);
        // A last line without a line end runs to the end of the text, so the loop still finishes.
        end = end == std::string::npos ? list.size() : end + 2;
        std::string line = list.substr(pos, end - pos);
        size_t a = line.find(' ');
        size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        // "a.b 0012 0001 y" becomes "a.b # 0001 y". A line with fewer than two blanks is kept as
        // it is.
        out += b == std::string::npos ? line : line.substr(0, a + 1) + "#" + line.substr(b);
        pos = end;
    }
    return out;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST_F(ListPostInn, ListAndListActiveIntoTheMasterList)
{
    // Other tests feed groups of the same server meanwhile, so a group's high number may move
    // between two LISTs: the server's answer is taken before and after ours.
    std::string rawBefore = pwtest::RawNntpReader(port).Command("LIST", true);
    std::vector<std::string> all = List(CPWNNTP::MaskAll, "", "");
    EXPECT_TRUE(Has(all, "pellwick.test"));
    EXPECT_TRUE(Has(all, "alt.binaries.pellwick"));
    EXPECT_TRUE(Has(all, "junk"));
    EXPECT_FALSE(Has(all, "old.group"));

    // Every line as the server sent it.
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(target, file));
    std::string raw = pwtest::RawNntpReader(port).Command("LIST", true);
    ASSERT_EQ(raw.compare(0, 3, "215"), 0);
    ASSERT_EQ(rawBefore.compare(0, 3, "215"), 0);
    // The file holds group lines only, so the status line and its line end are cut off before
    // comparing.
    std::string after = raw.substr(raw.find("\r\n") + 2);
    std::string before = rawBefore.substr(rawBefore.find("\r\n") + 2);
    // The same answer before and after means that no number moved during the job, so the file must
    // match byte for byte.
    if (before == after)
        EXPECT_EQ(file, after);
    else  // a feed ran meanwhile: every line as sent, its high number aside
        EXPECT_EQ(WithoutHighNumbers(file), WithoutHighNumbers(after));

    // The star also matches nothing, so "pellwick.test" itself is in the result.
    std::vector<std::string> some = List(CPWNNTP::MaskWildmat, "pellwick.test*", "");
    EXPECT_EQ(some, (std::vector<std::string>{"pellwick.test", "pellwick.test.big",
                                              "pellwick.test.empty", "pellwick.test.post"}));

    // Here the filter goes in the search argument and the wildmat stays empty.
    std::vector<std::string> filtered = List(CPWNNTP::MaskExpressions, "", "binaries");
    EXPECT_EQ(filtered, (std::vector<std::string>{"alt.binaries.pellwick", "alt.binaries.pictures",
                                                  "alt.binaries.sounds"}));
}

TEST_F(ListPostInn, PostReadBackByMessageIdAndARefusedPost)
{
    InnServer lookup;
    g_NNTPServerLookup = &lookup;
    // Tick count and process id make the id new for each run; a server that already holds an
    // article with the same id would refuse the post.
    std::string id = "<post-" + std::to_string(GetTickCount64()) + "-" +
                     std::to_string(GetCurrentProcessId()) + "@pellwick.test>";
    OutgoingArticle out;
    out.server = "127.0.0.1";
    out.article.SetHeader("From", "Tester <tester@pellwick.test>");
    out.article.SetHeader("Newsgroups", "pellwick.test.post");
    out.article.SetHeader("Subject", "posted by the connection test");
    out.article.SetHeader("Message-ID", id);
    // A line of a single dot would end the article early if sent as it is, and ".dotted" would
    // lose its dot at the receiver; sending has to double both.
    out.article.SetBody("first line\r\n.\r\n.dotted\r\nlast line\r\n");
    {
        Conn c;
        ASSERT_TRUE(c.Post(out, JobEnd::Callback, 3, 0));
        ASSERT_TRUE(PumpTicking([&] { return JobEnd::count == 1; }, 30000));
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
        EXPECT_TRUE(c.IsPostAccepted());
    }
    std::string body = pwtest::RawNntpReader(port).Command("BODY " + id, true);
    ASSERT_EQ(body.compare(0, 3, "222"), 0) << body;
    // The raw reader leaves the doubled dots in place, so "." reads as ".." and ".dotted" as
    // "..dotted"; the last line shows that the article was not cut short.
    EXPECT_EQ(body.substr(body.find("\r\n") + 2), "first line\r\n..\r\n..dotted\r\nlast line\r\n");
    std::string head = pwtest::RawNntpReader(port).Command("HEAD " + id, true);
    EXPECT_NE(head.find("Subject: posted by the connection test\r\n"), std::string::npos);

    // No Subject: the server refuses the article and the job fails.
    OutgoingArticle bad = out;
    // Clearing also drops the message-id copied from the accepted post, so the refusal can't be
    // for a duplicate.
    bad.article.Clear();
    bad.article.SetHeader("From", "Tester <tester@pellwick.test>");
    bad.article.SetHeader("Newsgroups", "pellwick.test.post");
    bad.article.SetBody("no subject\r\n");
    Conn c;
    ASSERT_TRUE(c.Post(bad, JobEnd::Callback, 3, 0));
    // The count goes on from the first post, so the second job's end makes it 2.
    ASSERT_TRUE(PumpTicking([&] { return JobEnd::count == 2; }, 30000));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
    EXPECT_FALSE(c.IsPostAccepted());
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    // 441 is the NNTP reply for a failed posting; finding it shows that the server's answer
    // reached the log.
    EXPECT_NE(errors.find("Post4(): 441"), std::string::npos) << errors;
}
