// MIME part sets made by independent encoders (uuenview, Python's email package,
// python3-yenc), decoded from stored part files and compared byte for byte: multipart
// walking, nested multiparts, quoted-printable and UU bodies, "number"/"total" pieces,
// message/partial pieces, the hand-over of yEnc posts, naming and overwrite options,
// the history, descript.ion, split pieces and a full disk.
#include "decode/DecodeServices.h"
#include "decode/MIMEDecoder.h"
#include "decode/PWTFile.h"
#include "foundation/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SetsDir() { return pwtest::BinaryDir() + "\\testdata\\mime"; }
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
        if (name == set) return total;
    ADD_FAILURE() << set << " not in sets.txt";
    return 0;
}

// Names in a folder (files only).
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

std::map<std::string, int> g_settings;
std::string g_filter;
std::set<std::string> g_history;
std::vector<std::string> g_done;  // output names the end-of-decode callback saw
std::vector<std::string> g_descriptions;
std::vector<std::string> g_joined;

void InstallHooks()
{
    DecodeServices& s = GetDecodeServices();
    s = DecodeServices();
    s.GetSettingInt = [](const char* name, int32_t def) {
        auto it = g_settings.find(name);
        return it == g_settings.end() ? def : it->second;
    };
    s.GetSettingString = [](const char* name, const char* def) {
        return strcmp(name, "gFilenameFilter") == 0 ? g_filter : std::string(def);
    };
    s.FindInHistory = [](const char* name) { return g_history.count(name) > 0; };
    s.AddToHistory = [](const char* name, bool) { g_history.insert(name); };
    s.AddDescriptionLine = [](const char* file, const char* description, const char*) {
        g_descriptions.push_back(std::string(file) + "|" + description);
    };
    s.JoinSplitPiece = [](const char* piece, const char*, const char*, bool, int* error, std::string* text) {
        g_joined.push_back(piece);
        *error = 3;
        *text = "test joiner";
        return false;
    };
    gDecodeDoneCallback = [](DecoderBase* d, uint32_t) { g_done.push_back(d->GetFilename()); };
}

class MimeSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_settings.clear();
        g_filter.clear();
        g_history.clear();
        g_done.clear();
        g_descriptions.clear();
        g_joined.clear();
        InstallHooks();
        SetLogFolder(logs.Path().c_str());
    }
    void TearDown() override
    {
        SetLogFolder("");
        gDecodeDoneCallback = nullptr;
        GetDecodeServices() = DecodeServices();
    }
    std::string Output(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(pwtest::ReadFileBytes(out / name, bytes)) << name;
        return bytes;
    }
    bool Decode(MIMEDecoder& d, const std::string& set, const std::string& parts = PartsDir(), bool force = false)
    {
        return d.DecodeMimeArticle(set.c_str(), TotalOf(set), parts.c_str(), (out.Path() + "\\").c_str(), force);
    }
    std::string ErrorLogText() const
    {
        std::string text;
        pwtest::ReadFileBytes(logs / "errorlog.txt", text);
        return text;
    }
    pwtest::TempDir out;
    pwtest::TempDir logs;
};

// Copies part files of a set into a folder of the test's own.
void CopyParts(const std::string& set, int total, const std::vector<int>& parts, const std::string& to)
{
    for (int i : parts) {
        const std::string name = PWTFile::BuildPartFileName(set.c_str(), i, total);
        ASSERT_TRUE(CopyFileA((PartsDir() + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) << name;
    }
}

TEST_F(MimeSets, MultipartMixedWithABase64Picture)
{
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "mixed.set"));
    EXPECT_EQ(d.error, 0u);
    EXPECT_EQ(Output("pic.gif"), Orig("pic.gif"));
    EXPECT_EQ(d.GetOutputPath(), out.Path() + "\\pic.gif");
    EXPECT_EQ(d.GetFilename(), "pic.gif");
    EXPECT_EQ(Listing(out.Path()), std::set<std::string>{"pic.gif"});
    EXPECT_EQ(g_done, std::vector<std::string>{"pic.gif"});
    // Not a repair-tool job: the history is not written.
    EXPECT_TRUE(g_history.empty());
}

