#pragma once
// The main window's chrome: the status bar with its news button, the menu help, and the
// notification-area (tray) icon with its popup menu. GUI thread.
#include <windows.h>

// The tray menu while it is open, else null.
extern HMENU g_hTrayMenu;

// Creates g_hStatusBar (two parts, subclassed so the news button's clicks reach the main
// window) and g_hNewsButton, and hands the button to the update check.
void CreateStatusBar(HWND mainWnd);
// Places the status bar's parts and the news button (every WM_SIZE but a minimize).
void LayoutStatusBar(HWND mainWnd);
// WM_MENUSELECT: the highlighted item's help text in status part 0.
void ShowMenuHelp(HWND mainWnd, WPARAM wParam, LPARAM lParam);

void TrayAdd(HWND window, UINT id, UINT callbackMessage, HICON icon, const char* tip);
void TrayDelete(HWND window, UINT id);
void TraySetTip(HWND window, UINT id, const char* text);
// The same for the main window's own icon.
void TrayDelete(UINT id);
void TraySetTip(const char* text, UINT id);

// The handler of the tray icon's callback message (WM_USER+5).
void OnTrayNotify(HWND mainWnd, WPARAM wParam, LPARAM lParam);
void ShowTrayMenu(HWND mainWnd);
// Tests choose a tray-menu item instead of tracking the menu: given the open menu, the
// chooser returns the item's id (0 = cancelled). Null: the menu is tracked.
using TrayMenuChooser = UINT (*)(HMENU menu);
extern TrayMenuChooser g_TrayMenuChooser;
