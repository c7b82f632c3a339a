// The engine on its worker thread, driven from the test's (GUI) thread: decode jobs made
// from real part sets are decoded on the worker, the owner hears PW_JOBFINISHED and then
// PW_QUEUEEMPTY, the part files follow the job's rules, jobs put first or added during a
// decode run next, removal never stalls the GUI thread, and the settings message reloads
// the server list.
#include "decode/DecoderBase.h"
#include "decode/PWTFile.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"

#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const RECT kNoRect = {0, 0, 0, 0};
const UINT kPing = WM_APP + 60;
const uint32_t kPlainDelete = 2;   // the part files' delete method: a plain delete

std::string SetsDir() { return pwtest::BinaryDir() + "\\testdata\\engine"; }

// What the end-of-decode callback saw, and a gate that can hold the worker inside it.
std::atomic<DWORD> g_decodeThread{0};
std::vector<std::string> g_decodedNames;   // written on the worker, read after it is idle
HANDLE g_gateOpen = nullptr;               // manual-reset; closed = the worker waits
std::atomic<int> g_inDecode{0};

void DecodeDone(DecoderBase* d, uint32_t)
{
    g_decodeThread = GetCurrentThreadId();
    g_decodedNames.push_back(d->GetFilename());
    g_inDecode++;
    WaitForSingleObject(g_gateOpen, 20000);
}

// The queue owner on the test thread: like the main window it reads a finished job's
// results and removes it.
struct Finished {
    std::string name;
    bool decoded;
    uint32_t error;
    std::string output;
};
class Owner : public BaseWnd {
public:
    Owner() { Create(PW_BASEWND_CLASS, "", 0, kNoRect, nullptr, nullptr); }
    LRESULT WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == kPing) {
            acked = (long)l;
            return 0;
        }
        if (msg != PW_OWNERNOTIFICATION) return BaseWnd::WindowProc(h, msg, w, l);
        events.push_back((UINT)w);
        if (w == PW_JOBFINISHED) {
            auto* job = reinterpret_cast<JobDecode*>(l);
            finished.push_back({job->Name, job->Decoded, job->Error, job->GetOutputPath()});
            EXPECT_TRUE(queue->Remove(job));
            job->Release();   // the notice's reference
        }
        return 0;
    }
    bool Empty() const { return !events.empty() && events.back() == PW_QUEUEEMPTY; }
    Queue* queue = nullptr;
    std::atomic<long> acked{0};
    std::vector<UINT> events;
    std::vector<Finished> finished;
};

