// The main road: the one-second timer with a fake clock, the end-of-decode callback's RAR
// gate and launch rules, the finished-job notices and the shut-down's saves, clean-ups
// and end of the run. Every data folder is a temporary one of the test's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/MainRoad.h"
#include "app/MainRoadLinks.h"
#include "connections/ArticleLinks.h"
#include "decode/DecoderBase.h"
#include "decode/Launcher.h"
#include "decode/PWTFile.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/PWThread.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "support/ProcessSupport.h"
#include "support/RarWriter.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

namespace {

// Until the file exists and holds something: the writer creates it before it writes.
bool WaitForFile(const std::string& path, std::string& text, int waitMs = 60000)
{
    for (int waited = 0; !pwtest::ReadFileBytes(path, text) || text.empty(); waited += 50) {
        if (waited >= waitMs) return false;
        Sleep(50);
    }
    return true;
}

// What the fake links saw.
struct Calls {
    FILETIME now = {0, 0};
    std::vector<std::string> tips;
    int updateChecks = 0;
    bool lastForced = false;
    bool updateEnabled = true;
    bool dialConnected = false;
    bool dialLoaded = false;
    bool autoSaveDue = false;
    int dueEvents = 0;      // events the scheduler has waiting
    int startedEvents = 0;
    int onFileDecoded = 0;
    int onViewFile = 0;
    bool pluginTakesView = false;
    int pictures = 0;
    int twitSaves = 0;
    int scheduleSaves = 0;
    std::vector<UINT> exitRequests;
    bool acceptExit = false;
} g_calls;
int g_eventToken = 0;

void InstallFakes()
{
    g_calls = Calls();
    ResetMainRoadLinks();
    MainRoadLinks& l = gMainRoadLinks;
    l.now = [](FILETIME* out) { *out = g_calls.now; };
    l.traySetTip = [](HWND, UINT, const char* tip) { g_calls.tips.push_back(tip); };
    l.upIsEnabled = [] { return g_calls.updateEnabled; };
    l.startUpdateCheck = [](HWND, bool forced) {
        ++g_calls.updateChecks;
        g_calls.lastForced = forced;
    };
    l.dialConnected = [] { return g_calls.dialConnected; };
    l.dialLibraryLoaded = [] { return g_calls.dialLoaded; };
    l.autoSaveHistory = [] { return g_calls.autoSaveDue; };
    l.getDueScheduleEvent = []() -> void* { return g_calls.dueEvents > 0 ? &g_eventToken : nullptr; };
    l.startScheduleEvent = [](HWND, void*) {
        --g_calls.dueEvents;
        ++g_calls.startedEvents;
    };
    l.pluginsOnFileDecoded = [](const char*, const char*, const char*) { ++g_calls.onFileDecoded; };
    l.pluginsOnViewFile = [](const char*, const char*, const char*) {
        ++g_calls.onViewFile;
        return g_calls.pluginTakesView;
    };
    l.showPicture = [](const char*, const char*, unsigned) { ++g_calls.pictures; };
    l.loadTwitRules = [] { return true; };
    l.saveTwitRules = [] {
        ++g_calls.twitSaves;
        return true;
    };
    l.saveSchedule = [] { ++g_calls.scheduleSaves; };
    // The real subsystems behind the other links open windows of their own (the set-up
    // wizard is modal): loading at start here reaches none of them.
    l.loadSchedule = [] {};
    l.runWizard = [](HWND) {};
    l.trayAdd = [](HWND, UINT, UINT, UINT, const char*) {};
    l.pluginCount = [] { return 0; };
    l.addPluginMenu = [](HWND) { return false; };
    l.pluginsOnStart = [](HWND) {};
    l.pluginsOnExit = [] {};
    l.playSound = [](const char*, DWORD) {};
    l.exitWindowsEx = [](UINT flags, DWORD) -> BOOL {
        g_calls.exitRequests.push_back(flags);
        if (!g_calls.acceptExit) SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return g_calls.acceptExit;
    };
}

void RemoveSetting(const char* name)
{
    CriticalSectionLock hold(gSettingsLock);
    gSettings.values.erase(name);
}

FILETIME Hours(uint64_t hours)
{
    uint64_t v = 130000000000000000ull + hours * 36000000000ull;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(v);
    t.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return t;
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSwitches();
        InstallFakes();
        SetLogFolder(dir.Path().c_str());
        g_Loading = 0;
        g_Closing = 0;
        g_Sleeping = 0;
        g_TickCount = 0;
        g_CloseWhenQueueEmpty = 0;
        g_MainDecodeJobs.clear();
        SetDialOption(0);
        SetSoundOption(0);
        SetShowPictures(1);
        SetDelMethodParts(2);   // a plain delete
        // Every folder the shut-down writes to is inside the test's own.
        // (in the registry key too: the exit's settings save reads the key back)
        for (const char* name : {"HistoryFolder", "MessageIdFolder", "TwitsFolder", "CacheFolder", "XMLFolder",
                                 "ScheduleFolder", "FoldersFolder", "QueueFolder", "LogFolder"}) {
            key.SetString(name, dir / name);
            gSettings.Set(name, dir / name);
        }
        SetLogFolderSetting(dir.Path().c_str());
        SetPartsDir((dir / "Parts").c_str());
        SetPicDir((dir / "Attachments").c_str());
        gSettingsXml.SetFullPath(dir / "pellwk.xml");
        SetHistoryFilePath(dir / "pellwk.hst");
        gMsgIdManager.SetFolder((dir / "MessageIdFolder").c_str());
        gMsgIdManager.SetFileName("pellwk.mdx");
        CreateDirectoryA((dir / "MessageIdFolder").c_str(), nullptr);
        window = CreateWindowA("STATIC", "main road", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        StopEngine();
        DestroyWindow(window);
        g_DataFilesLoaded = false;
        g_LogOn = 0;
        ResetMainRoadLinks();
        SetLogFolder("");
    }
    void StartEngine()
    {
        InstallEngineFactory();
        thread = new PWThread();
        ASSERT_TRUE(thread->Start());
        ASSERT_NE(nullptr, thread->m_pEngine);
        g_PW = thread->m_pEngine;
    }
    void StopEngine()
    {
        g_PW = nullptr;
        if (thread) {
            thread->Stop();
            delete thread;
            thread = nullptr;
        }
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) OnMainTimer(window, 0, 0);
    }
    pwtest::TestConfigKey key;
    // What the program wrote to its error log, for the message of a failed check.
    std::string ErrorLogText()
    {
        std::string text;
        pwtest::ReadFileBytes(dir / "errorlog.txt", text);
        return "error log: " + text;
    }
    pwtest::TempDir dir;
    HWND window = nullptr;
    PWThread* thread = nullptr;
};

} // namespace

