// The POST text against the private INN2 server: an article whose body ends in a bare LF
// (and holds bare CRs and dot lines) is taken with a plain POST and comes back by its
// Message-ID with every line ending in CR LF.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "headers/UsenetArticle.h"
#include "support/LoopbackListener.h"
#include "support/RawNntpReader.h"
#include "support/TestSupport.h"

TEST(UsenetArticleInn, BareLineEndsArePostedAsCrLf)
{
    pwtest::StartWinsock();
    int port = pwtest::InnPort("port");
    ASSERT_GT(port, 0);
    std::string id = "<nws-" + std::to_string(GetTickCount64()) + "-" + std::to_string(GetCurrentProcessId()) +
                     "@pellwick.test>";
    UsenetArticle a;
    a.SetHeader("From", "Tester <tester@pellwick.test>");
    a.SetHeader("Newsgroups", "pellwick.test.post");
    a.SetHeader("Subject", "bare line ends");
    a.SetHeader("Message-ID", id);
    a.SetBody("first\n.dot\rmiddle\r\n.\nlast\n");

    pwtest::RawNntpReader r(port);
    ASSERT_TRUE(r.Connected());
    r.Send("POST\r\n");
    std::string go = r.Line();
    ASSERT_EQ(go.compare(0, 3, "340"), 0) << go;
    r.Send(a.Compose());
    std::string taken = r.Line();
    EXPECT_EQ(taken.compare(0, 3, "240"), 0) << taken;

    r.Send("BODY " + id + "\r\n");
    std::string status = r.Line();
    ASSERT_EQ(status.compare(0, 3, "222"), 0) << status;
    EXPECT_EQ(r.Block(), "first\r\n..dot\r\nmiddle\r\n..\r\nlast\r\n.\r\n");
    r.Send("HEAD " + id + "\r\n");
    status = r.Line();
    ASSERT_EQ(status.compare(0, 3, "221"), 0) << status;
    EXPECT_NE(r.Block().find("Subject: bare line ends\r\n"), std::string::npos);
}
