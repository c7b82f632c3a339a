// Split sets cut by coreutils' split (a ".000" header, an SFV list, bare pieces) joined
// and compared byte for byte with the originals; damaged headers and lists, missing
// pieces with and without zero fill, naming rules, piece deletion, the Join command and a
// disk that fills up mid-join.
#include "decode/DecodeServices.h"
#include "decode/MasterSplitter.h"
#include "decode/NameChecks.h"
#include "decode/SplitSetFormat.h"
#include "foundation/CRC.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The fixtures are looked up beside the test binary, not in the working directory, so the tests
// can be started from any folder.
std::string SplitDir() { return pwtest::BinaryDir() + "\\testdata\\split"; }

// The unsplit file that a join is compared with. It uses EXPECT because gtest's ASSERT macros
// cannot return from a non-void function; after a failed read the caller carries on with whatever
// bytes holds.
std::string Orig(const std::string& name)
{
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(SplitDir() + "\\orig\\" + name, bytes)) << name;
    return bytes;
}

// True for folders as well as files. Any failed attribute query counts as not there, whatever the
// cause.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies every file of a fixture folder into the test's folder.
void CopySet(const std::string& set, const std::string& to)
{
    // A failing ASSERT in this helper leaves the helper, not the test that called it, so a test
    // can run on with a partly copied set. Its later checks then fail as a consequence.
    WIN32_FIND_DATAA fd;
    const std::string from = SplitDir() + "\\" + set;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << from;
    do {
        // Skips subfolders, including the "." and ".." entries that the "\\*" pattern returns.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ASSERT_TRUE(CopyFileA((from + "\\" + fd.cFileName).c_str(), (to + "\\" + fd.cFileName).c_str(), FALSE));
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void CopyFixture(const std::string& relative, const std::string& to)
{
    // FALSE lets the copy replace an existing file. Tests count on this when they lay a damaged
    // header or list over the good one that CopySet brought in.
    ASSERT_TRUE(CopyFileA((SplitDir() + "\\" + relative).c_str(), to.c_str(), FALSE)) << relative;
}

// Settings by name, as the code under test will read them. A name that is absent gives the
// caller's own default, so a test sets just the options it is about. These stand at file scope
// because the hook lambdas capture nothing.
std::map<std::string, int> g_ints;
std::string g_filter;
std::set<std::string> g_history;
std::vector<std::string> g_descriptions;
std::vector<std::string> g_joined;   // folder\name of every file the callback saw
std::vector<std::string> g_boxes;    // caption|text of every message box
// One answer serves all boxes until a test changes it. In a Join command that shows two boxes, the
// reply to the zero-fill question is also the reply to the failure report.
int g_boxAnswer = IDYES;

// Replaces the program's services with ones backed by the g_ variables above, so a test steers the
// joiner through settings, filter and history and reads back what it did. SetUp clears the
// variables before calling this.
void InstallHooks()
{
    DecodeServices& s = GetDecodeServices();
    // Starting from a fresh object drops services set earlier, so those not assigned below have
    // their default state.
    s = DecodeServices();
    s.GetSettingInt = [](const char* name, int32_t def) -> int32_t {
        auto it = g_ints.find(name);
        return it == g_ints.end() ? def : it->second;
    };
    // Answers for the filename filter alone; other string settings fall back to the caller's
    // default.
    s.GetSettingString = [](const char* name, const char* def) {
        return strcmp(name, "gFilenameFilter") == 0 ? g_filter : std::string(def);
    };
    s.FindInHistory = [](const char* name) { return g_history.count(name) > 0; };
    s.AddToHistory = [](const char* name, bool) { g_history.insert(name); };
    s.AddDescriptionLine = [](const char* file, const char* text, const char*) {
        g_descriptions.push_back(std::string(file) + "=" + text);
    };
    // Folder and name are recorded with a bar between them, and tests compare in that form, as in
    // dir + "|movie(1).avi". Tests also use the size of g_joined to show that a refused join never
    // reached this callback.
    gDecodeDoneCallback = [](DecoderBase* d, uint32_t) { g_joined.push_back(d->GetDestDir() + "|" + d->GetFilename()); };
    SetMessageBoxHook([](HWND, const char* text, const char* caption, UINT) {
        g_boxes.push_back(std::string(caption) + "|" + text);
        return g_boxAnswer;
    });
}

class SplitJoin : public ::testing::Test {
protected:
    // The hooks, the folder checker and the log folder are global, so each test resets them here
    // instead of trusting the state the previous one left.
    void SetUp() override
    {
        g_ints.clear();
        g_filter.clear();
        g_history.clear();
        g_descriptions.clear();
        g_joined.clear();
        g_boxes.clear();
        g_boxAnswer = IDYES;
        InstallHooks();
        g_DirChecker.SetText("");
        SetLogFolder(logs.Path().c_str());
    }
    // gtest runs this before the fixture's members are destroyed, so the chooser, the box hook and
    // the log folder are reset while dir and logs still exist.
    void TearDown() override
    {
        MasterSplitter::SetFileChooser(nullptr);
        SetMessageBoxHook(nullptr);
        SetLogFolder("");
    }
    std::string Path(const std::string& name) const { return dir / name; }
    // The read result is ignored on purpose of the callers: with no log there is no text, and
    // their find() fails. The log is not cleared between joins of one test, so a search can also
    // match a line from an earlier join.
    std::string ErrorLogText() const
    {
        std::string text;
        pwtest::ReadFileBytes(logs / "errorlog.txt", text);
        return text;
    }
    // An automatic join (after a decoder wrote a piece), as the set decoders call it.
    bool AutoJoin(MasterSplitter& m, const std::string& piece)
    {
        // The last five flags are: go on despite what discovery found, automatic join, manual,
        // force, zero fill. Here just the second is set, which is the combination under which a
        // successful join deletes its pieces.
        return m.Decode(Path(piece).c_str(), dir.Path().c_str(), "a subject", false, true, false, false, false);
    }
    // A forced join that goes on whatever discovery found (forced UU decoding's call).
    bool ForcedJoin(MasterSplitter& m, const std::string& piece, bool fill)
    {
        // Goes on despite discovery and forces, so it overwrites an existing output and keeps the
        // pieces. A true result does not mean a complete file: with a piece missing,
        // GetErrorCode() is still kSplitCannotOpenPiece.
        return m.Decode(Path(piece).c_str(), dir.Path().c_str(), "", true, false, false, true, fill);
    }
    std::string Output(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(pwtest::ReadFileBytes(dir / name, bytes)) << name;
        return bytes;
    }
    pwtest::TempDir dir;
    pwtest::TempDir logs;
};

std::string Piece(const std::string& base, int n) { return SplitPieceName(base, n); }

} // namespace

// Checks the naming and header parsing functions directly, without files. The joiner has to tell
// pieces from other files by name alone, so the near misses matter as much as the matches.
TEST(SplitSetFormat, NamesNumbersAndHeaders)
{
    EXPECT_TRUE(IsThreeDigitExtension("C:\\x\\movie.avi.001"));
    EXPECT_TRUE(IsThreeDigitExtension("movie.avi.000"));
    EXPECT_FALSE(IsThreeDigitExtension("movie.avi.1234"));
    EXPECT_FALSE(IsThreeDigitExtension("movie.avi.01"));
    EXPECT_FALSE(IsThreeDigitExtension("readme.txt"));
    EXPECT_FALSE(IsThreeDigitExtension("noextension"));
    EXPECT_EQ(SplitPieceName("a.bin", 7), "a.bin.007");
    EXPECT_EQ(SplitPieceName("a.bin", 999), "a.bin.999");
    // Three digits are a minimum width, not a limit: piece 1000 gets four digits. Such a name is
    // no longer a three-digit extension, as the ".1234" case above shows.
    EXPECT_EQ(SplitPieceName("a.bin", 1000), "a.bin.1000");
    EXPECT_EQ(ExtensionPieceNumber("a.bin.012"), 12);
    // An extension that is not a number gives 0, while a number too large to be a piece gives -1,
    // so callers can tell the two apart.
    EXPECT_EQ(ExtensionPieceNumber("a.bin.SFV"), 0);
    // 4294967297 is 2^32 + 1. Kept in 32 bits it would wrap round to 1 and pass for the first
    // piece.
    EXPECT_EQ(ExtensionPieceNumber("a.bin.4294967297"), -1);
    EXPECT_EQ(SfvLinePieceNumber("film.mkv.004 75DE6A6A\r\n"), 4);
    EXPECT_EQ(SfvLinePieceNumber("; film.mkv.004 75DE6A6A"), -1);
    // The number comes from the name before the semicolon; the 999 in the trailing comment must
    // not win.
    EXPECT_EQ(SfvLinePieceNumber("film.mkv.012;comment.999"), 12);
    EXPECT_EQ(SfvLinePieceNumber("film.mkv 75DE6A6A"), -1);
    EXPECT_EQ(SfvLinePieceNumber("film.mkv.99999999999 0"), -1);

    // Name length 3, the name, 21 bytes, then the count at offset 25.
    uint8_t h[40] = {3, 'a', 'b', 'c'};
    // Offset 25 is 1 length byte + 3 name bytes + 21 further bytes. The count is a 32-bit
    // little-endian value, so 05 00 00 00 reads as 5.
    h[25] = 0x05;
    int32_t count = -1;
    EXPECT_EQ(ParseSplitHeader(h, sizeof h, count), kSplitHeaderParsed);
    EXPECT_EQ(count, 5);
    // FE FF FF FF is -2 as a signed 32-bit value. The header still counts as parsed, but the count
    // comes back as 0, so callers need not deal with negative counts.
    h[25] = 0xFE, h[26] = 0xFF, h[27] = 0xFF, h[28] = 0xFF;
    EXPECT_EQ(ParseSplitHeader(h, sizeof h, count), kSplitHeaderParsed);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ParseSplitHeader(h, 0, count), kSplitHeaderIsEmpty);
    // With 3 bytes given, the length byte and a name of 3 would need 4, so the name runs past the
    // end.
    EXPECT_EQ(ParseSplitHeader(h, 3, count), kSplitHeaderNameTooLong);
    // The count occupies bytes 25 to 28. A buffer of 28 bytes lacks the last of them, and 29 is
    // the smallest size that parses for a three-letter name.
    EXPECT_EQ(ParseSplitHeader(h, 28, count), kSplitHeaderCountMissing);
    EXPECT_EQ(ParseSplitHeader(h, 29, count), kSplitHeaderParsed);
}

