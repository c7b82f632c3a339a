// UU sets from uuenview and Bomma sets from the fixture's own encoder, decoded from
// stored part files and compared byte for byte: several files in one set, one file over
// several parts, split pieces handed to the joiner, data that stops early, a missing
// part, the filename filter, a full disk; and forced UU decoding with zero fill.
#include "decode/DecodeServices.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "foundation/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SetsDir() { return pwtest::BinaryDir() + "\\testdata\\uubomma"; }
std::string PartsDir() { return SetsDir() + "\\parts"; }

std::string Orig(const std::string& name)
{
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\" + name, bytes)) << name;
    return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int TotalOf(const std::string& set)
{
    std::string text;
    EXPECT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\sets.txt", text));
    std::istringstream in(text);
    std::string name;
    int total = 0;
    while (in >> name >> total)
        if (name == set)
            return total;
    ADD_FAILURE() << set << " not in sets.txt";
    return 0;
}

std::vector<size_t> Numbers(const std::string& file)
{
    std::string text;
    EXPECT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\" + file, text)) << file;
    std::istringstream in(text);
    std::vector<size_t> v;
    size_t n;
    while (in >> n)
        v.push_back(n);
    return v;
}

std::string g_filter;
std::set<std::string> g_history;
std::vector<std::string> g_done;  // output names the end-of-decode callback saw

void InstallHooks()
{
    DecodeServices& s = GetDecodeServices();
    s = DecodeServices();
    s.GetSettingString = [](const char* name, const char* def) {
        return strcmp(name, "gFilenameFilter") == 0 ? g_filter : std::string(def);
    };
    s.FindInHistory = [](const char* name) { return g_history.count(name) > 0; };
    s.AddToHistory = [](const char* name, bool) { g_history.insert(name); };
    gDecodeDoneCallback = [](DecoderBase* d, uint32_t) { g_done.push_back(d->GetFilename()); };
}

class SetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_filter.clear();
        g_history.clear();
        g_done.clear();
        InstallHooks();
        SetLogFolder(logs.Path().c_str());
    }
    void TearDown() override { SetLogFolder(""); }
    std::string Output(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(pwtest::ReadFileBytes(out / name, bytes)) << name;
        return bytes;
    }
    bool Uu(UUDecoder& d, const std::string& set, const std::string& folder = "")
    {
        return d.UUDMultiPart(set.c_str(), TotalOf(set), PartsDir().c_str(),
                              (folder.empty() ? out.Path() : folder).c_str(), false);
    }
    bool Bomma(UUDecoder& d, const std::string& set)
    {
        return d.BommaDecode(set.c_str(), TotalOf(set), PartsDir().c_str(), out.Path().c_str(), false);
    }
    pwtest::TempDir out;
    pwtest::TempDir logs;
};

