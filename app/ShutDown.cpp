// The end of the run, after the message loop: plug-ins, the worker thread, the saves and
// clean-ups, the frees; and the exit command or Windows' own shut-down.
#include "app/MainRoad.h"

#include <mmsystem.h>
#include <winsock2.h>

#include "app/AppGlobals.h"
#include "app/FolderRules.h"
#include "app/MainRoadLinks.h"
#include "app/SearchSession.h"
#include "connections/ArticleLinks.h"
#include "connections/OpenSSLLoader.h"
#include "connections/TransferSettings.h"
#include "decode/PWTFile.h"
#include "engine/ArticleHandOver.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "headers/XOverCacheFile.h"

namespace {

bool ExitLogOn() { return g_LogOn || g_DLogOn; }

void ExitLog(const char* text)
{
    if (ExitLogOn()) DebugLog(text);
}

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

// The four counters of the memory statistics; nothing counts into them.
int32_t gMallocCalls = 0, gFreeCalls = 0, gNewCalls = 0, gDeleteCalls = 0;

// A worker that did not stop when asked: left running rather than terminated (see
// StopEngine), its object kept for as long as the thread may use it.
PWThread* gStuckWorker = nullptr;

// True when the worker ended (or there was none).
bool StopEngine()
{
    ExitLog("%T: Destroying PW thread\n");
    // Complete sets no longer go to a queue that is about to stop.
    PublishArticleEngine(nullptr);
    bool ended = true;
    if (g_PWThread) {
        // A decode in progress sees the stop, deletes its unfinished file and returns, so
        // the thread ends by itself with its locks and files in order.
        if (g_PWThread->WaitForStop(gExitWaits.engineStopMs)) {
            delete g_PWThread;
        } else {
            // Terminated, it could leave the settings or history lock held for ever and the
            // saves below would wait on it for ever: it is left running, and the saves wait
            // for those locks a bounded while only.
            ErrorLogPrintf("%T: The worker thread did not stop; it is left running while the files are saved.\n");
            gStuckWorker = g_PWThread;
            ended = false;
        }
        g_PWThread = nullptr;
    }
    g_PW = nullptr;
    // No notice of the stopped engine is handled any more; a late or forged one now finds
    // no listed job.
    ForgetMainDecodeJobs();
    return ended;
}

void PlayClosingSound()
{
    if (gSwitches.sleep || gSwitches.quiet || !GetSoundOption() || g_SessionEnded) {
        ExitLog("%T OnExitInstance(): Skipping closing sound.\n");
        return;
    }
    ExitLog("%T OnExitInstance(): Playing closing sound.\n");
    char windows[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n > MAX_PATH) {
        ErrorLogLastError("GetWindowsDirectory failed.", "OnExitInstance()");
        ExitLog("%T OnExitInstance: GetWindowsDirectory() failed.\n");
        return;
    }
    std::string file = WithSeparator(windows) + "media\\Utopia Exclamation.WAV";
    const char* own = NullToEmpty(GetSoundClose());
    gMainRoadLinks.playSound(*own ? own : file.c_str(), SND_SYNC | SND_NODEFAULT | SND_FILENAME);
}

void WriteCrosspostSummary()
{
    if (!ExitLogOn()) return;
    DebugLog("\nSummary of crosspost counts\n---------------------------\n");
    uint64_t weighted = 0, articles = 0;
    for (const auto& entry : g_CrosspostHistogram.Counts()) {
        DebugLog("%d articles posted to %d groups\n", static_cast<int>(entry.second), entry.first);
        weighted += static_cast<uint64_t>(entry.first) * entry.second;
        articles += entry.second;
    }
    DebugLog("Each article posted to an average of %d newsgroups.\n\n",
             static_cast<int>(articles ? weighted / articles : 0));
}

void DeleteOldParts()
{
    if (GetDelPartsOption() != 1) {
        ExitLog("%T OnExitInstance(): Skipping 'delete old parts' option.\n");
        return;
    }
    ExitLog("%T OnExitInstance(): Deleting old parts.\n");
    std::string folder = MainPartsFolder();
    // The clean-up removes old part files and every empty folder beneath: a drive root, a
    // share root, the profile, Documents or the Windows folder set by mistake are refused.
    if (PartsCleanupRefused(folder)) return;
    PWTFile::DeleteOldParts(folder.c_str(), GetDelPartsDays(), GetDelMethodParts());
}

bool IsRefusedAttachmentsFolder(const std::string& folder)
{
    static const char* const kRefused[] = {"c:\\windows\\",         "c:\\windows",         "c:\\windows\\system\\",
                                           "c:\\windows\\system",   "c:\\windows\\system32\\", "c:\\windows\\system32",
                                           "c:\\",                  "c:"};
    if (folder.empty()) return true;
    for (const char* refused : kRefused)
        if (lstrcmpiA(folder.c_str(), refused) == 0) return true;
    return false;
}

void DeleteOldAttachments()
{
    if (GetDelPicsOption() != 1) {
        ExitLog("%T OnExitInstance(): Skipping 'delete old attachments' option.\n");
        return;
    }
    ExitLog("%T OnExitInstance(): Deleting old attachments.\n");
    std::string folder = AttachmentsDir(nullptr, nullptr);
    if (IsRefusedAttachmentsFolder(folder)) return;
    Paths::DeleteFolderTree(folder.c_str(), "*", static_cast<int>(GetDelPicsDays()), GetDelPicsSubfoldersOption() != 0,
                            GetDelMethodAttachments());
}

void SaveMessageIds()
{
    ExitLog("%T OnExitInstance(): Deleting old message-ids and saving.\n");
    if (ExitLogOn()) {
        DebugLog("\nBefore cleanup:\n");
        gMsgIdManager.GetStatistics();
    }
    gMsgIdManager.Purge(GetMsgIdDays());
    gMsgIdManager.Write();
    if (ExitLogOn()) {
        DebugLog("\nAfter cleanup and save.\n");
        gMsgIdManager.GetStatistics();
    }
}

void DeleteOldCacheFiles()
{
    ExitLog("%T OnExitInstance(): Deleting old cache files.\n");
    if (!GetCacheFileDelete()) return;
    std::string folder = WithSeparator(gSettings.GetPath("CacheFolder", "$(LocalAppData)Pellwick\\Cache\\", true));
    if (folder.empty()) folder = WithSeparator(NullToEmpty(GetInstallPath())) + "Cache\\";
    CXOverCacheFile::DeleteOldCacheFiles(folder, static_cast<int>(GetCacheFileDays()));
}

} // namespace

