// The main window's rules without windows: the command table, the folder rules (with
// hostile group names), RunList's folders, the hand-over record, Master Reset's
// deletions, the tips index and the maker's addresses.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <thread>

#include "app/FolderRules.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/MasterReset.h"
#include "app/SessionOpen.h"
#include "app/StartUp.h"
#include "app/TipOfTheDay.h"
#include "app/res/resource.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"
#include "support/PlainServerList.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
void Touch(const std::string& path) { ASSERT_TRUE(pwtest::WriteFileBytes(path, "x")); }

} // namespace

TEST(MainCommandTable, EveryCommandHasAHandlerAndItsHelpIsTheStringResource)
{
    const UINT ids[] = {
#define PW_ID(id, text, handler) id,
        PW_COMMAND_TABLE(PW_ID)
#undef PW_ID
    };
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        EXPECT_STRNE(MainCommandHandlerName(id), "");
        char loaded[128] = "";
        LoadStringA(GetModuleHandleA(nullptr), id, loaded, sizeof loaded);
        const char* help = CommandHelpText(id);
        EXPECT_STREQ(loaded, help ? help : "");
    }
    // The picture window's keys are in the table but are not the main window's.
    EXPECT_FALSE(IsMainCommand(IDM_VIEWER_NEXT));
    EXPECT_FALSE(IsMainCommand(IDM_VIEWER_WALLPAPER));
    EXPECT_TRUE(IsMainCommand(IDM_MASTERRESET));
    EXPECT_FALSE(IsMainCommand(12345));
    EXPECT_STREQ(MainCommandHandlerName(IDM_TB_SCHEDULER), MainCommandHandlerName(IDM_SCHEDULEEDITOR));
    EXPECT_STREQ(MainCommandHandlerName(IDM_EDITSCHEDULE), "CmdScheduler");
}

TEST(FolderRules, PartsDirTakesTheFirstFolderAndMakesGroupNamesSafe)
{
    pwtest::TempDir dir;
    struct Case {
        const char* group;
        const char* list;
        const char* partsDir;
        bool subfolders;
        const char* groupName;
        std::string expected;
    };
    const std::string g = dir / "g", l = dir / "l", p = dir / "p";
    const Case cases[] = {
        {g.c_str(), l.c_str(), p.c_str(), false, "alt.x", g + "\\"},
        {"", l.c_str(), p.c_str(), false, "alt.x", l + "\\"},
        {"", "", p.c_str(), false, "alt.x", p + "\\"},
        {"", "", "", false, "alt.x", dir / "Parts\\"},
        {"", "", p.c_str(), true, "alt.x", p + "\\alt.x\\"},
        {"", "", p.c_str(), true, "", p + "\\"},
        // Names from a server: one folder below the base, never a path or a device.
        {"", "", p.c_str(), true, "..\\..\\evil", p + "\\.._.._evil\\"},
        {"", "", p.c_str(), true, "..", p + "\\__\\"},
        {"", "", p.c_str(), true, "a/b:c", p + "\\a_b_c\\"},
        {"", "", p.c_str(), true, "CON", p + "\\_ON\\"},
        {"", "", p.c_str(), true, "nul.txt", p + "\\_ul.txt\\"},
    };
    SetInstallPath(dir.Path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SetPartsDir(c.partsDir);
        SetPartsInSubfolders(c.subfolders ? 1 : 0);
        CGroupList list;
        list.m_folder = c.list;
        CGroup group;
        group.m_folder = c.group;
        group.m_name = c.groupName;
        const std::string got = PartsDirCPP(&list, &group);
        EXPECT_EQ(got, c.expected);
        // Created when missing.
        EXPECT_TRUE(Exists(got));
    }
    // No list, no group, no "PartsDir": the install folder's Parts, created.
    SetPartsDir("");
    SetPartsInSubfolders(0);
    RemoveDirectoryA((dir / "Parts").c_str());
    EXPECT_EQ(PartsDirCPP(nullptr, nullptr), dir / "Parts\\");
    EXPECT_TRUE(Exists(dir / "Parts"));
    // A temporary picture name never names a part file that is there already.
    const std::string name = MakeTempPictureName(nullptr, nullptr, 1, 3);
    EXPECT_EQ(name.compare(0, 4, "temp"), 0);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    SetInstallPath("");
    SetPartsDir("");
}

