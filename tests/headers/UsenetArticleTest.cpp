// The posting road's article: header order and letter case, trimming, and the POST text.
#include <gtest/gtest.h>

#include "headers/UsenetArticle.h"

#include <string>

TEST(UsenetArticle, HeadersOrderedWithoutCaseKeepingFirstSpelling)
{
    UsenetArticle a;
    EXPECT_TRUE(a.SetHeader("subject", "Hello"));
    EXPECT_TRUE(a.SetHeader("From", "Tester <t@pellwick.test>"));
    EXPECT_TRUE(a.SetHeader("message-id", "<1@pellwick.test>"));
    EXPECT_TRUE(a.SetHeader(" SUBJECT\t", " Hello again \r\n"));
    EXPECT_EQ(a.GetHeader("Subject"), "Hello again");
    EXPECT_EQ(a.GetHeader("  Message-ID "), "<1@pellwick.test>");
    EXPECT_EQ(a.GetHeader("Newsgroups"), "");
    EXPECT_EQ(a.Compose(),
              "From: Tester <t@pellwick.test>\r\nmessage-id: <1@pellwick.test>\r\n"
              "subject: Hello again\r\n\r\n.\r\n");
}

TEST(UsenetArticle, EmptyNameOrValueChangesNothing)
{
    UsenetArticle a;
    ASSERT_TRUE(a.SetHeader("Subject", "kept"));
    EXPECT_FALSE(a.SetHeader("Subject", "   "));
    EXPECT_FALSE(a.SetHeader("Subject", "\r\n\t"));
    EXPECT_FALSE(a.SetHeader(" ", "value"));
    EXPECT_FALSE(a.SetHeader("", ""));
    EXPECT_EQ(a.GetHeader("subject"), "kept");
    EXPECT_EQ(a.Headers().size(), 1u);
}

TEST(UsenetArticle, ComposeDotStuffsAndEndsTheText)
{
    struct Case {
        const char* body;
        const char* sent;   // what follows "Subject: s\r\n\r\n"
    } cases[] = {
        {"", ".\r\n"},
        {"line\r\n", "line\r\n.\r\n"},
        {"line", "line\r\n.\r\n"},
        {".\r\n", "..\r\n.\r\n"},                                // a lone dot is doubled
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        {"one\n.two", "one\n..two\r\n.\r\n"},                   // bare LF starts a line too
        {"..x\r\n", "...x\r\n.\r\n"},
        {"a\r.b\r\n", "a\r.b\r\n.\r\n"},                        // a bare CR does not
        {"end\n", "end\n.\r\n"},
    };
    for (const Case& c : cases) {
        UsenetArticle a;
        a.SetHeader("Subject", "s");
        a.SetBody(c.body);
        EXPECT_EQ(a.Compose(), std::string("Subject: s\r\n\r\n") + c.sent) << c.body;
        EXPECT_EQ(a.GetBody(), c.body);
    }
}

TEST(UsenetArticle, NulEndsTheTextOnALineOfItsOwn)
{
    UsenetArticle a;
    a.SetHeader("Subject", "s");
    a.SetBody(std::string("kept\r\nhalf\0gone\r\n", 17));
    EXPECT_EQ(a.Compose(), "Subject: s\r\n\r\nkept\r\nhalf\r\n.\r\n");
}

TEST(UsenetArticle, CopyIsWhole)
{
    UsenetArticle a, b;
    a.SetHeader("Subject", "s");
    a.SetBody("body\r\n");
    b.SetHeader("Other", "x");
    b = a;
    EXPECT_EQ(b.Compose(), a.Compose());
    EXPECT_EQ(b.GetHeader("Other"), "");
    b.Clear();
    EXPECT_TRUE(b.Headers().empty());
    EXPECT_EQ(b.GetBody(), "");
}
