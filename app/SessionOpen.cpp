#include "app/SessionOpen.h"

#include <cstring>
#include <new>

#include "app/AppGlobals.h"
#include "app/SearchDialog.h"
#include "app/SearchSession.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"

std::string RunListFolder(const char* path)
{
    if (!path) return std::string();
    PathParts parts(path);
    std::string folder = parts.GetDrive() + parts.GetDir();
    if (folder.empty()) {
        if (_stricmp(parts.GetExt().c_str(), ".lst") == 0) folder = NullToEmpty(GetGroupListFolder());
        else if (_stricmp(parts.GetExt().c_str(), ".pwq") == 0) folder = NullToEmpty(GetQueueFolder());
    }
    return folder.empty() ? folder : ExpandPathMacros(folder.c_str());
}

int RunList(HWND mainWnd, const char* path)
{
    if (!path) {
        ErrorLog("%T: RunList(): No filename provided", "RunList()");
        return -3;
    }
    PathParts parts(path);
    const std::string folder = RunListFolder(path);
    const std::string name = parts.GetFileName();
    auto* session = new (std::nothrow)
        CSearchSession(name.c_str(), folder, GetSearchString(), GetFilterString(), 1, 1, 1, 0, 0, 0, 0);
    if (!session) return 0;
    uint64_t last = 0, lastNew = 0;
    GetSearchStartValues(&last, &lastNew);
    session->m_nRefreshMode = static_cast<int>(GetStartFrom());
    session->m_nLastNewCount = lastNew;
    session->m_nLastCount = last;
    session->Create(g_hFormContainer ? g_hFormContainer : mainWnd);
    session->Show(SW_SHOW);
    return 0;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "\\server\share\...", "\\?\UNC\...", "\\.\...", "\??\...": a path that leaves the
// drives, or that the system passes on unparsed. Opening one would have this program
// reach a host that another process named.
bool IsShareOrDevicePath(const std::string& path)
{
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    return path.size() >= 4 && IsSeparator(path[0]) && path[1] == '?' && path[2] == '?' && IsSeparator(path[3]);
}

} // namespace

bool TakeCopyDataPath(const COPYDATASTRUCT* data, std::string& path)
{
    if (!data || data->dwData != 1) return false;
    // The record comes from another process: its size and pointer are not trusted.
    if (!data->lpData || data->cbData == 0 || data->cbData > kCopyDataMaxBytes) return false;
    const char* bytes = static_cast<const char*>(data->lpData);
    size_t n = 0;
    while (n < data->cbData && bytes[n]) ++n;
    std::string copy(bytes, n);
    // A second start hands over NZB files only; any other file would open an unattended,
    // downloading session at another program's word.
    if (_stricmp(PathParts(copy.c_str()).GetExt().c_str(), ".nzb") != 0) return false;
    if (IsShareOrDevicePath(copy)) {
        static int logged = 0;
        if (ErrorLogBudget(logged))
            ErrorLogPrintf("%T: An NZB file handed over by another program is refused: \"%s\" is on a network share "
                           "or a device path, not on a drive.\n",
                           copy.c_str());
        return false;
    }
    path.swap(copy);
    return true;
}

bool OnCopyData(HWND mainWnd, WPARAM, const COPYDATASTRUCT* data)
{
    std::string path;
    if (!TakeCopyDataPath(data, path)) return false;
    if (GetSessionCount() == 0) RunList(mainWnd, path.c_str());
    else LoadNZBIntoSessions(path.c_str());
    return true;
}
