// RAR volume names, completeness and extraction through the UnRAR layer, against
// libarchive's own RAR sets (read by libarchive itself for the expected bytes) and sets
// written by the test support's stored-RAR writer.
#include "decode/RarFile.h"
#include "decode/UnrarLayer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <string>
#include <vector>

#include "support/RarWriter.h"
#include "support/TestSupport.h"

namespace {

using pwtest::RarEntry;
using pwtest::RarSetOptions;
using pwtest::TempDir;

// The samples lie beside the test program. The path ends in a backslash, so callers append a bare
// file name.
std::string RarDir() { return pwtest::BinaryDir() + "\\testdata\\rar\\"; }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
// Needed for names from an archive that the ANSI code page may not be able to spell.
bool ExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Converts from the ANSI code page in two calls, the first for the size and the second for the
// text. With length -1 the count takes in the terminator, so "abc" gives 4 and the last resize
// cuts it back to 3.
std::wstring Widen(const std::string& s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// Reads a whole file by its wide name. The text in out is cleared only once the file is open, so a
// failed open returns false and leaves out as it was.
bool ReadWide(const std::wstring& path, std::string& out)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return true;
}

// What libarchive itself reads of a set: every regular file's name ("\" separators) and bytes.
std::map<std::wstring, std::string> LibarchiveReads(const std::vector<std::string>& volumes, bool* ok = nullptr)
{
    // This turns false only when reading a file's data fails. The header loop below ends on any
    // status but ARCHIVE_OK and does not touch it.
    if (ok) *ok = true;
    std::map<std::wstring, std::string> files;
    std::vector<const char*> names;
    for (auto& v : volumes) names.push_back(v.c_str());
    // libarchive finds the end of the volume list by this null pointer.
    names.push_back(nullptr);
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    EXPECT_EQ(ARCHIVE_OK, archive_read_open_filenames(a, names.data(), 65536)) << archive_error_string(a);
    archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        // Folders and links carry no content to compare. A hard link can have the type of a
        // regular file, so it is asked for separately.
        if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) || archive_entry_symlink(e)) continue;
        std::wstring name = archive_entry_pathname_w(e);
        // Archive paths use "/", while the tests append these names to Windows folders and look
        // them up with "\".
        for (auto& c : name)
            if (c == L'/') c = L'\\';
        std::string data;
        char buf[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        // A negative count is an error and 0 is the end of the file. The file that failed is not
        // put in the map, but those read before it stay.
        if (n < 0) {
            if (ok) *ok = false;
            break;
        }
        files[name] = data;
    }
    archive_read_free(a);
    return files;
}

// Copies sample volumes into the folder; returns the copies' paths.
std::vector<std::string> CopySamples(const TempDir& dir, const std::vector<std::string>& names)
{
    // Tests delete and damage volumes, so they work on copies and the samples stay whole for the
    // next test.
    std::vector<std::string> out;
    for (auto& n : names) {
        std::string to = dir / n;
        EXPECT_TRUE(CopyFileA((RarDir() + n).c_str(), to.c_str(), FALSE)) << n;
        out.push_back(to);
    }
    return out;
}

// Fills the pattern with each number from first to last, both included: "part%02d" with 1 and 8
// gives part01 to part08. The pattern must hold exactly one int conversion.
std::vector<std::string> Numbered(const char* pattern, int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        char n[200];
        snprintf(n, sizeof n, pattern, i);
        out.push_back(n);
    }
    return out;
}

// Builds a request for Extract. With options 0 the files go into a folder of their own under dest,
// named after the set; 0x4 puts them straight into dest, and 0x2 lets them replace files already
// there.
RarExtractRequest Request(const std::string& archive, const std::string& dest, uint32_t options = 0)
{
    RarExtractRequest r;
    r.Archive = archive;
    r.DestFolder = dest;
    r.Options = options;
    return r;
}

// Checks that each expected file is in the folder with the same bytes. Files beyond the expected
// ones go unnoticed, so tests that care about those look for them on their own.
void ExpectSameFiles(const std::map<std::wstring, std::string>& expected, const std::string& folder)
{
    // An empty map would pass the loop without checking anything.
    ASSERT_FALSE(expected.empty());
    for (auto& f : expected) {
        std::string got;
        ASSERT_TRUE(ReadWide(Widen(folder) + L"\\" + f.first, got)) << folder;
        // Compared with == inside EXPECT_TRUE so that a mismatch does not print whole binary
        // files.
        EXPECT_TRUE(got == f.second) << "content differs";
    }
}

} // namespace

