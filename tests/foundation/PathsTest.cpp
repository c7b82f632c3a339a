/*
 * Exercises path handling: macro expansion, joining, splitting, canonical form, name sanitising,
 * folder creation, shell file operations and clean-up by age. The string functions are mostly
 * driven by tables of input and expected output, while the folder and file tests work on real
 * files, mainly in temporary folders. The clean-up tests back-date files with SetAge first,
 * because what gets deleted depends on the age of a file. The executable path override and the log
 * folder outlast a single call, so the tests that set them clear them again at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ShredderFile.h"

namespace {

// Callers append names directly to the result, so they rely on its trailing backslash; the
// expansion test asserts it.
std::string Documents()
{
    return gPaths.GetSpecialFolder(CSIDL_PERSONAL, true);
}

bool IsDir(const std::string& p)
{
    DWORD a = GetFileAttributesA(p.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // check a missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// False for a folder and for a missing path alike, so a false result alone does not prove that
// nothing is there.
bool IsFile(const std::string& p)
{
    DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Back-dates the last write by the given number of days. It returns void because the ASSERT macros
// need that; a failure leaves only this helper, and the calling test carries on.
void SetAge(const std::string& path, int days)
{
    // Backup semantics are what lets CreateFile open a folder as well as a file.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // The time comes as two 32-bit halves; joining them into 64 bits lets the subtraction borrow
    // across the halves.
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // File times count units of 100 nanoseconds, so a day is 86400 seconds times 10000000.
    // Widening days first keeps the product from overflowing an int.
    u.QuadPart -= static_cast<unsigned long long>(days) * 864000000000ULL;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    // The null pointers leave the creation and access times as they are.
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

} // namespace

TEST(PathsMacros, ExpansionTable)
{
    const std::string docs = Documents();
    // Stops here if the folder is unknown, since back() on an empty string is undefined.
    ASSERT_FALSE(docs.empty());
    ASSERT_EQ(docs.back(), '\\');
    const std::string exe = Paths::GetExePath();
    ASSERT_FALSE(exe.empty());
    ASSERT_EQ(exe.back(), '\\');

    struct Case {
        const char* in;
        std::string out;
    };
    // "$$" yields one "$" and the text after it is plain, so "$$(MyDocuments)" keeps its brackets.
    // A "$" before anything but "(" or another "$" stays. Names match in any case, an unknown name
    // expands to nothing, and a macro without its closing bracket swallows the rest:
    // "abc$(EXEPATH" gives "abc".
    const Case cases[] = {
        {"$$(MyDocuments)", "$(MyDocuments)"},
        {"$x", "$x"},
        {"a$", "a$"},
        {"$(mydocuments)Pellwick\\Logs", docs + "Pellwick\\Logs"},
        {"$(MYDOCUMENTS)", docs},
        {"$(Documents)x", docs + "x"},
        {"$(NoSuchName)\\a", "\\a"},
        {"abc$(EXEPATH", "abc"},
        {"$(ExePath)Cache", exe + "Cache"},
        {"plain\\text", "plain\\text"},
        {"", ""},
        {"$()", ""},
        {"$$$$", "$$"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandPathMacros(c.in), c.out) << c.in;

    // Every built-in folder ends in a separator.
    for (const char* name : {"MYMUSIC", "MYPICTURES", "APPDATA", "LOCALAPPDATA", "PROGRAMFILES"}) {
        std::string v = gPaths.ExpandMacro(name, true);
        ASSERT_FALSE(v.empty()) << name;
        EXPECT_EQ(v.back(), '\\') << name;
    }
    EXPECT_EQ(gPaths.ExpandMacro("nothing", false), "");
}

TEST(PathsMacros, CallerTable)
{
    PathMacroTable table = {{"File", "C:\\x\\y.nzb"}, {"EXEPATH", "D:\\mine\\"}, {"", "empty"}};
    Paths local;
    EXPECT_EQ(local.ExpandMacros("run $(FILE) now", &table), "run C:\\x\\y.nzb now");
    EXPECT_EQ(local.ExpandMacros("$(exepath)a", &table), "D:\\mine\\a");
    EXPECT_EQ(local.ExpandMacros("$(MyDocuments)", &table), Documents());
    // An unclosed macro is looked up under the empty name, not under the letters read so far. This
    // table has an entry for that name, so its value appears; without one the result would be just
    // "abc".
    EXPECT_EQ(local.ExpandMacros("abc$(EXEPATH", &table), "abcempty");
    // No re-expansion of a value.
    PathMacroTable nested = {{"A", "$(MyDocuments)"}};
    // A value is inserted as plain text, so an entry that mentions a macro, even its own, cannot
    // start a loop.
    EXPECT_EQ(local.ExpandMacros("$(A)", &nested), "$(MyDocuments)");
}

TEST(PathsMacros, ExePathOverride)
{
    // Given without a trailing backslash, which the expansion has to add before the "x".
    gExePathOverride = "C:\\Install\\Here";
    EXPECT_EQ(ExpandPathMacros("$(ExePath)x"), "C:\\Install\\Here\\x");
    gExePathOverride = "C:\\Install\\";
    EXPECT_EQ(Paths::GetExePath(), "C:\\Install\\");
    // The override is global, so leaving it set would change the executable path for tests that
    // run later.
    gExePathOverride.clear();
    EXPECT_NE(Paths::GetExePath(), "C:\\Install\\");
}

TEST(PathsJoin, AppendAndJoin)
{
    EXPECT_EQ(Paths::AppendPath("", "name"), "name");
    EXPECT_EQ(Paths::AppendPath("C:\\a", "name"), "C:\\a\\name");
    EXPECT_EQ(Paths::AppendPath("C:\\a\\", "name"), "C:\\a\\name");
    EXPECT_EQ(Paths::AppendPath("C:/a/", "name"), "C:/a/name");

    struct Case {
        const char* folder;
        const char* name;
        const char* out;
    };
    // Unlike AppendPath, an empty folder still gets a separator here, giving "\name". A forward
    // slash at the end counts as a separator, so none is added after it, and a null on either side
    // gives a null result.
    const Case cases[] = {{"", "name", "\\name"}, {"C:\\a", "b", "C:\\a\\b"}, {"C:\\a/", "b", "C:\\a/b"},
                          {nullptr, "b", nullptr}, {"a", nullptr, nullptr}};
    for (const Case& c : cases) {
        char* a = JoinPathAlloc(c.folder, c.name);
        char* n = JoinPathNew(c.folder, c.name);
        if (!c.out) {
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(n, nullptr);
        } else {
            ASSERT_NE(a, nullptr);
            ASSERT_NE(n, nullptr);
            EXPECT_STREQ(a, c.out);
            EXPECT_STREQ(n, c.out);
        }
        // The two functions differ in their allocator: one result belongs to free, the other to
        // delete[], and mixing them is undefined. Both accept null, so the failing cases need no
        // branch here.
        std::free(a);
        delete[] n;
    }
}

TEST(PathsJoin, MakeUniqueFileName)
{
    std::string out;
    // The folder of the second argument is dropped and the number goes before the last extension
    // only, so "movie.part1.rar" with 3 becomes "movie.part1(3).rar". The caller frees the
    // returned path.
    char* p = MakeUniqueFileName("C:\\dl", "D:\\other\\movie.part1.rar", 3, out);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(out, "movie.part1(3).rar");
    EXPECT_STREQ(p, "C:\\dl\\movie.part1(3).rar");
    std::free(p);
    EXPECT_EQ(MakeUniqueFileName(nullptr, "a.txt", 1, out), nullptr);
    // The name output is written even when the call fails: without a folder it holds the plain
    // name with no number, and without a name it is emptied.
    EXPECT_EQ(out, "a.txt");
    EXPECT_EQ(MakeUniqueFileName("C:\\", nullptr, 1, out), nullptr);
    EXPECT_EQ(out, "");
}

TEST(PathsCanonical, CanonicalizeAndCompare)
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    std::string base = cwd;
    // Windows ends the current directory in a backslash only at a drive root, so one is added
    // elsewhere.
    if (base.back() != '\\') base += '\\';

    // A path that starts with ".\" is resolved against the current directory, whereas "rel/dir"
    // further down stays relative and only has its slash turned.
    std::string p = ".\\a\\..\\b";
    EXPECT_TRUE(Paths::CanonicalizePath(p));
    EXPECT_EQ(p, base + "b");

    p = "C:/x/./y/../z";
    EXPECT_TRUE(Paths::CanonicalizePath(p));
    EXPECT_EQ(p, "C:\\x\\z");

    p = "rel/dir";
    EXPECT_TRUE(Paths::CanonicalizePath(p));
    EXPECT_EQ(p, "rel\\dir");

    // Both sides are put in canonical form and compared without case: the first loses "b\..", the
    // second has its slashes turned.
    EXPECT_TRUE(Paths::IsSamePath("C:\\A\\b\\..\\C", "c:/a/c"));
    EXPECT_FALSE(Paths::IsSamePath("C:\\A", "C:\\B"));
}

TEST(PathsStrings, StrStrNoCaseAndSplit)
{
    const char* text = "Hello World";
    // The result points into the searched text itself, so it is valid only as long as that text
    // is; "World" starts at offset 6.
    EXPECT_EQ(Paths::StrStrNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(Paths::StrStrNoCase(text, ""), text);
    EXPECT_EQ(Paths::StrStrNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(Paths::StrStrNoCase("", "a"), nullptr);

    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Spaces are skipped at the start of a piece but kept at its end, so " a, b ,c" gives "b " in
    // the middle. A separator at the very end adds no piece, so "a," gives one; in "a, " the space
    // after it starts a second piece, which ends up empty.
    const Case cases[] = {
        {" a, b ,c", {"a", "b ", "c"}},
        {"", {}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"a, ", {"a", ""}},
        {"single", {"single"}},
    };
    // Reused for all cases on purpose: the empty text must clear the pieces left by the case
    // before it.
    std::vector<std::string> out;
    for (const Case& c : cases) {
        EXPECT_TRUE(SplitString(c.text, ',', out));
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    EXPECT_FALSE(SplitString(nullptr, ',', out));
}

TEST(PathsSanitize, Table)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Each bad character becomes one "_", so the length is kept: "name. ." ends in three of them.
    // Trailing dots and spaces count as bad. A device name is judged by what stands before the
    // first dot, in any case and without its trailing spaces, and loses only its first letter; COM
    // and LPT need exactly one digit from 1 to 9, so com0 and COM10 pass. Bytes above 127 are
    // kept.
    const Case cases[] = {
        {"a:b?.txt", "a_b_.txt"},
        {"CON.log", "_ON.log"},
        {"conference", "conference"},
        {"aux", "_ux"},
        {"Prn.tar.gz", "_rn.tar.gz"},
        {"nul", "_ul"},
        {"NUL.nfo", "_UL.nfo"},
        {"com1", "_om1"},
        {"COM9.txt", "_OM9.txt"},
        {"com0.txt", "com0.txt"},
        {"COM10", "COM10"},
        {"lpt1.jpg", "_pt1.jpg"},
        {"LPT9", "_PT9"},
        {"clock$", "_lock$"},
        {"CONIN$.x", "_ONIN$.x"},
        {"conout$", "_onout$"},
        {"con .txt", "_on .txt"},
        {"console.txt", "console.txt"},
        {".", "_"},
        {"..", "__"},
        {"name.", "name_"},
        {"name. .", "name___"},
        {"name ", "name_"},
        {".hidden", ".hidden"},
        {"tab\there", "tab_here"},
        {"<a>|\"b\"*/\\", "_a___b____"},
        {"caf\xE9.jpg", "caf\xE9.jpg"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Paths::SanitizeFileName(c.in.c_str()), c.out) << c.in;
    EXPECT_EQ(Paths::SanitizeFileName(nullptr), "");
    EXPECT_EQ(Paths::SanitizeFileName(std::string(300, 'x').c_str()), std::string(256, 'x'));
    // A name cut at 256 that then ends in a dot is still made safe.
    std::string longName = std::string(255, 'x') + ".yyy";
    // The input has 259 characters; cutting at 256 leaves 255 x's and the dot. The check for a
    // trailing dot must therefore run after the cut, or the dot would survive.
    EXPECT_EQ(Paths::SanitizeFileName(longName.c_str()), std::string(255, 'x') + "_");
}

