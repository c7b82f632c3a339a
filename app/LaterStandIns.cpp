#include "app/LaterStandIns.h"

#include <commctrl.h>
#include <winsock2.h>

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "engine/ArticleHandOver.h"
#include "engine/CPW.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/SearchStringList.h"
#include "foundation/PWThread.h"
#include "foundation/settings/SwitchTable.h"

namespace {
std::string gDrPartwellLogFolder;
std::string gViDevoLogFolder;
} // namespace

void OnLoadFiles(HWND mainWnd)
{
    gTwitList.SetFileName(Paths::AppendPath(ExpandPathMacros(GetTwitsFolder()), "twits.txt"));
    gTwitList.Load();
    AddPluginMenu(mainWnd);
    StartPlugins(mainWnd);
    if (!g_PWThread) {
        InstallEngineFactory();
        g_PWThread = new PWThread();
        if (!g_PWThread->Start() || !g_PWThread->m_pEngine) {
            ErrorLogPrintf("%T: OnLoadFiles: the worker engine could not be started\n");
            g_PWThread->Stop();
            delete g_PWThread;
            g_PWThread = nullptr;
            g_ExitCodeOnQuit = kExitNoEngine;
            PostQuitMessage(0);
            g_Loading = 0;
            return;
        }
        g_PW = g_PWThread->m_pEngine;
        g_PW->GetQueue()->AddOwner(PostRecord(mainWnd, PW_OWNERNOTIFICATION));
        PublishArticleEngine(g_PW);
    }
    InstallViewerLinks(mainWnd);
    g_Loading = 0;
}

void OnExitInstance()
{
    // The plug-ins are told first, while everything they may use still runs.
    ExitPlugins();
    // Complete sets no longer go to a queue that is about to stop.
    PublishArticleEngine(nullptr);
    if (g_PWThread) {
        g_PWThread->Stop();
        delete g_PWThread;
        g_PWThread = nullptr;
    }
    g_PW = nullptr;
    gTwitList.Save();
    if (g_hRichEdit) {
        FreeLibrary(g_hRichEdit);
        g_hRichEdit = nullptr;
    }
    WSACleanup();
}

void StandInExitWindows()
{
    if (g_LogOn || g_DLogOn) DebugLog("%T WinMain: ExitWindows is not available in this build.\n");
}

void StandInWriteMemoryStatistics() {}

void OnMainTimer(HWND, WPARAM, LPARAM)
{
    if (g_Loading || g_Closing) return;
    ++g_TickCount;
    TickAllSessions();
    CPWNNTP::OnTickAll();
}

LRESULT OnOwnerNotification(HWND, WPARAM wParam, LPARAM lParam)
{
    // A finished-job notice holds a reference of its own to the job: released here, once,
    // or every finished job would stay in memory for good.
    if (wParam == PW_JOBFINISHED && lParam) reinterpret_cast<Job*>(lParam)->Release();
    return 0;
}

void InitStatusbar(HWND mainWnd)
{
    g_hStatusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                   mainWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUSBAR)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(mainWnd, GWLP_HINSTANCE)), nullptr);
}

void LayoutStatusBar(HWND) {}
void OnTrayNotify(HWND, WPARAM, LPARAM) {}
void TraySetTip(const char*, UINT) {}
void TrayDelete(UINT) {}
void ShowTipOfTheDay(HWND) {}
bool OnMenuSelect(HWND mainWnd, WPARAM wParam, LPARAM lParam) { return RebuildPluginMenu(mainWnd, wParam, lParam); }


void UPInit(HWND) {}
void UPCleanup() {}
void OnUPDNS(HWND, WPARAM, LPARAM) {}
void UPOnSocketEvent(HWND, WPARAM, LPARAM) {}

void RasLoadDLL() {}
void RasSetNotifyTarget(HWND, UINT) {}
void RasSetNotifyWindow(HWND, int) {}
void OnDialAll(WPARAM, LPARAM) {}

void SetDrPartwellLogFolder(const std::string& folder) { gDrPartwellLogFolder = folder; }
void SetViDevoLogFolder(const std::string& folder) { gViDevoLogFolder = folder; }
const std::string& GetDrPartwellLogFolder() { return gDrPartwellLogFolder; }

int SearchSessionCount() { return GetSessionCount(); }
void DeleteAllSearchSessions() { DeleteAllSessions(); }

void SendToAllSessionWindows(UINT msg, WPARAM wParam, LPARAM lParam, bool post)
{
    if (post) {
        PostToAllSessions(msg, wParam, lParam);
        return;
    }
    for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i) {
        CSearchSession* s = g_SearchSessions.GetAt(i);
        if (s->GetSearchPage())
            SendMessageA(s->GetSearchPage(), msg, wParam, lParam);
        if (s->GetQueuePage())
            SendMessageA(s->GetQueuePage(), msg, wParam, lParam);
    }
}

void LayoutSessionWindows(HWND) { FitAllSessions(); }

int RunList(HWND, const char* path)
{
    if (!path) {
        ErrorLog("%T: RunList(): No filename provided", "RunList()");
        return -3;
    }
    return 0;
}

HWND SplashWindow() { return nullptr; }

void StandInShowArticle(const char* path, uint32_t)
{
    ErrorLogPrintf("%T: The article window is not available in this build: the article stays in \"%s\".\n",
                   path ? path : "");
}

bool StandInOfferToPlugins(const char* decodedPath, const char* poster, const char* articlePath)
{
    return PluginsOnViewFile(decodedPath, poster, articlePath);
}
void StandInShowPicture(const char*, const char*, uint32_t) {}
