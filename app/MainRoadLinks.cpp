#include "app/MainRoadLinks.h"

#include <mmsystem.h>
#include <shellapi.h>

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

bool ShellOpen(const char* file, const char* parameters)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The program is ending: no box of the shell's own may hold it, and the open must be
    // handed over before the process goes.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = "open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info) != FALSE;
}

// The command goes to the shell's "open", so that a document or an address opens in its
// program as well as a program runs. A text that names nothing the shell can open as a
// whole, and is no file that is there, is taken as a program (quoted when it holds blanks)
// followed by its arguments.
// The program is ending and does not wait for it.
void RunCommand(const char* command)
{
    if (!command || !*command) return;
    if (ShellOpen(command, nullptr)) return;
    // A file that is there but would not open (no program for its type, no access) is no
    // command line: its name up to a blank could name another program ("end of run.txt"
    // would start an "end.exe" beside it).
    const DWORD openError = GetLastError();
    std::string text = command;
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || GetFileAttributesA(command) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(openError);
        ErrorLogLastError("Running the exit command.", "ExitWindows");
        return;
    }
    std::string file, parameters;
    if (text[start] == '"') {
        size_t close = text.find('"', start + 1);
        file = text.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
        if (close != std::string::npos) parameters = text.substr(close + 1);
    } else {
        // An unquoted program path may hold blanks itself ("C:\Program Files\...\x.exe /a"):
        // the longest part before a blank that names a file is the program, never a shorter
        // one that happens to exist too; with none, the first word (a program on the path).
        size_t blank = text.find(' ', start);
        for (size_t at = blank; at != std::string::npos; at = text.find(' ', at + 1)) {
            const DWORD attributes = GetFileAttributesA(text.substr(start, at - start).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) blank = at;
        }
        file = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (blank != std::string::npos) parameters = text.substr(blank + 1);
    }
    size_t first = parameters.find_first_not_of(' ');
    parameters = first == std::string::npos ? std::string() : parameters.substr(first);
    if (parameters.empty() || !ShellOpen(file.c_str(), parameters.c_str()))
        ErrorLogLastError("Running the exit command.", "ExitWindows");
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
