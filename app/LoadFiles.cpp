// Loading at start: the data files, the tray icon, the plug-ins, the command line's
// session and the worker engine, in the order the rest of the program relies on.
#include "app/MainRoad.h"

#include <mmsystem.h>

#include <cstdlib>
#include <ctime>

#include "app/AppGlobals.h"
#include "app/LaterStandIns.h"
#include "app/MainRoadLinks.h"
#include "app/MainWindow.h"
#include "app/PWToolBar.h"
#include "app/res/resource.h"
#include "app/viewers/ViewerLinks.h"
#include "connections/TransferSettings.h"
#include "decode/DecoderBase.h"
#include "engine/ArticleHandOver.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/RegistryToXml.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"

bool g_DataFilesLoaded = false;
FILETIME g_LastUpdateCheck = {0, 0};

namespace {

bool LoadLogOn() { return g_LogOn || g_DLogOn; }

std::string SettingFolder(const char* name, const char* def)
{
    return gSettings.GetPath(name, def, true);
}

// The decode jobs the hand-over queues for the main window; the count the closing
// question shows.
void RememberMainDecodeJob(JobDecode* job) { ListMainDecodeJob(job); }

void PlayStartupSound()
{
    if (LoadLogOn()) DebugLog("%T OnCreate: Playing startup sound\n");
    char windows[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n > MAX_PATH) {
        ErrorLogLastError("GetWindowsDirectory failed.", "OnCreate()");
        if (LoadLogOn()) DebugLog("%T OnCreate: GetWindowsDirectory() failed.\n");
        return;
    }
    if (LoadLogOn()) DebugLog("%T OnCreate: Startup sound folder.\n");
    std::string file = windows;
    if (file.back() != '\\' && file.back() != '/') file += '\\';
    if (LoadLogOn()) DebugLog("%T OnCreate: Creating startup sound filename.\n");
    file += "media\\Utopia Asterisk.wav";
    std::string own = ExpandPathMacros(NullToEmpty(GetSoundOpen()));
    const std::string& played = own.empty() ? file : own;
    gMainRoadLinks.playSound(played.c_str(), SND_ASYNC | SND_NODEFAULT | SND_FILENAME);
    if (LoadLogOn()) DebugLog("%T OnCreate: Played %s \n", played.c_str());
}

// The update check runs now when no dial-up stands in its way: a connection is up, the
// dial-up library is missing, or dialling is off.
bool DialAllowsUpdateCheck()
{
    return gMainRoadLinks.dialConnected() || !gMainRoadLinks.dialLibraryLoaded() || GetDialOption() == 0;
}

// The settings file the engine reads its server list from: the one start-up loaded.
std::string EngineSettingsPath(CPW* engine)
{
    std::string loaded = gSettingsXml.GetFullPath();
    if (!loaded.empty()) return loaded;
    return Paths::AppendPath(engine->GetSettings()->GetPath("XMLFolder", "$(MyDocuments)Pellwick", true),
                             kSettingsXmlFileName);
}

void StartEngine(HWND mainWnd)
{
    if (LoadLogOn()) DebugLog("%T OnLoadFiles: Allocating PW thread object\n");
    InstallEngineFactory();
    g_PWThread = new (std::nothrow) PWThread();
    if (!g_PWThread) {
        if (LoadLogOn()) DebugLog("%T OnLoadFiles: Failed to allocate PW thread object\n");
        return;
    }
    if (LoadLogOn()) DebugLog("%T OnLoadFiles: Creating PW thread.\n");
    if (!g_PWThread->Start()) {
        if (LoadLogOn()) DebugLog("%T OnLoadFiles: Failed to create PW thread.\n");
        return;
    }
    if (LoadLogOn()) DebugLog("%T OnLoadFiles: Getting PW object.\n");
    g_PW = g_PWThread->m_pEngine;
    if (!g_PW) {
        if (LoadLogOn()) DebugLog("%T OnLoadFiles: Failed to get PW object.\n");
        ErrorLogPrintf("%T OnLoadFiles: Failed to get PW object.\n");
        g_ExitCodeOnQuit = kExitNoEngine;
        PostQuitMessage(0);
    }
    if (g_PWThread->m_hThread != INVALID_HANDLE_VALUE)
        SetThreadPriority(g_PWThread->m_hThread,
                          gSwitches.decodeSlow ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL);
    if (!g_PW) return;

    {
        CriticalSectionLock hold(gSettingsLock);
        g_PW->GetSettings()->SetParent(&gSettings);
    }
    // The one synchronous call into the worker: its server list is there before any
    // session can ask for a connection.
    std::string path = EngineSettingsPath(g_PW);
    SendMessageA(g_PW->GetHwnd(), PW_ENGINE_LOADSETTINGS, 0, reinterpret_cast<LPARAM>(path.c_str()));
    if (LoadLogOn())
        DebugLog("%T OnLoadFiles: Registering owner handle %d, message %d\n",
                 static_cast<int>(reinterpret_cast<INT_PTR>(mainWnd)), PW_OWNERNOTIFICATION);
    g_PW->GetQueue()->AddOwner(PostRecord(mainWnd, PW_OWNERNOTIFICATION));
    PublishArticleEngine(g_PW);
}

} // namespace

