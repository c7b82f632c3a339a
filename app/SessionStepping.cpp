// Stepping through the group list and the automatic rules around it: the next, previous,
// first and last group, chaining to another list, the end of an automatic run, the early
// step while the last articles still download, the dynamic connection limit, the reaction
// to a rejected login, the time limit, and the one way to the dial-up hang-up.
#include "app/SearchSession.h"

#include "app/AppGlobals.h"
#include "app/MainWindow.h"
#include "app/SessionRules.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/CRas.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"

namespace {

bool SessionLog() { return g_SearchSessionLogOn != 0; }

// Gives the system time as one 64-bit count of 100-nanosecond units, the form in which IsTimeUp
// also reads m_startTime.
uint64_t SystemClock()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Looks at every open session, the asking one included. The download slots and the header
// connection are separate, so either one alone keeps the line up.
bool AnySessionBusy()
{
    for (int i = 0; i < g_SearchSessions.GetCount(); ++i) {
        CSearchSession* s = g_SearchSessions.GetAt(i);
        if (s->GetDownloader() && s->GetDownloader()->GetBusySlotCount() != 0)
            return true;
        if (s->GetConnection() && s->GetConnection()->IsJobActive())
            return true;
    }
    return false;
}

} // namespace

// Time is read through this pointer so that another clock can be put in its place. A replacement
// must count in the same units and from the same origin as m_startTime, or IsTimeUp compares
// unlike values.
SessionClock g_SessionClock = SystemClock;

// Returns true when the hang-up was asked for, and false when a busy session kept the line.
bool HangUpWhenNoSessionBusy()
{
    // One session ending must not cut the line under another that still downloads.
    if (!RuleMayHangUp(AnySessionBusy())) {
        if (SessionLog()) DebugLog("%T: Not hanging up: another session is still using the connection.\n");
        return false;
    }
    g_Ras.HangUp(true);
    return true;
}

// The list's own loop flag wins while there is a list; the session's flag counts only without one.
// Code that changes looping has to set both, as OnSetOptions does.
bool CSearchSession::GetLoop() const { return m_pGroupList ? m_pGroupList->m_loop : m_bLoop != 0; }

// Returns true when the caller must give up, after logging the warning and showing a box. A
// missing list counts as empty. After false, the caller may use m_pGroupList without a null test.
bool CSearchSession::GroupListIsEmpty(const char* warning)
{
    if (m_pGroupList && m_pGroupList->GetCount() != 0)
        return false;
    ErrorLogPrintf("%s", warning);
    if (SessionLog()) DebugLog("%s", warning);
    // Often reached from a callback of the downloader or the connection: the box's loop may
    // close the session, which then waits for this to return.
    SessionHold hold(this);
    PWMessageBox(m_hSearchPage, "Group list is empty.", "Pellwick", MB_ICONEXCLAMATION);
    return true;
}

// Writes the list back to its file. It has to run before LoadChainedList, which replaces both the
// name and the list.
void CSearchSession::SaveArticleNumbers()
{
    if (m_strList.empty() || !m_pGroupList)
        return;
    // Makes the install folder current first, so that a relative list path does not depend on what
    // last changed the current folder.
    const char* install = GetInstallPath();
    if (install && *install)
        SetCurrentDirectoryA(install);
    // A list that was not loaded is never written, so it cannot replace the file's content with an
    // empty list.
    if (m_bListLoaded)
        m_pGroupList->Save(GetListPath().c_str(), static_cast<int>(GetRememberHighest()));
}

// Replaces the session's list with the one it names as next and selects a group in it. The old
// list is gone even when this returns false: m_pGroupList is then null or a new list whose file
// could not be read, so callers must test it again.
bool CSearchSession::LoadChainedList()
{
    // The name belongs to the list deleted on the next line, so it is taken first.
    m_strList = m_pGroupList->GetNextListName();
    delete m_pGroupList;
    m_pGroupList = new (std::nothrow) CGroupList();
    // Done even when the allocation failed: a null pointer is better for the downloader than one
    // to the deleted list.
    if (m_pDownloader)
        m_pDownloader->SetGroupList(m_pGroupList);
    if (!m_pGroupList)
        return false;
    const char* install = GetInstallPath();
    if (install && *install)
        SetCurrentDirectoryA(install);
    if (m_hSearchPage)
        m_pGroupList->SetComboBox(GetDlgItem(m_hSearchPage, IDC_SS_GROUPS));
    std::string path = GetListPath();
    if (m_pGroupList->Load(path.c_str(), false) != DataFileStatus::Read) {
        ErrorLogPrintf("OnNextGroup(): Failed to chain to '%s'.  File failed to open.\n", path.c_str());
        if (m_hSearchPage)
            SendDlgItemMessageA(m_hSearchPage, IDC_SS_GROUPS, CB_RESETCONTENT, 0, 0);
        return false;
    }
    m_pGroupList->FillComboBox();
    // The saved group is used only if the list asks for it and it can be selected; otherwise the
    // list starts at its first group.
    if (!m_pGroupList->m_startFromLast || !m_pGroupList->SelectSavedCurrentGroup())
        m_pGroupList->GoFirst();
    return true;
}

