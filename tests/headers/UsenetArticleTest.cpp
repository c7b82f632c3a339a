// The posting road's article: header order and letter case, trimming, the POST text, and
// the ".nws" post file read back and written whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "headers/UsenetArticle.h"
#include "support/TestSupport.h"

namespace {

// The length is explicit because a string built from the literal alone would end at its first NUL,
// and the NUL cases below would then test nothing. The count takes in the NUL itself: "kept\n\0"
// is 6 bytes.
std::string Bytes(const char* text, size_t n) { return std::string(text, n); }

// Names come in the order the system lists them and include subfolders, so callers here compare
// against a single expected name, where order cannot matter.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    // An unreadable folder gives an empty list, which still fails a comparison with an expected
    // file name. There is no search handle to close on this path.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = fd.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

} // namespace

TEST(UsenetArticle, HeadersOrderedWithoutCaseKeepingFirstSpelling)
{
    UsenetArticle a;
    EXPECT_TRUE(a.SetHeader("subject", "Hello"));
    EXPECT_TRUE(a.SetHeader("From", "Tester <t@pellwick.test>"));
    EXPECT_TRUE(a.SetHeader("message-id", "<1@pellwick.test>"));
    // Blanks, tabs and line ends around both name and value are trimmed before the lookup, so this
    // replaces the value set as "subject" above. The stored spelling stays lower case, as the
    // expected text shows.
    EXPECT_TRUE(a.SetHeader(" SUBJECT\t", " Hello again \r\n"));
    EXPECT_EQ(a.GetHeader("Subject"), "Hello again");
    EXPECT_EQ(a.GetHeader("  Message-ID "), "<1@pellwick.test>");
    // An absent header reads as an empty string. That is unambiguous, because SetHeader refuses
    // empty values.
    EXPECT_EQ(a.GetHeader("Newsgroups"), "");
    const char* lines = "From: Tester <t@pellwick.test>\r\nmessage-id: <1@pellwick.test>\r\n"
                        "subject: Hello again\r\n\r\n";
    // The POST text is the post file's text plus the terminating dot line. The empty line after
    // the headers is there even without a body.
    EXPECT_EQ(a.Compose(), std::string(lines) + ".\r\n");
    EXPECT_EQ(a.PostFileText(), lines);

    pwtest::TempDir dir;
    ASSERT_TRUE(a.Save(dir / "a.nws"));
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "a.nws", file));
    EXPECT_EQ(file, lines);
}

TEST(UsenetArticle, EmptyNameOrValueChangesNothing)
{
    UsenetArticle a;
    ASSERT_TRUE(a.SetHeader("Subject", "kept"));
    // A refused value leaves the old one in place, so setting a blank value is no way to remove a
    // header.
    EXPECT_FALSE(a.SetHeader("Subject", "   "));
    EXPECT_FALSE(a.SetHeader("Subject", "\r\n\t"));
    EXPECT_FALSE(a.SetHeader(" ", "value"));
    EXPECT_FALSE(a.SetHeader("", ""));
    EXPECT_EQ(a.GetHeader("subject"), "kept");
    EXPECT_EQ(a.Headers().size(), 1u);
}

