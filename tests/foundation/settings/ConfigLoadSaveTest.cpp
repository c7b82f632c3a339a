/*
 * Drives the settings loader and saver against a registry key and a temporary folder of the tests'
 * own, then compares the settings record, the key and the neighbouring modules. The fixture
 * installs the links, empties the record and points the folder values into the temporary folder; a
 * test plants registry values or a legacy file, calls Load or SaveConfig, and reads the getters,
 * m_key and g_n. Loader and saver work on process-wide globals and the fixture changes the current
 * directory, so these tests cannot run side by side in one process. Whatever a test changes beyond
 * what TearDown resets, it has to put back itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/LegacyConfigBytes.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLinks.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/Scramble.h"
#include "foundation/Globals.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/XmlSettingsFile.h"

namespace {

// What the parts above the foundation would hold.
struct Neighbours {
    bool throttleOn = false;
    uint32_t throttleKbps = 0;
    // The round trip puts 123456789012 here, more than 32 bits can hold.
    uint64_t startFrom = 0, startFromLastNew = 0;
    int moduleLogs = 0, connectionLogs = 0;
    bool andByDefault = false;
    std::string headerFilter;
};
// The link lambdas capture nothing, so what they record has to live in a global; InstallLinks
// empties it before a test starts.
Neighbours g_n;

// The engine's window as the saver sees it: records what it is sent.
struct EngineStandIn {
    HWND hwnd = nullptr;
    std::vector<std::string> reloads;
    // A window procedure has no this pointer, so the object is fetched from the window's user
    // data.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        // Messages sent while CreateWindowA runs arrive before the user data is set. They take the
        // DefWindowProcA path, so the null pointer is not used.
        if (msg == kEngineLoadSettingsMessage) {
            auto* self = reinterpret_cast<EngineStandIn*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
            // A zero lParam is recorded as a fixed phrase, because a std::string must not be built
            // from a null pointer.
            self->reloads.push_back(lp ? reinterpret_cast<const char*>(lp) : "(the file read last)");
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    // HWND_MESSAGE makes a message-only window: it is not shown and gets no broadcasts. What is
    // posted to it waits in the queue of the thread that created it until that thread fetches it.
    EngineStandIn()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PWTestEngineStandIn";
        RegisterClassA(&wc);
        hwnd = CreateWindowA("PWTestEngineStandIn", "PWClass", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Windows lets only the creating thread destroy a window, so the object must live and die on
    // one thread.
    ~EngineStandIn() { DestroyWindow(hwnd); }
};
// Null stands for a program without an engine; the engineWindow link then answers with a null
// handle.
EngineStandIn* g_engine = nullptr;

void InstallLinks()
{
    g_n = Neighbours();
    // Starting from a fresh ConfigLinks also drops links that a single test added, such as
    // saveFolderList.
    gConfigLinks = ConfigLinks();
    gConfigLinks.setBandwidth = [](bool on, uint32_t k) { g_n.throttleOn = on; g_n.throttleKbps = k; };
    gConfigLinks.getBandwidth = [](bool* on, uint32_t* k) { *on = g_n.throttleOn; *k = g_n.throttleKbps; };
    gConfigLinks.setStartValues = [](uint64_t a, uint64_t b) { g_n.startFrom = a; g_n.startFromLastNew = b; };
    gConfigLinks.getStartValues = [](uint64_t* a, uint64_t* b) { *a = g_n.startFrom; *b = g_n.startFromLastNew; };
    gConfigLinks.turnOnModuleLogs = [] { ++g_n.moduleLogs; };
    gConfigLinks.turnOnConnectionDetailLog = [] { ++g_n.connectionLogs; };
    gConfigLinks.setImplicitOperatorAnd = [](bool a) { g_n.andByDefault = a; };
    gConfigLinks.compileGlobalExpressions = [](const char* h, const char*, const char*) { g_n.headerFilter = h; };
    gConfigLinks.engineWindow = [] { return g_engine ? g_engine->hwnd : static_cast<HWND>(nullptr); };
}

// Empties the record, so that a value found after a load was put there by that load. The proxy
// password is held outside the field table and needs its own clearing.
void ResetRecord()
{
    FreeConfigStrings();
    // Text rows have a null num, so the isText test must come before the write.
    for (const ConfigField& f : gConfigFields)
        if (!f.isText)
            *f.num = 0;
    g_ProxyPassword.clear();
}

// Loading turns these switches on but not off, so they are cleared by hand between tests.
void LogSwitchesOff()
{
    g_LogOn = g_DLogOn = 0;
    g_DecLogOn = g_ILogOn = 0;
}

class ConfigLoadSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetCurrentDirectoryA(MAX_PATH, m_cwd);
        SetCurrentDirectoryA(m_dir.Path().c_str());
        InstallLinks();
        ResetRecord();
        LogSwitchesOff();
        // Folders of the test's own, so that loading creates nothing elsewhere.
        for (const char* name : {"HistoryFolder", "CacheFolder", "QueueFolder", "ScheduleFolder", "TwitsFolder",
                                 "FoldersFolder", "PWNetFolder", "MessageIdFolder", "XMLFolder", "SplashFolder",
                                 "GroupListFolder", "MasterListFolder", "LogFolder", "PostFolder"})
            m_key.SetString(name, m_dir / (std::string("f_") + name));
        // The tests compare this value later to see that the saver leaves it alone.
        m_key.SetString("InstallPath", m_dir.Path());
    }
    // The directory is changed back before m_dir is destroyed, since Windows does not remove a
    // folder that is the current directory of a process.
    void TearDown() override
    {
        SetCurrentDirectoryA(m_cwd);
        ResetRecord();
        LogSwitchesOff();
        gConfigLinks = ConfigLinks();
    }
    // Plays one program start: empty record, settings, then log options. The result is that of
    // NewLoadConfig alone, and LoadLogOptions runs even when that failed. The current directory is
    // set again afterwards, so a test can load several times from the same place.
    bool Load()
    {
        ResetRecord();
        bool ok = NewLoadConfig();
        LoadLogOptions();
        SetCurrentDirectoryA(m_dir.Path().c_str());
        return ok;
    }

    char m_cwd[MAX_PATH] = {};
    pwtest::TempDir m_dir;
    pwtest::TestConfigKey m_key;
};

// The key exists but holds just the folder values and InstallPath, so the numbers and texts
// checked here are what the loader uses for a value missing from an existing key. They differ from
// the built-in ones of the next test: 1 connection against 4, overwrite option 1 against 0.
TEST_F(ConfigLoadSaveTest, FirstStartDefaults)
{
    ASSERT_TRUE(Load());
    EXPECT_EQ(1u, GetDLConnections());
    EXPECT_EQ(60u, GetServerTimeout());
    EXPECT_EQ(180u, GetRejectDelay());
    EXPECT_EQ(256u, GetEDSF());
    EXPECT_EQ(20000u, GetNoCacheMax());
    EXPECT_EQ(0x80000000u, GetPicWndX());
    EXPECT_EQ(0x80000000u, GetPicWndY());
    EXPECT_EQ(30u, GetDelPartsOption());
    EXPECT_EQ(7u, GetDelPartsDays());
    EXPECT_EQ(0u, GetThrottleValue());
    EXPECT_EQ(1u, GetOverwriteOption());
    EXPECT_EQ(0u, GetNewsgroupMaskType());
    EXPECT_STREQ(".exe, .scr, .pif", GetGFilenameFilter());
    EXPECT_STREQ("119", GetNewsPort());
    EXPECT_STREQ("*.*", GetSearchString());
    EXPECT_STREQ("*.*", GetHistoryImportMask());
    EXPECT_STREQ("binaries | picture", GetNewsgroupSearchMask());
    // The start values are not in the record; the loader hands them on through setStartValues.
    EXPECT_EQ(20000u, g_n.startFrom);
    EXPECT_EQ(20000u, g_n.startFromLastNew);
    // The data folders exist and the expanded ones are recorded.
    for (const char* name : {"HistoryFolder", "CacheFolder", "LogFolder", "PostFolder", "MasterListFolder"}) {
        // For HistoryFolder this is the temporary folder's f_HistoryFolder, and HistoryFolderT
        // must hold the same path with a closing backslash.
        std::string folder = m_dir / (std::string("f_") + name);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << folder;
        EXPECT_EQ(folder + "\\", m_key.GetString((std::string(name) + "T").c_str()));
    }
}

// With no key at all the load reports false and the record keeps the values set in code. No folder
// is among them, so the getter turns a null field into an empty text.
TEST_F(ConfigLoadSaveTest, MissingKeyKeepsBuiltInValues)
{
    m_key.Remove();
    EXPECT_FALSE(Load());
    EXPECT_EQ(4u, GetDLConnections());
    EXPECT_EQ(56u, GetThrottleValue());
    EXPECT_EQ(0u, GetOverwriteOption());
    EXPECT_EQ(2u, GetNewsgroupMaskType());
    EXPECT_STREQ(".exe, .scr, .pif, .bat", GetGFilenameFilter());
    EXPECT_STREQ("", GetHistoryFolder());
}

TEST_F(ConfigLoadSaveTest, LoadSaveLoadKeepsEveryValue)
{
    // A distinct value in every field.
    int i = 0;
    // The counter runs over text rows too, so numbers start at 1001 and differ from field to
    // field; two fields swapped by loader or saver would show in the dump. Folder fields get real
    // paths, because loading creates those folders. Their g_ prefix sets them apart from the f_
    // values of SetUp, so a value left unsaved is noticed.
    for (const ConfigField& f : gConfigFields) {
        ++i;
        if (!f.isText)
            *f.num = 1000u + static_cast<uint32_t>(i);
        else if (std::strstr(f.name, "Folder") && f.regName)
            StrAssignCopy(f.text, (m_dir / (std::string("g_") + f.name)).c_str());
        else
            StrAssignCopy(f.text, (std::string("value ") + f.name).c_str());
    }
    SetInstallPath("C:\\not saved");
    StrAssignCopy(&gConfig.GroupListSelection, nullptr);   // in memory only
    g_ProxyPassword = "proxy secret";
    // These differ from the 1000-and-up numbers just put into the record, which shows whose values
    // the saver takes.
    g_n.throttleOn = true;
    g_n.throttleKbps = 1234;
    g_n.startFrom = 123456789012ull;
    g_n.startFromLastNew = 42;
    SaveConfig();
    // The saver takes the bandwidth values from the session client.
    EXPECT_EQ(1u, GetThrottleOption());
    EXPECT_EQ(1234u, GetThrottleValue());
    EXPECT_EQ(m_dir.Path(), m_key.GetString("InstallPath"));   // never written by the saver
    // The key still holds the real path and the next load brings that back, so the record must
    // agree before it is dumped.
    SetInstallPath(m_dir.Path().c_str());
    // Taken after the save, because saving itself changes the two throttle fields.
    std::string before = ConfigDump();

    ASSERT_TRUE(Load());
    std::string first = ConfigDump();
    EXPECT_EQ(before, first);
    EXPECT_EQ("proxy secret", g_ProxyPassword);
    EXPECT_EQ(123456789012ull, g_n.startFrom);
    EXPECT_EQ(42u, g_n.startFromLastNew);

    // A second round shows that saving what was loaded alters nothing further.
    SaveConfig();
    ASSERT_TRUE(Load());
    EXPECT_EQ(first, ConfigDump());
    EXPECT_EQ("123456789012", gSettings.GetString("StartFromVal", "", false));
}

// Each password has two values in the key: a clear one (password, DialPassword) and a stored one
// (NNTPp, Dialp). The stored one is read first, in scrambled or sealed form; saving writes it
// sealed and deletes the clear one.
TEST_F(ConfigLoadSaveTest, PasswordsStoredSealed)
{
    char* scrambled = ScrambleString("newsecret");
    m_key.SetString("password", "clearold");
    m_key.SetString("NNTPp", scrambled);
    m_key.SetString("DialPassword", "dialclear");
    // The scrambled text is a heap copy that the caller frees; SetString is done with it by now.
    std::free(scrambled);
    ASSERT_TRUE(Load());
    EXPECT_STREQ("newsecret", GetPassword());       // the stored form wins over the clear value
    EXPECT_STREQ("dialclear", GetDialPassword());   // no "Dialp": the obsolete clear value

    SaveConfig();
    EXPECT_FALSE(m_key.Has("password"));
    EXPECT_FALSE(m_key.Has("DialPassword"));
    for (const char* name : {"NNTPp", "Dialp"}) {
        std::string stored = m_key.GetString(name);
        EXPECT_TRUE(IsProtectedPassword(stored.c_str())) << name << ": " << stored;
        EXPECT_EQ(std::string::npos, stored.find("secret"));
    }
    std::string sealed = m_key.GetString("NNTPp");
    SaveConfig();
    EXPECT_EQ(sealed, m_key.GetString("NNTPp"));   // saving again writes the same value
    ASSERT_TRUE(Load());
    EXPECT_STREQ("newsecret", GetPassword());
    EXPECT_STREQ("dialclear", GetDialPassword());

    // No stored form: the clear value, or empty.
    m_key.SetString("password", "onlyclear");
    // An empty stored value counts as none, so the load falls back to the clear one.
    m_key.SetString("NNTPp", "");
    ASSERT_TRUE(Load());
    EXPECT_STREQ("onlyclear", GetPassword());
    // An empty password is saved as an existing, empty value. The save also removes the clear
    // value, or the load below would bring onlyclear back.
    SetPassword("");
    SaveConfig();
    EXPECT_TRUE(m_key.Has("NNTPp"));
    EXPECT_EQ("", m_key.GetString("NNTPp"));
    ASSERT_TRUE(Load());
    EXPECT_STREQ("", GetPassword());
}

// SaveConfig tells whether everything was written: the product key's values, the settings
// file (launch rules) and the folder list. Each way of failing is reported on its own.
TEST_F(ConfigLoadSaveTest, SaveConfigSaysWhetherEverythingWasWritten)
{
    ASSERT_TRUE(Load());
    while (gSettingsXml.GetChildCount() > 0) delete gSettingsXml.RemoveChild(0);
    // The document is a global, so it is emptied and pointed into the temporary folder before the
    // saver may write it.
    gSettingsXml.SetFolder(m_dir.Path());
    gSettingsXml.SetFileName(kSettingsXmlFileName);
    gSettingsXml.AddChild(gSettingsXml.NewElement("Settings"));
    // Static, because a lambda without captures cannot read an ordinary local.
    static bool folderListSaves = true;
    gConfigLinks.saveFolderList = [] { return folderListSaves; };
    EXPECT_TRUE(SaveConfig());

    // The key cannot be had (a name longer than the registry takes).
    const char* previous = gConfigKeyPath;
    // Registry key names end at 255 characters, so one of 300 cannot be created. gConfigKeyPath is
    // a bare pointer, so this string has to outlive its use.
    const std::string unwritable = m_key.Path() + "\\" + std::string(300, 'k');
    gConfigKeyPath = unwritable.c_str();
    EXPECT_FALSE(SaveConfig());
    gConfigKeyPath = previous;

    // The settings file is held open by another program.
    {
        pwtest::HeldOpenFile held(m_dir / kSettingsXmlFileName);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(SaveConfig());
    }
    // The settings file is free again by now, so the folder list is the one part that fails.
    folderListSaves = false;
    EXPECT_FALSE(SaveConfig());
    folderListSaves = true;
    // Success after three failures shows that a failed save leaves no lasting error behind.
    EXPECT_TRUE(SaveConfig());
    // The document outlives the temporary folder, so its file name is taken away again.
    gSettingsXml.SetFileName("");
}

TEST_F(ConfigLoadSaveTest, SaverDetails)
{
    ASSERT_TRUE(Load());
    // The record says 999 and the session client 77; the saver must write 77.
    SetThrottleValue(999);
    g_n.throttleOn = false;
    g_n.throttleKbps = 77;
    SetSoundOpen("");
    gConfig.SoundClose = nullptr;   // no text at all
    SetAndByDefault(1);
    SaveConfig();
    EXPECT_EQ(77u, m_key.GetDword("ThrottleValue"));
    EXPECT_EQ(0u, m_key.GetDword("ThrottleOption"));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), m_key.Type("SoundClose"));
    EXPECT_TRUE(g_n.andByDefault);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, m_key.Path().c_str(), 0, KEY_READ, &key));
    // ReadRegtext returns null for a missing value, so an empty text proves that the value was
    // written. The caller frees it.
    char* t = ReadRegtext(key, "SoundClose");
    EXPECT_STREQ("", t);   // an empty text, not a missing value
    std::free(t);
    RegCloseKey(key);
    EXPECT_FALSE(m_key.Has("InstallPathT"));
    // Load gave the neighbour the default 20000, and the saver fetched it back through
    // getStartValues.
    EXPECT_EQ("20000", m_key.GetString("StartFromVal"));
    EXPECT_EQ("20000", gSettings.GetString("StartFromLastNewVal", "", false));
}

// The reload is posted, so a saver on the GUI thread never waits for an engine busy with a
// decode; the engine reads the file it was given at start again.
TEST_F(ConfigLoadSaveTest, SaveMakesTheEngineReloadItsServers)
{
    EngineStandIn engine;
    g_engine = &engine;
    ASSERT_TRUE(Load());
    SaveConfig();
    // Cleared as soon as the save is done, so the last SaveConfig below finds no engine window.
    g_engine = nullptr;
    EXPECT_TRUE(engine.reloads.empty());   // not sent: nothing ran inside SaveConfig
    MSG msg;
    int posted = 0;
    // PeekMessageA returns at once when the queue is empty, where GetMessageA would wait.
    // Dispatching then runs Proc, which fills reloads.
    while (PeekMessageA(&msg, engine.hwnd, 0, 0, PM_REMOVE)) {
        if (msg.message == kEngineLoadSettingsMessage) {
            ++posted;
            // Zero asks for the file read last, not for a named one.
            EXPECT_EQ(0, msg.lParam);
        }
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(1, posted);
    ASSERT_EQ(1u, engine.reloads.size());
    // Without an engine nothing is posted.
    SaveConfig();
    EXPECT_FALSE(PeekMessageA(&msg, engine.hwnd, kEngineLoadSettingsMessage, kEngineLoadSettingsMessage, PM_REMOVE));
}

// The legacy file wins where it has a text, and the registry keeps the rest. A load leaves the
// registry values as they are, so each round starts from the same ones.
TEST_F(ConfigLoadSaveTest, LegacyFileIsLaidOverTheRegistry)
{
    m_key.SetString("news_server", "registry.example");
    m_key.SetString("username", "reguser");
    m_key.SetDword("DLConnections", 9);
    m_key.SetDword("DialOption", 1);
    struct Case { uint32_t version; bool result; } cases[] = {{1, true}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        pwtest::LegacyConfigBytes f;
        // The fields carry no names, so their order is the format. The first empty text is the
        // port, which therefore stays at 119.
        f.U32(c.version).Str("legacy.example").Str("").Str("olduser").Str("oldpass").Str("*.avi").Str("");
        // Higher versions append to the lower ones: version 3 holds the blocks of 1 and 2 as well.
        if (c.version >= 2)
            f.U32(1).Str("pics").Str("").Str("alt.pics.*");
        if (c.version >= 3)
            f.Str("Dialer").Str("").Str("dialpw").U32(2).U32(1);
        ASSERT_TRUE(pwtest::WriteFileBytes(m_dir / "pellwick.cfg", f.bytes));
        EXPECT_EQ(c.result, Load());
        EXPECT_STREQ("legacy.example", GetNewsServer());
        EXPECT_STREQ("119", GetNewsPort());     // empty string: field unchanged
        EXPECT_STREQ("olduser", GetUsername());
        EXPECT_STREQ("oldpass", GetPassword());
        EXPECT_EQ(9u, GetDLConnections());      // the registry's values stay
        // Version 3 brings its own dial option, 2; versions 1 and 2 lack it, so the registry's 1
        // stays.
        EXPECT_EQ(c.version >= 3 ? 2u : 1u, GetDialOption());
        EXPECT_EQ(c.version >= 2 ? 1u : 0u, GetNewsgroupMaskType());
        // Renamed once taken, or the next start would lay the old values over newer ones again.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_dir / "pellwick.cfg").c_str()));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_dir / "DeleteMe1.cfg").c_str()));
    }
    // Saved, the legacy values reach the registry, with the password sealed.
    SaveConfig();
    EXPECT_EQ("legacy.example", m_key.GetString("news_server"));
    EXPECT_TRUE(IsProtectedPassword(m_key.GetString("NNTPp").c_str()));
}

// A file that fails the check is set aside as corrupted.cfg and the load still succeeds with the
// registry's values.
TEST_F(ConfigLoadSaveTest, DamagedLegacyFileWipesNothing)
{
    m_key.SetString("news_server", "registry.example");
    m_key.SetDword("DLConnections", 9);
    pwtest::LegacyConfigBytes f;
    // A server name follows the broken first byte, so it would show up below if the reader went on
    // regardless.
    f.bytes[0] = 0x1F;
    f.U32(3).Str("evil.example");
    ASSERT_TRUE(pwtest::WriteFileBytes(m_dir / "pellwick.cfg", f.bytes));
    EXPECT_TRUE(Load());
    EXPECT_STREQ("registry.example", GetNewsServer());
    EXPECT_EQ(9u, GetDLConnections());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_dir / "pellwick.cfg").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_dir / "corrupted.cfg").c_str()));
}

TEST_F(ConfigLoadSaveTest, LegacyFileThatCannotBeMovedIsNotTaken)
{
    m_key.SetString("news_server", "registry.example");
    pwtest::LegacyConfigBytes f;
    // The file ends after its first text and is still accepted in the last load.
    f.U32(1).Str("legacy.example");
    std::string path = m_dir / "pellwick.cfg";
    ASSERT_TRUE(pwtest::WriteFileBytes(path, f.bytes));
    // Another program holds the file open for reading only.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The other handle shares reading but not deletion, so the file can be read and not renamed.
    // Taking it anyway would lay it over the registry at each start, so it is left for later.
    EXPECT_TRUE(Load());
    CloseHandle(h);
    EXPECT_STREQ("registry.example", GetNewsServer());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
    // Once free, the next start takes it.
    EXPECT_TRUE(Load());
    EXPECT_STREQ("legacy.example", GetNewsServer());
}

} // namespace