// Pins the text of each code by its position in the table, since users and the error log see both
// number and text. Codes 7 and 8 share one text, and anything from 14 up gives the fallback
// instead of reading past the table.
TEST(SplitSetFormat, ErrorTexts)
{
    const char* const texts[] = {
        "No error",
        "Failed to open output file.",
        "Failed to open a part file.",
        "Set is incomplete.",
        "Failed to load .000 file.",
        "Error in .000 file.  File may have been truncated.",
        "Error in .000 file.  Name length is invalid.",
        "Error in .000 file.  Number of parts not found.",
        "Error in .000 file.  Number of parts not found.",
        "Easy SFV Creator format detected but no SFV file found.",
        "Unable to allocate memory.",
        "Failed to write the output file.",
        "A piece does not match its CRC in the SFV file.",
        "The SFV file could not be read.",
    };
    for (uint32_t code = 0; code < sizeof texts / sizeof texts[0]; ++code)
        EXPECT_STREQ(MasterSplitter::ErrorText(code), texts[code]) << code;
    EXPECT_STREQ(MasterSplitter::ErrorText(14), "Invalid Error Code");
    EXPECT_STREQ(MasterSplitter::ErrorText(0xFFFFFFFFu), "Invalid Error Code");
    MasterSplitter m;
    EXPECT_STREQ(m.GetErrorText(), "No error");
}

