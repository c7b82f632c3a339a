#pragma once
// The main window's road from loading at start to shut-down: the start-up load of the
// data files and the worker engine, the one-second main timer, the handling of finished
// decode jobs with the end-of-decode callback, and the end of the run.
#include <windows.h>

#include <cstdint>
#include <string>

class DecoderBase;
class JobDecode;

// ---- Loading at start ----
// Loads the histories, the schedule and the twit rules, brings up the tray icon, the
// plug-ins and the worker engine, and opens the command line's session. True.
bool OnLoadFiles(HWND mainWnd);
// True once OnLoadFiles has loaded the data files in this run: only then does the
// shut-down save them (nothing loaded must never overwrite what is on disk).
extern bool g_DataFilesLoaded;
// The time of the last automatic update check.
extern FILETIME g_LastUpdateCheck;

// ---- Main timer ----
void OnMainTimer(HWND mainWnd, WPARAM wParam, LPARAM lParam);

// ---- Job-finished handling ----
LRESULT OnOwnerNotification(HWND mainWnd, WPARAM wParam, LPARAM lParam);
// Lists a decode job the main window hands to the queue, with a reference of the list's
// own: a listed job outlives the queue (destroyed at shut-down, or dropping the job), so a
// later notice carrying its address is checked against a live object.
void ListMainDecodeJob(JobDecode* job);
// Empties the list and releases its references (the engine has stopped: nothing of it
// will be handled any more).
void ForgetMainDecodeJobs();
// The end-of-decode callback: RAR extraction (when on) and the launch rules.
void AutoUnrarCallback(DecoderBase* decoder, uint32_t reserved);
// The RAR layer's volume callback: -1 (stop) for a missing or refused volume name.
int RarVolumeCallback(unsigned message, intptr_t userData, intptr_t p1, intptr_t p2);
std::string GetDecodedFileName(JobDecode* job);

// ---- Shut-down ----
// Stops the worker (a cooperative stop; a worker that does not end is left running, never
// terminated), saves the data files and cleans up. The saves that need the settings or
// the history lock are skipped with an error-log line when a worker left running keeps
// that lock beyond gExitWaits.lockMs.
void OnExitInstance();
// True while OnExitInstance runs.
bool ShutDownRunning();
// The shut-down's bounded waits (tests shorten them).
struct ExitWaits {
    DWORD engineStopMs = 30000;   // for the worker to end
    DWORD lockMs = 10000;         // for a lock a worker left running may hold
};
extern ExitWaits gExitWaits;
// True when the shut-down left a worker running that has not ended since: the process
// then ends without its static clean-up, which that thread could still be using.
bool WorkerLeftRunning();
// Powers off, shuts down or logs off Windows (the "exitwindows" switch without a command).
void ExitWindowsAtEnd();
// Runs the "exitwindows" command.
void RunExitCommand(const char* command);
bool EnableShutdownPrivilege();
void WriteMemoryStatistics();
// The main parts folder (no group list, no group), ending in "\".
std::string MainPartsFolder();
// The exit's parts clean-up leaves these alone: none, a drive or share root, the profile,
// Documents and the Windows folders (it removes every empty folder beneath).
bool PartsCleanupRefused(const std::string& folder);
