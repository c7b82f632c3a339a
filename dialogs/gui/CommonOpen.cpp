/*
 * Runs the common file dialogs and returns the chosen paths. Show works in a local buffer and
 * hands its single result back through path. ShowMulti uses the larger buffer allocated by the
 * constructor, and SplitMultiSelection turns its contents into m_paths. Once a dialog has closed,
 * m_error holds 0 for success or the common dialog error code.
 */
#include "dialogs/gui/CommonOpen.h"

#include <commdlg.h>

#include <cstring>
#include <new>

#include "foundation/Paths.h"

std::vector<std::string> SplitMultiSelection(const char* buffer, size_t size, size_t nameOffset)
{
    std::vector<std::string> paths;
    // An offset of 0 would make nameOffset - 1 wrap around to a huge length.
    if (!buffer || nameOffset == 0 || nameOffset > size) return paths;
    // With names at offset 7, both "C:\dir", NUL, "a.txt" and the single path "C:\dir\a.txt" give
    // the folder "C:\dir". A root folder may already end in a backslash, so one is added just
    // where it is missing.
    std::string folder(buffer, nameOffset - 1);
    folder = folder.c_str(); // a single path: the folder ends where its name begins
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    size_t pos = nameOffset;
    while (pos < size && buffer[pos]) {
        size_t end = pos;
        while (end < size && buffer[end]) ++end;
        paths.push_back(folder + std::string(buffer + pos, end - pos));
        pos = end + 1;
    }
    return paths;
}

CommonOpen::CommonOpen() : m_buffer(new (std::nothrow) char[kBufferSize]())
{
}

CommonOpen::~CommonOpen() { delete[] m_buffer; }

bool CommonOpen::Show(std::string& path, const char* initialFolder, HWND owner, const char* filter, bool open)
{
    PathParts parts(path.c_str());
    std::string ext = parts.GetExt();
    // lpstrDefExt takes the extension without its dot.
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    char file[MAX_PATH] = {};
    // A path too long for the buffer and its NUL is not copied; the dialog then starts with an
    // empty name.
    if (path.size() < MAX_PATH) std::memcpy(file, path.c_str(), path.size());
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = initialFolder;
    ofn.Flags = OFN_NOCHANGEDIR;
    ofn.lpstrDefExt = ext.c_str();
    BOOL ok = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
    m_error = ok ? 0 : CommDlgExtendedError();
    path = file;
    return ok != FALSE;
}

bool CommonOpen::ShowMulti(HWND owner, const char*, const char* initialFolder, const char* defaultExt,
                           const char* filter, DWORD extraFlags)
{
    // The constructor's allocation does not throw, so its failure shows up here as null.
    if (!m_buffer) return false;
    std::memset(m_buffer, 0, kBufferSize);
    m_paths.clear();
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = m_buffer;
    ofn.nMaxFile = kBufferSize;
    ofn.lpstrInitialDir = initialFolder;
    ofn.lpstrDefExt = defaultExt;
    // OFN_EXPLORER gives the NUL-separated list that SplitMultiSelection reads; the old style
    // separates names with spaces.
    ofn.Flags = extraFlags | OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&ofn)) {
        m_error = CommDlgExtendedError();
        return false;
    }
    m_paths = SplitMultiSelection(m_buffer, kBufferSize, ofn.nFileOffset);
    m_error = 0;
    return true;
}