// A RAR name ends in "rar", or in "r" or "s" with two digits, in either case. The ending must
// follow a dot or be the whole name: "rar" passes and "arar" does not.
TEST(RarNames, IsRarNameTable)
{
    struct Case {
        const char* name;
        bool rar;
    } cases[] = {
        {"a.R05", true}, {"a.s12", true}, {"A.RAR", true}, {"rar", true}, {"r01", true}, {"x.part01.rar", true},
        {"a.r5", false}, {"a.sfv", false}, {"a.nfo", false}, {"ra", false}, {"a.t00", false}, {"arar", false},
        {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(c.rar, RarFile::IsRarName(c.name)) << c.name;
}

// Volumes count from 0. In the old scheme ".rar" is 0, ".r00" to ".r99" are 1 to 100 and ".s00"
// starts at 101, so ".S12" is 113. In the new scheme the number is one less than the part shown,
// so "part10" is 9 and "part0" is refused.
TEST(RarNames, VolumeNumbersAndNames)
{
    struct Case {
        const char* name;
        bool newScheme;
        bool ok;
        uint32_t number;
    } cases[] = {
        {"x.rar", false, true, 0},          {"x.r00", false, true, 1},        {"x.r99", false, true, 100},
        {"x.s00", false, true, 101},        {"X.S12", false, true, 113},      {"x.part1.rar", true, true, 0},
        {"x.part01.rar", true, true, 0},    {"x.part0004.rar", true, true, 3}, {"x.part10.rar", true, true, 9},
        {"x.rar", true, false, 0},          {"x.zip", false, false, 0},       {"x.part0.rar", true, false, 0},
    };
    for (auto& c : cases) {
        // A start value that no case expects, so a success that leaves the number unset fails even
        // for volume 0.
        uint32_t n = 12345;
        EXPECT_EQ(c.ok, RarFile::GetVolumeNumber(c.name, c.newScheme, n)) << c.name;
        if (c.ok) {
            EXPECT_EQ(c.number, n) << c.name;
        }
    }
    EXPECT_EQ("b.rar", RarFile::MakeVolumeName("b", 0, 5, false));
    EXPECT_EQ("b.r00", RarFile::MakeVolumeName("b", 1, 5, false));
    EXPECT_EQ("b.r99", RarFile::MakeVolumeName("b", 100, 150, false));
    EXPECT_EQ("b.s00", RarFile::MakeVolumeName("b", 101, 150, false));
    // Each letter covers a hundred volumes after the first: r starts at 1, s at 101 and t at 201,
    // so 206 is "t05".
    EXPECT_EQ("b.t05", RarFile::MakeVolumeName("b", 206, 250, false));
    // The written number is the volume plus one, and its width follows the third argument: 14
    // gives two digits and 8 gives one.
    EXPECT_EQ("b.part01.rar", RarFile::MakeVolumeName("b", 0, 14, true));
    EXPECT_EQ("b.part15.rar", RarFile::MakeVolumeName("b", 14, 14, true));
    EXPECT_EQ("b.part1.rar", RarFile::MakeVolumeName("b", 0, 8, true));
    // The width of the names on disk wins over the count of volumes.
    EXPECT_EQ("b.part0001.rar", RarFile::MakeVolumeName("b", 0, 3, true, 4));

    std::string base;
    // The base keeps its folder and loses the whole volume ending, ".part01" included.
    EXPECT_TRUE(RarFile::GetBaseName("C:\\d.x\\set.part01.rar", true, base));
    EXPECT_EQ("C:\\d.x\\set", base);
    EXPECT_TRUE(RarFile::GetBaseName("C:\\d\\set.r00", false, base));
    EXPECT_EQ("C:\\d\\set", base);
    // In the new scheme a name without ".partN" has no base, although it ends in ".rar".
    EXPECT_FALSE(RarFile::GetBaseName("C:\\d.x\\set.rar", true, base));
    // A base with no characters is refused.
    EXPECT_FALSE(RarFile::GetBaseName(".rar", false, base));
    // The dot belongs to the folder "d.x", so the file name itself has no extension.
    EXPECT_FALSE(RarFile::GetBaseName("C:\\d.x\\noext", false, base));
}

// Checks the signature test on raw bytes, then opens volumes of both formats to see which are
// first and which announce a successor.
TEST(RarFileOpen, ReadsBothFormatsHeaders)
{
    // The RAR4 signature is the first 7 bytes; the eighth is already the next header. The RAR5
    // signature is 8 bytes long and first differs at the seventh, 0x01 against 0x00.
    const uint8_t rar4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xCF};
    const uint8_t rar5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    const uint8_t zip[] = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00};
    EXPECT_TRUE(RarFile::HasRarSignature(rar4, 7));
    EXPECT_TRUE(RarFile::HasRarSignature(rar5, 8));
    // Seven bytes cannot hold the RAR5 signature, and they must not pass as RAR4 either.
    EXPECT_FALSE(RarFile::HasRarSignature(rar5, 7));
    EXPECT_FALSE(RarFile::HasRarSignature(zip, 8));
    EXPECT_FALSE(RarFile::HasRarSignature(rar4, 6));

    // One object is opened again and again, so each Open has to replace what the volume before
    // left in the flags.
    RarFile rar;
    ASSERT_TRUE(rar.Open((RarDir() + "test_read_format_rar.rar").c_str()));
    EXPECT_TRUE(rar.IsFirstVolume());
    EXPECT_FALSE(rar.EndFlags & 1);

    ASSERT_TRUE(rar.Open((RarDir() + "test_read_format_rar5_multiarchive.part01.rar").c_str()));
    EXPECT_TRUE(rar.MainFlags & 0x0010);
    EXPECT_TRUE(rar.MainFlags & 0x0001);
    EXPECT_TRUE(rar.IsFirstVolume());
    // Bit 0 of EndFlags tells that another volume follows: it is set in parts 1 and 3 and clear in
    // part 8, the last. A set whose last volumes are absent can be recognised by it.
    EXPECT_TRUE(rar.EndFlags & 1);
    ASSERT_TRUE(rar.Open((RarDir() + "test_read_format_rar5_multiarchive.part03.rar").c_str()));
    EXPECT_FALSE(rar.IsFirstVolume());
    EXPECT_TRUE(rar.EndFlags & 1);
    ASSERT_TRUE(rar.Open((RarDir() + "test_read_format_rar5_multiarchive.part08.rar").c_str()));
    EXPECT_FALSE(rar.EndFlags & 1);

    ASSERT_TRUE(rar.Open((RarDir() + "test_read_format_rar_multivolume.part0002.rar").c_str()));
    EXPECT_FALSE(rar.IsFirstVolume());
    EXPECT_TRUE(rar.EndFlags & 1);

    TempDir dir;
    pwtest::WriteFileBytes(dir / "junk.rar", std::string(3000, 'x'));
    // A ".rar" name is not enough: a file without the signature fails to open, as a missing file
    // does.
    EXPECT_FALSE(rar.Open((dir / "junk.rar").c_str()));
    EXPECT_FALSE(rar.Open((dir / "missing.rar").c_str()));
}

