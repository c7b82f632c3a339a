// Whole yEnc sets from independent encoders (uuenview, python3-yenc) decoded from stored
// part files and compared byte for byte with the originals; integrity, naming and
// full-disk cases.
#include "foundation/Base64.h"
#include "decode/DecodeServices.h"
#include "decode/OverlappedWriter.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "decode/UULine.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

std::string SetsDir() { return pwtest::BinaryDir() + "\\testdata\\decode"; }
std::string PartsDir() { return SetsDir() + "\\parts"; }

std::string Orig(const std::string& name)
{
    std::string bytes;
    EXPECT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\" + name, bytes)) << name;
    return bytes;
}

std::set<std::string> g_history;
int g_overwriteOption = 0;
int g_callbacks = 0;

void InstallHooks()
{
    DecodeServices& s = GetDecodeServices();
    s.FindInHistory = [](const char* name) { return g_history.count(name) > 0; };
    s.AddToHistory = [](const char* name, bool) { g_history.insert(name); };
    s.GetSettingInt = [](const char* name, int32_t def) -> int32_t {
        return strcmp(name, "OverwriteOption") == 0 ? g_overwriteOption : def;
    };
    gDecodeDoneCallback = [](DecoderBase*, uint32_t) { ++g_callbacks; };
}

class YEncSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHooks();
        g_history.clear();
        g_overwriteOption = 0;
        g_callbacks = 0;
    }
    pwtest::TempDir out;
};

int TotalOf(const std::string& set)
{
    return PWTFile::FindLowestPart(PartsDir().c_str(), set.c_str(), 12) > 0 ? 12
           : PWTFile::FindLowestPart(PartsDir().c_str(), set.c_str(), 3) > 0 ? 3
                                                                            : 1;
}

} // namespace

TEST_F(YEncSet, WholeSetsMatchTheOriginals)
{
    for (const char* set : {"single.bin", "multi.bin", "ooo.bin", "upper.bin", "lines.bin"}) {
        UUDecoder d;
        const int total = TotalOf(set);
        ASSERT_TRUE(d.yEncDecode(set, total, PartsDir().c_str(), out.Path().c_str(), false, true, "")) << set;
        EXPECT_EQ(d.GetErrorCode(), 0u) << set;
        EXPECT_EQ(d.GetFilename(), set);
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(out / set, got)) << set;
        EXPECT_TRUE(got == Orig(set)) << set << ": decoded bytes differ (" << got.size() << " bytes)";
        EXPECT_EQ(g_history.count(set), 1u) << set;
    }
    EXPECT_EQ(g_callbacks, 5);
}