void CSearchSession::EndAutomaticRun()
{
    // A looping or scheduled-loop run will go on, so its end does not call for attention.
    if (RuleFlashAtEnd(GetLoop(), GetSchedLoop() != 0))
        RequestFlash();
    // The end is usually reached inside a callback of the session's own downloader or
    // header connection, which must not be deleted under it: the close comes back round
    // the message loop.
    if (m_hSearchPage) {
        PostMessageA(m_hSearchPage, PW_SESSION_ENDRUN, 0, 0);
        return;
    }
    // Without a page there is no window to post to, so the session closes at once.
    OnCloseSession();
}

// Moves to the next group, chains to the next list or applies the end-of-list rule. True means
// only that a refresh was started; false also comes back after a hang-up or after the end of the
// run was requested.
bool CSearchSession::OnNextGroup()
{
    if (m_closing)
        return false;
    Record("OnNextGroup");
    DestroyContextMenu();
    if (GroupListIsEmpty("%T: OnNextGroup(): Warning. Group list is empty.\n"))
        return false;
    if (SessionLog()) {
        DebugLog("%T: OnNextGroup(): Group list contains newsgroups.\n");
        DebugLog("%T: Groups in list: %d\n", m_pGroupList->GetCount());
    }
    // Saved while the current group and list are still the old ones.
    SaveArticleNumbers();
    // Read once, so that chaining and the last-group rule below judge the same moment. A session
    // without a queue counts as empty.
    const bool queueEmpty = !m_pQueue || m_pQueue->GetCount() == 0;
    const bool atLast = m_pGroupList->GetCurrentIndex() == m_pGroupList->GetCount() - 1;
    if (RuleChains(atLast, *m_pGroupList->GetNextListName() != 0, queueEmpty)) {
        // A list that loads but has no current group is not refreshed; control goes on to the
        // ordinary step below.
        if (LoadChainedList() && m_pGroupList->GetCurrentGroup()) {
            OnRefresh(true);
            return true;
        }
    }
    // Tested again because a failed chain may have left no list at all.
    if (m_pGroupList) {
        const int count = m_pGroupList->GetCount();
        const int next = m_pGroupList->GetCurrentIndex() + 1;
        bool found = false;
        // With 3 groups, index 1 steps to 2. From index 2 the next would be 3, which is past the
        // end, so only a looping list goes on, at 0.
        if (count > 0 && next < count)
            found = m_pGroupList->SetCurrentIndex(next) && m_pGroupList->GetCurrentGroup();
        else if (count > 0 && GetLoop())
            found = m_pGroupList->SetCurrentIndex(0) && m_pGroupList->GetCurrentGroup();
        if (found) {
            if (SessionLog()) DebugLog("OnNextGroup: Next group found. Refreshing.\n");
            OnRefresh(true);
            return true;
        }
    }
    if (SessionLog()) DebugLog("OnNextGroup: No next group in list.\n");
    LastGroupFacts facts;
    facts.queueEmpty = queueEmpty;
    facts.autoOn = m_bAuto != 0;
    facts.unattended = m_bScheduled != 0;
    facts.hangupAfterSearch = GetHangupAfterSearch() != 0;
    facts.hangUpWhenDone = m_bHangUpWhenDone != 0;
    switch (RuleLastGroup(facts)) {
    case LastGroupAction::HangUp:
        if (SessionLog())
            DebugLog("OnNextGroup(): Hanging Up after last group because queue is empty and (HangUpWhenFinished or "
                     "AutoHangUp selected)\n");
        {
            // The countdown is a modal loop.
            SessionHold hold(this);
            HangUpWhenNoSessionBusy();
        }
        break;
    case LastGroupAction::EndRun:
        // This may close the session directly when it has no page, so nothing after it may touch
        // the members.
        EndAutomaticRun();
        break;
    case LastGroupAction::Nothing:
        break;
    }
    return false;
}

