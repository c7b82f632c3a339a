#pragma once
// The Launcher page of the settings sheet: the launch rules in a virtual list, edited in
// place (Create, Properties, Delete, the four moves and dragging), so each change acts at
// once; Apply saves them with the rest of the settings. GUI thread.
#include <windows.h>
#include <commctrl.h>

#include "dialogs/gui/ListViewHelper.h"
#include "dialogs/settings/LaunchRuleMoves.h"
#include "dialogs/settings/SettingsSheet.h"

extern const SettingsPage gLauncherPage;
// Serves the drag of the rule list's rows.
extern ListViewHelper g_LaunchListHelper;

void InitLauncherList(HWND page);
// Answers the list's request for a row's text.
void OnLauncherGetDispInfo(NMHDR* request);
void LayoutLauncherPage(HWND page, int width, int height);
void NewLaunchRule(HWND page);
void EditSelectedLaunchRule(HWND page);
void DeleteSelectedLaunchRules(HWND page);
void MoveLaunchRules(HWND page, LaunchRuleMove kind);
inline void MoveLaunchRulesToTop(HWND page) { MoveLaunchRules(page, LaunchRuleMove::ToTop); }
inline void MoveLaunchRulesUp(HWND page) { MoveLaunchRules(page, LaunchRuleMove::Up); }
inline void MoveLaunchRulesDown(HWND page) { MoveLaunchRules(page, LaunchRuleMove::Down); }
inline void MoveLaunchRulesToBottom(HWND page) { MoveLaunchRules(page, LaunchRuleMove::ToBottom); }
// Puts the selected rules before the row (the end of a drag over it).
void DropLaunchRules(HWND page, int targetRow);
// The list's popup menu, in its order; the caller destroys it.
HMENU CreateLauncherMenu();
// Opens the popup at the screen position and runs the chosen command.
void LauncherContextMenu(HWND page, POINT screen);
// Runs one of the popup's commands; false for another id.
bool RunLauncherCommand(HWND page, int commandId);
