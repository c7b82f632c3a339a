/*
 * Checks the system helpers against the running machine, mostly by comparing them with direct
 * Windows calls. The memory and disk helpers reach newer system calls through function pointers in
 * global objects. Tests set such a pointer to null to force the older route, and put it back
 * before any other code needs it. The rest covers the version test, the search that ignores case,
 * and strings stored on streams.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.h"
#include "foundation/Kernel32.h"
#include "foundation/SystemUtil.h"

TEST(SystemUtil, FreeMemoryBothWays)
{
    MemoryStatus status;
    EXPECT_TRUE(status.m_extended);
    int extended = status.GetFreePercent();
    EXPECT_GE(extended, 0);
    EXPECT_LE(extended, 100);

    // Without the extended call the plain one answers.
    void* saved = gMemoryKernel32.m_pGlobalMemoryStatusEx;
    // m_extended is still true here, so the missing pointer alone must cause the fallback.
    gMemoryKernel32.m_pGlobalMemoryStatusEx = nullptr;
    int fallback = status.GetFreePercent();
    gMemoryKernel32.m_pGlobalMemoryStatusEx = saved;
    EXPECT_GE(fallback, 0);
    EXPECT_LE(fallback, 100);

    // The other way to the plain call: the pointer is back, but the flag is off.
    status.m_extended = false;
    int plain = status.GetFreePercent();
    EXPECT_GE(plain, 0);
    EXPECT_LE(plain, 100);

    // Every way reads the same machine: the figures agree with the system's own, within
    // what the machine's load may move between two calls (a range check alone would pass
    // a constant).
    MEMORYSTATUSEX direct;
    // GlobalMemoryStatusEx fails unless the size is filled in first.
    direct.dwLength = sizeof direct;
    ASSERT_TRUE(GlobalMemoryStatusEx(&direct));
    // dwMemoryLoad is the percentage in use, so a load of 37 means 63 free.
    int actual = 100 - static_cast<int>(direct.dwMemoryLoad);
    EXPECT_NEAR(actual, extended, 5);
    EXPECT_NEAR(actual, fallback, 5);
    EXPECT_NEAR(actual, plain, 5);
}

TEST(SystemUtil, DiskFree)
{
    pwtest::TempDir dir;
    uint64_t bytes = 1;
    // The file was never created; the path only has to lead to a drive.
    EXPECT_TRUE(GetDiskFreeBytes((dir / "file.txt").c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    uint64_t drive = 0;
    std::string root = dir.Path().substr(0, 2);  // "C:" becomes "C:\"
    EXPECT_TRUE(GetDiskFreeBytes(root.c_str(), drive));
    EXPECT_GT(drive, 0u);

    void* saved = gDiskKernel32.m_pGetDiskFreeSpaceExA;
    gDiskKernel32.m_pGetDiskFreeSpaceExA = nullptr;
    uint64_t classic = 0;
    EXPECT_TRUE(GetDiskFreeBytes((dir / "x").c_str(), classic));
    gDiskKernel32.m_pGetDiskFreeSpaceExA = saved;
    EXPECT_GT(classic, 0u);

    // Starts at 7 to show that a failed query sets the result to 0 instead of leaving it alone.
    bytes = 7;
    EXPECT_FALSE(GetDiskFreeBytes(nullptr, bytes));
    EXPECT_EQ(bytes, 0u);
    // No drive part: an empty root, which the query refuses.
    EXPECT_FALSE(GetDiskFreeBytes("relative\\file", bytes));
}

TEST(SystemUtil, WindowsVersion)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(GetVersionExA(&info));
#pragma GCC diagnostic pop
    // Windows 7 is version 6.1, so 6.0 gives false while 6.1 and 10.0 give true.
    bool expected = info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 1);
    EXPECT_EQ(IsWindows7OrLater(), expected);
}

// Matches are returned as pointers into the text: "Alt." is 4 long and "Binaries." 9, hence 4 and
// 13. Bytes C9 and E9 are the two cases of one Latin-1 letter and must stay different.
TEST(SystemUtil, StrStrNoCase)
{
    const char* text = "Alt.Binaries.Pictures";
    EXPECT_EQ(StrStrNoCase(text, "BINARIES"), text + 4);
    EXPECT_EQ(StrStrNoCase(text, "pictures"), text + 13);
    EXPECT_EQ(StrStrNoCase(text, ""), text);
    EXPECT_EQ(StrStrNoCase(text, "sounds"), nullptr);
    EXPECT_EQ(StrStrNoCase("", "a"), nullptr);
    // Only a to z fold.
    EXPECT_EQ(StrStrNoCase("caf\xC9", "\xE9"), nullptr);
}

TEST(SystemUtil, StringsOnStreams)
{
    pwtest::TempDir dir;
    const std::string path = dir / "strings.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(WriteStdStringToStream(f, "hello"));
    EXPECT_TRUE(WriteStdStringToStream(f, ""));
    EXPECT_TRUE(WriteStdStringToStream(f, "x"));
    std::fclose(f);

    std::string bytes;
    ASSERT_TRUE(pwtest::ReadFileBytes(path, bytes));
    // 9 bytes for "hello", 4 for the empty string and 5 for "x" make 18.
    EXPECT_EQ(bytes, std::string("\x05\x00\x00\x00hello\x00\x00\x00\x00\x01\x00\x00\x00x", 18));

    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadStdStringFromStream(f), "hello");
    EXPECT_EQ(ReadStdStringFromStream(f), "");
    EXPECT_EQ(ReadStdStringFromStream(f), "x");
    // Looks the same as a stored empty string, so the return value alone cannot tell a caller that
    // the stream has ended.
    EXPECT_EQ(ReadStdStringFromStream(f), "");  // end of the stream
    std::fclose(f);
}
