#pragma once
// The Sound page (the sounds played at start and at exit) and the Privacy page (how
// decoded files and parts are destroyed) of the settings sheet.
#include <windows.h>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gSoundPage;
extern const SettingsPage gPrivacyPage;

void InitSoundPage(HWND page);
bool ApplySoundPage(HWND page);
// Both lists take every deletion method's name in table order; the first is chosen in
// the Attachments list.
void FillShredMethodCombos(HWND page);
void InitPrivacyPage(HWND page);
bool ApplyPrivacyPage(HWND page);