// The device-name check on a buffer (the sanitiser's in-place form uses it) agrees with the
// one on a string, and only the name's own bytes count.
TEST(PathsSanitize, DeviceNamesInBuffersAndStrings)
{
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"con", true},      {"CON.txt", true},  {"con .log", true},  {"Aux", true},     {"nul.a.b", true},
        {"prn", true},      {"COM1", true},     {"lpt9.x", true},    {"clock$", true},  {"CONIN$.x", true},
        {"conout$", true},  {"com0", false},    {"COM10", false},    {"console", false}, {"co", false},
        {"", false},        {".con", false},    {" con", false},     {"conout", false}, {"lpt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.device, Paths::IsDeviceName(std::string(c.name))) << c.name;
        EXPECT_EQ(c.device, Paths::IsDeviceName(c.name, strlen(c.name))) << c.name;
        // Bytes after the given length are no part of the name.
        std::string longer = std::string(c.name) + "x";
        // The length leaves out the added "x": "conx" with length 3 is still the device "con",
        // though the buffer read up to its terminator is not.
        EXPECT_EQ(c.device, Paths::IsDeviceName(longer.c_str(), longer.size() - 1)) << c.name;
    }
    char name[] = "a:b.";
    // The length is 4 and leaves out the terminator. Replacing one character by one is what makes
    // working in place possible: the colon and the final dot change, and the size stays.
    Paths::SanitizeFileNameInPlace(name, 4);
    EXPECT_STREQ("a_b_", name);
}