// An article many times the read buffer: base64 and quoted-printable lines cut by its
// end, delimiters between the parts.
TEST_F(MimeSets, LargeArticleWithBase64AndQuotedPrintableParts)
{
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "huge.set"));
    EXPECT_EQ(d.error, 0u);
    EXPECT_TRUE(Output("huge.bin") == Orig("huge.bin"));
    // The empty line before the next delimiter reads as one more line break, as in qp.set.
    EXPECT_TRUE(Output("huge.txt") == Orig("huge.txt") + "\r\n");
    EXPECT_TRUE(Output("hugetail.bin") == Orig("hugetail.bin"));
    EXPECT_EQ(Listing(out.Path()), (std::set<std::string>{"huge.bin", "huge.txt", "hugetail.bin"}));
}

// Part reads of which the one after the first `g_goodReads` fails (a bad sector, a file
// another program locked for a moment); the failure sets the stream's error as a failed
// read does, and the reads after it work again.
int g_goodReads = 0;
size_t FailingRead(void* buffer, size_t size, FILE* stream)
{
    if (g_goodReads-- != 0) return fread(buffer, 1, size, stream);
    fputc(0, stream);  // a write to a read-only stream fails and marks it
    EXPECT_TRUE(ferror(stream));
    return 0;
}

// An article that cannot be read to its end is not the end of its body: the file would
// come out short and be reported whole, and the parts deleted.
TEST_F(MimeSets, ArticleUnreadableMidwayIsAnErrorThatKeepsTheParts)
{
    g_goodReads = 2;  // the first blocks of the big base64 body
    GetDecodeServices().ReadPart = FailingRead;
    MIMEDecoder d;
    Decode(d, "huge.set");
    EXPECT_NE(d.error, 0u);
    EXPECT_FALSE(Exists(out / "huge.bin"));
    EXPECT_TRUE(g_done.empty());
    EXPECT_TRUE(g_history.empty());
}

TEST_F(MimeSets, QuotedPrintableAndUUBodies)
{
    MIMEDecoder qp;
    ASSERT_TRUE(Decode(qp, "qp.set"));
    // The encoder ends its body with an empty line, which reads as one more line break.
    EXPECT_EQ(Output("lines.jpg"), Orig("lines.jpg") + "\r\n");
    MIMEDecoder uu;
    ASSERT_TRUE(Decode(uu, "uupart.set"));
    EXPECT_EQ(uu.error, 0u);
    EXPECT_EQ(Output("uudata.bin"), Orig("uudata.bin"));
}

TEST_F(MimeSets, NestedAlternativeAndAMissingClosingDelimiter)
{
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "nested.set"));
    EXPECT_EQ(d.error, 0u);
    EXPECT_EQ(Output("inner.gif"), Orig("inner.gif"));
    EXPECT_EQ(Output("after.bin"), Orig("after.bin"));
    EXPECT_EQ(Listing(out.Path()), (std::set<std::string>{"inner.gif", "after.bin"}));
    EXPECT_EQ(d.GetFilename(), "after.bin");

    MIMEDecoder cut;
    ASSERT_TRUE(Decode(cut, "noclose.set"));
    EXPECT_EQ(Output("cut.jpg"), Orig("cut.jpg"));
}

TEST_F(MimeSets, BinaryEncodingFailsItsPartOnly)
{
    MIMEDecoder d;
    EXPECT_TRUE(Decode(d, "binary.set"));
    EXPECT_EQ(d.error, uint32_t(kDecodeUnknownEncoding));
    EXPECT_EQ(Output("good.jpg"), Orig("good.jpg"));
    EXPECT_FALSE(Exists(out / "raw.png"));
    EXPECT_NE(ErrorLogText().find("Unknown Content-Transfer-Encoding \"binary\""), std::string::npos);
}

