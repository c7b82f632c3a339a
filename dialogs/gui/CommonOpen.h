#pragma once
// The open and save file dialogs: one file, or several with their full paths.
#include <windows.h>

#include <string>
#include <vector>

// The full paths of a multiple selection: the buffer holds the folder, a NUL, then the
// file names each ending in NUL and an empty one after the last; nameOffset is where
// the first name starts (inside the single full path when one file was chosen).
std::vector<std::string> SplitMultiSelection(const char* buffer, size_t size, size_t nameOffset);

class CommonOpen {
public:
    enum { kBufferSize = 16384 };
    CommonOpen();
    virtual ~CommonOpen();
    CommonOpen(const CommonOpen&) = delete;
    CommonOpen& operator=(const CommonOpen&) = delete;

    // One file; open dialog when open is set, save dialog otherwise. path in and out.
    bool Show(std::string& path, const char* initialFolder, HWND owner, const char* filter, bool open);
    // Several files; the full paths are in Paths() afterwards.
    bool ShowMulti(HWND owner, const char* initialName, const char* initialFolder, const char* defaultExt,
                   const char* filter, DWORD extraFlags);

    DWORD GetError() const { return m_error; }
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    char* m_buffer;
    DWORD m_error = 0;
    std::vector<std::string> m_paths;
};
