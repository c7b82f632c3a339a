#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <set>
#include <string>

#include "foundation/settings/Config.h"

namespace {

class ConfigRecordTest : public ::testing::Test {
protected:
    void TearDown() override { FreeConfigStrings(); }
};

TEST_F(ConfigRecordTest, TableHoldsEveryFieldOnce)
{
    EXPECT_EQ(178, CfgFieldCount);
    int numbers = 0, texts = 0, saved = 0;
    std::set<std::string> names, regNames;
    for (const ConfigField& f : gConfigFields) {
        (f.isText ? texts : numbers)++;
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        if (f.regName) {
            EXPECT_TRUE(regNames.insert(f.regName).second) << f.regName;
        }
        if (f.regName && !(f.flags & CFG_NOSAVE))
            ++saved;
        EXPECT_EQ(f.isText, f.text != nullptr);
        EXPECT_EQ(!f.isText, f.num != nullptr);
    }
    EXPECT_EQ(127, numbers);
    EXPECT_EQ(51, texts);
    // With "StartFromVal" and "StartFromLastNewVal" the saver writes 175 values.
    EXPECT_EQ(173, saved);
    EXPECT_EQ(std::string("HistoryFolder"), gConfigFields[CfgId_HistoryFolder].regName);
    EXPECT_EQ(std::string("news_server"), gConfigFields[CfgId_NewsServer].regName);
    EXPECT_EQ(std::string("gFilenameFilter"), gConfigFields[CfgId_GFilenameFilter].regName);
}

TEST_F(ConfigRecordTest, TextAccessors)
{
    FreeConfigStrings();
    ASSERT_NE(nullptr, GetHistoryFolder());
    EXPECT_STREQ("", GetHistoryFolder());
    SetHistoryFolder("$(AppData)Pellwick");
    EXPECT_STREQ("$(AppData)Pellwick", GetHistoryFolder());
    // Setting a field to its own text keeps it.
    SetHistoryFolder(GetHistoryFolder());
    EXPECT_STREQ("$(AppData)Pellwick", GetHistoryFolder());
    // The log folder's setter is named apart from the log's own SetLogFolder.
    SetLogFolderSetting("$(ExePath)");
    EXPECT_STREQ("$(ExePath)", GetLogFolder());
    SetEDSF(0x300);
    FreeConfigStrings();
    EXPECT_STREQ("", GetHistoryFolder());
    EXPECT_EQ(0x300u, GetEDSF());
}

// A worker thread reads texts (the log folder) while the GUI thread sets them: a text it
// was handed stays readable after any number of Sets, until FreeConfigStrings.
TEST_F(ConfigRecordTest, AHandedOutTextOutlivesLaterSets)
{
    SetLogFolderSetting("C:\\first");
    const char* first = GetLogFolder();
    for (int i = 0; i < 50; ++i) {
        std::string text(64 + i, static_cast<char>('a' + i % 26));
        SetLogFolderSetting(text.c_str());
        // Freed memory would be reused for these copies of the same size.
        SetPostFolder(text.c_str());
    }
    EXPECT_STREQ("C:\\first", first);
    const char* now = GetLogFolder();
    SetLogFolderSetting(now);   // an equal text keeps its copy
    EXPECT_EQ(now, GetLogFolder());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const char* t = GetLogFolder();
            size_t n = std::strlen(t);
            if (n < 3 || (t[0] != 'C' && t[0] != 'D')) ++bad;
        }
    });
    for (int i = 0; i < 20000; ++i)
        SetLogFolderSetting(i % 2 ? "C:\\one" : "D:\\two");
    stop = true;
    reader.join();
    EXPECT_EQ(0, bad.load());
}

TEST_F(ConfigRecordTest, BuiltInValues)
{
    FreeConfigStrings();
    SetNewsgroupMaskType(7);
    SetConfigDefaults();
    EXPECT_EQ(4u, GetDLConnections());
    EXPECT_EQ(56u, GetThrottleValue());
    EXPECT_EQ(0u, GetOverwriteOption());
    EXPECT_EQ(60u, GetServerTimeout());
    EXPECT_STREQ("119", GetNewsPort());
    EXPECT_STREQ("*.*", GetSearchString());
    EXPECT_STREQ("\"Make Money Fast!\"", GetFilterString());
    EXPECT_STREQ("c:\\Program Files\\Pellwick", GetInstallPath());
    EXPECT_STREQ("default.lst", GetLastGroupList());
    EXPECT_EQ(7u, GetNewsgroupMaskType());   // SetConfigDefaults leaves the filter values
    EXPECT_STREQ("", GetGFilenameFilter());
    SetDefaultFilters();
    EXPECT_EQ(2u, GetNewsgroupMaskType());
    EXPECT_STREQ(".exe, .scr, .pif, .bat", GetGFilenameFilter());
    EXPECT_STREQ("binaries | picture", GetNewsgroupSearchMask());
    EXPECT_STREQ("alt.binaries*", GetNewsgroupWildmatMask());
    EXPECT_EQ(nullptr, gConfig.HistoryFolder);   // no default routine touches the folders
}

TEST_F(ConfigRecordTest, DumpShowsEveryField)
{
    FreeConfigStrings();
    std::string dump = ConfigDump();
    size_t lines = 0;
    for (char c : dump)
        lines += c == '\n';
    EXPECT_EQ(178u, lines);
    SetPicWndX(0x80000000u);
    EXPECT_NE(std::string::npos, ConfigDump().find("PicWndX=2147483648\n"));
    EXPECT_NE(std::string::npos, ConfigDump().find("SoundOpen=<none>\n"));
}

TEST(NullToEmpty, NullAndText)
{
    EXPECT_STREQ("", NullToEmpty(nullptr));
    EXPECT_STREQ("x", NullToEmpty("x"));
    char* field = nullptr;
    StrAssignCopy(&field, "abc");
    EXPECT_STREQ("abc", field);
    StrAssignCopy(&field, field);
    EXPECT_STREQ("abc", field);
    StrAssignCopy(&field, nullptr);
    EXPECT_EQ(nullptr, field);
}

// A replaced text stays readable for whoever still holds it; a replaced clear password is
// wiped there instead of lying in memory until the end of the run. Other texts keep theirs.
TEST(StrAssignCopy, AReplacedClearPasswordIsWipedOtherTextsStay)
{
    struct Case {
        const char* (*get)();
        void (*set)(const char*);
        bool wiped;
    } cases[] = {
        {GetPassword, SetPassword, true},
        {GetDialPassword, SetDialPassword, true},
        {GetSQLPassword, SetSQLPassword, true},
        {GetUsername, SetUsername, false},
    };
    for (const Case& c : cases) {
        c.set("first-value-of-the-field");
        const char* old = c.get();
        c.set("second");
        EXPECT_STREQ(c.get(), "second");
        if (c.wiped)
            EXPECT_EQ(std::string(old, 24), std::string(24, '\0'));
        else
            EXPECT_STREQ(old, "first-value-of-the-field");
        c.set("");
    }
}

} // namespace
