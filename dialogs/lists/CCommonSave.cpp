/*
 * Runs the system's open or save dialog on one path string, which seeds the file name and takes
 * back the result; a hook can answer instead.
 */
#include "dialogs/lists/CCommonSave.h"

#include <commdlg.h>

#include <cstring>

#include "foundation/Paths.h"

namespace {
CCommonSave::DialogHook gHook = nullptr;
}

CCommonSave::DialogHook CCommonSave::SetDialogHook(DialogHook hook)
{
    DialogHook previous = gHook;
    gHook = hook;
    return previous;
}

bool CCommonSave::Show(std::string& path, const char* initialFolder, HWND owner, const char* filter, bool open)
{
    std::string ext;
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("\\/:");
    // A dot before the last separator belongs to a folder: "C:\a.b\list" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        ext = path.substr(dot + 1);
    // A bare name starts in the initial folder.
    if (initialFolder && *initialFolder && !path.empty() && path.find_first_of("/\\:") == std::string::npos)
        path = Paths::AppendPath(initialFolder, path);
    if (gHook) {
        bool chosen = gHook(path, initialFolder, open);
        m_error = 0;
        return chosen;
    }
    char file[260] = {};
    if (path.size() < 260)
        std::memcpy(file, path.c_str(), path.size());
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialFolder;
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // Without this flag, browsing could change the process's current directory and so the meaning
    // of relative paths.
    ofn.Flags = OFN_NOCHANGEDIR;
    BOOL ok = open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
    // CommDlgExtendedError gives 0 for a plain cancel, so a false result with a nonzero GetError
    // is a dialog failure.
    m_error = ok ? 0 : CommDlgExtendedError();
    path = file;
    return ok != FALSE;
}
