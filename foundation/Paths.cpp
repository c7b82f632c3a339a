/*
 * Path and folder work on top of Win32: expanding $(NAME) macros, joining and normalizing paths,
 * creating folder chains, and moving, copying or deleting through the shell or by age. Macro
 * expansion ends in GetSpecialFolder or GetExePath, whose non-empty folders end in a separator.
 * The recursive delete asks IsProtectedFolder at each level, which in turn depends on
 * CanonicalizePath and on the global gPaths for the user's folders. Paths are ANSI text, and most
 * steps are held to MAX_PATH.
 */
#include "foundation/Paths.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/Log.h"
#include "foundation/ShredderFile.h"

// When not empty, this replaces the program's folder in GetExePath, and so also in $(EXEPATH) and
// in the fallback of GetSpecialFolder.
std::string gExePathOverride;
// The shared instance behind ExpandPathMacros and the static IsProtectedFolder, both of which need
// a loaded folder function.
Paths gPaths;

namespace {

using SHGetFolderPathAFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool EndsInSep(const std::string& s) { return !s.empty() && IsSep(s.back()); }

// The walk behind CreateFolderChain and PWMakeSureDirectoryPathExists2; onFailure hears
// of every folder that could not be created (one that exists already is no failure).
template <typename OnFailure>
bool WalkFolderChain(const char* path, OnFailure onFailure)
{
    // For "C:\a\b\f.txt" this creates "C:\a" and then "C:\a\b". False means only a null or empty
    // path; a folder that could not be created is reported through onFailure and the walk goes on.
    if (!path || !*path) return false;
    std::string prefix;
    const char* p = path;
    if (IsSep(p[0]) && IsSep(p[1])) {
        // "\\server" of a share path.
        prefix.assign(p, 2);
        p += 2;
        while (*p && !IsSep(*p)) prefix += *p++;
    } else if (p[0] && p[1] == ':') {
        // The drive is taken over as it stands, since it is no folder to create.
        prefix.assign(p, 2);
        p += 2;
    }
    if (IsSep(*p)) {
        prefix += *p;
        ++p;
    }
    while (*p) {
        const char* start = p;
        while (*p && !IsSep(*p)) ++p;
        // To have the last folder created as well, the path must end in a separator.
        if (!*p) break;  // the last component names a file
        // Doubled separators give an empty component, which is skipped.
        if (p > start) {
            prefix.append(start, static_cast<size_t>(p - start));
            if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
                // The error is read at once, before another call can replace it.
                DWORD err = GetLastError();
                if (err != ERROR_ALREADY_EXISTS) onFailure(prefix, err);
            }
            // Either kind of separator in the input becomes a backslash in the prefix.
            prefix += '\\';
        }
        ++p;  // past the separator
    }
    return true;
}

// Buffer of paths for SHFileOperation: each followed by a NUL, one more NUL at the end.
std::vector<char> DoubleNulList(const std::vector<std::string>& paths)
{
    std::vector<char> buf;
    for (const std::string& p : paths) {
        buf.insert(buf.end(), p.begin(), p.end());
        buf.push_back('\0');
    }
    buf.push_back('\0');
    // An empty list still needs two NULs, as the shell looks for a pair. The paths "a" and "b"
    // give a, NUL, b, NUL, NUL.
    if (paths.empty()) buf.push_back('\0');
    return buf;
}

} // namespace

// --- Paths and the macros ---

Paths::Paths() : m_pSHGetFolderPathA(nullptr), m_hShFolder(nullptr)
{
    HMODULE lib = LoadLibraryA("SHFolder.dll");
    if (lib) {
        m_hShFolder = lib;
        // The pointer leads into the loaded library, so the library stays loaded until the
        // destructor. If either step fails the pointer is null and GetSpecialFolder answers with
        // the program folder.
        m_pSHGetFolderPathA = reinterpret_cast<void*>(GetProcAddress(lib, "SHGetFolderPathA"));
    }
}

Paths::~Paths()
{
    if (m_hShFolder) FreeLibrary(static_cast<HMODULE>(m_hShFolder));
}

