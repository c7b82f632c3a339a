// Registry access in the test prefix: values under a key of the test's own below HKCU,
// and a file type under HKEY_CLASSES_ROOT with names of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/Registry.h"

namespace {

std::string Unique(const char* stem)
{
    char text[96];
    snprintf(text, sizeof(text), "%s%lu", stem, (unsigned long)GetCurrentProcessId());
    return text;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = "Software\\PellwickTest\\" + Unique("Registry-"); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str()); }
    void SetRaw(Registry& r, const char* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExA(r.GetKey(), name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    std::string m_path;
};

} // namespace

TEST_F(RegistryTest, CreateOpenReadWriteAndDelete)
{
    EXPECT_FALSE(Registry::KeyExists(HKEY_CURRENT_USER, m_path.c_str()));
    Registry r;
    EXPECT_TRUE(r.Close());   // nothing held: true, nothing done
    ASSERT_TRUE(r.Create(HKEY_CURRENT_USER, (m_path + "\\Sub\\Deeper").c_str()));
    EXPECT_TRUE(Registry::KeyExists(HKEY_CURRENT_USER, m_path.c_str()));
    EXPECT_TRUE(r.SetString("Name", "value"));
    EXPECT_TRUE(r.SetString("", "default value"));
    EXPECT_TRUE(r.SetString("Empty", ""));
    EXPECT_EQ(r.GetString("Name", "dflt"), "value");
    EXPECT_EQ(r.GetString("", "dflt"), "default value");
    EXPECT_EQ(r.GetString("Empty", "dflt"), "");   // empty, not the default
    EXPECT_EQ(r.GetString("Missing", "dflt"), "dflt");
    EXPECT_EQ(r.GetDWORD("Missing", 77u), 77u);
    r.Close();

    Registry reader;
    ASSERT_TRUE(reader.Open(HKEY_CURRENT_USER, (m_path + "\\Sub\\Deeper").c_str(), KEY_READ));
    EXPECT_EQ(reader.GetString("Name", ""), "value");
    EXPECT_FALSE(reader.SetString("Name", "x"));   // opened for reading only
    EXPECT_FALSE(reader.Open(HKEY_CURRENT_USER, (m_path + "\\Nope").c_str(), KEY_READ));
    EXPECT_EQ(reader.GetString("Name", ""), "value");   // a failed open keeps the key
    reader.Close();

    // A key with subkeys is not deleted; a missing one neither.
    EXPECT_FALSE(Registry::DeleteKey(HKEY_CURRENT_USER, (m_path + "\\Sub").c_str()));
    EXPECT_TRUE(Registry::DeleteKey(HKEY_CURRENT_USER, (m_path + "\\Sub\\Deeper").c_str()));
    EXPECT_FALSE(Registry::DeleteKey(HKEY_CURRENT_USER, (m_path + "\\Sub\\Deeper").c_str()));
    EXPECT_TRUE(Registry::DeleteKey(HKEY_CURRENT_USER, (m_path + "\\Sub").c_str()));
    EXPECT_FALSE(Registry::KeyExists(HKEY_CURRENT_USER, (m_path + "\\Sub").c_str()));
}

TEST_F(RegistryTest, ValuesAreReadWhateverTheirType)
{
    Registry r;
    ASSERT_TRUE(r.Create(HKEY_CURRENT_USER, m_path.c_str()));
    SetRaw(r, "NoNul", REG_SZ, "abc", 3);
    SetRaw(r, "Inner", REG_SZ, "ab\0cd", 6);
    DWORD number = 0x00434241;   // "ABC" then a zero byte
    SetRaw(r, "Dword", REG_DWORD, &number, sizeof(number));
    SetRaw(r, "Long", REG_BINARY, "12345678", 8);
    SetRaw(r, "Short", REG_BINARY, "\x05\x00", 2);
    SetRaw(r, "ZeroBytes", REG_SZ, "", 0);

    EXPECT_EQ(r.GetString("NoNul", "d"), "abc");
    EXPECT_EQ(r.GetString("Inner", "d"), "ab");
    EXPECT_EQ(r.GetString("Dword", "d"), "ABC");
    EXPECT_EQ(r.GetString("ZeroBytes", "d"), "");
    EXPECT_EQ(r.GetDWORD("Dword", 1), number);
    EXPECT_EQ(r.GetDWORD("Long", 1), 1u);   // longer than four bytes: the default
    EXPECT_EQ(r.GetDWORD("Short", 1), 5u);
}

