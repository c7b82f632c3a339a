// Queue files (".pwq") of every version, built byte by byte, and NZB import from files
// written here, hostile ones among them.
#include <gtest/gtest.h>

#include "engine/DownloadQueue.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "headers/MasterList.h"
#include "headers/MsgIdManager.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace {

// The hook is a plain function with no context argument, so what it saw is kept in globals. SetUp
// resets the counter but not the two texts, which hold the last box shown.
std::string g_BoxText, g_BoxCaption;
int g_Boxes = 0;
// Stands in for the message box and answers OK at once, so no test waits for a user. A null text
// or caption is stored as an empty string, because building a std::string from null is undefined.
int Box(HWND, const char* text, const char* caption, UINT)
{
    ++g_Boxes;
    g_BoxText = text ? text : "";
    g_BoxCaption = caption ? caption : "";
    return IDOK;
}

// Gives the tests a folder for queue and NZB files, a separate one for the logs, and a list of two
// groups. Group names used below that are not among these two, such as "alt.nope", are unknown to
// the list on purpose.
class QueueFile : public testing::Test {
protected:
    void SetUp() override
    {
        SetLogFolder(logs.Path().c_str());
        // The hook is process wide, so the one it replaces is kept and put back in TearDown.
        previous = SetMessageBoxHook(&Box);
        g_Boxes = 0;
        // Keeps the message-id history from dropping segments, so that the NZB tests can count on
        // what they wrote. HistorySkipsSegmentsUnlessWanted turns it on for itself.
        SetMsgIdSkip(0);
        groups.Add(new CGroup("alt.binaries.test", ArticleNumber(1), "", "", "", ""));
        groups.Add(new CGroup("alt.other", ArticleNumber(1), "", "", "", ""));
    }
    void TearDown() override { SetMessageBoxHook(previous); }
    // Returns the full path so that the call can stand inside a Load or LoadNZB. A failed write is
    // recorded but does not stop the test here.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string p = dir / name;
        EXPECT_TRUE(pwtest::WriteFileBytes(p, bytes));
        return p;
    }
    std::string ErrorLog()
    {
        std::string text;
        pwtest::ReadFileBytes(logs / "errorlog.txt", text);
        return text;
    }
    // Copies the text out of the queue. The index is used unchecked, so callers assert the count
    // first.
    std::string Subject(const CDownloadQueue& q, int i) { return q.GetArticleInfo(i)->subject.c_str(); }

    pwtest::TempDir dir, logs;
    CGroupList groups;
    PWMessageBoxHook previous = nullptr;
};

