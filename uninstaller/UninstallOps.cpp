#include "uninstaller/UninstallOps.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/Registry.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The uninstaller has no window and writes no file: a refusal goes to the debugger.
void ReportRefusal(const char* what, const std::string& path)
{
    std::string line = std::string("PWUninstaller: refused to clean ") + what + " \"" + path + "\"\n";
    OutputDebugStringA(line.c_str());
}

// A "." or ".." step anywhere but a leading "." ("./Cache" names a folder of the current
// folder; "..\x" or "a\..\b" could walk out of the folder a setting claims to name).
bool HasDotSteps(const std::string& path)
{
    size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSep(path[end])) ++end;
        std::string step = path.substr(start, end - start);
        if (step == "..") return true;
        if (step == "." && !first) return true;
        first = false;
        if (end >= path.size()) break;
        start = end + 1;
    }
    return false;
}

// The user's special folder that the path lies in (the longest such), or "": the system
// names these folders itself, so a link that it made there (Wine links Documents to the
// Unix home) is no planted detour.
const int kSpecialFolders[] = {CSIDL_PROFILE, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
                               CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAM_FILES};

std::string SpecialFolderOf(const std::string& full)
{
    std::string best;
    for (int csidl : kSpecialFolders) {
        std::string root = gPaths.GetSpecialFolder(csidl, false);
        if (root.size() > best.size() && full.size() >= root.size() &&
            _strnicmp(full.c_str(), root.c_str(), root.size()) == 0)
            best = root;
    }
    return best;
}

// True when the path is one of those special folders itself: every program keeps its
// files there, so no setting may make a clean-up act on one.
bool IsSpecialFolderRoot(const std::string& full)
{
    std::string path = full;
    if (path.empty() || !IsSep(path.back())) path += '\\';
    for (int csidl : kSpecialFolders) {
        std::string root = gPaths.GetSpecialFolder(csidl, false);
        if (!root.empty() && Paths::IsSamePath(root.c_str(), path.c_str())) return true;
    }
    return false;
}

