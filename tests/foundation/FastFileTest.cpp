/*
 * Checks CFastFile and DeleteOldFiles against real files: reading by line, piece and byte,
 * seeking, unshared opening, renaming and removal by age. The fixture writes raw bytes into a
 * temporary folder, and the tests open them through a CFastFile whose constructor argument is the
 * buffer size, often tiny so that a line spans several refills. Expected lines include their LF,
 * which tells an empty line from the end of the file. OpenStored, Rename and Delete act on the
 * folder and name stored beforehand.
 */
#include "foundation/FastFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

class FastFileTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir / name;
        // EXPECT, not ASSERT: the ASSERT macros return without a value, which does not compile in
        // a function that returns a string.
        EXPECT_TRUE(pwtest::WriteFileBytes(path, bytes));
        return path;
    }
    std::vector<std::string> AllLines(const std::string& path, uint32_t bufferSize)
    {
        CFastFile f(bufferSize);
        EXPECT_TRUE(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
        std::vector<std::string> lines;
        std::string line;
        while (f.ReadLine(line))
            lines.push_back(line);
        return lines;
    }

    pwtest::TempDir dir;
};

bool SetAgeHours(const std::string& path, int hours)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The halves are joined into one 64-bit number so that the subtraction can borrow from the
    // high half.
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns ticks, 36,000,000,000 to the hour, so 25 hours take off
    // 900,000,000,000.
    t.QuadPart -= static_cast<uint64_t>(hours) * 36000000000ull;
    FILETIME ft;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    // The null pointers leave the creation and last access times alone; only the last write time
    // moves back.
    const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != FALSE;
    CloseHandle(h);
    return ok;
}

// True for folders as well as files, which the check on sub.txt in DeleteOldFiles needs.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST_F(FastFileTest, LinesOfAnyLengthKeepTheirEnds)
{
    const std::string longLine(3000, 'x');
    // Four lines of 3 + 3001 + 1 + 4 = 3009 bytes: one ending in CR LF, a long one, an empty one
    // and one without LF.
    const std::string path = Make("l.txt", "a\r\n" + longLine + "\n\nlast");
    // Buffer sizes smaller than a piece, than a line, and larger than the file.
    for (uint32_t size : {7u, 1000u, 65535u}) {
        SCOPED_TRACE(size);
        const auto lines = AllLines(path, size);
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ("a\r\n", lines[0]);
        EXPECT_EQ(longLine + "\n", lines[1]);
        EXPECT_EQ(3001u, lines[1].size());
        EXPECT_EQ("\n", lines[2]);
        EXPECT_EQ("last", lines[3]);
    }
    // An empty file gives no line at all, not one empty line.
    EXPECT_TRUE(AllLines(Make("empty.txt", ""), 16).empty());
}

// A damaged file's long run without LF is skipped whole, never gathered into memory: a
// line over the limit, one at it, and an over-long last line without LF.
TEST_F(FastFileTest, OverLongLinesAreSkipped)
{
    // With its LF this line is exactly kMaxLine bytes, so the LF counts towards the limit and the
    // line is still kept.
    const std::string atLimit(CFastFile::kMaxLine - 1, 'k');
    const std::string over(CFastFile::kMaxLine + 1, 'x');
    const std::string path = Make("big.txt", "a\n" + over + "\nb\n" + atLimit + "\n" + over);
    const auto lines = AllLines(path, 65535);
    // Five lines go in and three come out: ReadLine moves on to the next line after a skipped one,
    // and returns false only when nothing follows it.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("a\n", lines[0]);
    EXPECT_EQ("b\n", lines[1]);
    EXPECT_EQ(atLimit + "\n", lines[2]);
}