// Copies the part files of a set into a folder of the test's own.
void CopyParts(const std::string& set, int total, const std::string& to)
{
    for (int i = 1; i <= total; ++i) {
        const std::string name = PWTFile::BuildPartFileName(set.c_str(), i, total);
        ASSERT_TRUE(CopyFileA((PartsDir() + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) << name;
    }
}

} // namespace

TEST_F(SetTest, UUFilesOverSeveralPartsAndSeveralFilesInOneSet)
{
    UUDecoder a;
    ASSERT_TRUE(Uu(a, "three.bin"));
    EXPECT_EQ(a.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("three.bin") == Orig("three.bin"));
    EXPECT_EQ(a.GetOutputPath(), out / "three.bin");

    UUDecoder b;
    ASSERT_TRUE(Uu(b, "two.uu"));
    EXPECT_EQ(b.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("first.bin") == Orig("first.bin"));
    EXPECT_TRUE(Output("second.bin") == Orig("second.bin"));
    EXPECT_EQ(b.GetFilename(), "second.bin");
    // Each completed file is handed on once, and only then enters the history.
    EXPECT_EQ(g_done, (std::vector<std::string>{"three.bin", "first.bin", "second.bin"}));
    EXPECT_EQ(g_history, (std::set<std::string>{"three.bin", "first.bin", "second.bin"}));
}

// Parts larger than the read buffer, lines cut by its end, a file ending and the next
// beginning in the middle of a part, with either line end.
TEST_F(SetTest, UULargePartsDecodeToTheOriginals)
{
    for (const char* set : {"big.uu", "bigcrlf.uu"}) {
        UUDecoder d;
        g_history.clear();  // the same names again
        ASSERT_TRUE(Uu(d, set)) << set;
        EXPECT_EQ(d.GetErrorCode(), 0u) << set;
        EXPECT_TRUE(Output("big_a.bin") == Orig("big_a.bin")) << set;
        EXPECT_TRUE(Output("big_b.bin") == Orig("big_b.bin")) << set;
        ASSERT_TRUE(DeleteFileA((out / "big_a.bin").c_str()));
        ASSERT_TRUE(DeleteFileA((out / "big_b.bin").c_str()));
    }
}

std::string UUEncodeLine(const std::string& bytes)
{
    auto c = [](unsigned v) { return char(v ? v + 32 : '`'); };
    std::string line(1, c(unsigned(bytes.size())));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = v << 8 | (i + k < bytes.size() ? uint8_t(bytes[i + k]) : 0u);
        for (int shift = 18; shift >= 0; shift -= 6)
            line += c(v >> shift & 63);
    }
    return line;
}

// The data lines are read in 1 MiB blocks from the first of them: a CR LF pair split by
// the block's end, and a part whose last line ("end") has no line end.
TEST_F(SetTest, UULineEndSplitByTheReadBlockAndEndWithoutLineEnd)
{
    pwtest::TempDir parts;
    std::string data, body;
    uint32_t seed = 52;
    auto line = [&](size_t n) {
        std::string bytes;
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes += char(seed >> 16);
        }
        data += bytes;
        body += UUEncodeLine(bytes) + "\r\n";
    };
    // 46 lines of 59 characters and 16601 of 63: the last of them ends at 1 MiB + 1, its
    // CR the block's last byte and its LF the next block's first.
    for (int i = 0; i < 46; ++i)
        line(42);
    for (int i = 0; i < 16601; ++i)
        line(45);
    ASSERT_EQ(body.size(), (size_t(1) << 20) + 1);
    ASSERT_EQ(body.substr(body.size() - 3), std::string(1, body[body.size() - 3]) + "\r\n");
    for (int i = 0; i < 20; ++i)
        line(45);
    line(7);
    body += "`\r\nend";
    std::string name;
    ASSERT_TRUE(PWTFile::GetPartFileNameStr(name, "edge.uu", 1, 1));
    std::ofstream(parts / name, std::ios::binary)
        << "Subject: edge\r\n\r\nbegin 644 edge.bin\r\n" << body;
    UUDecoder d;
    ASSERT_TRUE(d.UUDMultiPart("edge.uu", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(d.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("edge.bin") == data);
}

// Part reads of which the one after the first `g_goodReads` fails (a bad sector, a file
// another program locked for a moment); the failure sets the stream's error as a failed
// read does, and the reads after it work again.
int g_goodReads = 0;
size_t FailingRead(void* buffer, size_t size, FILE* stream)
{
    if (g_goodReads-- != 0)
        return fread(buffer, 1, size, stream);
    fputc(0, stream);  // a write to a read-only stream fails and marks it
    EXPECT_TRUE(ferror(stream));
    return 0;
}

// A part that cannot be read to its end is not the end of its data: the file would come
// out short and be reported whole, and its parts deleted.
TEST_F(SetTest, UUPartUnreadableMidwayIsAnErrorThatKeepsTheParts)
{
    g_goodReads = 1;  // the first MiB of the first part
    GetDecodeServices().ReadPart = FailingRead;
    UUDecoder d;
    EXPECT_FALSE(Uu(d, "big.uu"));
    EXPECT_NE(d.GetErrorCode(), 0u);
    EXPECT_FALSE(Exists(out / "big_a.bin"));
    EXPECT_FALSE(Exists(out / "big_b.bin"));
    // What was read stays, under a name that says it is incomplete.
    const std::string partial = Output("big_a.bin.partial");
    ASSERT_GT(partial.size(), 0u);
    EXPECT_TRUE(Orig("big_a.bin").compare(0, partial.size(), partial) == 0);
    EXPECT_TRUE(g_done.empty());
    EXPECT_TRUE(g_history.empty());
}

TEST_F(SetTest, UUMissingPartStopsTheSetAndKeepsWhatCompleted)
{
    UUDecoder d;
    EXPECT_FALSE(Uu(d, "gap.uu"));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeCannotOpenPart));
    EXPECT_TRUE(Output("first.bin") == Orig("first.bin"));
    // The second file was cut by the gap: kept under a name that says so.
    EXPECT_FALSE(Exists(out / "second.bin"));
    const std::string partial = Output("second.bin.partial");
    const std::string orig = Orig("second.bin");
    ASSERT_GT(partial.size(), 0u);
    ASSERT_LT(partial.size(), orig.size());
    EXPECT_TRUE(orig.compare(0, partial.size(), partial) == 0);
    EXPECT_EQ(g_done, std::vector<std::string>{"first.bin"});
    EXPECT_EQ(g_history, std::set<std::string>{"first.bin"});
}

