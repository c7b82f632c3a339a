// Files past 4 GiB, made sparse so they cost no disk space, and the fallback paths for systems
// without the 64-bit kernel calls.
#include "foundation/FastFile.h"
#include "foundation/FileBuf.h"
#include "foundation/Kernel32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <string>

#include "support/TestSupport.h"

namespace {

// Held in 64 bits so that products stay exact: 5 * kGiB computed in 32 bits would wrap round to 1
// GiB.
const uint64_t kGiB = 1024ull * 1024 * 1024;

// A sparse file of the given size with a line written at an offset.
bool MakeSparse(const std::string& path, uint64_t size, uint64_t markerAt, const std::string& marker)
{
    // CREATE_ALWAYS replaces a file left at the path, and share mode 0 keeps others out until the
    // handle is closed below.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // With no OVERLAPPED passed, DeviceIoControl needs a place for the returned byte count, even
    // though nothing reads it.
    DWORD ret = 0;
    // Where the file system knows no sparse flag, extending the file is sparse by itself.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(markerAt);
    // Moving the pointer past the end does not grow the file; the write that follows does, and the
    // skipped range reads as zeros.
    bool ok = SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) != FALSE;
    DWORD written = 0;
    ok = ok && WriteFile(h, marker.data(), static_cast<DWORD>(marker.size()), &written, nullptr) &&
         written == marker.size();
    // SetEndOfFile puts the end at the current pointer, so size must be at least markerAt plus the
    // marker's length, or the marker would be cut off.
    pos.QuadPart = static_cast<LONGLONG>(size);
    ok = ok && SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

// One big file is made for the whole suite and then only read, so the tests do not depend on their
// order.
class LargeFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new pwtest::TempDir;
        s_path = *s_dir / "big.bin";
        s_ok = MakeSparse(s_path, kSize, kMarkerAt, "marker line\n");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works on a file that
    // was not made.
    void SetUp() override { ASSERT_TRUE(s_ok) << "cannot make a sparse 5 GiB file"; }

    // With these pointers null, the methods must take their fallback path or fail, as on a system
    // that lacks the calls.
    static Kernel32 WithoutExtendedCalls()
    {
        Kernel32 k;
        k.m_pGetDiskFreeSpaceExA = nullptr;
        k.m_pSetFilePointerEx = nullptr;
        k.m_pGetFileSizeEx = nullptr;
        k.m_pGlobalMemoryStatusEx = nullptr;
        return k;
    }

    // The low 32 bits of 5 GiB are 1 GiB, so a size that lost its high half shows as a wrong
    // value.
    static constexpr uint64_t kSize = 5 * kGiB;
    // The low 32 bits of 4.5 GiB are 512 MiB, where the file holds zeros, so a truncated seek
    // cannot find the marker by chance.
    static constexpr uint64_t kMarkerAt = 4 * kGiB + kGiB / 2;
    static pwtest::TempDir* s_dir;
    static std::string s_path;
    static bool s_ok;
};

pwtest::TempDir* LargeFileTest::s_dir = nullptr;
std::string LargeFileTest::s_path;
bool LargeFileTest::s_ok = false;

} // namespace

TEST_F(LargeFileTest, SizesAndPositionsWithAndWithoutTheExtendedCalls)
{
    const Kernel32 modern;
    // Without these two checks the "extended calls" pass could silently run the fallback twice.
    ASSERT_NE(nullptr, modern.m_pGetFileSizeEx);
    ASSERT_NE(nullptr, modern.m_pSetFilePointerEx);
    const Kernel32 old = WithoutExtendedCalls();
    for (const Kernel32* k : {&modern, &old}) {
        SCOPED_TRACE(k == &modern ? "extended calls" : "classic calls");
        HANDLE h = CreateFileA(s_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        uint64_t size = 0;
        EXPECT_TRUE(k->GetFileSize64(h, size));
        EXPECT_EQ(kSize, size);

        uint64_t pos = 0;
        EXPECT_TRUE(k->SetFilePointer64(h, static_cast<int64_t>(kMarkerAt), FILE_BEGIN, pos));
        EXPECT_EQ(kMarkerAt, pos);
        // Only 6 bytes are read into the zeroed array, so the text stays terminated for the string
        // comparison.
        char text[11] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(h, text, 6, &got, nullptr));
        EXPECT_STREQ("marker", text);
        // The read left the position at kMarkerAt + 6, so going back 6 returns to the marker. The
        // negative distance must keep its sign across both 32-bit halves.
        EXPECT_TRUE(k->SetFilePointer64(h, -6, FILE_CURRENT, pos));
        EXPECT_EQ(kMarkerAt, pos);
        // A position whose low half is all ones is a success, not the error mark.
        EXPECT_TRUE(k->SetFilePointer64(h, static_cast<int64_t>(4 * kGiB - 1), FILE_BEGIN, pos));
        // The low half here is 0xFFFFFFFF, which the classic SetFilePointer also returns on
        // failure; only GetLastError tells the two apart.
        EXPECT_EQ(4 * kGiB - 1, pos);
        EXPECT_TRUE(k->SetFilePointer64(h, 0, FILE_END, pos));
        EXPECT_EQ(kSize, pos);
        // A negative position is an error through both calls.
        EXPECT_FALSE(k->SetFilePointer64(h, -1, FILE_BEGIN, pos));
        CloseHandle(h);

        EXPECT_FALSE(k->GetFileSize64(INVALID_HANDLE_VALUE, size));
    }
}