// ---- main timer ----

TEST_F(MainRoad, TimerDoesNothingWhileLoadingOrClosing)
{
    g_Loading = 1;
    Tick();
    g_Loading = 0;
    g_Closing = 1;
    Tick();
    EXPECT_EQ(0u, g_TickCount);
    EXPECT_TRUE(g_calls.tips.empty());
}

TEST_F(MainRoad, TrayTipSaysReadyOrSleepingAndNothingWithoutTray)
{
    Tick();
    g_Sleeping = 1;
    Tick();
    gSwitches.noTray = 1;
    Tick();
    ASSERT_EQ(2u, g_calls.tips.size());
    EXPECT_EQ("Pellwick is ready.", g_calls.tips[0]);
    EXPECT_EQ("Pellwick is sleeping.", g_calls.tips[1]);
    EXPECT_EQ(3u, g_TickCount);
}

TEST_F(MainRoad, DailyUpdateCheckGateUnderDialUp)
{
    struct Case {
        const char* what;
        uint64_t hoursSince;
        bool enabled, dialOption, loaded, connected;
        bool checks, moves;
    };
    const Case cases[] = {
        {"23 hours: not yet", 23, true, false, false, false, false, false},
        {"24 hours, no dial-up", 24, true, false, false, false, true, true},
        {"check turned off", 48, false, false, false, false, false, false},
        {"dial-up, no connection: skipped, day moves on", 30, true, true, true, false, false, true},
        {"dial-up connected", 30, true, true, true, true, true, true},
        {"dial-up library missing", 30, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.updateChecks = 0;
        g_calls.updateEnabled = c.enabled;
        g_calls.dialLoaded = c.loaded;
        g_calls.dialConnected = c.connected;
        SetDialOption(c.dialOption ? 1 : 0);
        g_LastUpdateCheck = Hours(0);
        g_calls.now = Hours(c.hoursSince);
        Tick();
        EXPECT_EQ(c.checks ? 1 : 0, g_calls.updateChecks);
        if (c.checks) {
            EXPECT_TRUE(g_calls.lastForced);
        }
        EXPECT_EQ(c.moves ? Hours(c.hoursSince).dwLowDateTime : Hours(0).dwLowDateTime,
                  g_LastUpdateCheck.dwLowDateTime);
        // The next tick of the same day does not check again.
        Tick();
        EXPECT_EQ(c.checks ? 1 : 0, g_calls.updateChecks);
    }
}

TEST_F(MainRoad, ScheduledEventsOnlyAsleepOnEveryFifthTick)
{
    g_calls.dueEvents = 5;
    Tick(10);   // awake: the due events wait
    EXPECT_EQ(0, g_calls.startedEvents);
    g_Sleeping = 1;
    Tick(4);    // ticks 11 to 14
    EXPECT_EQ(0, g_calls.startedEvents);
    Tick();     // tick 15
    EXPECT_EQ(1, g_calls.startedEvents);
    Tick(4);
    EXPECT_EQ(1, g_calls.startedEvents);
    Tick();
    EXPECT_EQ(2, g_calls.startedEvents);
}

TEST_F(MainRoad, AutosaveWritesTheMessageIdHistoryAfterItsPurge)
{
    const std::string mdx = dir / "MessageIdFolder\\pellwk.mdx";
    CMsgId* entry = nullptr;
    ASSERT_TRUE(gMsgIdManager.Add("<fresh@example>", &entry));
    Tick();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(mdx.c_str()));   // not due
    g_calls.autoSaveDue = true;
    Tick();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(mdx.c_str()));
    gMsgIdManager.Clear();
}

// ---- end-of-decode callback ----

namespace {
struct FakeDecoder : DecoderBase {
    std::string folder, name;
    std::string GetFilename() override { return name; }
    std::string GetDestDir() override { return folder; }
};
} // namespace

TEST_F(MainRoad, RarVolumeCallbackStopsWithTheAbortValue)
{
    char good[] = "C:\\out\\set.r01";
    EXPECT_EQ(-1, RarVolumeCallback(0, 0, 0, 0));   // no name: stop, not "go on"
    EXPECT_EQ(1, RarVolumeCallback(0, 0, reinterpret_cast<intptr_t>(good), 0));
    EXPECT_EQ(1, RarVolumeCallback(1, 0, 0, 0));
}

