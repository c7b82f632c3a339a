#pragma once
// The main window's commands (menu, accelerators, toolbar, status-bar button). The
// command table of resource.h lists them; this carries them out.
#include <windows.h>

// True for a command of the main window's table (answered with 0 by the window).
bool IsMainCommand(UINT commandId);
// Carries the command out.
void RunMainCommand(HWND mainWnd, UINT commandId);

// Flips "HangupAfterSearch" and sets the check mark of its menu item to match.
void OnToggleHangUpWhenFinished(HWND mainWnd);
// Switches the toolbar between large and small buttons and stores the choice.
void OnResizeToolbar(HWND mainWnd);
