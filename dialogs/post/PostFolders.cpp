#include "dialogs/post/PostFolders.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {
// Enough for any number of same-named sent posts a user can collect; bounds the loop if
// the folder answers "exists" for every name.
const int kMaxUniqueNumber = 100000;
} // namespace

std::string PostFileExtension() { return ".nws"; }

std::string PostFileName(const std::string& messageId)
{
    return Paths::SanitizeFileName(messageId.c_str()) + PostFileExtension();
}

PostFolders::PostFolders(const std::string& root) { SetRoot(root); }

void PostFolders::SetRoot(const std::string& root)
{
    m_root = root;
    m_drafts = Paths::AppendPath(root, "Drafts");
    m_outBox = Paths::AppendPath(root, "OutBox");
    m_sent = Paths::AppendPath(root, "Sent");
}

bool PostFolders::FirstOutBoxPost(std::string& path) const
{
    std::string pattern = Paths::AppendPath(m_outBox, "*" + PostFileExtension());
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    if (found.dwFileAttributes & skip) return false;
    path = Paths::AppendPath(m_outBox, found.cFileName);
    return true;
}

bool PostFolders::FirstOutBoxPostExcept(std::string& path, const std::vector<std::string>& skip,
                                        unsigned long* listError) const
{
    if (listError) *listError = 0;
    std::string pattern = Paths::AppendPath(m_outBox, "*" + PostFileExtension());
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        // Only a missing OutBox or no post in it is an empty OutBox; any other failure
        // (access denied, a drive gone) leaves its posts unknown, not absent.
        const DWORD err = GetLastError();
        if (listError && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_NO_MORE_FILES)
            *listError = err;
        return false;
    }
    const DWORD unwanted = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    bool got = false;
    do {
        if (found.dwFileAttributes & unwanted) continue;
        std::string candidate = Paths::AppendPath(m_outBox, found.cFileName);
        std::string lower = candidate;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(tolower(c)); });
        if (std::find(skip.begin(), skip.end(), lower) != skip.end()) continue;
        path = candidate;
        got = true;
    } while (!got && FindNextFileA(h, &found));
    FindClose(h);
    return got;
}

bool PostFolders::MovePostToSent(const std::string& postPath) const
{
    const std::string& source = postPath;
    const size_t slash = source.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    std::string target = Paths::AppendPath(m_sent, name);
    Paths::CreateFolderChain(target.c_str());
    if (MoveFileA(source.c_str(), target.c_str())) return true;
    DWORD err = GetLastError();
    for (int n = 1; n <= kMaxUniqueNumber && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS); ++n) {
        // An earlier post of the same Message-ID (sent twice from one editor) stays in Sent
        // as it is; this one gets the next free numbered name beside it.
        std::string unique;
        char* joined = MakeUniqueFileName(m_sent.c_str(), name.c_str(), n, unique);
        if (!joined) break;
        target = joined;
        std::free(joined);
        if (MoveFileA(source.c_str(), target.c_str())) return true;
        err = GetLastError();
    }
    ErrorLogPrintf("%T: MovePostToSent(): cannot move %s to %s (error %d).\n", source.c_str(), target.c_str(),
                   static_cast<int>(err));
    return false;
}
