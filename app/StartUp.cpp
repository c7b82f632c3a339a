#include "app/StartUp.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <winsock2.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/AppGlobals.h"
#include "app/ArticleWiring.h"
#include "app/CommandLine.h"
#include "app/ConfigWiring.h"
#include "app/LaterStandIns.h"
#include "app/SearchSession.h"
#include "app/MainCommands.h"
#include "app/MainRoad.h"
#include "app/MainWindow.h"
#include "app/PWToolBar.h"
#include "app/WindowPlacement.h"
#include "app/plugins/PluginManager.h"
#include "app/res/resource.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/PWVersion.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/DataFileMigration.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"

namespace {

bool StartupLogOn() { return g_LogOn || g_DLogOn; }

const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\pellwk.exe";
const char kUninstallOldKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellwick Attachment Finder";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellwick";
// The maker's page for the common-controls update; the host is this build's choice.
const char kComctlPage[] = "https://www.pellwick.example/comctl32.php";

const char* const kFolderValues[] = {"HistoryFolder",  "CacheFolder",     "QueueFolder",    "ScheduleFolder",
                                     "TwitsFolder",    "FoldersFolder",   "PWNetFolder",    "MessageIdFolder",
                                     "XMLFolder",      "SplashFolder",    "GroupListFolder", "LogFolder",
                                     "MasterListFolder", "PostFolder"};

bool EqualsNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Winsock 2.2, then 2.0, then 1.1; the version obtained, or false.
bool StartWinsockLogged()
{
    WSADATA data;
    if (StartupLogOn()) DebugLog("%T WinMain: Initializing Winsock 2.2.\n");
    int rc = WSAStartup(MAKEWORD(2, 2), &data);
    if (rc != 0) {
        if (StartupLogOn()) DebugLog("%T: Error: Unable to initialize WINSOCK 2.2\n");
        ErrorLogPrintf("%T: Error: Unable to initialize WINSOCK 2.2\n");
        if (StartupLogOn()) DebugLog("%T WinMain: Initializing Winsock 2.0.\n");
        rc = WSAStartup(MAKEWORD(2, 0), &data);
    }
    if (rc != 0) {
        if (StartupLogOn()) DebugLog("%T: Error: Unable to initialize WINSOCK 2.0\n");
        ErrorLogPrintf("%T: Error: Unable to initialize WINSOCK 2.0\n");
        rc = WSAStartup(MAKEWORD(1, 1), &data);
    }
    if (rc != 0) {
        if (StartupLogOn()) DebugLog("%T WinMain: Error initializing Winsock 1.1.\n");
        if (g_LogOn) DebugLog("%T: Error: Unable to initialize WINSOCK 1.1\n");
        return false;
    }
    if (StartupLogOn())
        DebugLog("%T: Initialized winsock version %d.%d\n", LOBYTE(data.wVersion), HIBYTE(data.wVersion));
    return true;
}

// The old-comctl32 dialogue; the program ends after it in every case.
void OfferComctlUpdate()
{
    const char* caption = "Pellwick Attachment Finder";
    bool have40 = FileExists("40comupd.exe"), have401 = FileExists("401comupd.exe");
    if (!have40 && !have401) {
        std::string text = std::string("The COMCTL32.DLL file installed on your computer is older than the version "
                                       "Pellwick was designed to work with.  You should download and install the "
                                       "newer version of the DLL from the following URL and then run the program "
                                       "again:\n\n       ") +
                           kComctlPage + "\n\nWould you like to download it right now?";
        if (PWMessageBox(nullptr, text.c_str(), caption, MB_YESNO | MB_ICONWARNING) == IDYES)
            ShellExecuteA(nullptr, "open", kComctlPage, nullptr, nullptr, SW_SHOW);
        return;
    }
    if (PWMessageBox(nullptr,
                     "The COMCTL32.DLL file installed on your computer is older than the version Pellwick was "
                     "designed to work with.  Please wait while the updated version is installed,  then run "
                     "Pellwick again.",
                     caption, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    ShellExecuteA(nullptr, "open", have401 ? "401comupd.exe" : "40comupd.exe", nullptr, nullptr, SW_SHOW);
}

// Hands the file argument or a wake-up to a running copy. -1 when there is none (or
// "multi" asks for a copy of its own) and this run goes on; else this run's exit code.
int HandOverToRunningInstance()
{
    HWND running = FindWindowA(PW_MAIN_WINDOW_CLASS, nullptr);
    if (!running) {
        g_FirstInstance = 1;
        return -1;
    }
    g_FirstInstance = 0;
    if (gSwitches.multi) return -1;
    if (g_HaveFileArgument && g_FileArgument[0]) {
        PathParts parts(g_FileArgument);
        if (EqualsNoCase(parts.GetExt(), ".nzb"))
            return HandOverNzb(running, HandOverPath(g_FileArgument), kHandOverTimeoutMs) ? kExitOk
                                                                                          : kExitHandOverFailed;
    }
    PostMessageA(running, PW_WAKEUP, 0, 0);
    return kExitOk;
}

void WriteVersionValues(Registry& key)
{
    CPWVersion version;
    key.SetString("Major", version.GetMajorString().c_str());
    key.SetString("Minor", version.GetMinorString().c_str());
    key.SetString("Build", version.GetBuildString().c_str());
}

void CleanUpUninstallKeys()
{
    if (StartupLogOn()) DebugLog("%T: Checking for duplicate uninstall keys\n");
    if (Registry::KeyExists(HKEY_LOCAL_MACHINE, kUninstallOldKey) && Registry::KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) {
        if (StartupLogOn()) DebugLog("Deleting extra uninstall key.\n");
        Registry::DeleteKey(HKEY_LOCAL_MACHINE, kUninstallOldKey);
    }
    if (StartupLogOn()) DebugLog("%T: Checking for old Wise style uninstall key\n");
    if (Registry::KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) {
        if (StartupLogOn()) DebugLog("Deleting old Wise style uninstall key.\n");
        Registry::DeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
}

void LowerPriority()
{
    if (StartupLogOn()) DebugLog("%T: Lowering process/thread priority.\n");
    if (!SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS))
        ErrorLogPrintf("%T: SetPriorityClass failed with error %d\n", static_cast<int>(GetLastError()));
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL))
        ErrorLogPrintf("%T: SetThreadPriority failed with error %d\n", static_cast<int>(GetLastError()));
}

void LoadPlugins()
{
    struct Folder {
        const char* log;
        const char* path;
    } folders[] = {{"%T: Loading plugins from appdata folder\n", "$(AppData)Pellwick\\Plugins\\"},
                   {"%T: Loading plugins from local appdata folder\n", "$(LocalAppData)Pellwick\\Plugins\\"},
                   {"%T: Loading plugins from install folder if available\n", "$(ExePath)Plugins\\"}};
    // Before any window exists: every message loop of this thread from here on, modal ones
    // included, drops plug-in messages that were posted instead of sent.
    InstallPluginMessageFilter();
    for (const Folder& f : folders) {
        if (StartupLogOn()) DebugLog(f.log);
        int n = LoadPluginFolder(ExpandPathMacros(f.path).c_str());
        if (StartupLogOn()) DebugLog("%T: %d plugins loaded\n", n);
    }
}

} // namespace