ExitWaits gExitWaits;

bool WorkerLeftRunning()
{
    return gStuckWorker && gStuckWorker->IsRunning() &&
           WaitForSingleObject(gStuckWorker->m_hThread, 0) != WAIT_OBJECT_0;
}

bool PartsCleanupRefused(const std::string& folder)
{
    return folder.empty() || Paths::IsProtectedFolder(folder.c_str());
}

std::string MainPartsFolder()
{
    std::string folder = ExpandPathMacros(NullToEmpty(GetPartsDir()));
    if (folder.empty()) folder = Paths::AppendPath(NullToEmpty(GetInstallPath()), "Parts");
    return WithSeparator(folder);
}

namespace {
bool gShutDownRunning = false;
} // namespace

bool ShutDownRunning() { return gShutDownRunning; }

void OnExitInstance()
{
    // Its waits deliver sent messages: a WM_ENDSESSION among them finds it running.
    struct Running {
        Running() { gShutDownRunning = true; }
        ~Running() { gShutDownRunning = false; }
    } running;
    ExitLog("%T OnExitInstance(): BEGIN\n");
    // A session closed while its own box was up (the main window closed under it) waited
    // for its code to return; it goes now, before the saves its end and these make.
    DeleteAllSessions();
    ExitLog("%T: Calling OnExit plugin function.\n");
    gMainRoadLinks.pluginsOnExit();

    const bool workerEnded = StopEngine();

    // Nothing was loaded (start-up ended before loading at start): saving now would
    // replace the user's files with empty ones.
    if (g_DataFilesLoaded) {
        // With the worker gone nothing else holds these locks for long; a worker still
        // running may hold one for ever, and then the saves that need it are skipped
        // rather than waiting for ever. The other saves take neither.
        const DWORD lockWait = workerEnded ? INFINITE : gExitWaits.lockMs;
        if (GetByteLogOption()) SaveTotals();
        PlayClosingSound();
        WriteCrosspostSummary();
        // At the end of a Windows session there is time for the saves only: the clean-ups
        // wait for the next exit.
        if (!g_SessionEnded) {
            DeleteOldParts();
            DeleteOldAttachments();
        }
        {
            BoundedCriticalSectionLock settings(gSettingsLock, lockWait);
            if (settings.Held()) {
                ExitLog("%T OnExitInstance(): Saving settings.\n");
                SaveConfig();
                if (!g_SessionEnded) DeleteOldCacheFiles();
            } else {
                ErrorLogPrintf("%T: OnExitInstance(): the settings lock stayed taken by the worker thread: the "
                               "settings were not saved.\n");
            }
        }
        SaveMessageIds();
        ExitLog("%T OnExitInstance(): Saving twit file.\n");
        gMainRoadLinks.saveTwitRules();
        {
            BoundedCriticalSectionLock history(gHistoryLock, lockWait);
            if (history.Held()) {
                ExitLog("%T OnExitInstance(): CleanupHistoryList()\n");
                CloseHistory();
            } else {
                ErrorLogPrintf("%T: OnExitInstance(): the history lock stayed taken by the worker thread: the "
                               "download history was not saved.\n");
            }
        }
        ExitLog("%T OnExitInstance(): CleanupScheduler(): \n");
        gMainRoadLinks.saveSchedule();
        g_DataFilesLoaded = false;
    }
    // The settings texts stay: a reader on another thread may still hold one until the
    // process ends.
    ExitLog("%T OnExitInstance(): CleanupMain()\n");
    ExitLog("%T OnExitInstance(): cleanup_ssl()\n");
    UnloadSSLLibraries();
    ExitLog("%T OnExitInstance(): WASCleanup()\n");
    WSACleanup();
    if (g_hRichEdit) {
        FreeLibrary(g_hRichEdit);
        g_hRichEdit = nullptr;
    }
    ExitLog("%T OnExitInstance(): END\n");
}

