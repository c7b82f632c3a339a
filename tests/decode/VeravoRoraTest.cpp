// Vi. Devo: which MIME decoder call a picked file leads to, and the question after a
// decode that went wrong.
#include "decode/VeravoRora.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ShellUtil.h"
#include "support/MessageBoxRecorder.h"

namespace {

// Drives CVeravoRora::ForceDecode with the file picker, both decoder calls and the shell launcher
// replaced by fakes, so no dialog opens and nothing is decoded. A test sets g_pick, g_error and
// g_result, which the fakes hand to the tool; what the tool passes back lands in g_calls and
// g_opened for checking. The fixture installs the fakes before each test and restores the previous
// hooks afterwards.
std::string g_pick;
// An empty g_pick plays a cancelled dialog.
bool Pick(HWND, const char*, std::string& path)
{
    path = g_pick;
    return !path.empty();
}

// For a "file" call total and force stay 0 and false, as that decoder takes neither.
struct Call {
    std::string kind, name, folder, output;
    int total = 0;
    bool force = false;
};
std::vector<Call> g_calls;
uint32_t g_error = 0;
bool g_result = true;

bool Article(const char* setName, int total, const char* partsFolder, const char* outputFolder, bool force,
             uint32_t* error)
{
    g_calls.push_back({"article", setName, partsFolder, outputFolder, total, force});
    *error = g_error;
    return g_result;
}

bool File(const char* fileName, const char* folder, const char* outputFolder, uint32_t* error)
{
    g_calls.push_back({"file", fileName, folder, outputFolder, 0, false});
    *error = g_error;
    return g_result;
}

std::vector<std::string> g_opened;
intptr_t Shell(const char* verb, const char* target)
{
    g_opened.push_back(std::string(verb) + " " + target);
    // ShellExecute's convention: a value above 32 is success.
    return 42;
}

class VeravoRoraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_pick is not reset here, so a test must set it before its first ForceDecode.
        g_calls.clear();
        g_opened.clear();
        g_error = 0;
        g_result = true;
        // Each setter returns the hook it replaces, kept for TearDown.
        m_picker = CVeravoRora::SetArticlePicker(Pick);
        MimeDecodeCalls calls;
        calls.DecodeArticle = Article;
        calls.DecodeFile = File;
        m_calls = SetMimeDecodeCalls(calls);
        m_shell = SetShellLauncher(Shell);
    }
    void TearDown() override
    {
        CVeravoRora::SetArticlePicker(m_picker);
        SetMimeDecodeCalls(m_calls);
        SetShellLauncher(m_shell);
    }
    CVeravoRora::ArticlePicker m_picker = nullptr;
    MimeDecodeCalls m_calls;
    ShellLauncher m_shell = nullptr;
};

} // namespace

TEST_F(VeravoRoraTest, AMessageFileOrAStoredSet)
{
    pwtest::MessageBoxRecorder boxes;
    CVeravoRora tool;
    g_pick = "C:\\in\\article.txt";
    EXPECT_TRUE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
    g_pick = "C:\\parts\\x.1.2.PWT";
    EXPECT_TRUE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
    // Read from the right: total 10, part 03, and the rest, dots included, is the set name
    // movie.avi.
    g_pick = "C:\\parts\\movie.avi.03.10.pwt";
    EXPECT_TRUE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
    ASSERT_EQ(3u, g_calls.size());
    EXPECT_EQ("file", g_calls[0].kind);
    EXPECT_EQ("article.txt", g_calls[0].name);
    // The folder arrives with a trailing backslash.
    EXPECT_EQ("C:\\in\\", g_calls[0].folder);
    EXPECT_EQ("C:\\out\\", g_calls[0].output);
    EXPECT_EQ("article", g_calls[1].kind);
    EXPECT_EQ("x", g_calls[1].name);
    EXPECT_EQ(2, g_calls[1].total);
    // Taken from the picked path, not from the C:\in passed to ForceDecode.
    EXPECT_EQ("C:\\parts\\", g_calls[1].folder);
    EXPECT_TRUE(g_calls[1].force);
    EXPECT_EQ("movie.avi", g_calls[2].name);
    EXPECT_EQ(10, g_calls[2].total);
    // Decodes without an error ask nothing.
    EXPECT_EQ(0u, boxes.Count());
    // The file dialog cancelled.
    g_pick.clear();
    EXPECT_FALSE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
    EXPECT_EQ(3u, g_calls.size());
}

TEST_F(VeravoRoraTest, AnErrorOffersTheLog)
{
    g_error = 16;
    g_pick = "C:\\in\\article.txt";
    CVeravoRora tool;
    {
        pwtest::MessageBoxRecorder boxes(IDNO);
        EXPECT_TRUE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
        ASSERT_EQ(1u, boxes.Count());
        auto box = boxes.Boxes()[0];
        EXPECT_EQ("An error occured while decoding.  The file may not have decoded properly.  Would you like to view "
                  "errorlog.txt?",
                  box.text);
        EXPECT_EQ("Dr. Partwell - Error", box.caption);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO), box.type & MB_TYPEMASK);
        // No is the default button, so a stray Enter does not open the log.
        EXPECT_EQ(static_cast<UINT>(MB_DEFBUTTON2), box.type & MB_DEFMASK);
        EXPECT_TRUE(g_opened.empty());
    }
    {
        pwtest::MessageBoxRecorder boxes(IDYES);
        g_result = false;
        // Still true though the decoder returned false: only the cancelled pick gives false in
        // these tests.
        EXPECT_TRUE(tool.ForceDecode(nullptr, "C:\\in", "C:\\out\\"));
        // The No answer above left g_opened empty, so this single entry comes from Yes.
        ASSERT_EQ(1u, g_opened.size());
        EXPECT_EQ(0u, g_opened[0].find("open "));
        EXPECT_NE(std::string::npos, g_opened[0].find("errorlog.txt"));
    }
}
