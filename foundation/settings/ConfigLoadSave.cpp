#include "foundation/settings/ConfigLoadSave.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/FileBuf.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLinks.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/LegacyConfig.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/XmlSettingsFile.h"

namespace {

const char kLegacyFileName[] = "pellwick.cfg";

// The data folders the loader creates, in this order.
const ConfigFieldId kCreatedFolders[] = {
    CfgId_HistoryFolder, CfgId_CacheFolder, CfgId_QueueFolder, CfgId_ScheduleFolder,
    CfgId_TwitsFolder, CfgId_FoldersFolder, CfgId_MessageIdFolder, CfgId_XMLFolder,
    CfgId_SplashFolder, CfgId_GroupListFolder, CfgId_LogFolder, CfgId_MasterListFolder,
    CfgId_PostFolder,
};

// The folder values recorded in expanded form ("T" values), in this order.
const char* const kRecordedFolders[] = {
    "HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
    "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
    "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder",
};

// A clear password from an obsolete clear value, replaced by its stored form when there
// is one.
void LoadPassword(HKEY key, const char* clearValue, ConfigFieldId clearId, ConfigFieldId storedId)
{
    char** clear = gConfigFields[clearId].text;
    if (clearValue) {
        char* old = ReadRegtext(key, clearValue);
        if (old) {
            StrAssignCopy(clear, old);
            SecureZeroMemory(old, std::strlen(old));
            std::free(old);
        }
    }
    const char* stored = NullToEmpty(*gConfigFields[storedId].text);
    if (*stored || !clearValue) {
        std::string opened = UnprotectPassword(stored);
        StrAssignCopy(clear, opened.c_str());
        WipeString(opened);
    }
}

// Takes an old "pellwick.cfg" from the current folder: a readable one is laid over the
// record once it has been moved aside (so that it is taken exactly once), a damaged one
// is moved aside and sets nothing. True for a file of version 3 or higher.
bool TakeLegacyFile()
{
    if (GetFileAttributesA(kLegacyFileName) == INVALID_FILE_ATTRIBUTES)
        return false;
    FileBuf file;
    if (!file.Load(kLegacyFileName)) {
        ErrorLogLastError("reading pellwick.cfg", "NewLoadConfig()");
        return false;
    }
    LegacyConfig legacy;
    bool readable = ParseLegacyConfig(file.GetData(), file.GetSize(), legacy);
    file.FreeBuffer();
    if (!readable) {
        ErrorLog("pellwick.cfg is damaged and was not read", "NewLoadConfig()");
        if (!MoveFileExA(kLegacyFileName, "corrupted.cfg", MOVEFILE_REPLACE_EXISTING))
            ErrorLogLastError("moving pellwick.cfg to corrupted.cfg", "NewLoadConfig()");
        return false;
    }
    if (!MoveFileExA(kLegacyFileName, "DeleteMe1.cfg", MOVEFILE_REPLACE_EXISTING)) {
        // Taking the values while the file stays would lay them over the user's newer
        // settings at every start.
        ErrorLogLastError("moving pellwick.cfg to DeleteMe1.cfg", "NewLoadConfig()");
        return false;
    }
    ApplyLegacyConfig(legacy);
    return legacy.version >= 3;
}

void PassValuesOn()
{
    const ConfigLinks& l = gConfigLinks;
    if (l.setDialOption)
        l.setDialOption(GetDialOption());
    if (l.setImplicitOperatorAnd)
        l.setImplicitOperatorAnd(GetAndByDefault() != 0);
    ApplyLogOptions();
    if (l.setUserLogOn)
        l.setUserLogOn(GetLogWindowOption() != 0);
    if (l.setBandwidth)
        l.setBandwidth(GetThrottleOption() != 0, GetThrottleValue());
    if (l.compileGlobalExpressions)
        l.compileGlobalExpressions(GetGHeaderFilter(), GetGSearchString(), GetGFilterString());
}

// Decimal digits at the start of the text; 0 when it does not begin with one.
uint64_t ParseStartValue(const std::string& text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The stored form of a password. A stored form that already opens to the same clear
// text is kept, so that saving twice writes the same value.
void StorePassword(ConfigFieldId storedId, const char* clear)
{
    char** stored = gConfigFields[storedId].text;
    const char* current = NullToEmpty(*stored);
    if (!*clear && !*current)
        return;
    if (IsProtectedPassword(current)) {
        // Opened only to compare: wiped before its memory goes back.
        std::string opened = UnprotectPassword(current);
        bool same = opened == clear;
        WipeString(opened);
        if (same)
            return;
    }
    StrAssignCopy(stored, ProtectPassword(clear).c_str());
}

const char* ClearPasswordFor(ConfigFieldId storedId)
{
    switch (storedId) {
    case CfgId_NNTPp: return GetPassword();
    case CfgId_Dialp: return GetDialPassword();
    case CfgId_SQLp: return GetSQLPassword();
    default: return g_ProxyPassword.c_str();
    }
}

} // namespace

bool NewLoadConfig()
{
    SetDefaultFilters();
    gSettings.ImportRegistryKey(HKEY_CURRENT_USER, gConfigKeyPath);

    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        ErrorLogLastError("opening registry key for reading", "NewLoadConfig()");
        TakeLegacyFile();
        return false;
    }

