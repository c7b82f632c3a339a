#pragma once
// The Header Filter and Search Strings pages of the settings sheet: the download filters
// and the program-wide search and filter expressions. The two share the setting "EDSF",
// a bit set in which a set bit switches one expression off; each page rewrites only its
// own bits. Both check their expressions when the user leaves them, and both recompile
// the program-wide expressions on Apply so that new values act at once.
#include <windows.h>

#include <cstdint>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gHeaderFilterPage;
extern const SettingsPage gSearchStringsPage;

// The EDSF bits each page owns.
const uint32_t kHeaderFilterEdsfBits = 0x100;
const uint32_t kSearchStringsEdsfBits = 0x2FF;

// One switch of the Search Strings page: its bit and its check box (checked = bit clear).
struct EdsfSwitch {
    uint32_t bit;
    int controlId;
};
extern const EdsfSwitch kSearchStringsSwitches[9];

// The new "EDSF" after Apply: old keeps every bit the page does not own.
uint32_t HeaderFilterEdsf(uint32_t old, bool headerFilterOn);
// enabledBits: the page's bits whose boxes are checked.
uint32_t SearchStringsEdsf(uint32_t old, uint32_t enabledBits);

void InitHeaderFilterPage(HWND page);
bool ApplyHeaderFilterPage(HWND page);
void InitSearchStringsPage(HWND page);
bool ApplySearchStringsPage(HWND page);
