#include "foundation/settings/DataFileMigration.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/ConfigRegistry.h"

namespace {

struct MigrationRow {
    const char* valueName;
    const char* pattern;
    const char* oldFolder;
    const char* newFolder;
    bool copy;
};

const MigrationRow kRows[] = {
    {"HistoryFolder", "pellwk.hst", "$(ExePath)", "$(AppData)Pellwick", false},
    {"MessageIdFolder", "pellwk.mdx", "$(ExePath)", "$(AppData)Pellwick", false},
    {"SplashFolder", "usersplash.jpg", "$(ExePath)", "$(AppData)Pellwick", false},
    {"PWNetFolder", "pwnet.pwmap", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"FoldersFolder", "folders.txt", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"ScheduleFolder", "pellwk.sch", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"TwitsFolder", "twits.txt", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"XMLFolder", "pellwk.xml", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"GroupListFolder", "*.lst", "$(ExePath)", "$(MyDocuments)Pellwick\\Group Lists", true},
    {"QueueFolder", "*.pwq", "$(ExePath)", "$(MyDocuments)Pellwick", false},
    {"CacheFolder", "*.txt", "$(ExePath)Cache", "$(LocalAppData)Pellwick\\Cache", false},
};

const MigrationRow kMasterListRow = {"MasterListFolder", "masterlist.txt", "$(ExePath)", "$(LocalAppData)Pellwick", true};

// The names of the files a path or pattern matches (folders left out).
std::vector<std::string> MatchingFileNames(const std::string& pathOrPattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pathOrPattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

bool MigrateRow(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder, bool copy)
{
    if (!key.GetString(valueName, "").empty())
        return true;

    std::string newDir = ExpandPathMacros(newFolder);
    std::string oldDir = ExpandPathMacros(oldFolder);
    if (std::strpbrk(pattern, "*?")) {
        // A pattern row carries every matching file, each one unless the new folder already
        // holds a file of that name; it is done only when every file is there, so one file
        // that arrived never stands for one that was held open, and a later start carries
        // the rest.
        std::string target = Paths::AppendPath(newDir, "");
        bool done = true;
        for (const std::string& name : MatchingFileNames(Paths::AppendPath(oldDir, pattern))) {
            std::string to = Paths::AppendPath(newDir, name.c_str());
            if (FileExists(to.c_str()))
                continue;
            std::string from = Paths::AppendPath(oldDir, name.c_str());
            if (copy)
                CopyFilesByShell(from.c_str(), target.c_str());
            else
                MoveFilesByShell(from.c_str(), target.c_str());
            if (!FileExists(to.c_str()) || (!copy && FileExists(from.c_str()))) {
                ErrorLog((std::string("Could not move ") + from + " to " + to).c_str(), "MigrateDataFiles()");
                done = false;
            }
        }
        if (!done)
            return false;
        key.SetString(valueName, newFolder);
        return true;
    }

    std::string destination = Paths::AppendPath(newDir, pattern);
    if (FileExists(destination.c_str()))
        return true;   // never overwrite what the new folder already holds

    std::string source = Paths::AppendPath(oldDir, pattern);
    if (FileExists(source.c_str())) {
        if (copy)
            CopyFilesByShell(source.c_str(), destination.c_str());
        else
            MoveFilesByShell(source.c_str(), destination.c_str());
        // Done only when the file is in the new folder and, for a move, not left behind
        // (a locked file stays where it was).
        bool arrived = FileExists(destination.c_str()) && (copy || !FileExists(source.c_str()));
        if (!arrived) {
            ErrorLog((std::string("Could not move ") + source + " to " + destination).c_str(), "MigrateDataFiles()");
            return false;
        }
    }
    key.SetString(valueName, newFolder);
    return true;
}

} // namespace

bool MoveDataFile(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder)
{
    return MigrateRow(key, valueName, pattern, oldFolder, newFolder, false);
}

bool CopyDataFile(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder)
{
    return MigrateRow(key, valueName, pattern, oldFolder, newFolder, true);
}

void MigrateDataFiles()
{
    Registry key;
    if (!key.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_ALL_ACCESS))
        return;
    for (const MigrationRow& r : kRows)
        MigrateRow(key, r.valueName, r.pattern, r.oldFolder, r.newFolder, r.copy);
    // Fails without effect while the old cache folder is missing or still holds files.
    RemoveDirectoryA(ExpandPathMacros("$(ExePath)Cache").c_str());
    const MigrationRow& m = kMasterListRow;
    MigrateRow(key, m.valueName, m.pattern, m.oldFolder, m.newFolder, m.copy);
}
