// pellwk.exe as a user starts it: the exit codes, the settings file's creation and its
// error box, the folder values of -exepath, and the start-up log of -nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/MessagePump.h"
#include "support/ProcessSupport.h"
#include "support/TestSupport.h"

namespace {

// One key under HKEY_CURRENT_USER is shared by the helpers, the fixture and the started program.
// Settings go in here before a run, and results are read back after it.
const char kProductKey[] = "SOFTWARE\\Kestov\\Pellwick\\1.00";

// Removes the key with its values and subkeys. The result is ignored because the key may well be
// absent, as on a first run.
void DeleteProductKey() { RegDeleteTreeA(HKEY_CURRENT_USER, kProductKey); }

// RegCreateKeyExA opens the key or makes it, so this works right after DeleteProductKey.
void SetProductString(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    // The web update check stays off: a test run never asks a name server or the web.
    DWORD off = 0x20;
    // Written along with the string, so a key made by this helper already holds the value before a
    // program is started.
    RegSetValueExA(key, "nUPOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
    RegCloseKey(key);
}

// Returns false and leaves out untouched when the value is missing, is not a REG_SZ, or does not
// fit 1024 bytes with its null.
bool GetProductString(const char* name, std::string& out)
{
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return false;
    out = buffer;
    return true;
}

using pwtest::ProgramRun;

// A top-level window of the class and title (either may be null), waited for up to a
// minute; with visibleOnly, hidden ones do not count.
HWND WaitForWindow(const char* cls, const char* title, bool visibleOnly = false)
{
    for (int i = 0; i < 600; ++i) {
        HWND w = FindWindowA(cls, title);
        // FindWindowA gives a single match. If that one is still hidden and visibleOnly is set,
        // the loop simply polls again 100 ms later.
        if (w && (!visibleOnly || IsWindowVisible(w))) return w;
        Sleep(100);
    }
    return nullptr;
}

class PellwkExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running. The tests share one per-user
        // key and look windows up by class name, so another copy running beside them would disturb
        // the results.
        if (!std::getenv("PW_OWN_PREFIX")) GTEST_SKIP() << "runs in a prefix of its own (the _own test)";
        // Clears what an aborted earlier run may have left, so that the test starts from the
        // values set below.
        DeleteProductKey();
        // Every data folder inside the test's own: the exit saves the histories and rules.
        for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder", "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder", "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir", "PicDir"})
            SetProductString(name, dir.Path());
        // A news server is set, so loading at start runs no set-up wizard.
        SetProductString("news_server", "127.0.0.1");
        // Nor does a Tip of the Day wait for an answer.
        HKEY key = nullptr;
        // ShowTips is a DWORD, which SetProductString cannot write, so the key is opened here by
        // hand.
        RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        DWORD noTips = 0;
        RegSetValueExA(key, "ShowTips", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noTips), sizeof noTips);
        RegCloseKey(key);
    }
    void TearDown() override { DeleteProductKey(); }
    // The result of the read is ignored. A file that cannot be read shows up in the caller's
    // checks on the text, not here.
    std::string Read(const char* name)
    {
        std::string text;
        pwtest::ReadFileBytes(dir / name, text);
        return text;
    }
    // gtest builds a new fixture object for each test, so the folder object exists before SetUp
    // stores its path in the registry and outlives TearDown.
    pwtest::TempDir dir;
};

