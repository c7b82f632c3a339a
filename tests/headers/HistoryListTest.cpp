/*
 * Exercises the history of file names and time stamps behind gHistoryList: adding and looking up,
 * saving version 4, reading versions 1 to 4, recovery from bad files, expiry, autosave, import and
 * use from two threads. The fixture points gHistoryFilePath into a temporary folder before
 * InitHistoryList loads it, and Reload stands for a restart. The global functions are called
 * without the lock, but a test that links entries by hand holds gHistoryLock while it does.
 * Expected files come from Bytes, so the format is checked apart from the code that writes it.
 */
#include "headers/HistoryList.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/CRC.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace {

// Stamps count steps of 100 nanoseconds, so a minute is 60 x 10,000,000 and a day 1440 of those.
const uint64_t kDay = 864000000000ULL;
const uint64_t kMinute = 600000000ULL;

struct Bytes {
    std::string s;
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // Length, name without a terminator, then the stamp as two 32-bit halves, low half first:
    // 0x01D0000012345678 ends up as 78 56 34 12 00 00 D0 01.
    Bytes& Entry(const std::string& name, uint64_t added)
    {
        U32(static_cast<uint32_t>(name.size()));
        s += name;
        return U32(static_cast<uint32_t>(added)).U32(static_cast<uint32_t>(added >> 32));
    }
};

uint64_t Now()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class HistoryListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogFolder(dir.Path().c_str());
        // Must be set before InitHistoryList, which loads from this path. The folder holds no
        // history file yet, so a test starts with an empty list, not a null one.
        gHistoryFilePath = dir / "pellwk.hst";
        InitHistoryList();
        ASSERT_NE(nullptr, gHistoryList);
    }
    void TearDown() override
    {
        CriticalSectionLock hold(gHistoryLock);
        FreeHistoryList(gHistoryList);
        // Set to null under the same lock, so code that takes the lock next sees no list instead
        // of a freed one.
        gHistoryList = nullptr;
        gHistoryFilePath.clear();
        SetLogFolder("");
    }
    std::string Get(const std::string& name)
    {
        std::string out;
        pwtest::ReadFileBytes(dir / name, out);
        return out;
    }
    bool Exists(const std::string& name) { return GetFileAttributesA((dir / name).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Frees the list without saving, so changes made since the last save are lost and only the
    // file's content comes back.
    void Reload()
    {
        CriticalSectionLock hold(gHistoryLock);
        FreeHistoryList(gHistoryList);
        gHistoryList = nullptr;
        InitHistoryList();
    }
    // Names in list order, which tests use to check sorting and which entries survived.
    std::vector<std::string> Names()
    {
        std::vector<HistoryItem> items;
        GetHistoryItems(items);
        std::vector<std::string> out;
        for (const HistoryItem& i : items)
            out.push_back(i.name);
        return out;
    }

    pwtest::TempDir dir;
};

TEST_F(HistoryListTest, AddRulesAndCaseInsensitiveLookup)
{
    EXPECT_EQ(1, AddTimeStampedFileToGlobalHistoryList("report.pdf", false));
    EXPECT_TRUE(FindInGlobalHistoryList("REPORT.PDF"));
    EXPECT_FALSE(FindInGlobalHistoryList("report.pd"));
    EXPECT_FALSE(FindInGlobalHistoryList(""));
    EXPECT_FALSE(FindInGlobalHistoryList(nullptr));
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList("Report.PDF", false));   // already there
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList("", true));
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList(nullptr, true));
    EXPECT_EQ(1, AddTimeStampedFileToGlobalHistoryList("Report.PDF", true));     // forced: a second one
    EXPECT_EQ(2, GetHistoryCount());
    EXPECT_EQ(1, RemoveDuplicateHistoryEntries());
    EXPECT_EQ(std::vector<std::string>{"Report.PDF"}, Names());   // the last of the run stays

    // Skip numeric names: the part before the last dot made only of digits.
    HistorySettings s;
    ASSERT_TRUE(GetHistorySettings(s));
    s.skipNumeric = true;
    ASSERT_TRUE(SetHistorySettings(s));
    // In "2024.01" the part before the last dot is "2024", so it is skipped; in "12.34.jpg" that
    // part is "12.34", and the dot makes it not numeric. "777" is judged whole, and the empty part
    // of ".nfo" does not count as numeric.
    struct Case {
        const char* name;
        int added;
    } cases[] = {{"12345.jpg", 0}, {"2024.01", 0}, {"777", 0}, {"a123.jpg", 1}, {"12.34.jpg", 1}, {".nfo", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.added, AddTimeStampedFileToGlobalHistoryList(c.name, false)) << c.name;
        EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList("999.rar", true)) << "also when forced";
    }

    // Recording off: lookups find nothing, plain adds are refused, forced adds go in.
    EXPECT_TRUE(EnableHistory(false));
    EXPECT_FALSE(IsHistoryEnabled());
    EXPECT_FALSE(FindInGlobalHistoryList("report.pdf"));
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList("new.bin", false));
    EXPECT_EQ(1, AddTimeStampedFileToGlobalHistoryList("new.bin", true));
    // The result is the state before the call: true when recording was switched off above, false
    // here.
    EXPECT_FALSE(EnableHistory(true));
    EXPECT_TRUE(FindInGlobalHistoryList("NEW.BIN"));

    // One bound for adding and reading: 256 bytes go in and come back, 257 are refused.
    std::string n256(252, 'n'), n257(253, 'n');
    n256 += ".bin";
    n257 += ".bin";
    EXPECT_EQ(1, AddTimeStampedFileToGlobalHistoryList(n256.c_str(), false));
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList(n257.c_str(), true));
    ASSERT_TRUE(SaveHistory());
    Reload();
    EXPECT_TRUE(FindInGlobalHistoryList(n256.c_str()));
    // Report.PDF, a123.jpg, 12.34.jpg, .nfo, new.bin and the 256-byte name.
    EXPECT_EQ(6, GetHistoryCount());
}