TEST_F(YEncSet, MissingMiddlePartLeavesAHoleAtItsPlace)
{
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("missing.bin", 12, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    // Kept under a name that says it is not whole.
    EXPECT_EQ(d.GetFilename(), "missing.bin.partial");
    EXPECT_EQ(GetFileAttributesA((out / "missing.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "missing.bin.partial", got));
    const std::string orig = Orig("missing.bin");
    ASSERT_EQ(got.size(), orig.size());
    // uuenview's parts hold 25600 bytes each: part 2 is the range 25600..51199.
    EXPECT_TRUE(got.compare(0, 25600, orig, 0, 25600) == 0);
    EXPECT_EQ(got.substr(25600, 25600), std::string(25600, '\0'));
    EXPECT_TRUE(got.compare(51200, std::string::npos, orig, 51200, std::string::npos) == 0);
    EXPECT_EQ(g_history.count("missing.bin"), 0u);
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(YEncSet, MissingFirstPartNamesTheFileFromTheLowestPart)
{
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("nofirst.bin", 12, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetFilename(), "nofirst.bin.partial");
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "nofirst.bin.partial", got));
    const std::string orig = Orig("nofirst.bin");
    ASSERT_EQ(got.size(), orig.size());
    EXPECT_EQ(got.substr(0, 25600), std::string(25600, '\0'));
    EXPECT_TRUE(got.compare(25600, std::string::npos, orig, 25600, std::string::npos) == 0);
    // Not a stored set: the name is looked for in part 1 only, which is missing.
    UUDecoder e;
    EXPECT_FALSE(e.yEncDecode("nofirst.bin", 12, PartsDir().c_str(), out.Path().c_str(), false, false, ""));
    EXPECT_EQ(e.GetErrorCode(), uint32_t(kDecodeCannotOpenPart));
}

TEST_F(YEncSet, SplitPieceGoesToTheJoiner)
{
    static std::string joined;
    GetDecodeServices().JoinSplitPiece = [](const char* piece, const char*, const char*, bool, int* error,
                                            std::string*) {
        joined = piece;
        *error = 0;
        return true;
    };
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("piece.003", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    GetDecodeServices().JoinSplitPiece = nullptr;
    EXPECT_EQ(joined, out / "piece.003");
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(YEncSet, PartOutsideTheFileIsNotPlaced)
{
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("hostile.bin", 2, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "hostile.bin.partial", got));
    // It ends with the last byte that arrived: no zeros up to the size announced.
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_TRUE(got.compare(0, 1000, Orig("hostile.bin"), 0, 1000) == 0);
}

TEST_F(YEncSet, HostileTotalWalksOnlyThePartsPresent)
{
    const int hostile = 2000000000;
    pwtest::TempDir parts;
    for (int part = 1; part <= 12; ++part)
        ASSERT_TRUE(CopyFileA(PWTFile::BuildPartFilePath(PartsDir().c_str(), "multi.bin", part, 12).c_str(),
                              PWTFile::BuildPartFilePath(parts.Path().c_str(), "multi.bin", part, hostile).c_str(),
                              FALSE));
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("multi.bin", hostile, parts.Path().c_str(), out.Path().c_str(), false, true, ""));
    // Every byte is there, but the set claims parts that never came.
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "multi.bin.partial", got));
    EXPECT_TRUE(got == Orig("multi.bin"));
}

TEST_F(YEncSet, HostileHeaderValues)
{
    // "abc"
    const std::string data = "\x8b\x8c\x8d\r\n";
    struct Case {
        const char* set;
        std::string body;
        bool decoded;
        uint32_t error;
        const char* output;        // null: no file at all
        uint64_t outputSize;
    } cases[] = {
        // No size to hold a range against: the part is not placed 4 GB into a file.
        {"nosize.bin", "=ybegin part=1 line=128 size=0 name=nosize.bin\r\n=ypart begin=4000000000 end=4000000002\r\n" +
                           data + "=yend size=3 part=1\r\n",
         false, kDecodeDamaged, nullptr, 0},
        // The largest size with a range just past it would wrap to offset -1.
        {"wrap.bin", "=ybegin part=1 line=128 size=18446744073709551615 name=wrap.bin\r\n"
                     "=ypart begin=0 end=18446744073709551615\r\n" +
                         data + "=yend size=3 part=1\r\n",
         false, kDecodeDamaged, nullptr, 0},
        // A value that is no number is stepped over: the name after it survives, and the
        // file is damaged.
        {"minus.bin", "=ybegin line=128 size=-1000 name=minus.bin\r\n" + data + "=yend size=3\r\n", true,
         kDecodeDamaged, "minus.bin.partial", 3},
        {"letters.bin", "=ybegin line=abc size=3 name=letters.bin\r\n" + data + "=yend size=3\r\n", true,
         kDecodeDamaged, "letters.bin.partial", 3},
        // A missing last part: the file ends with the last byte that arrived.
        {"short.bin", "=ybegin part=1 total=2 line=128 size=6 name=short.bin\r\n=ypart begin=1 end=3\r\n" + data +
                          "=yend size=3 part=1\r\n",
         true, kDecodeDamaged, "short.bin.partial", 3},
    };
    pwtest::TempDir parts;
    for (const Case& k : cases) {
        const int total = std::string(k.set) == "short.bin" ? 2 : 1;
        ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), k.set, 1, total),
                                           "Subject: x\r\n\r\n" + k.body));
        UUDecoder d;
        EXPECT_EQ(d.yEncDecode(k.set, total, parts.Path().c_str(), out.Path().c_str(), false, true, ""), k.decoded)
            << k.set;
        EXPECT_EQ(d.GetErrorCode(), k.error) << k.set;
        EXPECT_EQ(GetFileAttributesA((out / k.set).c_str()), INVALID_FILE_ATTRIBUTES) << k.set;
        if (k.output) {
            std::string got;
            ASSERT_TRUE(pwtest::ReadFileBytes(out / k.output, got)) << k.set;
            EXPECT_EQ(got.size(), k.outputSize) << k.set;
            EXPECT_EQ(got.substr(0, 3), "abc") << k.set;
        }
    }
}