std::string Paths::ExpandMacros(const char* text, const PathMacroTable* table) const
{
    std::string out;
    if (!text) return out;
    const char* p = text;
    // One left-to-right pass: "$$5" gives "$5", and a "$" before any other character stays as it
    // is. Expanded values are not scanned again, so a "$" inside one is kept.
    while (*p) {
        if (p[0] == '$' && p[1] == '$') {
            out += '$';
            p += 2;
        } else if (p[0] == '$' && p[1] == '(') {
            const char* name = p + 2;
            const char* close = std::strchr(name, ')');
            std::string macro;
            if (close) {
                macro.assign(name, static_cast<size_t>(close - name));
                p = close + 1;
            } else {
                // An unclosed macro takes the rest of the text as its name, which no
                // built-in name matches.
                p = name + std::strlen(name);
                macro = "";
            }
            // A name that is neither in the table nor built in adds nothing to the output.
            out += ExpandMacro(macro.c_str(), true, table);
        } else if (p[0] == '$') {
            out += '$';
            ++p;
        } else {
            const char* run = p;
            while (*p && *p != '$') ++p;
            out.append(run, static_cast<size_t>(p - run));
        }
    }
    return out;
}

std::string Paths::ExpandMacro(const char* name, bool create, const PathMacroTable* table) const
{
    std::string key = name ? name : "";
    // The caller's table comes first, so an entry there overrides a built-in of the same name;
    // letter case does not count.
    if (table) {
        for (const auto& entry : *table)
            if (EqualNoCase(entry.first.c_str(), key.c_str())) return entry.second;
    }
    struct Builtin {
        const char* name;
        int csidl;  // -1: the program folder
    };
    static const Builtin kBuiltins[] = {
        {"MYDOCUMENTS", CSIDL_PERSONAL}, {"DOCUMENTS", CSIDL_PERSONAL},
        {"MYMUSIC", CSIDL_MYMUSIC},      {"MYPICTURES", CSIDL_MYPICTURES},
        {"APPDATA", CSIDL_APPDATA},      {"LOCALAPPDATA", CSIDL_LOCAL_APPDATA},
        {"EXEPATH", -1},                 {"PROGRAMFILES", CSIDL_PROGRAM_FILES},
    };
    for (const Builtin& b : kBuiltins) {
        if (!EqualNoCase(key.c_str(), b.name)) continue;
        return b.csidl < 0 ? GetExePath() : GetSpecialFolder(b.csidl, create);
    }
    return std::string();
}

std::string Paths::GetSpecialFolder(int csidl, bool create) const
{
    if (!m_pSHGetFolderPathA) return GetExePath();
    auto fn = reinterpret_cast<SHGetFolderPathAFn>(m_pSHGetFolderPathA);
    char buf[MAX_PATH + 1] = {};
    // With create set, the system makes the folder if it does not exist yet. IsProtectedFolder
    // passes false, so a mere check creates nothing.
    HRESULT hr = fn(nullptr, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, buf);
    if (FAILED(hr)) return std::string();
    std::string path = buf;
    if (!path.empty() && path.size() <= MAX_PATH && !EndsInSep(path)) path += '\\';
    return path;
}

std::string Paths::GetExePath()
{
    if (!gExePathOverride.empty()) {
        std::string path = gExePathOverride;
        if (!EndsInSep(path)) path += '\\';
        return path;
    }
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    // A result of MAX_PATH means the path was cut off; an empty string is returned rather than a
    // wrong folder.
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string path(buf, n);
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return std::string();
    // Keeps the separator: "C:\App\pw.exe" becomes "C:\App\".
    path.resize(slash + 1);
    return path;
}

std::string ExpandPathMacros(const char* path, const PathMacroTable* table)
{
    return gPaths.ExpandMacros(path, table);
}

// --- Path utilities ---

std::string Paths::AppendPath(const std::string& folder, const std::string& name)
{
    // No separator is added here, so the name stays relative.
    if (folder.empty()) return name;
    if (EndsInSep(folder)) return folder + name;
    return folder + "\\" + name;
}

namespace {
template <typename Alloc>
char* JoinPathWith(const char* folder, const char* name, Alloc alloc)
{
    if (!folder || !name) return nullptr;
    size_t fl = std::strlen(folder);
    size_t nl = std::strlen(name);
    // An empty folder gets a separator too: "" and "a" give "\a", where AppendPath gives "a".
    bool sep = fl == 0 || !IsSep(folder[fl - 1]);
    // "C:\a" and "b" need 4 + 1 + 1 + 1 = 7 bytes, the last for the NUL that the final memcpy
    // brings along.
    char* out = alloc(fl + (sep ? 1 : 0) + nl + 1);
    if (!out) return nullptr;
    std::memcpy(out, folder, fl);
    size_t pos = fl;
    if (sep) out[pos++] = '\\';
    std::memcpy(out + pos, name, nl + 1);
    return out;
}
} // namespace

