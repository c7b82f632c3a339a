#pragma once
// The GUI page of the settings sheet (window and behaviour options, the session font
// size) and the ".nzb" file association its button sets.
#include <windows.h>

#include <string>

#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gGuiPage;

void InitGUIPage(HWND page);
bool ApplyGUIPage(HWND page);

// Where the association is written: the per-user classes key under HKEY_CURRENT_USER
// (HKEY_CLASSES_ROOT shows it merged; a normal user cannot write the machine's).
extern const char* gFileClassesKeyPath;   // "Software\Classes"

// Makes the program the ".nzb" handler of the current user; a refusal by the registry
// is shown in a box over owner. True when every key was written.
bool RegisterNZBFileType(HWND owner);
// True for a program path the .nzb open command may name: absolute (a drive or a UNC
// share) and without a double quote or a percent sign.
bool IsSafeProgramPath(const std::string& path);