TEST(PathsSanitize, SanitisedNamesCanBeCreatedAndFoundAgain)
{
    pwtest::TempDir dir;
    // Windows strips trailing dots and spaces from names and treats device names specially, so
    // these raw names would not end up on disk as given.
    for (const char* raw : {"CON.log", "aux", "name.", "name ", "..", "com1.txt", "a:b?.txt"}) {
        std::string safe = Paths::SanitizeFileName(raw);
        std::string path = dir / safe;
        ASSERT_TRUE(pwtest::WriteFileBytes(path, "x")) << raw;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(path.c_str(), &fd);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << raw;
        FindClose(h);
        // The name on disk is the one the history records.
        EXPECT_EQ(std::string(fd.cFileName), safe) << raw;
    }
}

TEST(PathsParts, SplitAndCompose)
{
    PathParts parts("C:\\dir\\name.part.ext");
    EXPECT_EQ(parts.GetDrive(), "C:");
    EXPECT_EQ(parts.GetDir(), "\\dir\\");
    EXPECT_EQ(parts.GetFname(), "name.part");
    EXPECT_EQ(parts.GetExt(), ".ext");
    EXPECT_EQ(parts.GetFileName(), "name.part.ext");
    EXPECT_EQ(parts.Compose(), "C:\\dir\\name.part.ext");
    // Each setter changes the stored parts and returns the whole path rebuilt, so these calls
    // build on one another and their order matters: the ".rar" set here is still there after
    // SetFileName("other").
    EXPECT_EQ(parts.SetExt(".rar"), "C:\\dir\\name.part.rar");
    EXPECT_EQ(parts.SetFileName("other"), "C:\\dir\\other.rar");
    EXPECT_EQ(parts.SetDir("\\x\\y\\"), "C:\\x\\y\\other.rar");
    EXPECT_EQ(parts.SetDrive("D:"), "D:\\x\\y\\other.rar");
    // A path that grows too long comes back empty, not cut short.
    EXPECT_EQ(parts.SetDir(std::string(300, 'd')), "");

    PathParts bare("file");
    EXPECT_EQ(bare.GetDrive(), "");
    EXPECT_EQ(bare.GetDir(), "");
    EXPECT_EQ(bare.GetFileName(), "file");
}