TEST_F(MainRoad, CallbackGateExtractsOnlyCompleteSetsAndAlwaysRunsTheLaunchRules)
{
    struct Case {
        const char* what;
        const char* fileName;      // the volume the decoder reports
        uint32_t flags;
        int autoUnrar;             // -1: absent
        bool dropLast;             // the set is incomplete
        bool extracted;
    };
    const Case cases[] = {
        {"complete .rar, AutoUnrar absent", "set.rar", 0, -1, false, true},
        {"complete, reported by .r00", "set.r00", 0, 1, false, true},
        {"repair-tool job (flag 4)", "set.rar", 4, 1, false, false},
        {"AutoUnrar 0", "set.rar", 0, 0, false, false},
        {"incomplete set", "set.r00", 0, 1, true, false},
        {".s01 of no complete set", "set.s01", 0, 1, false, false},
        {".rar.txt is no RAR name", "set.rar.txt", 0, 1, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir out;
        pwtest::RarSetOptions options;
        options.volumeSize = 200;
        options.newNaming = false;
        std::vector<std::string> volumes =
            pwtest::WriteStoredRar(out.Path(), "set", {{"inside.txt", std::string(500, 'x')}}, options);
        ASSERT_GE(volumes.size(), 3u);
        if (c.dropLast) DeleteFileA(volumes.back().c_str());
        if (std::string(c.fileName) == "set.s01") MoveFileA(volumes[1].c_str(), (out / "set.s01").c_str());
        if (std::string(c.fileName) == "set.rar.txt") pwtest::WriteFileBytes(out / "set.rar.txt", "text");
        if (c.autoUnrar < 0)
            RemoveSetting("AutoUnrar");
        else
            gSettings.SetInt("AutoUnrar", c.autoUnrar);
        const std::string record = dir / ("launched" + std::to_string(++n));
        g_Launcher.Clear();
        LaunchRuleRecord rule;
        rule.search = "*";
        rule.application = pwtest::LaunchRecorderPath();
        rule.commandLine = "\"" + record + "\" $(Path)";
        rule.wait = true;
        g_Launcher.Add(rule);

        FakeDecoder d;
        d.folder = out.Path();
        d.name = c.fileName;
        d.flags = c.flags;
        AutoUnrarCallback(&d, 0);
        std::string inside;
        EXPECT_EQ(c.extracted, pwtest::ReadFileBytes(out / "set\\inside.txt", inside));
        std::vector<std::string> launched;
        ASSERT_TRUE(pwtest::ReadLaunchRecord(record, launched)) << ErrorLogText();
        EXPECT_EQ(std::vector<std::string>{out / c.fileName}, launched);
    }
    g_Launcher.Clear();
    RemoveSetting("AutoUnrar");
}

// ---- finished-job notices ----

namespace {
JobDecode* MakeJob(const std::string& parts, bool decoded, uint32_t error, bool offerDelete)
{
    JobDecode* job = new JobDecode("set.bin", 2, parts, parts, "", "", 0, false, offerDelete, 0);
    job->Decoded = decoded;
    job->Error = error;
    job->OutputPath = parts + "\\set.bin";
    job->State = kJobFinished;
    job->AddRef();   // the notice's reference
    job->AddRef();   // the test's own
    // Handed to the queue as the main window hands its jobs out (already finished, so the
    // worker never claims it); the queue holds a reference until the job is removed.
    if (g_PW) {
        job->AddRef();
        g_PW->GetQueue()->AddJob(job, false);
    }
    return job;
}
int g_boxes = 0;
int g_boxAnswer = IDYES;
} // namespace

// The notice is a message any program can post: only a decode job the main window handed
// out and whose decode has ended is taken, once; anything else is neither read, removed
// nor released.
TEST_F(MainRoad, OnlyFinishedJobsTheMainWindowHandedOutAreTaken)
{
    StartEngine();
    JobDecode* handedOut = MakeJob(dir.Path(), true, 0, false);
    JobDecode* unfinished = MakeJob(dir.Path(), true, 0, false);
    unfinished->State = kJobClaimed;
    JobDecode* stranger = MakeJob(dir.Path(), true, 0, false);
    ListMainDecodeJob(unfinished);
    ListMainDecodeJob(handedOut);
    struct Case {
        LPARAM lParam;
        int decoded;   // OnFileDecoded calls so far
        size_t left;   // jobs the main window still waits for
    } cases[] = {
        {static_cast<LPARAM>(0x0000DEAD0000BEEFll), 0, 2},
        {0, 0, 2},
        {reinterpret_cast<LPARAM>(stranger), 0, 2},
        {reinterpret_cast<LPARAM>(unfinished), 0, 2},
        {reinterpret_cast<LPARAM>(handedOut), 1, 1},
        {reinterpret_cast<LPARAM>(handedOut), 1, 1},   // a second notice for it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lParam);
        EXPECT_EQ(0, OnOwnerNotification(window, PW_JOBFINISHED, c.lParam));
        EXPECT_EQ(c.decoded, g_calls.onFileDecoded);
        EXPECT_EQ(c.left, g_MainDecodeJobs.size());
    }
    // The notice's reference (and the list's) was released for the job taken only.
    EXPECT_EQ(1, handedOut->RefCount);
    EXPECT_EQ(4, unfinished->RefCount);   // the queue's, the list's, the notice's, the test's
    EXPECT_EQ(3, stranger->RefCount);     // the queue's, the notice's, the test's
    EXPECT_NE(std::string::npos, ErrorLogText().find("A job-finished notice for 0x")) << ErrorLogText();
    ForgetMainDecodeJobs();
    EXPECT_TRUE(g_MainDecodeJobs.empty());
    EXPECT_EQ(3, unfinished->RefCount);
    for (JobDecode* job : {handedOut, unfinished, unfinished, stranger, stranger}) job->Release();
}

namespace {

// A decode job whose destruction is watched: whether it was still listed as one the main
// window waits for, and its freed block kept, filled with a pattern, so that a later use
// of the stale address neither crashes the test nor goes unseen.
struct Watched {
    int destroyed = 0;
    int destroyedWhileListed = 0;
    void* block = nullptr;
    size_t size = 0;
};
Watched g_watched;
const unsigned char kFreedPattern = 0xA5;

class WatchedJob : public JobDecode {
public:
    explicit WatchedJob(HWND owner) : JobDecode("watched.bin", 2, "", "", "", "", 0, false, false, 0)
    {
        Owner = owner;
        AddRef();   // the queue's
    }
    ~WatchedJob() override
    {
        ++g_watched.destroyed;
        if (std::find(g_MainDecodeJobs.begin(), g_MainDecodeJobs.end(), this) != g_MainDecodeJobs.end())
            ++g_watched.destroyedWhileListed;
    }
    static void operator delete(void* block, size_t size)
    {
        std::memset(block, kFreedPattern, size);
        g_watched.block = block;
        g_watched.size = size;
    }
};

bool BlockUntouched()
{
    const auto* bytes = static_cast<const unsigned char*>(g_watched.block);
    for (size_t i = 0; i < g_watched.size; ++i)
        if (bytes[i] != kFreedPattern) return false;
    return true;
}

} // namespace

// The list of the main window's decode jobs holds its own reference: when the queue lets
// go of a listed job that never finished (the engine stopped and the queue destroyed, or
// the job removed from it), the job is not freed while listed, and a later notice
// carrying its address (forged, or another job's at a reused address) is refused without
// touching freed memory.
TEST_F(MainRoad, AListedJobOutlivesTheQueueThatLetsGoOfIt)
{
    enum Route { kQueueDestroyed, kJobRemoved };
    for (Route route : {kQueueDestroyed, kJobRemoved}) {
        SCOPED_TRACE(route == kQueueDestroyed ? "queue destroyed" : "job removed");
        g_watched = Watched();
        StartEngine();
        Queue* queue = g_PW->GetQueue();
        auto* job = new WatchedJob(window);
        const LPARAM address = reinterpret_cast<LPARAM>(job);
        queue->Lock.Enter();
        // The owner's jobs are held back, so the worker never claims this one: it stays
        // queued until the queue lets go of it.
        queue->OwnerRecord(window).Stopped = true;
        ListMainDecodeJob(job);
        queue->Add(job, false);
        queue->Lock.Leave();
        if (route == kQueueDestroyed) {
            StopEngine();
        } else {
            EXPECT_TRUE(queue->Remove(job));
        }

        EXPECT_EQ(0, g_watched.destroyedWhileListed);
        EXPECT_EQ(0, OnOwnerNotification(window, PW_JOBFINISHED, address));
        if (g_watched.block) {
            EXPECT_TRUE(BlockUntouched()) << "a freed job was written to";
        }
        EXPECT_EQ(1u, g_MainDecodeJobs.size());
        char text[64];
        std::snprintf(text, sizeof text, "A job-finished notice for 0x%p", reinterpret_cast<void*>(address));
        EXPECT_NE(std::string::npos, ErrorLogText().find(text)) << ErrorLogText();

        // Taken off the list, the job goes with the list's reference, once.
        const int before = g_watched.destroyed;
        ForgetMainDecodeJobs();
        EXPECT_TRUE(g_MainDecodeJobs.empty());
        EXPECT_EQ(0, g_watched.destroyedWhileListed);
        EXPECT_EQ(1, g_watched.destroyed);
        EXPECT_EQ(0, before);
        StopEngine();
        ::operator delete(g_watched.block);
    }
}

// A listed job the queue let go of while it was being decoded ends finished without a
// notice (the queue posts none for a job it no longer holds), so nothing but the list
// holds it. A notice carrying its address later holds no reference: taking the job for it
// would free the job under its own handling.
TEST_F(MainRoad, ANoticeForAListedJobTheQueueDroppedMidDecodeIsRefused)
{
    g_watched = Watched();
    StartEngine();
    Queue* queue = g_PW->GetQueue();
    auto* job = new WatchedJob(window);
    const LPARAM address = reinterpret_cast<LPARAM>(job);
    queue->Lock.Enter();
    queue->OwnerRecord(window).Stopped = true;   // the worker never claims it: the test does
    ListMainDecodeJob(job);
    queue->Add(job, false);
    queue->Lock.Leave();
    // As the decoder manager does: claim, the job leaves the queue mid-decode, the decode ends.
    job->AddRef();
    job->State = kJobClaimed;
    EXPECT_TRUE(queue->Remove(job));
    job->State = kJobFinished;
    queue->OnJobNotification(job, kJobNotifyFinished);
    job->Release();

    EXPECT_EQ(0, OnOwnerNotification(window, PW_JOBFINISHED, address));
    EXPECT_EQ(0, g_watched.destroyed);
    if (g_watched.block) {
        EXPECT_TRUE(BlockUntouched()) << "a freed job was written to";
    }
    EXPECT_EQ(1u, g_MainDecodeJobs.size());
    ForgetMainDecodeJobs();
    EXPECT_EQ(1, g_watched.destroyed);
    EXPECT_EQ(0, g_watched.destroyedWhileListed);
    StopEngine();
    ::operator delete(g_watched.block);
}

TEST_F(MainRoad, ShowPicturesOffTellsThePluginsOnly)
{
    StartEngine();
    struct Case {
        bool showPictures, pluginTakes;
        int views, pictures;
    };
    const Case cases[] = {{false, false, 0, 0}, {true, true, 1, 0}, {true, false, 1, 1}};
    for (const Case& c : cases) {
        g_calls.onFileDecoded = g_calls.onViewFile = g_calls.pictures = 0;
        SetShowPictures(c.showPictures ? 1 : 0);
        g_calls.pluginTakesView = c.pluginTakes;
        JobDecode* job = MakeJob(dir.Path(), true, 0, false);
        ListMainDecodeJob(job);
        OnOwnerNotification(window, PW_JOBFINISHED, reinterpret_cast<LPARAM>(job));
        EXPECT_TRUE(g_MainDecodeJobs.empty());
        EXPECT_EQ(1, job->RefCount);
        EXPECT_EQ(1, g_calls.onFileDecoded);
        EXPECT_EQ(c.views, g_calls.onViewFile);
        EXPECT_EQ(c.pictures, g_calls.pictures);
        job->Release();
    }
}

TEST_F(MainRoad, DeleteOfferOnlyAfterASuccessfulDecode)
{
    StartEngine();
    PWMessageBoxHook previous = SetMessageBoxHook([](HWND, const char*, const char*, UINT) {
        ++g_boxes;
        return g_boxAnswer;
    });
    for (bool succeeded : {false, true}) {
        SCOPED_TRACE(succeeded);
        g_boxes = 0;
        for (int part = 1; part <= 2; ++part)
            pwtest::WriteFileBytes(PWTFile::BuildPartFilePath(dir.Path().c_str(), "set.bin", part, 2), "part");
        JobDecode* job = MakeJob(dir.Path(), succeeded, succeeded ? 0 : 16, true);
        ListMainDecodeJob(job);
        OnOwnerNotification(window, PW_JOBFINISHED, reinterpret_cast<LPARAM>(job));
        EXPECT_EQ(succeeded ? 1 : 0, g_boxes);
        EXPECT_EQ(succeeded ? 0u : 2u, PWTFile::ListParts(dir.Path().c_str(), "set.bin", 2).size());
        job->Release();
    }
    SetMessageBoxHook(previous);
}

TEST_F(MainRoad, QueueEmptyClosesOnlyWhenNotLoadingOrClosing)
{
    StartEngine();
    g_CloseWhenQueueEmpty = 1;
    MSG msg;
    for (int state = 0; state < 3; ++state) {
        g_Loading = state == 0;
        g_Closing = state == 1;
        OnOwnerNotification(window, PW_QUEUEEMPTY, 0);
        bool posted = PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
        EXPECT_EQ(state == 2, posted) << state;
    }
    g_Loading = g_Closing = 0;
}

// ---- shut-down ----

namespace {
void MakeOldPart(const std::string& path)
{
    pwtest::WriteFileBytes(path, "old part");
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 10ull * 864000000000ull;   // ten days old
    FILETIME old = {t.LowPart, t.HighPart};
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
}
} // namespace

TEST_F(MainRoad, ShutDownSavesNothingWhenLoadingNeverRan)
{
    g_DataFilesLoaded = false;
    CMsgId* entry = nullptr;
    gMsgIdManager.Add("<x@example>", &entry);
    OnExitInstance();
    EXPECT_EQ(0, g_calls.twitSaves);
    EXPECT_EQ(0, g_calls.scheduleSaves);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "MessageIdFolder\\pellwk.mdx").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "bytes.txt").c_str()));
    gMsgIdManager.Clear();
}

