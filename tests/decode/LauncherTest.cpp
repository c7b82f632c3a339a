// Launch rules: the first matching rule runs, CompleteRARsOnly holds back incomplete
// sets, Wait waits (and gives way to a thread stop), and macro values reach the started
// program as whole arguments. The started program is the tests' small recorder: it writes
// the arguments it got, one a line, into the file its first argument names.
#include "decode/Launcher.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "foundation/BaseThread.h"
#include "foundation/Log.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "support/ProcessSupport.h"
#include "support/RarWriter.h"
#include "support/TestSupport.h"

namespace {

LaunchRuleRecord Rule(const char* search, const std::string& commandLine, bool wait, bool completeRars = false)
{
    LaunchRuleRecord r;
    r.search = search;
    r.application = pwtest::LaunchRecorderPath();
    r.commandLine = commandLine;
    r.wait = wait;
    r.completeRarsOnly = completeRars;
    return r;
}

PathMacroTable MacrosFor(const std::string& path)
{
    size_t cut = path.find_last_of('\\');
    return {{"Path", path}, {"Dir", path.substr(0, cut + 1)}, {"Filename", path.substr(cut + 1)}};
}

class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override { SetEnvironmentVariableA("PW_LAUNCH_SLEEP", nullptr); }
    std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
    pwtest::TempDir dir;
    Launcher launcher;
};

} // namespace

TEST_F(LauncherTest, OnlyTheFirstMatchingRuleRuns)
{
    launcher.Add(Rule("jpg", Quoted(dir / "one") + " $(Filename)", true));
    launcher.Add(Rule("jpg", Quoted(dir / "two"), true));
    std::string file = dir / "pic.jpg";
    EXPECT_TRUE(launcher.Launch(file.c_str(), MacrosFor(file)));
    std::vector<std::string> args;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(dir / "one", args, nullptr, 0));  // Wait: written before Launch returned
    EXPECT_EQ(std::vector<std::string>{"pic.jpg"}, args);
    std::string none;
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "two", none));
    // No rule for the name: nothing runs.
    EXPECT_FALSE(launcher.Launch((dir / "notes.txt").c_str(), MacrosFor(dir / "notes.txt")));
}

TEST_F(LauncherTest, CompleteRarsOnlyHoldsBackAnIncompleteSet)
{
    pwtest::RarSetOptions o;
    o.volumeSize = 1000;
    auto vols = pwtest::WriteStoredRar(dir.Path(), "movie", {{"m.bin", std::string(4000, 'm')}}, o);
    ASSERT_GE(vols.size(), 3u);
    std::string middle;
    ASSERT_TRUE(pwtest::ReadFileBytes(vols[1], middle));
    DeleteFileA(vols[1].c_str());
    launcher.Add(Rule("rar", Quoted(dir / "held") + " $(Path)", true, true));
    launcher.Add(Rule("rar", Quoted(dir / "later"), true));
    EXPECT_FALSE(launcher.Launch(vols[0].c_str(), MacrosFor(vols[0])));
    std::string none;
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "held", none));
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "later", none));
    // Whole again: the first rule runs.
    ASSERT_TRUE(pwtest::WriteFileBytes(vols[1], middle));
    EXPECT_TRUE(launcher.Launch(vols[0].c_str(), MacrosFor(vols[0])));
    std::vector<std::string> args;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(dir / "held", args, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{vols[0]}, args);
}

TEST_F(LauncherTest, WithoutWaitTheShellStartsIt)
{
    launcher.Add(Rule("*", Quoted(dir / "shell") + " $(Filename) plain", false));
    std::string file = dir / "a b.nfo";
    EXPECT_TRUE(launcher.Launch(file.c_str(), MacrosFor(file)));
    std::vector<std::string> args;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(dir / "shell", args));
    EXPECT_EQ((std::vector<std::string>{"a b.nfo", "plain"}), args);
    // A program the shell cannot find is a failure.
    LaunchRule missing;
    missing.Application = dir / "no such program.exe";
    EXPECT_FALSE(launcher.Run(missing, MacrosFor(file)));
}

TEST_F(LauncherTest, MacroValuesStayWholeArguments)
{
    // A name from an article that looks like more arguments.
    std::string sub = dir / "my dir";
    CreateDirectoryA(sub.c_str(), nullptr);
    std::string file = sub + "\\a.jpg -x y.jpg";
    launcher.Add(Rule("jpg", Quoted(dir / "rec") + " $(Path) $(FILENAME) \"$(Dir)\" \"$(filename)\" -flag", true));
    EXPECT_TRUE(launcher.Launch(file.c_str(), MacrosFor(file)));
    std::vector<std::string> args;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(dir / "rec", args, nullptr, 0));
    EXPECT_EQ((std::vector<std::string>{file, "a.jpg -x y.jpg", sub + "\\", "a.jpg -x y.jpg", "-flag"}), args);
}

