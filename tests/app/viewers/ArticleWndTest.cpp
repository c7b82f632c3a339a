// The article text window: a fetched article shown whole and then destroyed; files that
// were not shown whole (unreadable, cut at a NUL byte) stay on disk; the main window's
// destruction closes every article window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/viewers/ArticleWnd.h"
#include "app/viewers/ViewerLinks.h"
#include "support/MessageBoxRecorder.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "support/Screenshot.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The reported length leaves out the terminating zero, so the buffer gets one character more for
// it and is then cut back. An empty control still has one valid byte to write to.
std::string ControlText(HWND edit)
{
    int n = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(edit, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

class ArticleWndTest : public ::testing::Test {
protected:
    // Loading this library registers the RichEdit20A window class, which has to exist before an
    // article window can create its edit control.
    void SetUp() override { richEdit = LoadLibraryA("RICHED20.DLL"); }
    void TearDown() override
    {
        // The open windows are listed in a global that outlives the fixture, so a window left here
        // would be counted by a later test. The short pump then lets pending messages run out.
        CloseAllArticleWindows();
        pwtest::PumpFor(20);
    }
    // Creates a window and pumps briefly. The object is deleted here only if Create fails. After
    // success the tests never delete it and close it through CloseAllArticleWindows; out is
    // written only then, so callers start it at null.
    HWND Open(const std::string& path, CArticleWnd** out = nullptr)
    {
        auto* w = new CArticleWnd();
        HWND h = w->Create(nullptr, path.c_str(), 2);
        if (!h) delete w;
        else if (out) *out = w;
        pwtest::PumpFor(20);
        return h;
    }
    HMODULE richEdit = nullptr;
    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes;
};

TEST_F(ArticleWndTest, ShowsTheArticleThenDestroysIt)
{
    std::string path = dir / "article.txt";
    std::string body = "From: someone@example.com\r\nSubject: hello\r\n\r\nThe body of the article.\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, body));
    CArticleWnd* w = nullptr;
    HWND h = Open(path, &w);
    ASSERT_NE(h, nullptr);
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "PWArticleWindow");
    char title[64] = {};
    GetWindowTextA(h, title, sizeof title);
    EXPECT_STREQ(title, "Article Text");
    EXPECT_TRUE(IsWindowVisible(h));
    GetClassNameA(w->GetEdit(), cls, sizeof cls);
    EXPECT_STREQ(cls, "RichEdit20A");
    EXPECT_NE(ControlText(w->GetEdit()).find("The body of the article."), std::string::npos);
    // The file's removal is part of the behaviour under test: once the text has been shown whole,
    // the window is its only copy.
    EXPECT_FALSE(Exists(path));
}

TEST_F(ArticleWndTest, LargeArticleIsShownWhole)
{
    std::string path = dir / "big.txt";
    std::string body;
    // Grows the text to at least 307200 bytes, far past the 65535 that a 16-bit length can hold.
    for (int i = 0; body.size() < 300 * 1024; ++i) body += "Line " + std::to_string(i) + " of a long article text.\r\n";
    // The marker stands at the very end without a line end, so finding it shows that the tail was
    // not cut.
    body += "THE LAST LINE";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, body));
    CArticleWnd* w = nullptr;
    ASSERT_NE(Open(path, &w), nullptr);
    EXPECT_TRUE(w->WasShownWhole());
    std::string shown = ControlText(w->GetEdit());
    EXPECT_NE(shown.find("THE LAST LINE"), std::string::npos);
    EXPECT_FALSE(Exists(path));
}