TEST_F(MainRoad, OldPartsAreDeletedOnlyWithOptionExactlyOne)
{
    CreateDirectoryA((dir / "Parts").c_str(), nullptr);
    for (uint32_t option : {2u, 0u, 1u}) {
        SCOPED_TRACE(option);
        MakeOldPart(dir / "Parts\\old.bin.1-1.PWT");
        SetDelPartsOption(option);
        SetDelPartsDays(1);
        g_DataFilesLoaded = true;
        OnExitInstance();
        EXPECT_EQ(option == 1, GetFileAttributesA((dir / "Parts\\old.bin.1-1.PWT").c_str()) == INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(1, g_calls.twitSaves);
        EXPECT_EQ(1, g_calls.scheduleSaves);
        g_calls.twitSaves = g_calls.scheduleSaves = 0;
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "MessageIdFolder\\pellwk.mdx").c_str()));
}

TEST_F(MainRoad, PartsCleanUpRefusesRootsProfileAndDocuments)
{
    const std::string profile = gPaths.GetSpecialFolder(CSIDL_PROFILE, false);
    const std::string documents = gPaths.GetSpecialFolder(CSIDL_PERSONAL, false);
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(documents.empty());
    for (const std::string& refused : {std::string("C:\\"), std::string("d:"), std::string("\\\\server\\share\\"),
                                       std::string("\\\\server\\"), profile, documents, std::string("C:\\WINDOWS\\"), std::string("")})
        EXPECT_TRUE(PartsCleanupRefused(refused)) << refused;
    // The same folders written with doubled or forward separators, or rooted on the current
    // drive: Windows opens them as the folders themselves.
    for (const std::string& refused :
         {std::string("C:\\\\"), std::string("C:\\\\\\"), std::string("C://"), std::string("\\"), std::string("/"),
          std::string("\\\\server\\\\share\\"), std::string("\\\\server\\share\\\\"), profile + "\\\\",
          documents + "\\\\", std::string("C:\\.\\"), std::string("C:\\Users\\..\\\\")})
        EXPECT_TRUE(PartsCleanupRefused(refused)) << refused;
    EXPECT_FALSE(PartsCleanupRefused(dir / "Parts\\"));
    EXPECT_FALSE(PartsCleanupRefused("\\\\server\\share\\parts\\"));
}