bool EnableShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        ErrorLogLastError("setting token privilege for shutdown.", "OpenProcessToken");
        return false;
    }
    TOKEN_PRIVILEGES privileges = {};
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        ErrorLogLastError("Looking up privilege value for shutdown.", "LookupPrivilegeValue");
        CloseHandle(token);
        return false;
    }
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
        ErrorLogLastError("Adjusting privilege for shutdown.", "AdjustTokenPrivileges");
        CloseHandle(token);
        return false;
    }
    CloseHandle(token);
    return true;
}

void ExitWindowsAtEnd()
{
    ExitLog("%T WinMain: ExitWindows option is on.  Exiting Windows.\n");
    EnableShutdownPrivilege();
    const DWORD reason = SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED;
    SetLastError(0);
    if (gMainRoadLinks.exitWindowsEx(EWX_POWEROFF, reason)) return;
    ErrorLogLastError("Powering off after Pellwick close.", "ExitWindows");
    if (gMainRoadLinks.exitWindowsEx(EWX_SHUTDOWN, reason)) return;
    ErrorLogLastError("Exiting Windows after Pellwick close.", "ExitWindows");
    if (gMainRoadLinks.exitWindowsEx(EWX_LOGOFF, reason)) return;
    ErrorLogLastError("Logging off Windows.", "ExitWindows");
}

void RunExitCommand(const char* command)
{
    if (ExitLogOn()) DebugLog("%T WinMain: ExitWindows running \"%s\"\n", command ? command : "");
    gMainRoadLinks.runExitCommand(command);
}

void WriteMemoryStatistics()
{
    DebugLog("\nMemory Info\n-----------\n%d malloc calls\n%d free calls\n%d new calls\n%d delete calls\n\n",
             gMallocCalls, gFreeCalls, gNewCalls, gDeleteCalls);
}