// Joins one set of each kind through an automatic join started from a middle piece, so discovery
// has to find the start and the end by itself. The three sets share one folder, which works
// because their names differ and each join removes its pieces.
TEST_F(SplitJoin, WholeSetsJoinToTheOriginalAndThePiecesGo)
{
    struct Case {
        const char* folder;
        const char* piece;
        const char* name;
        // The numbers of the files that must be gone afterwards. For the header set, 0 is the .000
        // header, which is removed with the pieces; for the sfv set, 0 is a real piece with data.
        int first, last;
        bool sfvStays;
    } cases[] = {
        {"header", "movie.avi.003", "movie.avi", 0, 5, false},
        {"sfv", "film.mkv.004", "film.mkv", 0, 7, true},
        {"bare", "clip.mpg.002", "clip.mpg", 1, 4, false},
    };
    // Turns on the saving of descriptions, without which g_descriptions would have no entry for
    // the check at the end of the loop.
    g_ints["SaveDescOption"] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        CopySet(c.folder, dir.Path());
        MasterSplitter m;
        ASSERT_TRUE(AutoJoin(m, c.piece));
        EXPECT_EQ(m.GetErrorCode(), 0u);
        EXPECT_STREQ(m.GetErrorText(), "No error");
        EXPECT_EQ(m.GetFilename(), c.name);
        // Comparing inside EXPECT_TRUE keeps a mismatch to one short message; EXPECT_EQ would
        // print both binary files.
        EXPECT_TRUE(Output(c.name) == Orig(c.name)) << "joined bytes differ";
        for (int n = c.first; n <= c.last; ++n)
            EXPECT_FALSE(Exists(Path(Piece(c.name, n)))) << n;
        EXPECT_EQ(Exists(Path(std::string(c.name) + ".SFV")), c.sfvStays);
        ASSERT_FALSE(g_joined.empty());
        EXPECT_EQ(g_joined.back(), dir.Path() + "|" + c.name);
        EXPECT_EQ(g_descriptions.back(), std::string(c.name) + "=a subject");
    }
    EXPECT_EQ(g_joined.size(), 3u);
    // A join adds nothing to the download history.
    EXPECT_TRUE(g_history.empty());
}

// Deleting pieces cannot be undone, so each reason to keep them is tried by itself: the setting, a
// forced join, a manual join and an incomplete one.
TEST_F(SplitJoin, PiecesStayWhenKeptForcedManualOrMissing)
{
    struct Case {
        const char* what;
        bool noDel, force, manual, dropPiece;
    } cases[] = {
        {"NoDelSplits", true, false, false, false},
        {"forced", false, true, false, false},
        {"manual", false, false, true, false},
        {"a piece missing", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case. The pieces and the movie.avi of one case would otherwise still
        // be there in the next and change the name its output gets.
        pwtest::TempDir here;
        CopySet("header", here.Path());
        if (c.dropPiece)
            DeleteFileA((here / "movie.avi.002").c_str());
        // Written in both directions, because g_ints lives through the whole loop and the first
        // case's 1 would keep the pieces in the later ones.
        g_ints["NoDelSplits"] = c.noDel ? 1 : 0;
        MasterSplitter m;
        // The missing-piece case swaps the first two flags: it goes on despite discovery and is
        // not automatic. The other cases are ordinary automatic joins with one thing changed.
        ASSERT_TRUE(m.Decode((here / "movie.avi.001").c_str(), here.Path().c_str(), "", c.dropPiece, !c.dropPiece,
                             c.manual, c.force, false));
        for (int n = 0; n <= 5; ++n)
            if (!(c.dropPiece && n == 2)) {
                EXPECT_TRUE(Exists(here / Piece("movie.avi", n))) << n;
            }
        if (c.dropPiece) {
            // The join returned true, yet the code names the piece that could not be opened.
            // Callers have to look at both to know whether the output is whole.
            EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCannotOpenPiece));
        } else {
            std::string got;
            ASSERT_TRUE(pwtest::ReadFileBytes(here / "movie.avi", got));
            EXPECT_TRUE(got == Orig("movie.avi"));
        }
    }
}