TEST_F(MainRoad, LogGetsTheCrosspostSummaryAndMemoryInfo)
{
    g_LogOn = 1;
    g_CrosspostHistogram.Clear();
    g_CrosspostHistogram.Add(0);
    g_CrosspostHistogram.Add(0);
    g_CrosspostHistogram.Add(0);
    g_CrosspostHistogram.Add(4);
    g_DataFilesLoaded = true;
    OnExitInstance();
    WriteMemoryStatistics();
    g_LogOn = 0;
    g_CrosspostHistogram.Clear();
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "log.txt", log));
    const char* expected[] = {
        "\nSummary of crosspost counts\n---------------------------\n3 articles posted to 0 groups\n1 articles "
        "posted to 4 groups\nEach article posted to an average of 1 newsgroups.\n\n",
        "\nMemory Info\n-----------\n0 malloc calls\n0 free calls\n0 new calls\n0 delete calls\n\n",
        "OnExitInstance(): BEGIN", "OnExitInstance(): END"};
    for (const char* text : expected) {
        std::string lf = log;
        for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
        EXPECT_NE(std::string::npos, lf.find(text)) << text;
    }
}

TEST_F(MainRoad, ExitCommandRuns)
{
    const std::string marker = dir / "marker.txt";
    RunExitCommand(("cmd.exe /c echo ended>\"" + marker + "\"").c_str());
    std::string text;
    ASSERT_TRUE(WaitForFile(marker, text));
    EXPECT_EQ(0u, text.find("ended"));
}

