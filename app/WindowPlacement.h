#pragma once
// The main window's placement in the registry: "winshow", "wintop", "winleft",
// "winright", "winbottom" under the product key.
#include <windows.h>

// A stored rectangle is used only when it is a real rectangle and overlaps the work area.
bool IsStoredPlacementValid(const RECT& stored, const RECT& workArea);
void SaveWindowPosition();
// Places and (unless asleep) shows the window; false when the product key did not open.
bool RestoreWindowPosition(HWND mainWnd);