TEST(LauncherText, CommandLineExpansion)
{
    PathMacroTable m = {{"Path", "C:\\a b\\c.jpg"}, {"Dir", "C:\\a b\\"}, {"Filename", "c.jpg"}, {"Q", "say \"hi\""},
                        {"Amp", "x&pwned&y.jpg"}, {"Caret", "a^b%c%!d!.jpg"}};
    struct Case {
        const char* rule;
        const char* expected;
    } cases[] = {
        {"$(Filename)", "\"c.jpg\""},
        // Characters the argument rules ignore still end up inside the quotes.
        {"$(Amp)", "\"x&pwned&y.jpg\""},
        {"-x $(Caret) -y", "-x \"a^b%c%!d!.jpg\" -y"},
        {"$(Path)", "\"C:\\a b\\c.jpg\""},
        {"\"$(Path)\"", "\"C:\\a b\\c.jpg\""},
        {"\"$(Dir)\"", "\"C:\\a b\\\\\""},
        {"$(Dir)", "\"C:\\a b\\\\\""},
        {"\"$(Dir)$(Filename)\"", "\"C:\\a b\\c.jpg\""},
        {"$(Q)", "\"say \\\"hi\\\"\""},
        {"-o$(Unknown)x", "-ox"},
        {"$$(Path)", "$(Path)"},
        {"\\\"$(Filename)", "\\\"\"c.jpg\""},
        // A value ending in a backslash, then one that is empty, then the closing quote.
        {"\"$(Dir)$(Unknown)\" -x", "\"C:\\a b\\\\\" -x"},
    };
    for (auto& c : cases) EXPECT_EQ(c.expected, Launcher::ExpandCommandLine(c.rule, m)) << c.rule;
    EXPECT_EQ("\"C:\\p\\app.exe\" x", Launcher::BuildWaitCommandLine("C:\\p\\app.exe", "x"));
    EXPECT_EQ("\"C:\\p q\\app.exe\" x", Launcher::BuildWaitCommandLine("\"C:\\p q\\app.exe\"", "x"));
    EXPECT_EQ(" x", Launcher::BuildWaitCommandLine("", "x"));
    EXPECT_EQ("C:\\a b\\c.jpg", Launcher::ExpandApplication("$(Path)", m));
}

