/*
 * Brings up the main window's surroundings in a fixed order while the window is being created.
 * Defaults, dial-up and the update check come first, then the settings, and after them the log
 * folders and toolbar that read those settings. The data files are loaded last, when the status
 * bar and the form container have been set up. Most steps log a line before they run, so the last
 * line shows how far a start got.
 */
#include "app/InitMain.h"

#include <shlobj.h>

#include "app/AppGlobals.h"
#include "app/LaterStandIns.h"
#include "app/MainWindow.h"
#include "app/PWToolBar.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/SwitchTable.h"

namespace {
bool StartupLogOn() { return g_LogOn || g_DLogOn; }
} // namespace

void RemoveOldShortcuts()
{
    const int folders[] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS, CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU};
    for (int csidl : folders) {
        std::string folder = gPaths.GetSpecialFolder(csidl, false);
        // A folder the system does not supply is skipped, so no link path is built from empty
        // text.
        if (folder.empty()) continue;
        std::string link = Paths::AppendPath(folder, "Pellwick Attachment Finder.lnk");
        if (PathExists(link.c_str())) DeleteFolderByShell(link.c_str());
    }
}

void InitMain(HWND mainWnd)
{
    if (StartupLogOn()) DebugLog("%T OnCreate: InitMain()\n");
    // Must precede NewLoadConfig, or the defaults would replace the loaded values.
    SetConfigDefaults();
    if (StartupLogOn()) DebugLog("%T OnCreate: Setting RAS notifications\n");
    RasSetNotifyTarget(mainWnd, PW_RASNOTIFY);
    if (StartupLogOn()) DebugLog("%T OnCreate: Loading RAS DLL\n");
    RasLoadDLL();
    if (StartupLogOn()) DebugLog("%T OnCreate: InitUpdate()\n");
    UPSetFirstInstance(g_FirstInstance != 0);
    UPInit(mainWnd);
    if (StartupLogOn()) DebugLog("%T OnCreate: Loading settings\n");
    NewLoadConfig();
    RemoveOldShortcuts();
    if (StartupLogOn()) DebugLog("%T OnCreate: Setting Vi. Devo and Dr. Partwell log file paths.\n");
    // The log folder is a setting, so this has to wait until the settings are loaded.
    SetDrPartwellLogFolder(ExpandPathMacros(NullToEmpty(GetLogFolder())));
    SetViDevoLogFolder(ExpandPathMacros(NullToEmpty(GetLogFolder())));
    if (StartupLogOn()) DebugLog("%T OnCreate: InitStatusbar()\n");
    InitStatusbar(mainWnd);
    if (StartupLogOn()) DebugLog("%T OnCreate: Assigning status bar to dialer.\n");
    // Follows InitStatusbar because g_hStatusBar starts out null.
    RasSetNotifyWindow(g_hStatusBar, 0);
    if (StartupLogOn()) DebugLog("%T OnCreate: InitToolbar()\n");
    gToolBar.Create(mainWnd, GetToolbarSize() != 0);
    if (StartupLogOn()) DebugLog("%T OnCreate: InitChild()\n");
    // Created without WS_VISIBLE, so it appears only through the ShowWindow below. WS_CLIPCHILDREN
    // keeps it from painting over the windows inside it.
    g_hFormContainer = CreateWindowExA(WS_EX_CLIENTEDGE, PW_FORM_CONTAINER_CLASS, "", WS_CHILD | WS_CLIPCHILDREN, 0,
                                       0, 225, 150, mainWnd, nullptr,
                                       reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(mainWnd, GWLP_HINSTANCE)),
                                       nullptr);
    if (g_hFormContainer) ShowWindow(g_hFormContainer, SW_SHOW);
    if (gSwitches.sleep) {
        if (StartupLogOn()) DebugLog("%T OnCreate: Starting in sleep mode because of -Sleep\n");
        GoToSleep(mainWnd);
    }
    if (StartupLogOn()) DebugLog("%T End: Main WM_CREATE.. Calling PW_LOADFILES directly\n");
    OnLoadFiles(mainWnd);
    // Only queues WM_QUIT: the window's creation still completes, and the message loop ends when
    // it fetches the message. With 0 here the process returns g_ExitCodeOnQuit.
    if (gSwitches.nothing) PostQuitMessage(0);
}