// Steps back one group. Unlike OnNextGroup it neither saves article numbers nor chains, and
// passing the start ends no run. With looping on, index 0 of 5 groups goes to index 4.
bool CSearchSession::OnPrevGroup()
{
    DestroyContextMenu();
    if (GroupListIsEmpty("%T: OnPrevGroup(): Warning. Group list is empty.\n"))
        return false;
    const int count = m_pGroupList->GetCount();
    const int prev = m_pGroupList->GetCurrentIndex() - 1;
    bool found = false;
    if (prev >= 0)
        found = m_pGroupList->SetCurrentIndex(prev) && m_pGroupList->GetCurrentGroup();
    else if (GetLoop())
        found = m_pGroupList->SetCurrentIndex(count - 1) && m_pGroupList->GetCurrentGroup();
    if (!found) {
        if (SessionLog()) DebugLog("OnPrevGroup: Previous group not found.\n");
        return false;
    }
    if (SessionLog()) DebugLog("OnPrevGroup: Previous group found. Refreshing.\n");
    OnRefresh(true);
    return true;
}

// An empty list is answered with a quiet false here and in OnLastGroup, without the warning box of
// the next and previous steps.
bool CSearchSession::OnFirstGroup()
{
    if (!m_pGroupList || m_pGroupList->GetCount() == 0)
        return false;
    if (!m_pGroupList->SetCurrentIndex(0) || !m_pGroupList->GetCurrentGroup())
        return false;
    if (SessionLog()) DebugLog("OnFirstGroup: First group found. Refreshing.\n");
    OnRefresh(true);
    return true;
}

bool CSearchSession::OnLastGroup()
{
    if (!m_pGroupList || m_pGroupList->GetCount() == 0)
        return false;
    if (!m_pGroupList->SetCurrentIndex(m_pGroupList->GetCount() - 1) || !m_pGroupList->GetCurrentGroup())
        return false;
    if (SessionLog()) DebugLog("OnLastGroup: Last group found. Refreshing.\n");
    OnRefresh(true);
    return true;
}

// Moves to the named list after a failure. True means the list was loaded, even if it has no group
// to refresh; OnAuthFailure then keeps the program open.
bool CSearchSession::DoChainTo()
{
    if (!m_pGroupList || *m_pGroupList->GetNextListName() == 0)
        return false;
    // Only this session's own queue: the failure arrived at this session's page.
    if (m_pQueue)
        m_pQueue->RemoveAll(true);
    SaveArticleNumbers();
    if (!LoadChainedList())
        return false;
    if (m_pGroupList->GetCurrentGroup()) {
        // A rejected login arrives from inside the header connection's own logon: the new
        // list's refresh starts on that connection once it has returned.
        if (m_hSearchPage)
            PostMessageA(m_hSearchPage, PW_SESSION_CHAINREFRESH, 0, 0);
        else
            OnRefresh(true);
    }
    return true;
}

// Gathers the facts afresh and carries out one action. With Auto on, OnNextGroup takes over,
// including the end of the run after the last group.
void CSearchSession::OnQueueEmpty()
{
    if (SessionLog()) DebugLog("%T: CSearchSession::OnQueueEmpty(): Queue is empty.\n");
    QueueEmptyFacts facts;
    facts.autoOn = m_bAuto != 0;
    facts.hangupAfterSearch = GetHangupAfterSearch() != 0;
    facts.closeSwitch = gSwitches.close != 0;
    facts.noGroups = !m_pGroupList || m_pGroupList->GetCount() == 0;
    facts.queueEmpty = !m_pQueue || m_pQueue->GetCount() == 0;
    facts.slotBusy = m_pDownloader && m_pDownloader->GetBusySlotCount() != 0;
    switch (RuleQueueEmpty(facts)) {
    case QueueEmptyAction::NextGroup:
        if (SessionLog()) DebugLog("%T: CSearchSession::OnQueueEmpty(): Auto search on.  Moving to next group.\n");
        OnNextGroup();
        break;
    case QueueEmptyAction::EndRun:
        if (SessionLog()) DebugLog("%T: CSearchSession::OnQueueEmpty(): Unattended run: closing the session.\n");
        EndAutomaticRun();
        break;
    case QueueEmptyAction::StopAndHangUp:
        // The session's own work is stopped first. A slot or header job still active here would
        // make AnySessionBusy answer yes, and the session would keep its own line up.
        if (m_pDownloader)
            m_pDownloader->StopAll();
        if (pnntp1) {
            if (pnntp1->IsJobActive())
                pnntp1->CloseHandle();
            pnntp1->CloseSocket();
        }
        if (SessionLog())
            DebugLog("%T: OnQueueEmpty(): Hanging Up because queue is empty and HangUpAfterSearch is set in manual "
                     "mode.\n");
        {
            // The hang-up can run a modal loop in which this session may be closed.
            SessionHold hold(this);
            HangUpWhenNoSessionBusy();
        }
        break;
    case QueueEmptyAction::Nothing:
        break;
    }
}

