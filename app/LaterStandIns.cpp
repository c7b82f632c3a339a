/*
 * Gives the program shell a set of free functions, several of which pass straight on to the status
 * bar, plug-in and session code. The dial-up functions, the layout-free splash call and the
 * picture hand-over do nothing, so their callers carry on as if there were nothing to handle. Two
 * log folder strings are the only state held here, and they stay empty until a setter runs.
 */
#include "app/LaterStandIns.h"

#include <commctrl.h>
#include <winsock2.h>

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/MainChrome.h"
#include "app/MainWindow.h"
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

void InitStatusbar(HWND mainWnd) { CreateStatusBar(mainWnd); }

bool OnMenuSelect(HWND mainWnd, WPARAM wParam, LPARAM lParam)
{
    // Returns nothing, so the result for the caller comes from the plug-in menu rebuild alone.
    ShowMenuHelp(mainWnd, wParam, lParam);
    return RebuildPluginMenu(mainWnd, wParam, lParam);
}

void RasLoadDLL() {}
void RasSetNotifyTarget(HWND, UINT) {}
void RasSetNotifyWindow(HWND, int) {}
void OnDialAll(WPARAM, LPARAM) {}

void SetDrPartwellLogFolder(const std::string& folder) { gDrPartwellLogFolder = folder; }
void SetViDevoLogFolder(const std::string& folder) { gViDevoLogFolder = folder; }
// Hands out a reference to the stored string itself: a later SetDrPartwellLogFolder changes what a
// holder of it sees.
const std::string& GetDrPartwellLogFolder() { return gDrPartwellLogFolder; }

int SearchSessionCount() { return GetSessionCount(); }
void DeleteAllSearchSessions() { DeleteAllSessions(); }

void SendToAllSessionWindows(UINT msg, WPARAM wParam, LPARAM lParam, bool post)
{
    if (post) {
        PostToAllSessions(msg, wParam, lParam);
        return;
    }
    // SendMessageA returns only after the window has handled the message, so a pointer in lParam,
    // such as the WM_SIZING rectangle, stays valid throughout. With three sessions the order is 2,
    // 1, 0.
    for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i) {
        CSearchSession* s = g_SearchSessions.GetAt(i);
        if (s->GetSearchPage())
            SendMessageA(s->GetSearchPage(), msg, wParam, lParam);
        if (s->GetQueuePage())
            SendMessageA(s->GetQueuePage(), msg, wParam, lParam);
    }
}

void LayoutSessionWindows(HWND) { FitAllSessions(); }

// Null makes OnLoadFiles skip its DestroyWindow call.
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
