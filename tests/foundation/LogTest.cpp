#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>
#include <string>

#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"

namespace {

void FixedClock(LogClockTime& t)
{
    t.year = 2008;
    t.month = 1;
    t.day = 5;
    t.hour = 14;
    t.minute = 3;
    t.second = 7;
}

const char kStamp[] = "Jan 05, 2008 14:03:07: ";

std::string DebugBanner()
{
    return std::string("##-------------------------------------------------\r\n"
                       "##  Pellwick Log File\r\n"
                       "##\r\n"
                       "## Created: ") +
           kStamp + "\r\n##\r\n";
}

const char kErrorBanner[] =
    "##-------------------------------------------------\r\n"
    "##  Pellwick Error Log File\r\n"
    "##\r\n"
    "##  Most of the errors logged to this file are not\r\n"
    "##  critical.  They are logged to help in tracking\r\n"
    "##  the cause of any serious problems that may come\r\n"
    "##  up in the future.\r\n"
    "##\r\n"
    "##  It is safe to delete this file.  Pellwick will\r\n"
    "##  create a new log when the next error occurs.\r\n"
    "##\r\n";

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldClock = SetLogClock(&FixedClock);
        SetLogFolder(m_dir.Path().c_str());
    }
    void TearDown() override
    {
        SetLogFolder("");
        SetLogClock(m_oldClock);
    }
    std::string Read(const std::string& name)
    {
        std::string s;
        pwtest::ReadFileBytes(m_dir / name, s);
        return s;
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((m_dir / name).c_str()) != INVALID_FILE_ATTRIBUTES; }

    pwtest::TempDir m_dir;
    pwtest::MessageBoxRecorder m_boxes;
    LogClockFn m_oldClock = nullptr;
};

} // namespace

TEST_F(LogTest, FirstDebugLogCreatesBannerThenLine)
{
    DebugLog("%T: %s\n", "CDownloader::FillAllSlots\r\nsecond");
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "14:03:07: CDownloader::FillAllSlotssecond\r\n");
    DebugLog("%d%%\n", 5);
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "14:03:07: CDownloader::FillAllSlotssecond\r\n5%\r\n");
}

TEST_F(LogTest, RollOverAtTheLimit)
{
    struct Case {
        size_t size;
        bool rolled;
    };
    const Case cases[] = {{1000000, false}, {1000001, true}};
    for (const Case& c : cases) {
        pwtest::TempDir dir;
        SetLogFolder(dir.Path().c_str());
        // Earlier copies are kept: the next free number is taken.
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "log(1).txt", "one"));
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "log(2).txt", "two"));
        std::string big(c.size, 'a');
        ASSERT_TRUE(pwtest::WriteFileBytes(dir / "log.txt", big));
        DebugLog("line\n");
        std::string now, copy;
        pwtest::ReadFileBytes(dir / "log.txt", now);
        if (c.rolled) {
            EXPECT_EQ(now, DebugBanner() + "line\r\n") << c.size;
            ASSERT_TRUE(pwtest::ReadFileBytes(dir / "log(3).txt", copy)) << c.size;
            EXPECT_EQ(copy, big);
        } else {
            EXPECT_EQ(now, big + "line\r\n") << c.size;
            EXPECT_FALSE(pwtest::ReadFileBytes(dir / "log(3).txt", copy)) << c.size;
        }
        std::string first;
        pwtest::ReadFileBytes(dir / "log(1).txt", first);
        EXPECT_EQ(first, "one");
    }
}

