#pragma once
// Starting scheduled events: the search session a due event opens, and the main timer's
// scheduler step. GUI thread only.
#include <windows.h>

#include <cstdint>
#include <string>

#include "headers/ScheduleEvent.h"

class CSearchSession;

// What a scheduled session is opened with.
struct ScheduleSessionOptions {
    std::string file;   // the group list's file name
    std::string folder; // the group-list folder, macros expanded
    std::string search;
    std::string filter;
    unsigned char refreshOnOpen = 1;
    unsigned char autoSearch = 1;
    unsigned char unattended = 1;
    unsigned char hangUpWhenDone = 0;
    unsigned char autoNext = 0;
    unsigned char loop = 0;
    int timeLimit = 0;
    int refreshMode = 0;
    int64_t lastCount = 300;
    int64_t lastNewCount = 300;
};

// The options for the event under the "DialOption" and "SchedLoop" values given: hang up
// only when the phone-book entry is dialled, events are not run continuously and the event
// asks for it.
ScheduleSessionOptions ScheduleSessionOptionsFor(const ScheduleEvent& event, const std::string& groupListFolder,
                                                 uint32_t dialOption, uint32_t schedLoop);

// Sets the event's last run to now and opens its session in the main window's child
// container (g_hFormContainer). Without a group list, or with a name that is not a plain file
// name, only logs. The session, or null when none was opened.
CSearchSession* StartScheduleEvent(ScheduleEvent* event);

// The due-event step: when an event is due, beeps (the sound option on, not "quiet") and
// starts it. True when an event was due.
bool RunDueScheduleEvent();

// The main timer's scheduler work for its tick count: every fifth tick, while the program
// sleeps and no search session is open, RunDueScheduleEvent.
bool ScheduleTimerStep(unsigned long tick);