    for (const ConfigField& f : gConfigFields) {
        if (f.regName && !(f.flags & CFG_NOLOAD))
            ReadConfigField(key, f);
    }
    LoadPassword(key, "DialPassword", CfgId_DialPassword, CfgId_Dialp);
    LoadPassword(key, "password", CfgId_Password, CfgId_NNTPp);
    LoadPassword(key, nullptr, CfgId_SQLPassword, CfgId_SQLp);
    g_ProxyPassword = UnprotectPassword(GetProxyPassword());

    // An old settings file is laid over what the registry gave, never in its place.
    TakeLegacyFile();

    PassValuesOn();

    for (ConfigFieldId id : kCreatedFolders) {
        std::string folder = ExpandFolderWithSlash(NullToEmpty(*gConfigFields[id].text));
        if (!folder.empty())
            PWMakeSureDirectoryPathExists2(folder.c_str());
    }
    if (gConfigLinks.loadFolderList)
        gConfigLinks.loadFolderList(Paths::AppendPath(ExpandFolderWithSlash(GetFoldersFolder()), "folders.txt").c_str());

    SetCurrentDirectoryA(GetInstallPath());
    if (gConfigLinks.setStartValues) {
        gConfigLinks.setStartValues(ParseStartValue(gSettings.GetString("StartFromVal", "20000", false)),
                                    ParseStartValue(gSettings.GetString("StartFromLastNewVal", "20000", false)));
    }
    RegCloseKey(key);
    LoadLauncherRules();

    Registry product;
    product.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_ALL_ACCESS);
    for (const char* name : kRecordedFolders)
        EnsureSettingsFolder(product, name);
    return true;
}

bool SaveConfig()
{
    const ConfigLinks& l = gConfigLinks;
    bool written = true;
    if (l.saveFolderList && !l.saveFolderList())
        written = false;
    if (!SaveLauncherRules())
        written = false;

    // When the key cannot be had every write below fails, each text write leaving its
    // error-log entry.
    Registry product;
    if (!product.Create(HKEY_CURRENT_USER, gConfigKeyPath)) {
        ErrorLogPrintf("%T: SaveConfig: cannot open the settings key \"%s\"\n", gConfigKeyPath);
        written = false;
    }
    HKEY key = product.GetKey();

    for (int i = 0; i < CfgFieldCount; ++i) {
        ConfigFieldId id = static_cast<ConfigFieldId>(i);
        const ConfigField& f = gConfigFields[id];
        if (id == CfgId_ThrottleOption && l.getBandwidth) {
            // The session client's switch and limit are the current ones.
            bool on = false;
            uint32_t kilobits = 0;
            l.getBandwidth(&on, &kilobits);
            SetThrottleOption(on ? 1 : 0);
            SetThrottleValue(kilobits);
        }
        if (f.flags & CFG_STOREDPW)
            StorePassword(id, ClearPasswordFor(id));
        if (!f.regName)
            continue;
        if (f.flags & CFG_NOSAVE) {
            // Obsolete clear passwords leave the key.
            if (f.flags & CFG_CLEARPW)
                RegDeleteValueA(key, f.regName);
            continue;
        }
        if (f.isText) {
            if (!SetRegtext(key, f.regName, *f.text))
                written = false;
        } else if (RegSetDWORD(key, f.regName, *f.num) != ERROR_SUCCESS) {
            ErrorLogPrintf("%T: SaveConfig: cannot write \"%s\"\n", f.regName);
            written = false;
        }

        if (id == CfgId_AndByDefault && l.setImplicitOperatorAnd)
            l.setImplicitOperatorAnd(GetAndByDefault() != 0);
        if (id == CfgId_StartFrom && l.getStartValues) {
            uint64_t startFrom = 0, startFromLastNew = 0;
            l.getStartValues(&startFrom, &startFromLastNew);
            if (!SetRegtext(key, "StartFromVal", std::to_string(startFrom).c_str()) ||
                !SetRegtext(key, "StartFromLastNewVal", std::to_string(startFromLastNew).c_str()))
                written = false;
        }
    }
    product.Close();

    gSettings.ImportRegistryKey(HKEY_CURRENT_USER, gConfigKeyPath);

    // Posted, not sent: the engine's thread may be deep in a decode, and the GUI must not
    // wait for it. The engine reads again the file it was given at start.
    HWND engine = l.engineWindow ? l.engineWindow() : nullptr;
    if (engine)
        PostMessageA(engine, kEngineLoadSettingsMessage, 0, 0);
    if (l.reloadUpdateSettings)
        l.reloadUpdateSettings();
    return written;
}