TEST_F(MimeSets, HandOverToTheYEncDecoder)
{
    // A 7bit text article, and base64 headers from a poster agent that writes yEnc.
    for (const char* set : {"yenc7bit.set", "yencagent.set"}) {
        pwtest::TempDir dest;
        g_history.clear();  // the yEnc decoder records what it wrote
        MIMEDecoder d;
        ASSERT_TRUE(d.DecodeMimeArticle(set, 1, PartsDir().c_str(), (dest.Path() + "\\").c_str(), false)) << set;
        EXPECT_EQ(d.error, 0u) << set;
        EXPECT_EQ(d.GetFilename(), "ypost.bin") << set;
        std::string bytes;
        ASSERT_TRUE(pwtest::ReadFileBytes(dest / "ypost.bin", bytes));
        EXPECT_EQ(bytes, Orig("ypost.bin")) << set;
        EXPECT_EQ(Listing(dest.Path()), std::set<std::string>{"ypost.bin"}) << set;
    }
}

TEST_F(MimeSets, NonameNumbersAfterExistingFiles)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "NONAME(1).gif", "old"));
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "noname.set"));
    EXPECT_EQ(d.GetFilename(), "NONAME(2).gif");
    EXPECT_EQ(Output("NONAME(2).gif"), Orig("noname.gif"));
    EXPECT_EQ(Output("NONAME(1).gif"), "old");
    // A made-up name never enters the history, even for a repair-tool job.
    MIMEDecoder again;
    again.flags = 4;
    ASSERT_TRUE(Decode(again, "noname.set"));
    EXPECT_EQ(again.GetFilename(), "NONAME(3).gif");
    EXPECT_TRUE(g_history.empty());
}

TEST_F(MimeSets, OverwriteOptions)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "pic.gif", "old"));
    {
        // 0: a numbered file beside the old one.
        MIMEDecoder d;
        ASSERT_TRUE(Decode(d, "mixed.set"));
        EXPECT_EQ(d.GetFilename(), "pic(1).gif");
        EXPECT_EQ(Output("pic(1).gif"), Orig("pic.gif"));
        EXPECT_EQ(Output("pic.gif"), "old");
    }
    {
        // 2: discarded, not an error.
        g_settings["OverwriteOption"] = 2;
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "mixed.set"));
        EXPECT_EQ(d.error, 0u);
        EXPECT_EQ(Output("pic.gif"), "old");
        EXPECT_FALSE(Exists(out / "pic(2).gif"));
    }
    {
        // Ignoring the history overwrites whatever the option says.
        MIMEDecoder d;
        ASSERT_TRUE(Decode(d, "mixed.set", PartsDir(), true));
        EXPECT_EQ(Output("pic.gif"), Orig("pic.gif"));
    }
}

TEST_F(MimeSets, FilterHistoryAndDescriptions)
{
    g_filter = ".gif";
    MIMEDecoder filtered;
    EXPECT_FALSE(Decode(filtered, "mixed.set"));
    EXPECT_EQ(filtered.error, 0u);
    EXPECT_FALSE(Exists(out / "pic.gif"));
    g_filter.clear();

    g_history.insert("pic.gif");
    MIMEDecoder known;
    EXPECT_FALSE(Decode(known, "mixed.set"));
    EXPECT_EQ(known.userMessage, "File \"pic.gif\" found in history after decode.  Discarding.");
    EXPECT_FALSE(Exists(out / "pic.gif"));
    g_history.clear();

    // A repair-tool job records the name once the file is complete; descript.ion gets the
    // enclosing article's subject.
    g_settings["SaveDescOption"] = 1;
    MIMEDecoder repair;
    repair.flags = 4;
    ASSERT_TRUE(Decode(repair, "mixed.set"));
    EXPECT_EQ(g_history, std::set<std::string>{"pic.gif"});
    EXPECT_EQ(g_descriptions, std::vector<std::string>{"pic.gif|mixed"});
}