TEST_F(QueueFile, EveryVersionReads)
{
    // A file is a signature line, a version line and then records of one field per line. Versions
    // 0 and 1 have group, article number, subject and purpose; 2 adds the age, 3 the xover field,
    // 4 a flag for additional data, and 5 a folder line that follows when the flag is 1. A refused
    // file may still leave items: the count is that of the records read before the error. Text of
    // 1024 characters for a group, 2048 for a subject or 128 for an article number is already too
    // long.
    struct Case {
        std::string bytes;
        bool ok;
        int count;
        const char* logged;
    } cases[] = {
        {"[PellwickQueue] extra\r\n0\r\nalt.binaries.test\r\n12\r\nfile (1/2)\r\n2\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n1\r\nalt.binaries.test\r\n-1\r\nid@x!alt.binaries.test!f(1/1)\r\n0\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n2\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n77\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n3\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n77\r\n1\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n4\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n77\r\n1\r\n2\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n77\r\n1\r\n1\r\nC:\\dl\r\n", true, 1, nullptr},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\nabc\r\ns\r\n0\r\n0\r\n0\r\n0\r\n", true, 1, nullptr},
        {"[PellwickQ\r\n5\r\n", false, 0, "Queue must begin with"},
        {"", false, 0, "Failed to read signature."},
        {"[PellwickQueue]\r\nfive\r\n", false, 0, "Failed to read version."},
        {"[PellwickQueue]\r\n6\r\n", false, 0, "Try upgrading Pellwick."},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n0\r\n0\r\n0\r\nalt.binaries.test\r\n13\r\n",
         false, 1, "Failed to read subject."},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n12\r\ns\r\n0\r\n0\r\n0\r\n0\r\nalt.nope\r\n13\r\ns\r\n0\r\n0\r\n0\r\n0\r\n",
         false, 1, "Group doesn't exist."},
        {"[PellwickQueue]\r\n5\r\n" + std::string(1024, 'g') + "\r\n", false, 0, "Newsgroup name too long."},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n12\r\n" + std::string(2048, 's') + "\r\n", false, 0,
         "Subject too long."},
        {"[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n" + std::string(128, '1') + "\r\n", false, 0,
         "Failed to read article."},
    };
    int n = 0;
    // A new queue and a new file name per case: counts start at zero, and a damaged file that was
    // moved aside cannot affect the next case.
    for (const Case& c : cases) {
        CDownloadQueue q;
        std::string path = Write("v" + std::to_string(n++) + ".pwq", c.bytes);
        EXPECT_EQ(q.Load(&groups, path.c_str()), c.ok) << c.bytes.substr(0, 40);
        EXPECT_EQ(q.GetCount(), c.count) << c.bytes.substr(0, 40);
        if (c.logged) {
            // The log is not cleared between cases, so the search covers earlier messages too. It
            // proves something because the expected texts in the table all differ; a new case
            // needs a text of its own.
            EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << c.logged;
        }
    }
}

// A damaged record ends the load with an error, and the file is moved aside: the user's
// next save writes the items that were read, and the rest is still in the moved file.
TEST_F(QueueFile, DamagedRecordKeepsTheFileAside)
{
    // Two complete version 5 records of seven lines. They are used before and after the damage to
    // show which side of it gets loaded.
    const std::string good = "alt.binaries.test\r\n12\r\ns1\r\n0\r\n0\r\n0\r\n0\r\n"
                             "alt.binaries.test\r\n13\r\ns2\r\n0\r\n0\r\n0\r\n0\r\n";
    // The third record has "bad" where the purpose number belongs. Loading stops there, so the
    // count is 2 and not 4, although two sound records follow.
    const std::string bytes = "[PellwickQueue]\r\n5\r\n" + good + "alt.binaries.test\r\n14\r\ns3\r\nbad\r\n" + good;
    std::string path = Write("q.pwq", bytes);
    CDownloadQueue q;
    // Load gets an explicit path, but Save takes none: folder and name must be set for it to write
    // to the same file.
    q.SetFolder(dir.Path().c_str());
    q.SetFileName("q.pwq");
    EXPECT_FALSE(q.Load(&groups, path.c_str()));
    EXPECT_EQ(q.GetCount(), 2);
    std::string aside;
    // The file moved aside gets "(1)" before its extension and must hold the original bytes,
    // damage included.
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "q(1).pwq", aside));
    EXPECT_EQ(aside, bytes);
    EXPECT_NE(ErrorLog().find("q(1).pwq"), std::string::npos);
    ASSERT_TRUE(q.Save());
    // Read again after the save, to show that saving wrote a new q.pwq and left the moved file
    // alone.
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "q(1).pwq", aside));
    EXPECT_EQ(aside, bytes);
    CDownloadQueue r;
    // The saved file loads without an error: it holds the two items that were read and none of the
    // damage.
    EXPECT_TRUE(r.Load(&groups, path.c_str()));
    EXPECT_EQ(r.GetCount(), 2);

    // A record of a group the list does not have: the records after it still load, and
    // the file is kept aside whole.
    const std::string lost = "[PellwickQueue]\r\n5\r\nalt.nope\r\n12\r\nlost\r\n0\r\n0\r\n0\r\n0\r\n" + good;
    // No folder or file name is set on this queue, so the name of the moved file has to come from
    // the path given to Load.
    std::string other = Write("g.pwq", lost);
    CDownloadQueue g;
    EXPECT_FALSE(g.Load(&groups, other.c_str()));
    // An unknown group costs its own record and no other, unlike a malformed field. Load still
    // returns false, as an item was lost.
    EXPECT_EQ(g.GetCount(), 2);
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "g(1).pwq", aside));
    EXPECT_EQ(aside, lost);
}