// The answer must not depend on which volume of the set is asked about, so the whole sets are
// asked through several of their volumes.
TEST(RarSetComplete, SampleSetsWholeAndBroken)
{
    TempDir dir;
    // libarchive's RAR4 set numbers its volumes with four digits for four volumes.
    auto rar4 = CopySamples(dir, Numbered("test_read_format_rar_multivolume.part%04d.rar", 1, 4));
    for (auto& v : rar4) EXPECT_TRUE(RarFile::IsSetComplete(v.c_str())) << v;
    auto rar5 = CopySamples(dir, Numbered("test_read_format_rar5_multiarchive.part%02d.rar", 1, 8));
    EXPECT_TRUE(RarFile::IsSetComplete(rar5[0].c_str()));
    EXPECT_TRUE(RarFile::IsSetComplete(rar5[7].c_str()));
    // The highest volume on disk still announces another.
    DeleteFileA(rar5[7].c_str());
    // The numbers 1 to 7 have no gap, so only the end flag of part 7 shows that the set goes on.
    EXPECT_FALSE(RarFile::IsSetComplete(rar5[0].c_str()));
    // A middle volume missing.
    DeleteFileA(rar4[1].c_str());
    EXPECT_FALSE(RarFile::IsSetComplete(rar4[0].c_str()));
    EXPECT_TRUE(RarFile::IsSetComplete((RarDir() + "test_read_format_rar.rar").c_str()));
    // No such file exists. A name that is not a RAR name has no set to wait for and counts as
    // complete.
    EXPECT_TRUE(RarFile::IsSetComplete("notes.txt"));
}

// Covers the two namings in which text order or a fixed number width would mislead: ".rar" before
// ".r00", and part numbers without leading zeros.
TEST(RarSetComplete, OldNamingAndUnpaddedNumbers)
{
    TempDir dir;
    std::vector<RarEntry> entries = {{"big.bin", std::string(5000, 'q')}};
    RarSetOptions old;
    old.volumeSize = 1200;
    old.newNaming = false;
    auto vols = pwtest::WriteStoredRar(dir.Path(), "x", entries, old);
    ASSERT_GE(vols.size(), 4u);
    // In the old scheme the second volume is "r00", since the first one took ".rar".
    EXPECT_EQ(dir / "x.r00", vols[1]);
    EXPECT_TRUE(RarFile::IsSetComplete(vols[0].c_str()));
    EXPECT_TRUE(RarFile::IsSetComplete(vols[2].c_str()));
    DeleteFileA(vols[1].c_str());  // x.rar, x.r01 ... without x.r00
    EXPECT_FALSE(RarFile::IsSetComplete(vols[0].c_str()));

    TempDir dir2;
    RarSetOptions unpadded;
    unpadded.volumeSize = 600;
    // With width 1 the names run from "part1" to "part9" and then grow to "part10", which sorts
    // before "part2" as text. The volumes have to be ordered by number.
    unpadded.width = 1;
    auto ten = pwtest::WriteStoredRar(dir2.Path(), "y", entries, unpadded);
    ASSERT_GE(ten.size(), 10u);
    EXPECT_EQ(dir2 / "y.part1.rar", ten[0]);
    EXPECT_TRUE(RarFile::IsSetComplete(ten[0].c_str()));
    EXPECT_TRUE(RarFile::IsSetComplete(ten[9].c_str()));
    // And the set extracts from its last volume, found by its own name.
    TempDir out;
    // Extract is given the last volume and must find the first by itself. Options are 0, so the
    // file lands in the set's own folder "y".
    RarExtractRequest r = Request(ten.back(), out.Path());
    EXPECT_TRUE(RarFile::Extract(r)) << r.ErrorText;
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "y\\big.bin", got));
    EXPECT_TRUE(got == entries[0].data);
}

TEST(RarSetComplete, TwoNamesForOneVolumeDoNotHideAMissingOne)
{
    // "z.part1.rar" and a copy as "z.part01.rar" are the same volume: with "z.part2.rar"
    // gone the set is not complete, however many files match the pattern.
    TempDir dir;
    RarSetOptions o;
    o.volumeSize = 1200;
    o.width = 1;
    auto vols = pwtest::WriteStoredRar(dir.Path(), "z", {{"big.bin", std::string(3000, 'q')}}, o);
    ASSERT_GE(vols.size(), 3u);
    ASSERT_TRUE(CopyFileA(vols[0].c_str(), (dir / "z.part01.rar").c_str(), FALSE));
    // The second name for volume 0 must not spoil a set that is whole.
    EXPECT_TRUE(RarFile::IsSetComplete(vols[0].c_str()));
    // For a set of three volumes, three matching files remain, but their numbers are 0, 0 and 2.
    // Counting files would call that complete; counting distinct volumes does not.
    DeleteFileA(vols[1].c_str());
    EXPECT_FALSE(RarFile::IsSetComplete(vols[0].c_str()));
    EXPECT_FALSE(RarFile::IsSetComplete(vols.back().c_str()));
}

