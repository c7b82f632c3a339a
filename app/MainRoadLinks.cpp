#include "app/MainRoadLinks.h"

#include <mmsystem.h>

#include "app/LaterStandIns.h"
#include "app/MainChrome.h"
#include "app/ScheduleStart.h"
#include "app/TwitRules.h"
#include "app/plugins/PluginManager.h"
#include "dialogs/scheduler/Schedule.h"
#include "dialogs/update/UpdateCheck.h"
#include "dialogs/wizard/NewWizard.h"
#include "app/viewers/Viewer.h"
#include "foundation/Log.h"
#include "connections/CRas.h"
#include "headers/HistoryList.h"
#include "headers/SearchStringList.h"

MainRoadLinks gMainRoadLinks;

namespace {

void SystemNow(FILETIME* out) { GetSystemTimeAsFileTime(out); }

// The subsystems the main road reaches, in the forms its table takes.
void LoadTheSchedule() { LoadSchedule(); }
void SaveTheSchedule() { SaveSchedule(); }
void* DueEvent() { return GetDueScheduleEvent(); }
void StartEvent(HWND, void* event) { StartScheduleEvent(static_cast<ScheduleEvent*>(event)); }
void StartUpdateCheck(HWND mainWnd, bool forced)
{
    if (forced)
        UPDailyCheck(mainWnd);
    else
        UPStartupCheck(mainWnd);
}
void AddTrayIcon(HWND mainWnd, UINT iconId, UINT callbackMessage, UINT iconResource, const char* tip)
{
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconResource), IMAGE_ICON,
                                               16, 16, 0));
    TrayAdd(mainWnd, iconId, callbackMessage, icon, tip);
}
// The wizard object lives for one run; its result is not used.
void RunWizard(HWND)
{
    CNewWizard wizard;
    wizard.Run();
}
int PluginCount() { return g_PluginManager.GetCount(); }

bool DialConnected()
{
    HRASCONN handle = nullptr;
    return g_Ras.FindAnyConnection(&handle);
}
bool DialLoaded() { return g_Ras.IsLoaded(); }

void SetTrayTip(HWND, UINT iconId, const char* tip) { TraySetTip(tip, iconId); }

void ShowPicture(const char* path, const char* poster, unsigned deleteMethod)
{
    g_Viewer.ShowFile(path, poster, deleteMethod);
}

void PlayFile(const char* path, DWORD flags) { PlaySoundA(path, nullptr, flags); }

// The command runs on its own; the program is ending and does not wait for it.
void RunCommand(const char* command)
{
    if (!command || !*command) return;
    std::string line = command;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ErrorLogLastError("Running the exit command.", "ExitWindows");
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

BOOL RequestExit(UINT flags, DWORD reason) { return ExitWindowsEx(flags, reason); }

} // namespace

void ResetMainRoadLinks()
{
    MainRoadLinks& l = gMainRoadLinks;
    l.now = SystemNow;
    l.autoSaveHistory = AutoSaveHistory;
    l.loadSchedule = LoadTheSchedule;
    l.saveSchedule = SaveTheSchedule;
    l.getDueScheduleEvent = DueEvent;
    l.startScheduleEvent = StartEvent;
    l.upIsEnabled = UPIsEnabled;
    l.startUpdateCheck = StartUpdateCheck;
    l.dialConnected = DialConnected;
    l.dialLibraryLoaded = DialLoaded;
    l.trayAdd = AddTrayIcon;
    l.traySetTip = SetTrayTip;
    l.loadTwitRules = LoadTwitRules;
    l.saveTwitRules = SaveTwitRules;
    l.runWizard = RunWizard;
    l.pluginCount = PluginCount;
    l.addPluginMenu = AddPluginMenu;
    l.pluginsOnStart = StartPlugins;
    l.pluginsOnExit = ExitPlugins;
    l.pluginsOnFileDecoded = PluginsOnFileDecoded;
    l.pluginsOnViewFile = PluginsOnViewFile;
    l.showPicture = ShowPicture;
    l.playSound = PlayFile;
    l.runExitCommand = RunCommand;
    l.exitWindowsEx = RequestExit;
}

namespace {
struct DefaultLinks {
    DefaultLinks() { ResetMainRoadLinks(); }
} gDefaultLinks;
} // namespace
