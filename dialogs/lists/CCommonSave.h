#pragma once
// The open and save dialogs of the group list editor: one file, the path in and out.
#include <windows.h>

#include <string>

class CCommonSave {
public:
    CCommonSave() = default;
    virtual ~CCommonSave() = default;
    bool ShowOpen(std::string& path, const char* initialFolder, HWND owner, const char* filter)
    {
        return Show(path, initialFolder, owner, filter, true);
    }
    bool ShowStr(std::string& path, const char* initialFolder, HWND owner, const char* filter)
    {
        return Show(path, initialFolder, owner, filter, false);
    }
    bool Show(std::string& path, const char* initialFolder, HWND owner, const char* filter, bool open);
    DWORD GetError() const { return m_error; }

    // Replaces the system dialogs (tests answer them without a window); null restores
    // them. The hook gets the seeded path and returns whether a file was chosen.
    using DialogHook = bool (*)(std::string& path, const char* initialFolder, bool open);
    static DialogHook SetDialogHook(DialogHook hook);

private:
    DWORD m_error = 0;
};