// A damaged file that could not be moved aside when it was loaded (another program held
// it) is not replaced by the next save: the items after the damage are only in that file.
TEST_F(QueueFile, DamagedFileThatCouldNotBeMovedIsNotSavedOver)
{
    const std::string bytes = "[PellwickQueue]\r\n5\r\nalt.binaries.test\r\n12\r\ns1\r\n0\r\n0\r\n0\r\n0\r\n"
                              "alt.binaries.test\r\n14\r\ns3\r\nbad\r\n"
                              "alt.binaries.test\r\n13\r\ns2\r\n0\r\n0\r\n0\r\n0\r\n";
    const std::string path = Write("held.pwq", bytes);
    CDownloadQueue q;
    q.SetFolder(dir.Path().c_str());
    q.SetFileName("held.pwq");
    // Open for reading without delete sharing: the file can be read but not renamed.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The load itself can read the file, as the handle shares reading; it fails for the damaged
    // second record. Only s1 is queued, because s2 comes after the damage.
    EXPECT_FALSE(q.Load(&groups, path.c_str()));
    CloseHandle(held);
    EXPECT_EQ(q.GetCount(), 1);
    // Checks that the move really failed during the load. Without this the save below would prove
    // nothing about trying again.
    ASSERT_EQ(GetFileAttributesA((dir / "held(1).pwq").c_str()), INVALID_FILE_ATTRIBUTES);
    // Let go of now, the file goes aside before the save writes the items that were read.
    ASSERT_TRUE(q.Save());
    std::string aside;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "held(1).pwq", aside));
    EXPECT_EQ(aside, bytes);
    CDownloadQueue r;
    EXPECT_TRUE(r.Load(&groups, path.c_str()));
    // The new held.pwq contains s1 alone; s2 is found in held(1).pwq, which was compared byte for
    // byte above.
    EXPECT_EQ(r.GetCount(), 1);

    // Still held at the save: nothing is written over it.
    const std::string again = Write("held.pwq", bytes);
    CDownloadQueue s;
    s.SetFolder(dir.Path().c_str());
    s.SetFileName("held.pwq");
    held = CreateFileA(again.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // This time the handle stays open across both calls, so the move fails at the load and again
    // at the save. Save then has to return false and leave the file as it is, since it is the sole
    // copy of the damaged content for this queue.
    EXPECT_FALSE(s.Load(&groups, again.c_str()));
    EXPECT_FALSE(s.Save());
    CloseHandle(held);
    std::string still;
    ASSERT_TRUE(pwtest::ReadFileBytes(again, still));
    EXPECT_EQ(still, bytes);
}

