/*
 * Checks the move of data files from the old program folder to the new per-user folders. A row
 * pairs a registry value with a file name or pattern: MoveDataFile and CopyDataFile carry the
 * files over and then record the new folder under that value. A recorded value marks the row as
 * done, and a row that failed leaves it unset, so the next start tries again. Most tests call one
 * row on folders inside a temporary directory; the last two run the whole MigrateDataFiles.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/DataFileMigration.h"

namespace {

// True for folders as well as files; the last test uses it on the cache folder.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DataFileMigrationTest : public ::testing::Test {
protected:
    // Only the old folder is created. The new one is left out on purpose, so the functions under
    // test have to make it.
    void SetUp() override
    {
        m_old = m_dir / "program";
        m_new = m_dir / "new";
        CreateDirectoryA(m_old.c_str(), nullptr);
        ASSERT_TRUE(m_hkey.Open(HKEY_CURRENT_USER, m_key.Path().c_str(), KEY_ALL_ACCESS));
    }
    // The file's content is its own name. A name may include a subfolder, which must exist
    // already.
    void Put(const std::string& name) { ASSERT_TRUE(pwtest::WriteFileBytes(m_old + "\\" + name, name)); }

    pwtest::TempDir m_dir;
    pwtest::TestConfigKey m_key;
    Registry m_hkey;
    std::string m_old, m_new;
};

TEST_F(DataFileMigrationTest, MovesAndRecordsTheFolder)
{
    Put("pellwk.hst");
    EXPECT_TRUE(MoveDataFile(m_hkey, "HistoryFolder", "pellwk.hst", m_old.c_str(), m_new.c_str()));
    EXPECT_FALSE(Exists(m_old + "\\pellwk.hst"));
    EXPECT_TRUE(Exists(m_new + "\\pellwk.hst"));
    EXPECT_EQ(m_new, m_key.GetString("HistoryFolder"));
}

// Copying leaves the sources in place and moving removes them. The copy target is two levels deep
// and neither level exists yet, so the missing parent has to be created too.
TEST_F(DataFileMigrationTest, PatternsMoveOrCopyEveryMatch)
{
    Put("a.lst");
    Put("b.lst");
    Put("c.pwq");
    EXPECT_TRUE(CopyDataFile(m_hkey, "GroupListFolder", "*.lst", m_old.c_str(), (m_new + "\\Group Lists").c_str()));
    EXPECT_TRUE(MoveDataFile(m_hkey, "QueueFolder", "*.pwq", m_old.c_str(), m_new.c_str()));
    for (const char* name : {"a.lst", "b.lst"}) {
        EXPECT_TRUE(Exists(m_old + "\\" + name));
        EXPECT_TRUE(Exists(m_new + "\\Group Lists\\" + name));
    }
    EXPECT_FALSE(Exists(m_old + "\\c.pwq"));
    EXPECT_TRUE(Exists(m_new + "\\c.pwq"));
    EXPECT_EQ(m_new + "\\Group Lists", m_key.GetString("GroupListFolder"));
    EXPECT_EQ(m_new, m_key.GetString("QueueFolder"));
}

// No matching file is no failure: the folder is recorded, and files made later go to the new
// place.
TEST_F(DataFileMigrationTest, NothingToMoveStillRecords)
{
    EXPECT_TRUE(MoveDataFile(m_hkey, "TwitsFolder", "twits.txt", m_old.c_str(), m_new.c_str()));
    EXPECT_EQ(m_new, m_key.GetString("TwitsFolder"));
}

// Two reasons to leave a file where it is. A value already set means the folder was chosen before,
// so nothing is moved. A file of that name at the destination is not overwritten, and the value
// then stays unset. Both cases return true, so the result alone does not tell that a file was
// moved.
TEST_F(DataFileMigrationTest, SetValueOrFileAtDestinationLeavesAlone)
{
    Put("pellwk.xml");
    m_key.SetString("XMLFolder", "C:\\mine");
    EXPECT_TRUE(MoveDataFile(m_hkey, "XMLFolder", "pellwk.xml", m_old.c_str(), m_new.c_str()));
    EXPECT_TRUE(Exists(m_old + "\\pellwk.xml"));
    EXPECT_EQ("C:\\mine", m_key.GetString("XMLFolder"));

    Put("pellwk.sch");
    CreateDirectoryA(m_new.c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(m_new + "\\pellwk.sch", "newer"));
    EXPECT_TRUE(MoveDataFile(m_hkey, "ScheduleFolder", "pellwk.sch", m_old.c_str(), m_new.c_str()));
    EXPECT_TRUE(Exists(m_old + "\\pellwk.sch"));
    std::string text;
    pwtest::ReadFileBytes(m_new + "\\pellwk.sch", text);
    EXPECT_EQ("newer", text);
    EXPECT_FALSE(m_key.Has("ScheduleFolder"));
}

TEST_F(DataFileMigrationTest, LockedFileKeepsTheValueUnset)
{
    Put("pellwk.mdx");
    std::string path = m_old + "\\pellwk.mdx";
    // Share mode 0 keeps others from opening the file, so it can be neither moved nor copied.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_FALSE(MoveDataFile(m_hkey, "MessageIdFolder", "pellwk.mdx", m_old.c_str(), m_new.c_str()));
    EXPECT_TRUE(Exists(path));
    // Were the value recorded now, the next start would take the row as done and the file would
    // stay behind.
    EXPECT_FALSE(m_key.Has("MessageIdFolder"));
    CloseHandle(h);
    // The next start moves it.
    EXPECT_TRUE(MoveDataFile(m_hkey, "MessageIdFolder", "pellwk.mdx", m_old.c_str(), m_new.c_str()));
    EXPECT_TRUE(Exists(m_new + "\\pellwk.mdx"));
    EXPECT_EQ(m_new, m_key.GetString("MessageIdFolder"));
}

// A pattern row is done only when every matching file arrived: one copied group list
// must not count for the one that was held open.
TEST_F(DataFileMigrationTest, PatternRowWaitsForEveryFile)
{
    Put("a.lst");
    Put("b.lst");
    Put("c.lst");
    std::string lists = m_new + "\\Group Lists";
    {
        // The file is held only within this block, so the second copy below finds it free.
        pwtest::HeldOpenFile held(m_old + "\\b.lst");
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(CopyDataFile(m_hkey, "GroupListFolder", "*.lst", m_old.c_str(), lists.c_str()));
    }
    EXPECT_FALSE(Exists(lists + "\\b.lst"));
    // The value depends on the whole pattern: with b.lst missing, a.lst and c.lst are not enough.
    EXPECT_FALSE(m_key.Has("GroupListFolder"));
    for (const char* name : {"a.lst", "b.lst", "c.lst"})
        EXPECT_TRUE(Exists(m_old + "\\" + name)) << name;
    // The next start carries the rest, and a list already in the new folder stays as it is.
    ASSERT_TRUE(pwtest::WriteFileBytes(lists + "\\a.lst", "edited"));
    EXPECT_TRUE(CopyDataFile(m_hkey, "GroupListFolder", "*.lst", m_old.c_str(), lists.c_str()));
    EXPECT_TRUE(Exists(lists + "\\b.lst"));
    std::string text;
    pwtest::ReadFileBytes(lists + "\\a.lst", text);
    // The source a.lst contains its own name as text, so edited shows that the second run did not
    // copy over it.
    EXPECT_EQ("edited", text);
    // Unlike the single file above, a list already present does not keep this row from being
    // recorded.
    EXPECT_EQ(lists, m_key.GetString("GroupListFolder"));
}

// With no value set in the key, a run records the default folders. They are stored with their
// macros unexpanded, so the comparison is with the text and not with a real path.
TEST_F(DataFileMigrationTest, FreshInstallSetsEveryFolderValue)
{
    MigrateDataFiles();
    struct Row { const char* name; const char* folder; } rows[] = {
        {"HistoryFolder", "$(AppData)Pellwick"}, {"MessageIdFolder", "$(AppData)Pellwick"},
        {"SplashFolder", "$(AppData)Pellwick"}, {"PWNetFolder", "$(MyDocuments)Pellwick"},
        {"FoldersFolder", "$(MyDocuments)Pellwick"}, {"ScheduleFolder", "$(MyDocuments)Pellwick"},
        {"TwitsFolder", "$(MyDocuments)Pellwick"}, {"GroupListFolder", "$(MyDocuments)Pellwick\\Group Lists"},
        {"QueueFolder", "$(MyDocuments)Pellwick"}, {"CacheFolder", "$(LocalAppData)Pellwick\\Cache"},
        {"MasterListFolder", "$(LocalAppData)Pellwick"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.folder, m_key.GetString(r.name)) << r.name;
    // A second start changes nothing.
    m_key.SetString("HistoryFolder", "kept");
    // HistoryFolder has a value now, so its row is skipped and the changed text survives.
    MigrateDataFiles();
    EXPECT_EQ("kept", m_key.GetString("HistoryFolder"));
}

TEST_F(DataFileMigrationTest, UpdateFromTheProgramFolder)
{
    // The program folder of an old version, with its data files and header cache.
    std::string savedOverride = gExePathOverride;
    // The override makes the temporary folder pass for the program folder, and its closing
    // backslash lets file names be appended directly.
    gExePathOverride = m_old + "\\";
    for (const char* name : {"pellwk.hst", "pellwk.mdx", "pellwk.sch", "g1.lst", "masterlist.txt"})
        Put(name);
    // Put does not create folders, so Cache has to exist before the next line.
    CreateDirectoryA((m_old + "\\Cache").c_str(), nullptr);
    Put("Cache\\news!!alt.test.txt");
    struct Moved { const char* folder; const char* name; bool copied; } moved[] = {
        {"$(AppData)Pellwick", "pellwk.hst", false},
        {"$(AppData)Pellwick", "pellwk.mdx", false},
        {"$(MyDocuments)Pellwick", "pellwk.sch", false},
        {"$(MyDocuments)Pellwick\\Group Lists", "g1.lst", true},
        {"$(LocalAppData)Pellwick", "masterlist.txt", true},
        {"$(LocalAppData)Pellwick\\Cache", "news!!alt.test.txt", false},
    };
    // The targets are the real folders of the user running the test, outside m_dir. A file already
    // there would be left alone by the migration and spoil the result, so the test stops first.
    for (const Moved& m : moved)
        ASSERT_FALSE(Exists(ExpandPathMacros(m.folder) + "\\" + m.name)) << "left over from an earlier run";
    MigrateDataFiles();
    // A global, so it is put back before the checks begin.
    gExePathOverride = savedOverride;
    for (const Moved& m : moved) {
        std::string at = ExpandPathMacros(m.folder) + "\\" + m.name;
        EXPECT_TRUE(Exists(at)) << at;
        // The temporary folder's cleanup does not reach these files; left here, they would stop
        // the next run at the check above.
        DeleteFileA(at.c_str());
    }
    EXPECT_FALSE(Exists(m_old + "\\pellwk.hst"));
    // Group lists and the master list are copied, so the old folder keeps them, while the history
    // file is gone from it.
    EXPECT_TRUE(Exists(m_old + "\\g1.lst"));
    EXPECT_TRUE(Exists(m_old + "\\masterlist.txt"));
    EXPECT_FALSE(Exists(m_old + "\\Cache"));   // the emptied old cache folder is gone
    EXPECT_EQ("$(AppData)Pellwick", m_key.GetString("HistoryFolder"));
}

} // namespace