TEST_F(LogTest, ErrorLogLines)
{
    ErrorLog("text", "caption");
    ErrorLog(nullptr, "caption");
    ErrorLog("text", nullptr);
    ErrorLog(nullptr, nullptr);
    ErrorLog("text", "caption", 5);
    ErrorLog(nullptr, "caption", 6);
    ErrorLog("text", nullptr, 7);
    ErrorLog(nullptr, nullptr, 8);
    // The texts go out as they are, not through the engine.
    ErrorLog("100%d", "%s");
    ErrorLogPrintf("%T: %W\n", 10054);
    const std::string s = kStamp;
    EXPECT_EQ(Read("errorlog.txt"),
              kErrorBanner + s + "caption: text\r\n" + s + "caption: NULL\r\n" + s + "NULL: text\r\n" + s +
                  "ErrorLog called with both arguments:empty\r\n" + s + "Error 5 - caption: text\r\n" + s +
                  "Error 6 - caption: NULL\r\n" + s + "Error 7 - NULL: text\r\n" + s +
                  "ErrorLog called with both arguments:empty\r\n" + s + "%s: 100%d\r\n" +
                  "14:03:07: 10054 - An existing connection was forcibly closed by the remote host.\r\n");
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(LogTest, DeletedErrorLogIsRecreatedWithBanner)
{
    ErrorLogPrintf("a\n");
    ASSERT_TRUE(DeleteFileA((m_dir / "errorlog.txt").c_str()));
    ErrorLogPrintf("b\n");
    EXPECT_EQ(Read("errorlog.txt"), std::string(kErrorBanner) + "b\r\n");
    CreateErrorLog();
    EXPECT_EQ(Read("errorlog.txt"), std::string(kErrorBanner) + "b\r\n");
}

TEST_F(LogTest, LastErrorZeroWritesNothing)
{
    SetLastError(0);
    ErrorLogLastError("opening registry key for reading", "NewLoadConfig()");
    EXPECT_FALSE(Exists("errorlog.txt"));
}

TEST_F(LogTest, LastErrorWithSystemText)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    ErrorLogLastError("opening registry key for reading", "NewLoadConfig()");
    std::string log = Read("errorlog.txt");
    ASSERT_EQ(log.compare(0, sizeof kErrorBanner - 1, kErrorBanner), 0);
    std::string line = log.substr(sizeof kErrorBanner - 1);
    EXPECT_TRUE(std::regex_match(line, std::regex("Jan 05, 2008 14:03:07: Error '[^'\r\n]+[^ \r\n]' in "
                                                  "'NewLoadConfig\\(\\)' while 'opening registry key for "
                                                  "reading'\r\n")))
        << line;
}

TEST_F(LogTest, LastErrorWithoutSystemTextLogsTheNumber)
{
    // A customer-defined code: the system has no text for it.
    SetLastError(0x20001234);
    ErrorLogLastError("doing it", "Place()");
    EXPECT_EQ(Read("errorlog.txt"), std::string(kErrorBanner) + kStamp + "Error 536875572 - Place(): doing it\r\n");
}

TEST_F(LogTest, ErrorBoxShowsThenLogs)
{
    ErrorBox("Something failed.", "Pellwick");
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Something failed.");
    EXPECT_EQ(boxes[0].caption, "Pellwick");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_TASKMODAL));
    EXPECT_EQ(Read("errorlog.txt"), std::string(kErrorBanner) + kStamp + "Pellwick: Something failed.\r\n");
}

TEST_F(LogTest, UnopenableErrorLogShowsTheBox)
{
    // A folder in the place of the file: it "exists", but cannot be opened for appending.
    ASSERT_TRUE(CreateDirectoryA((m_dir / "errorlog.txt").c_str(), nullptr));
    ErrorLog("text", "caption");
    SetLastError(ERROR_ACCESS_DENIED);
    ErrorLogLastError("a", "b");
    ErrorLogPrintf("silently lost\n");
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.text, "Could not open error log file");
        EXPECT_EQ(b.caption, "Error!");
        EXPECT_EQ(b.type, static_cast<UINT>(MB_OK));
    }
}

TEST_F(LogTest, LogFolderIsCreatedAndEndsInSeparator)
{
    std::string nested = m_dir / "Pellwick\\Logs";
    SetLogFolder(nested.c_str());
    EXPECT_EQ(GetLogFolderPath(), nested + "\\");
    DWORD attrs = GetFileAttributesA(nested.c_str());
    ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_DIRECTORY);
    SetLogFolder((nested + "/").c_str());
    EXPECT_EQ(GetLogFolderPath(), nested + "/");
    DebugLog("x\n");
    std::string s;
    EXPECT_TRUE(pwtest::ReadFileBytes(nested + "\\log.txt", s));
    SetLogFolder("");
    EXPECT_EQ(GetLogFolderPath(), "");
}