TEST_F(HistoryListTest, AlternatingAddAndLookupKeepsTheIndex)
{
    for (int i = 0; i < 2000; ++i) {
        // 7919 and 2000 share no factor, so i * 7919 % 2000 hits each number from 0 to 1999 once,
        // in scattered order: 0, 1919, 1838 and so on. Each add is therefore new, and the names do
        // not arrive sorted.
        std::string name = "file" + std::to_string((i * 7919) % 2000) + ".bin";
        ASSERT_EQ(1, AddTimeStampedFileToGlobalHistoryList(name.c_str(), false));
        ASSERT_TRUE(FindInGlobalHistoryList(name.c_str()));
        ASSERT_TRUE(gHistoryList->indexValid);
    }
    // Every name is found through the index kept up by the adds.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(FindInGlobalHistoryList(("FILE" + std::to_string(i) + ".BIN").c_str())) << i;
    EXPECT_EQ(1, RemoveFromGlobalHistoryList("file5.bin"));
    EXPECT_FALSE(FindInGlobalHistoryList("file5.bin"));
    EXPECT_TRUE(FindInGlobalHistoryList("file6.bin"));
}

TEST_F(HistoryListTest, SavesVersionFourByteForByte)
{
    HistorySettings s;
    s.maxAgeDays = 30;
    s.skipNumeric = true;
    s.disabled = false;
    s.autoSave = true;
    s.autoSaveMinutes = 5;
    ASSERT_TRUE(SetHistorySettings(s));
    {
        // Held to the end of the block, because entries are linked in and changed directly.
        CriticalSectionLock hold(gHistoryLock);
        const char* names[] = {"b.bin", "A.jpg"};
        uint64_t stamps[] = {Now() - 1, 0x01D0000012345678ULL};
        for (int i = 0; i < 2; ++i) {
            HistoryEntry* e = CreateHistoryEntry();
            e->name = new char[std::strlen(names[i]) + 1];
            std::strcpy(e->name, names[i]);
            e->added = stamps[i];
            AppendHistoryEntry(gHistoryList, e);
        }
        // An entry without a name is still saved, with length 0, so the count below is 3.
        HistoryEntry* nameless = CreateHistoryEntry();
        nameless->added = Now() - 2;
        AppendHistoryEntry(gHistoryList, nameless);
        stamps[1] = Now() - 3;
        gHistoryList->head->next->added = stamps[1];
        ASSERT_EQ(1, SaveHistoryList(gHistoryList, gHistoryFilePath.c_str()));
        Bytes expected;
        // Header order: magic, version, count, maximum age, skip numeric, disabled, autosave,
        // autosave minutes.
        expected.U32(0x2ACF853D).U32(4).U32(3).U32(30).U32(1).U32(0).U32(1).U32(5);
        expected.Entry("b.bin", stamps[0]).Entry("A.jpg", stamps[1]).Entry("", nameless->added);
        EXPECT_EQ(expected.s, Get("pellwk.hst"));
    }
    // An empty list: the header alone.
    ClearHistoryEntries();
    {
        CriticalSectionLock hold(gHistoryLock);
        ASSERT_EQ(1, SaveHistoryList(gHistoryList, gHistoryFilePath.c_str()));
    }
    EXPECT_EQ(Bytes().U32(0x2ACF853D).U32(4).U32(0).U32(30).U32(1).U32(0).U32(1).U32(5).s, Get("pellwk.hst"));
}