TEST(PathsFolders, CreateFolderChainAndEmptiness)
{
    pwtest::TempDir dir;
    const std::string root = dir.Path();
    // What follows the last separator is taken for a file name and not created. That is why "/x/y"
    // below makes only x, and y needs a closing separator.
    EXPECT_TRUE(Paths::CreateFolderChain((root + "\\a\\b\\c.txt").c_str()));
    EXPECT_TRUE(IsDir(root + "\\a"));
    EXPECT_TRUE(IsDir(root + "\\a\\b"));
    EXPECT_FALSE(PathExists((root + "\\a\\b\\c.txt").c_str()));

    EXPECT_TRUE(Paths::CreateFolderChain((root + "/x/y").c_str()));
    EXPECT_TRUE(IsDir(root + "\\x"));
    EXPECT_FALSE(IsDir(root + "\\x\\y"));
    EXPECT_TRUE(CreateFolderChainStr(root + "\\x\\y\\"));
    EXPECT_TRUE(IsDir(root + "\\x\\y"));

    EXPECT_FALSE(Paths::CreateFolderChain(""));
    EXPECT_FALSE(Paths::CreateFolderChain(nullptr));

    EXPECT_TRUE(Paths::IsFolderEmpty((root + "\\x\\y").c_str()));
    EXPECT_FALSE(Paths::IsFolderEmpty((root + "\\x").c_str()));
    // A missing folder counts as empty, so true does not mean that the folder exists.
    EXPECT_TRUE(Paths::IsFolderEmpty((root + "\\missing").c_str()));

    EXPECT_TRUE(PathExists((root + "\\a").c_str()));
    // A wildcard is accepted and is true when something matches it.
    EXPECT_TRUE(PathExists((root + "\\*").c_str()));
    // Despite its name, this is true for a folder too; IsFile above tells the two apart.
    EXPECT_TRUE(FileExists((root + "\\x").c_str()));
    EXPECT_FALSE(FileExists((root + "\\nope").c_str()));
}

