#pragma once
// The program's schedule: one list of events from start-up to exit, stored in "pellwk.sch"
// in the schedule folder. The record format and the due test are in headers/ScheduleEvent;
// this is the file, the settings and the clock around them. GUI thread only.
#include <string>

#include "foundation/DataFileStatus.h"
#include "headers/ScheduleEvent.h"

// The schedule (null before LoadSchedule and after SaveSchedule).
extern ScheduleEventList* g_Schedule;

// The local time; tests put a fixed clock in its place (null restores the real one).
// Returns the previous clock.
using ScheduleClock = void (*)(ScheduleTime* now);
ScheduleClock SetScheduleClock(ScheduleClock clock);
ScheduleTime GetScheduleNow();

// "pellwk.sch" in the "ScheduleFolder" setting's folder, macros expanded.
std::string GetScheduleFilePath();

// A new event scheduled now (NewScheduleEventAt with the schedule clock).
ScheduleEvent* NewScheduleEvent(const char* groupList, const char* searchText, const char* filterText);

// Reads the file into a new list. Absent: an empty path or no file (null, nothing logged).
// Read: the whole file. Damaged: a bad magic, a newer version, a record cut short or bytes
// after the last record (the events before the damage are in the list, which may be null).
// Unreadable: the file is there but could not be read (null). Every failure is logged.
ScheduleEventList* ReadSchedEventList(const std::string& path, DataFileStatus* status);
// Writes the list in the newest version through the safe save, so a failed write leaves the
// old file whole; false (logged) when nothing was written.
bool WriteSchedEventList(const ScheduleEventList* list, const std::string& path);

// Start-up: reads the file into g_Schedule, an empty schedule when that gives none. Does
// nothing while a schedule is loaded, so an editor that shows its events keeps them.
void LoadSchedule();
// Frees the schedule and reads the file again (the editor's Cancel); the status of the read.
DataFileStatus ReloadSchedule();
// True while the file that was last read could not be read whole (damaged, newer, locked):
// it is then never written over without being moved aside first.
bool ScheduleFileKeptAside();
// The editor's Save: writes g_Schedule to the file. A file that could not be read is first
// moved aside under a free name (logged); when that fails nothing is written. False when the
// schedule was not written.
bool StoreSchedule();
// Exit: writes the schedule back unless the file it came from could not be read (the user
// did not save over it, so it stays as it was), then frees it.
void SaveSchedule();

// The event to start now (by the "SchedLoop" setting), or null.
ScheduleEvent* GetDueScheduleEvent();
