// A decode on a thread that is asked to stop (the program closing mid-decode) ends by
// itself: its writes are refused, the unfinished file is deleted and the parts stay, so the
// stop never has to terminate the thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "decode/DecodeServices.h"
#include "decode/DecodeStop.h"
#include "decode/DecoderBase.h"
#include "decode/OutputFileBuf.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "foundation/BaseThread.h"
#include "support/TestSupport.h"

namespace {

std::string PartsDir() { return pwtest::BinaryDir() + "\\testdata\\decode\\parts"; }

// Runs the work on its own thread once the stop has been asked for, as a decode that is
// still running when the program closes.
class WorkAfterStop : public BaseThread {
public:
    explicit WorkAfterStop(std::function<void()> work) : m_work(std::move(work)) {}
    bool InitInstance() override { return true; }
    bool ExitInstance() override { return true; }
    DWORD Run() override
    {
        WaitForSingleObject(CurrentStopEvent(), 60000);
        m_work();
        return 0;
    }

private:
    std::function<void()> m_work;
};

void RunAfterStop(std::function<void()> work)
{
    WorkAfterStop thread(std::move(work));
    ASSERT_TRUE(thread.Start());
    thread.StopWithin(120000);
}

// Runs the work on a thread of its own that nobody asks to stop, as the engine's worker
// decodes while the program runs on.
class WorkOnThread : public BaseThread {
public:
    explicit WorkOnThread(std::function<void()> work)
        : m_work(std::move(work)), m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~WorkOnThread() override { CloseHandle(m_done); }
    bool InitInstance() override { return true; }
    bool ExitInstance() override { return true; }
    DWORD Run() override
    {
        m_work();
        SetEvent(m_done);
        return 0;
    }
    HANDLE Done() const { return m_done; }

private:
    std::function<void()> m_work;
    HANDLE m_done;
};

void RunWithoutStop(std::function<void()> work)
{
    WorkOnThread thread(std::move(work));
    ASSERT_TRUE(thread.Start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Done(), INFINITE));
    thread.Stop();
}

// Counts the kernel waits a thread makes on its own stop event. The test module's import
// entry for WaitForSingleObject is the hook: every call the decoders (linked into this
// module) make goes through it, however the check is written.
std::atomic<long> g_stopEventWaits{0};
using WaitFn = DWORD(WINAPI*)(HANDLE, DWORD);
WaitFn g_realWait = nullptr;

DWORD WINAPI CountingWait(HANDLE h, DWORD ms)
{
    if (h && h == BaseThread::CurrentStopEvent()) ++g_stopEventWaits;
    return g_realWait(h, ms);
}

// Puts `to` in this module's import slot for WaitForSingleObject where it holds `from`.
bool SwapImportedWait(void* from, void* to)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool swapped = false;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
             thunk->u1.Function; ++thunk) {
            void** slot = reinterpret_cast<void**>(&thunk->u1.Function);
            if (*slot != from) continue;
            DWORD old = 0;
            VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
            *slot = to;
            VirtualProtect(slot, sizeof(void*), old, &old);
            swapped = true;
        }
    }
    return swapped;
}

void CopySet(const std::string& set, int total, const std::string& to)
{
    for (int part : PWTFile::ListParts(PartsDir().c_str(), set.c_str(), total)) {
        std::string name = PWTFile::BuildPartFileName(set.c_str(), part, total);
        ASSERT_TRUE(CopyFileA((PartsDir() + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) << name;
    }
}

} // namespace

TEST(DecodeStop, WritesAreRefusedOnlyInsideTheScopeAfterTheStop)
{
    pwtest::TempDir dir;
    bool before = false, inScope = true, outside = false, closed = true;
    RunAfterStop([&] {
        OutputFileBuf plain;
        ASSERT_TRUE(plain.Open((dir / "queue.txt").c_str()));
        outside = plain.Write("kept", 4) && plain.Close();   // queue files and histories go on
        DecodeStopScope scope;
        OutputFileBuf decoded;
        ASSERT_TRUE(decoded.Open((dir / "out.bin").c_str()));
        inScope = decoded.Write("lost", 4);
        closed = decoded.Close();
    });
    {
        // On a thread with no stop, the scope changes nothing.
        DecodeStopScope scope;
        before = DecodeStopRequested();
    }
    EXPECT_FALSE(before);
    EXPECT_TRUE(outside);
    EXPECT_FALSE(inScope);
    EXPECT_FALSE(closed);
    std::string kept;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "queue.txt", kept));
    EXPECT_EQ("kept", kept);
}