void CopySet(const std::string& set, int total, const std::string& to)
{
    for (int part = 1; part <= total; ++part) {
        std::string name = PWTFile::BuildPartFileName(set.c_str(), part, total);
        ASSERT_TRUE(CopyFileA((SetsDir() + "\\parts\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) << name;
    }
}

int PartsLeft(const std::string& folder, const std::string& set, int total)
{
    int n = 0;
    for (int part = 1; part <= total; ++part)
        if (GetFileAttributesA(PWTFile::BuildPartFilePath(folder.c_str(), set.c_str(), part, total).c_str()) !=
            INVALID_FILE_ATTRIBUTES)
            ++n;
    return n;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gateOpen = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        g_inDecode = 0;
        g_decodedNames.clear();
        g_decodeThread = 0;
        gDecodeDoneCallback = &DecodeDone;
        SetLogFolder(logs.Path().c_str());
        InstallEngineFactory();
        ASSERT_TRUE(thread.Start());
        engine = thread.m_pEngine;
        ASSERT_NE(engine, nullptr);
        owner.queue = engine->GetQueue();
        engine->GetQueue()->AddOwner(PostRecord(owner.GetHwnd(), PW_OWNERNOTIFICATION));
    }
    void TearDown() override
    {
        SetEvent(g_gateOpen);
        thread.Stop();
        CloseHandle(g_gateOpen);
        gDecodeDoneCallback = nullptr;
        SetLogFolder("");
    }
    JobDecode* Add(const std::string& set, uint32_t total, uint32_t flags, bool keep, bool front = false)
    {
        auto* job = new JobDecode(set, total, parts.Path(), out.Path(), "", "alt.test", flags, keep, false, kPlainDelete);
        job->Owner = owner.GetHwnd();
        job->AddRef();
        engine->GetQueue()->AddJob(job, front);
        return job;
    }
    std::vector<std::string> FinishedOrder()
    {
        std::vector<std::string> names;
        for (const Finished& f : owner.finished) names.push_back(f.name);
        return names;
    }

    PWThread thread;
    CPW* engine = nullptr;
    Owner owner;
    pwtest::TempDir parts;
    pwtest::TempDir out;
    pwtest::TempDir logs;
};

} // namespace

TEST_F(Engine, DecodesOnTheWorkerAndTellsTheOwnerFinishedThenEmpty)
{
    CopySet("alpha.bin", 3, parts.Path());
    CopySet("beta.bin", 3, parts.Path());
    Add("alpha.bin", 3, 0, false);
    Add("beta.bin", 3, 0, false);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    pwtest::PumpFor(100);

    EXPECT_EQ(owner.events, (std::vector<UINT>{PW_JOBFINISHED, PW_JOBFINISHED, PW_QUEUEEMPTY}));
    EXPECT_EQ(FinishedOrder(), (std::vector<std::string>{"alpha.bin", "beta.bin"}));
    EXPECT_EQ(g_decodeThread.load(), thread.m_threadId);
    for (const Finished& f : owner.finished) {
        EXPECT_TRUE(f.decoded) << f.name;
        EXPECT_EQ(f.error, 0u) << f.name;
        EXPECT_EQ(f.output, out / f.name);
        std::string got, want;
        ASSERT_TRUE(pwtest::ReadFileBytes(out / f.name, got));
        ASSERT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\" + f.name, want));
        EXPECT_TRUE(got == want) << f.name;
        EXPECT_EQ(PartsLeft(parts.Path(), f.name, 3), 0) << f.name;   // success and not kept
    }
    EXPECT_EQ(engine->GetQueue()->GetCount(), 0u);
}

TEST_F(Engine, PartsGoOnlyAfterACleanDecodeOfAJobThatDoesNotKeepThem)
{
    struct Case {
        const char* set;
        uint32_t total;
        uint32_t flags;
        bool keep;
        bool decoded;
        bool errorSet;
        bool partsStay;
    };
    const Case cases[] = {
        {"alpha.bin", 3, 0, true, true, false, true},         // kept on request
        {"beta.bin", 3, 0, false, true, false, false},        // clean, not kept: deleted
        {"damaged.bin", 3, 0, false, true, true, true},       // CRC error: parts stay
        {"plain.txt", 2, 0, false, false, true, true},        // no encoding: parts stay
        {"gamma.bin", 3, kJobStoredSet | kJobForce, true, true, false, true},
        {"uu.bin", 4, kJobStoredSet, true, true, false, true},  // forced UU
        {"delta.bin", 3, kJobStoredSet, false, true, false, false},
        {"uu.bin", 4, 0, true, true, false, true},               // a downloaded UU set
    };
    for (const Case& c : cases) CopySet(c.set, (int)c.total, parts.Path());
    CopySet("plain.txt", 2, out.Path());
    // A stored set reports error 0 even when its decoder failed; its parts still stay.
    CopySet("damaged.bin", 3, out.Path());
    for (const Case& c : cases) Add(c.set, c.total, c.flags, c.keep);
    auto* storedDamaged =
        new JobDecode("damaged.bin", 3, out.Path(), parts.Path(), "", "", kJobStoredSet, false, false, kPlainDelete);
    storedDamaged->Owner = owner.GetHwnd();
    storedDamaged->AddRef();
    engine->GetQueue()->AddJob(storedDamaged, false);
    // Parts in none of the formats go to the forced UU decoder, which finds no encoded
    // line in them: nothing is written and the parts stay.
    auto* storedPlain = new JobDecode("plain.txt", 2, out.Path(), parts.Path(), "", "", kJobStoredSet, true, false,
                                      kPlainDelete);
    storedPlain->Owner = owner.GetHwnd();
    storedPlain->AddRef();
    engine->GetQueue()->AddJob(storedPlain, false);

    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    ASSERT_EQ(owner.finished.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Finished& f = owner.finished[i];
        EXPECT_EQ(f.name, c.set);
        EXPECT_EQ(f.decoded, c.decoded) << c.set;
        EXPECT_EQ(f.error != 0, c.errorSet) << c.set << " error " << f.error;
        EXPECT_EQ(PartsLeft(parts.Path(), c.set, (int)c.total), c.partsStay ? (int)c.total : 0) << c.set;
    }
    const Finished& damaged = owner.finished[std::size(cases)];
    EXPECT_EQ(damaged.name, "damaged.bin");
    EXPECT_EQ(damaged.error, 0u);
    EXPECT_EQ(PartsLeft(out.Path(), "damaged.bin", 3), 3);
    const Finished& plain = owner.finished.back();
    EXPECT_FALSE(plain.decoded);
    EXPECT_EQ(plain.error, 0u);
    EXPECT_EQ(PartsLeft(out.Path(), "plain.txt", 2), 2);
    EXPECT_EQ(GetFileAttributesA((parts / "NO_NAME1").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string got, want;
    ASSERT_TRUE(pwtest::ReadFileBytes(out / "uu.bin", got));
    ASSERT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\uu.bin", want));
    EXPECT_TRUE(got == want) << "forced UU output differs";
}

// Posts labelled as text in 8bit or quoted-printable whose body is a yEnc or UU file go to
// the yEnc and UU decoders; a text post so labelled holds nothing to decode, and that is an
// error that keeps its parts, never a clean result that deletes them.
TEST_F(Engine, TextLabelledYEncAndUUPostsAreDecodedAndNothingDecodedKeepsTheParts)
{
    struct Case {
        const char* set;
        uint32_t total;
        bool decoded;
    } cases[] = {
        {"y8bit.bin", 2, true},
        {"yqp.bin", 2, true},
        {"uu8bit.bin", 4, true},
        {"text8bit.txt", 2, false},
    };
    for (const Case& c : cases) {
        CopySet(c.set, (int)c.total, parts.Path());
        Add(c.set, c.total, 0, false);
    }
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    ASSERT_EQ(owner.finished.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Finished& f = owner.finished[i];
        EXPECT_EQ(f.decoded, c.decoded) << c.set;
        EXPECT_EQ(f.error == 0, c.decoded) << c.set << " error " << f.error;
        EXPECT_EQ(PartsLeft(parts.Path(), c.set, (int)c.total), c.decoded ? 0 : (int)c.total) << c.set;
        if (c.decoded) {
            std::string got, want;
            ASSERT_TRUE(pwtest::ReadFileBytes(out / c.set, got)) << c.set;
            ASSERT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\" + c.set, want));
            EXPECT_TRUE(got == want) << c.set;
        }
    }
}

// Hand-made posts whose parts claim places far into a huge file: a damaged set's kept output
// holds no more zeros than data, so none is kept at all here, the error says so and the
// parts, which hold everything received, stay.
TEST_F(Engine, PartsClaimingFarOffsetsLeaveNoFileAndKeepTheirParts)
{
    const std::string abc = "\x8b\x8c\x8d\r\n";   // "abc"
    std::string kilo;                                  // 1000 bytes of "a" in lines of 100
    for (int line = 0; line < 10; ++line) kilo += std::string(100, '\x8b') + "\r\n";
    struct Case {
        const char* set;
        std::vector<std::string> bodies;
    } cases[] = {
        // One post of a few bytes near the end of a file of 20 GB.
        {"far.bin",
         {"=ybegin part=2 total=2 line=128 size=20000000000 name=far.bin\r\n"
          "=ypart begin=19999999998 end=20000000000\r\n" + abc + "=yend size=3 part=2\r\n"}},
        // A good first part, then one that claims its place 50 MB further on.
        {"gap.bin",
         {"=ybegin part=1 total=2 line=128 size=60000000 name=gap.bin\r\n=ypart begin=1 end=1000\r\n" + kilo +
              "=yend size=1000 part=1\r\n",
          "=ybegin part=2 total=2 line=128 size=60000000 name=gap.bin\r\n=ypart begin=50000001 end=50000003\r\n" +
              abc + "=yend size=3 part=2\r\n"}},
    };
    for (const Case& c : cases) {
        const int total = (int)c.bodies.size();
        for (int part = 1; part <= total; ++part)
            ASSERT_TRUE(pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(parts.Path().c_str(), c.set, part, total),
                                               "From: p@x.invalid\r\nSubject: " + std::string(c.set) + "\r\n\r\n" +
                                                   c.bodies[part - 1]));
        Add(c.set, (uint32_t)total, 0, false);
    }
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    ASSERT_EQ(owner.finished.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_FALSE(owner.finished[i].decoded) << c.set;
        EXPECT_EQ(owner.finished[i].error, uint32_t(kDecodeDamaged)) << c.set;
        EXPECT_EQ(PartsLeft(parts.Path(), c.set, (int)c.bodies.size()), (int)c.bodies.size()) << c.set;
    }
    // Nothing in the output folder: no file of the claimed size, no .partial.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((out / "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ADD_FAILURE() << fd.cFileName << " left, " << ((uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow)
                          << " bytes";
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::string errors;
    pwtest::ReadFileBytes(logs / "errorlog.txt", errors);
    EXPECT_NE(errors.find("claims bytes 19999999998 to 20000000000 of a file of 20000000000 bytes"),
              std::string::npos)
        << errors;
}

TEST_F(Engine, DownloadedAndStoredMimeSetsGoThroughTheMimeDecoder)
{
    CopySet("mime.set", 1, parts.Path());
    CopySet("mime.set", 1, out.Path());
    Add("mime.set", 1, 0, false);
    auto* stored = new JobDecode("mime.set", 1, out.Path(), parts.Path(), "", "", kJobStoredSet, true, false,
                                 kPlainDelete);
    stored->Owner = owner.GetHwnd();
    stored->AddRef();
    engine->GetQueue()->AddJob(stored, false);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    ASSERT_EQ(owner.finished.size(), 2u);
    std::string want;
    ASSERT_TRUE(pwtest::ReadFileBytes(SetsDir() + "\\orig\\mimepic.jpg", want));
    for (const Finished& f : owner.finished) {
        EXPECT_TRUE(f.decoded);
        EXPECT_EQ(f.error, 0u);
        std::string got;
        ASSERT_TRUE(pwtest::ReadFileBytes(f.output, got)) << f.output;
        EXPECT_TRUE(got == want) << f.output;
    }
    EXPECT_EQ(owner.finished[0].output, out / "mimepic.jpg");
    EXPECT_EQ(owner.finished[1].output, parts / "mimepic.jpg");
    // The downloaded set decoded cleanly: its parts are gone; the stored one keeps them.
    EXPECT_EQ(PartsLeft(parts.Path(), "mime.set", 1), 0);
    EXPECT_EQ(PartsLeft(out.Path(), "mime.set", 1), 1);
}

TEST_F(Engine, JobsPutFirstOrAddedDuringADecodeRunNext)
{
    for (const char* set : {"alpha.bin", "beta.bin", "gamma.bin", "delta.bin"}) CopySet(set, 3, parts.Path());
    ResetEvent(g_gateOpen);
    Add("alpha.bin", 3, 0, true);
    Add("beta.bin", 3, 0, true);
    ASSERT_TRUE(pwtest::PumpUntil([] { return g_inDecode.load() == 1; }));
    // While alpha is being decoded: gamma goes first, delta last.
    Add("gamma.bin", 3, 0, true, true);
    Add("delta.bin", 3, 0, true);
    SetEvent(g_gateOpen);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    EXPECT_EQ(FinishedOrder(), (std::vector<std::string>{"alpha.bin", "gamma.bin", "beta.bin", "delta.bin"}));

    // A job added while the only queued one decodes runs right after it.
    owner.events.clear();
    owner.finished.clear();
    g_inDecode = 0;
    ResetEvent(g_gateOpen);
    Add("beta.bin", 3, 0, true);
    ASSERT_TRUE(pwtest::PumpUntil([] { return g_inDecode.load() == 1; }));
    Add("alpha.bin", 3, 0, true);
    SetEvent(g_gateOpen);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return owner.Empty(); }));
    EXPECT_EQ(FinishedOrder(), (std::vector<std::string>{"beta.bin", "alpha.bin"}));
    EXPECT_EQ(owner.events, (std::vector<UINT>{PW_JOBFINISHED, PW_JOBFINISHED, PW_QUEUEEMPTY}));
}

