#pragma once
// What the main window does while it is being created: settings, dial-up wiring, the
// update check, status bar, toolbar, the session container, then the data files.
#include <windows.h>

void InitMain(HWND mainWnd);
// Deletes the start-menu shortcuts of the program's former name.
void RemoveOldShortcuts();