// The start-up (GUI thread) may set the folder while the worker writes lines: every line
// lands whole in one of the two folders.
TEST_F(LogTest, FolderChangesWhileAnotherThreadWrites)
{
    // Long names, so that each change reallocates the folder text.
    std::string a = m_dir / (std::string(120, 'a') + "\\"), b = m_dir / (std::string(140, 'b') + "\\");
    const int lines = 300;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < lines; ++i) ErrorLogPrintf("line %d\n", i);
        done = true;
    });
    for (int i = 0; !done; ++i) SetLogFolder((i % 2 ? a : b).c_str());
    writer.join();
    SetLogFolder(m_dir.Path().c_str());
    std::string all, part;
    for (const std::string& folder : {a, b}) {
        if (pwtest::ReadFileBytes(folder + "errorlog.txt", part)) all += part;
    }
    int found = 0;
    for (size_t at = 0; (at = all.find("line ", at)) != std::string::npos; ++at) ++found;
    EXPECT_EQ(lines, found);
}

TEST_F(LogTest, NoFolderWritesToCurrentFolder)
{
    char old[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.Path().c_str()));
    SetLogFolder("");
    DebugLog("here\n");
    ErrorLogPrintf("there\n");
    SetCurrentDirectoryA(old);
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "here\r\n");
    EXPECT_EQ(Read("errorlog.txt"), std::string(kErrorBanner) + "there\r\n");
}

TEST(LogNames, MakeNumberedName)
{
    EXPECT_EQ(MakeNumberedName("log.txt", 1), "log(1).txt");
    EXPECT_EQ(MakeNumberedName("C:\\a\\b\\log.txt", 12), "log(12).txt");
    EXPECT_EQ(MakeNumberedName("noext", 2), "noext(2)");
    EXPECT_EQ(MakeNumberedName(nullptr, 2), "");
}

TEST(LogSwitches, AllOffAtStart)
{
    EXPECT_EQ(g_LogOn, 0);
    EXPECT_EQ(g_DLogOn, 0);
    EXPECT_EQ(g_DecLogOn + g_ILogOn + g_RLogOn + g_PLogOn + g_TLogOn + g_VLogOn + g_DiskLogOn, 0);
}

TEST(MessageBoxHook, HookReplacesAndRestores)
{
    PWMessageBoxHook first = SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDYES; });
    EXPECT_EQ(PWMessageBox(nullptr, "t", "c", MB_YESNO), IDYES);
    {
        pwtest::MessageBoxRecorder rec(IDNO);
        EXPECT_EQ(PWMessageBox(nullptr, "question", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
        auto boxes = rec.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "<null>");
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_EQ(PWMessageBox(nullptr, "t", "c", MB_YESNO), IDYES);
    PWMessageBoxHook mine = SetMessageBoxHook(first);
    EXPECT_NE(mine, nullptr);
}

TEST_F(LogTest, TwoThreadsKeepLinesWhole)
{
    const int kLines = 300;
    auto writer = [](char tag) {
        for (int i = 0; i < kLines; ++i) DebugLog("%s line %d of the %s thread\n", std::string(40, tag).c_str(), i, "same");
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::string log = Read("log.txt");
    ASSERT_EQ(log.compare(0, DebugBanner().size(), DebugBanner()), 0);
    std::istringstream in(log.substr(DebugBanner().size()));
    std::string line;
    int count = 0;
    const std::regex whole("(a{40}|b{40}) line [0-9]+ of the same thread\r");
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * kLines);
}

// "log.txt" stays open between lines: every line must still be in the file when the call
// returns, and the roll-over must still happen at the line that finds it past the limit.
TEST_F(LogTest, KeptOpenLogRollsOverAtTheLimit)
{
    DebugLog("first\n");
    std::string expect = DebugBanner() + "first\r\n";
    EXPECT_EQ(Read("log.txt"), expect);
    // Fill to just below the limit with lines of 100 bytes (98 + CR LF).
    const std::string body(98, 'x');
    while (expect.size() + 100 <= 1000000) {
        DebugLog("%s\n", body.c_str());
        expect += body + "\r\n";
    }
    ASSERT_EQ(Read("log.txt"), expect);
    // This line takes the file past 1,000,000 bytes; the next one rolls it over.
    DebugLog("%s\n", body.c_str());
    expect += body + "\r\n";
    ASSERT_GT(expect.size(), 1000000u);
    EXPECT_EQ(Read("log.txt"), expect);
    DebugLog("after\n");
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "after\r\n");
    EXPECT_EQ(Read("log(1).txt"), expect);
}

