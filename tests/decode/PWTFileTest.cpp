// Part-file names, reading them back, set searches, completeness, deletion,
// normalising and numbered output files.
#include "decode/PWTFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void Touch(const std::string& path, const char* text = "x")
{
    ASSERT_TRUE(pwtest::WriteFileBytes(path, text)) << path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void SetAgeHours(const std::string& path, int hours)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= uint64_t(hours) * 36000000000ull;
    FILETIME ft;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

} // namespace

TEST(PWTFileNames, Build)
{
    struct { int part, total; const char* name; } cases[] = {
        {7, 120, "x.rar.007.120.PWT"}, {120, 120, "x.rar.120.120.PWT"}, {1000, 999, "x.rar.1000.999.PWT"},
        {12, 5, "x.rar.12.5.PWT"}, {1, 1, "x.rar.1.1.PWT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PWTFile::BuildPartFileName("x.rar", c.part, c.total), c.name);
        char* a = PWTFile::GetPartFileName("x.rar", c.part, c.total);
        char* b = PWTFile::GetPartFileNameC("x.rar", c.part, c.total);
        EXPECT_STREQ(a, c.name);
        EXPECT_STREQ(b, c.name);
        delete[] a;
        free(b);
    }
    EXPECT_EQ(PWTFile::GetPartFileName(nullptr, 1, 1), nullptr);
    std::string s = "old";
    EXPECT_FALSE(PWTFile::GetPartFileNameStr(s, nullptr, 1, 1));
    EXPECT_EQ(s, "");
    EXPECT_EQ(PWTFile::BuildPartFilePath("C:\\P\\", "a", 2, 10), "C:\\P\\a.02.10.PWT");
    EXPECT_EQ(PWTFile::BuildPartFilePath("C:\\P", "a", 2, 10), "C:\\P\\a.02.10.PWT");
    EXPECT_EQ(PWTFile::BuildPartFilePath("", "a", 2, 10), "a.02.10.PWT");
    std::string pattern;
    ASSERT_TRUE(PWTFile::MakeSetPattern(pattern, "C:\\Parts", "movie.avi", 120));
    EXPECT_EQ(pattern, "C:\\Parts\\movie.avi.???.120.PWT");
    EXPECT_EQ(PWTFile::BuildSetWildcard("C:\\Parts", "movie.avi", 120), "C:\\Parts\\movie.avi.*.120.PWT");
}

TEST(PWTFileNames, ParseBack)
{
    struct { const char* path; bool ok; const char* folder; const char* name; int part, total; } cases[] = {
        {"C:\\P\\x.rar.007.120.PWT", true, "C:\\P\\", "x.rar", 7, 120},
        {"x.rar.7.120.pwt", true, "(untouched)", "x.rar", 7, 120},
        {"a.part01.rar.003.120.PWT", true, "(untouched)", "a.part01.rar", 3, 120},
        {"D:/f/g.1.1.PWT", true, "D:/f/", "g", 1, 1},
        {"x.rar.120.PWT", false, "", "", 1, 1},
        {".7.120.PWT", false, "", "", 1, 1},
        {"x.PWT", false, "", "", 1, 1},
        {"x.rar.007.120.txt", false, "", "", 1, 1},
    };
    for (const auto& c : cases) {
        std::string folder = "(untouched)", name;
        int part = 0, total = 0;
        EXPECT_EQ(PWTFile::ParseName(c.path, &folder, &name, &part, &total), c.ok) << c.path;
        EXPECT_EQ(part, c.part) << c.path;
        EXPECT_EQ(total, c.total) << c.path;
        if (c.ok) {
            EXPECT_EQ(folder, c.folder) << c.path;
            EXPECT_EQ(name, c.name) << c.path;
        }
    }
}

TEST(PWTFileSets, LowestPartCompletenessAndDeletion)
{
    pwtest::TempDir dir;
    const char* d = dir.Path().c_str();
    EXPECT_EQ(PWTFile::FindLowestPart(d, "s.bin", 3), -1);
    Touch(PWTFile::BuildPartFilePath(d, "s.bin", 3, 3));
    Touch(PWTFile::BuildPartFilePath(d, "s.bin", 1, 3));
    Touch(dir / "other.bin.1.3.PWT");
    EXPECT_EQ(PWTFile::FindLowestPart(d, "s.bin", 3), 1);
    EXPECT_FALSE(PWTFile::IsSetComplete(d, "s.bin", 3, true));
    // A set of no parts (a "(0/0)" counter, or a total that wrapped negative) is never
    // complete: the one part stored would be decoded alone and deleted.
    for (int total : {0, -1294967296, INT_MIN})
        EXPECT_FALSE(PWTFile::IsSetComplete(d, "s.bin", total, false)) << total;
    Touch(PWTFile::BuildPartFilePath(d, "s.bin", 2, 3));
    EXPECT_TRUE(PWTFile::IsSetComplete(d, "s.bin", 3, false));
    // A part still held open for writing (no sharing) is not complete yet.
    HANDLE h = CreateFileA(PWTFile::BuildPartFilePath(d, "s.bin", 2, 3).c_str(), GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(PWTFile::IsSetComplete(d, "s.bin", 3, false));
    CloseHandle(h);
    EXPECT_TRUE(PWTFile::DeleteSet(d, "s.bin", 3, 2));  // 2: plain delete
    EXPECT_EQ(PWTFile::FindLowestPart(d, "s.bin", 3), -1);
    EXPECT_TRUE(Exists(dir / "other.bin.1.3.PWT"));
    EXPECT_FALSE(PWTFile::DeleteSet(nullptr, "s.bin", 3, 0));
}

TEST(PWTFileSets, OldPartsAndEmptyFolders)
{
    pwtest::TempDir dir;
    const std::string young = dir / "a.1.2.PWT", old = dir / "a.2.2.PWT";
    Touch(young);
    Touch(old);
    SetAgeHours(young, 47);
    SetAgeHours(old, 48);
    // A part written "in the future" (a clock set back since) is of age 0, not ancient.
    const std::string future = dir / "f.1.1.PWT";
    Touch(future);
    SetAgeHours(future, -24 * 30);
    CreateDirectoryA((dir / "empty").c_str(), nullptr);
    const std::string oldInSub = dir / "empty\\b.1.1.PWT";
    Touch(oldInSub);
    SetAgeHours(oldInSub, 100);
    CreateDirectoryA((dir / "keep").c_str(), nullptr);
    Touch(dir / "keep\\notes.txt");
    PWTFile::DeleteOldParts(dir.Path().c_str(), 2, 2);
    EXPECT_TRUE(Exists(young));
    EXPECT_TRUE(Exists(future));
    EXPECT_FALSE(Exists(old));
    EXPECT_FALSE(Exists(dir / "empty"));
    EXPECT_TRUE(Exists(dir / "keep\\notes.txt"));
    EXPECT_TRUE(Exists(dir.Path()));
}

TEST(PWTFileSets, OldPartsTakesOnlyRealPartFiles)
{
    // Wine, like Windows, lets "*.PWT" match a long name through its short name.
    pwtest::TempDir dir;
    const std::string part = dir / "a.1.1.PWT", lookalike = dir / "movie.pwt2", other = dir / "a.pwtx";
    Touch(part);
    Touch(lookalike);
    Touch(other);
    PWTFile::DeleteOldParts(dir.Path().c_str(), 0, 2);
    EXPECT_FALSE(Exists(part));
    EXPECT_TRUE(Exists(lookalike));
    EXPECT_TRUE(Exists(other));
}

TEST(PWTFileSets, OldPartsCleanUpDoesNotFollowLinkedFolders)
{
    // A folder link inside the parts folder leads elsewhere: what lies there is not the
    // parts folder's to delete, and the link's target folder stays.
    pwtest::TempDir dir;
    CreateDirectoryA((dir / "parts").c_str(), nullptr);
    CreateDirectoryA((dir / "elsewhere").c_str(), nullptr);
    CreateDirectoryA((dir / "elsewhere\\empty").c_str(), nullptr);
    const std::string outside = dir / "elsewhere\\c.1.1.PWT";
    Touch(outside);
    SetAgeHours(outside, 100);
    // Some systems (Wine 8) report a folder link made although none is there.
    CreateSymbolicLinkA((dir / "parts\\link").c_str(), (dir / "elsewhere").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD attributes = GetFileAttributesA((dir / "parts\\link").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no folder links on this system";
    PWTFile::DeleteOldParts((dir / "parts").c_str(), 2, 2);
    EXPECT_TRUE(Exists(outside));
    EXPECT_TRUE(Exists(dir / "elsewhere\\empty"));
    RemoveDirectoryA((dir / "parts\\link").c_str());
}

TEST(PWTFileSets, Normalise)
{
    pwtest::TempDir dir;
    Touch(dir / "x.rar.7.120.PWT");
    Touch(dir / "notes.txt");
    CreateDirectoryA((dir / "sub").c_str(), nullptr);
    Touch(dir / "sub\\y.1.10.PWT");
    PWTFile::NormalizeFolder(dir.Path().c_str(), true);
    EXPECT_TRUE(Exists(dir / "x.rar.007.120.PWT"));
    EXPECT_FALSE(Exists(dir / "x.rar.7.120.PWT"));
    EXPECT_TRUE(Exists(dir / "notes.txt"));
    EXPECT_TRUE(Exists(dir / "sub\\y.01.10.PWT"));
    EXPECT_EQ(PWTFile::NormalizePartName("C:\\P\\x.rar.7.120.PWT"), "x.rar.007.120.PWT");
}

TEST(PWTFileOutput, NumberedNames)
{
    pwtest::TempDir dir;
    Touch(dir / "a.jpg");
    Touch(dir / "a(1).jpg");
    std::string used;
    FILE* f = PWTFile::OpenOutputFile(dir.Path().c_str(), "a.jpg", used, false);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(used, "a(2).jpg");
    EXPECT_TRUE(Exists(dir / "a(2).jpg"));
    f = PWTFile::OpenOutputFile(dir.Path().c_str(), "a.jpg", used, true);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(used, "a.jpg");
    char* p = PWTFile::MakeUniqueName("C:\\o", "file", 1, used);
    EXPECT_STREQ(p, "C:\\o\\file(1)");
    EXPECT_EQ(used, "file(1)");
    free(p);
    EXPECT_EQ(PWTFile::MakeUniqueName(nullptr, "file", 1, used), nullptr);
}

// The clean-up walks the Parts folder's subfolders; a link there (a junction to another
// folder) is not one of them: its part files and empty folders are not the program's.
TEST(PWTFileDeleteOldParts, LinkedFoldersAreNotEntered)
{
    pwtest::TempDir parts;
    pwtest::TempDir outside;
    ASSERT_TRUE(pwtest::WriteFileBytes(outside / "movie.PWT", "x"));
    // Wine 8.0 reports success here but makes no link (and shows Unix links as plain
    // folders): the case can only be run where links really are reparse points.
    BOOL made = CreateSymbolicLinkA((parts / "link").c_str(), outside.Path().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    DWORD attributes = GetFileAttributesA((parts / "link").c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no directory links on this system";
    PWTFile::DeleteOldParts(parts.Path().c_str(), 0, 2);
    EXPECT_NE(GetFileAttributesA((outside / "movie.PWT").c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryA((parts / "link").c_str());
}

TEST(PWTFileSets, CompletenessAfterStoringListsTheFolderOncePerSet)
{
    // Each stored article asks whether its set is whole. The answer must be the folder's
    // (parts from earlier runs count, a part still held by its writer does not), and the
    // articles before the last must cost no look-up: a missing file makes Wine scan the
    // whole folder, and a large download holds thousands of parts.
    pwtest::TempDir dir;
    const char* d = dir.Path().c_str();
    auto store = [&](const char* set, int part, int total) {
        Touch(PWTFile::BuildPartFilePath(d, set, part, total));
        return PWTFile::IsSetCompleteAfterStoring(d, set, part, total, false);
    };
    // Parts 1 and 2 of "early.bin" were stored by an earlier run.
    Touch(PWTFile::BuildPartFilePath(d, "early.bin", 1, 3));
    Touch(PWTFile::BuildPartFilePath(d, "early.bin", 2, 3));
    const struct {
        const char* set;
        int part;
        int total;
        bool complete;
    } steps[] = {
        {"early.bin", 3, 3, true},   // the last part completes what an earlier run began
        {"gap.bin", 1, 3, false},
        {"gap.bin", 3, 3, false},    // part 2 is missing
        {"gap.bin", 2, 3, true},
        {"one.bin", 1, 1, true},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(store(s.set, s.part, s.total), s.complete) << s.set << " " << s.part;
        EXPECT_EQ(PWTFile::IsSetComplete(d, s.set, s.total, false), s.complete) << s.set << " " << s.part;
    }

    // A set of 60 parts stored one by one: one listing for the first article, none for the
    // 58 after it, one listing and the opens of its parts for the last.
    const int total = 60;
    const uint64_t before = PWTFile::FileSystemCalls();
    EXPECT_FALSE(store("big.bin", 1, total));
    EXPECT_EQ(PWTFile::FileSystemCalls() - before, 1u);
    const uint64_t middle = PWTFile::FileSystemCalls();
    for (int part = 2; part < total; ++part)
        EXPECT_FALSE(store("big.bin", part, total)) << part;
    EXPECT_EQ(PWTFile::FileSystemCalls() - middle, 0u);
    // The last part still held by its writer: not complete; its own check after closing is.
    const std::string last = PWTFile::BuildPartFilePath(d, "big.bin", total, total);
    HANDLE h = CreateFileA(last.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(PWTFile::IsSetCompleteAfterStoring(d, "big.bin", total, total, false));
    CloseHandle(h);
    const uint64_t end = PWTFile::FileSystemCalls();
    EXPECT_TRUE(PWTFile::IsSetCompleteAfterStoring(d, "big.bin", total, total, false));
    EXPECT_EQ(PWTFile::FileSystemCalls() - end, uint64_t(1 + total));

    // Decoded and deleted, then fetched again: what this run saw before no longer counts.
    EXPECT_TRUE(PWTFile::DeleteSet(d, "gap.bin", 3, 2));
    EXPECT_FALSE(store("gap.bin", 1, 3));
    // A part deleted behind the program's back is missed when the count says whole.
    ASSERT_TRUE(DeleteFileA(PWTFile::BuildPartFilePath(d, "gap.bin", 1, 3).c_str()));
    EXPECT_FALSE(store("gap.bin", 2, 3));
    EXPECT_FALSE(store("gap.bin", 3, 3));
    EXPECT_FALSE(PWTFile::IsSetComplete(d, "gap.bin", 3, false));
}
