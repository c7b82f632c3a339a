#pragma once
// Stand-ins for the parts of the program that later work builds: the status bar, tray icon and tips,
// the plug-in host, the update check, the dial-up library, the search sessions, the post
// editor and the repair tools. Each does the least the
// program shell needs to run and close cleanly; each is replaced, function by function,
// by its real implementation (delete it here when that lands).
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/MainChrome.h"
#include "app/SessionOpen.h"
#include "app/TipOfTheDay.h"
#include "app/MainRoad.h"
#include "app/viewers/ViewerLinks.h"

// Loading at start, the main timer, job-finished handling and shut-down: MainRoad.h.

// ---- Status bar, tray icon, tips, menu help (MainChrome.h, TipOfTheDay.h) ----
// Creates the status bar and its news button.
void InitStatusbar(HWND mainWnd);
// The menu help; true when it rebuilt the Plugins menu.
bool OnMenuSelect(HWND mainWnd, WPARAM wParam, LPARAM lParam);

// ---- Plug-in host (built: app/plugins/PluginManager.h) ----
#include "app/plugins/PluginManager.h"

// ---- Update check (built: dialogs/update/UpdateCheck.h) ----
#include "dialogs/update/UpdateCheck.h"

// ---- Dial-up ----
void RasLoadDLL();
void RasSetNotifyTarget(HWND window, UINT message);
void RasSetNotifyWindow(HWND statusBar, int part);
// A dial-up event for every connection that is dialling.
void OnDialAll(WPARAM state, LPARAM error);

// ---- Repair tools ----
void SetDrPartwellLogFolder(const std::string& folder);
void SetViDevoLogFolder(const std::string& folder);
const std::string& GetDrPartwellLogFolder();

// ---- Search sessions (the sessions themselves are in SearchSession.h) ----
int SearchSessionCount();
void DeleteAllSearchSessions();
// Sends (WM_SIZING) or posts (commands) a message to every session's search window and,
// when sent, to its queue window.
void SendToAllSessionWindows(UINT msg, WPARAM wParam, LPARAM lParam, bool post);
void LayoutSessionWindows(HWND container);

// ---- Splash ----
HWND SplashWindow();

// ---- Article hand-over ----
// The article window: until it is built the part is not shown; it stays where it was
// stored (nothing destroys it) and the error log says so.
void StandInShowArticle(const char* path, uint32_t deleteMethod);
// The plug-ins' OnViewFile for a MIME article decoded at once (the poster in the middle).
bool StandInOfferToPlugins(const char* decodedPath, const char* poster, const char* articlePath);
// The picture viewer: until it is built the decoded file is not shown; it stays.
void StandInShowPicture(const char* path, const char* poster, uint32_t deleteMethod);