// A damaged piece of the right length can be told from a good one by its CRC alone. The join has
// to refuse it, write no output and keep all the pieces, so that the bad one can be fetched again.
TEST_F(SplitJoin, PieceThatDiffersFromItsSfvCrcIsNotJoined)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* damaged;   // the piece with one byte changed
        int first, last;
        bool addList;          // an SFV list made here for a set that has none
    } cases[] = {
        {"sfv", "film.mkv", "film.mkv.003", 0, 7, false},
        {"bare", "clip.mpg", "clip.mpg.002", 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        pwtest::TempDir here;
        CopySet(c.folder, here.Path());
        if (c.addList) {
            // The list as it was made for the good pieces (CRCs from the originals).
            std::string list = "; made here\r\n";
            for (int n = c.first; n <= c.last; ++n) {
                std::string piece;
                ASSERT_TRUE(pwtest::ReadFileBytes(here / Piece(c.name, n), piece));
                CRC crc;
                crc.Update(piece.data(), piece.size());
                char line[64];
                // The CRC is padded to eight digits because ParseSfvLine refuses shorter ones; a
                // CRC of BEEF has to be written 0000BEEF.
                snprintf(line, sizeof line, " %08X\r\n", crc.GetValue());
                list += Piece(c.name, n) + line;
            }
            ASSERT_TRUE(pwtest::WriteFileBytes(here / (std::string(c.name) + ".sfv"), list));
            // With the list and good pieces, the set joins.
            MasterSplitter good;
            // Shows that the list made here is right, so the later refusal must come from the
            // damage. The force flag keeps the pieces, which the second half needs.
            ASSERT_TRUE(good.Decode((here / Piece(c.name, 1)).c_str(), here.Path().c_str(), "", false, true, false,
                                    true, false));
            EXPECT_EQ(good.GetErrorCode(), 0u);
            // The joined file has to go, or the check below that the damaged set left no output
            // would find this one.
            ASSERT_TRUE(DeleteFileA((here / c.name).c_str()));
        }
        std::string bytes;
        ASSERT_TRUE(pwtest::ReadFileBytes(here / c.damaged, bytes));
        // Flips one bit in the middle. The length stays the same, so a size check sees nothing,
        // while a CRC-32 changes with any single flipped bit.
        bytes[bytes.size() / 2] ^= 0x20;
        ASSERT_TRUE(pwtest::WriteFileBytes(here / c.damaged, bytes));
        MasterSplitter m;
        EXPECT_FALSE(m.Decode((here / c.damaged).c_str(), here.Path().c_str(), "", false, true, false, false, false));
        EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCrcMismatch));
        EXPECT_FALSE(Exists(here / c.name));
        for (int n = c.first; n <= c.last; ++n)
            EXPECT_TRUE(Exists(here / Piece(c.name, n))) << n;
    }
    EXPECT_TRUE(g_joined.size() <= 1u);   // only the good join of the made list
    EXPECT_NE(ErrorLogText().find("does not match its CRC in the SFV file"), std::string::npos);
}

// A line is a name, blanks and exactly eight hex digits. Leading and trailing blanks, a tab as
// separator, lower case and blanks within the name are accepted; seven or nine digits, a non-hex
// letter, a comment, or a CRC with no name are not.
TEST(SplitSetFormat, SfvLines)
{
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        uint32_t crc;
    } cases[] = {
        {"film.mkv.004 75DE6A6A\r\n", true, "film.mkv.004", 0x75DE6A6A},
        {"  a name with blanks.001\t0000beef  \n", true, "a name with blanks.001", 0xBEEF},
        {"; film.mkv.004 75DE6A6A", false, "", 0},
        {"film.mkv.004 75DE6A6", false, "", 0},
        {"film.mkv.004 75DE6A6AB", false, "", 0},
        {"film.mkv.004 75DE6X6A", false, "", 0},
        {"75DE6A6A", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string name;
        uint32_t crc = 0;
        EXPECT_EQ(ParseSfvLine(c.line, name, crc), c.ok) << c.line;
        // For a refused line just the return value is fixed, so callers must not use name or crc
        // after a false result.
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(crc, c.crc);
        }
    }
}

// An SFV list that is there but cannot be read (another program holds it) is no proof
// the pieces are good: the join waits, and every piece stays.
TEST_F(SplitJoin, SfvListThatCannotBeReadStopsTheJoin)
{
    CopySet("bare", dir.Path());
    std::string list;
    for (int n = 1; n <= 4; ++n) {
        std::string piece;
        ASSERT_TRUE(pwtest::ReadFileBytes(dir / Piece("clip.mpg", n), piece));
        CRC crc;
        crc.Update(piece.data(), piece.size());
        char line[64];
        snprintf(line, sizeof line, " %08X\r\n", crc.GetValue());
        list += Piece("clip.mpg", n) + line;
    }
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "clip.mpg.sfv", list));
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "clip.mpg.002", bytes));
    // Piece 2 is damaged so that going on without the list would do real harm: a bad file would be
    // written and the pieces deleted.
    bytes[bytes.size() / 2] ^= 0x20;
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "clip.mpg.002", bytes));
    // Share mode 0 makes other attempts to open the list fail for as long as this handle is open,
    // even from the same process. The list is thus visible in the folder but unreadable.
    HANDLE held = CreateFileA((dir / "clip.mpg.sfv").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MasterSplitter m;
    const bool ok = m.Decode((dir / "clip.mpg.002").c_str(), dir.Path().c_str(), "", false, true, false, false, false);
    // Closed before the checks, since a file held without sharing cannot be deleted and the test's
    // folder could not be emptied.
    CloseHandle(held);
    EXPECT_FALSE(ok);
    // The code has to differ from kSplitCrcMismatch: the piece was not compared, and the same join
    // can be tried again once the list can be read.
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCannotReadSfv));
    EXPECT_FALSE(Exists(dir / "clip.mpg"));
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(Exists(dir / Piece("clip.mpg", n))) << n;
    EXPECT_TRUE(g_joined.empty());
}