char* JoinPathAlloc(const char* folder, const char* name)
{
    // The caller owns the result and releases it with free.
    return JoinPathWith(folder, name, [](size_t n) { return static_cast<char*>(std::malloc(n)); });
}

char* JoinPathNew(const char* folder, const char* name)
{
    // The caller releases the result with delete[]. The nothrow form gives null when memory runs
    // out, which JoinPathWith passes on.
    return JoinPathWith(folder, name, [](size_t n) { return new (std::nothrow) char[n]; });
}

bool Paths::CanonicalizePath(std::string& path)
{
    // This changes the caller's string directly, so the backslashes remain even when the function
    // later returns false.
    for (char& c : path)
        if (c == '/') c = '\\';
    std::string work = path;
    // PathCanonicalizeA works on the text alone, so a leading "." has to be put behind the current
    // folder first. A path such as "a\b" is not made absolute.
    if (!work.empty() && work[0] == '.') {
        char cwd[MAX_PATH + 1];
        DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
        // A result above MAX_PATH is the size that would be needed, not a length written to the
        // buffer.
        if (n == 0 || n > MAX_PATH) return false;
        std::string base(cwd, n);
        if (!EndsInSep(base)) base += '\\';
        work = base + work;
    }
    // PathCanonicalizeA works with buffers of MAX_PATH characters, NUL included.
    if (work.size() >= MAX_PATH) return false;
    char out[MAX_PATH];
    if (!PathCanonicalizeA(out, work.c_str())) return false;
    path = out;
    return true;
}

bool Paths::IsSamePath(const char* a, const char* b)
{
    std::string pa = a ? a : "";
    std::string pb = b ? b : "";
    // The results are not tested: a path that cannot be normalized is compared with only its
    // slashes changed. A trailing separator counts, so "C:\a" and "C:\a\" differ.
    CanonicalizePath(pa);
    CanonicalizePath(pb);
    return _stricmp(pa.c_str(), pb.c_str()) == 0;
}

