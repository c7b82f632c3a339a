#pragma once
// The modeless About box: at most one, owned by the main window (g_hAboutDlg while open).
#include <windows.h>

#include <string>

// Activates the open box, or creates and shows it.
void ShowAboutBox(HWND mainWnd);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// "Version major.minor build N".
std::string AboutVersionLine();