// Pieces numbered from 0 need the list to say where the set ends. Without it an automatic join
// refuses, while the Join command, where a user has chosen the set, takes what is on disk.
TEST_F(SplitJoin, SfvNumberedSetWithoutItsList)
{
    CopySet("sfv", dir.Path());
    DeleteFileA(Path("film.mkv.SFV").c_str());
    MasterSplitter m;
    EXPECT_FALSE(AutoJoin(m, "film.mkv.003"));
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitNoSfv));
    EXPECT_STREQ(m.GetErrorText(), "Easy SFV Creator format detected but no SFV file found.");
    EXPECT_FALSE(Exists(Path("film.mkv")));

    // The Join command goes on with the pieces 0 up to the highest one on disk.
    static std::string chosenPath;
    chosenPath = Path("film.mkv.000");
    MasterSplitter::SetFileChooser([](HWND, const char*, std::string& chosen) {
        chosen = chosenPath;
        return true;
    });
    g_boxAnswer = IDNO;  // no zero fill
    std::string folder;
    ASSERT_TRUE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    // The folder handed back ends in a backslash, unlike the one passed in.
    EXPECT_EQ(folder, dir.Path() + "\\");
    EXPECT_TRUE(Output("film.mkv") == Orig("film.mkv"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], chosenPath +
                              "|Fill in any missing pieces with 0s?  This can sometimes improve playback of "
                              "incomplete movies.");
    // The Join command keeps the pieces even after a complete join.
    for (int n = 0; n <= 7; ++n)
        EXPECT_TRUE(Exists(Path(Piece("film.mkv", n)))) << n;
}

// Each damaged header is tried twice in the same folder: first an automatic join, which must
// refuse and leave everything in place, then a forced one with zero fill. The second try relies on
// the first having deleted nothing.
TEST_F(SplitJoin, DamagedHeadersAndLists)
{
    struct Case {
        const char* what;
        const char* header;     // copied over movie.avi.000 (null: none)
        // A shorter piece at the end marks where a set stops. With piece 5 gone, the four equal
        // pieces left give no end, so the joiner has to turn to the header and its error shows.
        bool keepLastPiece;     // without the short last piece the pieces alone say nothing
        uint32_t autoError;
        bool forcedJoins;       // a forced join still joins what is on disk
    } cases[] = {
        {"no header", nullptr, false, kSplitCannotLoadHeader, true},
        {"empty header", "damaged\\empty.000", false, kSplitHeaderTruncated, false},
        {"name length past the end", "damaged\\badname.000", false, kSplitHeaderBadNameLength, false},
        {"count past the end", "damaged\\nocount.000", false, kSplitHeaderNoCount, false},
        {"negative count", "damaged\\negative.000", true, kSplitIncomplete, false},
        {"count of 2^31-1", "damaged\\huge.000", true, kSplitIncomplete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir here;
        CopySet("header", here.Path());
        DeleteFileA((here / "movie.avi.000").c_str());
        if (c.header)
            CopyFixture(c.header, here / "movie.avi.000");
        if (!c.keepLastPiece)
            DeleteFileA((here / "movie.avi.005").c_str());
        MasterSplitter a;
        EXPECT_FALSE(a.Decode((here / "movie.avi.001").c_str(), here.Path().c_str(), "", false, true, false, false,
                              false));
        EXPECT_EQ(a.GetErrorCode(), c.autoError) << a.GetErrorText();
        EXPECT_FALSE(Exists(here / "movie.avi"));

        MasterSplitter f;
        // Zero fill is on, so the row with a count of 2^31-1 also shows that a forced join does
        // not pad up to the number the header claims: the output equals the original.
        EXPECT_EQ(f.Decode((here / "movie.avi.001").c_str(), here.Path().c_str(), "", true, false, false, true, true),
                  c.forcedJoins);
        const std::string orig = Orig("movie.avi");
        std::string got;
        if (c.forcedJoins) {
            ASSERT_TRUE(pwtest::ReadFileBytes(here / "movie.avi", got));
            // Pieces 1 to 4 hold 30000 bytes each, so without piece 5 the forced output is the
            // first 120000 bytes of the original.
            EXPECT_TRUE(got == orig.substr(0, c.keepLastPiece ? orig.size() : 120000));
        } else {
            // Nothing joined leaves no empty file behind.
            EXPECT_FALSE(Exists(here / "movie.avi"));
        }
        for (int n = 1; n <= (c.keepLastPiece ? 5 : 4); ++n)
            EXPECT_TRUE(Exists(here / Piece("movie.avi", n))) << n;
    }
}

// The list's numbers decide how far the joiner looks, so a wrong number there must neither cost
// time nor hide a good set.
TEST_F(SplitJoin, SfvListsWithNumbersBeyondThePieces)
{
    CopySet("sfv", dir.Path());
    // Names a piece 50000 that is not there: the set is incomplete, found without
    // opening 50000 names.
    CopyFixture("damaged\\beyond.SFV", Path("film.mkv.SFV"));
    MasterSplitter a;
    EXPECT_FALSE(AutoJoin(a, "film.mkv.001"));
    EXPECT_EQ(a.GetErrorCode(), uint32_t(kSplitIncomplete));
    // The piece count is the highest number in the list, not the number of files; below, the same
    // set of eight files numbered 0 to 7 gives 7. The refused join leaves the pieces in place for
    // the second one.
    EXPECT_EQ(a.GetPieceCount(), 50000);
    // A number too large to be a piece is no number at all.
    CopyFixture("damaged\\wild.SFV", Path("film.mkv.SFV"));
    MasterSplitter b;
    ASSERT_TRUE(AutoJoin(b, "film.mkv.001"));
    EXPECT_EQ(b.GetPieceCount(), 7);
    EXPECT_TRUE(Output("film.mkv") == Orig("film.mkv"));
}

// Piece 2 is cut to 3000 bytes while longer ones follow, so a short piece no longer marks the end.
// The set then needs a .000 header, and the bare set has none, which is the error reported.
TEST_F(SplitJoin, BarePiecesWhoseShortPieceIsNotTheLast)
{
    CopySet("bare", dir.Path());
    std::string two;
    ASSERT_TRUE(pwtest::ReadFileBytes(Path("clip.mpg.002"), two));
    ASSERT_TRUE(pwtest::WriteFileBytes(Path("clip.mpg.002"), two.substr(0, 3000)));
    MasterSplitter m;
    EXPECT_FALSE(AutoJoin(m, "clip.mpg.001"));
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCannotLoadHeader));
}