TEST_F(MimeSets, NumberedPieces)
{
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "numbered.set"));
    EXPECT_EQ(d.error, 0u);
    EXPECT_EQ(Output("x.bin"), Orig("x.bin"));
    // Handed on once, when the last piece is in.
    EXPECT_EQ(g_done, std::vector<std::string>{"x.bin"});

    // The last piece never comes: what arrived stays, and the error keeps the parts.
    pwtest::TempDir parts, dest;
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(CopyFileA((PartsDir() + "\\" + PWTFile::BuildPartFileName("numbered.set", i, 3)).c_str(),
                              (parts / PWTFile::BuildPartFileName("two", i, 2)).c_str(), FALSE));
    MIMEDecoder two;
    EXPECT_TRUE(two.DecodeMimeArticle("two", 2, parts.Path().c_str(), dest.Path().c_str(), false));
    EXPECT_EQ(two.error, uint32_t(kDecodeDamaged));
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(dest / "x.bin", got));
    EXPECT_EQ(got, Orig("x.bin").substr(0, 8000));
    EXPECT_EQ(g_done.size(), 1u);

    MIMEDecoder zero;
    EXPECT_FALSE(Decode(zero, "numbered_zero.set"));
    EXPECT_EQ(zero.error, uint32_t(kDecodeBadMimePart));
}

TEST_F(MimeSets, RefusedFirstPieceLeavesTheOldFileAlone)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(out / "x.bin", "old"));
    {
        // Numbered-file option: the first piece cannot be renamed (error 8), and the later
        // pieces do not append to the file that was there.
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "numbered.set"));
        EXPECT_EQ(d.error, uint32_t(kDecodePartialMoveFailed));
        EXPECT_EQ(Output("x.bin"), "old");
        EXPECT_EQ(Listing(out.Path()), std::set<std::string>{"x.bin"});
    }
    {
        g_settings["OverwriteOption"] = 2;
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "numbered.set"));
        EXPECT_EQ(d.error, 0u);
        EXPECT_EQ(Output("x.bin"), "old");
    }
    {
        g_settings["OverwriteOption"] = 1;
        MIMEDecoder d;
        ASSERT_TRUE(Decode(d, "numbered.set"));
        EXPECT_EQ(Output("x.bin"), Orig("x.bin"));
    }
}

TEST_F(MimeSets, MessagePartialPieces)
{
    pwtest::TempDir parts;
    CopyParts("partial.set", 3, {1, 2, 3}, parts.Path());
    std::string id;
    ASSERT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\partial_id.txt", id));
    // A file of the old collecting name in the output folder is not touched.
    ASSERT_TRUE(pwtest::WriteFileBytes(out / (id + ".txt"), "keep me"));
    MIMEDecoder d;
    ASSERT_TRUE(Decode(d, "partial.set", parts.Path()));
    EXPECT_EQ(d.error, 0u);
    EXPECT_EQ(Output("big.bin"), Orig("big.bin"));
    EXPECT_EQ(Output(id + ".txt"), "keep me");
    EXPECT_EQ(Listing(out.Path()), (std::set<std::string>{"big.bin", id + ".txt"}));
    // The collecting file is gone; the parts are as they were.
    EXPECT_EQ(Listing(parts.Path()).size(), 3u);
}

TEST_F(MimeSets, MessagePartialFailures)
{
    {
        // The part file of piece 2 is missing.
        pwtest::TempDir parts;
        CopyParts("partial.set", 3, {1, 3}, parts.Path());
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "partial.set", parts.Path()));
        EXPECT_EQ(d.error, uint32_t(kDecodeCannotOpenPart));
        EXPECT_EQ(Listing(parts.Path()).size(), 2u);
        EXPECT_TRUE(Listing(out.Path()).empty());
    }
    {
        // A set whose pieces skip one: nothing is joined from pieces that do not follow.
        pwtest::TempDir parts;
        CopyParts("partial_gap.set", 2, {1, 2}, parts.Path());
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "partial_gap.set", parts.Path()));
        EXPECT_EQ(d.error, uint32_t(kDecodeDamaged));
        EXPECT_EQ(Listing(parts.Path()).size(), 2u);
        EXPECT_TRUE(Listing(out.Path()).empty());
    }
    {
        // Only the first two pieces, stored as a whole set: the message is incomplete,
        // nothing is decoded, and the error keeps the parts.
        pwtest::TempDir parts;
        for (int i = 1; i <= 2; ++i)
            ASSERT_TRUE(CopyFileA((PartsDir() + "\\" + PWTFile::BuildPartFileName("partial.set", i, 3)).c_str(),
                                  (parts / PWTFile::BuildPartFileName("two", i, 2)).c_str(), FALSE));
        MIMEDecoder d;
        EXPECT_FALSE(d.DecodeMimeArticle("two", 2, parts.Path().c_str(), out.Path().c_str(), false));
        EXPECT_EQ(d.error, uint32_t(kDecodeDamaged));
        EXPECT_EQ(Listing(parts.Path()).size(), 2u);
        EXPECT_TRUE(Listing(out.Path()).empty());
    }
    {
        MIMEDecoder d;
        EXPECT_FALSE(Decode(d, "partial_zero.set"));
        EXPECT_EQ(d.error, uint32_t(kDecodeBadPartialNumber));
    }
}

