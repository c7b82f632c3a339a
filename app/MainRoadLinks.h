#pragma once
// The calls the main road (loading at start, the main timer, job-finished handling and
// shut-down) makes into subsystems that are linked in separately: the scheduler, the
// update check, the tray icon, the twit rules, the first-run wizard, the plug-in host,
// dial-up, sounds, the clock and Windows' own shut-down. Each entry has a default; tests
// replace entries to watch the calls or to fake the clock.
#include <windows.h>

#include <string>

struct MainRoadLinks {
    // The clock: the current system time.
    void (*now)(FILETIME* out);

    // The downloaded-file history's autosave (true when it was due).
    bool (*autoSaveHistory)();

    // Scheduler.
    void (*loadSchedule)();
    void (*saveSchedule)();
    // A due event, or null; handed back to startScheduleEvent.
    void* (*getDueScheduleEvent)();
    void (*startScheduleEvent)(HWND mainWnd, void* event);

    // Update check.
    bool (*upIsEnabled)();
    // Starts the web version check (the main window's WM_USER+9 handler); forced is the
    // daily check of the timer.
    void (*startUpdateCheck)(HWND mainWnd, bool forced);

    // Dial-up: a connection is up; the dial-up library is loaded.
    bool (*dialConnected)();
    bool (*dialLibraryLoaded)();

    // Tray icon.
    void (*trayAdd)(HWND mainWnd, UINT iconId, UINT callbackMessage, UINT iconResource, const char* tip);
    void (*traySetTip)(HWND mainWnd, UINT iconId, const char* tip);

    // Twit rules: load "twits.txt" from the twits folder, save it back there.
    bool (*loadTwitRules)();
    bool (*saveTwitRules)();

    // First-run set-up wizard (shown without an owner).
    void (*runWizard)(HWND mainWnd);

    // Plug-in host.
    int (*pluginCount)();
    // The empty "Plugins" popup in the menu bar; true when it was added.
    bool (*addPluginMenu)(HWND mainWnd);
    void (*pluginsOnStart)(HWND mainWnd);
    void (*pluginsOnExit)();
    void (*pluginsOnFileDecoded)(const char* decoded, const char* folder, const char* partFile);
    // True when a plug-in took the file.
    bool (*pluginsOnViewFile)(const char* decoded, const char* folder, const char* partFile);

    // The picture viewer.
    void (*showPicture)(const char* path, const char* poster, unsigned deleteMethod);

    // Sounds (PlaySound with a file name).
    void (*playSound)(const char* path, DWORD flags);

    // The end of the run: the command of the "exitwindows" switch, and Windows' own
    // shut-down requests.
    void (*runExitCommand)(const char* command);
    BOOL (*exitWindowsEx)(UINT flags, DWORD reason);
};

extern MainRoadLinks gMainRoadLinks;

// Puts every entry back to its default.
void ResetMainRoadLinks();