// A missing piece leaves either a gap closed up or a run of zeros that keeps the later data at its
// old offsets. All three joins return true with kSplitCannotOpenPiece, so the caller can tell they
// are incomplete.
TEST_F(SplitJoin, MissingPieceWithAndWithoutZeroFill)
{
    const std::string orig = Orig("film.mkv");
    struct Case {
        const char* set;
        const char* name;
        bool fill;
        std::string expected;
    } cases[] = {
        // SFV set, piece 3 (bytes 60000..79999) missing: zeros as long as piece 2.
        {"sfv", "film.mkv", true, orig.substr(0, 60000) + std::string(20000, '\0') + orig.substr(80000)},
        {"sfv", "film.mkv", false, orig.substr(0, 60000) + orig.substr(80000)},
        // A header-described set knows no highest piece: no zeros.
        {"header", "movie.avi", true, Orig("movie.avi").substr(0, 60000) + Orig("movie.avi").substr(90000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + (c.fill ? " fill" : ""));
        pwtest::TempDir here;
        CopySet(c.set, here.Path());
        DeleteFileA((here / Piece(c.name, 3)).c_str());
        MasterSplitter m;
        ASSERT_TRUE(m.Decode((here / Piece(c.name, 1)).c_str(), here.Path().c_str(), "", true, false, false, true,
                             c.fill));
        EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCannotOpenPiece));
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(here / c.name, got));
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_TRUE(got == c.expected);
        EXPECT_TRUE(Exists(here / Piece(c.name, 4)));
    }
    // The automatic join of the same set refuses it.
    CopySet("sfv", dir.Path());
    DeleteFileA(Path("film.mkv.003").c_str());
    MasterSplitter a;
    EXPECT_FALSE(AutoJoin(a, "film.mkv.001"));
    // An automatic join stops at discovery with kSplitIncomplete; it does not get as far as the
    // forced join's kSplitCannotOpenPiece.
    EXPECT_EQ(a.GetErrorCode(), uint32_t(kSplitIncomplete));
    EXPECT_STREQ(a.GetErrorText(), "Set is incomplete.");
}

// Zeros for missing pieces never outweigh the pieces present: with more pieces missing than
// there, the filled join is refused, leaves no file and keeps the pieces.
TEST_F(SplitJoin, ZeroFillThatWouldOutweighTheDataIsRefused)
{
    CopySet("sfv", dir.Path());
    // Leaves 0, 6 and 7. Five gaps of 20000 bytes would be 100000 zeros against at most 60000
    // bytes of data.
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(DeleteFileA(Path(Piece("film.mkv", n)).c_str()));
    MasterSplitter m;
    EXPECT_FALSE(ForcedJoin(m, "film.mkv.000", true));
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitIncomplete));
    EXPECT_FALSE(Exists(dir / "film.mkv"));
    for (int n : {0, 6, 7})
        EXPECT_TRUE(Exists(dir / Piece("film.mkv", n))) << n;
    EXPECT_NE(ErrorLogText().find("5 pieces of"), std::string::npos);
}

// Pieces differ in size, and a missing piece becomes as many zeros as the piece before it:
// one large piece, many gaps after it and as many small pieces would pass a count of pieces
// and still write far more zeros than data. The zeros are held against the bytes.
TEST_F(SplitJoin, ZeroFillIsHeldAgainstTheBytesPresent)
{
    // Adds up the bytes really written, so the limit checked below follows the sizes used here.
    uint64_t data = 0;
    auto write = [&](int n, size_t size) {
        ASSERT_TRUE(pwtest::WriteFileBytes(Path(Piece("sparse.bin", n)), std::string(size, 'd')));
        data += size;
    };
    // Piece 1 sets the length of the gap fill. Pieces 2 to 39 are missing, which makes 38 * 100000
    // = 3,800,000 zeros against 100000 + 39 * 2000 + 100 = 178,100 bytes of data. By count the set
    // looks fine, with 41 pieces there and 38 missing.
    write(1, 100000);
    for (int n = 40; n <= 78; ++n)
        write(n, 2000);
    write(79, 100);  // the short last piece
    MasterSplitter m;
    const bool joined = ForcedJoin(m, Piece("sparse.bin", 1), true);
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    // If a file was written after all, its size is checked first, so a failure shows how far the
    // fill went. Zeros no longer than the data mean an output of at most twice the data.
    if (GetFileAttributesExA(Path("sparse.bin").c_str(), GetFileExInfoStandard, &info)) {
        const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        EXPECT_LE(size, 2 * data) << "more zeros than data";
    }
    EXPECT_FALSE(joined);
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitIncomplete));
    EXPECT_FALSE(Exists(Path("sparse.bin")));
    for (int n : {1, 40, 79})
        EXPECT_TRUE(Exists(Path(Piece("sparse.bin", n)))) << n;
}