TEST_F(HistoryListTest, ReadsEveryVersion)
{
    uint64_t t = Now() - kDay;
    // The values expected after loading. A setting the version does not store must come back as
    // its default: off, and 15 minutes for the interval.
    struct Case {
        uint32_t version;
        uint32_t skip, disabled, autoSave, interval;
    } cases[] = {{1, 0, 0, 0, 15}, {2, 1, 0, 0, 15}, {3, 1, 1, 0, 15}, {4, 1, 1, 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b;
        b.U32(0x2ACF853D).U32(c.version).U32(2).U32(20);
        if (c.version >= 2)
            b.U32(c.skip);
        if (c.version >= 3)
            b.U32(c.disabled);
        if (c.version >= 4)
            b.U32(c.autoSave).U32(c.interval);
        // Written in reverse order, so a load that did not sort would show.
        b.Entry("zeta.bin", t).Entry("Alpha.bin", t + 1);
        ASSERT_TRUE(pwtest::WriteFileBytes(gHistoryFilePath, b.s));
        Reload();
        HistorySettings s;
        ASSERT_TRUE(GetHistorySettings(s));
        EXPECT_EQ(20u, s.maxAgeDays);
        EXPECT_EQ(c.skip != 0, s.skipNumeric);
        EXPECT_EQ(c.disabled != 0, s.disabled);
        EXPECT_EQ(c.autoSave != 0, s.autoSave);
        EXPECT_EQ(c.interval, s.autoSaveMinutes);
        EXPECT_EQ((std::vector<std::string>{"Alpha.bin", "zeta.bin"}), Names());   // loaded sorted
        std::vector<HistoryItem> items;
        GetHistoryItems(items);
        EXPECT_EQ(t + 1, items[0].added);
        // Neither loading nor sorting counts as a change that needs saving.
        EXPECT_FALSE(gHistoryList->dirty);
    }
    // Only the magic: an empty history with max age 0.
    ASSERT_TRUE(pwtest::WriteFileBytes(gHistoryFilePath, Bytes().U32(0x2ACF853D).s));
    Reload();
    HistorySettings s;
    ASSERT_TRUE(GetHistorySettings(s));
    EXPECT_EQ(0u, s.maxAgeDays);
    EXPECT_EQ(0, GetHistoryCount());
    // A file that ends after the magic is not treated as damaged, so nothing is set aside.
    EXPECT_FALSE(Exists("pellwk(1).hst"));
}

TEST_F(HistoryListTest, UnreadableFilesAreMovedAside)
{
    uint64_t t = Now();
    std::string longName(257, 'x');
    // kept is the number of entries that survive. Reading stops at the first bad spot: with a
    // count of 3 and a 257-byte second name only "a.bin" is kept, and "c.bin" behind it is lost. A
    // count that is too small is damage as well: with a count of 1 and two records, one is kept
    // and the bytes left over give it away.
    struct Case {
        const char* what;
        std::string bytes;
        const char* logLine;
        int kept;
    } cases[] = {
        {"foreign magic", Bytes().U32(0x11111111).U32(4).s, "History file is corrupted.", 0},
        {"newer version", Bytes().U32(0x2ACF853D).U32(5).U32(0).U32(15).s,
         "The History file was created by a newer version. Time to upgrade.", 0},
        {"name of 257 bytes",
         Bytes().U32(0x2ACF853D).U32(1).U32(3).U32(15).Entry("a.bin", t).Entry(longName, t).Entry("c.bin", t).s,
         "is damaged", 1},
        {"cut short", Bytes().U32(0x2ACF853D).U32(1).U32(3).U32(15).Entry("a.bin", t).Entry("b.bin", t).s, "is damaged",
         2},
        {"count below the records", Bytes().U32(0x2ACF853D).U32(1).U32(1).U32(15).Entry("a.bin", t).Entry("b.bin", t).s,
         "is damaged", 1},
        {"negative count", Bytes().U32(0x2ACF853D).U32(1).U32(0xFFFFFFFF).U32(15).Entry("a.bin", t).s, "is damaged", 1},
        {"count 0 with records", Bytes().U32(0x2ACF853D).U32(1).U32(0).U32(15).Entry("a.bin", t).s, "is damaged", 0},
    };
    // The files set aside stay in the folder, so the seventh case ends up as pellwk(7).hst.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        ASSERT_TRUE(pwtest::WriteFileBytes(gHistoryFilePath, c.bytes));
        {
            CriticalSectionLock hold(gHistoryLock);
            FreeHistoryList(gHistoryList);
            gHistoryList = nullptr;
            EXPECT_EQ(DataFileStatus::Damaged, InitHistoryList());
        }
        EXPECT_EQ(c.kept, GetHistoryCount());
        std::string aside = "pellwk(" + std::to_string(n) + ").hst";
        EXPECT_EQ(c.bytes, Get(aside));
        std::string log = Get("errorlog.txt");
        EXPECT_NE(std::string::npos, log.find(c.logLine));
        EXPECT_NE(std::string::npos, log.find(aside));
        // Moved, not copied: the path is free for the save that follows.
        EXPECT_FALSE(Exists("pellwk.hst"));
        // What was read is saved in its place.
        ASSERT_TRUE(SaveHistory());
        Reload();
        EXPECT_EQ(c.kept, GetHistoryCount());
        DeleteFileA(gHistoryFilePath.c_str());
    }
}

