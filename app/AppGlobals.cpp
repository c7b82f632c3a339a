/*
 * Gives the program-wide values their start values, and during static construction hands the
 * dialogs layer a pointer to the sleep flag, so both sides share one variable.
 */
#include "app/AppGlobals.h"

#include "dialogs/gui/SleepState.h"

HINSTANCE g_hInstance = nullptr;
HMENU g_hMainMenu = nullptr;
HACCEL g_hMainAccel = nullptr;
HACCEL g_hViewerAccel = nullptr;
CriticalSection g_TimerLock;
unsigned char g_FirstInstance = 0;
HMODULE g_hRichEdit = nullptr;
HWND g_hAboutDlg = nullptr;
char g_MainTitle[256] = {};

HWND g_hStatusBar = nullptr;
HWND g_hNewsButton = nullptr;
HWND g_hFormContainer = nullptr;
HWND g_SavedFocus = nullptr;
int g_Sleeping = 0;
namespace {
// The dialogs read the flag through their own layer.
struct ShareSleepFlag {
    ShareSleepFlag() { SetSleepFlag(&g_Sleeping); }
} g_shareSleepFlag;
}
unsigned char g_StoppedWhileAsleep = 0;
// Starts at 1: until it is cleared, a queue-empty notice does not close the program, even with
// g_CloseWhenQueueEmpty set.
int g_Loading = 1;
int g_Closing = 0;
bool g_SessionEnded = false;
unsigned char g_FlashRequest = 0;
unsigned char g_CloseWhenQueueEmpty = 0;
std::vector<JobDecode*> g_MainDecodeJobs;
uint32_t g_TickCount = 0;
CPW* g_PW = nullptr;
PWThread* g_PWThread = nullptr;
uint64_t g_LastSizingTick = 0;

char g_FileArgument[261] = {};
bool g_HaveFileArgument = false;

UINT g_RasDialEventMessage = 0;
int g_ExitCodeOnQuit = 0;
