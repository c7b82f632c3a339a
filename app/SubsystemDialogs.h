#pragma once
// The main window's doors into the dialogs and tools that live with other work: the
// settings sheet, the newsgroup list, the group-list editor, the scheduler, the history,
// the post editor and the update check. Each command of the main window that opens one
// goes through an entry point here, so there is one place that knows which of them is
// real yet. GUI thread.
#include <windows.h>

#include <string>
#include <vector>

// When set, every entry point only records its name (see SubsystemDialogCalls) and opens
// nothing: window tests post every command without a dialog blocking them.
extern bool g_SubsystemDialogsRecordOnly;
// The names of the entry points called since the last ClearSubsystemDialogCalls.
const std::vector<std::string>& SubsystemDialogCalls();
void ClearSubsystemDialogCalls();

// The settings property sheet (toolbar 224, 40009).
void OpenSettingsSheet(HWND mainWnd);
// The newsgroup-list dialog (225, 40011); nothing while a list download runs.
void OpenNewsgroupList(HWND mainWnd);
bool IsNewsgroupListDownloadRunning();
// The group-list editor: on a new "Untitled.lst" or with its open-a-list step first.
void OpenGroupListEditor(HWND mainWnd, bool newList);
// The scheduler dialog (227, 40006, 40016).
void OpenSchedulerDialog(HWND mainWnd);
// The downloaded-file history dialog (40025).
void OpenHistory(HWND mainWnd);
// A new post in the post editor (40100).
void OpenNewPost(HWND mainWnd, const std::string& currentGroup);
// The page the update check announced (status-bar button 1154).
void OpenUpdatePage(HWND mainWnd);
// The version box (40029).
void ShowVersionBox(HWND mainWnd);
// The NZB web search dialog (the main window's web-search command).
void OpenNzbWebSearch(HWND mainWnd);
// A forced update check (40056).
void ForceUpdateCheck(HWND mainWnd);
// Whether the running build is a beta (the update check knows).
bool IsBetaBuild();
// Hands the news button to the update check, which owns its text and visibility.
void HandNewsButtonToUpdateCheck(HWND button);
