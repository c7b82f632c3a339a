/*
 * Gives a test its own registry key and points gConfigKeyPath at it for the object's lifetime; the
 * destructor deletes the key and restores the earlier path. Objects that overlap must therefore be
 * destroyed in reverse order. The setters and getters open the key anew on each call, bypassing
 * the program's settings code. The free functions work instead on the settings already in memory,
 * the record and gSettings, and keep or check their data folders.
 */
#include "TestConfigKey.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/Settings.h"

namespace pwtest {

TestConfigKey::TestConfigKey() : m_previous(gConfigKeyPath)
{
    static LONG counter = 0;
    char name[128];
    // The process id separates test programs running at once, the counter separates objects within
    // one process, as in "4120_3".
    std::snprintf(name, sizeof name, "SOFTWARE\\Kestov\\PellwickTest\\%lu_%ld", GetCurrentProcessId(),
                  InterlockedIncrement(&counter));
    m_path = name;
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (key) {
        // Every test starts with the web update check off, so nothing a test starts (a news
        // connect, the main window) ever looks up the real web host; tests of the check
        // set their own options.
        DWORD off = 0x20;
        RegSetValueExA(key, "nUPOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
        RegCloseKey(key);
    }
    // This points into m_path, so m_path must not change while the object lives.
    gConfigKeyPath = m_path.c_str();
}

TestConfigKey::~TestConfigKey()
{
    Remove();
    gConfigKeyPath = m_previous;
}

// Opens without creating: after Remove the result is null, which the getters turn into 0 or an
// empty string.
static HKEY OpenKey(const std::string& path)
{
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    return key;
}

void TestConfigKey::SetDword(const char* name, uint32_t value)
{
    HKEY key = OpenKey(m_path);
    DWORD v = value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
}

void TestConfigKey::SetString(const char* name, const std::string& value)
{
    HKEY key = OpenKey(m_path);
    // The size includes the closing zero, as REG_SZ expects; SetBinary stores exactly the bytes
    // given.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void TestConfigKey::SetBinary(const char* name, const std::string& bytes)
{
    HKEY key = OpenKey(m_path);
    RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

// A missing key and a missing value both give 0, which is also REG_NONE, so Has reports a value of
// that type as absent.
DWORD TestConfigKey::Type(const char* name) const
{
    HKEY key = OpenKey(m_path);
    DWORD type = 0;
    if (!key || RegQueryValueExA(key, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        type = 0;
    if (key)
        RegCloseKey(key);
    return type;
}

bool TestConfigKey::Has(const char* name) const
{
    return Type(name) != 0;
}

std::string TestConfigKey::GetString(const char* name) const
{
    HKEY key = OpenKey(m_path);
    DWORD size = 0;
    std::string out;
    if (key && RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
        // The extra zero byte ends the text even if the value was stored without one. The result
        // stops at the first zero byte.
        std::vector<char> buf(size + 1, 0);
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &size);
        out = buf.data();
    }
    if (key)
        RegCloseKey(key);
    return out;
}

uint32_t TestConfigKey::GetDword(const char* name) const
{
    HKEY key = OpenKey(m_path);
    // A missing value reads as 0, just like a stored 0; Has tells them apart.
    DWORD v = 0, size = sizeof v;
    if (key) {
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(key);
    }
    return v;
}

void TestConfigKey::Remove()
{
    // Results are ignored, so the destructor can call this again after a test has removed the key
    // itself.
    RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
}

namespace {

const char* const kDataFolderNames[] = {
    "HistoryFolder",  "CacheFolder", "QueueFolder",      "ScheduleFolder", "TwitsFolder",
    "FoldersFolder",  "PWNetFolder", "MessageIdFolder",  "XMLFolder",      "SplashFolder",
    "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder",     "PartsDir",
    "PicDir"};

// Returns the address of the record's pointer, so that the caller can replace the text; null when
// no text field has that registry name.
char** RecordField(const char* regName)
{
    for (const ConfigField& f : gConfigFields)
        if (f.isText && f.regName && std::strcmp(f.regName, regName) == 0)
            return f.text;
    return nullptr;
}

// The prefix is compared without regard to case and must end at a separator: "c:\data\log" is
// inside "C:\Data", "C:\Data1" is not. The folder is expected without a trailing slash.
bool Inside(const std::string& path, const std::string& folder)
{
    return !path.empty() && path.size() >= folder.size() &&
           _strnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '\\' || path[folder.size()] == '/');
}

} // namespace

// Sets both copies of each folder; a name without a record field goes to gSettings alone.
void KeepRecordDataIn(const std::string& folder)
{
    for (const char* name : kDataFolderNames) {
        if (char** field = RecordField(name))
            StrAssignCopy(field, folder.c_str());
        gSettings.Set(name, folder);
    }
}

// Checks the two copies separately, so one name can be listed twice. A name without a record field
// counts as an empty record value and is reported.
std::string DataFoldersOutside(const std::string& folder)
{
    std::string outside;
    for (const char* name : kDataFolderNames) {
        char** field = RecordField(name);
        std::string record = field ? ExpandFolderWithSlash(ReadConfigText(field)) : std::string();
        std::string settings = gSettings.GetPath(name, "", false);
        if (!Inside(record, folder))
            outside += std::string(outside.empty() ? "" : ", ") + name + " (record: \"" + record + "\")";
        if (!Inside(settings, folder))
            outside += std::string(outside.empty() ? "" : ", ") + name + " (gSettings: \"" + settings + "\")";
    }
    return outside;
}

// Writes to the registry key only, so it has to run before the settings are loaded from there;
// KeepRecordDataIn changes the loaded ones.
void TestConfigKey::KeepProgramDataIn(const std::string& folder)
{
    for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                             "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                             "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder", "PartsDir", "PicDir"})
        SetString(name, folder);
    SetString("news_server", "news.invalid");
    SetDword("ShowTips", 0);
}

} // namespace pwtest