TEST(FolderRules, RunListFolders)
{
    SetGroupListFolder("C:\\lists");
    SetQueueFolder("C:\\queues");
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"my.lst", "C:\\lists"},
        {"MY.LST", "C:\\lists"},
        {"saved.pwq", "C:\\queues"},
        {"x.nzb", ""},
        {"D:\\elsewhere\\my.lst", "D:\\elsewhere\\"},
        {"D:\\elsewhere\\x.nzb", "D:\\elsewhere\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RunListFolder(c.path), c.folder);
    }
    EXPECT_EQ(RunList(nullptr, nullptr), -3);
}

TEST(SingleInstance, TheHandOverRecordIsCheckedAndCopied)
{
    char nzb[] = "C:\\in\\x.NZB";
    char lst[] = "C:\\in\\x.lst";
    char noNul[] = {'a', '.', 'n', 'z', 'b', 'J', 'U', 'N', 'K'};
    char unc[] = "\\\\server\\share\\x.nzb";
    char uncLong[] = "\\\\?\\UNC\\server\\share\\x.nzb";
    char slashes[] = "//server/share/x.nzb";
    char device[] = "\\\\.\\C:\\x.nzb";
    char ntPath[] = "\\?" "?\\UNC\\server\\share\\x.nzb";
    char rooted[] = "\\in\\x.nzb";
    std::string big(300, 'a');
    std::memcpy(&big[big.size() - 5], ".nzb", 5);
    struct Case {
        ULONG_PTR kind;
        DWORD size;
        void* data;
        bool taken;
        const char* path;
    };
    const Case cases[] = {
        {1, sizeof nzb, nzb, true, "C:\\in\\x.NZB"},
        {2, sizeof nzb, nzb, false, ""},
        {1, sizeof nzb, nullptr, false, ""},
        {1, 0, nzb, false, ""},
        {1, 262, &big[0], false, ""},
        {1, static_cast<DWORD>(big.size() + 1), &big[0], false, ""},
        // Only NZB files come from a second start.
        {1, sizeof lst, lst, false, ""},
        // No NUL within the size: the path ends there.
        {1, 5, noNul, true, "a.nzb"},
        // Shares and device paths: the program would reach a host another process named.
        {1, sizeof unc, unc, false, ""},
        {1, sizeof uncLong, uncLong, false, ""},
        {1, sizeof slashes, slashes, false, ""},
        {1, sizeof device, device, false, ""},
        {1, sizeof ntPath, ntPath, false, ""},
        {1, sizeof rooted, rooted, true, "\\in\\x.nzb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        COPYDATASTRUCT data = {c.kind, c.size, c.data};
        std::string path;
        EXPECT_EQ(TakeCopyDataPath(&data, path), c.taken);
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    EXPECT_FALSE(TakeCopyDataPath(nullptr, path));
    // Refused records return 0 from the window procedure and open nothing.
    COPYDATASTRUCT refused = {1, 0, nzb};
    EXPECT_FALSE(OnCopyData(nullptr, 0, &refused));
}

TEST(SingleInstance, ASecondStartSendsTheFullPath)
{
    pwtest::TempDir dir;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    const std::string sent = HandOverPath("x.nzb");
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(sent, dir / "x.nzb");
    EXPECT_EQ(HandOverPath("C:\\a\\b.nzb"), "C:\\a\\b.nzb");
}

namespace {
// A window of another thread that answers WM_COPYDATA with a fixed value, or, when hung,
// not at all until released.
struct RunningCopy {
    explicit RunningCopy(LRESULT answer, bool hung) : answer(answer), hung(hung)
    {
        release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = std::thread([this] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                auto* self = reinterpret_cast<RunningCopy*>(GetWindowLongPtrA(w, GWLP_USERDATA));
                if (msg == WM_COPYDATA && self) return self->answer;
                return DefWindowProcA(w, msg, wp, lp);
            };
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "PWHandOverTestWindow";
            RegisterClassA(&wc);
            window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                     nullptr);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            SetEvent(ready);
            // Hung: takes no message at all until released.
            if (this->hung) WaitForSingleObject(release, INFINITE);
            MSG m;
            while (MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            DestroyWindow(window);
        });
        WaitForSingleObject(ready, INFINITE);
    }
    ~RunningCopy()
    {
        SetEvent(release);
        thread.join();
        CloseHandle(release);
        CloseHandle(ready);
    }
    LRESULT answer;
    bool hung;
    HWND window = nullptr;
    HANDLE release = nullptr, ready = nullptr;
    std::thread thread;
};
} // namespace