bool Paths::IsFolderEmpty(const char* folder)
{
    std::string pattern = AppendPath(folder ? folder : "", "*");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    // A folder that cannot be listed, a missing one included, counts as empty.
    if (h == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        // The entries "." and ".." are listed in ordinary folders and do not make one non-empty.
        if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0) {
            empty = false;
            break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return empty;
}

bool PathExists(const char* path)
{
    if (!path) return false;
    WIN32_FIND_DATAA fd;
    // This is a search, so folders are found as well, a wildcard is true on any match, and a path
    // ending in a backslash is not found.
    HANDLE h = FindFirstFileA(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

bool FileExists(const char* path)
{
    FILETIME start, end;
    GetSystemTimeAsFileTime(&start);
    if (!PathExists(path)) return false;
    GetSystemTimeAsFileTime(&end);
    ULARGE_INTEGER a, b;
    a.LowPart = start.dwLowDateTime;
    a.HighPart = start.dwHighDateTime;
    b.LowPart = end.dwLowDateTime;
    b.HighPart = end.dwHighDateTime;
    // File times count 100 ns steps, 10000 to a millisecond, so 2500000 steps reach the limit of
    // 250. The comparison keeps a clock set back during the search from wrapping the unsigned
    // difference.
    long long ms = b.QuadPart > a.QuadPart ? static_cast<long long>((b.QuadPart - a.QuadPart) / 10000) : 0;
    if (ms >= 250) ErrorLogPrintf("%T: Warning! FileExists() spent %I64dms searching.\n", ms);
    return true;
}

bool Paths::CreateFolderChain(const char* path)
{
    // Failures are dropped; PWMakeSureDirectoryPathExists2 does the same walk and logs them.
    return WalkFolderChain(path, [](const std::string&, DWORD) {});
}

bool CreateFolderChainStr(const std::string& path)
{
    return Paths::CreateFolderChain(path.c_str());
}

bool PWMakeSureDirectoryPathExists2(const char* path)
{
    return WalkFolderChain(path, [](const std::string& folder, DWORD err) {
        // ErrorLogLastError takes no error number, so the code is made the thread's last error
        // again first.
        SetLastError(err);
        ErrorLogLastError("Creating folder", "PWMakeSureDirectoryPathExists2()");
        ErrorLogPrintf("Error %d while creating folder \"%s\"\n", static_cast<int>(err), folder.c_str());
    });
}

bool Paths::DeleteFilesByShell(const std::vector<std::string>& paths)
{
    if (paths.empty()) return true;
    // The operation only points to this buffer, so it must live until SHFileOperationA returns.
    std::vector<char> from = DoubleNulList(paths);
    SHFILEOPSTRUCTA op = {};
    op.hwnd = nullptr;
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    // FOF_ALLOWUNDO sends the files to the recycle bin where possible, without asking the user.
    op.fFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_FILESONLY;
    op.lpszProgressTitle = "Progress";
    return SHFileOperationA(&op) == 0;
}

bool DeleteFolderByShell(const char* folder)
{
    if (!folder) return false;
    return Paths::DeleteFilesByShell(std::vector<std::string>{folder});
}

bool ShellFileOperation(const char* source, const char* target, int operation)
{
    std::vector<char> from = DoubleNulList({source ? source : ""});
    std::vector<char> to = DoubleNulList({target ? target : ""});
    // Creates the folders above the last component; the last one is created too only when the
    // target ends in a separator.
    if (target && *target) PWMakeSureDirectoryPathExists2(target);
    SHFILEOPSTRUCTA op = {};
    op.hwnd = nullptr;
    op.wFunc = static_cast<UINT>(operation);
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR;
    int rc = SHFileOperationA(&op);
    // A shell error is a failure even when nobody aborted the operation.
    return rc == 0 && !op.fAnyOperationsAborted;
}

bool MoveFilesByShell(const char* source, const char* target)
{
    return ShellFileOperation(source, target, FO_MOVE);
}

bool CopyFilesByShell(const char* source, const char* target)
{
    return ShellFileOperation(source, target, FO_COPY);
}

bool Paths::IsProtectedFolder(const char* folder)
{
    if (!folder || !*folder) return false;
    std::string f = folder;
    for (char& c : f)
        if (c == '/') c = '\\';
    // Windows opens "C:\\" or "\\server\\share" as the single-separator folder: compare
    // that one (a leading "\\" stays, it starts a share name).
    {
        // Runs of backslashes shrink to one, so "C:\\a" becomes "C:\a", while the two that start a
        // share name are kept.
        const size_t keep = (f.size() >= 2 && f[0] == '\\' && f[1] == '\\') ? 2 : 0;
        std::string single = f.substr(0, keep);
        for (size_t i = keep; i < f.size(); ++i)
            if (f[i] != '\\' || single.empty() || single.back() != '\\') single += f[i];
        f = single;
    }
    // "\" and "\folder" are rooted on the current drive.
    if (!f.empty() && f[0] == '\\' && (f.size() < 2 || f[1] != '\\')) {
        char full[MAX_PATH + 1];
        DWORD n = GetFullPathNameA(f.c_str(), sizeof full, full, nullptr);
        // A path that cannot be resolved is reported as protected, so nothing in it is deleted.
        if (n == 0 || n > MAX_PATH) return true;
        f.assign(full, n);
    }
    if (!CanonicalizePath(f)) return true;  // what cannot be understood is not touched
    // The tests below rely on the closing separator: the drive root is measured as three
    // characters, and the folders from GetSpecialFolder end in one as well.
    if (!EndsInSep(f)) f += '\\';
    // The words match anywhere in the path, so "D:\mywindows\" is protected too.
    if (StrStrNoCase(f.c_str(), "windows") || StrStrNoCase(f.c_str(), "system32")) return true;
    // A drive root: "C:\".
    if (f.size() == 3 && f[1] == ':') return true;
    // A share root: "\\server\" or "\\server\share\".
    if (f.size() > 2 && f[0] == '\\' && f[1] == '\\') {
        // Separators after the leading pair: "\\server\share\" has 2 and is protected,
        // "\\server\share\a\" has 3 and is not a root.
        size_t seps = 0;
        for (size_t i = 2; i < f.size(); ++i)
            if (f[i] == '\\') ++seps;
        if (seps <= 2) return true;
    }
    const int kRoots[] = {CSIDL_PROFILE, CSIDL_PERSONAL};
    for (int csidl : kRoots) {
        std::string root = gPaths.GetSpecialFolder(csidl, false);
        // Only the profile and documents folders themselves match; folders below them are not
        // protected by this test.
        if (!root.empty() && Paths::IsSamePath(root.c_str(), f.c_str())) return true;
    }
    return false;
}

bool Paths::DeleteFolderTree(const char* folder, const char* pattern, int days, bool recurse, unsigned shredMethod)
{
    // True does not mean that files went: an empty, overlong or protected folder also returns true
    // with nothing deleted.
    if (!folder || !*folder) return true;
    std::string dir = folder;
    if (!CanonicalizePath(dir)) return false;
    std::string pat = pattern ? pattern : "";
    if (dir.size() + pat.size() + 3 >= MAX_PATH) return true;
    if (!EndsInSep(dir)) dir += '\\';
    if (IsProtectedFolder(dir.c_str())) return true;

    FILETIME nowFt;
    GetSystemTimeAsFileTime(&nowFt);
    ULARGE_INTEGER now;
    now.LowPart = nowFt.dwLowDateTime;
    now.HighPart = nowFt.dwHighDateTime;
    // 24 * 3600 seconds of 10000000 steps each. With days = 7 the cutoff lies 6048000000000 steps
    // before now.
    const long long kTicksPerDay = 864000000000LL;
    long long cutoff = static_cast<long long>(now.QuadPart) - static_cast<long long>(days) * kTicksPerDay;

    WIN32_FIND_DATAA fd;
    // The pattern selects subfolders as well as files, so with "*.txt" only subfolders whose names
    // match are entered.
    HANDLE h = FindFirstFileA((dir + pat).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        // Reparse points are skipped so that a link cannot lead the deletion out of the tree. The
        // continue goes to the loop condition, so the next entry is still fetched.
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!recurse || std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
            // The subfolder goes through all the checks again, and its result does not stop the
            // loop. Folders themselves are not removed.
            DeleteFolderTree((dir + fd.cFileName).c_str(), pattern, days, recurse, shredMethod);
            continue;
        }
        ULARGE_INTEGER written;
        written.LowPart = fd.ftLastWriteTime.dwLowDateTime;
        written.HighPart = fd.ftLastWriteTime.dwHighDateTime;
        // Only files last written strictly before the cutoff are shredded.
        if (static_cast<long long>(written.QuadPart) < cutoff) {
            ShredderFile shredder((dir + fd.cFileName).c_str());
            shredder.Shred(shredMethod);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

char* MakeUniqueFileName(const char* folder, const char* name, int number, std::string& out)
{
    // Without a folder, out still receives the name unchanged, but no path is returned.
    if (!folder || !name) {
        out = name ? name : "";
        return nullptr;
    }
    PathParts parts(name);
    // "a.txt" with 2 gives "a(2).txt"; the extension brings its own dot. Any drive or folder in
    // name is dropped. The returned path is released with free.
    out = parts.GetFname() + "(" + std::to_string(number) + ")" + parts.GetExt();
    return JoinPathAlloc(folder, out.c_str());
}

bool SplitString(const char* text, char sep, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (!text) return false;
    const char* p = text;
    // With a comma, "a, b,,c" gives "a", "b", "" and "c". Blanks before a piece are dropped, those
    // after it are kept. A separator at the very end adds no empty piece.
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* start = p;
        while (*p && *p != sep) ++p;
        pieces.emplace_back(start, static_cast<size_t>(p - start));
        if (*p == sep) ++p;
    }
    return true;
}

// --- PathParts ---

PathParts::PathParts(const char* path) : m_path(path ? path : "")
{
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    // The split keeps the closing separator in the folder part and the dot in the extension. When
    // a part does not fit its buffer, none of the four is stored.
    if (_splitpath_s(m_path.c_str(), drive, sizeof drive, dir, sizeof dir, fname, sizeof fname, ext, sizeof ext) ==
        0) {
        m_drive = drive;
        m_dir = dir;
        m_fname = fname;
        m_ext = ext;
    }
}

PathParts::~PathParts() {}

std::string PathParts::SetDrive(const std::string& drive)
{
    // The new part is kept even when Compose returns an empty string, and m_path keeps the
    // original path; the other setters work the same way.
    m_drive = drive;
    return Compose();
}

std::string PathParts::SetDir(const std::string& dir)
{
    m_dir = dir;
    return Compose();
}

std::string PathParts::SetFileName(const std::string& fname)
{
    m_fname = fname;
    return Compose();
}

std::string PathParts::SetExt(const std::string& ext)
{
    m_ext = ext;
    return Compose();
}

std::string PathParts::Compose() const
{
    // The 2 leaves room for the separator and the dot that _makepath_s adds when the folder or
    // extension lacks them: extension "bak" and ".bak" compose alike.
    if (m_drive.size() + m_dir.size() + m_fname.size() + m_ext.size() + 2 >= MAX_PATH) return std::string();
    char out[MAX_PATH];
    if (_makepath_s(out, sizeof out, m_drive.c_str(), m_dir.c_str(), m_fname.c_str(), m_ext.c_str()) != 0)
        return std::string();
    return out;
}