TEST_F(SetTest, UUDataEndingBeforeItsEndLineIsIncomplete)
{
    UUDecoder d;
    EXPECT_FALSE(Uu(d, "cut.bin"));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_FALSE(Exists(out / "three.bin"));
    const std::string partial = Output("three.bin.partial");
    const std::string orig = Orig("three.bin");
    ASSERT_LT(partial.size(), orig.size());
    EXPECT_TRUE(orig.compare(0, partial.size(), partial) == 0);
    EXPECT_EQ(d.GetFilename(), "three.bin.partial");
    EXPECT_TRUE(g_done.empty());
    EXPECT_TRUE(g_history.empty());
    std::string log;
    pwtest::ReadFileBytes(logs / "errorlog.txt", log);
    EXPECT_NE(log.find("UUDMultiPart(): \"" + (out / "three.bin") + "\" is incomplete"), std::string::npos);
}

TEST_F(SetTest, UUSplitPiecesAreJoined)
{
    UUDecoder d;
    ASSERT_TRUE(Uu(d, "joined.set"));
    EXPECT_EQ(d.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("joined.bin") == Orig("joined.bin"));
    // The joiner hands on the joined file, not the pieces, and sends the pieces away.
    EXPECT_EQ(g_done, std::vector<std::string>{"joined.bin"});
    EXPECT_FALSE(Exists(out / "joined.bin.001"));
    EXPECT_FALSE(Exists(out / "joined.bin.002"));
}

TEST_F(SetTest, BommaFilesAcrossParts)
{
    UUDecoder d;
    std::string name;
    ASSERT_TRUE(d.IsBommaEncoded(name, PartsDir().c_str(), "bomma.set", 1, 3));
    EXPECT_EQ(name, "my file.bin");
    EXPECT_EQ(SniffEncoding(PWTFile::BuildPartFilePath(PartsDir().c_str(), "bomma.set", 1, 3).c_str()), 8);
    EXPECT_FALSE(d.IsBommaEncoded(name, PartsDir().c_str(), "three.bin", 1, 3));

    ASSERT_TRUE(Bomma(d, "bomma.set"));
    EXPECT_EQ(d.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("my file.bin") == Orig("my file.bin"));
    EXPECT_TRUE(Output("other.bin") == Orig("other.bin"));
    EXPECT_EQ(g_done, (std::vector<std::string>{"my file.bin", "other.bin"}));
}