// ReadLineBuf returns 1 for a piece closed by the delimiter or by the end of the file, 0 when the
// buffer fills first, and -1 when nothing is left. The file buffer of 4 is smaller than buf, so a
// single piece crosses a refill.
TEST_F(FastFileTest, ReadLineBufPieces)
{
    const std::string path = Make("p.txt", "abcdefgh\nxy");
    CFastFile f(4);
    ASSERT_TRUE(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    char buf[6];
    int len = -7;
    EXPECT_EQ(0, f.ReadLineBuf(buf, sizeof(buf), '\n', &len)); // size - 1 bytes, no delimiter
    EXPECT_STREQ("abcde", buf);
    EXPECT_EQ(5, len);
    // Goes on where the full buffer stopped. The delimiter is stored and counted: "fgh" and LF
    // make 4.
    EXPECT_EQ(1, f.ReadLineBuf(buf, sizeof(buf), '\n', &len));
    EXPECT_STREQ("fgh\n", buf);
    EXPECT_EQ(4, len);
    EXPECT_EQ(1, f.ReadLineBuf(buf, sizeof(buf), '\n', &len)); // last piece, no delimiter
    EXPECT_STREQ("xy", buf);
    EXPECT_EQ(2, len);
    // Already true once the last byte is taken, before any read has failed.
    EXPECT_TRUE(f.IsEof());
    strcpy(buf, "keep");
    EXPECT_EQ(-1, f.ReadLineBuf(buf, sizeof(buf), '\n', &len));
    EXPECT_STREQ("keep", buf); // nothing stored at the end
    unsigned char b = 0;
    EXPECT_FALSE(f.ReadByte(b));
    // A failed ReadByte still changes its argument, here from 0 to 26. A file may hold that byte
    // too, so only the return value tells the end.
    EXPECT_EQ(26, b);
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());
}