TEST_F(PellwkExe, ExePathWritesTheFolderValuesAndEnds)
{
    // Undoes the folder values from SetUp. Otherwise the names looked up below would be found even
    // if the program had written nothing.
    DeleteProductKey();
    ProgramRun run;
    ASSERT_TRUE(run.Start("-exepath", dir.Path()));
    EXPECT_EQ(run.Wait(), 0);
    const char* names[] = {"Major", "Minor", "Build", "HistoryFolder", "CacheFolder", "QueueFolder",
                           "ScheduleFolder", "TwitsFolder", "FoldersFolder", "PWNetFolder", "MessageIdFolder",
                           "XMLFolder", "SplashFolder", "GroupListFolder", "LogFolder", "MasterListFolder",
                           "PostFolder"};
    // Counts the names that exist as strings. The list holds 3 version parts and 14 folders, hence
    // the 17 expected after the loop.
    int found = 0;
    for (const char* name : names) {
        std::string value;
        if (GetProductString(name, value)) ++found;
        std::string n = name;
        if (n == "CacheFolder") {
            // The stored text is the literal placeholder, not an expanded path. CacheFolder alone
            // has a subfolder name after it; the other folder values are the bare placeholder.
            EXPECT_EQ(value, "$(ExePath)Cache");
        } else if (n.find("Folder") != std::string::npos) {
            EXPECT_EQ(value, "$(ExePath)") << name;
        }
    }
    EXPECT_EQ(found, 17);
    std::string major, minor;
    EXPECT_TRUE(GetProductString("Major", major) && GetProductString("Minor", minor));
    // The version parts are separate strings, "1" and "0", joined here to "1.0".
    EXPECT_EQ(major + "." + minor, "1.0");
    // It ended before the settings file and any window.
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "pellwk.xml", major));
}

TEST_F(PellwkExe, UnknownSwitchEndsSilentlyWithCode2)
{
    ProgramRun run;
    // The valid -log comes first on purpose of the check below: a missing log.txt shows that the
    // unknown switch ended the run before the log was made.
    ASSERT_TRUE(run.Start("-log -xyz", dir.Path()));
    EXPECT_EQ(run.Wait(), 2);
    std::string text;
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "log.txt", text));
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "pellwk.xml", text));
}

TEST_F(PellwkExe, NothingCreatesTheSettingsFileAndLogsTheWholeRun)
{
    ProgramRun run;
    ASSERT_TRUE(run.Start("-nothing -log", dir.Path()));
    EXPECT_EQ(run.Wait(), 0);
    std::string xml = Read("pellwk.xml");
    EXPECT_NE(xml.find("<Settings>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<NNTP"), std::string::npos) << xml;

    std::string log = Read("log.txt");
    // The lines must appear in this order, though others may stand between them. The version line
    // stops before the build number, so a new build does not break the test.
    const char* sequence[] = {"WinMain(): Loading pellwk.xml",
                              "##### Pellwick v1.0 build ",
                              "WinMain: Checking for outdated comctl32.dll",
                              "WinMain: Initializing Winsock 2.2.",
                              "Initialized winsock version 2.2",
                              "WinMain: Creating Critical Section object.",
                              "WinMain: Initializing common controls.",
                              "WinMain: Creating main window classes.",
                              "Loading plugins from appdata folder",
                              "Loading plugins from local appdata folder",
                              "Loading plugins from install folder if available",
                              "WinMain: Creating main window.",
                              "OnCreate: InitMain()",
                              "OnCreate: Loading settings",
                              "OnCreate: InitStatusbar()",
                              "OnCreate: InitToolbar()",
                              "OnCreate: InitChild()",
                              "End: Main WM_CREATE.. Calling PW_LOADFILES directly",
                              "WinMain: Restoring window position.",
                              "WinMain: Updating window.",
                              "WinMain: Starting awake.",
                              "WinMain: Entering main message loop.",
                              "WinMain: Destroying critical section object.",
                              "WinMain: Returning.",
                              "------- Pellwick has closed successfully. ------"};
    // Where the next search starts. It is the start of the last match, not its end, which is
    // enough because no entry is the beginning of the one after it.
    size_t at = 0;
    for (const char* line : sequence) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        // On a miss the position stays, so one absent line gives one failure and the later lines
        // are still checked from the last good place.
        if (found != std::string::npos) at = found;
    }
}