// Locked by another program (share mode 0), the file is not "no history": nothing may
// replace it, neither a save nor the periodic one, and it is intact once released.
TEST_F(HistoryListTest, AFileHeldOpenIsNeverSavedOver)
{
    uint64_t t = Now();
    // A good version 4 file with autosave on at one minute, so only the lock can keep it from
    // being read.
    std::string bytes = Bytes().U32(0x2ACF853D).U32(4).U32(1).U32(15).U32(0).U32(0).U32(1).U32(1).Entry("a.bin", t).s;
    ASSERT_TRUE(pwtest::WriteFileBytes(gHistoryFilePath, bytes));
    pwtest::HeldOpenFile held(gHistoryFilePath);
    ASSERT_TRUE(held.IsHeld());
    DataFileStatus status = DataFileStatus::Read;
    {
        CriticalSectionLock hold(gHistoryLock);
        FreeHistoryList(gHistoryList);
        gHistoryList = nullptr;
        status = InitHistoryList();
    }
    EXPECT_EQ(DataFileStatus::Unreadable, status);
    EXPECT_EQ(0, GetHistoryCount());
    EXPECT_NE(std::string::npos, Get("errorlog.txt").find("exists but cannot be read"));
    // Released before the saves: they must be refused because the load failed, not because the
    // file is still locked.
    held.Release();
    ASSERT_EQ(1, AddTimeStampedFileToGlobalHistoryList("new.bin", false));
    EXPECT_FALSE(SaveHistory());
    HistorySettings s;
    GetHistorySettings(s);
    s.autoSave = true;
    s.autoSaveMinutes = 1;
    SetHistorySettings(s);
    // Two minutes past the last save with an interval of one, so an autosave is due.
    AutoSaveHistoryAt(gHistoryList->lastSave + 2 * kMinute);
    // Closing is one more occasion to write; the comparison below covers it together with the two
    // saves above.
    CloseHistory();
    EXPECT_EQ(bytes, Get("pellwk.hst"));
    EXPECT_FALSE(Exists("pellwk(1).hst"));

    // Only a missing file (or folder) means an empty history that may be written.
    DataFileStatus missing = DataFileStatus::Read;
    HistoryList* none = LoadHistoryList((dir / "no such folder\\pellwk.hst").c_str(), true, &missing);
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(DataFileStatus::Absent, missing);
    gHistoryFilePath = dir / "other.hst";
    EXPECT_EQ(DataFileStatus::Absent, InitHistoryList());
    ASSERT_EQ(1, AddTimeStampedFileToGlobalHistoryList("new.bin", false));
    EXPECT_TRUE(SaveHistory());
    EXPECT_TRUE(Exists("other.hst"));
}