// Extracts each sample and compares every regular file with what libarchive reads from the same
// volumes, so no expected content has to be kept in the tests.
TEST(RarExtract, SampleSetsMatchLibarchive)
{
    struct Set {
        const char* pattern;
        int first, last;
        int startAt;  // the volume handed to Extract
    } sets[] = {
        {"test_read_format_rar.rar", 0, 0, 0},
        {"test_read_format_rar_compress_best.rar", 0, 0, 0},
        {"test_read_format_rar_binary_data.rar", 0, 0, 0},
        {"test_read_format_rar5_stored.rar", 0, 0, 0},
        {"test_read_format_rar5_compressed.rar", 0, 0, 0},
        {"test_read_format_rar5_multiple_files.rar", 0, 0, 0},
        {"test_read_format_rar5_multiple_files_solid.rar", 0, 0, 0},
        {"test_read_format_rar5_solid.rar", 0, 0, 0},
        {"test_read_format_rar5_multiarchive.part%02d.rar", 1, 8, 0},
        {"test_read_format_rar5_multiarchive.part%02d.rar", 1, 8, 5},
        {"test_read_format_rar5_multiarchive_solid.part%02d.rar", 1, 4, 0},
        {"test_rar_multivolume_multiple_files.part%d.rar", 1, 6, 0},
        {"test_rar_multivolume_single_file.part%d.rar", 1, 3, 2},
        {"test_rar_multivolume_uncompressed_files.part%02d.rar", 1, 10, 0},
    };
    // A first of 0 marks a single archive whose pattern is its plain name. Otherwise startAt is an
    // index into the copied volumes: 5 in the set of eight hands over part06, and Extract has to
    // go back to part01.
    for (auto& s : sets) {
        SCOPED_TRACE(s.pattern);
        TempDir dir, out;
        std::vector<std::string> names = s.first == 0 ? std::vector<std::string>{s.pattern}
                                                      : Numbered(s.pattern, s.first, s.last);
        auto vols = CopySamples(dir, names);
        auto expected = LibarchiveReads(vols);
        RarExtractRequest r = Request(vols[static_cast<size_t>(s.startAt)], out.Path(), 0x4);
        EXPECT_TRUE(RarFile::Extract(r)) << r.ErrorText;
        EXPECT_TRUE(r.Succeeded);
        EXPECT_EQ("", r.ErrorText);
        // The map holds regular files only, while the count may take in other entries, so it is
        // checked as a lower bound.
        EXPECT_GE(r.FilesExtracted, expected.size());
        ExpectSameFiles(expected, out.Path());
    }
    // libarchive's RAR4 set of four volumes fails its own checksum when read through;
    // the layer reports the same, from the first volume or a later one.
    for (int start : {0, 3}) {
        TempDir dir, out;
        auto vols = CopySamples(dir, Numbered("test_read_format_rar_multivolume.part%04d.rar", 1, 4));
        bool libarchiveOk = true;
        LibarchiveReads(vols, &libarchiveOk);
        // Makes sure that libarchive does fail on this set, so the failure expected from Extract
        // below is that of the data.
        EXPECT_FALSE(libarchiveOk);
        RarExtractRequest r = Request(vols[static_cast<size_t>(start)], out.Path(), 0x4);
        EXPECT_FALSE(RarFile::Extract(r));
        // Error 12 is ERAR_BAD_DATA, the code for a checksum that does not match. The message must
        // also name the file.
        EXPECT_EQ("Error #12 from unrar.dll for \"ppmd_lzss_conversion_test.txt\"", r.ErrorText);
    }
}

// Without option 0x4 the folder takes the set's base name. Part 4 is handed over, yet neither
// ".part04" nor ".rar" ends up in the folder name.
TEST(RarExtract, OwnFolderNamedAfterTheSet)
{
    TempDir dir, out;
    auto vols = CopySamples(dir, Numbered("test_read_format_rar5_multiarchive.part%02d.rar", 1, 8));
    auto expected = LibarchiveReads(vols);
    RarExtractRequest r = Request(vols[3], out.Path());
    ASSERT_TRUE(RarFile::Extract(r)) << r.ErrorText;
    ExpectSameFiles(expected, out / "test_read_format_rar5_multiarchive");
}

// Layer callback record: what the layer announced and asked.
struct CallbackLog {
    // Volumes the layer reported as opened, and volumes it asked for because it could not find
    // them, both in the order of the calls.
    std::vector<std::string> notified, asked;
    int passwordAsks = 0;
};

// Stands in for the program's callback and refuses all help: -1 to a request for a volume or a
// password gives up, while 0 lets the layer go on. The user value is the address of the
// CallbackLog, which must outlive the open archive.
int RecordingCallback(unsigned message, intptr_t user, intptr_t p1, intptr_t p2)
{
    CallbackLog& log = *reinterpret_cast<CallbackLog*>(user);
    // For this message p1 is the volume's path and p2 tells a request (RAR_VOL_ASK) from a notice.
    if (message == UCM_CHANGEVOLUME) {
        (p2 == RAR_VOL_ASK ? log.asked : log.notified).push_back(reinterpret_cast<const char*>(p1));
        return p2 == RAR_VOL_ASK ? -1 : 0;
    }
    if (message == UCM_NEEDPASSWORD) {
        ++log.passwordAsks;
        return -1;
    }
    return 0;
}

