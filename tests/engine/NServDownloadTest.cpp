// A download from NZBGet's test news server: an NZB written here names the six segments
// of the file the server serves (ids of its "name?part=offset:size" form), the downloader
// fetches them over three connections, and the decoded file equals the served one byte for
// byte. An id the server answers 430 for ends failed, named in the user log.
#include <gtest/gtest.h>

#include "DownloaderSupport.h"
#include "connections/ArticleLinks.h"
#include "connections/NNTPScript.h"
#include "engine/ArticleHandOver.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <cstdlib>
#include <memory>
#include <string>

using dltest::FakeSession;
using dltest::UserLog;
using nntptest::PumpTicking;

namespace {

// 300000 / 50000 gives the six segments that the subject's "(1/6)" names. Keep the size a multiple
// of the segment: the loop below divides integers, so a remainder would never be requested.
const int kSize = 300000;
const int kSegment = 50000;

std::string NServDir() { return pwtest::BinaryDir() + "\\testdata\\nserv"; }

class NServDownload : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        dltest::QuietDownloadSettings();
        SetLogFolder(logs.Path().c_str());
        InstallArticleLinks();
        PublishArticleEngine(nullptr);
        std::string text;
        // The port is read from a file beside the server's data, not fixed here. atoi gives 0 for
        // text that is no number, which the assertion below turns into an early end.
        ASSERT_TRUE(pwtest::ReadFileBytes(NServDir() + "\\port", text));
        groups.m_server = "127.0.0.1";
        groups.m_port = static_cast<uint32_t>(std::atoi(text.c_str()));
        ASSERT_GT(groups.m_port, 0u);
        session.parts = parts.Path();
        session.out = out.Path();
    }
    void TearDown() override { g_ArticleLinks = ArticleLinks(); }
    // The first word carries the address of the test's counter, handed to the downloader's
    // constructor below, so both casts must agree on int*.
    static void Done(uintptr_t w1, uintptr_t) { ++*reinterpret_cast<int*>(w1); }

    int finished = 0;
    pwtest::TempDir parts, out, logs;
    CGroupList groups;
    CDownloadQueue queue;
    FakeSession session;
    UserLog user;
};

TEST_F(NServDownload, NzbDownloadsAndDecodesByteForByte)
{
    std::string nzb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      "<file poster=\"p\" subject=\"&quot;nsrnd.bin&quot; yEnc (1/6)\">\n"
                      "<groups><group>alt.binaries.test</group></groups><segments>\n";
    // Part numbers start at 1 and offsets at 0: for i = 2 the segment is number 3 with the id
    // "nsrnd.bin?3=100000:50000".
    for (int i = 0; i < kSize / kSegment; ++i)
        nzb += "<segment bytes=\"" + std::to_string(kSegment) + "\" number=\"" + std::to_string(i + 1) +
               "\">nsrnd.bin?" + std::to_string(i + 1) + "=" + std::to_string(i * kSegment) + ":" +
               std::to_string(kSegment) + "</segment>\n";
    nzb += "</segments></file>\n"
           "<file subject=\"&quot;absent.bin&quot; yEnc (1/1)\"><groups><group>alt.binaries.test</group></groups>"
           "<segments><segment bytes=\"100\" number=\"1\">absent.bin?1=0:100</segment></segments></file>\n</nzb>\n";
    std::string path = parts / "nserv.nzb";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, nzb));
    ASSERT_TRUE(queue.LoadNZB(path.c_str(), nullptr, 0));
    DeleteFileA(path.c_str());
    // Six segments of nsrnd.bin and the single one of absent.bin.
    ASSERT_EQ(queue.GetCount(), 7);

    // The queue, groups, session, log and counter passed by address are fixture members, so they
    // outlive the downloader, which goes at the end of the test body.
    std::unique_ptr<CDownloader> d(new CDownloader(3, &queue, nullptr, nullptr, nullptr, &Done,
                                                   reinterpret_cast<uintptr_t>(&finished), 0, &groups, nullptr, 0,
                                                   &user.log, &session));
    EXPECT_TRUE(d->Go());
    // Seven items wait for three connections, so no slot is left idle after the start.
    EXPECT_EQ(d->GetBusySlotCount(), 3);
    ASSERT_TRUE(PumpTicking([&] { return finished > 0; }, 60000, 50));
    // The failed item must leave the queue as the fetched ones do.
    EXPECT_EQ(queue.GetCount(), 0);

    std::string made, served;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "nsrnd.bin", made));
    ASSERT_TRUE(pwtest::ReadFileBytes(NServDir() + "\\data\\nsrnd.bin", served));
    EXPECT_EQ(made.size(), served.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300000 bytes of binary data twice.
    EXPECT_TRUE(made == served);
    bool failed = false;
    // Both words have to stand on the same log line, which ties the 430 to the failure.
    for (const std::string& line : user.Lines())
        failed = failed || (line.find("failed") != std::string::npos && line.find("430") != std::string::npos);
    EXPECT_TRUE(failed);
}

} // namespace
