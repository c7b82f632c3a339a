// The uninstaller's file, folder and registry deletions, in temporary folders and under a
// scratch key of the test's own (never a product key). What they send to the recycle bin
// lands in the trash folder this test's environment names (PW_TRASH_DIR).
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/TestSupport.h"
#include "uninstaller/Uninstall.h"
#include "uninstaller/UninstallOps.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::string& path, const std::string& text = "x")
{
    ASSERT_TRUE(pwtest::WriteFileBytes(path, text)) << path;
}

void MakeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

// The Unix trash's "files" folder as the test sees it; empty when the run names none.
std::string TrashFiles()
{
    const char* dir = std::getenv("PW_TRASH_DIR");
    if (!dir || !*dir) return std::string();
    return pwtest::ToWinPath(std::string(dir) + "/Trash/files");
}

// Wine keeps its recycle bin in XDG_DATA_HOME only when that folder exists; without it the
// shell deletes for good. A fresh build folder has none yet: made before any test runs.
const bool kTrashFolderMade = [] {
    const char* dir = std::getenv("PW_TRASH_DIR");
    if (dir && *dir) CreateDirectoryA(pwtest::ToWinPath(dir).c_str(), nullptr);
    return true;
}();

// Something of that name arrived in the recycle bin (Wine may add a number to the name).
bool InTrash(const std::string& name)
{
    std::string trash = TrashFiles();
    if (trash.empty()) return false;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((trash + "\\" + name + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("not in trash: %s\\%s\n", trash.c_str(), name.c_str());
        return false;
    }
    FindClose(h);
    return true;
}

std::string UniqueName(const char* stem)
{
    return std::string(stem) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

class ScratchKey {
public:
    ScratchKey() : m_path("Software\\PellwickTests\\" + UniqueName("Uninstaller")) {}
    ~ScratchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str()); }
    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& name) const { return m_path + "\\" + name; }
    static void Value(const std::string& key, const char* name, const char* text)
    {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        if (name) RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
        RegCloseKey(h);
    }
    static bool KeyExists(const std::string& key)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }

private:
    std::string m_path;
};

TEST(UninstallOps, PatternMatchingNothingLeavesTheFolderAlone)
{
    pwtest::TempDir dir;
    Touch(dir / "keep.txt");
    Touch(dir / "keep.pwq2");
    EXPECT_FALSE(DeleteMatchingFiles(dir / "*.pwq"));
    EXPECT_FALSE(RecycleMatchingFiles(dir / "*.lst"));
    EXPECT_TRUE(Exists(dir / "keep.txt"));
    EXPECT_TRUE(Exists(dir / "keep.pwq2"));
}