// The second start waits for the running copy a bounded while: a hung copy, or one that
// refuses the file, ends this run with an error line instead of a wait for ever or a
// silent success.
TEST(SingleInstance, TheHandOverWaitsABoundedWhileAndSaysWhenItFailed)
{
    pwtest::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    struct Case {
        LRESULT answer;
        bool hung;
        bool handedOver;
        const char* logged;
    } cases[] = {
        {1, false, true, nullptr},
        {0, false, false, "The running copy of Pellwick refused \"C:\\in\\x.nzb\"; the file was not opened."},
        {1, true, false, "The running copy of Pellwick did not take \"C:\\in\\x.nzb\" within 300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hung);
        DeleteFileA((logs / "errorlog.txt").c_str());
        RunningCopy copy(c.answer, c.hung);
        EXPECT_EQ(HandOverNzb(copy.window, "C:\\in\\x.nzb", 300), c.handedOver);
        std::string errors;
        pwtest::ReadFileBytes(logs / "errorlog.txt", errors);
        if (c.logged)
            EXPECT_NE(errors.find(c.logged), std::string::npos) << errors;
        else
            EXPECT_EQ(errors.find("running copy"), std::string::npos) << errors;
    }
    SetLogFolder("");
}

TEST(MasterReset, OnlyLogFilesGoAndOnlyExactNames)
{
    pwtest::TempDir dir;
    const char* goes[] = {"log.txt", "log2.txt", "LOG-old.TXT", "errorlog.txt"};
    // "log.txtold" and "errorlog.txt.bak" have short names that the system's own pattern
    // would match; a subfolder's log stays.
    const char* stays[] = {"log.txtold", "mylog.txt", "errorlog.txt.bak", "other.txt", "a!!b.txt", "pellwk.pwcx"};
    for (const char* n : goes) Touch(dir / n);
    for (const char* n : stays) Touch(dir / n);
    CreateDirectoryA((dir / "sub").c_str(), nullptr);
    Touch(dir / "sub\\log.txt");
    SetLogFolderSetting(dir.Path().c_str());
    SetCacheFolder((dir / "cache").c_str());
    MasterResetApply(false, false, false, false, false, true);
    for (const char* n : goes) EXPECT_FALSE(Exists(dir / n)) << n;
    for (const char* n : stays) EXPECT_TRUE(Exists(dir / n)) << n;
    EXPECT_TRUE(Exists(dir / "sub\\log.txt"));
}

TEST(MasterReset, CacheFilesGo)
{
    pwtest::TempDir dir;
    Touch(dir / "alt.x!!1.txt");
    Touch(dir / "pellwk.pwcx");
    Touch(dir / "keep.txt");
    Touch(dir / "alt.x!!1.txt2");
    SetCacheFolder(dir.Path().c_str());
    MasterResetApply(false, false, false, false, true, false);
    EXPECT_FALSE(Exists(dir / "alt.x!!1.txt"));
    EXPECT_FALSE(Exists(dir / "pellwk.pwcx"));
    EXPECT_TRUE(Exists(dir / "keep.txt"));
    EXPECT_TRUE(Exists(dir / "alt.x!!1.txt2"));
}

// The files a reset takes from the log and cache folders go to the recycle bin, where a
// reset chosen by mistake can be undone. Under Wine the bin is the desktop trash under the
// tests' scratch HOME, given to programs as WINEHOMEDIR ("\\??\\Z:\\...").
TEST(MasterReset, LogAndCacheFilesGoToTheRecycleBin)
{
    pwtest::TempDir dir;
    const std::string tick = std::to_string(GetTickCount());
    const std::string log = "log-reset-" + tick + ".txt";
    const std::string cache = "alt.reset!!" + tick + ".txt";
    Touch(dir / log);
    Touch(dir / cache);
    SetLogFolderSetting(dir.Path().c_str());
    SetCacheFolder(dir.Path().c_str());
    MasterResetApply(false, false, false, false, true, true);
    EXPECT_FALSE(Exists(dir / log));
    EXPECT_FALSE(Exists(dir / cache));
    char home[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableA("WINEHOMEDIR", home, MAX_PATH);
    ASSERT_GT(length, 4u) << "no bin to look in";
    const std::string bin = std::string(home + 4) + "\\.local\\share\\Trash\\files\\";
    for (const std::string& name : {log, cache}) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((bin + name.substr(0, name.size() - 4) + "*").c_str(), &fd);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << bin + name;
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
}

// "Delete all parts" empties the parts folder and every empty folder beneath it: set by
// mistake to Documents or the profile it would take every part file and folder there. Such
// a folder is refused as at the exit clean-up; a folder of its own is emptied.
TEST(MasterReset, PartsOfAProtectedFolderStay)
{
    const std::string documents = gPaths.GetSpecialFolder(CSIDL_PERSONAL, true);
    ASSERT_FALSE(documents.empty());
    const std::string mine = Paths::AppendPath(documents, "pwtest-reset-" + std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryA(mine.c_str(), nullptr));
    const std::string part = Paths::AppendPath(mine, "old.bin.1-1.PWT");
    Touch(part);
    pwtest::TempDir dir;
    Touch(dir / "own.bin.1-1.PWT");
    SetDelMethodParts(2);   // deleted outright
    SetPartsDir(documents.c_str());
    MasterResetApply(false, true, false, false, false, false);
    EXPECT_TRUE(Exists(part));
    EXPECT_TRUE(Exists(mine));
    SetPartsDir(dir.Path().c_str());
    MasterResetApply(false, true, false, false, false, false);
    EXPECT_FALSE(Exists(dir / "own.bin.1-1.PWT"));
    SetPartsDir("");
    DeleteFileA(part.c_str());
    RemoveDirectoryA(mine.c_str());
}

TEST(TipOfTheDay, AnIndexOutOfRangeShowsTheFirstTip)
{
    ASSERT_EQ(TipTexts().size(), 27u);
    CTipOfTheDay tips(TipTexts(), 27, true);
    EXPECT_EQ(tips.CurrentText(), TipTexts()[0]);
    EXPECT_EQ(tips.GetIndex(), 0);
    std::vector<std::string> none;
    CTipOfTheDay empty(none, 3, true);
    EXPECT_EQ(empty.CurrentText(), "No tips available.");
}

TEST(MakerAddresses, PagesAndSupportMail)
{
    SetMakerWebHost("www.maker.test");
    EXPECT_EQ(MakerPageUrl(IDM_HOMEPAGE), "https://www.maker.test/");
    EXPECT_EQ(MakerPageUrl(IDM_FINDNEWSSERVER), "https://www.maker.test/usenetlinks.php");
    EXPECT_EQ(MakerPageUrl(IDM_NEWSGROUPDESCRIPTIONS), "https://www.maker.test/newsgroups/nginfo.php?a=home");
    EXPECT_EQ(MakerPageUrl(IDM_MESSAGEBOARD), "https://www.maker.test/forum/");
    EXPECT_EQ(MakerPageUrl(IDM_EXIT), "");
    SetMakerWebHost("www.pellwick.example");
    EXPECT_EQ(EmailSupportUrl("help@maker.test", "1.2.34", false), "mailto:help@maker.test?subject=Pellwick:%201.2.34");
    EXPECT_EQ(EmailSupportUrl("help@maker.test", "1.2.34", true),
              "mailto:help@maker.test?subject=Pellwick:%201.2.34%20Beta");
}

// A new user's attachments folder does not exist until the first file is decoded into it:
// "Open Attachments Folder" (and the current group's folder, which falls back to it) makes
// the folder and shows it, instead of handing the shell a missing folder, which shows
// nothing at all.
TEST(MainCommandFolders, AttachmentFolderCommandsMakeAMissingFolder)
{
    pwtest::TempDir dir;
    pwtest::ShellLaunchRecorder shell;
    SetInstallPath(dir.Path().c_str());
    const UINT commands[] = {IDM_OPENATTACHMENTS, IDM_OPENGROUPFOLDER};
    for (UINT id : commands) {
        const std::string folder = dir / ("Attachments" + std::to_string(id) + "\\New");
        SetPicDir(folder.c_str());
        RunMainCommand(nullptr, id);
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << id;
        ASSERT_FALSE(shell.Targets().empty()) << id;
        EXPECT_EQ(shell.Targets().back(), folder + "\\") << id;
    }
    // A file of the folder's name is still refused, and stays a file.
    Touch(dir / "Pictures");
    SetPicDir((dir / "Pictures").c_str());
    const size_t before = shell.Targets().size();
    RunMainCommand(nullptr, IDM_OPENATTACHMENTS);
    EXPECT_EQ(shell.Targets().size(), before);
    EXPECT_FALSE(GetFileAttributesA((dir / "Pictures").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    SetPicDir("");
    SetInstallPath("");
}

// A folder that cannot be made (a file stands where one of its parents should be) is not
// handed to the shell as if it were there: the command stops, and the error log says why.
TEST(MainCommandFolders, AFolderThatCannotBeMadeIsNotOpened)
{
    pwtest::TempDir dir;
    pwtest::ShellLaunchRecorder shell;
    SetLogFolder((dir / "logs").c_str());
    Touch(dir / "Pictures");
    const UINT commands[] = {IDM_OPENATTACHMENTS, IDM_OPENGROUPFOLDER};
    for (UINT id : commands) {
        SetPicDir((dir / "Pictures\\New").c_str());
        RunMainCommand(nullptr, id);
        EXPECT_TRUE(shell.Targets().empty()) << id << ": " << shell.Targets().back();
    }
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "logs\\errorlog.txt", log));
    EXPECT_NE(log.find(dir / "Pictures\\New"), std::string::npos) << log;
    SetPicDir("");
    SetLogFolder("");
}

// The folder commands hand a folder to the shell's "open": a setting that names a file (or
// a missing folder beside a program of the same name, which the shell would find by
// adding ".exe") must never start a program.
TEST(MainCommandFolders, OpenProgramFolderNeverOpensAFile)
{
    pwtest::TempDir dir;
    Touch(dir / "prog.exe");
    pwtest::ShellLaunchRecorder shell;
    SetInstallPath((dir / "prog.exe").c_str());
    RunMainCommand(nullptr, IDM_OPENPROGRAMFOLDER);
    SetInstallPath((dir / "prog").c_str());
    RunMainCommand(nullptr, IDM_OPENPROGRAMFOLDER);
    for (const std::string& t : shell.Targets()) {
        EXPECT_NE(t, dir / "prog.exe");
        EXPECT_NE(t, dir / "prog");
    }
    // A real folder still opens.
    SetInstallPath(dir.Path().c_str());
    RunMainCommand(nullptr, IDM_OPENPROGRAMFOLDER);
    ASSERT_FALSE(shell.Targets().empty());
    EXPECT_EQ(shell.Targets().back().rfind(dir.Path(), 0), 0u);
    SetInstallPath("");
}
