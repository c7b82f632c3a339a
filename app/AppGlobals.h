#pragma once
// The GUI thread's program-wide values: made by start-up and the main window, read by
// the windows and dialogs. g_hMainWnd is published by the connections layer (NNTPLinks).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "connections/NNTPLinks.h"
#include "foundation/CriticalSection.h"

class CPW;
class PWThread;
class JobDecode;

// What the process returns. 0 means the program ran and closed, handed over to a
// running copy, or did what a switch asked; everything else names why it stopped.
enum ExitCode : int {
    kExitOk = 0,
    kExitUnknownSwitch = 2,   // a word after "-" that is no switch
    kExitBadSettingsFile = 3, // pellwk.xml broken, wrong root or unreadable
    kExitEnvironment = 4,     // common controls too old, no Winsock, no main window
    kExitNoEngine = 5,        // the worker engine could not be started
    kExitHandOverFailed = 6,  // the running copy did not take the NZB file in time, or refused it
};

extern HINSTANCE g_hInstance;
extern HMENU g_hMainMenu;
extern HACCEL g_hMainAccel;
extern HACCEL g_hViewerAccel;
extern CriticalSection g_TimerLock;
extern unsigned char g_FirstInstance;
extern HMODULE g_hRichEdit;
extern HWND g_hAboutDlg;
extern char g_MainTitle[256];

extern HWND g_hStatusBar;
extern HWND g_hNewsButton;
extern HWND g_hFormContainer;
extern HWND g_SavedFocus;
extern int g_Sleeping;
extern unsigned char g_StoppedWhileAsleep;
extern int g_Loading;
extern int g_Closing;
// Set when Windows ended the session (WM_ENDSESSION): the main window ran the shut-down
// itself, as the process may be ended as soon as that message returns.
extern bool g_SessionEnded;
extern unsigned char g_FlashRequest;
extern unsigned char g_CloseWhenQueueEmpty;
// Decode jobs the main window handed to the queue whose finished notice has not been
// handled. Each entry holds a reference of its own: add with ListMainDecodeJob, take off
// with TakeFinishedMainJob or ForgetMainDecodeJobs (app/MainRoad.h).
extern std::vector<JobDecode*> g_MainDecodeJobs;
extern uint32_t g_TickCount;
extern CPW* g_PW;
extern PWThread* g_PWThread;
// The last sizing of the main window (tick count), read by the session windows.
extern uint64_t g_LastSizingTick;

// The file argument of the command line (260 characters at most) and whether one came.
extern char g_FileArgument[261];
extern bool g_HaveFileArgument;

// The registered "RasDialEvent" message, 0 until the main window class is registered.
extern UINT g_RasDialEventMessage;

// What the process returns when the loop's WM_QUIT carries 0; a failure that ends the
// run through WM_QUIT (the engine would not start) sets it first.
extern int g_ExitCodeOnQuit;