TEST(UninstallOps, MatchingFilesSkipSystemFilesAndSubfolders)
{
    pwtest::TempDir dir;
    Touch(dir / "a.lst");
    Touch(dir / "b.LST");
    Touch(dir / "sys.lst");
    SetFileAttributesA((dir / "sys.lst").c_str(), FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(dir / "folder.lst");
    Touch(dir / "other.txt");
    EXPECT_TRUE(DeleteMatchingFiles(dir / "*.lst"));
    EXPECT_FALSE(Exists(dir / "a.lst"));
    EXPECT_FALSE(Exists(dir / "b.LST"));
    EXPECT_TRUE(Exists(dir / "sys.lst"));
    EXPECT_TRUE(Exists(dir / "folder.lst"));
    EXPECT_TRUE(Exists(dir / "other.txt"));
    SetFileAttributesA((dir / "sys.lst").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(UninstallOps, RecycleMatchingFilesSendsThemToTheBin)
{
    pwtest::TempDir dir;
    std::string name = UniqueName("recycled") + ".pwt";
    Touch(dir / name);
    Touch(dir / "stays.txt");
    EXPECT_TRUE(RecycleMatchingFiles(dir / "*.pwt"));
    EXPECT_FALSE(Exists(dir / name));
    EXPECT_TRUE(Exists(dir / "stays.txt"));
    if (!TrashFiles().empty()) {
        EXPECT_TRUE(InTrash(name));
    }
}

TEST(UninstallOps, DeleteFolderFilesRecursesAndRemovesEmptiedSubfolders)
{
    pwtest::TempDir dir;
    Touch(dir / "top.txt");
    Touch(dir / "top.pwcx");
    MakeFolder(dir / "a");
    MakeFolder(dir / "a\\b");
    Touch(dir / "a\\b\\deep.txt");
    MakeFolder(dir / "c");
    Touch(dir / "c\\x.txt");
    Touch(dir / "c\\keep.dat");
    EXPECT_TRUE(DeleteFolderFiles(dir.Path(), "*.txt"));
    EXPECT_FALSE(Exists(dir / "top.txt"));
    EXPECT_TRUE(Exists(dir / "top.pwcx"));
    EXPECT_FALSE(Exists(dir / "a"));          // emptied, removed with its own subfolder
    EXPECT_FALSE(Exists(dir / "c\\x.txt"));
    EXPECT_TRUE(Exists(dir / "c\\keep.dat"));  // not matched, so its folder stays
    EXPECT_TRUE(Exists(dir.Path()));         // the folder itself is never removed
}

TEST(UninstallOps, DeleteSettingFile)
{
    pwtest::TempDir dir;
    // A missing file: even an empty folder stays.
    MakeFolder(dir / "empty");
    EXPECT_FALSE(DeleteSettingFile(dir / "empty\\", "pellwk.sch"));
    EXPECT_TRUE(Exists(dir / "empty"));
    // The last file of its folder: file and folder go.
    MakeFolder(dir / "one");
    Touch(dir / "one\\pellwk.sch");
    EXPECT_TRUE(DeleteSettingFile(dir / "one\\", "pellwk.sch"));
    EXPECT_FALSE(Exists(dir / "one"));
    // A folder setting without the trailing separator is joined, not glued on.
    MakeFolder(dir / "two");
    Touch(dir / "two\\pellwk.xml");
    Touch(dir / "two\\other.txt");
    EXPECT_FALSE(DeleteSettingFile(dir / "two", "pellwk.xml"));
    EXPECT_FALSE(Exists(dir / "two\\pellwk.xml"));
    EXPECT_TRUE(Exists(dir / "two\\other.txt"));
}

TEST(UninstallOps, RemoveFolderKeepsAFolderWithAFileAndRecyclesAnEmptyOne)
{
    pwtest::TempDir dir;
    MakeFolder(dir / "full");
    Touch(dir / "full\\one.txt");
    EXPECT_FALSE(RemoveFolder(dir / "full"));
    EXPECT_TRUE(Exists(dir / "full\\one.txt"));

    std::string name = UniqueName("emptyfolder");
    MakeFolder(dir / name);
    EXPECT_TRUE(RemoveFolder(dir / name));
    EXPECT_FALSE(Exists(dir / name));
    if (!TrashFiles().empty()) {
        EXPECT_TRUE(InTrash(name));
    }

    EXPECT_TRUE(RemoveFolder(dir / "missing"));   // nothing there: nothing to do
}

TEST(UninstallOps, FolderExists)
{
    pwtest::TempDir dir;
    MakeFolder(dir / "empty");
    EXPECT_TRUE(FolderExists(dir / "empty"));
    EXPECT_TRUE(FolderExists(dir / "empty\\"));
    EXPECT_FALSE(FolderExists(dir / "missing"));
}

TEST(UninstallOps, DeleteFolderShellRecyclesTheWholeTree)
{
    pwtest::TempDir dir;
    std::string name = UniqueName("appdata");
    MakeFolder(dir / name);
    MakeFolder(dir / (name + "\\Plugins"));
    Touch(dir / (name + "\\Plugins\\p.pwplugin"));
    EXPECT_TRUE(DeleteFolderShell(dir / name));
    EXPECT_FALSE(Exists(dir / name));
    if (!TrashFiles().empty()) {
        EXPECT_TRUE(InTrash(name));
    }
    EXPECT_TRUE(DeleteFolderShell(dir / "missing"));
    EXPECT_FALSE(DeleteFolderShell(""));
}

TEST(UninstallOps, PathHelpers)
{
    EXPECT_EQ(ToBackslashes("C:/a/b\\c"), "C:\\a\\b\\c");
    EXPECT_EQ(StripTrailingSlash("C:\\a\\"), "C:\\a");
    EXPECT_EQ(StripTrailingSlash("C:\\a/"), "C:\\a");
    EXPECT_EQ(StripTrailingSlash("C:\\a"), "C:\\a");
    EXPECT_EQ(StripTrailingSlash(""), "");
}

// Folders no setting may steer a clean-up into: roots, the user's profile and Documents,
// the system's folders and anything spelled with "." or ".." steps.
// The program folder comes from an install log; one naming pellwk.exe on the Desktop
// must not take the user's own readme.txt or log.txt from there.
TEST(UninstallOps, OneFileOfAProtectedFolderStays)
{
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, 0, desktop)));
    const std::string name = UniqueName("readme") + ".txt";
    const std::string mine = std::string(desktop) + "\\" + name;
    Touch(mine);
    EXPECT_FALSE(DeleteOneFile(mine));
    EXPECT_TRUE(Exists(mine));
    DeleteFileA(mine.c_str());
    pwtest::TempDir dir;
    Touch(dir / name);
    EXPECT_TRUE(DeleteOneFile(dir / name));
    EXPECT_FALSE(Exists(dir / name));
}