TEST_F(LargeFileTest, FastFileReadsBeyondFourGiB)
{
    CFastFile f(65535);
    ASSERT_TRUE(f.Open(s_path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(f.IsEof());
    ASSERT_TRUE(f.Seek(kMarkerAt));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ("marker line\n", line);
    uint64_t pos = 0;
    EXPECT_TRUE(f.Tell(pos));
    // The marker line is 12 bytes with its line feed, and Tell must give the position just after
    // the line returned.
    EXPECT_EQ(kMarkerAt + 12, pos);
    // The last 3 bytes are zeros with no line feed, so this line ends at the end of the file.
    // ReadLine still succeeds and keeps the zero bytes; only the next call fails.
    ASSERT_TRUE(f.Seek(kSize - 3));
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(std::string(3, '\0'), line);
    EXPECT_TRUE(f.IsEof());
    EXPECT_FALSE(f.ReadLine(line));
}

TEST_F(LargeFileTest, WholeFileLoadRefusesWhatDoesNotFit)
{
    // 4 GiB and 10 bytes: the low half of the size alone would say 10.
    pwtest::TempDir dir;
    const std::string path = dir / "over4g.bin";
    ASSERT_TRUE(MakeSparse(path, 4 * kGiB + 10, 0, "0123456789"));
    for (const std::string& p : {path, s_path}) {
        FileBuf buf;
        // Cleared first, so that the code checked below must have been set by Load.
        SetLastError(0);
        EXPECT_FALSE(buf.Load(p.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
        // A refused load leaves the buffer empty, and ReadLine on it reports no line.
        EXPECT_EQ(nullptr, buf.GetData());
        EXPECT_EQ(0u, buf.GetSize());
        const char* line;
        size_t n;
        EXPECT_FALSE(buf.ReadLine(line, n));
    }
}

TEST(Kernel32Test, DiskAndMemoryWithAndWithoutTheExtendedCalls)
{
    Kernel32 modern;
    Kernel32 old;
    old.m_pGetDiskFreeSpaceExA = nullptr;
    old.m_pGlobalMemoryStatusEx = nullptr;

    uint64_t freeNew = 0, freeOld = 0;
    EXPECT_TRUE(modern.GetDiskFreeSpace64("C:\\", freeNew));
    EXPECT_TRUE(old.GetDiskFreeSpace64("C:\\", freeOld));
    EXPECT_GT(freeNew, 0u);
    EXPECT_GT(freeOld, 0u);
    EXPECT_FALSE(modern.GetDiskFreeSpace64("", freeNew));
    EXPECT_FALSE(modern.GetDiskFreeSpace64(nullptr, freeNew));
    EXPECT_FALSE(old.GetDiskFreeSpace64("", freeOld));
    EXPECT_FALSE(modern.GetDiskFreeSpace64("Q:\\no\\such\\volume\\", freeNew));
    EXPECT_FALSE(old.GetDiskFreeSpace64("Q:\\no\\such\\volume\\", freeOld));

    MEMORYSTATUSEX ms = {};
    EXPECT_TRUE(modern.GlobalMemoryStatus64(&ms));
    // GlobalMemoryStatusEx requires dwLength to be set. The structure starts zeroed here, so the
    // wrapper has to fill it in.
    EXPECT_EQ(sizeof(MEMORYSTATUSEX), ms.dwLength);
    EXPECT_GT(ms.ullTotalPhys, 0u);
    // Unlike the disk query, the memory query has no classic fallback: without the extended call
    // it fails.
    EXPECT_FALSE(old.GlobalMemoryStatus64(&ms));

    // The program-wide wrappers are bound before main.
    EXPECT_NE(nullptr, gFileKernel32.m_pGetFileSizeEx);
    EXPECT_NE(nullptr, gDiskKernel32.m_pGetDiskFreeSpaceExA);
    EXPECT_NE(nullptr, gMemoryKernel32.m_pGlobalMemoryStatusEx);
}