// True when the path itself or any folder on the way to it (below the drive root, or
// below the special folder it lies in) is a junction or a link, so that what it names is
// not where its text says.
bool PassesThroughLink(const std::string& full)
{
    size_t pos = 0;
    std::string special = SpecialFolderOf(full);
    if (!special.empty()) {
        pos = special.size();
    } else if (full.size() >= 2 && IsSep(full[0]) && IsSep(full[1])) {
        // Past "\\server\share\".
        int seps = 0;
        for (pos = 2; pos < full.size() && seps < 2; ++pos)
            if (IsSep(full[pos])) ++seps;
    } else if (full.size() >= 3 && full[1] == ':') {
        pos = 3;
    }
    while (pos < full.size()) {
        size_t end = pos;
        while (end < full.size() && !IsSep(full[end])) ++end;
        std::string step = full.substr(0, end);
        DWORD attributes = GetFileAttributesA(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;   // nothing further exists
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        pos = end + 1;
    }
    return false;
}

// True when the tree below the folder holds a junction or link anywhere: the shell's
// recursive delete must not reach through it.
bool TreeHoldsLink(const std::string& folder, int depth)
{
    if (depth > 64) return true;   // deeper than any real data folder: not ours to judge
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Paths::AppendPath(folder, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        if (IsDotName(fd.cFileName)) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            found = true;
            break;
        }
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            TreeHoldsLink(Paths::AppendPath(folder, fd.cFileName), depth + 1)) {
            found = true;
            break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

// The matches of a pattern in its own folder that a clean-up may delete: files only, no
// system files, and (the platform also matches short 8.3 names) only names that the
// pattern itself matches.
bool CollectMatches(const std::string& pattern, std::vector<std::string>& out)
{
    PathParts parts(pattern.c_str());
    std::string folder = parts.GetDrive() + parts.GetDir();
    std::string namePattern = parts.GetFileName();
    if (!IsFolderSafeToClean(folder)) {
        ReportRefusal("files", pattern);
        return false;
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool matched = false;
    do {
        if (IsDotName(fd.cFileName)) continue;
        if (!namePattern.empty() && !PathMatchSpecA(fd.cFileName, namePattern.c_str())) continue;
        matched = true;
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        out.push_back(folder + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return matched;
}

void DeleteFolderFilesIn(const std::string& folder, const std::string& pattern, int depth)
{
    if (folder.empty() || folder.size() + 3 >= MAX_PATH || depth > 64) return;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Paths::AppendPath(folder, pattern).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (!PathMatchSpecA(fd.cFileName, pattern.c_str())) continue;
            DeleteFileA(Paths::AppendPath(folder, fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    h = FindFirstFileA(Paths::AppendPath(folder, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> subfolders;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A junction or link is never entered or removed: it leads out of the folder.
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (IsDotName(fd.cFileName)) continue;
        subfolders.push_back(Paths::AppendPath(folder, fd.cFileName));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    for (const std::string& sub : subfolders) {
        DeleteFolderFilesIn(sub, pattern, depth + 1);
        RemoveDirectoryA(sub.c_str());
    }
}

// The full path with every short (8.3) name of its existing steps replaced by the long
// one ("C:\Users\me\DOCUME~1" is Documents). Steps that do not exist yet stay as written:
// nothing is there to delete. "" when the long form does not fit.
std::string LongForm(const std::string& full)
{
    char buffer[MAX_PATH];
    DWORD n = GetLongPathNameA(full.c_str(), buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) return std::string(buffer, n);
    if (n >= sizeof buffer) return std::string();
    size_t end = full.size();
    while (end > 0 && IsSep(full[end - 1])) --end;
    size_t cut = full.find_last_of("\\/", end == 0 ? 0 : end - 1);
    // At the root (or with nothing left to shorten) the path stands as it is.
    if (cut == std::string::npos || cut + 1 >= end || cut < 3) return full;
    std::string parent = LongForm(full.substr(0, cut + 1));
    if (parent.empty()) return std::string();
    return Paths::AppendPath(parent, full.substr(cut + 1));
}

HKEY OpenKey(HKEY root, const char* subkey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

bool QueryCounts(HKEY root, const char* subkey, DWORD* subkeys, DWORD* values)
{
    HKEY key = OpenKey(root, subkey, KEY_QUERY_VALUE);
    if (!key) return false;
    LONG r = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, subkeys, nullptr, nullptr, values, nullptr,
                              nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// When the key is a registry link (made with REG_OPTION_CREATE_LINK) it leads to another
// key, which is no part of the tree being deleted: only the link itself goes. True when
// the key is a link; deleted tells whether the link went.
bool DeleteIfLink(HKEY root, const char* subkey, bool& deleted)
{
    deleted = false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | DELETE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    bool link = RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                type == REG_LINK;
    if (link) {
        // The registry's own call deletes the key the handle was opened on, not what it
        // leads to; the Win32 deletions open the key by name and would follow the link.
        typedef LONG(WINAPI * NtDeleteKeyFn)(HANDLE);
        FARPROC proc = GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey");
        if (proc) deleted = reinterpret_cast<NtDeleteKeyFn>(reinterpret_cast<void (*)()>(proc))(key) == 0;
    }
    RegCloseKey(key);
    return link;
}

} // namespace

bool IsFolderSafeToClean(const std::string& folder)
{
    if (HasDotSteps(folder)) return false;
    // "C:" or "C:x" names whatever folder drive C last had as its current one.
    if (folder.size() >= 2 && folder[1] == ':' && (folder.size() == 2 || !IsSep(folder[2]))) return false;
    // "\\?\C:\..." and "\\.\C:\..." open the same folders as "C:\..." but compare
    // unlike them, so a protected folder would pass under that spelling.
    if (folder.size() >= 4 && IsSep(folder[0]) && IsSep(folder[1]) && (folder[2] == '?' || folder[2] == '.') &&
        IsSep(folder[3]))
        return false;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(folder.empty() ? "." : folder.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    std::string path = LongForm(std::string(full, n));
    if (path.empty() || Paths::IsProtectedFolder(path.c_str()) || IsSpecialFolderRoot(path)) return false;
    return !PassesThroughLink(path);
}

bool DeleteOneFile(const std::string& path)
{
    // The program folder comes from an install log, and the fixed names it is cleaned of
    // (readme.txt, history.txt, log.txt ...) are names any user's folder may hold: the
    // same folder test as every other deletion.
    PathParts parts(path.c_str());
    std::string folder = parts.GetDrive() + parts.GetDir();
    if (!IsFolderSafeToClean(folder)) {
        ReportRefusal("file", path);
        return false;
    }
    return DeleteFileA(path.c_str()) != 0;
}

bool DeleteMatchingFiles(const std::string& pattern)
{
    std::vector<std::string> matches;
    if (!CollectMatches(pattern, matches)) return false;
    for (const std::string& file : matches) DeleteFileA(file.c_str());
    return true;
}

bool RecycleMatchingFiles(const std::string& pattern)
{
    std::vector<std::string> matches;
    if (!CollectMatches(pattern, matches)) return false;
    if (matches.empty()) return true;
    return Paths::DeleteFilesByShell(matches);
}

bool DeleteFolderFiles(const std::string& folder, const std::string& pattern)
{
    if (folder.empty() || folder.size() + 3 >= MAX_PATH) return true;
    if (!IsFolderSafeToClean(folder)) {
        ReportRefusal("folder", folder);
        return false;
    }
    DeleteFolderFilesIn(folder, pattern, 0);
    return true;
}

bool DeleteSettingFile(const std::string& folder, const std::string& name)
{
    if (!IsFolderSafeToClean(folder)) {
        ReportRefusal("folder", folder);
        return false;
    }
    if (!DeleteFileA(Paths::AppendPath(folder, name).c_str())) return false;
    return RemoveDirectoryA(StripTrailingSlash(folder).c_str()) != 0;
}

bool FolderExists(const std::string& path)
{
    return PathExists(Paths::AppendPath(path, "*").c_str());
}

bool DeleteFolderShell(const std::string& folder)
{
    if (folder.empty()) return false;
    if (!FolderExists(folder)) return true;
    std::string path = StripTrailingSlash(ToBackslashes(folder));
    if (!IsFolderSafeToClean(path) || TreeHoldsLink(path, 0)) {
        ReportRefusal("folder", folder);
        return false;
    }
    return DeleteFolderByShell(path.c_str());
}

bool RemoveFolder(const std::string& folder)
{
    if (!Paths::IsFolderEmpty(folder.c_str())) return false;
    return DeleteFolderShell(folder);
}

std::string ToBackslashes(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string StripTrailingSlash(const std::string& path)
{
    if (!path.empty() && IsSep(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

bool RegKeyIsEmpty(HKEY root, const char* subkey)
{
    DWORD subkeys = 0, values = 0;
    if (!QueryCounts(root, subkey, &subkeys, &values)) return false;
    return subkeys == 0 && values == 0;
}

bool RegCountValues(HKEY root, const char* subkey, DWORD& count)
{
    return QueryCounts(root, subkey, nullptr, &count);
}

bool RegCountSubkeys(HKEY root, const char* subkey, DWORD& count)
{
    return QueryCounts(root, subkey, &count, nullptr);
}

bool RegDeleteKeyIfEmpty(HKEY root, const char* subkey)
{
    if (!RegKeyIsEmpty(root, subkey)) return false;
    return Registry::DeleteKey(root, subkey);
}

bool RegDeleteTree(HKEY root, const char* subkey)
{
    bool linkDeleted = false;
    if (DeleteIfLink(root, subkey, linkDeleted)) return linkDeleted;
    // Names first, deletions after: deleting while enumerating shifts the indexes.
    auto collect = [](HKEY key, DWORD count, bool subkeys) {
        std::vector<std::string> names;
        for (DWORD i = 0; i < count; ++i) {
            char name[257];
            DWORD len = sizeof name;
            LONG r = subkeys ? RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr)
                             : RegEnumValueA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_SUCCESS) names.emplace_back(name, len);
        }
        return names;
    };
    DWORD count = 0;
    if (RegCountSubkeys(root, subkey, count) && count > 0) {
        HKEY key = OpenKey(root, subkey, KEY_ALL_ACCESS);
        if (!key) return false;
        for (const std::string& name : collect(key, count, true)) RegDeleteTree(key, name.c_str());
        RegCloseKey(key);
    }
    count = 0;
    if (RegCountValues(root, subkey, count) && count > 0) {
        HKEY key = OpenKey(root, subkey, KEY_ALL_ACCESS);
        if (key) {
            for (const std::string& name : collect(key, count, false)) RegDeleteValueA(key, name.c_str());
            RegCloseKey(key);
        }
    }
    return Registry::DeleteKey(root, subkey);
}