// A document given as the exit command opens in the program its type names, as the
// shell's "open" does: the command once went to CreateProcess, which runs programs only.
// The type is the test's own (in the classes root: the current user's classes on Windows,
// the test prefix's under Wine), removed again at the end.
TEST_F(MainRoad, ExitCommandOpensADocument)
{
    const std::string marker = dir / "opened.txt";
    const std::string document = dir / "end of run.pwexitdoc";
    ASSERT_TRUE(pwtest::WriteFileBytes(document, "opened\r\n"));
    const char* const kType = ".pwexitdoc";
    const char* const kProgId = "Pellwick.ExitTestDocument";
    struct Cleanup {
        const char* type;
        const char* progId;
        ~Cleanup()
        {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, type);
            RegDeleteTreeA(HKEY_CLASSES_ROOT, progId);
        }
    } cleanup{kType, kProgId};
    const std::string open = "cmd.exe /c copy \"%1\" \"" + marker + "\"";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, kType, nullptr, REG_SZ, kProgId,
                              static_cast<DWORD>(std::strlen(kProgId) + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, (std::string(kProgId) + "\\shell\\open\\command").c_str(), nullptr,
                              REG_SZ, open.c_str(), static_cast<DWORD>(open.size() + 1)),
              ERROR_SUCCESS);
    RunExitCommand(document.c_str());
    std::string text;
    ASSERT_TRUE(WaitForFile(marker, text));
    EXPECT_EQ(0u, text.find("opened"));
}

// A file that exists but that no program opens is no command line: its name up to the
// first blank must not be taken for a program ("pwexitdecoy of run.pwnoopen" must not start
// a pwexitdecoy.exe lying next to it). The decoy would sleep long after it started, so
// right after the call it is still there to be seen; one that started is ended here.
TEST_F(MainRoad, ExitCommandNamingAFileRunsNothingElse)
{
    ASSERT_TRUE(CopyFileA(pwtest::LaunchRecorderPath().c_str(), (dir / "pwexitdecoy.exe").c_str(), FALSE));
    const std::string document = dir / "pwexitdecoy of run.pwnoopen";
    ASSERT_TRUE(pwtest::WriteFileBytes(document, "no program opens this\r\n"));
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    // A decoy writes its record into the current folder: the test's own.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    SetEnvironmentVariableA("PW_LAUNCH_SLEEP", "600000");
    RunExitCommand(document.c_str());
    SetEnvironmentVariableA("PW_LAUNCH_SLEEP", nullptr);
    SetCurrentDirectoryA(folder);
    std::vector<DWORD> started;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, "pwexitdecoy.exe") == 0) started.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    for (DWORD pid : started) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process) continue;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    EXPECT_TRUE(started.empty()) << "a program named by the file's first word ran";
}

// A program path with blanks given unquoted, followed by its arguments, still runs: the
// part that names the program reaches past the blanks in its folder's name.
TEST_F(MainRoad, ExitCommandRunsAnUnquotedProgramPathWithBlanks)
{
    ASSERT_TRUE(CreateDirectoryA((dir / "end tools").c_str(), nullptr));
    const std::string program = dir / "end tools\\pwexitrecorder.exe";
    ASSERT_TRUE(CopyFileA(pwtest::LaunchRecorderPath().c_str(), program.c_str(), FALSE));
    const std::string record = dir / "record.txt";
    RunExitCommand((program + " " + record + " ended").c_str());
    std::vector<std::string> args;
    ASSERT_TRUE(pwtest::ReadLaunchRecord(record, args));
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "ended");
}