TEST(UninstallOps, RefusedFolders)
{
    pwtest::TempDir dir;
    char documents[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)));
    char profile[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, profile)));
    const std::string refused[] = {
        "C:\\", "C:", "C:Pellwick", "\\\\server\\share\\", documents, std::string(documents) + "\\", profile,
        "C:\\windows\\system32\\", dir / "sub\\..\\..", dir / "..", dir / ".\\sub", "..\\x",
    };
    for (const std::string& folder : refused) EXPECT_FALSE(IsFolderSafeToClean(folder)) << folder;
    // The same folders spelled another way the platform still opens: the verbatim and
    // device prefixes, and the short 8.3 names of the steps on the way.
    const std::string respelled[] = {
        std::string("\\\\?\\") + profile, std::string("\\\\?\\") + profile + "\\", std::string("\\\\.\\") + profile,
        std::string("\\\\?\\") + documents, "\\\\?\\C:\\", "//?/C:/",
    };
    for (const std::string& folder : respelled) EXPECT_FALSE(IsFolderSafeToClean(folder)) << folder;
    // The user's other special folders themselves: every program keeps files there.
    for (int csidl : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAM_FILES}) {
        char special[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, special)));
        EXPECT_FALSE(IsFolderSafeToClean(special)) << special;
        EXPECT_TRUE(IsFolderSafeToClean(std::string(special) + "\\Pellwick")) << special;
    }
    char shortDocuments[MAX_PATH] = {};
    DWORD shortLength = GetShortPathNameA(documents, shortDocuments, sizeof shortDocuments);
    ASSERT_GT(shortLength, 0u);
    EXPECT_FALSE(IsFolderSafeToClean(shortDocuments)) << shortDocuments;
    // A short name for a folder that is not protected changes nothing.
    MakeFolder(dir / "A long folder name");
    char shortSub[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA((dir / "A long folder name").c_str(), shortSub, sizeof shortSub), 0u);
    EXPECT_TRUE(IsFolderSafeToClean(shortSub)) << shortSub;
    EXPECT_TRUE(IsFolderSafeToClean(dir.Path()));
    EXPECT_TRUE(IsFolderSafeToClean(dir / "not-yet-there\\"));

    // A refused folder is left alone even when the pattern matches.
    MakeFolder(dir / "sub");
    Touch(dir / "victim.lst");
    EXPECT_FALSE(DeleteMatchingFiles(dir / "sub\\..\\*.lst"));
    EXPECT_FALSE(RecycleMatchingFiles(dir / "sub\\..\\*.lst"));
    EXPECT_FALSE(DeleteFolderFiles(dir / "sub\\..", "*.lst"));
    EXPECT_FALSE(DeleteSettingFile(dir / "sub\\..\\", "victim.lst"));
    EXPECT_TRUE(Exists(dir / "victim.lst"));
}

