#pragma once
// The Search dialog that opens a new search session: group list, expressions, starting
// point and automatic options, kept as settings; and the command that runs it.
#include <windows.h>

#include <cstdint>
#include <string>

// "Open Search Session": closes the open sessions (after asking), runs the dialog and opens
// a session with its choices. Returns 0.
int OnNewSearch(HWND owner);
INT_PTR CALLBACK SearchDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// "StartFromVal" and "StartFromLastNewVal": 64-bit counts the settings loader hands over
// and the saver writes back.
void SetSearchStartValues(uint64_t startFrom, uint64_t startFromLastNew);
void GetSearchStartValues(uint64_t* startFrom, uint64_t* startFromLastNew);

// The tutorial page opened by "Watch".
extern const char* const kTutorialAddress;
