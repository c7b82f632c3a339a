#pragma once
// The Newsgroups page (how the newsgroup list is fetched, the header cache) and the Files
// page (output and parts folders, clean-up, the overwrite rule, decoding options) of the
// settings sheet.
#include <windows.h>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gNewsgroupsPage;
extern const SettingsPage gFilesPage;

void InitNewsgroupsPage(HWND page);
bool ApplyNewsgroupsPage(HWND page);
void InitFilesPage(HWND page);
bool ApplyFilesPage(HWND page);
