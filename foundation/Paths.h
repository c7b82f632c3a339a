#pragma once
// Folder macros ($(MyDocuments), $(ExePath) ...), the user's special folders, and the
// path utilities the whole program shares.
#include <map>
#include <string>
#include <vector>

// A caller's own macro names and values; looked up without regard to case, in the
// map's order, before (and in place of) the built-in names.
using PathMacroTable = std::map<std::string, std::string>;

class Paths {
public:
    // Loads "SHFolder.dll" and looks up its "SHGetFolderPathA"; without it every special
    // folder resolves to the program folder.
    Paths();
    virtual ~Paths();
    Paths(const Paths&) = delete;
    Paths& operator=(const Paths&) = delete;

    // The text with every $(NAME) replaced; "$$" gives "$"; an unclosed "$(" takes the
    // rest of the text as the name. No nesting, no re-expansion.
    std::string ExpandMacros(const char* text, const PathMacroTable* table = nullptr) const;
    // The value of one macro name: the caller's table when given, else the built-in
    // names (MYDOCUMENTS, DOCUMENTS, MYMUSIC, MYPICTURES, APPDATA, LOCALAPPDATA, EXEPATH,
    // PROGRAMFILES); any other name gives "".
    std::string ExpandMacro(const char* name, bool create, const PathMacroTable* table = nullptr) const;
    // The special folder (a CSIDL number) ending in "\"; "" when it cannot be found.
    std::string GetSpecialFolder(int csidl, bool create) const;
    // The program folder override when set, else the program file's folder, ending in "\".
    static std::string GetExePath();

    // folder + name with "\" between unless the folder is empty or ends in a separator.
    static std::string AppendPath(const std::string& folder, const std::string& name);
    // "/" to "\", a leading "." made absolute, "." and ".." steps removed.
    static bool CanonicalizePath(std::string& path);
    static bool IsSamePath(const char* a, const char* b);
    // True when the folder holds nothing but "." and ".." (also when it cannot be listed).
    static bool IsFolderEmpty(const char* folder);
    // First occurrence of pattern in text comparing lower-cased characters; null if none.
    static const char* StrStrNoCase(const char* text, const char* pattern);
    // Creates the folders of a path: every component followed by "\" or "/" (a last
    // component without a separator is taken for a file name and not created). Reports
    // nothing (the log folder is created this way). False only for a null or empty path.
    static bool CreateFolderChain(const char* path);
    // A file name safe for the file system: at most 256 bytes, control bytes and
    // / \ : < > | " * ? made "_", trailing dots and blanks made "_", and a device name
    // (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CLOCK$, CONIN$, CONOUT$, with any extension)
    // gets "_" for its first character.
    static std::string SanitizeFileName(const char* name);
    // The same rules applied in place to the first length bytes (at most 256, no NUL among
    // them); the length stays. For callers that build many names into fixed buffers.
    static void SanitizeFileNameInPlace(char* name, size_t length);
    // True for a name Windows opens as a device rather than a file: CON, PRN, AUX, NUL,
    // COM1-9, LPT1-9, CLOCK$, CONIN$, CONOUT$ in any letter case, with any extension and
    // with blanks before the dot.
    static bool IsDeviceName(const std::string& name);
    static bool IsDeviceName(const char* name, size_t length);
    // One shell delete (to the recycle bin, no questions, wildcards match files only).
    static bool DeleteFilesByShell(const std::vector<std::string>& paths);
    // Shreds the files of folder matching pattern that are older than days (recursing
    // into sub-folders when asked); folders themselves stay. Refuses (true, nothing done)
    // system folders, drive and share roots and the user's profile and Documents roots.
    static bool DeleteFolderTree(const char* folder, const char* pattern, int days, bool recurse,
                                 unsigned shredMethod);
    // True for a folder that no clean-up may empty: one holding "windows" or "system32",
    // a drive or share root, the user's profile or Documents folder.
    static bool IsProtectedFolder(const char* folder);

private:
    void* m_pSHGetFolderPathA;
    void* m_hShFolder;
};

// The program folder as given by the registry value "InstallPath"; "" until start-up
// sets it, and then it stands for the program folder.
extern std::string gExePathOverride;
// The one folder-macro expander for ordinary expansion.
extern Paths gPaths;

std::string ExpandPathMacros(const char* path, const PathMacroTable* table = nullptr);

// folder + name with "\" between unless the folder ends in a separator (an empty folder
// gives "\" + name); null when either is null. JoinPathAlloc's result is released with
// free(), JoinPathNew's with delete[].
char* JoinPathAlloc(const char* folder, const char* name);
char* JoinPathNew(const char* folder, const char* name);

// True when find-first-file finds the path (file or folder; wildcards allowed).
bool PathExists(const char* path);
// The same; a lookup of 250 ms or more is noted in the error log.
bool FileExists(const char* path);

bool CreateFolderChainStr(const std::string& path);
// The folder walk of Paths::CreateFolderChain, reporting failures to the error log.
bool PWMakeSureDirectoryPathExists2(const char* path);

bool DeleteFolderByShell(const char* folder);
// One shell move (1), copy (2) or delete (3) without questions; the target's folders
// are created first. True when the shell reports success.
bool ShellFileOperation(const char* source, const char* target, int operation);
bool MoveFilesByShell(const char* source, const char* target);
bool CopyFilesByShell(const char* source, const char* target);

// out = the name's name part + "(" + number + ")" + extension (its folder dropped);
// returns JoinPathAlloc(folder, out) (release with free()), or null when folder or name
// is null (out is then the name, or "").
char* MakeUniqueFileName(const char* folder, const char* name, int number, std::string& out);

// Splits text at sep: white space at the start of each piece is skipped; a separator at
// the very end adds no empty piece. False only for a null text.
bool SplitString(const char* text, char sep, std::vector<std::string>& pieces);

// A path split into drive ("C:"), dir (with its trailing separator), fname and ext
// (with its dot).
class PathParts {
public:
    explicit PathParts(const char* path);
    ~PathParts();

    std::string GetDrive() const { return m_drive; }
    std::string GetDir() const { return m_dir; }
    std::string GetFname() const { return m_fname; }
    std::string GetExt() const { return m_ext; }
    std::string GetFileName() const { return m_fname + m_ext; }

    std::string SetDrive(const std::string& drive);
    std::string SetDir(const std::string& dir);
    std::string SetFileName(const std::string& fname);
    std::string SetExt(const std::string& ext);
    // drive + dir + fname + ext as the platform composes them; "" when too long.
    std::string Compose() const;

private:
    std::string m_path;
    std::string m_drive;
    std::string m_dir;
    std::string m_fname;
    std::string m_ext;
};