TEST_F(YEncSet, EmptyLastPartOfAFileThatFillsItsPartsIsHarmless)
{
    // uuenview -y adds a part with no data ("=ypart begin=size+1 end=size", "=yend
    // size=0") when the file fills its parts exactly; it carries the file's CRC. The set is
    // whole when every byte arrived and that CRC holds; real damage stays damage.
    const struct {
        const char* set;
        uint32_t error;
    } cases[] = {
        {"exact.bin", kDecodeOk},
        {"exactcrc.bin", kDecodeDamaged},   // the file's CRC on the empty part is wrong
        {"exactmiss.bin", kDecodeDamaged},  // part 2's bytes never arrived
        {"exactdata.bin", kDecodeDamaged},  // the empty part carries data
        {"exactmid.bin", kDecodeDamaged},   // an empty range inside the file
    };
    for (const auto& k : cases) {
        UUDecoder d;
        EXPECT_TRUE(d.yEncDecode(k.set, 3, PartsDir().c_str(), out.Path().c_str(), false, true, "")) << k.set;
        EXPECT_EQ(d.GetErrorCode(), k.error) << k.set;
        const std::string kept = k.error == kDecodeOk ? std::string(k.set) : std::string(k.set) + ".partial";
        EXPECT_EQ(d.GetFilename(), kept) << k.set;
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(out / kept, got)) << k.set;
        if (k.error == kDecodeOk) {
            EXPECT_TRUE(got == Orig(k.set)) << k.set << ": decoded bytes differ (" << got.size() << " bytes)";
        }
        EXPECT_EQ(g_history.count(k.set), k.error == kDecodeOk ? 1u : 0u) << k.set;
    }
    EXPECT_EQ(g_callbacks, 1);
}