// Three joins meet an existing movie.avi under different rules: one takes another name, one skips
// the set, one overwrites.
TEST_F(SplitJoin, OverwriteOptions)
{
    CopySet("header", dir.Path());
    ASSERT_TRUE(pwtest::WriteFileBytes(Path("movie.avi"), "older"));
    // The pieces in dir have to outlive the first join, because the forced join at the end uses
    // them again.
    g_ints["NoDelSplits"] = 1;
    // 0: a numbered name next to the existing file.
    MasterSplitter a;
    ASSERT_TRUE(AutoJoin(a, "movie.avi.002"));
    EXPECT_EQ(a.GetFilename(), "movie(1).avi");
    EXPECT_TRUE(Output("movie(1).avi") == Orig("movie.avi"));
    EXPECT_EQ(Output("movie.avi"), "older");
    EXPECT_EQ(g_joined.back(), dir.Path() + "|movie(1).avi");

    // 2: a file of that name in a listed folder keeps the set from being joined.
    pwtest::TempDir listed;
    ASSERT_TRUE(pwtest::WriteFileBytes(listed / "movie.avi", "elsewhere"));
    pwtest::TempDir here;
    CopySet("header", here.Path());
    g_DirChecker.SetText((listed.Path() + "\r\n").c_str());
    g_ints["OverwriteOption"] = 2;
    MasterSplitter b;
    EXPECT_FALSE(b.Decode((here / "movie.avi.001").c_str(), here.Path().c_str(), "", false, true, false, false, false));
    // A false result with code 0 means the set was skipped by a rule and nothing went wrong.
    // Callers cannot read failure from the code alone.
    EXPECT_EQ(b.GetErrorCode(), 0u);
    EXPECT_FALSE(Exists(here / "movie.avi"));
    EXPECT_NE(ErrorLogText().find("CMS::ProcessFilename(): File movie.avi already exists"), std::string::npos);
    EXPECT_TRUE(g_boxes.empty());

    // Forced: overwrites.
    MasterSplitter c;
    // OverwriteOption is still 2 and the listed folder still holds a movie.avi, so this also shows
    // that force goes past both.
    ASSERT_TRUE(ForcedJoin(c, "movie.avi.001", false));
    EXPECT_EQ(c.GetFilename(), "movie.avi");
    EXPECT_TRUE(Output("movie.avi") == Orig("movie.avi"));
}

// The filter and the history each make an automatic join skip the set, with false and code 0. The
// manual join asks about an existing file instead.
TEST_F(SplitJoin, FilterHistoryAndManualOverwriteQuestion)
{
    CopySet("header", dir.Path());
    g_filter = ".avi";
    MasterSplitter a;
    EXPECT_FALSE(AutoJoin(a, "movie.avi.001"));
    EXPECT_EQ(a.GetErrorCode(), 0u);
    EXPECT_NE(ErrorLogText().find("MS: Filename 'movie.avi' filtered by header filter."), std::string::npos);
    g_filter.clear();
    g_history.insert("movie.avi");
    MasterSplitter b;
    EXPECT_FALSE(AutoJoin(b, "movie.avi.001"));
    EXPECT_EQ(b.GetErrorCode(), 0u);
    EXPECT_NE(ErrorLogText().find("MSF::Decode(): File movie.avi found in history. Discarding."), std::string::npos);
    EXPECT_FALSE(Exists(Path("movie.avi")));

    // The Join command asks before it overwrites; No keeps the file and joins nothing.
    ASSERT_TRUE(pwtest::WriteFileBytes(Path("movie.avi"), "keep me"));
    g_boxAnswer = IDNO;
    MasterSplitter c;
    // The flags are those of a manual, forced join without zero fill. Force alone would overwrite
    // silently; together with manual the question comes first. Decode is called directly, so no
    // zero-fill question adds a second box.
    EXPECT_FALSE(c.Decode(Path("movie.avi.001").c_str(), dir.Path().c_str(), "", true, false, true, true, false));
    EXPECT_EQ(c.GetErrorCode(), 0u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "File Exists|\"" + Path("movie.avi") + "\" exists.\n\nOverwrite?");
    EXPECT_EQ(Output("movie.avi"), "keep me");
    g_boxAnswer = IDYES;
    MasterSplitter d;
    // The history still holds movie.avi from above, and this join succeeds all the same: the
    // history does not stop a manual, forced join.
    EXPECT_TRUE(d.Decode(Path("movie.avi.001").c_str(), dir.Path().c_str(), "", true, false, true, true, false));
    EXPECT_TRUE(Output("movie.avi") == Orig("movie.avi"));
}

// Goes through the ways the Join command ends without a file, and whether each is silent or shows
// a box. The steps share one folder and build on each other, so their order matters.
TEST_F(SplitJoin, JoinCommandRefusalsAndFailures)
{
    static std::string chosenPath;
    MasterSplitter::SetFileChooser([](HWND, const char*, std::string& chosen) {
        chosen = chosenPath;
        // An empty path stands for a user who cancels the dialog, which the command must take as a
        // quiet end without a message.
        return !chosen.empty();
    });
    std::string folder;
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, nullptr, folder));
    chosenPath.clear();
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    EXPECT_TRUE(g_boxes.empty());

    // The name is enough for the refusal; no such file is created here.
    chosenPath = Path("readme.txt");
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Join|The \"Join\" feature expects a filename with a 3-digit extension.  Maybe Doctor "
                          "Partwell (Alt-D) can decode this file.");

    // Cancel at the zero-fill question.
    g_boxes.clear();
    CopySet("header", dir.Path());
    chosenPath = Path("movie.avi.001");
    g_boxAnswer = IDCANCEL;
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    EXPECT_FALSE(Exists(Path("movie.avi")));

    // A set whose header is empty and whose pieces say nothing: the failure is reported.
    g_boxes.clear();
    // Takes away the short last piece, so the empty header is the last source of a piece count and
    // its error is the one reported.
    DeleteFileA(Path("movie.avi.005").c_str());
    CopyFixture("damaged\\empty.000", Path("movie.avi.000"));
    g_boxAnswer = IDYES;
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    // The first box is the zero-fill question, answered Yes, and the second reports the failure.
    // The 5 in its text is the error code, the same position as in the table of error texts.
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1], "Join Failed|Join Error 5: Error in .000 file.  File may have been truncated..\n");
    EXPECT_NE(ErrorLogText().find("UserJoin(): Failed to join set \"" + chosenPath + "\".  Error 5"),
              std::string::npos);
}

