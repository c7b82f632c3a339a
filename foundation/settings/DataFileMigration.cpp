#include "foundation/settings/DataFileMigration.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

bool MigrateRow(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder, bool copy)
{
    if (!key.GetString(valueName, "").empty())
        return true;

    std::string destination = Paths::AppendPath(ExpandPathMacros(newFolder), pattern);
    if (FileExists(destination.c_str()))
        return true;   // never overwrite what the new folder already holds

    std::string source = Paths::AppendPath(ExpandPathMacros(oldFolder), pattern);
    if (FileExists(source.c_str())) {
        // The shell takes no wildcards in a target: a pattern goes into the folder.
        std::string target = destination;
        if (std::strpbrk(pattern, "*?"))
            target = Paths::AppendPath(ExpandPathMacros(newFolder), "");
        if (copy)
            CopyFilesByShell(source.c_str(), target.c_str());
        else
            MoveFilesByShell(source.c_str(), target.c_str());
        // Done only when the files are in the new folder and, for a move, none is left
        // behind (a locked file stays where it was).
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
