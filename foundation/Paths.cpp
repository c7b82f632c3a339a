#include "foundation/Paths.h"

#include <windows.h>

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The walk behind CreateFolderChain and PWMakeSureDirectoryPathExists2; onFailure, when
// given, hears of every folder that could not be created (other than existing ones).
template <typename OnFailure>
bool WalkFolderChain(const char* path, OnFailure onFailure)
{
    if (!path || !*path) return false;
    std::string prefix;
    const char* p = path;
    if (IsSep(p[0]) && IsSep(p[1])) {
        // "\\server" of a share path.
        prefix.assign(p, 2);
        p += 2;
        while (*p && !IsSep(*p)) prefix += *p++;
    } else if (p[0] && p[1] == ':') {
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
        if (!*p) break;  // the last component names a file
        if (p > start) {
            prefix.append(start, static_cast<size_t>(p - start));
            if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
                DWORD err = GetLastError();
                if (err != ERROR_ALREADY_EXISTS) onFailure(prefix, err);
            }
            prefix += '\\';
        }
        ++p;  // past the separator
    }
    return true;
}

} // namespace

bool Paths::CreateFolderChain(const char* path)
{
    return WalkFolderChain(path, [](const std::string&, DWORD) {});
}