TEST_F(PellwkExe, BrokenSettingsFileShowsTheParserBoxAndEndsWithCode3)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.xml", "<Settings>\n  <Servers>\n</Settings>\n"));
    ProgramRun run;
    ASSERT_TRUE(run.Start("", dir.Path()));
    // "#32770" is the Windows class for dialogs, message boxes included. FindWindowA compares the
    // whole title, so the leading space matters.
    HWND box = WaitForWindow("#32770", " Pellwick - XML parser error");
    ASSERT_NE(box, nullptr) << "no parser box";
    char text[1024] = {};
    // 0xFFFF is the control id a message box gives its text.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    std::string shown = text;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(shown.rfind("Error #", 0), 0u) << shown;
    EXPECT_NE(shown.find(" at line 3, Position "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nComment: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fix the error or rename the pellwk.xml file to run Pellwick."), std::string::npos);
    // Acts as a press of OK. Posting returns at once, and Wait then sees the process end.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.Wait(), 3);
    // The broken file is left for the user to mend.
    EXPECT_EQ(Read("pellwk.xml"), "<Settings>\n  <Servers>\n</Settings>\n");
}

TEST_F(PellwkExe, ClosingTheMainWindowEndsWithCode0)
{
    ProgramRun run;
    ASSERT_TRUE(run.Start("", dir.Path()));
    // The window can exist before it is shown, so the wait is for a visible one.
    HWND main = WaitForWindow("PellwickMainWindowClass", nullptr, true);
    ASSERT_NE(main, nullptr);
    char title[256] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_EQ(std::string(title).rfind("Pellwick - Pro Version v1.0 build ", 0), 0u) << title;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(), 0);
    // The placement was saved for the next start.
    DWORD show = 0, size = sizeof show;
    // Read only after Wait, when the process has ended and its exit code is known. show starts at
    // 0, which differs from SW_SHOWNORMAL, so a failed read cannot pass the next check.
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kProductKey, "winshow", RRF_RT_REG_DWORD, nullptr, &show, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(show, static_cast<DWORD>(SW_SHOWNORMAL));
}

TEST_F(PellwkExe, ASecondStartWakesTheFirstAndEnds)
{
    ProgramRun first;
    ASSERT_TRUE(first.Start("", dir.Path()));
    HWND main = WaitForWindow("PellwickMainWindowClass", nullptr, true);
    ASSERT_NE(main, nullptr);
    // SendMessageA returns after the window has handled the command, so visibility can be checked
    // right away without polling.
    SendMessageA(main, WM_COMMAND, 40012, 0); // Sleep Until Event hides it
    EXPECT_FALSE(IsWindowVisible(main));
    // A group list is not handed over: the running copy only wakes up.
    ProgramRun second;
    ASSERT_TRUE(second.Start("C:\\Lists\\some.lst", dir.Path()));
    EXPECT_EQ(second.Wait(), 0);
    // The end of the second process does not prove that the first has already shown its window, so
    // this allows it about 10 seconds.
    for (int i = 0; i < 100 && !IsWindowVisible(main); ++i) Sleep(100);
    EXPECT_TRUE(IsWindowVisible(main));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(), 0);
}