TEST_F(MimeSets, SplitPieceStartsAJoin)
{
    pwtest::TempDir parts;
    const std::string article = "Subject: film\r\nContent-Type: application/octet-stream; name=\"film.001\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("film", 1, 1), article));
    MIMEDecoder d;
    ASSERT_TRUE(d.DecodeMimeArticle("film", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(Output("film.001"), "hello");
    EXPECT_EQ(g_joined, std::vector<std::string>{out.Path() + "\\film.001"});
    EXPECT_NE(ErrorLogText().find("Base64DecodeBody(): Error number 3: \"test joiner\" when joining split set"),
              std::string::npos);
}

TEST_F(MimeSets, FullDiskLeavesNoFileAndNoHistory)
{
    const std::string disk = pwtest::BinaryDir() + "\\testdata\\mimedisk";
    MIMEDecoder d;
    d.flags = 4;
    EXPECT_FALSE(d.DecodeMimeArticle("large.set", 1, PartsDir().c_str(), disk.c_str(), false));
    EXPECT_EQ(d.error, uint32_t(kDecodeWriteFailed));
    EXPECT_FALSE(Exists(disk + "\\large.bin"));
    EXPECT_TRUE(g_history.empty());
    EXPECT_TRUE(g_done.empty());
}

TEST_F(MimeSets, FormatTest)
{
    MIMEDecoder d;
    std::string name = "caller";
    EXPECT_TRUE(d.IsMIMEEncoded(name, PartsDir().c_str(), "yenc7bit.set", 1));
    EXPECT_EQ(name, "caller");
    EXPECT_TRUE(d.IsMIMEEncoded(name, PartsDir().c_str(), "noclose.set", 1));
    EXPECT_EQ(name, "caller");  // the name is on the body part, not on the article
    EXPECT_TRUE(d.IsMIMEEncoded(name, PartsDir().c_str(), "large.set", 1));
    EXPECT_EQ(name, "large.bin");
    EXPECT_FALSE(d.IsMIMEEncoded(name, PartsDir().c_str(), "absent.set", 1));
    pwtest::TempDir parts;
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("cte", 1, 1),
                                       "Content-Transfer-Encoding:\r\n\r\nx\r\n"));
    EXPECT_FALSE(d.IsMIMEEncoded(name, parts.Path().c_str(), "cte", 1));
}

