#include "app/MainRoadLinks.h"

#include <mmsystem.h>

#include "app/LaterStandIns.h"
#include "app/viewers/Viewer.h"
#include "foundation/Log.h"
#include "connections/CRas.h"
#include "headers/HistoryList.h"
#include "headers/SearchStringList.h"

MainRoadLinks gMainRoadLinks;

namespace {

void SystemNow(FILETIME* out) { GetSystemTimeAsFileTime(out); }

// The scheduler, the update check, the tray icon, the wizard and the plug-in host are
// linked in when they are built; until then these defaults do nothing and report "off".
void NoSchedule() {}
void* NoDueEvent() { return nullptr; }
void NoStartEvent(HWND, void*) {}
bool UpdateCheckOff() { return false; }
void NoUpdateCheck(HWND, bool) {}
void NoTrayAdd(HWND, UINT, UINT, UINT, const char*) {}
void NoWizard(HWND) {}
int NoPlugins() { return 0; }
void NoPluginStart(HWND) {}
void NoPluginExit() {}
void NoPluginDecoded(const char*, const char*, const char*) {}
bool NoPluginView(const char*, const char*, const char*) { return false; }

bool DialConnected()
{
    HRASCONN handle = nullptr;
    return g_Ras.FindAnyConnection(&handle);
}
bool DialLoaded() { return g_Ras.IsLoaded(); }

void SetTrayTip(HWND, UINT iconId, const char* tip) { TraySetTip(tip, iconId); }

void LoadTwits(const char* path)
{
    gTwitList.SetFileName(path ? path : "");
    gTwitList.Load();
}
void SaveTwits() { gTwitList.Save(); }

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
    l.loadSchedule = NoSchedule;
    l.saveSchedule = NoSchedule;
    l.getDueScheduleEvent = NoDueEvent;
    l.startScheduleEvent = NoStartEvent;
    l.upIsEnabled = UpdateCheckOff;
    l.startUpdateCheck = NoUpdateCheck;
    l.dialConnected = DialConnected;
    l.dialLibraryLoaded = DialLoaded;
    l.trayAdd = NoTrayAdd;
    l.traySetTip = SetTrayTip;
    l.loadTwitRules = LoadTwits;
    l.saveTwitRules = SaveTwits;
    l.runWizard = NoWizard;
    l.pluginCount = NoPlugins;
    l.pluginsOnStart = NoPluginStart;
    l.pluginsOnExit = NoPluginExit;
    l.pluginsOnFileDecoded = NoPluginDecoded;
    l.pluginsOnViewFile = NoPluginView;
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
