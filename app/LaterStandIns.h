#pragma once
// Stand-ins for the parts of the program that later work builds: loading at start and
// shut-down, the main timer, job-finished handling, the status bar, tray icon and tips,
// the plug-in host, the update check, the dial-up library, the search sessions, the post
// editor and the repair tools. Each does the least the
// program shell needs to run and close cleanly; each is replaced, function by function,
// by its real implementation (delete it here when that lands).
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/viewers/ViewerLinks.h"

// ---- Loading at start and shut-down ----
// Starts the worker engine and registers the main window as a queue owner; ends the
// run with kExitNoEngine when the engine does not start. Clears g_Loading.
void OnLoadFiles(HWND mainWnd);
// Stops the engine, frees the RichEdit library and Winsock.
void OnExitInstance();
// Shuts Windows down (the "exitwindows" switch without a command): not built yet, so it
// only logs; a program shell under test must never end the machine's session.
void StandInExitWindows();
// The memory statistics of the "mlog" switch.
void StandInWriteMemoryStatistics();

// ---- Main timer and engine notifications ----
void OnMainTimer(HWND mainWnd, WPARAM wParam, LPARAM lParam);
LRESULT OnOwnerNotification(HWND mainWnd, WPARAM wParam, LPARAM lParam);

// ---- Status bar, tray icon, tips, menu help ----
// Creates g_hStatusBar (a plain status bar with its control id).
void InitStatusbar(HWND mainWnd);
// Places the status bar's parts and the news button.
void LayoutStatusBar(HWND mainWnd);
void OnTrayNotify(HWND mainWnd, WPARAM wParam, LPARAM lParam);
void TraySetTip(const char* text, UINT iconId);
void TrayDelete(UINT iconId);
void ShowTipOfTheDay(HWND mainWnd);
// True when it rebuilt the Plugins menu.
bool OnMenuSelect(HWND mainWnd, WPARAM wParam, LPARAM lParam);

// ---- Plug-in host (built: app/plugins/PluginManager.h) ----
#include "app/plugins/PluginManager.h"

// ---- Update check ----
void UPInit(HWND mainWnd);
void UPCleanup();
void OnUPDNS(HWND mainWnd, WPARAM wParam, LPARAM lParam);
void UPOnSocketEvent(HWND mainWnd, WPARAM wParam, LPARAM lParam);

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
// Opens a file in a new search session; 0, or -3 without a path.
int RunList(HWND mainWnd, const char* path);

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
