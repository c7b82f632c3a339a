#include "app/LaterStandIns.h"

#include <commctrl.h>
#include <winsock2.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/AppGlobals.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "engine/CPW.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/settings/SwitchTable.h"

namespace {
std::string gDrPartwellLogFolder;
std::string gViDevoLogFolder;
std::map<HWND, std::string> gPostEditors;
} // namespace

void OnLoadFiles(HWND mainWnd)
{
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
    }
    InstallViewerLinks(mainWnd);
    g_Loading = 0;
}

void OnExitInstance()
{
    if (g_PWThread) {
        g_PWThread->Stop();
        delete g_PWThread;
        g_PWThread = nullptr;
    }
    g_PW = nullptr;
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
bool OnMenuSelect(HWND, WPARAM, LPARAM) { return false; }

int LoadPluginFolder(const char*) { return 0; }
bool CallPluginOnSettings(UINT) { return false; }
LRESULT OnPluginMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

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

int SearchSessionCount() { return 0; }
void DeleteAllSearchSessions() {}
bool IsSessionDialogMessage(MSG*) { return false; }
void SendToAllSessionWindows(UINT, WPARAM, LPARAM, bool) {}
void LayoutSessionWindows(HWND) {}

int RunList(HWND, const char* path)
{
    if (!path) {
        ErrorLog("%T: RunList(): No filename provided", "RunList()");
        return -3;
    }
    return 0;
}

bool LoadNZBIntoSessions(const char*) { return false; }

void AddPostEditorWindow(HWND editor, const std::string& from) { gPostEditors[editor] = from; }
void RemovePostEditorWindow(HWND editor) { gPostEditors.erase(editor); }
bool IsPostEditorWindow(HWND window) { return window && gPostEditors.count(window) != 0; }

std::string PostEditorFrom(HWND editor)
{
    auto it = gPostEditors.find(editor);
    return it == gPostEditors.end() ? std::string() : it->second;
}

void CloseAllPostEditors()
{
    std::vector<HWND> editors;
    for (const auto& e : gPostEditors) editors.push_back(e.first);
    gPostEditors.clear();
    for (HWND editor : editors)
        if (IsWindow(editor)) DestroyWindow(editor);
}

bool IsPostEditorMessage(MSG*) { return false; }
HWND SplashWindow() { return nullptr; }