TEST(LauncherText, WhatRunsThroughTheCommandInterpreter)
{
    struct Case {
        const char* application;
        bool interpreter;
    } cases[] = {
        {"C:\\tools\\view.cmd", true},   {"C:\\tools\\VIEW.BAT", true},   {"\"C:\\my tools\\v.cmd\"", true},
        {"cmd.exe", true},                {"C:\\Windows\\System32\\CMD.EXE", true}, {"cmd", true},
        {"C:\\tools\\view.exe", false},  {"C:\\cmd\\view.exe", false},     {"C:\\tools\\batch.cmd.exe", false},
        {"", false},
        // The shell expands environment variables in the file it opens, and the last
        // part of a path loses its trailing dots and blanks.
        {"%ComSpec%", true},              {"C:\\tools\\view.cmd.", true}, {"C:\\tools\\view.bat. .", true},
        {"C:\\Windows\\System32\\cmd.exe.", true},
        // A shortcut may start anything, the interpreter among them.
        {"C:\\Users\\me\\Desktop\\Viewer.LNK", true}, {"C:\\tools\\view.pif", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.interpreter, Launcher::RunsThroughCommandInterpreter(c.application)) << c.application;
}

TEST(LauncherStore, TheProgramsLauncherIsTheSettingsStore)
{
    EXPECT_EQ(&g_Launcher, &GetLaunchRuleStore());
    LaunchRuleRecord r;
    r.search = "jpg | png";
    r.description = "pictures";
    g_Launcher.Add(r);
    LaunchRuleRecord back;
    ASSERT_TRUE(g_Launcher.Get(0, back));
    EXPECT_EQ("jpg | png", back.search);
    EXPECT_EQ("pictures", back.description);
    g_Launcher.Clear();
    EXPECT_EQ(0, g_Launcher.GetCount());

    // A copied rule is independent of its source.
    LaunchRule source(r);
    LaunchRule copy(source);
    copy.Search.SetText("txt");
    EXPECT_TRUE(source.Search.Match("a.png"));
    EXPECT_FALSE(copy.Search.Match("a.png"));
}

namespace {

class LaunchThread : public BaseThread {
public:
    Launcher* launcher = nullptr;
    std::string file;
    volatile LONG finished = 0;
    bool InitInstance() override { return true; }
    bool ExitInstance() override { return true; }
    DWORD Run() override
    {
        launcher->Launch(file.c_str(), MacrosFor(file));
        InterlockedExchange(&finished, 1);
        return 0;
    }
};

// A shell shortcut to target, as the user's own desktop would hold one.
bool WriteShortcut(const std::string& path, const std::string& target)
{
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA* link = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            std::wstring wide(path.begin(), path.end());
            saved = SUCCEEDED(file->Save(wide.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return saved;
}

// A batch-file rule and a decoded name that would run a second command: the interpreter
// never sees such a name; the name itself is left as it is, and the launch is logged as
// refused. A name without those characters still runs, whole, through the batch file.
TEST_F(LauncherTest, ABatchRuleRefusesANameTheInterpreterWouldActOn)
{
    // The batch file hands its arguments to the recorder; pwned.cmd, in the folder the
    // interpreter would look in first, leaves a mark if a name ever runs it.
    const std::string batch = dir / "view.cmd";
    ASSERT_TRUE(pwtest::WriteFileBytes(batch, "@\"" + pwtest::LaunchRecorderPath() + "\" %*\r\n"));
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "pwned.cmd", "@echo ran> \"" + (dir / "pwned.txt") + "\"\r\n"));
    char oldCurrent[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldCurrent);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    SetLogFolder(dir.Path().c_str());
    struct Case {
        const char* name;
        bool wait;
    } refused[] = {
        {"x&pwned&y.jpg", true}, {"x&pwned&y.jpg", false}, {"x|pwned.jpg", true}, {"x^&pwned.jpg", true},
        {"x<in.jpg", true},      {"x>out.jpg", true},      {"x%PATH%.jpg", true}, {"x!PATH!.jpg", true},
    };
    int n = 0;
    for (const Case& c : refused) {
        std::string record = dir / ("refused" + std::to_string(n++));
        LaunchRule rule;
        rule.Application = batch;
        rule.CommandLine = Quoted(record) + " $(Filename)";
        rule.Wait = c.wait;
        std::string file = dir / c.name;
        EXPECT_FALSE(launcher.Run(rule, MacrosFor(file))) << c.name;
        std::string none;
        EXPECT_FALSE(pwtest::ReadFileBytes(record, none)) << c.name;
    }
    std::string none;
    // The interpreter named through the environment, as the shell opens it.
    LaunchRule comspec;
    comspec.Application = "%ComSpec%";
    comspec.CommandLine = "/c \"" + batch + "\" \"" + (dir / "refused-env") + "\" $(Filename)";
    comspec.Wait = false;
    EXPECT_FALSE(launcher.Run(comspec, MacrosFor(dir / "x&pwned&y.jpg")));
    // The batch file named with a trailing dot, which the file system drops.
    LaunchRule dotted;
    dotted.Application = batch + ".";
    dotted.CommandLine = Quoted(dir / "refused-dot") + " $(Filename)";
    dotted.Wait = true;
    EXPECT_FALSE(launcher.Run(dotted, MacrosFor(dir / "x&pwned&y.jpg")));
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "refused-dot", none)) << "dotted";
    // A shortcut to the batch file: the shell hands the arguments on to its target.
    const std::string link = dir / "view.lnk";
    ASSERT_TRUE(WriteShortcut(link, batch));
    LaunchRule shortcut;
    shortcut.Application = link;
    shortcut.CommandLine = Quoted(dir / "refused-lnk") + " $(Filename)";
    shortcut.Wait = false;
    EXPECT_FALSE(launcher.Run(shortcut, MacrosFor(dir / "x&pwned&y.jpg")));
    // The same rule with the value inside its own quotes is refused too.
    LaunchRule quoted;
    quoted.Application = "cmd.exe";
    quoted.CommandLine = "/c \"" + batch + "\" \"" + (dir / "refused-q") + "\" \"$(Filename)\"";
    quoted.Wait = true;
    EXPECT_FALSE(launcher.Run(quoted, MacrosFor(dir / "x&pwned&y.jpg")));

    LaunchRule plain;
    plain.Application = batch;
    plain.CommandLine = Quoted(dir / "plain") + " $(Filename)";
    plain.Wait = true;
    std::string file = dir / "holiday photo (1) [2].jpg";
    EXPECT_TRUE(launcher.Run(plain, MacrosFor(file)));
    std::vector<std::string> args;
    EXPECT_TRUE(pwtest::ReadLaunchRecord(dir / "plain", args, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"holiday photo (1) [2].jpg"}, args);

    SetCurrentDirectoryA(oldCurrent);
    SetLogFolder("");
    EXPECT_FALSE(pwtest::ReadFileBytes(dir / "pwned.txt", none));
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", log));
    EXPECT_NE(log.find("x&pwned&y.jpg"), std::string::npos);
    EXPECT_NE(log.find("command interpreter"), std::string::npos);
}

} // namespace

TEST_F(LauncherTest, AThreadStopEndsTheWait)
{
    SetEnvironmentVariableA("PW_LAUNCH_SLEEP", "600000");
    launcher.Add(Rule("*", Quoted(dir / "long"), true));
    LaunchThread thread;
    thread.launcher = &launcher;
    thread.file = dir / "x.avi";
    ASSERT_TRUE(thread.Start());
    std::vector<std::string> args;
    DWORD pid = 0;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(dir / "long", args, &pid));
    EXPECT_FALSE(thread.finished);
    thread.StopWithin(30000);
    // The launcher returned by itself: the thread was not terminated.
    EXPECT_TRUE(thread.finished);
    HANDLE child = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (child) {
        TerminateProcess(child, 0);
        WaitForSingleObject(child, 10000);
        CloseHandle(child);
    }
}