TEST(UninstallOps, RegDeleteTreeRemovesThreeLevelsWithValues)
{
    ScratchKey key;
    std::string top = key.Sub("Product");
    ScratchKey::Value(top, "a", "1");
    ScratchKey::Value(top + "\\One", "b", "2");
    ScratchKey::Value(top + "\\One\\Two", "c", "3");
    ScratchKey::Value(top + "\\One\\Two", "d", "4");
    ScratchKey::Value(top + "\\One\\Two\\Three", "e", "5");
    ScratchKey::Value(top + "\\Other", "f", "6");
    ScratchKey::Value(key.Sub("Sibling"), "g", "7");
    EXPECT_TRUE(RegDeleteTree(HKEY_CURRENT_USER, top.c_str()));
    EXPECT_FALSE(ScratchKey::KeyExists(top));
    EXPECT_TRUE(ScratchKey::KeyExists(key.Sub("Sibling")));
    EXPECT_FALSE(RegDeleteTree(HKEY_CURRENT_USER, top.c_str()));   // gone already
}

// The registry's own path of a key of the current user ("\Registry\User\<sid>\...").
std::wstring UserKeyPath(const std::string& subkey)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    CloseHandle(token);
    if (!sid) return std::wstring();
    std::wstring path = std::wstring(L"\\Registry\\User\\") + sid + L"\\" + std::wstring(subkey.begin(), subkey.end());
    LocalFree(sid);
    return path;
}