bool OnLoadFiles(HWND mainWnd)
{
    if (LoadLogOn()) DebugLog("%T Begin: PW_LOADFILES\n");
    // The decoders, the joiner and the name checker read gSettings directly: they have no
    // stores of their own to attach here.
    if (LoadLogOn()) DebugLog("%T OnCreate: InitHistoryList()\n");
    SetHistoryFilePath(Paths::AppendPath(SettingFolder("HistoryFolder", "$(MyDocuments)Pellwick"), "pellwk.hst"));
    InitHistoryList();

    if (LoadLogOn()) DebugLog("%T OnCreate: InitScheduler()\n");
    gMainRoadLinks.loadSchedule();

    if (LoadLogOn()) DebugLog("%T OnCreate: Loading message-Id index list\n");
    gMsgIdManager.SetFolder(SettingFolder("MessageIdFolder", "$(MyDocuments)Pellwick").c_str());
    gMsgIdManager.SetFileName("pellwk.mdx");
    gMsgIdManager.Read();

    if (LoadLogOn()) DebugLog("%T OnCreate: Loading twit filter rules\n");
    gMainRoadLinks.loadTwitRules();
    g_DataFilesLoaded = true;

    srand(static_cast<unsigned>(time(nullptr)));

    if (LoadLogOn()) DebugLog("%T OnCreate: Destroying splash screen.\n");
    if (HWND splash = SplashWindow()) DestroyWindow(splash);

    if (!gSwitches.sleep && !gSwitches.quiet && GetSoundOption()) PlayStartupSound();

    if (!gSwitches.noTray) {
        if (LoadLogOn()) DebugLog("%T OnCreate: Adding tray icon.\n");
        gMainRoadLinks.trayAdd(mainWnd, IDI_TRAY, WM_USER + 5, IDI_TRAY, "Pellwick");
    }

    if (LoadLogOn()) DebugLog("%T OnCreate: Creating viewer.\n");
    InstallViewerLinks(mainWnd);

    if (LoadLogOn()) DebugLog("%T OnCreate: Getting news server.\n");
    if (!*NullToEmpty(GetNewsServer())) gMainRoadLinks.runWizard(mainWnd);
    RegistryToXml();
    // The engine publishes the server list every connection checks first (TLS or not):
    // it starts before anything below can connect (a list named on the command line, the
    // plugins' start).
    if (!g_PWThread) StartEngine(mainWnd);

    if (!g_Sleeping && gToolBar.GetHwnd()) SetFocus(gToolBar.GetHwnd());

    if (GetByteLogOption()) {
        if (LoadLogOn()) DebugLog("%T OnCreate: Loading byte counts.\n");
        LoadTotals();
    }

    g_Loading = 0;

    if (LoadLogOn()) DebugLog("%T OnCreate: Adding plugin menu if nexessary.\n");
    if (gMainRoadLinks.pluginCount() > 0) gMainRoadLinks.addPluginMenu(mainWnd);

    if (LoadLogOn()) DebugLog("%T: Calling OnStart plugin function.\n");
    gMainRoadLinks.pluginsOnStart(mainWnd);

    if (g_HaveFileArgument) {
        if (LoadLogOn())
            DebugLog("%T Note: Running list \"%s\" because .lst name found on command line\n", g_FileArgument);
        RunList(mainWnd, g_FileArgument);
    }

    if (LoadLogOn()) DebugLog("%T OnCreate: Handling dialer.\n");
    if (DialAllowsUpdateCheck()) {
        if (LoadLogOn()) DebugLog("%T OnCreate: RAS is connected.  Checking for new version.\n");
        gMainRoadLinks.now(&g_LastUpdateCheck);
        gMainRoadLinks.startUpdateCheck(mainWnd, false);
    }

    g_DecodeJobQueued = RememberMainDecodeJob;

    gDecodeDoneCallback = AutoUnrarCallback;

    PostMessageA(mainWnd, PW_SHOWTIPS, 0, 0);
    if (LoadLogOn()) DebugLog("%T End: PW_LOADFILES\n");
    return true;
}
