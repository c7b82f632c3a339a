#pragma once
// The Update page (what the web update and news check may fetch and report) and the
// Logging page (the log options, and the live log switches they turn on) of the settings
// sheet.
#include <windows.h>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gUpdatePage;
extern const SettingsPage gLoggingPage;

void InitUpdatePage(HWND page);
bool ApplyUpdatePage(HWND page);
// Enables or disables every option of the Update page but "Do not retrieve any information."
void EnableUpdateControls(HWND page, bool enable);
void InitLoggingPage(HWND page);
bool ApplyLoggingPage(HWND page);
// The live switches after the logging settings were applied.
void ApplyLiveLogSwitches();