TEST_F(HistoryListTest, ExpiryAndAutosave)
{
    uint64_t now = Now();
    {
        CriticalSectionLock hold(gHistoryLock);
        const uint64_t stamps[] = {now, now - 2 * kDay, now - 20 * kDay, now + 40 * kDay};
        const char* names[] = {"today", "twodays", "old", "future"};
        for (int i = 0; i < 4; ++i) {
            HistoryEntry* e = CreateHistoryEntry();
            e->name = new char[16];
            std::strcpy(e->name, names[i]);
            e->added = stamps[i];
            AppendHistoryEntry(gHistoryList, e);
        }
        ExpireHistoryList(gHistoryList, now);   // max age 15: "old" goes, the future stamp is age 0
    }
    EXPECT_EQ((std::vector<std::string>{"today", "twodays", "future"}), Names());
    HistorySettings s;
    GetHistorySettings(s);
    s.maxAgeDays = 2;
    SetHistorySettings(s);
    // ExpireHistory reads the clock itself, so "twodays" is by now at least two days old and
    // reaches the new limit; "future" again counts as age 0.
    ExpireHistory();
    EXPECT_EQ((std::vector<std::string>{"today", "future"}), Names());

    // Autosave every 15 minutes from the list's creation; true when due even if clean.
    s.autoSave = true;
    s.autoSaveMinutes = 15;
    SetHistorySettings(s);
    uint64_t created = gHistoryList->lastSave;
    // One step of 100 nanoseconds too early: not due, and no file is written.
    EXPECT_FALSE(AutoSaveHistoryAt(created + 15 * kMinute - 1));
    EXPECT_FALSE(Exists("pellwk.hst"));
    EXPECT_TRUE(AutoSaveHistoryAt(created + 15 * kMinute));
    EXPECT_TRUE(Exists("pellwk.hst"));
    EXPECT_FALSE(gHistoryList->dirty);
    // The interval now runs from the save at 15 minutes, so only 14 have passed and the next is
    // due at 30.
    EXPECT_FALSE(AutoSaveHistoryAt(created + 29 * kMinute));
    EXPECT_TRUE(AutoSaveHistoryAt(created + 30 * kMinute));   // nothing to write, still true
    s.autoSave = false;
    SetHistorySettings(s);
    EXPECT_FALSE(AutoSaveHistoryAt(created + 60 * kMinute));

    // Max age 0 empties the history at the next expiry.
    s.maxAgeDays = 0;
    SetHistorySettings(s);
    ExpireHistory();
    EXPECT_EQ(0, GetHistoryCount());
}

TEST_F(HistoryListTest, AFailedSaveKeepsTheListDirty)
{
    ASSERT_EQ(1, AddTimeStampedFileToGlobalHistoryList("keep.me", false));
    ASSERT_TRUE(SaveHistory());
    std::string saved = Get("pellwk.hst");
    ASSERT_EQ(1, AddTimeStampedFileToGlobalHistoryList("second.bin", false));
    {
        CriticalSectionLock hold(gHistoryLock);
        // A folder that does not exist makes the save fail while the good file stays at the old
        // path.
        gHistoryFilePath = dir / "missing\\pellwk.hst";
    }
    EXPECT_FALSE(SaveHistory());
    // Still dirty, so a later save tries again with the entry that was not written.
    EXPECT_TRUE(gHistoryList->dirty);
    EXPECT_EQ(saved, Get("pellwk.hst"));
    {
        CriticalSectionLock hold(gHistoryLock);
        gHistoryFilePath = dir / "pellwk.hst";
    }
    EXPECT_TRUE(ClearHistory());
    EXPECT_EQ(0, GetHistoryCount());
    CloseHistory();
    EXPECT_EQ(nullptr, gHistoryList);
    // Without a list every global operation does nothing.
    EXPECT_EQ(0, AddTimeStampedFileToGlobalHistoryList("x.bin", true));
    EXPECT_FALSE(FindInGlobalHistoryList("x.bin"));
    EXPECT_FALSE(EnableHistory(true));
    EXPECT_FALSE(AutoSaveHistory());
    EXPECT_FALSE(ClearHistory());
    // Starting at -1 shows that the import sets the count even when it refuses.
    int count = -1, dups = -1;
    EXPECT_FALSE(ImportHistoryFromTextFile("nothing.txt", &count, &dups));
    EXPECT_EQ(0, count);
    InitHistoryList();
}