// Drives the layer directly with part 3 deleted. Part 2 is announced as it is opened, then part 3
// is asked for, and the refusal ends the extraction.
TEST(UnrarLayer, AnnouncesVolumesAndAsksForTheMissingOne)
{
    TempDir dir, out;
    auto vols = CopySamples(dir, Numbered("test_read_format_rar5_multiarchive.part%02d.rar", 1, 8));
    DeleteFileA(vols[2].c_str());
    RAROpenArchiveDataEx open;
    open.ArcName = vols[0].c_str();
    RARHANDLE h = RAROpenArchiveEx(&open);
    ASSERT_NE(nullptr, h);
    CallbackLog log;
    RARSetCallback(h, RecordingCallback, reinterpret_cast<intptr_t>(&log));
    RARHeaderData header;
    int result = 0;
    int failed = 0;
    // RARReadHeader returns 0 while there is another entry. The missing volume may be met while
    // reading a header or while unpacking, so both results are kept and the check takes the one
    // that failed.
    while ((result = RARReadHeader(h, &header)) == 0) {
        int r = RARProcessFile(h, RAR_EXTRACT, out.Path().c_str(), nullptr);
        if (r != 0) {
            failed = r;
            break;
        }
    }
    // Closed before the checks, because a failing ASSERT leaves the test at once.
    RARCloseArchive(h);
    EXPECT_EQ(ERAR_EOPEN, failed ? failed : result);
    // The archive passed to RAROpenArchiveEx is not announced, so part 2 gives the only notice.
    ASSERT_EQ(1u, log.notified.size());
    EXPECT_EQ(vols[1], log.notified[0]);
    ASSERT_FALSE(log.asked.empty());
    EXPECT_EQ(vols[2], log.asked[0]);
}

TEST(RarExtract, MissingMiddleVolumeFails)
{
    TempDir dir, out;
    auto vols = CopySamples(dir, Numbered("test_read_format_rar5_multiarchive.part%02d.rar", 1, 8));
    DeleteFileA(vols[2].c_str());
    EXPECT_FALSE(RarFile::IsSetComplete(vols[0].c_str()));
    RarExtractRequest r = Request(vols[0], out.Path());
    EXPECT_FALSE(RarFile::Extract(r));
    // Error 15 is ERAR_EOPEN, the code the layer returns when the volume it asked for is refused.
    EXPECT_NE(std::string::npos, r.ErrorText.find("Error #15 from unrar.dll")) << r.ErrorText;
    // Whatever was written stays, in a folder marked as failed.
    EXPECT_FALSE(Exists(out / "test_read_format_rar5_multiarchive"));
}

// The samples have encrypted data, encrypted headers and a mix of plain and encrypted files. Each
// is run through Extract, which has no password to give, and then through the layer with a
// callback that refuses one.
TEST(RarExtract, EncryptedSetsStopAtThePassword)
{
    const char* sets[] = {"test_read_format_rar_encryption_data.rar", "test_read_format_rar_encryption_header.rar",
                          "test_read_format_rar_encryption_partially.rar"};
    for (const char* name : sets) {
        SCOPED_TRACE(name);
        TempDir dir, out;
        auto vols = CopySamples(dir, {name});
        RarExtractRequest r = Request(vols[0], out.Path(), 0x4);
        EXPECT_FALSE(RarFile::Extract(r));
        EXPECT_FALSE(r.Succeeded);
        EXPECT_FALSE(r.ErrorText.empty());
        // With encrypted headers no file may be seen at all, and then the message need not be the
        // one for a missing password (22).
        if (r.FilesSeen > 0) {
            EXPECT_NE(std::string::npos, r.ErrorText.find("Error #22")) << r.ErrorText;
        }
        // Nothing of an encrypted file is written.
        RAROpenArchiveDataEx open;
        open.ArcName = vols[0].c_str();
        RARHANDLE h = RAROpenArchiveEx(&open);
        // If the layer refuses to open the archive there is no handle to walk or to close.
        if (!h) continue;
        CallbackLog log;
        RARSetCallback(h, RecordingCallback, reinterpret_cast<intptr_t>(&log));
        RARHeaderData header;
        int rc;
        while ((rc = RARReadHeader(h, &header)) == 0) {
            // The first encrypted entry must fail for want of a password and leave no file. The
            // walk stops there, so the password is asked for once.
            if (header.Flags & RHDF_ENCRYPTED) {
                EXPECT_EQ(ERAR_MISSING_PASSWORD, RARProcessFile(h, RAR_EXTRACT, out.Path().c_str(), nullptr));
                EXPECT_FALSE(ExistsW(Widen(out.Path()) + L"\\" + header.FileNameW));
                break;
            }
            // Plain entries ahead of it are passed over unwritten, which moves the archive on to
            // the next header.
            RARProcessFile(h, RAR_SKIP, nullptr, nullptr);
        }
        // After the break rc is still 0. Another value means that a header itself could not be
        // read, and that too must be for want of a password.
        if (rc != 0) {
            EXPECT_EQ(ERAR_MISSING_PASSWORD, rc);
        }
        EXPECT_EQ(1, log.passwordAsks);
        RARCloseArchive(h);
    }
}