TEST_F(SetTest, BommaFileThatDiffersFromItsHeaderCrc)
{
    UUDecoder d;
    EXPECT_FALSE(Bomma(d, "bomma.crc"));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_EQ(d.GetFilename(), "crc.bin.partial");
    EXPECT_TRUE(Output("crc.bin.partial") == Orig("crc.bin"));
    EXPECT_FALSE(Exists(out / "crc.bin"));
    EXPECT_TRUE(g_done.empty());
}

TEST_F(SetTest, BommaWithoutSizeAndBommaCutShort)
{
    UUDecoder d;
    // A header without Size is an empty file, complete at once.
    EXPECT_TRUE(Bomma(d, "bomma.cut"));
    EXPECT_EQ(Output("empty.bin"), "");
    // The next file announces 5000 bytes and brings 2000.
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_FALSE(Exists(out / "short.bin"));
    EXPECT_TRUE(Output("short.bin.partial") == Orig("short.bin"));
    EXPECT_EQ(g_done, std::vector<std::string>{"empty.bin"});
}

TEST_F(SetTest, BommaFirstFileFilteredTakesTheRestWithIt)
{
    g_filter = ".exe";
    UUDecoder d;
    EXPECT_FALSE(Bomma(d, "bomma.exe"));
    EXPECT_EQ(d.GetErrorCode(), 0u);
    EXPECT_FALSE(Exists(out / "tool.exe"));
    EXPECT_FALSE(Exists(out / "after.bin"));
    EXPECT_TRUE(g_done.empty());
}

TEST_F(SetTest, FullDiskLeavesNoFileAndReportsIt)
{
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\joindisk";
    UUDecoder d;
    EXPECT_FALSE(Uu(d, "big.bin", disk));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeWriteFailed));
    EXPECT_FALSE(Exists(disk + "\\big.bin"));
    EXPECT_FALSE(Exists(disk + "\\big.bin.partial"));
    EXPECT_TRUE(g_done.empty());
    EXPECT_TRUE(g_history.empty());
}

class ForceTest : public SetTest {
protected:
    void SetUp() override
    {
        SetTest::SetUp();
        CopyParts("force.bin", 5, parts.Path());
        CopyParts("sig.bin", 5, parts.Path());
        sizes = Numbers("force.bin.sizes");
        ASSERT_EQ(sizes.size(), 5u);
    }
    int32_t Force(UUDecoder& d, const char* set, const char* preferred, bool fill)
    {
        return d.ForceDecode(set, 5, parts.Path().c_str(), out.Path().c_str(), preferred, fill);
    }
    void DropPart(const char* set, int part)
    {
        ASSERT_TRUE(DeleteFileA(PWTFile::BuildPartFilePath(parts.Path().c_str(), set, part, 5).c_str()));
    }
    // Start and length of a part's bytes in the original.
    size_t Start(int part) const
    {
        size_t s = 0;
        for (int i = 1; i < part; ++i)
            s += sizes[size_t(i - 1)];
        return s;
    }
    size_t Size(int part) const { return sizes[size_t(part - 1)]; }
    pwtest::TempDir parts;
    std::vector<size_t> sizes;
};

TEST_F(ForceTest, WholeSetAndFoundNothing)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "force.bin", "an older file of that name"));
    g_history.insert("force.bin");
    UUDecoder d;
    EXPECT_EQ(Force(d, "force.bin", "", false), 0);
    EXPECT_EQ(d.GetErrorCode(), 0u);
    EXPECT_TRUE(Output("force.bin") == Orig("force.bin"));
    EXPECT_EQ(d.GetOutputPath(), out / "force.bin");
    EXPECT_EQ(g_history, std::set<std::string>{"force.bin"});
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(UUDecoder::FindHighestPart(parts.Path().c_str(), "force.bin", 5), 5u);

    UUDecoder e;
    EXPECT_EQ(e.ForceDecode("nothing.bin", 3, parts.Path().c_str(), out.Path().c_str(), "", true), -1);
    EXPECT_EQ(UUDecoder::FindHighestPart(parts.Path().c_str(), "nothing.bin", 3), 0u);
}