TEST_F(Engine, RemovalDuringALongDecodeKeepsTheGuiThreadResponsive)
{
    const long long kDecodeHoldMs = 1200;
    CopySet("alpha.bin", 3, parts.Path());
    std::atomic<bool> stop{false};
    std::atomic<long long> longestUs{0};
    std::atomic<int> pings{0};
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    const HWND target = owner.GetHwnd();
    // Round trips of a message posted to the GUI thread's window from another thread: it
    // is answered only when the GUI thread's message loop runs (a thread waiting inside
    // SendMessage still answers sent messages, so those would not show the stall).
    std::thread watcher([&] {
        for (long seq = 1; !stop; ++seq) {
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            PostMessageA(target, kPing, 0, seq);
            for (int spin = 0; owner.acked.load() != seq && spin < 30000 && !stop; ++spin) Sleep(1);
            // A ping left unanswered because the test stopped pumping to join this thread
            // measures nothing.
            if (owner.acked.load() != seq && stop) break;
            QueryPerformanceCounter(&b);
            long long us = (b.QuadPart - a.QuadPart) * 1000000 / freq.QuadPart;
            if (us > longestUs) longestUs = us;
            pings++;
            Sleep(2);
        }
    });

    ResetEvent(g_gateOpen);
    JobDecode* job = Add("alpha.bin", 3, 0, false);
    job->AddRef();   // the test's own look at the job after the queue lets it go
    ASSERT_TRUE(pwtest::PumpUntil([] { return g_inDecode.load() == 1; }));
    EXPECT_EQ(job->State, (uint32_t)kJobClaimed);

    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    EXPECT_TRUE(engine->GetQueue()->Remove(job));
    JobDecode stranger("x", 1, "", "", "", "", 0, false, false, 0);
    EXPECT_FALSE(engine->GetQueue()->Remove(&stranger));
    QueryPerformanceCounter(&b);
    const long long removeUs = (b.QuadPart - a.QuadPart) * 1000000 / freq.QuadPart;
    EXPECT_EQ(engine->GetQueue()->GetCount(), 0u);

    pwtest::PumpFor(kDecodeHoldMs);   // the worker is still inside the decode
    SetEvent(g_gateOpen);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return job->State == kJobFinished; }));
    pwtest::PumpFor(200);
    stop = true;
    watcher.join();

    printf("remove took %lld us; longest GUI round trip %lld us over %d pings\n", removeUs, longestUs.load(),
           pings.load());
    // A GUI thread that waited for the decode would stall for the whole hold; a loaded
    // build machine may delay one round trip, so the bound is a fraction of the hold, not
    // the figure this path reaches (a few milliseconds, printed above).
    EXPECT_LT(removeUs, kDecodeHoldMs * 1000 / 4);
    EXPECT_LT(longestUs.load(), kDecodeHoldMs * 1000 / 4);
    EXPECT_GT(pings.load(), 20);
    // Gone without further notices: only the empty-queue notice of the removal.
    EXPECT_EQ(owner.events, std::vector<UINT>{PW_QUEUEEMPTY});
    EXPECT_TRUE(job->Decoded);
    EXPECT_EQ(PartsLeft(parts.Path(), "alpha.bin", 3), 0);
    EXPECT_EQ(job->Release(), 0);
}

