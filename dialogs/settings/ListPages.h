#pragma once
// The Twits and Folders pages of the settings sheet: two lists kept in files of their own
// ("twits.txt", "folders.txt"), each edited whole in one multi-line field and taking
// effect as soon as the page is applied.
#include <windows.h>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gTwitsPage;
extern const SettingsPage gFoldersPage;

void InitTwitsPage(HWND page);
bool ApplyTwitsPage(HWND page);
void InitFoldersPage(HWND page);
bool ApplyFoldersPage(HWND page);