TEST_F(ForceTest, HostileTotalWalksOnlyThePartsPresent)
{
    // Parts named "of two billion": only the five files present are read, the number
    // gaps between them are no reason to try two billion names.
    const int hostile = 2000000000;
    for (int part = 1; part <= 5; ++part)
        ASSERT_TRUE(CopyFileA(PWTFile::BuildPartFilePath(parts.Path().c_str(), "force.bin", part, 5).c_str(),
                              PWTFile::BuildPartFilePath(parts.Path().c_str(), "many.bin", part, hostile).c_str(),
                              FALSE));
    UUDecoder d;
    EXPECT_EQ(d.ForceDecode("many.bin", hostile, parts.Path().c_str(), out.Path().c_str(), "many.bin", true), 0);
    EXPECT_TRUE(Output("many.bin") == Orig("force.bin"));
}

TEST_F(ForceTest, SetWithoutAnEncodedLineWritesNothing)
{
    struct Case {
        const char* set;
        std::string body;
    } cases[] = {
        {"empty.bin", ""},
        {"headers.bin", "From: a@b.invalid\r\nSubject: headers only\r\n\r\n"},
        {"dots.bin", "From: a@b.invalid\r\n\r\n.\r\n..\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), c.set, 1, 2), c.body));
        ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), c.set, 2, 2), c.body));
        UUDecoder d;
        EXPECT_EQ(d.ForceDecode(c.set, 2, parts.Path().c_str(), out.Path().c_str(), "", false), -1);
        EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeNoUULine));
        EXPECT_FALSE(Exists(out / "NO_NAME1"));
    }
}

TEST_F(ForceTest, MissingPartsWithAndWithoutZeroFill)
{
    const std::string orig = Orig("force.bin");
    {
        SCOPED_TRACE("part 3 missing, zero fill");
        DropPart("force.bin", 3);
        UUDecoder d;
        EXPECT_EQ(Force(d, "force.bin", "", true), 0);
        const std::string expected = orig.substr(0, Start(3)) + std::string(Size(2), '\0') + orig.substr(Start(4));
        EXPECT_TRUE(Output("force.bin") == expected);
    }
    {
        SCOPED_TRACE("part 3 missing, no fill");
        UUDecoder d;
        EXPECT_EQ(Force(d, "force.bin", "", false), 0);
        EXPECT_TRUE(Output("force.bin") == orig.substr(0, Start(3)) + orig.substr(Start(4)));
    }
    {
        SCOPED_TRACE("parts 3 and 5 missing: nothing after the highest part present");
        DropPart("force.bin", 5);
        UUDecoder d;
        EXPECT_EQ(Force(d, "force.bin", "", true), 0);
        const std::string expected =
            orig.substr(0, Start(3)) + std::string(Size(2), '\0') + orig.substr(Start(4), Size(4));
        EXPECT_TRUE(Output("force.bin") == expected);
    }
}

// Zeros for missing parts never outweigh the parts present: with more parts missing than
// there, nothing is written and the error keeps the parts.
TEST_F(ForceTest, ZeroFillThatWouldOutweighTheDataWritesNothing)
{
    for (int part : {2, 3, 4})
        DropPart("force.bin", part);
    UUDecoder d;
    EXPECT_EQ(Force(d, "force.bin", "", true), -1);
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_FALSE(Exists(out / "force.bin"));
    EXPECT_TRUE(g_done.empty());
    // Without the fill the parts present are still joined end to end.
    UUDecoder e;
    EXPECT_EQ(Force(e, "force.bin", "", false), 0);
    EXPECT_TRUE(Output("force.bin") == Orig("force.bin").substr(0, Start(2)) + Orig("force.bin").substr(Start(5)));
}