TEST_F(Engine, WindowsBelongToTheWorkerAndTheQueueIsIntroduced)
{
    // Other test programs of the same run may have an engine window of their own on the
    // shared desktop, so look at this engine's window rather than searching by name.
    char cls[64] = {}, title[64] = {};
    GetClassNameA(engine->GetHwnd(), cls, sizeof cls);
    GetWindowTextA(engine->GetHwnd(), title, sizeof title);
    EXPECT_STREQ(cls, PW_BASEWND_CLASS);
    EXPECT_STREQ(title, PW_ENGINE_WINDOW_NAME);
    for (HWND h : {engine->GetHwnd(), engine->GetQueue()->GetHwnd(), engine->GetDecoderManager()->GetHwnd(),
                   engine->GetServerManager()->GetHwnd()}) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), thread.m_threadId);
    }
    EXPECT_EQ(engine->GetDecoderManager()->m_pQueue, engine->GetQueue());
}

TEST_F(Engine, ANoticeWithNothingToClaimDecodesNothing)
{
    const HWND dm = engine->GetDecoderManager()->GetHwnd();
    EXPECT_EQ(SendMessageA(dm, PW_DM_QUEUENOTIFICATION, kQueueJobsAvailable, 0), 0);
    EXPECT_EQ(SendMessageA(dm, PW_DM_QUEUENOTIFICATION, 2, 0), 0);
    // A finished job still waiting for its owner's removal is not claimed again.
    CopySet("alpha.bin", 3, parts.Path());
    engine->GetQueue()->RemoveOwner(PostRecord(owner.GetHwnd(), PW_OWNERNOTIFICATION));
    JobDecode* job = Add("alpha.bin", 3, 0, true);
    ASSERT_TRUE(pwtest::PumpUntil([&] { return job->State == kJobFinished; }));
    EXPECT_EQ(SendMessageA(dm, PW_DM_QUEUENOTIFICATION, kQueueJobsAvailable, 0), 0);
    EXPECT_EQ(engine->GetQueue()->GetCount(), 1u);
    EXPECT_EQ(g_decodedNames.size(), 1u);
}