// Damages a header, a file's data and the middle of a split file in turn. The message tells header
// damage from data damage, and what stays on disk depends on whether a good file was written
// before.
TEST(RarExtract, DamagedSets)
{
    // A file header whose CRC does not match.
    TempDir dir, out;
    std::vector<RarEntry> entries = {{"a.txt", "first file"}, {"b.txt", "second file"}};
    auto vols = pwtest::WriteStoredRar(dir.Path(), "bad", entries, RarSetOptions());
    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(vols[0], bytes));
    // The name is in the header as plain text, and the contents do not hold it, so the first match
    // is the header of the second file.
    size_t second = bytes.find("b.txt");
    ASSERT_NE(std::string::npos, second);
    bytes[second] = 'c';  // the name no longer matches the header's CRC
    ASSERT_TRUE(pwtest::WriteFileBytes(vols[0], bytes));
    RarExtractRequest r = Request(vols[0], out.Path());
    EXPECT_FALSE(RarFile::Extract(r));
    EXPECT_EQ("File header broken.", r.ErrorText);
    // "a.txt" comes first and is extracted before the damaged header is reached.
    EXPECT_EQ(1u, r.FilesExtracted);
    // The file written before the damage stays, in the marked folder.
    EXPECT_TRUE(Exists(out / "!error_bad\\a.txt"));

    // Data that fails its checksum.
    TempDir dir2, out2;
    vols = pwtest::WriteStoredRar(dir2.Path(), "crc", {{"c.txt", "checked content"}}, RarSetOptions());
    ASSERT_TRUE(pwtest::ReadFileBytes(vols[0], bytes));
    // The writer stores files without compression, so the text can be found and changed in place.
    // The headers keep their CRC and only the file's checksum fails.
    bytes[bytes.find("checked")] = 'C';
    ASSERT_TRUE(pwtest::WriteFileBytes(vols[0], bytes));
    r = Request(vols[0], out2.Path());
    EXPECT_FALSE(RarFile::Extract(r));
    EXPECT_EQ("Error #12 from unrar.dll for \"c.txt\"", r.ErrorText);
    // No file of a bad checksum is left under its name; the empty folder goes.
    EXPECT_FALSE(Exists(out2 / "crc"));
    // The removed file was the only one. With nothing left to keep, the folder is taken away and
    // not renamed with "!error_".
    EXPECT_FALSE(Exists(out2 / "!error_crc"));

    // A stored file split over volumes, one byte wrong in the middle volume.
    TempDir dir3, out3;
    RarSetOptions three;
    three.volumeSize = 2000;
    vols = pwtest::WriteStoredRar(dir3.Path(), "split", {{"s.bin", std::string(5000, 's')}}, three);
    ASSERT_GE(vols.size(), 3u);
    ASSERT_TRUE(pwtest::ReadFileBytes(vols[1], bytes));
    // This close to the end the byte lies in the file's data, ahead of the block that closes the
    // volume, so the damage shows as error 12 and not as a broken header.
    bytes[bytes.size() - 20] = 'S';
    ASSERT_TRUE(pwtest::WriteFileBytes(vols[1], bytes));
    r = Request(vols[0], out3.Path(), 0x4);
    EXPECT_FALSE(RarFile::Extract(r));
    EXPECT_EQ("Error #12 from unrar.dll for \"s.bin\"", r.ErrorText);
    // The part written from the good first volume must not stay behind as a shortened file.
    EXPECT_FALSE(Exists(out3 / "s.bin"));

    // libarchive's damaged samples fail, whatever their reason.
    const char* samples[] = {"test_read_format_rar_invalid1.rar", "test_read_format_rar5_truncated_huff.rar"};
    for (const char* s : samples) {
        TempDir d, o;
        auto v = CopySamples(d, {s});
        RarExtractRequest req = Request(v[0], o.Path(), 0x4);
        EXPECT_FALSE(RarFile::Extract(req)) << s;
        EXPECT_FALSE(req.ErrorText.empty()) << s;
    }
}

// Extract treats a link as an entry to pass over and still succeeds, while the layer beneath
// answers it with an error. Both sides are checked.
TEST(RarExtract, LinksAreNeverMade)
{
    const char* sets[] = {"test_read_format_rar5_symlink.rar", "test_read_format_rar5_hardlink.rar",
                          "test_read_format_rar.rar"};
    for (const char* name : sets) {
        SCOPED_TRACE(name);
        TempDir dir, out;
        auto vols = CopySamples(dir, {name});
        auto expected = LibarchiveReads(vols);
        RarExtractRequest r = Request(vols[0], out.Path(), 0x4);
        EXPECT_TRUE(RarFile::Extract(r)) << r.ErrorText;
        // A link counts as seen but not as extracted. This also covers hard links, which the
        // attribute check below cannot tell from plain files.
        EXPECT_LT(r.FilesExtracted, r.FilesSeen);
        // Every regular file is there and whole; no link was made.
        ExpectSameFiles(expected, out.Path());
        WIN32_FIND_DATAA fd;
        HANDLE f = FindFirstFileA((out / "*").c_str(), &fd);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        do {
            EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) << fd.cFileName;
        } while (FindNextFileA(f, &fd));
        FindClose(f);
    }
    // The layer itself refuses to make one.
    TempDir dir, out;
    auto vols = CopySamples(dir, {"test_read_format_rar5_symlink.rar"});
    RAROpenArchiveDataEx open;
    open.ArcName = vols[0].c_str();
    RARHANDLE h = RAROpenArchiveEx(&open);
    ASSERT_NE(nullptr, h);
    RARHeaderData header;
    int links = 0;
    // The refused link does not end the walk: the next header can still be read, and the other
    // entries extract with result 0.
    while (RARReadHeader(h, &header) == 0) {
        int r = RARProcessFile(h, RAR_EXTRACT, out.Path().c_str(), nullptr);
        if (header.Flags & RHDF_LINK) {
            EXPECT_EQ(ERAR_ECREATE, r);
            ++links;
        } else {
            EXPECT_EQ(0, r);
        }
    }
    RARCloseArchive(h);
    // Without a link in the sample the loop would have shown nothing.
    EXPECT_GT(links, 0);
}

TEST(RarExtract, UnicodeNames)
{
    // Files and folders with Japanese names, and a symbolic link that is left out.
    TempDir dir, out;
    auto vols = CopySamples(dir, {"test_read_format_rar_unicode.rar"});
    auto expected = LibarchiveReads(vols);
    RarExtractRequest r = Request(vols[0], out.Path(), 0x4);
    EXPECT_TRUE(RarFile::Extract(r)) << r.ErrorText;
    // The names are looked up in wide form, so the result does not depend on whether the ANSI code
    // page knows the characters.
    ExpectSameFiles(expected, out.Path());
}

