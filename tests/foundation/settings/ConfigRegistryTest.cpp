/*
 * Checks how values are read from the settings key: as text, as number, as log switch and as
 * expanded folder path. The tests plant values through m_key, call the reader with a key handle or
 * through LoadLogOptions, and look at the result, the log switches or the value written back. The
 * switches and links are globals, so the fixture resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/TestConfigKey.h"
#include "foundation/Log.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLinks.h"
#include "foundation/settings/ConfigRegistry.h"

namespace {

// Count the calls made through the two links, as LoadLogOptions reports to the log code by calling
// them.
int g_moduleLogs = 0, g_connectionLogs = 0;

void InstallLinks()
{
    g_moduleLogs = g_connectionLogs = 0;
    gConfigLinks = ConfigLinks();
    gConfigLinks.turnOnModuleLogs = [] { ++g_moduleLogs; };
    gConfigLinks.turnOnConnectionDetailLog = [] { ++g_connectionLogs; };
}

void LogSwitchesOff()
{
    g_LogOn = g_DLogOn = 0;
    g_DecLogOn = g_ILogOn = 0;
}

class ConfigRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallLinks();
        LogSwitchesOff();
    }
    void TearDown() override
    {
        LogSwitchesOff();
        gConfigLinks = ConfigLinks();
    }
    pwtest::TestConfigKey m_key;
};

// Whatever its type, a value comes back as a heap text that the caller frees. A DWORD is printed
// as a signed decimal, so 0xFFFFFFFF reads as -1.
TEST_F(ConfigRegistryTest, RegistryTexts)
{
    m_key.SetDword("news_port", 119);
    m_key.SetDword("Minus", 0xFFFFFFFFu);
    m_key.SetString("Empty", "");
    // The explicit length stores two bytes without a closing zero, so the reader has to end the
    // text itself.
    m_key.SetBinary("Raw", std::string("ab", 2));
    m_key.SetBinary("Long", std::string("12345678", 8));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, m_key.Path().c_str(), 0, KEY_READ, &key));
    struct Case { const char* name; const char* text; } cases[] = {
        {"news_port", "119"}, {"Minus", "-1"}, {"Empty", ""}, {"Raw", "ab"}, {"Missing", nullptr}};
    for (const Case& c : cases) {
        char* t = ReadRegtext(key, c.name);
        if (c.text)
            EXPECT_STREQ(c.text, t) << c.name;
        else
            EXPECT_EQ(nullptr, t);
        // Null for the missing value is fine here: free ignores it.
        std::free(t);
    }
    char* d = ReadRegtextDefault(key, "Missing", "dflt");
    EXPECT_STREQ("dflt", d);
    std::free(d);
    EXPECT_EQ(nullptr, ReadRegtextDefault(key, "Missing", nullptr));
    // Eight bytes do not fit a DWORD, so the given default 7 comes back.
    EXPECT_EQ(7u, RegQueryDWORD(key, "Long", 7));   // longer than four bytes
    EXPECT_EQ(0u, RegQueryDWORDOrZero(key, "Missing"));
    RegCloseKey(key);
}

TEST_F(ConfigRegistryTest, LogOptions)
{
    struct Case {
        uint32_t log, ilog, declog;
        unsigned char cmdLineIlog;
        int wantLog, wantIlog, wantDecLog, wantModule, wantConnection;
    } cases[] = {
        {1, 0, 0, 0, 1, 0, 0, 1, 0},
        {0, 1, 0, 0, 0, 1, 0, 0, 1},
        {0, 0, 1, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 1, 0, 1, 0, 0, 1},   // the command line's switch stays on and counts
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        m_key.SetDword("LogOption", c.log);
        m_key.SetDword("ILogOption", c.ilog);
        m_key.SetDword("DecLogOption", c.declog);
        m_key.SetDword("SourceLogOption", 5);
        LogSwitchesOff();
        // Set after the reset and before the load, as a command line switch would be. In the
        // fourth row it alone turns on the connection log, although ILogOption is 0.
        g_ILogOn = c.cmdLineIlog;
        InstallLinks();
        LoadLogOptions();
        EXPECT_EQ(c.wantLog, g_LogOn != 0);
        EXPECT_EQ(c.wantIlog, g_ILogOn != 0);
        EXPECT_EQ(c.wantDecLog, g_DecLogOn != 0);
        EXPECT_EQ(c.wantModule, g_moduleLogs != 0);
        EXPECT_EQ(c.wantConnection, g_connectionLogs != 0);
        EXPECT_EQ(5u, GetSourceLogOption());
    }
    // A value of 0 never turns a switch off.
    m_key.SetDword("LogOption", 0);
    g_LogOn = 1;
    LoadLogOptions();
    EXPECT_EQ(1, g_LogOn);
    // Without a key the switch also keeps its state.
    m_key.Remove();
    LoadLogOptions();
    EXPECT_EQ(1, g_LogOn);
}

TEST_F(ConfigRegistryTest, ExpandedFolderValues)
{
    Registry key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, m_key.Path().c_str(), KEY_ALL_ACCESS));
    m_key.SetString("A", "$(ExePath)Logs");
    m_key.SetString("B", "C:\\data/");
    m_key.SetString("C", "C:\\data\\");
    for (const char* name : {"A", "B", "C", "Missing"})
        EnsureSettingsFolder(key, name);
    key.Close();
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The range ends one past the last backslash, so the folder keeps it and Logs can be appended
    // directly.
    std::string exeFolder(exe, std::strrchr(exe, '\\') + 1);
    EXPECT_STRCASEEQ((exeFolder + "Logs\\").c_str(), m_key.GetString("AT").c_str());
    // A forward slash counts as a closing separator, so no backslash is added.
    EXPECT_EQ("C:\\data/", m_key.GetString("BT"));
    EXPECT_EQ("C:\\data\\", m_key.GetString("CT"));
    EXPECT_TRUE(m_key.Has("MissingT"));
    // A missing folder value still gets its expanded partner, an empty one.
    EXPECT_EQ("", m_key.GetString("MissingT"));
}

} // namespace
