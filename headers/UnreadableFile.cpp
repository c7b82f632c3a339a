/*
 * Renames a file to a numbered name in its own folder, counting up from 1 until a move succeeds,
 * and logs where it went or why it stayed.
 */
#include "headers/UnreadableFile.h"

#include <windows.h>

#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/Paths.h"

bool MoveUnreadableFileAside(const std::string& path, const char* why, const char* caption,
                             std::string* movedTo)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    PathParts parts(path.c_str());
    std::string folder = parts.GetDrive() + parts.GetDir();
    std::string name = parts.GetFname() + parts.GetExt();
    for (int n = 1; n < 10000; ++n) {
        std::string bare;
        char* candidate = MakeUniqueFileName(folder.c_str(), name.c_str(), n, bare);
        if (!candidate)
            break;
        // A path without drive or directory gets the bare name, so the target stays relative too.
        std::string target = folder.empty() ? bare : std::string(candidate);
        std::free(candidate);
        if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (!MoveFileA(path.c_str(), target.c_str())) {
            // The name may be taken between the check above and the move; MoveFileA does not
            // overwrite, so the next number is tried.
            if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)
                continue;
            ErrorLogPrintf("%T %s: \"%s\" %s and could not be moved aside (error %d)\n", caption, path.c_str(),
                           why, static_cast<int>(GetLastError()));
            return false;
        }
        ErrorLogPrintf("%T %s: \"%s\" %s; it was moved to \"%s\"\n", caption, path.c_str(), why, target.c_str());
        // Written only after a real move: an absent file also returns true but leaves movedTo
        // untouched.
        if (movedTo)
            *movedTo = target;
        return true;
    }
    // Reached when 1 to 9999 are all taken or no candidate could be made.
    ErrorLogPrintf("%T %s: \"%s\" %s and no free name was found to move it to\n", caption, path.c_str(), why);
    return false;
}