// Each name would lead out of the folder or to something other than a plain file: parent steps,
// absolute, drive and server paths, device names, which Windows reserves even with an extension,
// and a stream. Windows also drops trailing dots and spaces, so ".. " can act as "..".
TEST(RarExtract, NamesThatLeaveTheFolderAreRefused)
{
    const char* names[] = {"../evil.txt", "..\\evil.txt", "/abs.txt", "\\abs.txt", "C:evil.txt", "C:\\evil.txt",
                           "a/../../evil.txt", "a/.. /evil.txt", "con.txt", "sub/NUL", "LPT1.log", "file.txt:stream",
                           "\\\\server\\share\\x.txt", "a/.../b.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir, root;
        // The target is one level below the temporary folder, so a file that climbed out with
        // "../" would land in root, where the checks can see it.
        std::string out = root / "out";
        CreateDirectoryA(out.c_str(), nullptr);
        // The harmless file comes first: it is extracted, and the count of 1 below shows that the
        // refused name added nothing.
        auto vols = pwtest::WriteStoredRar(dir.Path(), "t", {{"ok.txt", "fine"}, {name, "payload"}}, RarSetOptions());
        RarExtractRequest r = Request(vols[0], out, 0x4);
        EXPECT_FALSE(RarFile::Extract(r));
        // Position 0 means the message starts with this text. Error 16 is ERAR_ECREATE, the code
        // the layer also gives for links.
        EXPECT_EQ(0u, r.ErrorText.find("Error #16 from unrar.dll for \"")) << r.ErrorText;
        EXPECT_EQ(1u, r.FilesExtracted);
        EXPECT_FALSE(Exists(root / "evil.txt"));
        EXPECT_FALSE(Exists("C:\\evil.txt"));
        EXPECT_FALSE(Exists(root / "abs.txt"));
    }
    // Names that only look odd are cleaned, not refused.
    TempDir dir, out;
    // "./" and the doubled slash fall away, so the first name becomes sub\inner\file.txt. The dots
    // in "a..b.txt" are part of a name and not a parent step. The entry with true is a folder.
    auto vols = pwtest::WriteStoredRar(dir.Path(), "t",
                                       {{"./sub//inner/file.txt", "x"}, {"sub/dir", "", true}, {"a..b.txt", "y"}},
                                       RarSetOptions());
    RarExtractRequest r = Request(vols[0], out.Path(), 0x4);
    EXPECT_TRUE(RarFile::Extract(r)) << r.ErrorText;
    EXPECT_TRUE(Exists(out / "sub\\inner\\file.txt"));
    EXPECT_TRUE(Exists(out / "sub\\dir"));
    EXPECT_TRUE(Exists(out / "a..b.txt"));
}

TEST(UnrarLayer, FileHeaderSizesThatWrapAroundEndTheScan)
{
    // A file header whose 64-bit packed size, added to the header size, comes back to the
    // same offset (or a lower one): the layer's own walk over the headers must not follow it.
    const uint64_t sizes[] = {0xFFFFFFFFFFFFFFD8ull, 0xFFFFFFFFFFFFFFCBull};
    // The file header starts at offset 20 (7 + 13) and is 40 bytes long. The first size is 2^64 -
    // 40, so 40 more wraps to 0 and the next header would be the same one. The second is 2^64 -
    // 53, which leads 13 bytes back to the main header at 7. Either would repeat without end.
    for (uint64_t packed : sizes) {
        SCOPED_TRACE(packed);
        // The length is given because the signature ends in a NUL, which the string would
        // otherwise lose.
        std::string v(reinterpret_cast<const char*>("Rar!\x1A\x07\x00"), 7);
        v += std::string("\x00\x00\x73\x00\x00\x0D\x00", 7) + std::string(6, '\0');  // main header
        // A RAR4 file header with an empty name: 32 fixed bytes and 8 for the upper halves of the
        // sizes. Bytes that are not set stay 0.
        std::string h(40, '\0');
        h[2] = 0x74;
        h[3] = 0x00;
        h[4] = static_cast<char>(0x81);  // data follows, large sizes
        h[5] = 40;
        for (int i = 0; i < 4; ++i) {
            // The packed size is split: its low 32 bits are at offset 7 and its high 32 bits at
            // offset 32, both lowest byte first.
            h[7 + i] = static_cast<char>(packed >> (8 * i));
            h[32 + i] = static_cast<char>(packed >> (32 + 8 * i));
        }
        // 0x30 is the method for stored data.
        h[25] = 0x30;
        v += h + std::string(64, 'x');
        TempDir dir, out;
        std::string path = dir / "wrap.rar";
        ASSERT_TRUE(pwtest::WriteFileBytes(path, v));
        RAROpenArchiveDataEx open = {};
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%s", path.c_str());
        open.ArcName = name;
        open.OpenMode = RAR_OM_EXTRACT;
        RARHANDLE handle = RAROpenArchiveEx(&open);
        // Whether the layer opens such an archive is left open. What counts is that the call
        // returns.
        if (handle) RARCloseArchive(handle);
        RarExtractRequest r = Request(path, out.Path(), 0x4);
        EXPECT_FALSE(RarFile::Extract(r));
    }
}

// An existing file is kept without an error: Extract succeeds, and the difference between files
// seen and files extracted is the only sign.
TEST(RarExtract, ExistingFilesKeptWithoutOverwrite)
{
    TempDir dir, out;
    auto vols = pwtest::WriteStoredRar(dir.Path(), "k", {{"keep.txt", "from the archive"}, {"new.txt", "new"}},
                                       RarSetOptions());
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "keep.txt", "mine"));
    RarExtractRequest r = Request(vols[0], out.Path(), 0x4);
    ASSERT_TRUE(RarFile::Extract(r)) << r.ErrorText;
    EXPECT_EQ(2u, r.FilesSeen);
    EXPECT_EQ(1u, r.FilesExtracted);
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "keep.txt", got));
    EXPECT_EQ("mine", got);

    // The same archive and folder again, now with 0x2: both files are written, and the user's text
    // is replaced.
    RarExtractRequest o = Request(vols[0], out.Path(), 0x4 | 0x2);
    ASSERT_TRUE(RarFile::Extract(o)) << o.ErrorText;
    EXPECT_EQ(2u, o.FilesExtracted);
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "keep.txt", got));
    EXPECT_EQ("from the archive", got);
}

