#pragma once
// Every message box that core code shows goes through PWMessageBox, so a test (or any
// host without a desktop) can replace the dialog with its own handler.
#include <windows.h>

using PWMessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);

// Shows the box through the installed hook, or MessageBoxA when none is installed.
// Returns what the hook or MessageBoxA returns (IDOK, IDYES, ...).
int PWMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Installs a hook (null restores the real message box); returns the previous one.
PWMessageBoxHook SetMessageBoxHook(PWMessageBoxHook hook);