TEST_F(YEncSet, NothingDecodedLeavesNoFile)
{
    UUDecoder d;
    EXPECT_FALSE(d.yEncDecode("noypart.bin", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_EQ(GetFileAttributesA((out / "noypart.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_history.count("noypart.bin"), 0u);
}

TEST_F(YEncSet, CorruptedByteIsACrcError)
{
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("corrupt.bin", 12, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_EQ(g_history.count("corrupt.bin"), 0u);
    // The marked name never replaces a file the user already has under it.
    ASSERT_TRUE(MoveFileA((out / "corrupt.bin.partial").c_str(), (out / "corrupt.bin.partial.old").c_str()));
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "corrupt.bin.partial", "mine"));
    UUDecoder e;
    EXPECT_TRUE(e.yEncDecode("corrupt.bin", 12, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(e.GetFilename(), "corrupt.bin(1).partial");
    std::string mine;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "corrupt.bin.partial", mine));
    EXPECT_EQ(mine, "mine");
    EXPECT_EQ(GetFileAttributesA((out / "corrupt.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(YEncSet, DamagedSplitPieceNeverReachesTheJoiner)
{
    // A piece with a part missing keeps the marked name: the piece's own name stays free,
    // so the joiner of a later piece finds the set incomplete rather than joining a hole.
    static int joins;
    joins = 0;
    GetDecodeServices().JoinSplitPiece = [](const char*, const char*, const char*, bool, int* error, std::string*) {
        ++joins;
        *error = 0;
        return true;
    };
    pwtest::TempDir parts;
    for (int i = 1; i <= 12; ++i) {
        if (i == 2)
            continue;   // the missing article
        const std::string from = PWTFile::BuildPartFilePath(PartsDir().c_str(), "missing.bin", i, 12);
        const std::string to = PWTFile::BuildPartFilePath(parts.Path().c_str(), "piece.002", i, 12);
        ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << i;
    }
    UUDecoder d;
    EXPECT_TRUE(d.yEncDecode("piece.002", 12, parts.Path().c_str(), out.Path().c_str(), false, true, "piece.002"));
    GetDecodeServices().JoinSplitPiece = nullptr;
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_EQ(joins, 0);
    EXPECT_EQ(GetFileAttributesA((out / "piece.002").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((out / "piece.002.partial").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(YEncSet, NamesStayInsideTheOutputFolder)
{
    const std::string inner = out / "inner";
    UUDecoder d;
    ASSERT_TRUE(d.yEncDecode("escape.bin", 1, PartsDir().c_str(), inner.c_str(), false, true, ""));
    EXPECT_EQ(d.GetFilename(), ".._.._escape.bin");
    std::string got;
    EXPECT_TRUE(pwtest::ReadFileBytes(inner + "\\.._.._escape.bin", got));
    EXPECT_TRUE(got == Orig("escape.bin"));
    EXPECT_EQ(GetFileAttributesA((out / "escape.bin").c_str()), INVALID_FILE_ATTRIBUTES);

    UUDecoder d2;
    ASSERT_TRUE(d2.yEncDecode("dots.bin", 1, PartsDir().c_str(), inner.c_str(), false, true, ""));
    EXPECT_EQ(d2.GetFilename(), "__");
    // A preferred name is checked the same way.
    UUDecoder d3;
    ASSERT_TRUE(d3.yEncDecode("single.bin", 1, PartsDir().c_str(), inner.c_str(), true, true, "..\\up.bin"));
    EXPECT_EQ(d3.GetFilename(), ".._up.bin");
    // Device names of every kind are defused.
    UUDecoder d4;
    ASSERT_TRUE(d4.yEncDecode("single.bin", 1, PartsDir().c_str(), inner.c_str(), true, true, "NUL.txt"));
    EXPECT_EQ(d4.GetFilename(), "_UL.txt");
}

TEST_F(YEncSet, OverwriteOptionsNumberSkipOrOverwrite)
{
    UUDecoder a;
    ASSERT_TRUE(a.yEncDecode("single.bin", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    g_history.clear();
    UUDecoder b;  // option 0: a numbered name
    ASSERT_TRUE(b.yEncDecode("single.bin", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(b.GetFilename(), "single(1).bin");
    g_history.clear();
    g_overwriteOption = 2;  // skip: nothing written, no error
    UUDecoder c;
    EXPECT_FALSE(c.yEncDecode("single.bin", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(c.GetErrorCode(), 0u);
    // In the history: discarded unless forced; forced overwrites.
    g_history.insert("single.bin");
    g_overwriteOption = 0;
    UUDecoder e;
    EXPECT_FALSE(e.yEncDecode("single.bin", 1, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_NE(e.GetResultText().find("found in history"), std::string::npos);
    UUDecoder f;
    EXPECT_TRUE(f.yEncDecode("single.bin", 1, PartsDir().c_str(), out.Path().c_str(), true, true, ""));
    EXPECT_EQ(f.GetFilename(), "single.bin");
    EXPECT_EQ(GetFileAttributesA((out / "single(2).bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(YEncSet, NoPartsOrNoFolder)
{
    UUDecoder d;
    EXPECT_FALSE(d.yEncDecode("nothere.bin", 4, PartsDir().c_str(), out.Path().c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeCannotOpenPart));
    UUDecoder e;
    EXPECT_FALSE(e.yEncDecode("nothere.bin", 4, PartsDir().c_str(), out.Path().c_str(), false, false, ""));
    EXPECT_EQ(e.GetErrorCode(), uint32_t(kDecodeCannotOpenPart));
}

TEST_F(YEncSet, FullDiskIsAnErrorAndLeavesNoFile)
{
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\smalldisk";
    UUDecoder d;
    EXPECT_FALSE(d.yEncDecode("multi.bin", 12, PartsDir().c_str(), disk.c_str(), false, true, ""));
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeWriteFailed));
    EXPECT_EQ(GetFileAttributesA((disk + "\\multi.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_history.count("multi.bin"), 0u);
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(YEncSet, SetsLargerThanTheBlocksMatchTheOriginals)
{
    // The read buffer and the write blocks end inside parts; out of order, the file's CRC is
    // read back; a 2.6 MB line is longer than both.
    const struct {
        const char* set;
        int total;
    } sets[] = {{"big.bin", 7}, {"bigooo.bin", 7}, {"longline.bin", 2}};
    // Blocks written on the decoding thread, then on the writer's own.
    for (bool thread : {false, true}) {
        OverlappedWriter::UseThread(thread);
        pwtest::TempDir dest;
        g_history.clear();
        for (const auto& k : sets) {
            UUDecoder d;
            ASSERT_TRUE(d.yEncDecode(k.set, k.total, PartsDir().c_str(), dest.Path().c_str(), false, true, ""))
                << k.set << thread;
            EXPECT_EQ(d.GetErrorCode(), 0u) << k.set << thread;
            EXPECT_EQ(d.GetFilename(), k.set);
            std::string got;
            ASSERT_TRUE(pwtest::ReadFileBytes(dest / k.set, got)) << k.set;
            EXPECT_TRUE(got == Orig(k.set)) << k.set << thread << ": decoded bytes differ (" << got.size()
                                            << " bytes)";
            EXPECT_EQ(g_history.count(k.set), 1u) << k.set;
        }
    }
    OverlappedWriter::UseThread(false);
    EXPECT_EQ(g_callbacks, 6);
}

TEST_F(YEncSet, PartThatCannotBeReadLeavesAHoleAndKeepsTheParts)
{
    // Part 3 of 7 (bytes 1555554..2333330) is held open by another program.
    const std::string held = PWTFile::BuildPartFilePath(PartsDir().c_str(), "big.bin", 3, 7);
    bool decoded = false;
    UUDecoder d;
    {
        pwtest::HeldOpenFile hold(held);
        ASSERT_TRUE(hold.IsHeld());
        decoded = d.yEncDecode("big.bin", 7, PartsDir().c_str(), out.Path().c_str(), false, true, "");
    }
    EXPECT_TRUE(decoded);
    EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeDamaged));
    EXPECT_EQ(d.GetFilename(), "big.bin.partial");
    EXPECT_EQ(GetFileAttributesA((out / "big.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(held.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "big.bin.partial", got));
    const std::string orig = Orig("big.bin");
    ASSERT_EQ(got.size(), orig.size());
    const size_t from = 2 * 777777, to = 3 * 777777;
    EXPECT_TRUE(got.compare(0, from, orig, 0, from) == 0);
    EXPECT_TRUE(got.substr(from, to - from) == std::string(to - from, '\0'));
    EXPECT_TRUE(got.compare(to, std::string::npos, orig, to, std::string::npos) == 0);
    EXPECT_EQ(g_history.count("big.bin"), 0u);
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(YEncSet, DiskFullMidSetIsAnErrorAndLeavesNoFile)
{
    // Megabytes onto a 96 KiB disk, blocks written on the decoding thread and on the writer's
    // own: there the failure comes from that thread while the decoder is parts ahead.
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\smalldisk";
    for (bool thread : {false, true}) {
        OverlappedWriter::UseThread(thread);
        for (const char* set : {"big.bin", "bigooo.bin"}) {
            UUDecoder d;
            EXPECT_FALSE(d.yEncDecode(set, 7, PartsDir().c_str(), disk.c_str(), false, true, "")) << set << thread;
            EXPECT_EQ(d.GetErrorCode(), uint32_t(kDecodeWriteFailed)) << set << thread;
            EXPECT_EQ(GetFileAttributesA((disk + "\\" + set).c_str()), INVALID_FILE_ATTRIBUTES) << set;
            EXPECT_EQ(GetFileAttributesA((disk + "\\" + set + ".partial").c_str()), INVALID_FILE_ATTRIBUTES) << set;
            EXPECT_EQ(g_history.count(set), 0u) << set;
            EXPECT_EQ(PWTFile::ListParts(PartsDir().c_str(), set, 7).size(), 7u) << set;
        }
    }
    OverlappedWriter::UseThread(false);
    EXPECT_EQ(g_callbacks, 0);
}

TEST_F(YEncSet, WholeFileCrcAloneCatchesAMismatch)
{
    // Every part passes its own pcrc32; only the file's crc32 on the =yend lines is off by one
    // digit. In file order the file CRC is combined from the parts' CRCs, out of order the
    // file is read back: both must find the mismatch (and a copy left as it was must not).
    for (const char* set : {"big.bin", "bigooo.bin"}) {
        for (bool spoil : {false, true}) {
            g_history.clear();
            pwtest::TempDir parts, dest;
            for (int i = 1; i <= 7; ++i) {
                std::string bytes;
                ASSERT_TRUE(pwtest::ReadFileBytes(PWTFile::BuildPartFilePath(PartsDir().c_str(), set, i, 7), bytes));
                const size_t at = bytes.rfind(" crc32=");
                ASSERT_NE(at, std::string::npos) << set << i;
                if (spoil)
                    bytes[at + 7] = bytes[at + 7] == '0' ? '1' : '0';
                ASSERT_TRUE(
                    pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), set, i, 7), bytes));
            }
            UUDecoder d;
            EXPECT_TRUE(d.yEncDecode(set, 7, parts.Path().c_str(), dest.Path().c_str(), false, true, "")) << set;
            EXPECT_EQ(d.GetErrorCode(), spoil ? uint32_t(kDecodeDamaged) : 0u) << set << spoil;
            EXPECT_EQ(d.GetFilename(), spoil ? std::string(set) + ".partial" : std::string(set)) << set << spoil;
        }
    }
}

TEST_F(YEncSet, ProcessFilenameThenFinish)
{
    // The output step of the UU and Bomma decoders: the history hears of the name only
    // after the file closed well.
    FILE* f = fopen((SetsDir() + "\\uu.bin.uue").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    UUDecoder d;
    ASSERT_TRUE(d.FindUUBegin(f));
    fclose(f);
    OutputFileBuf o;
    ASSERT_TRUE(d.ProcessFilename(o, out.Path().c_str()));
    EXPECT_EQ(g_history.count("uu.bin"), 0u);
    EXPECT_TRUE(o.Write("abc", 3));
    EXPECT_TRUE(d.FinishOutputFile(o));
    EXPECT_EQ(g_history.count("uu.bin"), 1u);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(d.GetOutputPath(), out / "uu.bin");

    // On the full disk the partial file goes and the error stays.
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\smalldisk";
    g_history.clear();
    UUDecoder e;
    f = fopen((SetsDir() + "\\uu.bin.uue").c_str(), "rt");
    ASSERT_TRUE(e.FindUUBegin(f));
    fclose(f);
    OutputFileBuf p;
    ASSERT_TRUE(e.ProcessFilename(p, disk.c_str()));
    const std::string big(1 << 20, 'x');
    EXPECT_FALSE(p.Write(big.data(), big.size()));
    EXPECT_FALSE(e.FinishOutputFile(p));
    EXPECT_EQ(e.GetErrorCode(), uint32_t(kDecodeWriteFailed));
    EXPECT_EQ(GetFileAttributesA((disk + "\\uu.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_history.count("uu.bin"), 0u);
}

namespace {

// One stored part of a one-part set: a minimal header, then the body.
void WriteOnePart(const std::string& folder, const std::string& set, const std::string& headerExtra,
                  const std::string& body)
{
    const std::string bytes = "From: poster@example.invalid\r\nSubject: " + set + " (1/1)\r\n" + headerExtra +
                              "\r\n" + body;
    ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(folder.c_str(), set.c_str(), 1, 1), bytes));
}

// The set decoder the decoder manager picks for a downloaded set.
bool DecodeAsTheManagerDoes(UUDecoder& d, const std::string& folder, const std::string& set,
                            const std::string& out, int32_t& sniffed)
{
    sniffed = SniffEncoding(PWTFile::BuildPartFilePath(folder.c_str(), set.c_str(), 1, 1).c_str());
    switch (sniffed) {
    case 7: return d.yEncDecode(set.c_str(), 1, folder.c_str(), out.c_str(), false, false, "");
    case 6: return d.UUDMultiPart(set.c_str(), 1, folder.c_str(), out.c_str(), false);
    case 8: return d.BommaDecode(set.c_str(), 1, folder.c_str(), out.c_str(), false);
    default: return false;
    }
}

} // namespace

TEST_F(YEncSet, BeginLineTheSnifferFindsIsDecodedOrReportedDamaged)
{
    // "abc" in each encoding.
    const std::string yData = "\x8b\x8c\x8d\r\n=yend size=3 crc32=352441c2\r\n";
    const std::string uuData = "#86)C\r\n`\r\nend\r\n";
    struct Case {
        const char* set;
        std::string headerExtra;
        std::string body;
        int32_t sniffed;
        bool decoded;
        uint32_t error;
        const char* output;   // the file written, when one is
    };
    const Case cases[] = {
        {"yname.bin", "", "=ybegin line=128 size=3 name=\r\n" + yData, 7, false, kDecodeBadBeginLine, nullptr},
        {"yquoted.bin", "", "=ybegin line=128 size=3 name=\"x.bin\"\r\n" + yData, 7, false, kDecodeBadBeginLine,
         nullptr},
        {"uunoname.bin", "", "begin 644\r\n" + uuData, 6, false, kDecodeBadBeginLine, nullptr},
        {"bnoname.bin", "", "<<BPST Size=3\r\nabc\r\n", 8, false, kDecodeBadBeginLine, nullptr},
        // A Ctrl-Z in the header ends a text-mode read, not the part.
        {"ctrlz.bin", "X-Junk: \x1a\r\n", "=ybegin line=128 size=3 name=ctrlz.bin\r\n" + yData, 7, true, kDecodeOk,
         "ctrlz.bin"},
        // Trailing blanks and dots are dropped, as Windows would.
        {"trail.bin", "", "=ybegin line=128 size=3 name=trail.txt  \r\n" + yData, 7, true, kDecodeOk, "trail.txt"},
        {"tdots.bin", "", "=ybegin line=128 size=3 name=tdots.txt. .\r\n" + yData, 7, true, kDecodeOk,
         "tdots.txt"},
        // Deliberate skips stay errorless: a name in the history.
        {"known.bin", "", "=ybegin line=128 size=3 name=known.bin\r\n" + yData, 7, false, kDecodeOk, nullptr},
    };
    g_history.insert("known.bin");
    pwtest::TempDir parts;
    for (const Case& k : cases) {
        WriteOnePart(parts.Path(), k.set, k.headerExtra, k.body);
        UUDecoder d;
        int32_t sniffed = 0;
        EXPECT_EQ(DecodeAsTheManagerDoes(d, parts.Path(), k.set, out.Path(), sniffed), k.decoded) << k.set;
        EXPECT_EQ(sniffed, k.sniffed) << k.set;
        EXPECT_EQ(d.GetErrorCode(), k.error) << k.set;
        if (k.output) {
            std::string got;
            EXPECT_TRUE(pwtest::ReadFileBytes(out / k.output, got)) << k.set;
            EXPECT_EQ(got, "abc") << k.set;
        }
    }
    // The format tests of a stored set read past a Ctrl-Z too.
    UUDecoder d;
    std::string name;
    EXPECT_TRUE(d.IsYEncEncoded(name, parts.Path().c_str(), "ctrlz.bin", 1, 1));
    EXPECT_EQ(name, "ctrlz.bin");
    WriteOnePart(parts.Path(), "uuctrlz.bin", "X-Junk: \x1a\r\n", "begin 644 uuctrlz.bin\r\n" + uuData);
    EXPECT_TRUE(d.IsUUEncoded(name, parts.Path().c_str(), "uuctrlz.bin", 1));
    EXPECT_EQ(name, "uuctrlz.bin");
}

TEST(FormatTests, SniffAndBeginSearch)
{
    EXPECT_EQ(SniffEncoding((PartsDir() + "\\single.bin.1.1.PWT").c_str()), 7);
    EXPECT_EQ(SniffEncoding((PartsDir() + "\\upper.bin.1.3.PWT").c_str()), 7);
    EXPECT_EQ(SniffEncoding((SetsDir() + "\\uu.bin.uue").c_str()), 6);
    EXPECT_EQ(SniffEncoding((SetsDir() + "\\orig\\single.bin").c_str()), -1);
    UUDecoder d;
    std::string name;
    ASSERT_TRUE(d.IsYEncEncoded(name, PartsDir().c_str(), "multi.bin", 3, 12));
    EXPECT_EQ(name, "multi.bin");
    EXPECT_STREQ(d.GetSubject(), "multi.bin yEnc (3/12)");
}

TEST(UURoundTrip, UuenviewLinesDecodeToTheOriginal)
{
    FILE* f = fopen((SetsDir() + "\\uu.bin.uue").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    UUDecoder d;
    ASSERT_TRUE(d.FindUUBegin(f));
    EXPECT_STREQ(d.GetNameBuffer(), "uu.bin");
    std::string decoded;
    char line[1024];
    while (fgets(line, sizeof line, f) && strncmp(line, "end", 3) != 0) {
        if (!IsUULine(line))
            continue;
        uint8_t buf[1024];
        const int32_t n = uudecodel(buf, sizeof buf, line, int32_t(strlen(line)) - 1);
        decoded.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    fclose(f);
    EXPECT_TRUE(decoded == Orig("uu.bin")) << decoded.size();
}

TEST(Base64RoundTrip, UuenviewBodyDecodesToTheOriginal)
{
    FILE* f = fopen((SetsDir() + "\\b64.bin.b64").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[2048];
    // uuenview's banner lines ("_=_") and empty lines come before the body.
    std::string decoded;
    int equals = 0;
    while (!equals && fgets(line, sizeof line, f)) {
        if (line[0] == '\n' || strncmp(line, "_=_", 3) == 0)
            continue;
        uint8_t buf[2048];
        const size_t n = Base64Decode(line, buf, sizeof buf, equals);
        decoded.append(reinterpret_cast<char*>(buf), n);
    }
    fclose(f);
    EXPECT_TRUE(decoded == Orig("b64.bin")) << decoded.size();
}
