#pragma once
// The main window's commands (menu, accelerators, toolbar, status-bar button). The
// command table of resource.h names each one's help text and handler; this carries them
// out. GUI thread.
#include <windows.h>

#include <cstdint>
#include <string>

// True for a command of the main window's table (answered with 0 by the window).
bool IsMainCommand(UINT commandId);
// Carries the command out.
void RunMainCommand(HWND mainWnd, UINT commandId);
// The handler the table names for the command, by name ("" for none).
const char* MainCommandHandlerName(UINT commandId);
// Told of every command RunMainCommand carries out, before its handler runs (tests).
using MainCommandObserver = void (*)(UINT commandId, const char* handlerName);
extern MainCommandObserver g_MainCommandObserver;

// Flips "HangupAfterSearch" and sets the check mark of its menu item to match.
void OnToggleHangUpWhenFinished(HWND mainWnd);
// Switches the toolbar between large and small buttons and stores the choice.
void OnResizeToolbar(HWND mainWnd);
// Stop (toolbar, menu, Esc, tray): every session stops; asleep with "SchedLoop" on, the
// program wakes first.
void OnStopButton(HWND mainWnd);
// Flips "FilterIncompletes" and says which way it went.
void OnToggleIncompletes(HWND mainWnd);

// The maker's web site host and support address: settings of the run, with built-in
// defaults (tests point them elsewhere).
void SetMakerWebHost(const std::string& host);
const std::string& GetMakerWebHost();
void SetSupportAddress(const std::string& address);
const std::string& GetSupportAddress();
// "https://<host>/<path>" for a maker page command; "" for any other command.
std::string MakerPageUrl(UINT commandId);
// The support mail address with the subject "Pellwick: major.minor.build" (spaces as
// "%20", "%20Beta" added for a beta).
std::string EmailSupportUrl(const std::string& address, const std::string& version, bool beta);

// The newsgroup-list download and its end-of-job callback: dialogs/lists/NewsgroupListDialog.
