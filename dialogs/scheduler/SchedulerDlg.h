#pragma once
// The Schedule Editor (dialog 149): edits the schedule in memory; Save writes "pellwk.sch",
// Cancel reads it again. GUI thread only.
#include <windows.h>

#include <string>

#include "headers/ScheduleEvent.h"

// Opens the editor modally over owner (the main window's schedule commands and toolbar
// button). Loads the schedule first when none is loaded. Returns IDOK or IDCANCEL.
INT_PTR ShowScheduleEditor(HWND owner);

INT_PTR CALLBACK SchedulerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The event the editor shows (null when the schedule is empty or no editor is open).
extern ScheduleEvent* g_CurrentScheduleEvent;

void FillScheduleList(HWND listView, const ScheduleEventList* schedule);
void ShowScheduleEvent(HWND dialog, ScheduleEvent* event);
// The editor's fields into event. False, with the field's box shown and nothing stored, when a
// number field holds a text it refuses (no number, or one outside the field's range).
bool ReadScheduleEventControls(HWND dialog, ScheduleEvent* event);

// The texts of a row: "Time", "Type".
std::string ScheduleRowTime(const ScheduleEvent& event);
const char* ScheduleTypeText(uint32_t type);
// The editor's tooltip of a control; null when it has none.
const char* ScheduleToolTipText(int controlId);