TEST_F(QueueFile, FieldsOfEachVersion)
{
    CDownloadQueue q;
    // An article number of -1 marks an item that is found by message-id: it reads back as
    // ArticleNumber::Max(), and its subject line is a key of id, group and subject parted by "!".
    // Such an item has no group pointer, even though the record names a group of the list. The
    // second record is an ordinary numbered article.
    std::string v1 = Write("a.pwq", "[PellwickQueue]\r\n1\r\nalt.binaries.test\r\n-1\r\nid%x@y!alt.bin!f(1/1)\r\n3\r\n"
                                    "alt.binaries.test\r\n9\r\nname (2/5)\r\n0\r\n");
    ASSERT_TRUE(q.Load(&groups, v1.c_str()));
    ASSERT_EQ(q.GetCount(), 2);
    EXPECT_EQ(q.GetArticleNumber(0), ArticleNumber::Max());
    EXPECT_EQ(q.GetGroup(0), nullptr);
    EXPECT_EQ(q.GetPurpose(0), 3);
    // A key written before ids were escaped keeps its id.
    std::string id;
    ASSERT_TRUE(SplitArticleKey(Subject(q, 0).c_str(), &id, nullptr, nullptr));
    // "%x@" is no valid escape, so the percent sign has to be taken as it stands and not dropped
    // or decoded.
    EXPECT_EQ(id, "id%x@y");
    EXPECT_EQ(q.GetGroup(1), groups.Find("alt.binaries.test"));
    // The part number is not a field of the file; it is taken from the "(2/5)" in the subject.
    EXPECT_EQ(q.GetArticleInfo(1)->part, 2u);
    EXPECT_EQ(q.GetState(1), 0);

    CDownloadQueue f;
    // 18446744073709551000 lies just under the unsigned 64-bit limit of 18446744073709551615 and
    // far above the signed one, so a signed parse would lose it. The first record ends with flag
    // 2, which has no folder line after it; the second has flag 1 and a folder containing a blank.
    std::string v5 = Write("b.pwq", "[PellwickQueue]\r\n5\r\nalt.other\r\n18446744073709551000\r\ns\r\n1\r\n42\r\n1\r\n2\r\n"
                                    "alt.other\r\n5\r\nt\r\n0\r\n0\r\n0\r\n1\r\nD:\\x y\r\n");
    ASSERT_TRUE(f.Load(&groups, v5.c_str()));
    ASSERT_EQ(f.GetCount(), 2);
    EXPECT_EQ(f.GetArticleNumber(0), ArticleNumber(18446744073709551000ull));
    EXPECT_EQ(f.GetAge(0), 42);
    EXPECT_EQ(f.GetXover(0), 1);
    ASSERT_NE(f.GetAdditional(0), nullptr);
    // Flag 2 still creates the additional data, with an empty folder. Flag 1 takes the whole next
    // line, blanks included.
    EXPECT_EQ(f.GetAdditional(0)->Folder, "");
    ASSERT_NE(f.GetAdditional(1), nullptr);
    EXPECT_EQ(f.GetAdditional(1)->Folder, "D:\\x y");
}

TEST_F(QueueFile, SaveAndLoadRoundTripKeepsNzbKeysAndFolders)
{
    CDownloadQueue q;
    q.SetFolder(dir.Path().c_str());
    q.SetFileName("round.pwq");
    CArticleInfo nzb;
    // The id contains both "!", which separates the parts of a key, and "%", which starts an
    // escape. Unless the key escapes them, splitting it after the reload would cut the id short or
    // change it.
    std::string key = MakeArticleKey("set.bin", "alt.binaries.test", "file?PART=0:100!ids%@nserv", 2, 3);
    nzb.SetSubject(key.c_str());
    // Set to show that the size is not part of a queue file: after the reload it is -1 and not
    // 500.
    nzb.bytes = 500;
    q.Add(&nzb, nullptr, nullptr, ArticleNumber::Max(), nullptr, 0, 0, 0, false, 6, false);
    CArticleInfo num;
    num.SetSubject("pic.jpg (1/4)");
    // The part deliberately disagrees with the "(1/4)" in the subject. The item's own part number
    // wins, so the subject reads back as "pic.jpg (3/4)".
    num.part = 3;
    CQueueAdditional* extra = new CQueueAdditional("E:\\to");
    // 123456789012 does not fit in 32 bits, so a narrowing anywhere between Add, Save and Load
    // would show.
    q.Add(&num, extra, groups.Find("alt.other"), ArticleNumber(123456789012ull), nullptr, 9, 1, 0, false, 0, false);
    // Drops the reference the test got from new. The folder is saved after this, so the queue has
    // to hold a reference of its own.
    extra->Release();
    ASSERT_TRUE(q.Save());

    CDownloadQueue r;
    r.SetFolder(dir.Path().c_str());
    r.SetFileName("round.pwq");
    // Without a path Load uses the folder and file name set above, as Save does.
    ASSERT_TRUE(r.Load(&groups));
    ASSERT_EQ(r.GetCount(), 2);
    EXPECT_EQ(r.GetArticleNumber(0), ArticleNumber::Max());
    EXPECT_EQ(Subject(r, 0), key);
    EXPECT_EQ(r.GetPurpose(0), 6);
    EXPECT_EQ(r.GetArticleInfo(0)->bytes, -1);
    std::string id;
    ASSERT_TRUE(SplitArticleKey(Subject(r, 0).c_str(), &id, nullptr, nullptr));
    EXPECT_EQ(id, "file?PART=0:100!ids%@nserv");
    EXPECT_EQ(r.GetArticleNumber(1), ArticleNumber(123456789012ull));
    EXPECT_EQ(Subject(r, 1), "pic.jpg (3/4)");
    EXPECT_EQ(r.GetAge(1), 9);
    EXPECT_EQ(r.GetXover(1), 1);
    EXPECT_EQ(r.GetGroup(1), groups.Find("alt.other"));
    ASSERT_NE(r.GetAdditional(1), nullptr);
    EXPECT_EQ(r.GetAdditional(1)->Folder, "E:\\to");
}