TEST_F(SplitJoin, OutputThatCannotBeCreated)
{
    CopySet("header", dir.Path());
    MasterSplitter m;
    // The destination lies under folders that do not exist, and creating a file does not create
    // them. The failure comes before anything is written, and the pieces must survive it.
    EXPECT_FALSE(m.Decode(Path("movie.avi.001").c_str(), (dir / "no\\such\\folder").c_str(), "", false, true, false,
                          false, false));
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitCannotOpenOutput));
    EXPECT_NE(ErrorLogText().find("in 'WinCreateNumberedFile' while 'creating file'"), std::string::npos);
    for (int n = 0; n <= 5; ++n)
        EXPECT_TRUE(Exists(Path(Piece("movie.avi", n)))) << n;
}

// Calls the naming function directly with each option. The calls share one handle variable, so
// each real handle is closed before the next call.
TEST_F(SplitJoin, WinCreateNumberedFileOptions)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(Path("a.jpg"), "1"));
    ASSERT_TRUE(pwtest::WriteFileBytes(Path("a(1).jpg"), "2"));
    std::string name;
    HANDLE h = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(WinCreateNumberedFile(dir.Path().c_str(), "a.jpg", name, h, 0));
    // "a.jpg" and "a(1).jpg" are taken, so the first free number is 2. The name returned is the
    // one really created and may differ from the one asked for.
    EXPECT_EQ(name, "a(2).jpg");
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Option 2 on an existing name returns true but gives no handle. Callers have to check the
    // handle before writing, not just the result.
    ASSERT_TRUE(WinCreateNumberedFile(dir.Path().c_str(), "a.jpg", name, h, 2));
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Output("a.jpg"), "1");
    ASSERT_TRUE(WinCreateNumberedFile(dir.Path().c_str(), "a.jpg", name, h, 1));
    EXPECT_EQ(name, "a.jpg");
    CloseHandle(h);
    // Option 1 opens the existing file emptied, so its old contents are gone before the caller has
    // written anything.
    EXPECT_EQ(Output("a.jpg"), "");
    // An unknown option is refused even though b.jpg is free.
    EXPECT_FALSE(WinCreateNumberedFile(dir.Path().c_str(), "b.jpg", name, h, 3));
}

TEST_F(SplitJoin, FullDiskKeepsThePiecesAndLeavesNoFile)
{
    // The test counts on this folder being prepared outside it: a file can be created there, but
    // space runs out before the set is joined. On an ordinary disk the join would succeed and the
    // test would fail.
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\joindisk";
    CopySet("sfv", dir.Path());
    MasterSplitter m;
    EXPECT_FALSE(m.Decode(Path("film.mkv.001").c_str(), disk.c_str(), "", false, true, false, false, false));
    // Not kSplitCannotOpenOutput: the file had been created, so the joiner also has to remove the
    // partial output, which the next check looks for.
    EXPECT_EQ(m.GetErrorCode(), uint32_t(kSplitWriteFailed));
    EXPECT_STREQ(m.GetErrorText(), "Failed to write the output file.");
    EXPECT_FALSE(Exists(disk + "\\film.mkv"));
    for (int n = 0; n <= 7; ++n)
        EXPECT_TRUE(Exists(Path(Piece("film.mkv", n)))) << n;
    EXPECT_TRUE(g_joined.empty());
}

// No chooser is set here, so UserJoin opens the real dialog and blocks until it closes. A second
// thread therefore has to find and cancel it.
TEST_F(SplitJoin, JoinCommandShowsTheOpenDialog)
{
    // The real open-file dialog under the test display: found by its title, then cancelled.
    static volatile bool seen = false;
    seen = false;
    HANDLE watcher = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // Up to 300 tries 100 ms apart give the dialog about 30 seconds to appear. After that
            // the thread ends with seen still false.
            for (int i = 0; i < 300; ++i) {
                HWND w = FindWindowA(nullptr, "Choose a set to join");
                if (w) {
                    seen = true;
                    // Time for a screenshot when PW_JOIN_DIALOG_PAUSE is set.
                    Sleep(GetEnvironmentVariableA("PW_JOIN_DIALOG_PAUSE", nullptr, 0) ? 4000 : 200);
                    // Has the effect of the Cancel button. Posting returns at once, so this thread
                    // does not wait for the dialog to act on it.
                    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                    return 0;
                }
                Sleep(100);
            }
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(watcher, nullptr);
    std::string folder;
    EXPECT_FALSE(MasterSplitter::UserJoin(nullptr, dir.Path().c_str(), folder));
    // The limit covers the longest run of the watcher: about 30 seconds of looking plus the
    // 4-second pause.
    WaitForSingleObject(watcher, 35000);
    CloseHandle(watcher);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(g_boxes.empty());
}
