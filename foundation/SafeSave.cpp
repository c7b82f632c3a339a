/*
 * Saves a file by handing the caller's writer a temporary file in the target's folder and renaming
 * it over the target once the writer, the flush and the close have all succeeded.
 */
#include "foundation/SafeSave.h"

#include <windows.h>

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    // The slash of a drive root stays: "C:\a.txt" gives "C:\", since a bare "C:" means the drive's
    // current directory.
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

} // namespace

bool ReplaceFileWith(const std::string& target, const std::string& source)
{
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SafeSave(const std::string& path, const std::function<bool(FILE*)>& writer)
{
    if (path.empty()) return false;
    char temp[MAX_PATH + 1] = {0};
    // A unique name in the target's own folder, so the final move stays on one volume.
    if (GetTempFileNameA(FolderOf(path).c_str(), "pw", 0, temp) == 0) return false;
    FILE* file = std::fopen(temp, "wb");
    if (!file) {
        // GetTempFileNameA with 0 has already created the file, so it is removed here too.
        DeleteFileA(temp);
        return false;
    }
    bool ok = writer(file);
    if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
    if (std::fclose(file) != 0) ok = false;
    if (ok) ok = ReplaceFileWith(path, temp);
    if (!ok) DeleteFileA(temp);
    return ok;
}
