// The output writer's encodings and checks, and the filename filter and folder list.
#include "decode/DecodeServices.h"
#include "decode/NameChecks.h"
#include "decode/OutputFileBuf.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

// Writes one of each encoding and compares the whole file: a string goes out as a four-byte length
// and its bytes, a null string as length 0 with nothing after it, and a number line as decimal
// text with CR LF.
TEST(OutputFileBufTest, Encodings)
{
    pwtest::TempDir dir;
    const std::string path = dir / "o.bin";
    {
        OutputFileBuf o;
        ASSERT_TRUE(o.Open(path.c_str()));
        EXPECT_TRUE(o.WriteString(nullptr));
        EXPECT_TRUE(o.WriteString("ab"));
        EXPECT_TRUE(o.WriteU32(0x01020304));
        EXPECT_TRUE(o.WriteNumberLine(-5));
        // The line ends at its first line break, so "def" is dropped and "abc" gets a single CR
        // LF.
        EXPECT_TRUE(o.WriteLine("abc\r\ndef"));
        EXPECT_TRUE(o.Close());
    }
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, got));
    // The length 23 (4 + 4 + 2 + 4 + 4 + 5) must be given, because the literal starts with a NUL
    // and would otherwise make an empty string. 0x01020304 reads back as 4, 3, 2, 1, lowest byte
    // first.
    EXPECT_EQ(got, std::string("\0\0\0\0\2\0\0\0ab\4\3\2\1-5\r\nabc\r\n", 23));
}

TEST(OutputFileBufTest, FillSeekAndLargeWrites)
{
    pwtest::TempDir dir;
    const std::string path = dir / "f.bin";
    OutputFileBuf o;
    ASSERT_TRUE(o.Open(path.c_str()));
    // The zeros take offsets 0 to 2499 and the 300000 bytes of 'z' take 2500 to 302499; the checks
    // below look at both sides of these borders.
    EXPECT_TRUE(o.WriteFill(2500, 0));
    std::string big(300000, 'z');
    EXPECT_TRUE(o.Write(big.data(), big.size()));
    EXPECT_TRUE(o.Seek(10));
    EXPECT_TRUE(o.Write("Q", 1));
    // This is past the end at 302500. The one byte written there makes the size 400001.
    EXPECT_TRUE(o.Seek(400000));
    EXPECT_TRUE(o.Write("E", 1));
    EXPECT_TRUE(o.Close());
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, got));
    ASSERT_EQ(got.size(), 400001u);
    EXPECT_EQ(got[10], 'Q');
    EXPECT_EQ(got[2499], '\0');
    EXPECT_EQ(got[2500], 'z');
    EXPECT_EQ(got[302499], 'z');
    EXPECT_EQ(got[302500], '\0');  // the gap reads as zeros
    EXPECT_EQ(got[400000], 'E');
    EXPECT_FALSE(o.Write("x", 1));  // closed
}

namespace {

// The hooks read these two when called, so a test can change a setting between checks without
// installing the hooks again.
std::string g_filter;
int32_t g_edsf = 0;

void InstallFilterHooks()
{
    DecodeServices& s = GetDecodeServices();
    s.GetSettingInt = [](const char* name, int32_t def) { return strcmp(name, "EDSF") == 0 ? g_edsf : def; };
    s.GetSettingString = [](const char* name, const char* def) {
        return strcmp(name, "gFilenameFilter") == 0 ? g_filter : std::string(def);
    };
}

} // namespace

TEST(FilenameCheckerTest, FilterRules)
{
    InstallFilterHooks();
    CFilenameChecker c;
    g_filter = ".exe, .scr";
    g_edsf = 0;
    EXPECT_TRUE(c.IsFiltered("setup.exe"));
    // The folder "x.exe" holds a filtered extension, yet the file's own ".txt" decides.
    EXPECT_FALSE(c.IsFiltered("C:\\x.exe\\readme.txt"));  // only name and extension count
    g_edsf = 0x200;
    EXPECT_FALSE(c.IsFiltered("setup.exe"));
    g_edsf = 0;
    g_filter = "";
    EXPECT_FALSE(c.IsFiltered("setup.exe"));
}

TEST(DirCheckerTest, FolderListRules)
{
    pwtest::TempDir dir;
    const std::string pics = dir / "Pics", deep = dir / "Pics\\2009\\May", other = dir / "Other", out = dir / "Out";
    // Parents come before children in this list, because CreateDirectoryA makes only the last
    // folder of a path.
    for (const std::string& f : {pics, dir / "Pics\\2009", deep, other, out})
        CreateDirectoryA(f.c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(deep + "\\a.jpg", "x"));
    ASSERT_TRUE(pwtest::WriteFileBytes(other + "\\b.jpg", "x"));
    CreateDirectoryA((other + "\\sub.jpg").c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(out + "\\c.jpg", "x"));

    CDirChecker c;
    c.SetText((pics + "\r\n").c_str());
    // "a.jpg" lies two levels below Pics, and a line without a wildcard does not reach into
    // subfolders.
    EXPECT_FALSE(c.FileExists("a.jpg", out.c_str()));
    c.SetText((pics + "\\*\r\n").c_str());
    EXPECT_TRUE(c.FileExists("a.jpg", out.c_str()));
    // "\*.*" reaches into subfolders as "\*" does, and a bare LF separates lines as well as CR LF.
    c.SetText((pics + "\\*.*\n" + other).c_str());
    EXPECT_TRUE(c.FileExists("a.jpg", nullptr));
    EXPECT_TRUE(c.FileExists("b.jpg", nullptr));
    EXPECT_TRUE(c.FileExists("sub.jpg", nullptr));  // a folder of that name counts
    // No listed folder holds "c.jpg"; it is found because the output folder passed in is searched
    // too.
    EXPECT_TRUE(c.FileExists("c.jpg", out.c_str()));
    c.SetText(("*\r\n" + other).c_str());  // a line of only '*' ends the list
    EXPECT_FALSE(c.FileExists("b.jpg", out.c_str()));

    // Saved through a temporary file and loaded back exactly.
    const std::string list = dir / "folders.txt";
    c.SetText("A\r\nB\r\n");
    // The load fails as there is no such file yet, but it gives the checker the path that
    // SaveToFile, which takes none, writes to.
    ASSERT_TRUE(c.LoadFromFile(list.c_str()) == false);
    c.SetText("A\r\nB\r\n");
    EXPECT_TRUE(c.SaveToFile());
    CDirChecker d;
    ASSERT_TRUE(d.LoadFromFile(list.c_str()));
    EXPECT_EQ(d.GetText(), "A\r\nB\r\n");
    EXPECT_TRUE(d.SaveToFile());  // nothing changed
    EXPECT_FALSE(d.LoadFromFile(""));
}