namespace {
std::string ReadDefault(const std::string& key, const char* name = "")
{
    Registry r;
    if (!r.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ)) return "<no key>";
    std::string missing = "<no value>";
    return r.GetString(name, missing.c_str());
}
} // namespace

TEST(RegistryFileType, WritesTheExtensionAndClassKeys)
{
    const std::string ext = Unique("pwtest");   // given without its dot
    const std::string progId = Unique("PellwickTest.nzb");
    FileTypeInfo info;
    info.extension = ext;
    info.progId = progId;
    info.contentType = "text/xml";
    info.description = "NZB Message-IDs";
    info.defaultVerb = "Open";
    info.defaultIcon = "C:\\Pellwick\\pellwk.exe,-154";
    info.verbs = {{"Open", "\"C:\\Pellwick\\pellwk.exe\" \"%1\""},
                  {std::string(300, 'v'), "never written"},   // too long a key name
                  {"Print", "print \"%1\""}};
    EXPECT_FALSE(Registry::RegisterFileType(info));   // the bad verb makes it false ...

    const std::string extKey = "." + ext;
    EXPECT_EQ(ReadDefault(extKey), progId);
    EXPECT_EQ(ReadDefault(extKey, "Content Type"), "text/xml");
    EXPECT_EQ(ReadDefault(extKey, "PerceivedType"), "<no value>");   // absent, not empty
    EXPECT_TRUE(Registry::KeyExists(HKEY_CLASSES_ROOT, (extKey + "\\" + progId).c_str()));
    EXPECT_EQ(ReadDefault(progId), "NZB Message-IDs");
    EXPECT_EQ(ReadDefault(progId + "\\DefaultIcon"), "C:\\Pellwick\\pellwk.exe,-154");
    EXPECT_EQ(ReadDefault(progId + "\\shell"), "Open");
    EXPECT_EQ(ReadDefault(progId + "\\shell\\Open\\command"), "\"C:\\Pellwick\\pellwk.exe\" \"%1\"");
    // ... while the verbs after it are still written.
    EXPECT_EQ(ReadDefault(progId + "\\shell\\Print\\command"), "print \"%1\"");

    info.verbs.erase(info.verbs.begin() + 1);
    info.extension = extKey;   // with its dot: the same key
    info.perceivedType = "text";
    EXPECT_TRUE(Registry::RegisterFileType(info));
    EXPECT_EQ(ReadDefault(extKey, "PerceivedType"), "text");
    EXPECT_FALSE(Registry::KeyExists(HKEY_CLASSES_ROOT, (".." + ext).c_str()));

    FileTypeInfo empty;
    EXPECT_FALSE(Registry::RegisterFileType(empty));

    RegDeleteTreeA(HKEY_CLASSES_ROOT, extKey.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, progId.c_str());
}

TEST(RegistryFileType, AClassThatCannotBeWrittenLeavesTheExtensionAlone)
{
    // The user's earlier handler must survive a registration that cannot finish.
    const std::string ext = "." + Unique("pwtest");
    {
        Registry earlier;
        ASSERT_TRUE(earlier.Create(HKEY_CLASSES_ROOT, ext.c_str()));
        earlier.SetString("", "Earlier.Handler");
    }
    FileTypeInfo info;
    info.extension = ext;
    info.progId = std::string(300, 'p');   // too long a key name: the class cannot be written
    info.description = "NZB Message-IDs";
    info.defaultVerb = "Open";
    info.verbs = {{"Open", "\"C:\\Pellwick\\pellwk.exe\" \"%1\""}};
    EXPECT_FALSE(Registry::RegisterFileType(info));
    EXPECT_EQ(ReadDefault(ext), "Earlier.Handler");
    EXPECT_FALSE(Registry::KeyExists(HKEY_CLASSES_ROOT, (ext + "\\" + info.progId).c_str()));
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ext.c_str());
}