TEST_F(MainRoad, RefusedPowerOffFallsBackToShutDownThenLogOff)
{
    ExitWindowsAtEnd();
    ASSERT_EQ(3u, g_calls.exitRequests.size());
    EXPECT_EQ(static_cast<UINT>(EWX_POWEROFF), g_calls.exitRequests[0]);
    EXPECT_EQ(static_cast<UINT>(EWX_SHUTDOWN), g_calls.exitRequests[1]);
    EXPECT_EQ(static_cast<UINT>(EWX_LOGOFF), g_calls.exitRequests[2]);
    std::string errors;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "errorlog.txt", errors));
    EXPECT_NE(std::string::npos, errors.find("Powering off after Pellwick close."));
    EXPECT_NE(std::string::npos, errors.find("Logging off Windows."));

    g_calls.exitRequests.clear();
    g_calls.acceptExit = true;
    ExitWindowsAtEnd();
    EXPECT_EQ(1u, g_calls.exitRequests.size());
}


// ---- loading at start ----

TEST_F(MainRoad, LoadingGivesTheEngineTheSettingsFileStartUpLoaded)
{
    // The engine's own folder setting ("XMLFolder", the fixture's folder) names another
    // folder than the file start-up read: the file start-up read wins.
    CreateDirectoryA((dir / "Loaded").c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "Loaded\\pellwk.xml",
                                       "<?xml version=\"1.0\"?>\r\n<Settings><Servers><NNTP><Server><Name>news.loaded"
                                       "</Name><Address>127.0.0.1</Address></Server></NNTP></Servers></Settings>\r\n"));
    CreateDirectoryA((dir / "XMLFolder").c_str(), nullptr);
    ASSERT_TRUE(pwtest::WriteFileBytes(dir / "XMLFolder\\pellwk.xml",
                                       "<?xml version=\"1.0\"?>\r\n<Settings><Servers><NNTP><Server><Name>news.elsewhere"
                                       "</Name><Address>127.0.0.1</Address></Server></NNTP></Servers></Settings>\r\n"));
    // As start-up does: the document holds the file it loaded (the loading saves it back
    // after the registry import).
    while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
    ASSERT_EQ(SettingsXmlLoaded, LoadSettingsXml(gSettingsXml, dir / "Loaded"));
    ASSERT_TRUE(OnLoadFiles(window));
    ASSERT_NE(nullptr, g_PW);
    EXPECT_TRUE(g_PW->GetServerManager()->IsKnownServer("news.loaded"));
    EXPECT_FALSE(g_PW->GetServerManager()->IsKnownServer("news.elsewhere"));
    EXPECT_TRUE(g_DataFilesLoaded);
    EXPECT_EQ(0, g_Loading);
    EXPECT_TRUE(gDecodeDoneCallback == &AutoUnrarCallback);
    OnExitInstance();
    EXPECT_EQ(nullptr, g_PWThread);
    EXPECT_EQ(nullptr, g_PW);
    EXPECT_FALSE(g_DataFilesLoaded);
    gDecodeDoneCallback = nullptr;
    while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    }
}

// ---- exit while another thread keeps a lock ----

// A worker that does not stop because a lock it waits for stays taken (here by a thread of
// the test, which holds it through the whole exit): it is never terminated, which could
// leave that lock taken for ever, and the saves that need a lock still taken are skipped
// with a line in the error log instead of waiting for ever; the others are done. Once the
// lock is free the worker ends by itself.
TEST_F(MainRoad, ExitWhileALockStaysTakenSkipsOnlyTheSavesThatNeedItAndLeavesTheWorkerAlone)
{
    struct Case {
        bool holdHistory;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdHistory);
        DeleteFileA((dir / "errorlog.txt").c_str());
        CreateDirectoryA((dir / "HistoryFolder").c_str(), nullptr);
        DeleteFileA((dir / "HistoryFolder\\pellwk.hst").c_str());
        while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
        CreateDirectoryA((dir / "XMLFolder").c_str(), nullptr);
        ASSERT_TRUE(OnLoadFiles(window));
        ASSERT_NE(nullptr, g_PW);
        AddTimeStampedFileToGlobalHistoryList("kept.bin", true);

        HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread holder([&] {
            CriticalSectionLock settings(gSettingsLock);
            if (c.holdHistory) gHistoryLock.Enter();
            SetEvent(taken);
            WaitForSingleObject(release, INFINITE);
            if (c.holdHistory) gHistoryLock.Leave();
        });
        WaitForSingleObject(taken, INFINITE);
        // The worker is sent to wait for the settings lock: it cannot reach its loop's end.
        HANDLE workerThread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_PWThread->m_hThread, GetCurrentProcess(), &workerThread, 0,
                                    FALSE, DUPLICATE_SAME_ACCESS));
        static const std::string settingsPath = dir / "XMLFolder\\pellwk.xml";
        PostMessageA(g_PW->GetHwnd(), PW_ENGINE_LOADSETTINGS, 0, reinterpret_cast<LPARAM>(settingsPath.c_str()));

        gExitWaits.engineStopMs = 200;
        gExitWaits.lockMs = 200;
        OnExitInstance();
        gExitWaits = ExitWaits();

        EXPECT_EQ(nullptr, g_PWThread);
        EXPECT_EQ(nullptr, g_PW);
        EXPECT_FALSE(g_DataFilesLoaded);
        EXPECT_TRUE(WorkerLeftRunning());
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(workerThread, 0)) << "the worker was ended";
        std::string errors;
        pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
        EXPECT_NE(std::string::npos, errors.find("did not end within 200 ms")) << errors;
        EXPECT_EQ(std::string::npos, errors.find("terminating it")) << errors;
        EXPECT_NE(std::string::npos, errors.find("the settings lock stayed taken by the worker thread")) << errors;
        // The saves that need neither lock are done.
        EXPECT_EQ(1, g_calls.twitSaves);
        EXPECT_EQ(1, g_calls.scheduleSaves);
        g_calls.twitSaves = g_calls.scheduleSaves = 0;
        std::string ids;
        EXPECT_TRUE(pwtest::ReadFileBytes(dir / "MessageIdFolder\\pellwk.mdx", ids));
        DeleteFileA((dir / "MessageIdFolder\\pellwk.mdx").c_str());
        std::string history;
        EXPECT_EQ(!c.holdHistory, pwtest::ReadFileBytes(dir / "HistoryFolder\\pellwk.hst", history));
        EXPECT_EQ(c.holdHistory, errors.find("the history lock stayed taken") != std::string::npos) << errors;

        // Let go, the worker ends by itself, its engine deleted on its own thread.
        SetEvent(release);
        holder.join();
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(workerThread, INFINITE));
        EXPECT_FALSE(WorkerLeftRunning());
        CloseHandle(workerThread);
        CloseHandle(taken);
        CloseHandle(release);
        if (c.holdHistory) CloseHistory();
    }
    gDecodeDoneCallback = nullptr;
    while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    }
}

