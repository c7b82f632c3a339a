/*
 * Finds out from the install log which of four products sits in a folder, then removes what
 * belongs to that product. RunUninstaller opens the log and ProductOfLog picks the product. The
 * matching Uninstall function loads the product's settings from the registry, cleans files and
 * folders, and takes the registry keys last, since those settings say which folders to clean.
 * Three of the four products also pass through UninstallCommon for the files they share. Group
 * lists and parts in the folders named by the settings go only after a yes to a question. The
 * functions glue file names straight onto the program folder, so that path must end in a
 * separator, which RunUninstaller sees to.
 */
#include "uninstaller/Uninstall.h"

#include <cstring>
#include <vector>

#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Settings.h"
#include "uninstaller/UninstallOps.h"

namespace {

// The key the settings are read from. For this product it is also the tree that gets deleted; the
// other products lose the parent of their "Settings" key instead.
const char kPellwickKey[] = "SOFTWARE\\Kestov\\Pellwick\\1.00";
const char kPellwick2Key[] = "SOFTWARE\\Kestov\\Pellwick 2\\Settings";
const char kTunewispKey[] = "SOFTWARE\\Kestov\\Tunewisp\\Settings";
const char kVoidmarkKey[] = "SOFTWARE\\Kestov\\Voidmark\\Settings";
const char kMakerKey[] = "SOFTWARE\\Kestov";

// Keys are deleted under both roots, but Load reads settings from the current user's root only.
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// A log line longer than this is judged by its beginning; the rest is skipped.
const size_t kMaxLogLine = 64 * 1024;

// The files of the first product's program folder, deleted by name.
const char* const kPellwickFiles[] = {
    "debug.txt", "pellwk.exe", "install.log", "unwise.exe", "pwsdk.zip", "bytes.txt",
    "pellwk.exe.manifest", "pwnet.pwmap", "analyze.txt", "Pellwk.exe", "twits.txt", "splash.jpg",
    "usersplash.jpg", "Pellwk.mdx", "Pellwk.backup.mdx", "Pellwk.hst", "Pellwk.sch", "Pellwk.hlp",
    "Pellwk.chm", "unwise.ini", "Pellwk.FTS", "Pellwk.cnt", "Pellwk.GID", "readme.txt", "file_id.diz",
    "history.txt", "folders.txt", "advert.dll", "hitlist.txt", "whatsnew.txt",
    "Pellwick Info Site.url", "Pellwick Owners Page.url", "Tips Page.url", "Search For Books.url",
    "40comupd.exe", "401comupd.exe", "tj.exe", "default1.jpg", "default1.html", "default20.gif",
    "default20.html", "ad468x60.bmp", "ad468x60.gzf", "ad468x60.url", "ad1.gzf", "ad1.url", "ad2.gzf",
    "ad2.url", "pwpad.xml", "pad_file.xml", "pwv.dll", "pwclean.exe",
};

// Program-folder files every product shares; the TLS libraries by their old names and by
// the names this build ships beside the program.
const char* const kCommonFiles[] = {
    "log.txt", "errorlog.txt", "masterlist.txt", "msvcr71.dll", "ssleay32.dll", "libeay32.dll",
    "pwbrowser.exe", "libssl-3-x64.dll", "libcrypto-3-x64.dll",
};

std::string Folder(const Settings& settings, const char* name)
{
    return settings.GetPath(name, "", false);
}

// "$(AppData)" + name and the like; "" when the special folder is unknown, so that the
// name alone never lands on a folder of the current folder.
std::string SpecialSubfolder(const char* macro, const char* name)
{
    std::string base = gPaths.ExpandMacros(macro);
    if (base.empty()) return std::string();
    return Paths::AppendPath(base, name);
}

// Only IDYES counts as consent: No is the default button, and any other result, a failed box
// included, keeps the files. The question text also matters to the test driver, which looks for
// "group lists" in it to choose its answer.
bool AskYes(const char* question, const char* productName)
{
    std::string caption = std::string(productName) + " Uninstaller";
    return PWMessageBox(nullptr, question, caption.c_str(), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void Load(Settings& settings, const char* key, const std::string& programFolder)
{
    settings.ImportRegistryKey(HKEY_CURRENT_USER, key);
    SetCurrentDirectoryA(programFolder.c_str());
}

// The product key's whole tree, then the maker's key when nothing else is left in it,
// under each of the two roots.
void RemoveProductKeys(const char* productKey)
{
    for (HKEY root : kRoots) {
        // The product's tree has to go first: while it exists it is a subkey of the maker's key,
        // which would then not count as empty. Another product's key keeps the maker's key in
        // place.
        RegDeleteTree(root, productKey);
        RegDeleteKeyIfEmpty(root, kMakerKey);
    }
}

bool ContainsNoCase(const std::string& text, const char* part)
{
    return Paths::StrStrNoCase(text.c_str(), part) != nullptr;
}

// The program an open command starts: the quoted first word, or the text up to the first
// blank.
std::string CommandProgram(const std::string& command)
{
    // Leading blanks are skipped. A command of two blanks and then "C:\P\a.exe" in quotes has
    // start 2 and its closing quote at 13, so 10 characters from index 3 are returned, without the
    // quotes. A quote that is not closed gives an empty string, which the caller takes as no
    // program.
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    if (command[start] == '"') {
        size_t end = command.find('"', start + 1);
        if (end == std::string::npos) return std::string();
        return command.substr(start + 1, end - start - 1);
    }
    size_t end = command.find_first_of(" \t", start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Reads the unnamed value of a key. A missing key, a failed read and a value that is not a string
// all give an empty string, so callers need only one test. A REG_EXPAND_SZ text comes back with
// its variables unexpanded.
std::string DefaultValue(HKEY root, const std::string& subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::string();
    std::vector<char> buffer(4096);
    DWORD type = 0;
    // One byte is held back for the terminator, because a registry string may be stored without
    // one. Data longer than 4095 bytes makes the query fail and so reads as empty.
    DWORD size = static_cast<DWORD>(buffer.size() - 1);
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
    buffer[size < buffer.size() ? size : buffer.size() - 1] = '\0';
    return std::string(buffer.data());
}

} // namespace

UninstallProduct ProductOfLogLine(const std::string& line, const std::string& programFolder)
{
    if (!ContainsNoCase(line, "File Copy:")) return UninstallProduct::None;
    // The name may stand anywhere in the line, and the file is looked for in the program folder,
    // not at the path the log gives. A log line for a main file that is no longer there therefore
    // does not choose its product.
    auto present = [&](const char* name) {
        return ContainsNoCase(line, name) && PathExists(Paths::AppendPath(programFolder, name).c_str());
    };
    if (present("pellwk.exe")) return UninstallProduct::Pellwick;
    if (present("pellwk2.exe")) return UninstallProduct::Pellwick2;
    if (present("twisp.exe")) return UninstallProduct::Tunewisp;
    // A line that names twisp.exe is never taken for Voidmark, even when twisp.exe itself is
    // absent from the folder; such a line gives None.
    if (!ContainsNoCase(line, "twisp.exe") && present("Voidmark.dll")) return UninstallProduct::Voidmark;
    return UninstallProduct::None;
}

// Reads the log from the handle's current position in blocks of 16384 bytes. The line and the
// skipping flag live outside the loop, so a line cut by a block border is put together again. The
// first line that names a present product ends the search.
UninstallProduct ProductOfLog(HANDLE log, const std::string& programFolder)
{
    std::string line;
    bool skipping = false;   // the rest of an over-long line
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        bool ok = ReadFile(log, buffer, sizeof buffer, &got, nullptr) != 0;
        // A failed read is treated like the end of the file: what was collected so far is still
        // judged.
        bool end = !ok || got == 0;
        for (DWORD i = 0; i < got; ++i) {
            char c = buffer[i];
            if (c == '\n') {
                UninstallProduct product = ProductOfLogLine(line, programFolder);
                if (product != UninstallProduct::None) return product;
                line.clear();
                skipping = false;
            } else if (!skipping && c != '\r') {
                // In a line of 70000 characters the first 65536 are kept, the next one sets
                // skipping, and the other 4463 are ignored until the line end clears the flag.
                if (line.size() < kMaxLogLine)
                    line += c;
                else
                    skipping = true;
            }
        }
        if (end) break;
    }
    // Judges a last line that has no line end. After a closing line end the text is empty and
    // gives None.
    return ProductOfLogLine(line, programFolder);
}

void UninstallCommon(const std::string& programFolder, const Settings& settings, const char* productName)
{
    SetCurrentDirectoryA(programFolder.c_str());
    DeleteMatchingFiles(programFolder + "log(*).txt");
    for (const char* name : kCommonFiles) DeleteOneFile(programFolder + name);

    std::string rawParts;
    settings.Find("PartsDir", rawParts);
    // The question comes up only when the setting holds a text. A yes sends the matching files to
    // the recycle bin rather than deleting them for good, and RemoveFolder then leaves the folder
    // if anything else is in it.
    if (!rawParts.empty() && AskYes("Delete all parts?", productName)) {
        std::string parts = Folder(settings, "PartsDir");
        RecycleMatchingFiles(Paths::AppendPath(parts, "*.pwt"));
        RecycleMatchingFiles(Paths::AppendPath(parts, "*.txt"));
        RemoveFolder(parts);
    }

    const char* const kSettingFiles[][2] = {
        {"FoldersFolder", "folders.txt"},      {"TwitsFolder", "twits.txt"},
        {"HistoryFolder", "pellwk.hst"},       {"HistoryFolder", "history.pwmi"},
        {"MessageIdFolder", "pellwk.mdx"},     {"MessageIdFolder", "pellwk.backup.mdx"},
        {"MasterListFolder", "masterlist.txt"}, {"SplashFolder", "usersplash.jpg"},
    };
    // DeleteSettingFile takes the folder along once its last file is gone. Where two files share a
    // folder, as with HistoryFolder, the first call leaves the folder while the second file is
    // still there.
    for (const auto& pair : kSettingFiles) DeleteSettingFile(Folder(settings, pair[0]), pair[1]);

    std::string logs = Folder(settings, "LogFolder");
    // The numbered logs go before the named ones, since a leftover one would keep
    // DeleteSettingFile from removing the emptied folder.
    DeleteMatchingFiles(Paths::AppendPath(logs, "log(*).txt"));
    DeleteSettingFile(logs, "log.txt");
    DeleteSettingFile(logs, "bytes.txt");
    DeleteSettingFile(logs, "errorlog.txt");
    DeleteSettingFile(Folder(settings, "PWNetFolder"), "pwnet.pwmap");
    DeleteSettingFile(Folder(settings, "XMLFolder"), "settings.xml");

    // Only the header cache's own files: its record files carry "!!" in their names. Any
    // other text file of the folder the user chose stays, and with it the folder.
    std::string cache = Folder(settings, "CacheFolder");
    // One check covers all three steps, so a setting that points at a drive root, the user's
    // profile or Documents loses neither files nor folder.
    if (IsFolderSafeToClean(cache)) {
        DeleteOneFile(Paths::AppendPath(cache, "pellwk.pwcx"));
        DeleteMatchingFiles(Paths::AppendPath(cache, "*!!*.txt"));
        RemoveFolder(StripTrailingSlash(cache));
    }

    DeleteMatchingFiles(programFolder + "Plugins\\*.dll");
    DeleteMatchingFiles(programFolder + "Plugins\\*.pwplugin");
    // A file of another type in the plugin folder keeps the folder.
    RemoveFolder(programFolder + "Plugins");
}

// Undoes the file association under each root separately. The open command stored there decides
// whether it belongs to this installation, so "Pellwick.nzb" must be read before it is deleted and
// is the last key to go.
void RemoveNzbAssociation(const std::string& programFolder)
{
    const std::string classes = "Software\\Classes\\";
    for (HKEY root : kRoots) {
        std::string command = DefaultValue(root, classes + "Pellwick.nzb\\shell\\Open\\command");
        std::string program = CommandProgram(command);
        if (program.empty()) continue;
        PathParts parts(program.c_str());
        std::string folder = parts.GetDrive() + parts.GetDir();
        // A command that starts a program in another folder belongs to another installation, and
        // nothing under this root is touched.
        if (folder.empty() || !Paths::IsSamePath(folder.c_str(), programFolder.c_str())) continue;
        // Of ".nzb" only what the program wrote goes: other programs keep their own
        // entries there ("OpenWithProgids" and the like), and the key stays for them.
        std::string extension = classes + ".nzb";
        // If another program has since made itself the default for the extension, these values are
        // its own and stay. The empty name in the list below stands for the key's default value.
        if (_stricmp(DefaultValue(root, extension).c_str(), "Pellwick.nzb") == 0) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, extension.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                for (const char* name : {"", "Content Type", "PerceivedType"}) RegDeleteValueA(key, name);
                RegCloseKey(key);
            }
        }
        RegDeleteTree(root, (extension + "\\Pellwick.nzb").c_str());
        // Comes after the values and the subkey are gone, as either would keep the key from being
        // empty.
        RegDeleteKeyIfEmpty(root, extension.c_str());
        RegDeleteTree(root, (classes + "Pellwick.nzb").c_str());
    }
}

void UninstallPellwick(const std::string& programFolder)
{
    const char* product = "Pellwick";
    Settings settings;
    Load(settings, kPellwickKey, programFolder);

    DeleteMatchingFiles(programFolder + "*.lst");
    for (const char* name : kPellwickFiles) DeleteOneFile(programFolder + name);

    std::string cache = programFolder + "Cache";
    if (FolderExists(cache)) {
        // Subfolders are searched too, and those left empty are removed. A file of any other type
        // stays and keeps the cache folder, whereas the net cache below is emptied with "*".
        DeleteFolderFiles(cache, "*.txt");
        DeleteFolderFiles(cache, "*.pwcx");
        RemoveFolder(cache);
    }
    std::string netCache = programFolder + "PWNetCache";
    if (FolderExists(netCache)) {
        DeleteFolderFiles(netCache, "*");
        RemoveFolder(netCache);
    }

    std::string appData = SpecialSubfolder("$(AppData)", "Pellwick");
    // Takes the whole tree, whatever is in it, so an unknown special folder must be ruled out
    // first.
    if (!appData.empty()) DeleteFolderShell(appData);
    std::string localAppData = SpecialSubfolder("$(LocalAppData)", "Pellwick");
    if (!localAppData.empty()) DeleteFolderShell(localAppData);

    DeleteSettingFile(Folder(settings, "ScheduleFolder"), "pellwk.sch");
    // The store's names are case-sensitive, and the program writes "XMLFolder".
    DeleteSettingFile(Folder(settings, "XMLFolder"), "pellwk.xml");

    std::string queues = Folder(settings, "QueueFolder");
    DeleteMatchingFiles(Paths::AppendPath(queues, "*.pwq"));
    if (!queues.empty()) RemoveFolder(queues);

    if (AskYes("Delete all group lists?", product)) {
        std::string lists = Folder(settings, "GroupListFolder");
        if (!lists.empty()) {
            RecycleMatchingFiles(Paths::AppendPath(lists, "*.lst"));
            RemoveFolder(lists);
        }
    }

    UninstallCommon(programFolder, settings, product);

    RemoveNzbAssociation(programFolder);
    for (HKEY root : kRoots) {
        // Works from the deepest key upwards: only the "1.00" tree is deleted outright, and each
        // parent goes only if that left it empty. Other subkeys of the product's key therefore
        // survive.
        RegDeleteTree(root, kPellwickKey);
        RegDeleteKeyIfEmpty(root, "SOFTWARE\\Kestov\\Pellwick");
        RegDeleteKeyIfEmpty(root, kMakerKey);
    }
}

void UninstallPellwick2(const std::string& programFolder)
{
    const char* product = "Pellwick 2";
    Settings settings;
    Load(settings, kPellwick2Key, programFolder);
    DeleteMatchingFiles(programFolder + "*.pwlst");
    if (AskYes("Delete all group lists?", product)) {
        std::string lists = Folder(settings, "GroupListFolder");
        if (!lists.empty()) {
            RecycleMatchingFiles(Paths::AppendPath(lists, "*.pwlst"));
            // This product's list folder is cleared of both list types; a remaining file of
            // another kind keeps the folder.
            RecycleMatchingFiles(Paths::AppendPath(lists, "*.lst"));
            RemoveFolder(lists);
        }
    }
    UninstallCommon(programFolder, settings, product);
    // Names the parent of the key the settings came from, so "Settings" and any key beside it go
    // together.
    RemoveProductKeys("SOFTWARE\\Kestov\\Pellwick 2");
}

void UninstallTunewisp(const std::string& programFolder)
{
    const char* product = "Tunewisp";
    Settings settings;
    Load(settings, kTunewispKey, programFolder);
    DeleteOneFile(programFolder + "twplayer.ocx");
    DeleteOneFile(programFolder + "tw.skf");
    DeleteMatchingFiles(programFolder + "*.twlst");
    std::string appData = SpecialSubfolder("$(AppData)", "Tunewisp");
    if (!appData.empty()) DeleteFolderShell(appData);
    std::string localAppData = SpecialSubfolder("$(LocalAppData)", "Tunewisp");
    if (!localAppData.empty()) DeleteFolderShell(localAppData);
    if (AskYes("Delete all group lists?", product)) {
        std::string lists = Folder(settings, "GroupListFolder");
        if (!lists.empty()) {
            RecycleMatchingFiles(Paths::AppendPath(lists, "*.twlst"));
            RemoveFolder(lists);
        }
    }
    UninstallCommon(programFolder, settings, product);
    // Unlike the two application data folders, this one is removed only when empty, so documents
    // kept there survive. It comes after the list and common steps, which may have taken files out
    // of it.
    std::string documents = SpecialSubfolder("$(MyDocuments)", "Tunewisp");
    if (!documents.empty()) RemoveFolder(documents);
    RemoveProductKeys("SOFTWARE\\Kestov\\Tunewisp");
}

// Removes registry keys only: no file is deleted and no question is asked.
void UninstallVoidmark(const std::string& programFolder)
{
    Settings settings;
    Load(settings, kVoidmarkKey, programFolder);
    RemoveProductKeys("SOFTWARE\\Kestov\\Voidmark");
}

int RunUninstaller(const std::string& programFolder)
{
    if (programFolder.empty()) return 0;
    // Held open (shared) until the end: the clean-up's own attempt to delete the log
    // meets an open file, and the log stays as the record of what was installed.
    HANDLE log = CreateFileA(Paths::AppendPath(programFolder, "install.log").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    // Without a log the product cannot be told, so nothing is removed. The result is 0 here as on
    // every other path, so the exit code does not show whether anything was done.
    if (log == INVALID_HANDLE_VALUE) return 0;
    std::string folder = programFolder;
    // Without the separator "C:\P" and "Cache" would join to "C:\PCache". The early return for an
    // empty path makes back() valid here.
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    switch (ProductOfLog(log, folder)) {
    case UninstallProduct::Pellwick: UninstallPellwick(folder); break;
    case UninstallProduct::Pellwick2: UninstallPellwick2(folder); break;
    case UninstallProduct::Tunewisp: UninstallTunewisp(folder); break;
    case UninstallProduct::Voidmark: UninstallVoidmark(folder); break;
    case UninstallProduct::None: break;
    }
    // Must stay after the switch: the handle does not share deletion, and "install.log" is among
    // the files UninstallPellwick deletes by name.
    CloseHandle(log);
    return 0;
}

int PWUninstallerMain()
{
    return RunUninstaller(gPaths.ExpandMacros("$(ExePath)"));
}