TEST_F(ArticleWndTest, ArticleThatLooksLikeRichTextIsShownAsText)
{
    // An article is plain text from a stranger: one that begins like a rich text document
    // must be shown as it is, not run through the rich text reader.
    std::string path = dir / "rtf.txt";
    // Valid rich text on the first line, with plain text after the closing brace.
    std::string body = "{\\rtf1\\ansi {\\fonttbl\\f0 Courier;}\\f0 hidden\\par}\r\nvisible line\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, body));
    CArticleWnd* w = nullptr;
    ASSERT_NE(Open(path, &w), nullptr);
    std::string shown = ControlText(w->GetEdit());
    // This is the telling check: a rich text reader would consume the control words, so finding
    // them in the control means the bytes were taken as text.
    EXPECT_NE(shown.find("{\\rtf1\\ansi"), std::string::npos) << shown;
    EXPECT_NE(shown.find("visible line"), std::string::npos) << shown;
    EXPECT_TRUE(w->WasShownWhole());
    EXPECT_FALSE(Exists(path));
}

TEST_F(ArticleWndTest, FilesNotShownWholeStay)
{
    std::string nul = dir / "zero.txt";
    // The explicit length 12 (6 + 1 + 5) keeps the bytes after the NUL; built from the pointer
    // alone, the string would end at "before".
    ASSERT_TRUE(pwtest::WriteFileBytes(nul, std::string("before\0after", 12)));
    CArticleWnd* w = nullptr;
    ASSERT_NE(Open(nul, &w), nullptr);
    EXPECT_FALSE(w->WasShownWhole());
    // The part behind the NUL was not shown, so deleting the file would lose it.
    EXPECT_TRUE(Exists(nul));

    std::string locked = dir / "locked.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(locked, "text"));
    {
        // Held only while the window opens. The block ends before the file is looked for again, so
        // the hold itself cannot be what the check sees.
        pwtest::HeldOpenFile hold(locked, 0);
        HWND h = Open(locked);
        ASSERT_NE(h, nullptr);   // an empty window
    }
    EXPECT_TRUE(Exists(locked));

    std::string missing = dir / "missing.txt";
    // A file that does not exist still yields a window, so a null handle is not the sign of a
    // failed read.
    EXPECT_NE(Open(missing), nullptr);
}

TEST_F(ArticleWndTest, EmptyPathGivesAnEmptyWindow)
{
    std::string keep = dir / "keep.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(keep, "x"));
    CArticleWnd* w = nullptr;
    ASSERT_NE(Open("", &w), nullptr);
    EXPECT_EQ(GetWindowTextLengthA(w->GetEdit()), 0);
    // A neighbouring file guards against an empty name leading the clean-up to something else in
    // the folder.
    EXPECT_TRUE(Exists(keep));
}

TEST_F(ArticleWndTest, ClosingAllDestroysEveryWindow)
{
    HWND h[3];
    for (int i = 0; i < 3; ++i) {
        std::string path = dir / ("a" + std::to_string(i) + ".txt");
        ASSERT_TRUE(pwtest::WriteFileBytes(path, "article " + std::to_string(i)));
        h[i] = Open(path);
        ASSERT_NE(h[i], nullptr);
    }
    // The exact count relies on the list being empty at the start, which TearDown of the earlier
    // tests sees to.
    EXPECT_EQ(g_ArticleWindows.GetCount(), 3);
    CloseAllArticleWindows();
    // Checked with no pumping in between, so the windows must be gone by the time
    // CloseAllArticleWindows returns.
    for (HWND w : h) EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(g_ArticleWindows.GetCount(), 0);
}

TEST_F(ArticleWndTest, Screenshot)
{
    std::string path = dir / "shot.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, "From: poster@example.com\r\nNewsgroups: pellwick.test\r\n"
                                             "Subject: A text article\r\n\r\nHello,\r\n\r\nthis is the article's body,"
                                             " shown in a fixed-pitch font.\r\n-- \r\nsignature\r\n"));
    HWND h = Open(path);
    ASSERT_NE(h, nullptr);
    // A fixed place and size keep the pictures comparable between runs. SWP_NOZORDER makes the
    // null second argument ignored.
    SetWindowPos(h, nullptr, 20, 20, 600, 400, SWP_NOZORDER);
    EXPECT_TRUE(pwtest::SaveWindowScreenshot(h, "article_window"));
}

} // namespace