// ---- exit during a decode ----

namespace {
std::string BigSetDir() { return pwtest::BinaryDir() + "\\testdata\\mainroad"; }

bool FirstFileIn(const std::string& folder, std::string& name)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        name = found.cFileName;
        any = true;
    } while (!any && FindNextFileA(h, &found));
    FindClose(h);
    return any;
}

int64_t SizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
} // namespace

TEST_F(MainRoad, ExitMidDecodeStopsTheDecodeWithoutTerminatingTheEngine)
{
    std::string totalText;
    ASSERT_TRUE(pwtest::ReadFileBytes(BigSetDir() + "\\total", totalText));
    const int total = std::atoi(totalText.c_str());
    ASSERT_GT(total, 10);
    CreateDirectoryA((dir / "Parts").c_str(), nullptr);
    CreateDirectoryA((dir / "Out").c_str(), nullptr);
    for (int part = 1; part <= total; ++part) {
        std::string name = PWTFile::BuildPartFileName("big.bin", part, total);
        ASSERT_TRUE(CopyFileA((BigSetDir() + "\\parts\\" + name).c_str(), (dir / ("Parts\\" + name)).c_str(), FALSE))
            << name;
    }
    while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
    CreateDirectoryA((dir / "XMLFolder").c_str(), nullptr);
    ASSERT_TRUE(OnLoadFiles(window));
    ASSERT_NE(nullptr, g_PWThread);
    ASSERT_NE(nullptr, g_PW);

    auto* job = new JobDecode("big.bin", static_cast<uint32_t>(total), dir / "Parts", dir / "Out", "", "alt.test", 0,
                              false, false, 2);
    job->Owner = window;
    job->AddRef();
    g_PW->GetQueue()->AddJob(job, false);

    // The decode has begun once its output exists; the worker is then held where it is, so
    // the exit comes while the file is only partly written, however fast or loaded the
    // machine is. Should the worker be held inside something the exit needs too (the heap
    // lock), it is let go after a while: the set is large enough that the decode is still
    // running when the stop follows.
    std::string outName;
    for (int waited = 0; !FirstFileIn(dir / "Out", outName); waited += 1) {
        ASSERT_LT(waited, 60000) << "the decode never began";
        Sleep(1);
    }
    const std::string outPath = dir / ("Out\\" + outName);
    PWThread* worker = g_PWThread;
    HANDLE workerThread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker->m_hThread, GetCurrentProcess(), &workerThread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    std::atomic<bool> held{false};
    // Made before the worker is held: starting a thread allocates.
    std::thread release([worker, workerThread, &held] {
        while (!held) Sleep(1);
        for (int waited = 0; !worker->StopRequested() && waited < 5000; waited += 5) Sleep(5);
        ResumeThread(workerThread);
    });
    const DWORD suspended = SuspendThread(workerThread);
    if (suspended != static_cast<DWORD>(-1)) {
        CONTEXT context;
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(workerThread, &context);   // returns once the thread is really held
    }
    held = true;
    const int64_t written = SizeOf(outPath);

    OnExitInstance();
    release.join();
    CloseHandle(workerThread);
    EXPECT_NE(static_cast<DWORD>(-1), suspended);
    job->Release();
    gDecodeDoneCallback = nullptr;
    while (gSettingsXml.GetChildCount() > 0) gSettingsXml.RemoveChild(0);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    }

    EXPECT_EQ(nullptr, g_PWThread);
    std::string sizeText;
    ASSERT_TRUE(pwtest::ReadFileBytes(BigSetDir() + "\\size", sizeText));
    EXPECT_LT(written, std::atoll(sizeText.c_str())) << "the decode ended before the exit";
    std::string errors;
    pwtest::ReadFileBytes(dir / "errorlog.txt", errors);
    EXPECT_EQ(std::string::npos, errors.find("terminating it")) << errors;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / ("Out\\" + outName)).c_str()));
    EXPECT_FALSE(FirstFileIn(dir / "Out", outName)) << outName;
    EXPECT_EQ(static_cast<size_t>(total), PWTFile::ListParts((dir / "Parts").c_str(), "big.bin", total).size());
}