// Steps to the next group while the last few articles are still downloading, so its headers arrive
// without a pause. The header connection must be idle, because the refresh needs it.
void CSearchSession::OnQNext()
{
    QNextFacts facts;
    facts.headerJobBusy = pnntp1 && pnntp1->IsJobActive();
    facts.autoOn = m_bAuto != 0;
    facts.hasQueue = m_pQueue != nullptr;
    facts.listEmpty = !m_pGroupList || m_pGroupList->GetCount() == 0;
    facts.atLastGroup = m_pGroupList && m_pGroupList->GetCurrentIndex() == m_pGroupList->GetCount() - 1;
    facts.queued = m_pQueue ? m_pQueue->GetCount() : 0;
    // Without the setting this is 0, which turns the early step off.
    facts.qnext = gCommandLineSettings.GetInt("qnext", 0, false);
    if (RuleQNext(facts))
        OnNextGroup();
}

// Raises the connection limit by one. The limit is static in CDownloader and so shared by all
// sessions, while the ceiling comes from the settings.
void CSearchSession::OnDynMaxUp()
{
    if (!gSwitches.dynAdjust)
        return;
    int current = CDownloader::GetDynamicConnections();
    int next = RuleDynMaxUp(current, static_cast<int>(GetDLConnections()));
    if (next == current)
        return;
    CDownloader::SetDynamicConnections(next);
    if (SessionLog()) DebugLog("%T: Adjusted dynamic max up to %d.\n", CDownloader::GetDynamicConnections());
}

void CSearchSession::OnDynMaxDown()
{
    if (!gSwitches.dynAdjust)
        return;
    int current = CDownloader::GetDynamicConnections();
    int next = RuleDynMaxDown(current);
    if (next == current)
        return;
    CDownloader::SetDynamicConnections(next);
    if (SessionLog()) DebugLog("%T: Adjusted dynamic max down to %d.\n", CDownloader::GetDynamicConnections());
}

// Handles a rejected login unless the password is to be asked for again. The session is stopped
// before chaining, so that nothing is running when LoadChainedList deletes the old list.
void CSearchSession::OnAuthFailure()
{
    if (GetRetryPassword())
        return;
    OnStop();
    m_log.AddLine("**** Authorization Failure ****");
    DebugLog("**** Authorization Failure ****\n");
    ErrorLogPrintf("**** Authorization Failure ****\n");
    const bool chained = DoChainTo();
    // The retry case has already returned above, hence the false. Stopping and chaining are done
    // by now, so closing the program is the only answer left to act on.
    if (RuleAuthFailure(false, chained, gSwitches.close != 0, m_bAuto != 0) != AuthFailureAction::StopAndCloseProgram)
        return;
    // Cleared so that a second rejected login does not ask for the close again.
    gSwitches.close = 0;
    if (!g_Closing && !g_Loading && g_hMainWnd)
        PostMessageA(g_hMainWnd, WM_CLOSE, 0, 0);
}

bool CSearchSession::IsTimeUp()
{
    const uint64_t start = (static_cast<uint64_t>(m_startTime.dwHighDateTime) << 32) | m_startTime.dwLowDateTime;
    const uint64_t now = g_SessionClock();
    // Whole seconds, rounded down: 25,000,000 units give 2. A clock set back behind the start
    // gives 0, where the unsigned subtraction would give a huge time and end the session at once.
    const unsigned long long elapsed = now > start ? (now - start) / 10000000ull : 0;
    return RuleTimeUp(m_nTimeLimit, start != 0, m_bAuto != 0, elapsed);
}
