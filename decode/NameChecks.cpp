/*
 * Decides whether a decoded file's name is blocked and whether a file of that name is already
 * stored somewhere. The filter test takes its expression from the settings on each call and keeps
 * no state of its own. The folder list is one C string with a folder on each line, loaded from
 * disk, edited through a dialog or SetText, and walked line by line by FileExists. A lock guards
 * the list, and two flags decide whether a save writes: one for a changed list, one for a file
 * that could not be read. The disk search itself is a free function that holds no lock of its own.
 */
#include "decode/NameChecks.h"

#include "decode/DecodeServices.h"
#include "foundation/DataFileStatus.h"
#include "foundation/Log.h"
#include "foundation/SafeSave.h"
#include "headers/SearchString.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

CDirChecker g_DirChecker;

namespace {

// The mutex is built on the first call, so it is ready even if another file's static
// initialisation gets here first.
std::mutex& FilterLock()
{
    static std::mutex lock;
    return lock;
}

// An empty folder gives the bare name, and a separator already at the end is not doubled: "D:\in"
// and "D:\in\" both give "D:\in\a.rar".
std::string Join(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + name;
}

} // namespace

bool CFilenameChecker::IsFiltered(const char* name)
{
    if (!name)
        return false;
    if (DecodeSettingInt("EDSF", 0) & 0x200)
        return false;
    // Only the name and extension are tested: drive and folders are dropped.
    const char* base = name;
    // The colon counts as a separator so that "C:a.rar" is tested as "a.rar", just like
    // "C:\out\a.rar".
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    std::lock_guard<std::mutex> guard(FilterLock());
    // Read and compiled on every call, so a saved change counts for the next file.
    const std::string filter = DecodeSettingString("gFilenameFilter", "");
    const SearchString expression(filter.c_str());
    // An empty filter blocks nothing; without the first test the outcome would hang on how an
    // empty expression matches.
    return !expression.IsEmpty() && expression.Match(base);
}

CDirChecker::~CDirChecker()
{
    free(m_text);
}

// The old list is dropped before the file is opened, so a failed load leaves an empty list tied to
// the new path. A null or empty path returns earlier and leaves the old list as it was.
bool CDirChecker::LoadFromFile(const char* path)
{
    if (!path || !*path)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    m_dirty = false;
    free(m_text);
    m_text = nullptr;
    m_length = 0;
    m_unreadable = false;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Only "not found" is an empty list; a file held open or denied keeps its folders.
        if (StatusOfFailedOpen(path) != DataFileStatus::Absent)
            MarkUnreadable("cannot be read");
        return false;
    }
    LARGE_INTEGER size;
    // The limit keeps the size within the DWORD that ReadFile takes and leaves room for the extra
    // terminator byte in a 32-bit size_t.
    if (!GetFileSizeEx(h, &size) || size.QuadPart > 0x7FFFFFFF) {
        CloseHandle(h);
        MarkUnreadable("cannot be read");
        return false;
    }
    char* text = static_cast<char*>(malloc(size_t(size.QuadPart) + 1));
    DWORD got = 0;
    const bool ok = text && ReadFile(h, text, DWORD(size.QuadPart), &got, nullptr);
    CloseHandle(h);
    if (!ok) {
        free(text);
        MarkUnreadable("cannot be read");
        return false;
    }
    // Kept as a C string, the list would end at a NUL and a save would drop the rest.
    if (memchr(text, 0, got) != nullptr) {
        free(text);
        MarkUnreadable("holds a NUL byte");
        return false;
    }
    // Terminated at the bytes really read, which may be fewer than the size asked for earlier.
    text[got] = 0;
    m_text = text;
    m_length = got;
    return true;
}

// Expects m_lock to be held and m_path to be set already, since the log line names the file.
void CDirChecker::MarkUnreadable(const char* why)
{
    m_unreadable = true;
    ErrorLogPrintf("%T CDirChecker::LoadFromFile: \"%s\" %s; it is left alone and the list will not be saved "
                   "over it\n",
                   m_path.c_str(), why);
}

