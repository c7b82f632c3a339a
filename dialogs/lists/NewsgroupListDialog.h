#pragma once
// "Refresh Newsgroups" (dialog 125): downloads the server's newsgroup list into
// "masterlist.txt" over a connection of its own, with a small log and a line counter, and
// closes itself once the list is stored. GUI thread only.
#include <windows.h>

#include <cstdint>

INT_PTR CALLBACK NewsgroupListDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The connection's end-of-job callback (value1: the dialog window).
void OnNewsgroupListDone(uintptr_t value1, uintptr_t value2);
// True while a download runs (its connection exists).
bool IsNewsgroupListRunning();
// Opens the dialog modally over the owner unless a download runs; its result, or 0 when
// nothing was opened.
INT_PTR OpenNewsgroupListDialog(HWND owner);