bool HandOverNzb(HWND running, const std::string& path, UINT timeoutMs)
{
    std::string copy = path;
    COPYDATASTRUCT data = {};
    data.dwData = 1;
    data.cbData = static_cast<DWORD>(copy.size() + 1);
    data.lpData = &copy[0];
    DWORD_PTR taken = 0;
    // A running copy that hangs must not hang this one too: it waits a generous while and
    // then says so.
    if (!SendMessageTimeoutA(running, WM_COPYDATA, reinterpret_cast<WPARAM>(running), reinterpret_cast<LPARAM>(&data),
                             SMTO_NORMAL, timeoutMs, &taken)) {
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("%T: The running copy of Pellwick did not take \"%s\" within %d ms (error %d); the file "
                       "was not opened.\n",
                       path.c_str(), static_cast<int>(timeoutMs), err);
        return false;
    }
    if (taken == 0) {
        ErrorLogPrintf("%T: The running copy of Pellwick refused \"%s\"; the file was not opened.\n", path.c_str());
        return false;
    }
    return true;
}

std::string HandOverPath(const char* argument)
{
    if (!argument || !*argument) return std::string();
    char full[261];
    DWORD n = GetFullPathNameA(argument, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return argument;
    return std::string(full, n);
}

void StripTrailingSlashes(char* text)
{
    if (!text) return;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/')) text[--n] = '\0';
}

void StripTrailingSlashes(std::string& text)
{
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
}

bool SetToInstallDir()
{
    Registry appPaths;
    if (appPaths.Open(HKEY_LOCAL_MACHINE, kAppPathsKey, KEY_READ)) {
        std::string exe = appPaths.GetString("", "");
        if (exe.size() > 260) exe.resize(260);
        if (!exe.empty()) {
            PathParts parts(exe.c_str());
            std::string folder = parts.GetDrive() + parts.GetDir();
            StripTrailingSlashes(folder);
            Registry product;
            if (!folder.empty() && product.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_WRITE))
                product.SetString("InstallPath", folder.c_str());
        }
    }
    Registry product;
    if (!product.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_READ)) {
        ErrorLogLastError("opening registry key for reading", "SetToInstallDir()");
        return false;
    }
    std::string installPath = product.GetString("InstallPath", NullToEmpty(GetInstallPath()));
    StripTrailingSlashes(installPath);
    SetInstallPath(installPath.c_str());
    if (!installPath.empty()) SetCurrentDirectoryA(installPath.c_str());
    return true;
}