TEST_F(QueueFile, SaveThatCannotWriteKeepsTheOldFileAndSaysSo)
{
    CDownloadQueue q;
    // The folder does not exist, so the file cannot be created. Save has to report that through
    // its result.
    q.SetFolder((dir / "missing-folder").c_str());
    q.SetFileName("q.pwq");
    EXPECT_FALSE(q.Save());
    std::string old = Write("held.pwq", "[PellwickQueue]\r\n5\r\n");
    // Keeps the existing file open during the save and lets go before it is read back. The old
    // content must survive, so a save may not empty the file before it knows that it can write.
    pwtest::HeldOpenFile hold(old);
    q.SetFolder(dir.Path().c_str());
    q.SetFileName("held.pwq");
    EXPECT_FALSE(q.Save());
    hold.Release();
    std::string text;
    ASSERT_TRUE(pwtest::ReadFileBytes(old, text));
    EXPECT_EQ(text, "[PellwickQueue]\r\n5\r\n");
}

// An opening as real NZB files have it: a UTF-8 byte order mark, a DOCTYPE naming an outside DTD,
// a default namespace and a head element. The reader has to get past all of these to the file
// elements. The "<" after \xBF also ends that escape; a hex digit in its place would be read as
// part of it.
const char kNzbHead[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
    "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
    " <head><meta type=\"password\">secret</meta></head>\n";

TEST_F(QueueFile, NzbSegmentsBecomeKeyedItems)
{
    // The first file has its segments out of order, one of them twice, and one with no number and
    // a negative size. The second has line breaks around its id and groups that the master list
    // lacks. The third has no segments and must add nothing.
    std::string nzb = std::string(kNzbHead) +
        " <file poster=\"p\" date=\"1\" subject=\"My set - &quot;data.bin&quot; yEnc (1/3)\">\n"
        "  <groups><group>alt.unlisted</group><group>alt.binaries.test</group></groups>\n"
        "  <segments>\n"
        "   <segment bytes=\"300\" number=\"3\">c@x</segment>\n"
        "   <segment bytes=\"100\" number=\"1\">a@x</segment>\n"
        "   <segment bytes=\"100\" number=\"1\">a@x</segment>\n"
        "   <segment bytes=\"-5\">nonumber@x</segment>\n"
        "  </segments>\n"
        " </file>\n"
        " <file subject=\"second\"><groups><group>alt.first</group><group>alt.second</group></groups>\n"
        "  <segments><segment number=\"1\" bytes=\"7\">\n   spaced@x\n  </segment></segments></file>\n"
        " <file subject=\"no segments\"><groups><group>alt.x</group></groups></file>\n"
        "</nzb>\n";
    // The master list decides between a file's groups: "alt.binaries.test" is in it, so it is
    // preferred to "alt.unlisted", which comes first in the NZB.
    std::string masterPath = Write("masterlist.txt", "alt.binaries.test 1 2 y\r\nalt.other\r\n");
    MasterList master;
    ASSERT_TRUE(master.Load(masterPath.c_str()));
    CDownloadQueue q;
    ASSERT_TRUE(q.LoadNZB(Write("a.nzb", nzb).c_str(), &master, 0));
    EXPECT_EQ(g_Boxes, 0) << g_BoxText;
    // Four items from the first file and one from the second. The repeated segment is not merged,
    // and the order is that of the NZB, not of the part numbers.
    ASSERT_EQ(q.GetCount(), 5);
    const std::string set = "My set - \"data.bin\" yEnc (1/3)";
    // A key is id, group and subject with the segment's own counter appended. The "(1/3)" already
    // in the subject stays as plain text, so the last pair of brackets is the one that counts.
    EXPECT_EQ(Subject(q, 0), "c@x!alt.binaries.test!" + set + "(3/3)");
    EXPECT_EQ(Subject(q, 1), "a@x!alt.binaries.test!" + set + "(1/3)");
    EXPECT_EQ(Subject(q, 2), Subject(q, 1));
    // A missing number becomes part 0, and the size of -5 becomes 0; the segment is still queued.
    EXPECT_EQ(Subject(q, 3), "nonumber@x!alt.binaries.test!" + set + "(0/3)");
    // Neither group is in the master list, so the first one named is used. The line breaks and
    // blanks around the id are trimmed.
    EXPECT_EQ(Subject(q, 4), "spaced@x!alt.first!second(1/1)");
    EXPECT_EQ(q.GetArticleInfo(0)->bytes, 300);
    EXPECT_EQ(q.GetArticleInfo(3)->bytes, 0);
    EXPECT_EQ(q.GetArticleNumber(0), ArticleNumber::Max());
    EXPECT_EQ(q.GetGroup(0), nullptr);
    // 300 + 100 + 100 + 0 + 7: the repeated segment counts twice and the negative size adds
    // nothing.
    EXPECT_EQ(q.GetTotalSize(), 507);
    EXPECT_EQ(q.GetArticleInfo(0)->part, 3u);
    EXPECT_EQ(q.GetArticleInfo(0)->total, 3u);
}

TEST_F(QueueFile, HistorySkipsSegmentsUnlessWanted)
{
    SetMsgIdSkip(1);
    SetMsgIdDays(10);
    CMsgId* entry = nullptr;
    ASSERT_TRUE(gMsgIdManager.Add("seen-before@x", &entry));
    // The flag is set on the manager's own entry through the pointer Add returned, which makes the
    // id count as already fetched.
    entry->m_flags |= CMsgId::kFlagBody;
    std::string nzb = "<nzb><file subject=\"s\"><groups><group>alt.g</group></groups><segments>"
                      "<segment number=\"1\" bytes=\"1\">seen-before@x</segment>"
                      "<segment number=\"2\" bytes=\"1\">new@x</segment></segments></file></nzb>";
    std::string path = Write("h.nzb", nzb);
    CDownloadQueue q;
    // With 0 as the last argument the history applies, and the known id is left out. With 2, as
    // below, both segments are queued, and the value becomes the purpose of the items.
    ASSERT_TRUE(q.LoadNZB(path.c_str(), nullptr, 0));
    EXPECT_EQ(q.GetCount(), 1);
    CDownloadQueue w;
    ASSERT_TRUE(w.LoadNZB(path.c_str(), nullptr, 2));
    EXPECT_EQ(w.GetCount(), 2);
    EXPECT_EQ(w.GetPurpose(0), 2);
    SetMsgIdSkip(0);
}

TEST_F(QueueFile, HostileNzbGetsClearErrorsAndLosesNothing)
{
    // Unsafe ids and groups are refused one by one; the good segments stay.
    std::string nzb = "<nzb><file subject=\"..\\..\\C:evil:stream\">"
                      "<groups><group>alt.bad group</group><group>alt.ok</group></groups><segments>"
                      "<segment number=\"1\" bytes=\"1\">good@x</segment>"
                      "<segment number=\"2\" bytes=\"1\">a@x&#13;&#10;QUIT</segment>"
                      "<segment number=\"3\" bytes=\"1\">has space@x</segment>"
                      "<segment number=\"4\" bytes=\"1\"></segment>"
                      "<segment number=\"99999999999999999999\" bytes=\"1\">big@x</segment>"
                      "<segment number=\"5\" bytes=\"99999999999999999999999\">hugebytes@x</segment>"
                      "<segment number=\"6\" bytes=\"1\">" + std::string(2000, 'i') + "@x</segment>"
                      "</segments></file></nzb>";
    CDownloadQueue q;
    ASSERT_TRUE(q.LoadNZB(Write("bad.nzb", nzb).c_str(), nullptr, 0));
    // Left are good@x and hugebytes@x. Refused are the ids with a line break or a blank, the empty
    // id, the overlong id and the segment whose number overflows.
    ASSERT_EQ(q.GetCount(), 2);
    // The subject is kept as text, with its path parts and colons unchanged, and the group with a
    // blank in its name is passed over for the next one.
    EXPECT_EQ(Subject(q, 0), "good@x!alt.ok!..\\..\\C:evil:stream(1/1)");
    // A size that overflows becomes 0 and the segment stays, whereas a number that overflows costs
    // the segment: without the number its place in the file is unknown.
    EXPECT_EQ(q.GetArticleInfo(1)->bytes, 0);
    std::string log = ErrorLog();
    EXPECT_NE(log.find("Group \"alt.bad group\""), std::string::npos);
    EXPECT_NE(log.find("message-id \"a@x"), std::string::npos);
    EXPECT_NE(log.find("Segment number \"99999999999999999999\""), std::string::npos);

    // Nesting past the parser's limit, broken XML and a missing file: one message box each.
    std::string deep = "<nzb>";
    for (int i = 0; i < 5000; ++i) deep += "<file>";
    CDownloadQueue d;
    EXPECT_FALSE(d.LoadNZB(Write("deep.nzb", deep).c_str(), nullptr, 0));
    EXPECT_EQ(g_BoxCaption, " Pellwick - XML parser error");
    EXPECT_NE(g_BoxText.find("\nFailed to load NZB file."), std::string::npos);
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_FALSE(d.LoadNZB((dir / "absent.nzb").c_str(), nullptr, 0));
    // There is no parser position for a file that cannot be opened, so the numbers are 0 and the
    // comment is empty.
    EXPECT_EQ(g_BoxText, "Error #0 at line 0, Position 0\nComment: \nFailed to load NZB file.");
    // Well-formed XML without an nzb root is a separate case with its own text. Box stores a null
    // caption as empty, so the caption check passes for either.
    EXPECT_FALSE(d.LoadNZB(Write("noroot.nzb", "<notnzb/>").c_str(), nullptr, 0));
    EXPECT_EQ(g_BoxText, "nzb Node not found");
    EXPECT_EQ(g_BoxCaption, "");
}

// What the NZB reader queues, a queue file must give back: a key the reader would take for
// a damaged record (a subject of 2048 characters or more) would end the next load there and
// lose every item after it. A long subject is shortened for the whole file instead, keeping
// its beginning and its end; a file is taken or refused whole.
TEST_F(QueueFile, EveryQueuedNzbItemSurvivesSaveAndLoad)
{
    // The first two fillers exceed the limit by themselves. The third makes a subject of 5 + 2020
    // + 22 = 2047 characters, which would fit alone, but "s1@x!alt.g!" and "(1/10)" bring the key
    // to 2064. The limit therefore has to be applied to the finished key and not to the subject.
    struct Case {
        size_t length;   // of the subject's filler
        int segments;
    } cases[] = {{2100, 1}, {10240, 2}, {2020, 10}};
    for (const Case& c : cases) {
        // The same ending twice: as the queue should hold it, and escaped for use inside the XML
        // attribute.
        const std::string tail = "\"data.bin\" yEnc (1/" + std::to_string(c.segments) + ")";
        std::string xmlTail = "&quot;data.bin&quot; yEnc (1/" + std::to_string(c.segments) + ")";
        std::string nzb = "<nzb><file subject=\"head " + std::string(c.length, 's') + xmlTail + "\">"
                          "<groups><group>alt.g</group></groups><segments>";
        for (int n = 1; n <= c.segments; ++n)
            nzb += "<segment number=\"" + std::to_string(n) + "\" bytes=\"1\">s" + std::to_string(n) + "@x</segment>";
        nzb += "</segments></file>"
               "<file subject=\"after (1/2)\"><groups><group>alt.g</group></groups><segments>"
               "<segment number=\"1\" bytes=\"1\">a1@x</segment>"
               "<segment number=\"2\" bytes=\"1\">a2@x</segment></segments></file></nzb>";
        CDownloadQueue q;
        q.SetFolder(dir.Path().c_str());
        q.SetFileName("long.pwq");
        ASSERT_TRUE(q.LoadNZB(Write("long.nzb", nzb).c_str(), nullptr, 0)) << g_BoxText;
        // The two items of the file that follows must be there as well; they are what a damaged
        // record would lose.
        ASSERT_EQ(q.GetCount(), c.segments + 2) << c.length;
        std::string kept;
        for (int i = 0; i < c.segments; ++i) {
            const CArticleInfo* a = q.GetArticleInfo(i);
            std::string subject = a->subject.c_str();
            EXPECT_LT(subject.size(), 2048u) << c.length;
            EXPECT_EQ(a->total, static_cast<uint32_t>(c.segments)) << subject.substr(0, 40);
            EXPECT_EQ(a->fileName.c_str(), std::string("data.bin"));
            // One set: every segment keeps the same subject text.
            std::string text = subject.substr(0, subject.rfind('('));
            text = text.substr(text.find('!', text.find('!') + 1) + 1);
            // The first segment's text is the reference for the rest. Ids and counters differ in
            // length from part 9 to part 10, so shortening each key by itself would give different
            // texts.
            if (i == 0)
                kept = text;
            EXPECT_EQ(text, kept);
            EXPECT_EQ(text.compare(0, 5, "head "), 0);
            EXPECT_NE(text.find(tail), std::string::npos);
        }
        ASSERT_TRUE(q.Save());
        CDownloadQueue r;
        r.SetFolder(dir.Path().c_str());
        r.SetFileName("long.pwq");
        // A result of true matters here: it means that no record was taken for damaged.
        ASSERT_TRUE(r.Load(&groups));
        ASSERT_EQ(r.GetCount(), q.GetCount());
        for (int i = 0; i < q.GetCount(); ++i)
            EXPECT_EQ(Subject(r, i), Subject(q, i));
    }
}

// A line break in an NZB subject ("&#10;") would end the article's subject at it, and its
// counter with it: every segment would be a set of its own.
TEST_F(QueueFile, NzbSubjectLineBreaksBecomeBlanks)
{
    // Written as character references on purpose: XML turns a literal line break in an attribute
    // into a blank, but keeps a referenced one. The three characters become three blanks, one for
    // one.
    std::string nzb = "<nzb><file subject=\"first line&#10;&#13;&#9;&quot;data.bin&quot; yEnc (1/2)\">"
                      "<groups><group>alt.g</group></groups><segments>"
                      "<segment number=\"1\" bytes=\"1\">a1@x</segment>"
                      "<segment number=\"2\" bytes=\"1\">a2@x</segment></segments></file></nzb>";
    CDownloadQueue q;
    ASSERT_TRUE(q.LoadNZB(Write("lf.nzb", nzb).c_str(), nullptr, 0));
    ASSERT_EQ(q.GetCount(), 2);
    EXPECT_EQ(Subject(q, 0), "a1@x!alt.g!first line   \"data.bin\" yEnc (1/2)(1/2)");
    EXPECT_EQ(Subject(q, 1), "a2@x!alt.g!first line   \"data.bin\" yEnc (1/2)(2/2)");
    EXPECT_EQ(q.GetArticleInfo(1)->part, 2u);
    EXPECT_EQ(q.GetArticleInfo(1)->total, 2u);
}

} // namespace