// Deleted while the program writes: the log starts again with its banner, as a log that was
// never there does. The kept handle may take the lines of a short moment after the deletion,
// so lines are written until the new file shows (waiting by the clock).
TEST_F(LogTest, DeletedDebugLogStartsAgainWithBanner)
{
    DebugLog("before\n");
    ASSERT_TRUE(DeleteFileA((m_dir / "log.txt").c_str()));
    DWORD start = GetTickCount();
    int n = 0;
    std::string log;
    for (;; ++n) {
        DebugLog("after %d\n", n);
        log = Read("log.txt");
        // Until the kept handle lets go, the deleted file may still be seen, "before" and all.
        if (log.find("before") == std::string::npos &&
            log.find("after " + std::to_string(n) + "\r\n") != std::string::npos)
            break;
        ASSERT_LT(GetTickCount() - start, 60000u) << log;
        Sleep(5);
    }
    // The banner, then whole lines in order, the newest last.
    ASSERT_EQ(log.compare(0, DebugBanner().size(), DebugBanner()), 0) << log;
    std::string tail = log.substr(DebugBanner().size());
    int first = std::atoi(tail.c_str() + 6);
    std::string expect;
    for (int i = first; i <= n; ++i) expect += "after " + std::to_string(i) + "\r\n";
    EXPECT_EQ(tail, expect);
}

// Another program holds "log.txt" locked: the lines are lost without a word, and writing
// goes on once it lets go.
TEST_F(LogTest, LockedDebugLogLosesTheLineThenWritesAgain)
{
    std::string path = m_dir / "log.txt";
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    DebugLog("lost\n");
    CloseHandle(lock);
    EXPECT_EQ(Read("log.txt"), "");
    DebugLog("kept\n");
    // The empty file is not past the limit: no banner, the line is appended.
    EXPECT_EQ(Read("log.txt"), "kept\r\n");
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The folder changes between two lines: the second goes to the new folder's log at once.
TEST_F(LogTest, FolderChangeMovesTheKeptLog)
{
    DebugLog("one\n");
    pwtest::TempDir other;
    SetLogFolder(other.Path().c_str());
    DebugLog("two\n");
    std::string s;
    ASSERT_TRUE(pwtest::ReadFileBytes(other / "log.txt", s));
    EXPECT_EQ(s, DebugBanner() + "two\r\n");
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "one\r\n");
    SetLogFolder(m_dir.Path().c_str());
}

// Another program adds to "log.txt" between two of our lines (a second copy started by
// mistake, a tool that marks the log): our next line goes after its bytes and never over
// them, whatever position the kept handle had.
TEST_F(LogTest, LineWrittenByAnotherProgramIsNotOverwritten)
{
    DebugLog("one\n");
    std::string path = m_dir / "log.txt";
    HANDLE other = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const char mark[] = "marked by another program\r\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other, mark, sizeof mark - 1, &written, nullptr));
    CloseHandle(other);
    DebugLog("two\n");
    EXPECT_EQ(Read("log.txt"), DebugBanner() + "one\r\n" + mark + "two\r\n");
}

// The log emptied by another program (an editor, to catch a fresh problem) between two of
// our lines: the next line starts the file again, with no run of zero bytes before it.
TEST_F(LogTest, LineAfterAnotherProgramEmptiedTheLogLeavesNoGap)
{
    DebugLog("one\n");
    std::string path = m_dir / "log.txt";
    HANDLE other = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    DebugLog("two\n");
    EXPECT_EQ(Read("log.txt"), "two\r\n");
}