bool IsComctl32VersionOld(unsigned major, unsigned minor)
{
    if (major > 4) return false;
    if (major == 4) return minor < 72;
    return true;
}

bool IsComctl32Old()
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA("comctl32.dll", &handle);
    if (size == 0) return true;
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoA("comctl32.dll", 0, size, buffer.data())) return true;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(buffer.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return true;
    return IsComctl32VersionOld(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS));
}

void TranslateAndDispatch(MSG* msg)
{
    if (IsDroppedPluginMessage(msg)) return;
    HWND viewer = PictureViewerWindow();
    if (viewer && GetActiveWindow() == viewer && TranslateAcceleratorA(viewer, g_hViewerAccel, msg)) return;
    if (PostEditor::IsEditorMessage(msg)) return;
    if (g_hMainWnd && IsWindowEnabled(g_hMainWnd) && TranslateAcceleratorA(g_hMainWnd, g_hMainAccel, msg)) return;
    if (g_hAboutDlg && IsDialogMessageA(g_hAboutDlg, msg)) return;
    HWND splash = SplashWindow();
    if (splash && IsDialogMessageA(splash, msg)) return;
    if (IsSessionDialogMessage(msg)) return;
    TranslateMessage(msg);
    DispatchMessageA(msg);
}

void FormatMainTitle()
{
    CPWVersion version;
    std::snprintf(g_MainTitle, sizeof g_MainTitle, "Pellwick - %s v%d.%d build %d", "Pro Version",
                  static_cast<int>(version.major), static_cast<int>(version.minor), static_cast<int>(version.build));
}

std::string SettleLogFolderValue(const std::string& stored)
{
    std::string value = stored;
    if (EqualsNoCase(value, "$(ExePath)Pellwick")) value = "$(ExePath)";
    if (value == "$(ExePath)") value = "$(MyDocuments)Pellwick\\Logs";
    return value;
}

