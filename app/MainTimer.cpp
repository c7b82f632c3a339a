// The main window's one-second heartbeat: flash, tray tip, the daily update check, the
// history autosave, the sessions' and connections' ticks and, while asleep, the
// scheduler's due events.
#include "app/MainRoad.h"

#include "app/AppGlobals.h"
#include "app/MainRoadLinks.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"

namespace {

// Writes "i" on the first tick only.
int gFirstTickMarker = 1;

void TimerTrace(const char* marker)
{
    if (g_TLogOn) DebugLog("%s", marker);
}

uint64_t FileTimeValue(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

const uint64_t kHundredNanosPerHour = 36000000000ull;

} // namespace

void OnMainTimer(HWND mainWnd, WPARAM, LPARAM)
{
    if (gFirstTickMarker != 0) {
        TimerTrace("i");
        --gFirstTickMarker;
    }
    if (g_Loading || g_Closing) return;

    if (g_FlashRequest) {
        TimerTrace("1");
        FlashWindow(mainWnd, TRUE);
        g_FlashRequest = 0;
        if (GetForegroundWindow() == mainWnd) FlashWindow(mainWnd, FALSE);
    }

    if (!gSwitches.noTray) {
        TimerTrace("2");
        std::string tip;
        if (!GetFirstSessionStatusText(tip)) tip = g_Sleeping ? "Pellwick is sleeping." : "Pellwick is ready.";
        gMainRoadLinks.traySetTip(mainWnd, IDI_TRAY, tip.c_str());
    }

    FILETIME now;
    gMainRoadLinks.now(&now);
    const uint64_t nowValue = FileTimeValue(now), last = FileTimeValue(g_LastUpdateCheck);
    // A last check in the future (the clock was set back) counts as due, not as never.
    const uint64_t hours = nowValue >= last ? (nowValue - last) / kHundredNanosPerHour : 24;
    if (hours >= 24 && gMainRoadLinks.upIsEnabled()) {
        g_LastUpdateCheck = now;
        if (gMainRoadLinks.dialConnected() || !gMainRoadLinks.dialLibraryLoaded() || GetDialOption() == 0) {
            if (g_LogOn || g_DLogOn) DebugLog("%T OnCreate: RAS is connected.  Checking for new version.\n");
            gMainRoadLinks.startUpdateCheck(mainWnd, true);
        }
    }
    TimerTrace("3");

    if (gMainRoadLinks.autoSaveHistory()) {
        TimerTrace("4");
        // The message-id history follows the downloaded-file history's autosave.
        gMsgIdManager.Purge(GetMsgIdDays());
        gMsgIdManager.Write();
    }

    TimerTrace("5");
    TimerTrace("6");
    TickAllSessions();
    TimerTrace("9");

    TimerTrace("6.5");
    CPWNNTP::OnTickAll();
    TimerTrace("7");

    ++g_TickCount;
    if (g_TickCount % 5 == 0 && g_Sleeping) {
        TimerTrace("8");
        if (GetSessionCount() == 0) {
            if (void* event = gMainRoadLinks.getDueScheduleEvent()) {
                if (GetSoundOption() && !gSwitches.quiet) MessageBeep(0);
                gMainRoadLinks.startScheduleEvent(mainWnd, event);
            }
        }
    }
    TimerTrace(")\n");
}