TEST(PathsFolders, MakeSureDirectoryPathReportsFailures)
{
    pwtest::TempDir dir;
    pwtest::MessageBoxRecorder boxes;
    // Sends the error log into the temporary folder, so that it can be read back below.
    SetLogFolder((dir / "logs").c_str());
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "file", "x"));
    // A file where a folder should be: the folder under it cannot be created.
    EXPECT_TRUE(PWMakeSureDirectoryPathExists2((dir / "file\\sub\\name.txt").c_str()));
    EXPECT_TRUE(PWMakeSureDirectoryPathExists2((dir / "ok\\name.txt").c_str()));
    EXPECT_TRUE(IsDir(dir / "ok"));
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "logs\\errorlog.txt", log));
    // The call returns true even when the folder could not be made, so the log is where the
    // failure can be seen.
    EXPECT_NE(log.find("in 'PWMakeSureDirectoryPathExists2()' while 'Creating folder'"), std::string::npos) << log;
    EXPECT_NE(log.find("while creating folder \"" + (dir / "file\\sub") + "\""), std::string::npos) << log;
    // The folder that was created without trouble must leave no entry.
    EXPECT_EQ(log.find("\\ok"), std::string::npos);
    // Clears the setting, or later errors would still be logged to this test's folder.
    SetLogFolder("");
}

TEST(PathsShell, MoveCopyDelete)
{
    pwtest::TempDir dir;
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "a.txt", "aaa"));
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "b.txt", "bbb"));

    // Neither "new" nor "deeper" exists yet; the copy has to create both.
    EXPECT_TRUE(CopyFilesByShell((dir / "a.txt").c_str(), (dir / "new\\deeper\\a.txt").c_str()));
    std::string s;
    EXPECT_TRUE(pwtest::ReadFileBytes(dir / "new\\deeper\\a.txt", s));
    EXPECT_EQ(s, "aaa");
    EXPECT_TRUE(IsFile(dir / "a.txt"));

    EXPECT_TRUE(MoveFilesByShell((dir / "b.txt").c_str(), (dir / "moved\\b.txt").c_str()));
    EXPECT_TRUE(IsFile(dir / "moved\\b.txt"));
    EXPECT_FALSE(IsFile(dir / "b.txt"));

    // A failing shell operation is reported as one.
    EXPECT_FALSE(CopyFilesByShell((dir / "missing.txt").c_str(), (dir / "c.txt").c_str()));

    // An empty list is a success with nothing to do.
    EXPECT_TRUE(Paths::DeleteFilesByShell({}));
    EXPECT_TRUE(Paths::DeleteFilesByShell({dir / "a.txt", dir / "moved\\b.txt"}));
    EXPECT_FALSE(IsFile(dir / "a.txt"));
    EXPECT_FALSE(IsFile(dir / "moved\\b.txt"));

    // The folder still holds "deeper" and its file, so the whole tree has to go.
    EXPECT_TRUE(DeleteFolderByShell((dir / "new").c_str()));
    EXPECT_FALSE(IsDir(dir / "new"));
}