// CR LF counts as one line end, while a lone CR or LF is a line end of its own. In "a\n\nb\r\r\n"
// the second LF therefore makes an empty line, and so does the CR LF after the lone CR: a, empty,
// b, empty, then the dot.
TEST(UsenetArticle, ComposeEndsEveryLineInCrLfDotStuffsAndTerminates)
{
    struct Case {
        std::string body;
        const char* sent;   // what follows "Subject: s\r\n\r\n"
    } cases[] = {
        {"", ".\r\n"},
        {"line\r\n", "line\r\n.\r\n"},
        {"line", "line\r\n.\r\n"},                               // the last line end is added
        {".\r\n", "..\r\n.\r\n"},                                // a lone dot is doubled
        {".", "..\r\n.\r\n"},
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        {"one\n.two", "one\r\n..two\r\n.\r\n"},                  // a bare LF ends a line
        {"..x\r\n", "...x\r\n.\r\n"},
        {"a\r.b\r\n", "a\r\n..b\r\n.\r\n"},                      // so does a bare CR
        {"end\n", "end\r\n.\r\n"},                               // never "\n.\r\n"
        {"end\r", "end\r\n.\r\n"},
        {"a\n\nb\r\r\n", "a\r\n\r\nb\r\n\r\n.\r\n"},
        {"x.y\r\n .z\r\n", "x.y\r\n .z\r\n.\r\n"},               // only a dot that begins a line
        {Bytes("kept\r\nhalf\0gone\r\n", 17), "kept\r\nhalf\r\n.\r\n"},  // a NUL ends the text
        {Bytes("kept\n\0", 6), "kept\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        UsenetArticle a;
        a.SetHeader("Subject", "s");
        a.SetBody(c.body);
        EXPECT_EQ(a.Compose(), std::string("Subject: s\r\n\r\n") + c.sent) << c.body;
        // Line ends and dots are changed only in the composed text; the stored body keeps its
        // bytes, NUL included.
        EXPECT_EQ(a.GetBody(), c.body);
    }

    // Header lines are walked too: a name that begins with a dot is doubled on the wire.
    UsenetArticle dotted;
    dotted.SetHeader(".hidden", "x");
    EXPECT_EQ(dotted.Compose(), "..hidden: x\r\n\r\n.\r\n");
}

// Header lines end only at CR LF, and the first empty one starts the body, which is kept byte for
// byte up to a NUL. A stray CR or LF within a header line is dropped and its neighbours join,
// which is why the LF-only file collapses into one Subject.
TEST(UsenetArticle, PostFileReadBack)
{
    struct Case {
        // Names the case on failure, since the inputs hold control characters that print badly.
        const char* what;
        std::string file;
        const char* text;    // PostFileText() of what was read
    } cases[] = {
        {"folded Subject", "Subject: one\r\n\ttwo\r\nFrom: f\r\n\r\nbody\r\n",
         "From: f\r\nSubject: one\ttwo\r\n\r\nbody\r\n"},
        {"body begins with a blank", "Subject: s\r\n\r\n  indented\r\n\tx\r\n",
         "Subject: s\r\n\r\n  indented\r\n\tx\r\n"},
        {"no empty line", "Subject: s\r\nFrom: f\r\n", "From: f\r\nSubject: s\r\n\r\n"},
        {"no empty line, no last line end", "Subject: s\r\nFrom: f", "From: f\r\nSubject: s\r\n\r\n"},
        {"LF-only lines are one header line", "Subject: s\nFrom: f\n\nbody\n",
         "Subject: sFrom: fbody\r\n\r\n"},
        {"empty body", "Subject: s\r\n\r\n", "Subject: s\r\n\r\n"},
        {"empty line first", "\r\nbody", "\r\nbody"},
        {"empty file", "", "\r\n"},
        {"dot at the start of a header", ".dot: x\r\n\r\n.\r\n", ".dot: x\r\n\r\n.\r\n"},
        {"NUL inside the body", Bytes("Subject: s\r\n\r\nab\0cd\r\n", 21), "Subject: s\r\n\r\nab"},
        {"NUL inside the headers", Bytes("Subject: s\r\nFr\0om: f\r\n\r\nbody", 28), "Subject: s\r\n\r\n"},
        {"malformed lines dropped", "NoColon\r\nEmpty:  \r\n: novalue\r\nX: 1\r\n\r\n", "X: 1\r\n\r\n"},
        {"later line of a name wins, first spelling kept", "Subject: a\r\nSUBJECT: b\r\n\r\n",
         "Subject: b\r\n\r\n"},
        {"value keeps its colons", "Message-ID: <a:b@c>\r\n\r\n", "Message-ID: <a:b@c>\r\n\r\n"},
        {"a bare CR inside a line is removed", "Subject: a\rb\r\n\r\nx\ry", "Subject: ab\r\n\r\nx\ry"},
    };
    for (const Case& c : cases) {
        UsenetArticle a;
        // Old content is set first so that each case, the empty file included, also proves that
        // parsing replaces the article and does not add to it.
        a.SetHeader("Old", "gone");
        a.SetBody("old body");
        a.ParsePostFile(c.file.data(), c.file.size());
        EXPECT_EQ(a.PostFileText(), c.text) << c.what;
    }

    UsenetArticle a;
    std::string nul = Bytes("Subject: s\r\n\r\nab\0cd", 19);
    // The result is the number of bytes used: 14 for the header and empty line plus 2 for "ab",
    // stopping at the NUL. A result below the size passed in means the text was cut short.
    EXPECT_EQ(a.ParsePostFile(nul.data(), nul.size()), 16u);
    EXPECT_EQ(a.ParsePostFile("S: v\r\n\r\n", 8), 8u);
}

TEST(UsenetArticle, SaveAndLoadThroughFiles)
{
    pwtest::TempDir dir;
    UsenetArticle a;
    a.SetHeader("Subject", "round trip");
    a.SetHeader("Newsgroups", "pellwick.test");
    a.SetBody("line one\r\n.dot\r\nbare\nend");
    const std::string path = dir / "post.nws";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "an older file that is replaced whole"));
    ASSERT_TRUE(a.Save(path));
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, file));
    // Unlike the POST text, the file keeps the single dot, the bare LF and the missing last line
    // end.
    EXPECT_EQ(file, "Newsgroups: pellwick.test\r\nSubject: round trip\r\n\r\nline one\r\n.dot\r\nbare\nend");
    // Nothing but the post itself may remain in the folder after a save.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"post.nws"});

    UsenetArticle b;
    b.SetHeader("Stale", "x");
    ASSERT_TRUE(b.Load(path));
    EXPECT_EQ(b.PostFileText(), a.PostFileText());
    EXPECT_EQ(b.GetHeader("Stale"), "");

    // Nothing to read: false, and the article stays as it was.
    UsenetArticle c;
    c.SetHeader("Subject", "kept");
    EXPECT_FALSE(c.Load(dir / "missing.nws"));
    EXPECT_FALSE(c.Load(dir.Path()));
    {
        // There but locked by another program: not an empty post either.
        pwtest::HeldOpenFile held(path);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(c.Load(path));
    }
    // Checked once after all three failed loads, so a load that cleared the article before failing
    // would show here.
    EXPECT_EQ(c.PostFileText(), "Subject: kept\r\n\r\n");

    // A folder that does not exist is not created here.
    EXPECT_FALSE(a.Save(dir / "no such folder\\post.nws"));
}

TEST(UsenetArticle, FailedSaveKeepsTheOldFile)
{
    // A 96 KiB disk: the old post fits, a post of 200 KB does not.
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\postsmalldisk";
    const std::string path = disk + "\\full.nws";
    // This folder outlasts the run, and a failed assertion skips the delete at the end, so a file
    // left from an earlier run is removed first.
    DeleteFileA(path.c_str());
    UsenetArticle small;
    small.SetHeader("Subject", "the old post");
    small.SetBody("short\r\n");
    ASSERT_TRUE(small.Save(path));
    std::string before;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, before));

    UsenetArticle big;
    big.SetHeader("Subject", "too big for the disk");
    // 204800 bytes against a disk of 98304, so the write must fail for lack of room.
    big.SetBody(std::string(200 * 1024, 'x'));
    EXPECT_FALSE(big.Save(path));
    std::string after;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, after));
    // The old post must survive byte for byte, which rules out truncating the target before the
    // new text is completely written.
    EXPECT_EQ(after, before);
    EXPECT_EQ(FolderNames(disk), std::vector<std::string>{"full.nws"});   // no temporary file left
    DeleteFileA(path.c_str());
}