bool CDirChecker::SaveToFile()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An unchanged list is a success even when its file was unreadable, as nothing would be
    // replaced.
    if (!m_dirty)
        return true;
    if (m_unreadable) {
        ErrorLogPrintf("%T CDirChecker::SaveToFile: \"%s\" could not be read; it is not replaced\n", m_path.c_str());
        return false;
    }
    // The list is rewritten whole: a temporary file replaced in one step.
    const char* text = m_text;
    // Both copies stay valid through the write because the lock is held until the function
    // returns.
    const size_t length = m_length;
    if (!SafeSave(m_path, [text, length](FILE* file) {
            return length == 0 || std::fwrite(text, 1, length, file) == length;
        }))
        return false;
    // Cleared only after a successful save, so a failed one is tried again on the next call.
    m_dirty = false;
    return true;
}

void CDirChecker::ToDialog(void* dialog, int controlId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SetDlgItemTextA(static_cast<HWND>(dialog), controlId, m_text ? m_text : "");
}

void CDirChecker::FromDialog(void* dialog, int controlId)
{
    HWND control = GetDlgItem(static_cast<HWND>(dialog), controlId);
    const int len = control ? GetWindowTextLengthA(control) : 0;
    // The extra zero byte terminates the text even when the control is missing and nothing is
    // copied.
    std::vector<char> text(size_t(len) + 1, 0);
    if (control)
        GetWindowTextA(control, text.data(), len + 1);
    // No lock is taken in this method: SetText takes it, and a std::mutex must not be locked twice
    // by one thread.
    SetText(text.data());
}

// The old text is freed before the new one is measured and copied, so the argument must not point
// into m_text.
void CDirChecker::SetText(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_dirty = true;
    free(m_text);
    const size_t len = text ? strlen(text) : 0;
    m_text = static_cast<char*>(malloc(len + 1));
    if (m_text) {
        if (len)
            memcpy(m_text, text, len);
        m_text[len] = 0;
    }
    m_length = m_text ? uint32_t(len) : 0;
}

std::string CDirChecker::GetText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text ? std::string(m_text) : std::string();
}

// Leaves m_dirty as it was, so clearing an unchanged list does not make SaveToFile write.
void CDirChecker::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    free(m_text);
    m_text = nullptr;
    m_length = 0;
}

bool FolderHoldsName(const std::string& folder, const char* name, bool recursive)
{
    if (folder.empty() || !name || !*name)
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(folder, name).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return true;
    }
    if (!recursive)
        return false;
    std::vector<std::string> subfolders;
    h = FindFirstFileA(Join(folder, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool hit = false;
    do {
        // Without the tests for "." and ".." the recursion would enter the same folder again and
        // climb to its parent.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strcmp(fd.cFileName, ".") != 0 &&
            strcmp(fd.cFileName, "..") != 0 && FolderHoldsName(Join(folder, fd.cFileName), name, true)) {
            hit = true;
            break;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return hit;
}

bool CDirChecker::FileExists(const char* fileName, const char* outputFolder)
{
    // Asked before the lock is taken, since the output folder does not depend on the list.
    if (outputFolder && FolderHoldsName(outputFolder, fileName, false))
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    const char* p = m_text;
    if (!p)
        return false;
    for (;;) {
        // Skips blank lines as well as leading blanks, so the line taken next has at least one
        // character and back() is valid.
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            return false;
        const char* start = p;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        std::string line(start, size_t(p - start));
        bool recursive = false;
        if (line.back() == '*') {
            recursive = true;
            // Strips the whole wildcard ending: "D:\Files\*.*" and "D:\Files\*" both become
            // "D:\Files\", searched with subfolders.
            while (!line.empty() && (line.back() == '*' || line.back() == '.'))
                line.pop_back();
            // A line of nothing but '*' and '.' ends the list.
            if (line.empty())
                return false;
        }
        if (FolderHoldsName(line, fileName, recursive))
            return true;
    }
}
