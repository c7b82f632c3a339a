/*
 * Names, finds, checks and deletes the numbered part files of a set, and opens output files under
 * a free name. A part is called "name.part.total.PWT"; the build methods write that form and
 * ParseName reads it back, and the folder walks use ParseName to decide which directory entries
 * count. Completeness can be asked of the disk alone, or through a shared record of parts already
 * seen that saves most folder listings while a set arrives. That record is guarded by one lock,
 * which is released before the disk is touched. Old parts and emptied subfolders are removed by
 * two methods that call each other down the tree.
 */
#include "decode/PWTFile.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ShredderFile.h"
#include "headers/WildcardMatch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

volatile LONG64 g_fileSystemCalls = 0;

// Counts a whole folder listing as one call, however many entries it returns; renames and
// deletions are not counted.
void CountFileSystemCall() { InterlockedIncrement64(&g_fileSystemCalls); }

// The parts known present of each set asked about by IsSetCompleteAfterStoring, keyed by
// folder, name and total (compared without case, as the file system does).
SRWLOCK g_knownLock = SRWLOCK_INIT;
// Each list is ascending and free of duplicates. The binary search, the union and the comparison
// of its size with the total all depend on that.
std::map<std::string, std::vector<int>> g_knownParts;

// A line feed cannot occur in a Windows file name, so the three fields cannot run into each other.
// Only the letters A to Z are folded, and a folder with a trailing separator gives a different key
// from the same folder without one.
std::string KnownKey(const char* folder, const char* setName, int total)
{
    std::string key = std::string(folder) + '\n' + setName + '\n' + std::to_string(total);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// Takes g_knownLock itself, so a caller must not hold it: an SRW lock cannot be taken twice by one
// thread.
void ForgetKnownParts(const char* folder, const char* setName, int total)
{
    if (!folder || !setName)
        return;
    AcquireSRWLockExclusive(&g_knownLock);
    g_knownParts.erase(KnownKey(folder, setName, total));
    ReleaseSRWLockExclusive(&g_knownLock);
}

// Counts characters, the minus sign included: 0 gives 1, 120 gives 3 and -12 gives 3. The wide
// type lets even the smallest int be negated.
int Digits(long long v)
{
    int n = 1;
    if (v < 0) {
        ++n;
        v = -v;
    }
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

bool EndsInSeparator(const std::string& s)
{
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leaves out folders and system files; hidden, read-only and linked files still count as regular.
bool IsRegularEntry(const WIN32_FIND_DATAA& fd)
{
    return !(fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
}

// A folder link (junction, symbolic link) leads out of the folder being walked: the
// walks that delete old parts and empty folders must not follow it.
bool IsSubfolderEntry(const WIN32_FIND_DATAA& fd)
{
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(fd.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           strcmp(fd.cFileName, ".") != 0 && strcmp(fd.cFileName, "..") != 0;
}

// A failed search and one without matches look the same: fn is not called. The search handle stays
// open while fn runs, so most callers only collect names in it and change the folder afterwards.
template <typename Fn>
void Enumerate(const std::string& pattern, Fn fn)
{
    WIN32_FIND_DATAA fd;
    CountFileSystemCall();
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        fn(fd);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void DestroyFile(const std::string& path, uint32_t method)
{
    ShredderFile(path.c_str()).Shred(method);
}

} // namespace

std::string PWTFile::JoinPath(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && !EndsInSeparator(path))
        path += '\\';
    path += name ? name : "";
    return path;
}

// The part is padded with zeros to the width of the total: part 7 of 120 in set "a" is
// "a.007.120.PWT". A part wider than the total is written in full.
std::string PWTFile::BuildPartFileName(const char* setName, int part, int total)
{
    std::string name = setName ? setName : "";
    name += '.';
    const int pad = Digits(total) - Digits(part);
    if (pad > 0)
        name.append(size_t(pad), '0');
    name += std::to_string(part);
    name += '.';
    name += std::to_string(total);
    name += ".PWT";
    return name;
}

std::string PWTFile::BuildPartFilePath(const char* folder, const char* setName, int part, int total)
{
    return JoinPath(folder, BuildPartFileName(setName, part, total).c_str());
}

bool PWTFile::GetPartFileNameStr(std::string& out, const char* setName, int part, int total)
{
    out.clear();
    if (!setName)
        return false;
    out = BuildPartFileName(setName, part, total);
    return true;
}

// The caller releases the result with delete[]. Null means a null set name or no memory.
char* PWTFile::GetPartFileName(const char* setName, int part, int total)
{
    if (!setName)
        return nullptr;
    const std::string name = BuildPartFileName(setName, part, total);
    char* out = new (std::nothrow) char[name.size() + 1];
    if (out)
        memcpy(out, name.c_str(), name.size() + 1);
    return out;
}

// Same name as GetPartFileName gives, but allocated with malloc, so it must be released with free
// and not delete[].
char* PWTFile::GetPartFileNameC(const char* setName, int part, int total)
{
    if (!setName)
        return nullptr;
    const std::string name = BuildPartFileName(setName, part, total);
    char* out = static_cast<char*>(malloc(name.size() + 1));
    if (out)
        memcpy(out, name.c_str(), name.size() + 1);
    return out;
}

bool PWTFile::MakeSetPattern(std::string& pattern, const char* folder, const char* setName, int total)
{
    if (!folder || !setName)
        return false;
    pattern = JoinPath(folder, setName);
    pattern += '.';
    pattern.append(size_t(Digits(total)), '?');
    pattern += '.';
    pattern += std::to_string(total);
    pattern += ".PWT";
    return true;
}

// Accepts part text of any length, so unpadded part numbers match too, unlike with MakeSetPattern.
std::string PWTFile::BuildSetWildcard(const char* folder, const char* setName, int total)
{
    std::string pattern = JoinPath(folder, setName);
    pattern += ".*.";
    pattern += std::to_string(total);
    pattern += ".PWT";
    return pattern;
}

// Works from the right, so the set name may itself hold dots and digits: "D:\in\my.file.03.12.PWT"
// gives folder "D:\in\", set "my.file", part 3 and total 12. Any output pointer may be null. Part
// and total are 1 when the name does not parse, and folder is left untouched when the path has
// none.
bool PWTFile::ParseName(const char* path, std::string* folder, std::string* setName, int* part, int* total)
{
    if (part)
        *part = 1;
    if (total)
        *total = 1;
    if (!path)
        return false;
    const size_t len = strlen(path);
    // Keeps the extension test inside the string; the shortest name that passes all the tests,
    // "a.1.1.PWT", has nine characters.
    if (len < 8)
        return false;
    if (_stricmp(path + len - 4, ".PWT") != 0)
        return false;
    // Total: the digits before the extension.
    size_t end = len - 4;
    size_t i = end;
    while (i > 0 && IsDigit(path[i - 1]))
        --i;
    if (i == end || i == 0)
        return false;
    const long long totalValue = atoll(std::string(path + i, end - i).c_str());
    // One separator character, then the part's digits.
    size_t partEnd = i - 1;
    // The character between part and total is not checked, so "a.3-12.PWT" is read as part 3 of
    // 12. NormalizePartName relies on this to bring such names into the standard form.
    size_t j = partEnd;
    while (j > 0 && IsDigit(path[j - 1]))
        --j;
    if (j == partEnd || j == 0)
        return false;
    // The part must follow a dot, and something must stand before that dot.
    if (path[j - 1] != '.' || j - 1 == 0)
        return false;
    const long long partValue = atoll(std::string(path + j, partEnd - j).c_str());
    const size_t dot = j - 1;
    size_t nameStart = dot;
    while (nameStart > 0 && path[nameStart - 1] != '\\' && path[nameStart - 1] != '/')
        --nameStart;
    // Refuses an empty set name, as in "D:\in\.1.1.PWT", and one of 260 characters or more.
    if (nameStart == dot || dot - nameStart >= 260)
        return false;
    if (setName)
        setName->assign(path + nameStart, dot - nameStart);
    if (part)
        *part = int(partValue);
    if (total)
        *total = int(totalValue);
    if (nameStart == 0)
        return true;
    // The name, part and total have already been handed out here, so a caller must go by the
    // return value.
    if (nameStart >= 260)
        return false;
    if (folder)
        folder->assign(path, nameStart);
    return true;
}

int PWTFile::FindLowestPart(const char* folder, const char* setName, int total)
{
    const std::vector<int> parts = ListParts(folder, setName, total);
    // ListParts returns the numbers in ascending order, so the first is the lowest; -1 stands for
    // no parts.
    return parts.empty() ? -1 : parts.front();
}

std::vector<int> PWTFile::ListParts(const char* folder, const char* setName, int total, uint64_t* totalBytes)
{
    std::vector<int> parts;
    if (totalBytes)
        *totalBytes = 0;
    std::string pattern;
    if (!setName || !MakeSetPattern(pattern, folder, setName, total))
        return parts;
    Enumerate(pattern, [&](const WIN32_FIND_DATAA& fd) {
        if (!IsRegularEntry(fd))
            return;
        std::string name;
        int part = 0, t = 0;
        // The wildcard may match more than the standard names: only this set counts.
        if (!ParseName(fd.cFileName, nullptr, &name, &part, &t) || t != total || _stricmp(name.c_str(), setName) != 0)
            return;
        // Numbers outside 1 to total are dropped, so the size of the list can be compared with the
        // total.
        if (part > 0 && part <= total) {
            parts.push_back(part);
            // Adds up every matching file, including one whose part number is later removed as a
            // duplicate.
            if (totalBytes)
                *totalBytes += (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        }
    });
    std::sort(parts.begin(), parts.end());
    // std::unique only drops neighbours that are equal, so the sort has to come first.
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    return parts;
}

bool PWTFile::IsSetComplete(const char* folder, const char* setName, int total, bool verbose)
{
    // No parts to look for is no set, not a complete one.
    if (total < 1)
        return false;
    for (int part = total; part >= 1; --part) {
        const std::string path = BuildPartFilePath(folder, setName, part, total);
        CountFileSystemCall();
        if (!FileExists(path.c_str())) {
            if (verbose)
                DebugLog("IMC: Not found yet: pt %d \"%s\"\n", part, path.c_str());
            return false;
        }
        CountFileSystemCall();
        // Share mode 0 makes the open fail while another handle has the file open for reading or
        // writing. Nothing is read; the open itself is the test.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (verbose)
                DebugLog("IMC: Still DLing pt %d (err%d): \"%s\"\n", part, int(GetLastError()), path.c_str());
            return false;
        }
        CloseHandle(h);
    }
    return true;
}

// Call it once the part's file is stored, because a recorded part is not looked up again until the
// record is full. For a set of 3, the first call lists the folder and records, say, part 1; part 2
// then gives 2 of 3 and returns false without touching the disk; part 3 fills the record, so the
// folder is listed and each file is tried.
bool PWTFile::IsSetCompleteAfterStoring(const char* folder, const char* setName, int part, int total, bool verbose)
{
    if (!folder || !setName)
        return false;
    if (total < 1)
        return IsSetComplete(folder, setName, total, verbose);
    const std::string key = KnownKey(folder, setName, total);
    bool known = false;
    size_t count = 0;
    AcquireSRWLockExclusive(&g_knownLock);
    auto it = g_knownParts.find(key);
    if (it != g_knownParts.end()) {
        known = true;
        std::vector<int>& parts = it->second;
        if (part >= 1 && part <= total) {
            // Inserting at the lower bound keeps the list sorted, and a part stored twice is
            // counted once.
            auto at = std::lower_bound(parts.begin(), parts.end(), part);
            if (at == parts.end() || *at != part)
                parts.insert(at, part);
        }
        // Copied while the lock is held, since another thread may change or erase the entry after
        // the release.
        count = parts.size();
    }
    ReleaseSRWLockExclusive(&g_knownLock);
    if (known && count < size_t(total)) {
        if (verbose)
            DebugLog("IMC: %d of %d parts of \"%s\" so far\n", int(count), total, setName);
        return false;
    }
    // First asked about, or every part seen: the folder says what is really there (parts
    // from earlier runs, parts deleted since).
    std::vector<int> listed = ListParts(folder, setName, total);
    // ListParts returns distinct numbers from 1 to total, so equal sizes mean that every part is
    // there.
    const bool all = listed.size() == size_t(total);
    AcquireSRWLockExclusive(&g_knownLock);
    // Looked up afresh because the entry may have been erased while the lock was free. The lookup
    // also creates the entry on the first question, even for an empty folder, so later calls can
    // count from it.
    std::vector<int>& parts = g_knownParts[key];
    // Parts other connections recorded meanwhile stay: their files exist.
    std::vector<int> merged;
    // Needs both lists sorted. A recorded part whose file is gone stays as well, so a full record
    // leads to a new listing on each later call; the answer comes from the listing, not from the
    // merged record.
    std::set_union(listed.begin(), listed.end(), parts.begin(), parts.end(), std::back_inserter(merged));
    parts.swap(merged);
    ReleaseSRWLockExclusive(&g_knownLock);
    if (!all) {
        if (verbose)
            DebugLog("IMC: %d of %d parts of \"%s\" found\n", int(listed.size()), total, setName);
        return false;
    }
    // Each part must also be free: one still held by its writer is not complete yet.
    for (int p : listed) {
        const std::string path = BuildPartFilePath(folder, setName, p, total);
        CountFileSystemCall();
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The full record is kept on this path, so the next call comes back to the folder and
        // tries the files again.
        if (h == INVALID_HANDLE_VALUE) {
            if (verbose)
                DebugLog("IMC: Still DLing pt %d (err%d): \"%s\"\n", p, int(GetLastError()), path.c_str());
            return false;
        }
        CloseHandle(h);
    }
    // The set goes to its decode and its parts away: nothing more to remember.
    ForgetKnownParts(folder, setName, total);
    return true;
}

uint64_t PWTFile::FileSystemCalls() { return uint64_t(g_fileSystemCalls); }

// True means only that the pattern could be built, not that files were found or removed.
bool PWTFile::DeleteSet(const char* folder, const char* setName, int total, uint32_t method)
{
    std::string pattern;
    if (!MakeSetPattern(pattern, folder, setName, total))
        return false;
    ForgetKnownParts(folder, setName, total);
    std::vector<int> parts;
    Enumerate(pattern, [&](const WIN32_FIND_DATAA& fd) {
        if (!IsRegularEntry(fd))
            return;
        int part = 0, t = 0;
        if (ParseName(fd.cFileName, nullptr, nullptr, &part, &t))
            parts.push_back(part);
    });
    // Deletion waits until the search is closed. Each path is rebuilt from the set name and total
    // given, so an entry of another set that the pattern let through is not deleted under its own
    // name.
    for (int part : parts)
        DestroyFile(BuildPartFilePath(folder, setName, part, total), method);
    return true;
}

void PWTFile::DeleteOldParts(const char* folder, uint32_t ageDays, uint32_t method)
{
    // Leaves room within 260 characters for a separator, "*.PWT" and the terminator.
    if (!folder || strlen(folder) + 7 >= 260)
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Both this and the file's write time are UTC counts of 100-nanosecond units, so they can be
    // subtracted directly.
    const uint64_t nowValue = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    Enumerate(JoinPath(folder, "*.PWT"), [&](const WIN32_FIND_DATAA& fd) {
        // The system's pattern also takes a long name whose short name fits it
        // ("movie.pwt2" is MOVIE~1.PWT): only a real part file goes. A linked file is
        // left too: shredding it would overwrite whatever it points at.
        if (!IsRegularEntry(fd) || !WildcardMatch(fd.cFileName, "*.PWT") ||
            (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        const uint64_t written = (uint64_t(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
        // A time ahead of now (the clock was set back) is age 0, not a wrapped huge age.
        const uint64_t age = written >= nowValue ? 0 : (nowValue - written) / 864000000000ull;
        // Age is in whole days, rounded down: a part written 47 hours ago has age 1 and stays when
        // ageDays is 2. With ageDays 0 every part file found goes, however new.
        if (age >= ageDays)
            DestroyFile(JoinPath(folder, fd.cFileName), method);
    });
    RemoveEmptyFolders(folder, ageDays, method);
}

// Removes folders below the given one, not that folder itself.
void PWTFile::RemoveEmptyFolders(const char* folder, uint32_t ageDays, uint32_t method)
{
    if (!folder || strlen(folder) >= 257)
        return;
    std::vector<std::string> subfolders;
    Enumerate(JoinPath(folder, "*"), [&](const WIN32_FIND_DATAA& fd) {
        if (IsSubfolderEntry(fd))
            subfolders.push_back(JoinPath(folder, fd.cFileName));
    });
    for (const std::string& sub : subfolders) {
        // Empties the subfolder and, through its own call back to RemoveEmptyFolders, everything
        // beneath it first, so nested empty folders disappear from the bottom up.
        DeleteOldParts(sub.c_str(), ageDays, method);
        // RemoveDirectoryA fails on a folder that still holds anything; that failure is what keeps
        // folders in use, so the result is ignored.
        RemoveDirectoryA(sub.c_str());
    }
}

// Returns the name without its folder: "D:\in\a.3-12.pwt" becomes "a.03.12.PWT". A path that is no
// part name gives an empty string.
std::string PWTFile::NormalizePartName(const char* path)
{
    std::string name;
    int part = 1, total = 1;
    if (!ParseName(path, nullptr, &name, &part, &total))
        return std::string();
    return BuildPartFileName(name.c_str(), part, total);
}

void PWTFile::NormalizeFolder(const char* folder, bool recurse)
{
    if (!folder || !*folder)
        return;
    std::string base = folder;
    if (!EndsInSeparator(base))
        base += '\\';
    // Names are gathered before any rename, so a renamed file cannot turn up again in the same
    // walk.
    std::vector<std::string> files, subfolders;
    Enumerate(base + "*", [&](const WIN32_FIND_DATAA& fd) {
        if (IsRegularEntry(fd))
            files.push_back(fd.cFileName);
        else if (IsSubfolderEntry(fd))
            subfolders.push_back(fd.cFileName);
    });
    for (const std::string& f : files) {
        if (!ParseName(f.c_str(), nullptr, nullptr, nullptr, nullptr))
            continue;
        const std::string normal = NormalizePartName(f.c_str());
        // The comparison respects case, so a lower-case extension is renamed too. MoveFileA does
        // not replace an existing file, so when the standard name is taken the file keeps its old
        // one.
        if (normal != f)
            MoveFileA((base + f).c_str(), (base + normal).c_str());
    }
    if (recurse)
        for (const std::string& sub : subfolders)
            NormalizeFolder((base + sub).c_str(), true);
}

// The number goes before the last dot: "film.avi" with 2 gives "film(2).avi", and "readme" gives
// "readme(2)". The result is the full path, which the caller releases with free; outName receives
// the name alone.
char* PWTFile::MakeUniqueName(const char* folder, const char* name, int n, std::string& outName)
{
    outName = name ? name : "";
    if (!folder || !name)
        return nullptr;
    std::string base = name;
    std::string ext;
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) {
        ext = base.substr(dot);
        base.resize(dot);
    }
    outName = base + "(" + std::to_string(n) + ")" + ext;
    const std::string path = JoinPath(folder, outName.c_str());
    char* out = static_cast<char*>(malloc(path.size() + 1));
    if (out)
        memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

FILE* PWTFile::OpenOutputFile(const char* folder, const char* name, std::string& outName, bool overwrite)
{
    outName = name ? name : "";
    if (!folder || !name)
        return nullptr;
    const std::string path = JoinPath(folder, name);
    if (overwrite)
        return fopen(path.c_str(), "wb");
    // When the name is free but cannot be opened, the numbered names below are tried as well.
    if (!PathExists(path.c_str()))
        if (FILE* f = fopen(path.c_str(), "wb"))
            return f;
    for (int n = 1;; ++n) {
        std::string numbered;
        char* candidate = MakeUniqueName(folder, name, n, numbered);
        if (!candidate)
            return nullptr;
        const bool exists = PathExists(candidate);
        FILE* f = exists ? nullptr : fopen(candidate, "wb");
        free(candidate);
        // The first unused number decides. If that file cannot be opened, null is returned and
        // outName keeps the name asked for; trying further numbers would never end in a folder
        // that cannot be written.
        if (!exists) {
            if (f)
                outName = numbered;
            return f;
        }
    }
}