TEST_F(HistoryListTest, ImportsFromFoldersAndTextFiles)
{
    pwtest::TempDir tree;
    ASSERT_TRUE(CreateDirectoryA((tree / "sub").c_str(), nullptr));
    for (const char* f : {"one.jpg", "two.jpg", "notes.txt", "sub\\three.jpg", "sub\\ONE.JPG"})
        ASSERT_TRUE(pwtest::WriteFileBytes(tree / f, "x"));
    int count = 0, dups = 0;
    ASSERT_TRUE(ImportHistoryFromFolder(tree.Path().c_str(), "*.jpg", &count, &dups, false));
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, dups);
    ASSERT_TRUE(ImportHistoryFromFolder((tree.Path() + "\\").c_str(), "*.jpg", &count, &dups, true));
    // The counts start afresh with each call. Four files match, but one.jpg and two.jpg are known
    // from the first import and ONE.JPG is the same name, so just three.jpg is new.
    EXPECT_EQ(4, count);
    EXPECT_EQ(3, dups);   // one.jpg twice and ONE.JPG, two.jpg twice
    EXPECT_TRUE(FindInGlobalHistoryList("three.jpg"));
    EXPECT_EQ(3, GetHistoryCount());

    std::string text = tree / "names.txt";
    ASSERT_TRUE(pwtest::WriteFileBytes(text, "Here is \"holiday.part1.rar\" yEnc (1/20)\r\n"
                                             "\r\n"
                                             "no file name here\r\n"
                                             "Re: two.jpg\r\n"));
    ASSERT_TRUE(ImportHistoryFromTextFile(text.c_str(), &count, &dups));
    // Only the first and last lines hold a file name, and two.jpg is already in the history; the
    // blank line and the one without a name are passed over.
    EXPECT_EQ(2, count);
    EXPECT_EQ(1, dups);
    EXPECT_TRUE(FindInGlobalHistoryList("holiday.part1.rar"));
    EXPECT_FALSE(ImportHistoryFromTextFile((tree / "absent.txt").c_str(), &count, &dups));
}

// A link inside the tree that leads back up it (a junction) is not followed: the scan
// would otherwise go round until the path grows too long, counting every file again.
TEST_F(HistoryListTest, FolderImportSkipsLinksBackUpTheTree)
{
    pwtest::TempDir tree;
    ASSERT_TRUE(CreateDirectoryA((tree / "sub").c_str(), nullptr));
    for (const char* f : {"one.jpg", "sub\\two.jpg"})
        ASSERT_TRUE(pwtest::WriteFileBytes(tree / f, "x"));
    // Wine 8.0 reports success here but makes no link (and shows Unix links as plain
    // folders): the case can only be run where links really are reparse points.
    BOOL made = CreateSymbolicLinkA((tree / "sub\\loop").c_str(), tree.Path().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    DWORD attributes = GetFileAttributesA((tree / "sub\\loop").c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no directory links on this system";
    int count = 0, dups = 0;
    ASSERT_TRUE(ImportHistoryFromFolder(tree.Path().c_str(), "*.jpg", &count, &dups, true));
    // Once each: following the loop would reach both files again through the link.
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, dups);
    // RemoveDirectory takes away the link and not the folder it leads to, before tree is cleaned
    // up.
    RemoveDirectoryA((tree / "sub\\loop").c_str());
}

TEST_F(HistoryListTest, TwoThreadsShareTheHistory)
{
    // The decoders add and look up on the worker thread while the GUI adds, looks up,
    // expires and saves; every access holds the lock.
    const int perThread = 3000;
    // Holds the worker until the main thread is ready, so the two loops can overlap.
    std::atomic<bool> go{false};
    std::atomic<int> missing{0};
    // The prefixes keep the two sets of names apart, so each add must return 1 and each lookup
    // right after it must succeed. The captures are references, so the thread has to be joined
    // before this test's locals go.
    auto worker = [&](const char* prefix) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < perThread; ++i) {
            std::string name = std::string(prefix) + std::to_string(i) + ".bin";
            if (AddTimeStampedFileToGlobalHistoryList(name.c_str(), false) != 1)
                ++missing;
            if (!FindInGlobalHistoryList(name.c_str()))
                ++missing;
        }
    };
    std::thread decoder(worker, "dec");
    go = true;
    worker("gui");
    // The decoder may still be adding here; expiry must not drop any of the fresh entries, nor a
    // save lose one.
    for (int i = 0; i < 20; ++i) {
        ExpireHistory();
        SaveHistory();
        std::vector<HistoryItem> items;
        GetHistoryItems(items);
    }
    decoder.join();
    EXPECT_EQ(0, missing.load());
    EXPECT_EQ(2 * perThread, GetHistoryCount());
    ASSERT_TRUE(SaveHistory());
    Reload();
    EXPECT_EQ(2 * perThread, GetHistoryCount());
    EXPECT_EQ(0, RemoveDuplicateHistoryEntries());
}

} // namespace