TEST(PathsTree, DeletesOldFilesOnly)
{
    pwtest::TempDir dir;
    const std::string root = dir.Path();
    // The clean-up must not see a temp folder it refuses, or this test proves nothing.
    ASSERT_FALSE(Paths::IsProtectedFolder(root.c_str())) << root;
    CreateDirectoryA((root + "\\sub").c_str(), nullptr);
    for (const char* name : {"old.PWT", "new.PWT", "old.txt", "sub\\old.PWT"})
        ASSERT_TRUE(pwtest::WriteFileBytes(root + "\\" + name, "data"));
    // Ten days is past the limit of five used below, while new.PWT keeps its current time and
    // stays under it.
    SetAge(root + "\\old.PWT", 10);
    SetAge(root + "\\old.txt", 10);
    SetAge(root + "\\sub\\old.PWT", 10);

    // A file goes only if it matches the pattern and is old enough: new.PWT fails on age, old.txt
    // on the pattern, and the copy in "sub" is out of reach without recursion.
    EXPECT_TRUE(Paths::DeleteFolderTree(root.c_str(), "*.PWT", 5, false, 2));
    EXPECT_FALSE(IsFile(root + "\\old.PWT"));
    EXPECT_TRUE(IsFile(root + "\\new.PWT"));
    EXPECT_TRUE(IsFile(root + "\\old.txt"));
    EXPECT_TRUE(IsFile(root + "\\sub\\old.PWT"));

    // Recursion takes sub-folders matching the pattern.
    EXPECT_TRUE(Paths::DeleteFolderTree(root.c_str(), "*", 5, true, 4));
    EXPECT_FALSE(IsFile(root + "\\old.txt"));
    EXPECT_FALSE(IsFile(root + "\\sub\\old.PWT"));
    // Matches "*" now, so only its age keeps it.
    EXPECT_TRUE(IsFile(root + "\\new.PWT"));
    // The sub-folder itself stays, though its only file is gone.
    EXPECT_TRUE(IsDir(root + "\\sub"));

    // An empty folder name is a success with nothing done, while a folder that does not exist is a
    // failure.
    EXPECT_TRUE(Paths::DeleteFolderTree("", "*", 0, true, 2));
    EXPECT_FALSE(Paths::DeleteFolderTree((root + "\\missing").c_str(), "*", 0, true, 2));
    // Too long: nothing done.
    EXPECT_TRUE(Paths::DeleteFolderTree(root.c_str(), std::string(260, 'x').c_str(), 0, false, 2));
    EXPECT_TRUE(IsFile(root + "\\new.PWT"));
}

TEST(PathsTree, RefusesProtectedFolders)
{
    const std::string docs = Documents();
    const std::string profile = gPaths.GetSpecialFolder(CSIDL_PROFILE, false);
    ASSERT_FALSE(profile.empty());
    std::string docsNoSlash = docs.substr(0, docs.size() - 1);
    // Covers drive roots in several spellings, share roots, Windows folders in any case, and the
    // user's own folders with or without the final backslash. "C:\a\..\" is a drive root only once
    // it is resolved, so a plain text comparison would miss it.
    const std::string refused[] = {"C:\\Windows\\Temp", "c:\\windows", "C:\\x\\System32\\y", "c:\\", "c:/", "c:",
                                   "D:\\", "Z:", "\\\\server\\share", "\\\\server\\share\\", "\\\\server",
                                   docs, docsNoSlash, profile, "C:\\a\\..\\"};
    for (const std::string& f : refused) EXPECT_TRUE(Paths::IsProtectedFolder(f.c_str())) << f;
    for (const char* f : {"C:\\Downloads\\Parts", "\\\\server\\share\\parts", "D:\\x"})
        EXPECT_FALSE(Paths::IsProtectedFolder(f)) << f;
    // Only the Documents folder itself is refused; folders below it can be cleaned up.
    EXPECT_FALSE(Paths::IsProtectedFolder((docs + "Pellwick\\Parts").c_str()));

    // A refused folder is left alone and the call reports success.
    pwtest::TempDir dir;
    // This file goes into the user's real Documents folder. Its unusual name is also the pattern
    // passed below, so even if the refusal failed, no other file there would match.
    const std::string keep = docs + "pw_tree_keep.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(keep, "keep"));
    // Thirty days against a limit of 0 means that age cannot be what saves the file; only the
    // refusal can.
    SetAge(keep, 30);
    EXPECT_TRUE(Paths::DeleteFolderTree(docs.c_str(), "pw_tree_keep.txt", 0, false, 2));
    EXPECT_TRUE(Paths::DeleteFolderTree(docsNoSlash.c_str(), "pw_tree_keep.txt", 0, false, 2));
    EXPECT_TRUE(IsFile(keep));
    // Removed by hand, because the file lies outside the temporary folder.
    DeleteFileA(keep.c_str());
}
