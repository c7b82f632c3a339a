/*
 * Turns a due scheduled event into an open search session. The main timer calls in through
 * ScheduleTimerStep, which passes to RunDueScheduleEvent and from there to StartScheduleEvent.
 * ScheduleSessionOptionsFor works out the session's options from its arguments alone, without
 * reading settings, so its rules can be checked apart from any window.
 */
#include "app/ScheduleStart.h"

#include <climits>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "dialogs/scheduler/Schedule.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"

// Null texts in the event become empty strings, and fields not set here keep the defaults of the
// struct, such as unattended = 1. A time limit of 3000000000 becomes 2147483647; a plain cast
// would make it negative.
ScheduleSessionOptions ScheduleSessionOptionsFor(const ScheduleEvent& event, const std::string& groupListFolder,
                                                 uint32_t dialOption, uint32_t schedLoop)
{
    ScheduleSessionOptions o;
    o.file = event.groupList ? event.groupList : "";
    o.folder = groupListFolder;
    o.search = event.searchText ? event.searchText : "";
    o.filter = event.filterText ? event.filterText : "";
    // The session counts its limit in a signed int: a larger stored value means "very long".
    o.timeLimit = event.timeLimit > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(event.timeLimit);
    o.loop = event.loop == 1 ? 1 : 0;
    o.hangUpWhenDone = dialOption == 2 && schedLoop == 0 && event.hangUp == 1 ? 1 : 0;
    o.refreshMode = static_cast<int>(event.startingPoint);
    o.lastCount = event.lastCount;
    o.lastNewCount = event.lastNewCount;
    return o;
}

CSearchSession* StartScheduleEvent(ScheduleEvent* event)
{
    if (!event)
        return nullptr;
    // Set before the checks below, so an event that is then refused also gets a new last run.
    event->lastRun = GetScheduleNow();
    if (!event->groupList) {
        ErrorLog("There was no group list file assigned to the scheduled event", "StartScheduleEvent()");
        return nullptr;
    }
    // The name comes from a data file: anything but a name inside the group-list folder
    // would let the session read and write back files elsewhere.
    if (!IsPlainScheduleFileName(event->groupList)) {
        ErrorLogPrintf("%T StartScheduleEvent(): the group list \"%s\" of the scheduled event is not a file name "
                       "in the group-list folder; the event was not started\n",
                       event->groupList);
        return nullptr;
    }
    ScheduleSessionOptions o =
        ScheduleSessionOptionsFor(*event, ExpandPathMacros(GetGroupListFolder()), GetDialOption(), GetSchedLoop());
    auto* session = new CSearchSession(o.file.c_str(), o.folder, o.search.c_str(), o.filter.c_str(), o.refreshOnOpen,
                                       o.autoSearch, o.unattended, o.hangUpWhenDone, o.autoNext, o.timeLimit, o.loop);
    // The constructor does not take these three, so they are filled in before Create opens the
    // session's window.
    session->m_nRefreshMode = o.refreshMode;
    session->m_nLastCount = ArticleNumber(static_cast<uint64_t>(o.lastCount));
    session->m_nLastNewCount = ArticleNumber(static_cast<uint64_t>(o.lastNewCount));
    session->Create(g_hFormContainer);
    session->Show(SW_SHOW);
    return session;
}

bool RunDueScheduleEvent()
{
    ScheduleEvent* event = GetDueScheduleEvent();
    if (!event)
        return false;
    if (GetSoundOption() && !gSwitches.quiet)
        MessageBeep(MB_OK);
    // The result is not looked at: an event that was due but could not be started still gives
    // true.
    StartScheduleEvent(event);
    return true;
}

bool ScheduleTimerStep(unsigned long tick)
{
    // With the one-second main timer this lets a check through every five seconds, at ticks 5, 10,
    // 15. An open session of either kind, scheduled or started by hand, holds due events back.
    if (tick % 5 != 0 || !g_Sleeping || GetSessionCount() > 0)
        return false;
    return RunDueScheduleEvent();
}