// The bytes of "pellwk.hst" after a long mixed run of adds (forced or not, names differing
// only in case), look-ups, removals, duplicate removal and reloads: the length and CRC-32 of
// every save are those the first version of the history wrote for the same run.
TEST_F(HistoryListTest, MixedRunSavesTheSameBytesAsBefore)
{
    uint32_t seed = 777;
    auto next = [&seed] {
        // Fixed seed and unsigned arithmetic, which wraps modulo 2^32, make the run the same
        // everywhere. The low eight bits are dropped, as they repeat soonest in such a generator.
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Different numbers can give one name: 3 and 3003 both give
    // Holiday.Pictures.00003.Part003.rar, and 5 and 305 both give 5.jpg. So the run can meet
    // repeats, removals that hit and lookups that succeed.
    auto name = [](uint32_t n) {
        char buf[96];
        switch (n % 3) {
        case 0: std::snprintf(buf, sizeof buf, "Holiday.Pictures.%05u.Part%03u.rar", n % 1500, n % 40); break;
        case 1: std::snprintf(buf, sizeof buf, "HOLIDAY.pictures.%05u.part%03u.RAR", n % 1500, n % 40); break;
        default: std::snprintf(buf, sizeof buf, "%u.jpg", n % 300); break;
        }
        return std::string(buf);
    };
    auto steps = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Two draws per step, r for the action and one for the name, whichever branch follows.
            // The removal test comes first, so 44 removes although it is also a multiple of 4.
            // Changing the order or number of draws changes the run and with it the expected
            // values below.
            uint32_t r = next();
            std::string n = name(next() % 4000);
            if (r % 11 == 0)
                RemoveFromGlobalHistoryList(n.c_str());
            else if (r % 4 == 0)
                AddTimeStampedFileToGlobalHistoryList(n.c_str(), true);
            else if (!FindInGlobalHistoryList(n.c_str()))
                AddTimeStampedFileToGlobalHistoryList(n.c_str(), false);
        }
    };
    std::vector<std::pair<size_t, uint32_t>> saves;
    auto save = [&] {
        CriticalSectionLock hold(gHistoryLock);
        // The clock's stamps replaced by the script's, in list order.
        uint64_t stamp = 0x01D9000000000000ULL;
        // Real stamps would make the bytes depend on the clock. The first entry gets the start
        // value plus 12345, the next 12345 more.
        for (HistoryEntry* e = gHistoryList->head; e; e = e->next)
            e->added = (stamp += 12345);
        // A failure here leaves only the lambda; the missing pair then shows in the comparison at
        // the end.
        ASSERT_EQ(1, SaveHistoryList(gHistoryList, gHistoryFilePath.c_str()));
        std::string bytes = Get("pellwk.hst");
        saves.emplace_back(bytes.size(), Crc32Buffer(bytes.data(), bytes.size()));
    };
    steps(5000);
    save();
    Reload();
    steps(5000);
    save();
    EXPECT_GT(RemoveDuplicateHistoryEntries(), 0);
    steps(2000);
    save();
    HistorySettings s;
    GetHistorySettings(s);
    s.skipNumeric = true;
    SetHistorySettings(s);
    Reload();
    steps(3000);
    save();
    // One pair of length and CRC-32 for each save, after 5000, 10000, 12000 and 15000 steps in
    // total.
    const std::vector<std::pair<size_t, uint32_t>> expected = {
        {84796, 0x62CF2F20}, {125263, 0x816B0F29}, {95089, 0x57097A55}, {114203, 0x5B10A511},
    };
    EXPECT_EQ(saves, expected);
}