// The answers a file callback can give: 1 extracts the file, 0 passes over it and -1 cancels the
// whole extraction.
int32_t SkipB(uint32_t, void*, const char* name, const char*) { return strcmp(name, "b.txt") == 0 ? 0 : 1; }
int32_t CancelB(uint32_t, void*, const char* name, const char*) { return strcmp(name, "b.txt") == 0 ? -1 : 1; }
int32_t CancelAll(uint32_t, void*, const char*, const char*) { return -1; }

TEST(RarExtract, FileCallbackSkipsAndCancels)
{
    TempDir dir;
    auto vols = pwtest::WriteStoredRar(dir.Path(), "cb", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}},
                                       RarSetOptions());
    {
        TempDir out;
        RarExtractRequest r = Request(vols[0], out.Path());
        r.FileCallback = SkipB;
        ASSERT_TRUE(RarFile::Extract(r));
        // A skipped file still counts as seen, and the files after it are extracted.
        EXPECT_EQ(3u, r.FilesSeen);
        EXPECT_EQ(2u, r.FilesExtracted);
        EXPECT_FALSE(Exists(out / "cb\\b.txt"));
        EXPECT_TRUE(Exists(out / "cb\\c.txt"));
    }
    {
        TempDir out;
        RarExtractRequest r = Request(vols[0], out.Path());
        r.FileCallback = CancelB;
        EXPECT_FALSE(RarFile::Extract(r));
        EXPECT_EQ("Canceled", r.ErrorText);
        // "a.txt" was written before the cancel, so the folder is kept and renamed as after an
        // error.
        EXPECT_TRUE(Exists(out / "!error_cb\\a.txt"));
        EXPECT_FALSE(Exists(out / "cb"));
    }
    {
        TempDir out;
        RarExtractRequest r = Request(vols[0], out.Path());
        r.FileCallback = CancelAll;
        EXPECT_FALSE(RarFile::Extract(r));
        // An empty folder is removed, not marked.
        EXPECT_FALSE(Exists(out / "cb"));
        EXPECT_FALSE(Exists(out / "!error_cb"));
    }
}

// These requests are turned down with messages of their own, without an unrar.dll error number.
TEST(RarExtract, ErrorsBeforeTheLibrary)
{
    TempDir dir;
    // The file is never created, so the refusal rests on the name alone.
    RarExtractRequest r = Request(dir / "a.zip", dir.Path());
    EXPECT_FALSE(RarFile::Extract(r));
    EXPECT_EQ("Invalid filename.", r.ErrorText);
    pwtest::WriteFileBytes(dir / "j.rar", "not an archive at all");
    // The name is that of a RAR file but the content has no signature, which gives the second
    // message.
    r = Request(dir / "j.rar", dir.Path());
    EXPECT_FALSE(RarFile::Extract(r));
    EXPECT_EQ("Unable to parse filename.", r.ErrorText);
}

// Runs both namings with volumes cut by size and with one file per volume. The first puts borders
// inside files, the second puts them exactly between files.
TEST(RarExtract, GeneratedSetsOldNamingAndVolumeBoundaries)
{
    std::string big(70000, '\0');
    // The shifted term keeps the bytes from repeating every 256: byte 0 is 0 and byte 256 is 2. A
    // block that is lost or out of place therefore changes the content.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 7));
    std::vector<RarEntry> entries = {{"one.bin", big}, {"dir/two.txt", "two"}, {"three.txt", std::string(3000, 't')}};
    struct Variant {
        bool newNaming;
        size_t volumeSize;
        bool filePerVolume;
    } variants[] = {{false, 9000, false}, {true, 9000, false}, {false, 0, true}, {true, 0, true}};
    for (auto& v : variants) {
        SCOPED_TRACE(std::to_string(v.newNaming) + " " + std::to_string(v.volumeSize) + " " +
                     std::to_string(v.filePerVolume));
        TempDir dir, out;
        RarSetOptions o;
        o.newNaming = v.newNaming;
        o.volumeSize = v.volumeSize;
        o.filePerVolume = v.filePerVolume;
        auto vols = pwtest::WriteStoredRar(dir.Path(), "gen", entries, o);
        // Three entries with a volume each give three volumes; 70000 bytes cut at 9000 give more.
        ASSERT_GE(vols.size(), 3u);
        if (!v.filePerVolume) {
            // libarchive reads the generator's volumes as they are.
            auto read = LibarchiveReads(vols);
            EXPECT_TRUE(read[L"one.bin"] == big);
            EXPECT_EQ("two", read[L"dir\\two.txt"]);
        }
        EXPECT_TRUE(RarFile::IsSetComplete(vols.back().c_str()));
        // From a later volume; files that end with their volume go on to the next one.
        RarExtractRequest r = Request(vols[1], out.Path(), 0x4);
        ASSERT_TRUE(RarFile::Extract(r)) << r.ErrorText;
        // All three files are there although extraction was asked for from the second volume, so
        // the first one was read as well.
        EXPECT_EQ(3u, r.FilesExtracted);
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(out / "one.bin", got));
        EXPECT_TRUE(got == big);
        ASSERT_TRUE(pwtest::ReadFileBytes(out / "dir\\two.txt", got));
        EXPECT_EQ("two", got);
        ASSERT_TRUE(pwtest::ReadFileBytes(out / "three.txt", got));
        EXPECT_EQ(entries[2].data, got);
    }
}