TEST_F(Engine, LoadSettingsReloadsTheServerList)
{
    pwtest::TempDir dir;
    auto serversXml = [](std::vector<std::pair<std::string, std::string>> servers) {
        std::string xml = "<?xml version=\"1.0\"?>\r\n<Settings><Servers><NNTP>";
        for (const auto& s : servers)
            xml += "<Server><Name>" + s.first + "</Name><Address>" + s.second + "</Address></Server>";
        return xml + "</NNTP></Servers></Settings>\r\n";
    };
    const HWND w = engine->GetHwnd();
    ServerManager* servers = engine->GetServerManager();
    auto count = [&] { return servers->GetServerList()->GetCount(); };
    auto address = [&](const char* name) { return servers->GetServerString(name, "news_server", "none"); };
    const std::string file = dir / "pellwk.xml";

    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, 0), 0);
    EXPECT_EQ(count(), 0);

    ASSERT_TRUE(pwtest::WriteFileBytes(file, serversXml({{"news.a", "10.0.0.1"}, {"news.b", "10.0.0.2"}})));
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)file.c_str()), 1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(address("news.a"), "10.0.0.1");
    EXPECT_EQ(servers->m_Settings.GetParent(), engine->GetSettings());

    // After a save the list follows the file: known servers take the new values.
    ASSERT_TRUE(pwtest::WriteFileBytes(
        file, serversXml({{"news.a", "10.0.0.9"}, {"news.b", "10.0.0.2"}, {"news.c", "10.0.0.3"}})));
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)file.c_str()), 1);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(address("news.a"), "10.0.0.9");
    EXPECT_EQ(address("news.c"), "10.0.0.3");

    // An empty path: "pellwk.xml" in the settings file folder.
    pwtest::TempDir other;
    ASSERT_TRUE(pwtest::WriteFileBytes(other / "pellwk.xml", serversXml({{"news.d", "10.0.0.4"}})));
    engine->GetSettings()->Set("XMLFolder", other.Path());
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)""), 1);
    EXPECT_EQ(address("news.d"), "10.0.0.4");
    EXPECT_EQ(count(), 4);

    // A name that differs only in case is the same server: its entry takes the values.
    ASSERT_TRUE(pwtest::WriteFileBytes(
        file, serversXml({{"NEWS.A", "10.0.0.8"}, {"news.b", "10.0.0.2"}, {"news.c", "10.0.0.3"}})));
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)file.c_str()), 1);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(address("news.a"), "10.0.0.8");
    ASSERT_TRUE(pwtest::WriteFileBytes(
        file, serversXml({{"news.a", "10.0.0.9"}, {"news.b", "10.0.0.2"}, {"news.c", "10.0.0.3"}})));
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)file.c_str()), 1);
    // The connections read this list, and it tells a server it does not have.
    EXPECT_EQ(g_NNTPServerLookup, static_cast<NNTPServerLookup*>(servers));
    EXPECT_TRUE(servers->IsKnownServer("NEWS.B"));
    EXPECT_FALSE(servers->IsKnownServer("news.unknown"));
    EXPECT_FALSE(servers->IsKnownServer(""));

    // A settings save posts the reload without a path: the file given last is read again.
    ASSERT_TRUE(pwtest::WriteFileBytes(
        file, serversXml({{"news.a", "10.0.0.9"}, {"news.b", "10.0.0.2"}, {"news.e", "10.0.0.5"}})));
    EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, 0), 1);
    EXPECT_TRUE(servers->IsKnownServer("news.e"));

    // No "Settings" root, no file, a file that does not parse (also one that breaks off
    // inside a known server, which would blank its other values): result 1, known
    // servers stay as they were.
    struct Case { const char* name; const char* text; };
    for (const Case& c : {Case{"other.xml", "<Other><Servers/></Other>"}, Case{"missing.xml", nullptr},
                          Case{"broken.xml", "<Settings><Servers><NNTP><Server><Name>x"},
                          Case{"half.xml", "<Settings><Servers><NNTP><Server><Name>news.a</Name><Addr"}}) {
        const std::string path = dir / c.name;
        if (c.text) {
            ASSERT_TRUE(pwtest::WriteFileBytes(path, c.text));
        }
        EXPECT_EQ(SendMessageA(w, PW_ENGINE_LOADSETTINGS, 0, (LPARAM)path.c_str()), 1) << c.name;
        EXPECT_EQ(address("news.a"), "10.0.0.9") << c.name;
    }
    std::string kept;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "other.xml", kept));
    EXPECT_EQ(kept, "<Other><Servers/></Other>");   // the engine never writes the file
}