TEST_F(MimeSets, UUBodyNamesAndEnds)
{
    pwtest::TempDir parts;
    // "begin 644 my file.txt", the data ended by a line that is not UU data.
    const std::string a = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\n"
                          "begin cut here -----\r\nbegin 644 my file.txt\r\n#:&D*\r\n\r\n`\r\nend\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("uu", 1, 1), a));
    MIMEDecoder d;
    ASSERT_TRUE(d.DecodeMimeArticle("uu", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(Output("my file.txt"), "hi\n");
    // A begin line with the mode only: a made-up name from the content type.
    const std::string b = "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                          "begin 644\r\n#:&D*\r\nend\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("uun", 1, 1), b));
    MIMEDecoder n;
    ASSERT_TRUE(n.DecodeMimeArticle("uun", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(n.GetFilename(), "NONAME(1).jpeg");
    // A begin line and no data line.
    const std::string c = "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                          "begin 644 x.jpg\r\nnot data at all\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("uuc", 1, 1), c));
    MIMEDecoder e;
    EXPECT_FALSE(e.DecodeMimeArticle("uuc", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(e.error, uint32_t(kDecodeNoUULine));
}

TEST_F(MimeSets, UnsafeNamesStayInTheOutputFolder)
{
    pwtest::TempDir parts;
    const std::string article = "Content-Type: image/gif; name=\"..\\\\..\\\\evil.gif\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("evil", 1, 1), article));
    const std::string article2 = "Content-Type: image/gif; name=\"com1.gif\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("dev", 1, 1), article2));
    MIMEDecoder d;
    ASSERT_TRUE(d.DecodeMimeArticle("evil", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(d.GetFilename(), ".._.._evil.gif");
    MIMEDecoder e;
    ASSERT_TRUE(e.DecodeMimeArticle("dev", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(e.GetFilename(), "_om1.gif");
    EXPECT_EQ(Listing(out.Path()), (std::set<std::string>{".._.._evil.gif", "_om1.gif"}));
}

} // namespace

namespace {

// An output file another program holds open: the body is not written, and the decode must
// not read as clean (a clean decode deletes the parts).
TEST_F(MimeSets, OutputThatCannotBeOpenedIsAnError)
{
    pwtest::TempDir parts;
    g_settings["OverwriteOption"] = 1;
    const struct {
        const char* encoding;
        const char* body;
    } cases[] = {{"base64", "aGVsbG8=\r\n"}, {"quoted-printable", "hello=\r\n"}};
    for (const auto& c : cases) {
        const std::string article = std::string("Content-Type: application/octet-stream; name=\"held.bin\"\r\n") +
                                    "Content-Transfer-Encoding: " + c.encoding + "\r\n\r\n" + c.body;
        ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("held", 1, 1), article));
        ASSERT_TRUE(pwtest::WriteFileBytes(out / "held.bin", "mine"));
        HANDLE held = CreateFileA((out / "held.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        MIMEDecoder d;
        EXPECT_FALSE(d.DecodeMimeArticle("held", 1, parts.Path().c_str(), out.Path().c_str(), false)) << c.encoding;
        EXPECT_EQ(d.error, uint32_t(kDecodeCannotCreateOutput)) << c.encoding;
        CloseHandle(held);
        EXPECT_EQ(Output("held.bin"), "mine") << c.encoding;
    }
}

// Multiparts nested far deeper than any mail program writes: the walk gives up on the
// deep part instead of running out of stack, and the parts beside it still decode.
TEST_F(MimeSets, DeeplyNestedMultipartsAreRefused)
{
    pwtest::TempDir parts;
    const int depth = 100000;
    // Boundaries "b<n>x": no boundary starts another.
    std::string article = "Content-Type: multipart/mixed; boundary=\"b0x\"\r\n\r\n";
    for (int i = 1; i <= depth; ++i)
        article += "--b" + std::to_string(i - 1) + "x\r\nContent-Type: multipart/mixed; boundary=\"b" +
                   std::to_string(i) + "x\"\r\n\r\n";
    article += "--b" + std::to_string(depth) +
               "x\r\nContent-Type: image/gif; name=\"deep.gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "aGVsbG8=\r\n";
    article += "--b0x\r\nContent-Type: image/gif; name=\"top.gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               "aGVsbG8=\r\n--b0x--\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("deep", 1, 1), article));
    MIMEDecoder d;
    EXPECT_TRUE(d.DecodeMimeArticle("deep", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_NE(d.error, 0u);
    EXPECT_EQ(Listing(out.Path()), std::set<std::string>{"top.gif"});
    EXPECT_EQ(Output("top.gif"), "hello");
}

// A header field folded over half a million short lines (a megabyte): joined in one
// pass, not copied over again for every fold.
TEST_F(MimeSets, HeaderFoldedOverManyLines)
{
    pwtest::TempDir parts;
    std::string article = "Content-Type: image/gif; name=\"many.gif\"";
    for (int i = 0; i < 500000; ++i) article += "\r\n ;";
    article += "\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(parts / PWTFile::BuildPartFileName("fold", 1, 1), article));
    MIMEDecoder d;
    EXPECT_TRUE(d.DecodeMimeArticle("fold", 1, parts.Path().c_str(), out.Path().c_str(), false));
    EXPECT_EQ(Output("many.gif"), "hello");
}

} // namespace