// Counts hidden windows as well as visible ones, so a sleeping copy is still counted.
int CountMainWindows()
{
    int count = 0;
    // The callback captures nothing, as a plain function pointer is needed; the address of count
    // travels through the LPARAM. Returning TRUE keeps the enumeration going to the last window.
    EnumWindows(
        [](HWND w, LPARAM counter) -> BOOL {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "PellwickMainWindowClass") ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(PellwkExe, NoArgumentWakesMultiStartsASecondAndBadRecordsAreRefused)
{
    ProgramRun first;
    ASSERT_TRUE(first.Start("", dir.Path()));
    HWND main = WaitForWindow("PellwickMainWindowClass", nullptr, true);
    ASSERT_NE(main, nullptr);
    SendMessageA(main, WM_COMMAND, 40012, 0);
    EXPECT_FALSE(IsWindowVisible(main));
    ProgramRun second;
    ASSERT_TRUE(second.Start("", dir.Path()));
    EXPECT_EQ(second.Wait(), 0);
    for (int i = 0; i < 600 && !IsWindowVisible(main); ++i) Sleep(100);
    EXPECT_TRUE(IsWindowVisible(main));
    // The second start has ended by now, so a count of 1 shows that it woke the first copy and
    // left no window of its own.
    EXPECT_EQ(CountMainWindows(), 1);
    // Records another process could send: a wrong kind, no size, an oversized path.
    char nzb[300] = "C:\\x.nzb";
    // The fields are kind, byte count and pointer. The path takes 9 bytes with its null and the 10
    // given cover it, so kind 2 is what has to be refused.
    COPYDATASTRUCT wrongKind = {2, 10, nzb};
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&wrongKind)), 0);
    // The kind is right and the pointer valid, but a count of 0 promises no data.
    COPYDATASTRUCT empty = {1, 0, nzb};
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 0);
    // Declares all 300 bytes of the array, more than MAX_PATH (260), although the text inside is
    // short. The declared size alone must bring the refusal.
    COPYDATASTRUCT oversized = {1, sizeof nzb, nzb};
    EXPECT_EQ(SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&oversized)), 0);
    // -multi: a second, full copy with its own window.
    ProgramRun multi;
    ASSERT_TRUE(multi.Start("-multi", dir.Path()));
    bool two = false;
    for (int i = 0; i < 600 && !two; ++i) {
        // The new copy needs time to make its window, so the count is polled for up to about a
        // minute.
        two = CountMainWindows() == 2;
        if (!two) Sleep(100);
    }
    EXPECT_TRUE(two);
    // Closes both copies without having to know which window belongs to which process. Both exit
    // codes are checked after it.
    EnumWindows(
        [](HWND w, LPARAM) -> BOOL {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "PellwickMainWindowClass") PostMessageA(w, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(multi.Wait(), 0);
}

// A running copy that refuses the NZB file a second start hands over: the second start
// says so in the error log and ends with code 6, not 0 as if the file were opened.
TEST_F(PellwkExe, ASecondStartWhoseNzbTheRunningCopyRefusesEndsWithCode6)
{
    // The test process poses as the running copy: it registers the main window's class name, and
    // its window procedure answers the hand-over with 0, the refusal.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_COPYDATA) return 0;
        // The other messages need the default handling; without it the window could not even be
        // created.
        return DefWindowProcA(w, msg, wp, lp);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PellwickMainWindowClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // The window is never shown. The second start has to find it by its class all the same.
    HWND refusing = CreateWindowExA(0, wc.lpszClassName, "refusing copy", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    ASSERT_NE(refusing, nullptr);
    ProgramRun second;
    ASSERT_TRUE(second.Start("C:\\in\\refused.nzb", dir.Path()));
    // This thread answers the hand-over while it waits.
    pwtest::PumpUntil([&] { return WaitForSingleObject(second.pi.hProcess, 0) == WAIT_OBJECT_0; }, 120000);
    // WM_COPYDATA sent from another process is delivered only while this thread handles messages.
    // Calling Wait straight away, without the pumping above, could leave both sides waiting for
    // each other.
    EXPECT_EQ(second.Wait(), 6);
    // The window goes first because a class cannot be unregistered while a window of it exists.
    // One left behind would also be found by later lookups of this class name.
    DestroyWindow(refusing);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
    EXPECT_NE(Read("errorlog.txt").find("The running copy of Pellwick refused \"C:\\in\\refused.nzb\""),
              std::string::npos)
        << Read("errorlog.txt");
}

// The first file of that name anywhere under the folder, or "".
std::string FindFileUnder(const std::string& folder, const char* name)
{
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    // A folder that cannot be opened counts as holding no match.
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string found;
    do {
        std::string entry = f.cFileName;
        // Skipping these two keeps the recursion from entering the same folder or its parent
        // forever. In a do-while, continue goes to the condition, so FindNextFileA still moves on.
        if (entry == "." || entry == "..") continue;
        // An empty result from a subfolder leaves found empty, so the search goes on with the next
        // entry; a match ends the loop at each level.
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found = FindFileUnder(folder + "\\" + entry, name);
        else if (_stricmp(entry.c_str(), name) == 0) found = folder + "\\" + entry;
    } while (found.empty() && FindNextFileA(h, &f));
    FindClose(h);
    return found;
}

// A second start with an .nzb hands the file to the running copy and ends before it starts
// Winsock; the running copy opens an NZB session and downloads the set from the private
// INN2 server, byte for byte.
TEST_F(PellwkExe, ASecondStartHandsAnNzbToTheFirstWhichDownloadsItFromInn2)
{
    int port = pwtest::InnPort("port");
    ASSERT_GT(port, 0);
    // Stored before the first start, together with the loopback news_server from SetUp, so the
    // program finds the private server.
    SetProductString("news_port", std::to_string(port));
    const std::string set = pwtest::BinaryDir() + "\\testdata\\downloadset";
    std::string nzb = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
                      "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
                      " <file poster=\"Download Set &lt;dl@pellwick.test&gt;\" date=\"1797489000\""
                      " subject=\"&quot;pwdl.bin&quot; yEnc (1/10)\">\n"
                      "  <groups><group>pellwick.download</group></groups>\n  <segments>\n";
    for (int i = 1; i <= 10; ++i) {
        std::string article;
        ASSERT_TRUE(pwtest::ReadFileBytes(set + "\\article" + std::to_string(i) + ".txt", article));
        nzb += "   <segment bytes=\"" + std::to_string(article.size()) + "\" number=\"" + std::to_string(i) +
               "\">pwdl-" + std::to_string(i) + "@pellwick.test</segment>\n";
    }
    nzb += "  </segments>\n </file>\n</nzb>\n";
    pwtest::TempDir incoming;
    // The upper-case extension makes the hand-over prove that the file type is recognised whatever
    // its case.
    const std::string nzbPath = incoming / "x.NZB";
    ASSERT_TRUE(pwtest::WriteFileBytes(nzbPath, nzb));

    ProgramRun first;
    ASSERT_TRUE(first.Start("", dir.Path()));
    HWND main = WaitForWindow("PellwickMainWindowClass", nullptr, true);
    ASSERT_NE(main, nullptr);
    ProgramRun second;
    // The path is quoted because a temporary folder's name may contain spaces. The run gets the
    // incoming folder, while Read looks in dir, which SetUp stored as LogFolder.
    ASSERT_TRUE(second.Start("-log \"" + nzbPath + "\"", incoming.Path()));
    EXPECT_EQ(second.Wait(), 0);
    // Only the second run logs: it read its settings file and ended before Winsock.
    std::string log = Read("log.txt");
    EXPECT_NE(log.find("WinMain(): Loading pellwk.xml"), std::string::npos) << log;
    EXPECT_EQ(log.find("Winsock"), std::string::npos) << log;
    EXPECT_EQ(CountMainWindows(), 1);

    std::string original, made;
    ASSERT_TRUE(pwtest::ReadFileBytes(set + "\\pwdl.bin", original));
    std::string where;
    bool same = false;
    // Up to 2400 polls with 100 ms between them, so at least four minutes for the download.
    for (int i = 0; i < 2400 && !same; ++i) {
        where = FindFileUnder(dir.Path(), "pwdl.bin");
        // The file may appear before it is complete. Comparing the whole content makes a partial
        // file just another reason to poll again.
        same = !where.empty() && pwtest::ReadFileBytes(where, made) && made == original;
        if (!same) Sleep(100);
    }
    EXPECT_TRUE(same) << "no byte-identical pwdl.bin under " << dir.Path() << " (found \"" << where << "\", "
                      << made.size() << " bytes)\n" << Read("errorlog.txt");
    // Sent only after the comparison, since closing earlier would cut the download short.
    PostMessageA(main, WM_CLOSE, 0, 0);
    long code = first.Wait();
    EXPECT_EQ(code, 0);
}

TEST_F(PellwkExe, WrongRootEndsWithCode3)
{
    // This is well-formed XML, so the parser accepts it and only the root name is wrong. That is
    // why the box below has the plain title, while the exit code is 3 as for a parser error.
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pellwk.xml", "<Other/>"));
    ProgramRun run;
    ASSERT_TRUE(run.Start("", dir.Path()));
    HWND box = WaitForWindow("#32770", " Pellwick");
    ASSERT_NE(box, nullptr);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.Wait(), 3);
}

} // namespace