// A link key inside the product's tree leads elsewhere: the link goes, what it leads to
// (another program's key) stays.
TEST(UninstallOps, RegDeleteTreeRemovesALinkNotWhatItLeadsTo)
{
    ScratchKey key;
    std::string outside = key.Sub("OtherProgram");
    ScratchKey::Value(outside, "keep", "1");
    ScratchKey::Value(outside + "\\Child", "keep", "2");
    std::string product = key.Sub("Product");
    ScratchKey::Value(product, "a", "1");
    HKEY link = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (product + "\\Link").c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    std::wstring target = UserKeyPath(outside);
    ASSERT_FALSE(target.empty());
    ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                             DWORD(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(link);
    ASSERT_TRUE(ScratchKey::KeyExists(product + "\\Link\\Child")) << "the link does not lead to its target";

    RegDeleteTree(HKEY_CURRENT_USER, product.c_str());
    EXPECT_FALSE(ScratchKey::KeyExists(product));
    EXPECT_TRUE(ScratchKey::KeyExists(outside + "\\Child"));
    DWORD count = 0;
    EXPECT_TRUE(RegCountValues(HKEY_CURRENT_USER, outside.c_str(), count));
    EXPECT_EQ(count, 1u);

    // A product key that is itself a link: the same.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, product.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                   DWORD(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
    RegDeleteTree(HKEY_CURRENT_USER, product.c_str());
    EXPECT_TRUE(ScratchKey::KeyExists(outside + "\\Child"));
    EXPECT_TRUE(RegCountValues(HKEY_CURRENT_USER, outside.c_str(), count));
    EXPECT_EQ(count, 1u);
}

TEST(UninstallOps, RegDeleteKeyIfEmpty)
{
    ScratchKey key;
    std::string withValue = key.Sub("WithValue");
    ScratchKey::Value(withValue, "left", "1");
    EXPECT_FALSE(RegKeyIsEmpty(HKEY_CURRENT_USER, withValue.c_str()));
    EXPECT_FALSE(RegDeleteKeyIfEmpty(HKEY_CURRENT_USER, withValue.c_str()));
    EXPECT_TRUE(ScratchKey::KeyExists(withValue));

    std::string empty = key.Sub("Empty");
    ScratchKey::Value(empty, nullptr, nullptr);
    DWORD count = 99;
    EXPECT_TRUE(RegCountValues(HKEY_CURRENT_USER, empty.c_str(), count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(RegCountSubkeys(HKEY_CURRENT_USER, key.Path().c_str(), count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(RegDeleteKeyIfEmpty(HKEY_CURRENT_USER, empty.c_str()));
    EXPECT_FALSE(ScratchKey::KeyExists(empty));

    // A parent with a subkey left is not empty; a missing key is not empty either.
    EXPECT_FALSE(RegDeleteKeyIfEmpty(HKEY_CURRENT_USER, key.Path().c_str()));
    EXPECT_FALSE(RegKeyIsEmpty(HKEY_CURRENT_USER, key.Sub("Missing").c_str()));
    EXPECT_FALSE(RegCountValues(HKEY_CURRENT_USER, key.Sub("Missing").c_str(), count));
}

// Which product a line of "install.log" names: the main file must be named on a
// "File Copy:" line and be present in the program folder; letter case does not matter.
TEST(UninstallProductChoice, LogLines)
{
    pwtest::TempDir dir;
    std::string folder = dir.Path() + "\\";
    Touch(dir / "pellwk2.exe");
    Touch(dir / "twisp.exe");
    Touch(dir / "Voidmark.dll");
    struct Case {
        const char* line;
        UninstallProduct expected;
    } cases[] = {
        {"File Copy: C:\\Program Files\\Pellwick\\pellwk.exe", UninstallProduct::None},   // not present
        {"File Copy: C:\\Program Files\\Pellwick\\pellwk2.exe", UninstallProduct::Pellwick2},
        {"file copy: C:\\X\\PELLWK2.EXE", UninstallProduct::Pellwick2},
        {"Date/Time: pellwk2.exe", UninstallProduct::None},
        {"File Copy: C:\\X\\twisp.exe", UninstallProduct::Tunewisp},
        {"File Copy: C:\\X\\twisp.exe Voidmark.dll", UninstallProduct::Tunewisp},
        {"File Copy: C:\\X\\Voidmark.dll", UninstallProduct::Voidmark},
        {"File Copy: C:\\X\\readme.txt", UninstallProduct::None},
        {"", UninstallProduct::None},
    };
    for (const Case& c : cases) EXPECT_EQ(ProductOfLogLine(c.line, folder), c.expected) << c.line;

    Touch(dir / "pellwk.exe");
    EXPECT_EQ(ProductOfLogLine("File Copy: C:\\X\\PELLWK.EXE", folder), UninstallProduct::Pellwick);
}

TEST(UninstallProductChoice, FirstNamingLineWins)
{
    pwtest::TempDir dir;
    std::string folder = dir.Path() + "\\";
    Touch(dir / "pellwk2.exe");
    Touch(dir / "twisp.exe");
    Touch(dir / "install.log",
          "Title: setup\r\nFile Copy: C:\\P\\pellwk.exe\r\nFile Copy: C:\\P\\pellwk2.exe\r\n"
          "File Copy: C:\\P\\twisp.exe\r\n");
    HANDLE log = CreateFileA((dir / "install.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ProductOfLog(log, folder), UninstallProduct::Pellwick2);
    CloseHandle(log);

    // A last line without its line end counts too; an over-long line is judged by its start.
    Touch(dir / "install.log", std::string(70000, 'x') + "\nFile Copy: twisp.exe");
    log = CreateFileA((dir / "install.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ProductOfLog(log, folder), UninstallProduct::Tunewisp);
    CloseHandle(log);
}

} // namespace