TEST_F(FastFileTest, SeekStartsReadingAtTheNewPosition)
{
    const std::string path = Make("s.txt", "0123456789\nabcdef\n");
    CFastFile f(65535);
    ASSERT_TRUE(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    unsigned char b;
    ASSERT_TRUE(f.ReadByte(b)); // the whole file is buffered now
    EXPECT_EQ('0', b);
    // All 18 bytes are in the buffer, so a Seek that moved only the system's file pointer would go
    // on serving old bytes. Ten digits and an LF put 'a' at offset 11.
    EXPECT_TRUE(f.Seek(11));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ("abcdef\n", line);
    EXPECT_TRUE(f.Seek(f.GetHandle(), 5, FILE_BEGIN));
    uint64_t pos = 0;
    // Tell gives the reader's own position, 5 and then 6 after one byte, not the 18 the buffer has
    // read ahead to.
    EXPECT_TRUE(f.Tell(pos));
    EXPECT_EQ(5u, pos);
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ('5', b);
    EXPECT_TRUE(f.Tell(pos));
    EXPECT_EQ(6u, pos);
    // One byte past 5 is 6, and 6 + 2 = 8. Counted from the read-ahead position the move would
    // land at 20, behind the end.
    EXPECT_TRUE(f.Seek(f.GetHandle(), 2, FILE_CURRENT)); // relative to what was read
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ('8', b);
}

// A read that fails (here a handle without read access) ends the reading: it is no empty
// line, or a reader looping until the end would never stop.
TEST_F(FastFileTest, AFailingReadEndsTheLines)
{
    const std::string path = Make("w.txt", "0123456789\nabcdef\n");
    CFastFile f(65535);
    ASSERT_TRUE(f.Open(path.c_str(), OPEN_EXISTING, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    std::string line = "before";
    EXPECT_FALSE(f.ReadLine(line));
    // The old text is cleared on failure, so a caller cannot take it for a new line.
    EXPECT_EQ("", line);
    char buf[16];
    int len = 5;
    // The same -1 as at the end of the file: the result alone does not tell an error from the end.
    EXPECT_EQ(-1, f.ReadLineBuf(buf, sizeof(buf), '\n', &len));
}

TEST_F(FastFileTest, NamesOpeningAndSharing)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* full;
    };
    // A backslash is added only when the folder is not empty and ends in neither kind of slash;
    // slashes already there are not converted.
    const Case cases[] = {
        {"", "n.txt", "n.txt"},
        {"C:\\d", "n.txt", "C:\\d\\n.txt"},
        {"C:\\d\\", "n.txt", "C:\\d\\n.txt"},
        {"C:/d/", "n.txt", "C:/d/n.txt"},
    };
    for (const Case& c : cases) {
        CFastFile f(16);
        f.SetFolder(c.folder);
        f.SetName(c.name);
        EXPECT_EQ(c.full, f.MakeFullPath());
        EXPECT_EQ(c.folder, f.GetFolder());
        EXPECT_EQ(c.name, f.GetName());
    }

    CFastFile w(16);
    w.SetFolder(dir.Path().c_str());
    w.SetName("w.txt");
    ASSERT_TRUE(w.OpenStored(CREATE_ALWAYS, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(w.Write("hello "));
    EXPECT_TRUE(w.Write("world\n", 6));
    EXPECT_FALSE(w.Write(nullptr));

    // No sharing: a second opener fails until the first closes.
    CFastFile r(16);
    EXPECT_FALSE(r.Open((dir / "w.txt").c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(w.Close());
    ASSERT_TRUE(r.Open((dir / "w.txt").c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    std::string line;
    EXPECT_TRUE(r.ReadLine(line));
    EXPECT_EQ("hello world\n", line);
    EXPECT_TRUE(r.Close());

    CFastFile missing(16);
    EXPECT_FALSE(missing.Open((dir / "none.txt").c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    // A failed open leaves nothing to close, so Close returns false.
    EXPECT_FALSE(missing.Close());
}

TEST_F(FastFileTest, RenameReplacesAndDeleteRemoves)
{
    Make("from.txt", "new");
    const std::string target = Make("to.txt", "old");
    CFastFile f(16);
    f.SetFolder(dir.Path().c_str());
    f.SetName("from.txt");
    // The source is the stored folder and name, and an existing target is overwritten.
    EXPECT_TRUE(f.Rename(target.c_str()));
    EXPECT_EQ("from.txt", f.GetName()); // stored name unchanged
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(target, bytes));
    EXPECT_EQ("new", bytes);
    EXPECT_FALSE(Exists(dir / "from.txt"));
    // The stored name still points to from.txt, which is gone; SetName must follow the rename
    // before Delete can reach the file.
    EXPECT_FALSE(f.Delete());
    f.SetName("to.txt");
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(Exists(target));
}

TEST_F(FastFileTest, DeleteOldFiles)
{
    const std::string fresh = Make("fresh.txt", "1");
    const std::string hours23 = Make("h23.txt", "2");
    const std::string hours25 = Make("h25.txt", "3");
    const std::string other = Make("old.dat", "4");
    ASSERT_TRUE(SetAgeHours(hours23, 23));
    ASSERT_TRUE(SetAgeHours(hours25, 25));
    // Old enough for any limit used here, so only the pattern can keep it.
    ASSERT_TRUE(SetAgeHours(other, 100));
    ASSERT_TRUE(CreateDirectoryA((dir / "sub.txt").c_str(), nullptr));

    // The last argument counts days: with 1, the file of 23 hours stays and the one of 25 goes.
    EXPECT_TRUE(DeleteOldFiles(dir.Path().c_str(), "*.txt", 1));
    EXPECT_TRUE(Exists(fresh));
    EXPECT_TRUE(Exists(hours23));
    EXPECT_FALSE(Exists(hours25));
    EXPECT_TRUE(Exists(other)); // another pattern

    // Zero days takes even the file just written, and a folder that ends in a backslash works too.
    EXPECT_TRUE(DeleteOldFiles((dir.Path() + "\\").c_str(), "*.txt", 0));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_FALSE(Exists(hours23));
    EXPECT_TRUE(Exists(dir / "sub.txt")); // folders stay
    EXPECT_TRUE(Exists(other));

    EXPECT_FALSE(DeleteOldFiles("", "*.txt", 0));
    EXPECT_FALSE(DeleteOldFiles(nullptr, "*.txt", 0));
    // A missing folder alone gives true, as the next check shows, so it is the length of 253 that
    // is refused here.
    EXPECT_FALSE(DeleteOldFiles(std::string(253, 'a').c_str(), "*", 0));
    EXPECT_TRUE(DeleteOldFiles((dir / "nothing-here").c_str(), "*", 0));
}
