/*
 * Runs RegistryToXml against a test registry key and a settings file in a temporary folder, and
 * checks the server entry it adds under Settings\Servers\NNTP. The global news server setting
 * decides which entry is looked for, while the fields of a new one come from the registry. The
 * settings tree is the global gSettingsXml, so the fixture empties it before and after each test,
 * and puts its folder and file name back at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/RegistryToXml.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlNode.h"

namespace {

class RegistryToXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clear();
        m_oldFolder = gSettingsXml.GetFolder();
        m_oldName = gSettingsXml.GetFileName();
        gSettingsXml.SetFolder(m_dir.Path());
        gSettingsXml.SetFileName("pellwk.xml");
    }
    void TearDown() override
    {
        Clear();
        gSettingsXml.SetFolder(m_oldFolder);
        gSettingsXml.SetFileName(m_oldName);
        FreeConfigStrings();
    }
    static void Clear()
    {
        // RemoveChild hands the node to the caller, who has to delete it.
        while (gSettingsXml.GetChildCount() > 0)
            delete gSettingsXml.RemoveChild(0);
    }
    // With false as the last argument the path is only looked up. The result is null when nothing
    // was added, and asking does not create the path.
    XmlNode* Servers() { return gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", false); }
    bool Saved() { return GetFileAttributesA((m_dir / "pellwk.xml").c_str()) != INVALID_FILE_ATTRIBUTES; }

    pwtest::TempDir m_dir;
    pwtest::TestConfigKey m_key;
    std::string m_oldFolder, m_oldName;
};

TEST_F(RegistryToXmlTest, NewEntryFromTheRegistry)
{
    m_key.SetString("news_server", "news.example.net");
    m_key.SetDword("ServerDelay", 30);
    m_key.SetString("NNTPp", "DPAPI:sealed");
    // What the set-up wizard stores for a server that requires TLS: the engine takes TLS
    // from the element only.
    m_key.SetDword("RequiresSSL", 1);
    SetNewsServer("news.example.net");
    RegistryToXml();
    ASSERT_TRUE(Saved());
    XmlNode* servers = Servers();
    ASSERT_NE(nullptr, servers);
    ASSERT_EQ(1, servers->GetChildCount());
    XmlNode* server = servers->GetChild(0);
    EXPECT_EQ("Server", server->GetName());
    // The order of the children counts as well as their texts. The 30 stored as ServerDelay is
    // expected under ErrorDelay, the sealed password is taken over as it stands, and values absent
    // from the key get defaults, such as port 119.
    const char* order[] = {"Name", "Address", "Port", "Username", "Password", "ThrottleOption", "ThrottleValue",
                           "Connections", "Timeout", "ErrorDelay", "RejectDelay", "ForceAuth", "RequiresSSL"};
    const char* texts[] = {"news.example.net", "news.example.net", "119", "", "DPAPI:sealed", "0", "56",
                           "1", "60", "30", "180", "0", "1"};
    ASSERT_EQ(13, server->GetChildCount());
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(order[i], server->GetChild(i)->GetName());
        EXPECT_EQ(texts[i], server->GetChildText(order[i], "?")) << order[i];
    }
    EXPECT_EQ("<none>", server->GetChildText("ServerDelay", "<none>"));
}

TEST_F(RegistryToXmlTest, ExistingNameIsLeftAlone)
{
    m_key.SetString("news_server", "news.example.net");
    m_key.SetDword("DLConnections", 8);
    SetNewsServer("news.example.net");
    RegistryToXml();
    // The registry says 8, so a second run that rewrote the entry would replace this 3.
    Servers()->GetChild(0)->SetChildText("Connections", "3");
    RegistryToXml();
    ASSERT_EQ(1, Servers()->GetChildCount());
    EXPECT_EQ("3", Servers()->GetChild(0)->GetChildText("Connections", ""));
    // Another case is another name.
    SetNewsServer("NEWS.example.net");
    // The search goes by the global name but the new entry takes the registry's, so both servers
    // end up with the same Name.
    RegistryToXml();
    ASSERT_EQ(2, Servers()->GetChildCount());
    // "Name" is set again from the registry's "news_server".
    EXPECT_EQ("news.example.net", Servers()->GetChild(1)->GetChildText("Name", ""));
    EXPECT_EQ("8", Servers()->GetChild(1)->GetChildText("Connections", ""));
}

TEST_F(RegistryToXmlTest, NoServerNameAddsNothingButSaves)
{
    SetNewsServer("");
    RegistryToXml();
    EXPECT_TRUE(Saved());
    // Null means that not even the path down to NNTP was made.
    EXPECT_EQ(nullptr, Servers());
}

TEST_F(RegistryToXmlTest, MissingKeySavesNothing)
{
    m_key.Remove();
    // A server name is set, so the missing key alone is what stops the entry and the save.
    SetNewsServer("news.example.net");
    RegistryToXml();
    EXPECT_FALSE(Saved());
    EXPECT_EQ(nullptr, Servers());
}

} // namespace