int RunPellwick(HINSTANCE instance, const char* commandLine)
{
    // 1-2: the switches; the secondary logs follow the command line's "log" only.
    if (ParseCommandLine(commandLine) < 0) return kExitUnknownSwitch;
    g_EngineLogOn = g_CacheFileLogOn = g_CacheIndexLogOn = g_GroupListEditorLogOn = g_LogOn ? 1 : 0;
    g_SearchSessionLogOn = g_LogOn ? 1 : 0;
    g_EngineDLogOn = (g_LogOn && g_DLogOn) ? 1 : 0;

    // 3-6: install folder, program folder, version values, the exepath switch.
    SetToInstallDir();
    {
        Registry product;
        product.Create(HKEY_CURRENT_USER, gConfigKeyPath);
        gExePathOverride = product.GetString("InstallPath", "");
        WriteVersionValues(product);
        if (gSwitches.exePath) {
            for (const char* name : kFolderValues)
                product.SetString(name, std::strcmp(name, "CacheFolder") == 0 ? "$(ExePath)Cache" : "$(ExePath)");
            return kExitOk;
        }
    }
    // 7-9: old data files, old uninstall entries, the log folder.
    MigrateDataFiles();
    if (StartupLogOn()) DebugLog("%T: Command-line: %s\n", commandLine ? commandLine : "");
    CleanUpUninstallKeys();
    {
        Registry product;
        product.Create(HKEY_CURRENT_USER, gConfigKeyPath);
        std::string stored = product.GetString("LogFolder", "");
        std::string settled = SettleLogFolderValue(stored);
        if (settled != stored && (stored == "$(ExePath)" || EqualsNoCase(stored, "$(ExePath)Pellwick")))
            product.SetString("LogFolder", settled.c_str());
        SetLogFolder(ExpandPathMacros(product.GetString("LogFolder", "").c_str()).c_str());
    }
    // 10-11
    if (gSwitches.ltp) LowerPriority();
    if (StartupLogOn()) DebugLog("Setting reg path for combo history.\n");
    SetComboHistoryKey(HKEY_CURRENT_USER, gConfigKeyPath);

    // 12-13: pellwk.xml and its switches.
    SettingsXmlStatus xml = LoadSettingsXmlAtStart();
    if (xml != SettingsXmlLoaded && xml != SettingsXmlCreated) return kExitBadSettingsFile;

    // 14-16
    FormatMainTitle();
    int handedOver = HandOverToRunningInstance();
    if (handedOver >= 0) return handedOver;
    {
        CPWVersion version;
        if (StartupLogOn())
            DebugLog("\n\n##### Pellwick v%d.%d build %d running at %t #####\n", static_cast<int>(version.major),
                     static_cast<int>(version.minor), static_cast<int>(version.build));
    }

    // 17-18: common controls and Winsock.
    if (StartupLogOn()) DebugLog("%T WinMain: Checking for outdated comctl32.dll\n");
    if (IsComctl32Old()) {
        if (StartupLogOn()) DebugLog("%T WinMain: comctl32.dll is old.\n");
        OfferComctlUpdate();
        return kExitEnvironment;
    }
    if (!StartWinsockLogged()) {
        PWMessageBox(nullptr, "Could not initialize WINSOCK 1.1.  Exiting.", "Pellwick - Error", MB_OK);
        return kExitEnvironment;
    }

    // 19-23: timer lock, OLE, common controls, RichEdit, window classes, splash option.
    if (StartupLogOn()) DebugLog("%T WinMain: Creating Critical Section object.\n");
    g_TimerLock.Init();
    OleInitialize(nullptr);
    g_hInstance = instance;
    if (StartupLogOn()) DebugLog("%T WinMain: Initializing common controls.\n");
    INITCOMMONCONTROLSEX icc = {sizeof icc, 0x137F};
    InitCommonControlsEx(&icc);
    // The current folder was moved to the install path taken from the user's registry, so
    // a bare-name load could pick up a planted copy there: take the system one only.
    g_hRichEdit = LoadLibraryExA("RICHED20.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!g_hRichEdit) {
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("WinMain: RICHED20.DLL failed to load. Error #%d\n", err);
        if (StartupLogOn()) DebugLog("WinMain: RICHED20.DLL failed to load. Error #%d\n", err);
    } else if (StartupLogOn()) {
        DebugLog("WinMain: RICHED20.DLL loaded successfuly\n");
    }
    g_hAboutDlg = nullptr;
    if (StartupLogOn()) DebugLog("%T WinMain: Creating main window classes.\n");
    bool registered = RegisterMainWindowClasses(instance);
    {
        Registry product;
        if (product.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_READ)) SetNoSplash(product.GetDWORD("NoSplash", 0));
    }
    WireConfigLinks();
    WireArticleLinks();

    // 24-29: plug-ins, the main window, placement.
    LoadPlugins();
    if (StartupLogOn()) DebugLog("%T WinMain: Creating main window.\n");
    HWND main = registered ? CreateMainWindow(instance) : nullptr;
    if (!main) {
        // Without the window nothing could ever post the loop's WM_QUIT.
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("%T WinMain: the main window could not be created (error %d)\n", err);
        PWMessageBox(nullptr, "The main window could not be created.  Exiting.", "Pellwick - Error",
                     MB_OK | MB_ICONERROR);
        OnExitInstance();
        g_TimerLock.Delete();
        OleUninitialize();
        return kExitEnvironment;
    }
    g_hMainWnd = main;
    g_hMainMenu = GetMenu(main);
    g_hMainAccel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_MAINACCEL));
    g_hViewerAccel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_VIEWERACCEL));
    if (StartupLogOn()) DebugLog("%T WinMain: Restoring window position.\n");
    if (!RestoreWindowPosition(main)) CenterChildWindow(GetDesktopWindow(), main);
    if (StartupLogOn()) DebugLog("%T WinMain: Updating window.\n");
    UpdateWindow(main);
    if (gSwitches.sleep) {
        if (StartupLogOn()) DebugLog("%T WinMain: Starting in sleep mode.\n");
        GoToSleep(main);
    } else if (StartupLogOn()) {
        DebugLog("%T WinMain: Starting awake.\n");
    }
    OnToggleHangUpWhenFinished(main);
    OnToggleHangUpWhenFinished(main);

    // 30: the loop.
    if (StartupLogOn()) DebugLog("%T WinMain: Entering main message loop.\n");
    MSG msg = {};
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0 && got != -1) TranslateAndDispatch(&msg);

    // 31-37: shut-down (already run when Windows ended the session).
    if (!g_SessionEnded) OnExitInstance();
    if (StartupLogOn()) DebugLog("%T WinMain: Destroying critical section object.\n");
    g_TimerLock.Delete();
    gToolBar.DestroyImageLists();
    OleUninitialize();
    if (gSwitches.exitWindows) {
        if (!gSwitches.exitWindowsCommand.empty())
            RunExitCommand(gSwitches.exitWindowsCommand.c_str());
        else
            ExitWindowsAtEnd();
    }
    if (gSwitches.mlog) WriteMemoryStatistics();
    if (StartupLogOn()) {
        DebugLog("%T WinMain: Returning.\n");
        DebugLog("%T ------- Pellwick has closed successfully. ------\n\n");
    }
    int code = static_cast<int>(msg.wParam);
    if (code == 0) code = g_ExitCodeOnQuit;
    if (WorkerLeftRunning()) {
        // The static clean-up after this return would free what that thread still uses;
        // the saves are done, so the process ends here.
        ErrorLogPrintf("%T WinMain: the worker thread is still running: the process ends without its clean-up.\n");
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    }
    return code;
}
