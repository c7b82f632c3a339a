#pragma once
// The Dialer page of the settings sheet, and the dial controls it shares with the set-up
// wizard's connection page: the dial option (three radio buttons), the phone-book entry,
// the dial-up user name and password.
#include <windows.h>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gDialerPage;

void InitDialerPage(HWND page);
bool ApplyDialerPage(HWND page);
// The phone-book list, the user name and password fields and their labels.
void EnableDialerControls(HWND page, bool enable);

// Shared with the wizard: fills the dial option, the phone-book list (selecting the stored
// entry), the dial user name and password; stores them back (no SaveConfig).
void FillDialControls(HWND page);
void StoreDialControls(HWND page);
// The radio buttons' command: 1065 and 1066 disable the dial controls, 1067 enables
// them. True when the id was one of them.
bool OnDialOptionClicked(HWND page, int id);