TEST(DecodeStop, YEncSetStoppedLeavesNoPartialFileAndKeepsTheParts)
{
    pwtest::TempDir parts, out;
    CopySet("multi.bin", 12, parts.Path());
    const size_t partCount = PWTFile::ListParts(parts.Path().c_str(), "multi.bin", 12).size();
    ASSERT_GT(partCount, 1u);
    int callbacks = 0;
    static int* s_callbacks = nullptr;
    s_callbacks = &callbacks;
    gDecodeDoneCallback = [](DecoderBase*, uint32_t) { ++*s_callbacks; };

    bool decoded = true;
    uint32_t error = 0;
    RunAfterStop([&] {
        DecodeStopScope scope;
        UUDecoder d;
        decoded = d.yEncDecode("multi.bin", 12, parts.Path().c_str(), out.Path().c_str(), false, true, "");
        error = d.GetErrorCode();
    });
    gDecodeDoneCallback = nullptr;
    EXPECT_FALSE(decoded);
    EXPECT_EQ(static_cast<uint32_t>(kDecodeWriteFailed), error);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((out / "multi.bin").c_str()));
    EXPECT_EQ(partCount, PWTFile::ListParts(parts.Path().c_str(), "multi.bin", 12).size());
    EXPECT_EQ(0, callbacks);   // nothing was written, so nothing is extracted or launched
}

TEST(DecodeStop, ALargeUUSetInsideTheScopeMakesNoKernelWaitPerLine)
{
    // The stop check runs for every decoded line (45 bytes of UU): a kernel wait there is
    // a wineserver round trip per line, which made UU sets decode at well under 1 MB/s.
    const std::string sets = pwtest::BinaryDir() + "\\testdata\\uubomma";
    std::string orig;
    ASSERT_TRUE(pwtest::ReadFileBytes(sets + "\\orig\\large.bin", orig));
    const int total = 8;
    ASSERT_EQ(size_t(total), PWTFile::ListParts((sets + "\\parts").c_str(), "large.bin", total).size());
    pwtest::TempDir out;
    DecodeServices& services = GetDecodeServices();
    const DecodeServices saved = services;
    services.FindInHistory = [](const char*) { return false; };
    services.AddToHistory = [](const char*, bool) {};

    g_stopEventWaits = 0;
    g_realWait = reinterpret_cast<WaitFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WaitForSingleObject")));
    void* const real = reinterpret_cast<void*>(g_realWait);
    void* const counting = reinterpret_cast<void*>(&CountingWait);
    ASSERT_TRUE(SwapImportedWait(real, counting));
    bool decoded = false;
    uint32_t error = 1;
    RunWithoutStop([&] {
        DecodeStopScope scope;
        UUDecoder d;
        decoded = d.UUDMultiPart("large.bin", total, (sets + "\\parts").c_str(), out.Path().c_str(), false);
        error = d.GetErrorCode();
    });
    SwapImportedWait(counting, real);
    services = saved;

    EXPECT_TRUE(decoded);
    EXPECT_EQ(0u, error);
    std::string got;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "large.bin", got));
    EXPECT_TRUE(got == orig);
    // Per part at most, never per line (the set has about 93,000 lines).
    EXPECT_LE(g_stopEventWaits.load(), long(total)) << orig.size() / 45 << " lines";
}