// The count of parts missing says little when the parts differ in size: one large part
// followed by many gaps and as many tiny parts would be filled with its size at every gap.
// The zeros are held against the bytes, not the parts.
TEST_F(ForceTest, ZeroFillIsHeldAgainstTheBytesReceived)
{
    const int total = 80;
    const std::string line = "M" + std::string(60, '5') + "\r\n";  // 45 bytes
    std::string big = "Subject: big\r\n\r\nbegin 644 sparse.bin\r\n";
    for (int i = 0; i < 2000; ++i)
        big += line;
    ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), "sparse.bin", 1, total), big));
    uint64_t data = 2000 * 45;
    // Parts 40 to 79: more present than missing between them and part 1.
    for (int part = 40; part <= 79; ++part) {
        ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), "sparse.bin", part, total),
                                           "Subject: small\r\n\r\n" + line));
        data += 45;
    }
    UUDecoder d;
    const int32_t status = d.ForceDecode("sparse.bin", total, parts.Path().c_str(), out.Path().c_str(), "", true);
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (GetFileAttributesExA((out / "sparse.bin").c_str(), GetFileExInfoStandard, &info)) {
        const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        EXPECT_LE(size, 2 * data) << "more zeros than data";
    }
    EXPECT_EQ(status, -1);
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_FALSE(Exists(out / "sparse.bin"));
    EXPECT_TRUE(Exists(PWTFile::BuildPartFilePath(parts.Path().c_str(), "sparse.bin", 1, total)));
}

TEST_F(ForceTest, FirstPartMissingNamesTheFile)
{
    DropPart("force.bin", 1);
    const std::string rest = Orig("force.bin").substr(Start(2));
    UUDecoder a;
    EXPECT_EQ(Force(a, "force.bin", "", false), 0);
    EXPECT_EQ(a.GetFilename(), "NO_NAME1");
    EXPECT_TRUE(Output("NO_NAME1") == rest);

    ASSERT_TRUE(pwtest::WriteFileBytes(out / "NO_NAME2", "taken"));
    UUDecoder b;
    EXPECT_EQ(Force(b, "force.bin", "", false), 0);
    EXPECT_EQ(b.GetFilename(), "NO_NAME3");
    EXPECT_TRUE(Output("NO_NAME3") == rest);

    UUDecoder c;
    EXPECT_EQ(Force(c, "force.bin", "wanted.bin", false), 0);
    EXPECT_EQ(c.GetFilename(), "wanted.bin");
    EXPECT_TRUE(Output("wanted.bin") == rest);

    std::string log;
    pwtest::ReadFileBytes(logs / "errorlog.txt", log);
    EXPECT_NE(log.find("UUForceDecode(): No valid destination filename provided and no filename found in first "
                       "part.  Creating NO_NAMEnnn"),
              std::string::npos);
}

TEST_F(ForceTest, SignatureEndsThatPartsData)
{
    const size_t kept = Numbers("sig.bin.kept").at(0);
    const std::string orig = Orig("force.bin");
    UUDecoder d;
    EXPECT_EQ(Force(d, "sig.bin", "", false), 0);
    EXPECT_EQ(d.GetFilename(), "sig.bin");
    EXPECT_TRUE(Output("sig.bin") == orig.substr(0, Start(2) + kept) + orig.substr(Start(3)));
}

TEST_F(ForceTest, SplitPieceNameGoesToTheJoinerAndFullDiskGivesUp)
{
    // A piece name: the joiner runs forced, joins what is there and keeps the piece.
    UUDecoder d;
    EXPECT_EQ(Force(d, "force.bin", "force.bin.001", false), 0);
    EXPECT_TRUE(Output("force.bin.001") == Orig("force.bin"));
    EXPECT_TRUE(Output("force.bin") == Orig("force.bin"));
    EXPECT_EQ(g_done, std::vector<std::string>{"force.bin"});

    const std::string disk = pwtest::BinaryDir() + "\\testdata\\joindisk";
    UUDecoder e;
    EXPECT_EQ(e.ForceDecode("big.bin", TotalOf("big.bin"), PartsDir().c_str(), disk.c_str(), "", false), -1);
    EXPECT_EQ(e.GetErrorCode(), uint32_t(kDecodeWriteFailed));
    EXPECT_FALSE(Exists(disk + "\\big.bin"));
}
