// The session object's life (construction, closing, destruction), the session list with
// the operations over every session, the Search page's message table and the tick.
#include "app/SearchSession.h"

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/PluginRecords.h"
#include "app/SessionFormats.h"
#include "app/SessionRules.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/CRas.h"
#include "connections/NNTPLinks.h"
#include "dialogs/gui/HelpTopic.h"
#include "foundation/DialogUtils.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"

// Keeps the list of open search sessions and carries each one from construction to deletion. A
// constructor enters its session in g_SearchSessions; closing moves it to gClosingSessions, hides
// it and posts a message to a hidden window, whose handler stops the session's work and deletes
// it. SessionHold counts code still running in a session, and the delete waits until that count is
// zero. The operations over every session mostly walk a copy of the list, newest first, and the
// ones that may close sessions check that each is still listed before touching it. Messages to the
// Search page are dispatched at the end.
PWArray<CSearchSession*> g_SearchSessions;

namespace {

// When SuspendDefaultButtons last took the default buttons away (0: they are in place).
uint64_t gDefaultButtonsSuspendedAt = 0;
// Set while one session's status-and-close step runs (a dialog it opens may pump a tick).
bool gSessionTickBusy = false;

// Sessions closed and waiting for the main loop to delete them.
std::vector<CSearchSession*> gClosingSessions;

// The message-only window whose posted message deletes closed sessions from the main loop
// (or from whatever modal loop runs then: held sessions wait).
const UINT kReapMessage = WM_APP + 1;
// Created by the first PostReap that needs it and reused after that; made again if the handle no
// longer names a window.
HWND gReaper = nullptr;
// True while a kReapMessage is waiting, so several closes in a row share one message.
bool gReapPosted = false;

LRESULT CALLBACK ReaperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kReapMessage) {
        // Cleared before the reaping starts: a session closed, or a hold released, while the
        // others are being deleted must be able to post a fresh message.
        gReapPosted = false;
        ReapClosedSessions();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Asks for a later call of ReapClosedSessions and returns at once, so it may be called from inside
// a session's own handlers. If the window cannot be made, the closed sessions stay in
// gClosingSessions until a later PostReap succeeds or DeleteAllSessions runs.
void PostReap()
{
    if (gReapPosted)
        return;
    if (!gReaper || !IsWindow(gReaper)) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ReaperProc;
        wc.hInstance = instance;
        wc.lpszClassName = "PellwickSessionReaper";
        // The result is not tested: when the window is made a second time the class is already
        // registered, and CreateWindowExA uses it as it is.
        RegisterClassA(&wc);
        gReaper = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        if (!gReaper) {
            ErrorLogLastError("The closed sessions' window could not be created.", "PostReap");
            return;
        }
    }
    // A post that fails leaves the flag false, so the next PostReap tries again instead of waiting
    // for a message that will not come.
    gReapPosted = PostMessageA(gReaper, kReapMessage, 0, 0) != 0;
}

// Compares addresses only and never reads through the pointer, so it may be asked about a session
// that is already deleted; the destructor takes each session off this list.
bool IsClosingListed(CSearchSession* s)
{
    return std::find(gClosingSessions.begin(), gClosingSessions.end(), s) != gClosingSessions.end();
}

// Returns the system time in units of 100 nanoseconds, so 10000000 is one second. The two 32-bit
// halves are joined by hand: high 1 and low 5 give 4294967301.
uint64_t NowFileTime()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

} // namespace

CSearchSession::CSearchSession(const char* file, const std::string& folder, const char* search, const char* filter,
                               unsigned char refreshOnOpen, unsigned char autoSearch, unsigned char unattended,
                               unsigned char hangUpWhenDone, unsigned char autoNext, int timeLimit,
                               unsigned char loop)
    : m_nLastNewCount(300), m_nLastCount(300)
{
    m_nTimeLimit = timeLimit;
    m_bRefreshOnOpen = refreshOnOpen;
    m_bAuto = autoSearch;
    m_bScheduled = unattended;
    m_bHangUpWhenDone = hangUpWhenDone;
    m_bAutoNext = autoNext;
    m_bLoop = loop;
    if (g_SearchSessionLogOn) DebugLog("Start: CSearchSession()\n");

    g_SearchSessions.Add(this);
    GetSystemTimeAsFileTime(&m_startTime);

    // A search or filter text in gSwitches wins over the argument; an empty one there counts as
    // not given.
    m_search.SetText(!gSwitches.searchString.empty() ? gSwitches.searchString.c_str() : search);
    m_filter.SetText(!gSwitches.filterString.empty() ? gSwitches.filterString.c_str() : filter);

    if (file) {
        switch (ClassifySessionFile(file)) {
        case SessionFileKind::NZB: {
            // The folder may come without a closing separator (a plug-in passes the setting
            // as it is): its last part is a folder, not a file name to replace.
            std::string dirPath = folder;
            if (!dirPath.empty() && dirPath.back() != '\\' && dirPath.back() != '/' && dirPath.back() != ':')
                dirPath += '\\';
            // The NZB's own name and extension are put behind the session folder: folder "C:\Out"
            // with file "D:\in\a.nzb" gives "C:\Out\a.nzb".
            PathParts in(dirPath.c_str());
            PathParts name(file);
            in.SetFileName(name.GetFname());
            in.SetExt(name.GetExt());
            m_strNZBPath = in.Compose();
            // From here the file's kind overrides the flags passed in: an NZB session neither
            // refreshes on opening nor runs automatically, while a queue file forces the refresh
            // on. Only a plain group list keeps the caller's choice.
            m_bRefreshOnOpen = 0;
            m_bAuto = 0;
            m_strFolder = "---";
            m_strList = file;
            break;
        }
        case SessionFileKind::QueueFile:
            m_strQueuePath = Paths::AppendPath(folder, file);
            m_bRefreshOnOpen = 1;
            m_bAuto = 0;
            // For a queue file the folder argument locates only the queue; its group list is
            // looked for in the folder from the settings.
            m_strFolder = ExpandPathMacros(GetGroupListFolder());
            m_strList = QueueFileListName(file);
            break;
        case SessionFileKind::GroupList:
            m_strFolder = folder;
            m_strList = file;
            break;
        }
        m_pGroupList = new (std::nothrow) CGroupList();
        if (m_pGroupList) {
            if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession: Attempting to load group list\n");
            std::string path = GetListPath();
            DataFileStatus status = m_pGroupList->Load(path.c_str(), false);
            // Only the status Read counts as loaded. The destructor tests this flag before it
            // saves, so any other outcome leaves the file on disk as it was.
            m_bListLoaded = (status == DataFileStatus::Read) ? 1 : 0;
            if (!m_bListLoaded) {
                if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession: %s\n", ("Failed to load " + path).c_str());
            } else {
                m_pGroupList->m_loop = loop != 0;
                if (m_pGroupList->m_startFromLast) {
                    m_pGroupList->SelectSavedCurrentGroup();
                } else {
                    m_pGroupList->SetCurrentIndex(0);
                    m_pGroupList->SetCurrentGroup(m_pGroupList->GetAt(0));
                }
            }
        }
    }
    // May be null when memory is short, which is why GetTotalQueued tests the queue of each
    // session.
    m_pQueue = new (std::nothrow) CDownloadQueue();
    if (g_SearchSessionLogOn) DebugLog("End: CSearchSession()\n");
}

// Used both for loading in the constructor and for saving in the destructor, so changing
// m_strFolder or m_strList in between redirects the save.
std::string CSearchSession::GetListPath() const { return Paths::AppendPath(m_strFolder, m_strList); }

HWND CSearchSession::GetResultList() const
{
    return m_hSearchPage ? GetDlgItem(m_hSearchPage, IDC_SS_RESULTS) : nullptr;
}

bool CSearchSession::Create(HWND parent)
{
    // Opening the pages may show a box (a broken NZB, an empty list), in which the session
    // may be closed: it is deleted only once this has returned to the main loop.
    SessionHold hold(this);
    m_hParent = parent;
    // The session's address goes along as the creation parameter. On failure the session is
    // neither deleted nor unlisted here: the constructor has already put it in g_SearchSessions.
    m_hTabHost = LoadDialogFromResource(g_hInstance ? g_hInstance : GetModuleHandleA(nullptr), IDD_SESSIONTABS,
                                        parent, SessionTabWndProc, reinterpret_cast<LPARAM>(this), 8,
                                        static_cast<int>(GetFontSize()), gSwitches.noFontSession != 0);
    if (!m_hTabHost)
        return false;
    FitToParent();
    return true;
}

void CSearchSession::Show(int showCommand)
{
    // MarkClosing has hidden the tabs of a closing session; this test keeps a late call from
    // bringing them back.
    if (m_hTabHost && !m_closing)
        ShowWindow(m_hTabHost, showCommand);
}

// Only marks the session and posts the reap, so the session and its windows still exist when this
// returns to a handler of that same session. A second call does nothing.
void CSearchSession::OnCloseSession()
{
    if (m_closing)
        return;
    MarkClosing(true);
    PostReap();
}

// The immediate half of closing: the session leaves the open list, joins gClosingSessions and is
// hidden, but its downloader and connection are left alone. hangUp is kept for StopForClose, which
// runs later.
void CSearchSession::MarkClosing(bool hangUp)
{
    if (m_closing)
        return;
    if (g_SearchSessionLogOn) DebugLog("%T: Closing search session.\n");
    // Set before RemoveSession and the dialogs' ending, so that a close arriving through them
    // returns at the test above and the session is not queued for deletion twice.
    m_closing = true;
    m_hangUpOnClose = hangUp;
    RemoveSession(this);
    gClosingSessions.push_back(this);
    // Nothing is sent to a closing session's page as "the" session window any more.
    if (g_hSessionWnd && g_hSessionWnd == m_hSearchPage)
        g_hSessionWnd = nullptr;
    // The session's own dialogs end with it: what they would store has nowhere to go.
    m_resultFinder.Abandon();
    m_queueTab.AbandonDialogs();
    if (m_hTabHost && IsWindow(m_hTabHost))
        ShowWindow(m_hTabHost, SW_HIDE);
}

// The slow half of closing, run by ReapClosedSessions just before the delete. DeleteAllSessions
// skips it, so the destructor must be able to stop the downloader and the connection by itself.
void CSearchSession::StopForClose()
{
    if (m_closeWorkDone)
        return;
    // A hold may keep the session from being deleted after this work; the next reap then visits it
    // again, and the flag makes that second call return at once.
    m_closeWorkDone = true;
    g_Ras.ReportStatus("Closing search session...");
    if (m_pDownloader) {
        if (g_SearchSessionLogOn) DebugLog("OnCloseSession(): Stopping downloader.\n");
        m_pDownloader->StopAll();
        if (g_SearchSessionLogOn) DebugLog("OnCloseSession(): Deleting downloader.\n");
        delete m_pDownloader;
        m_pDownloader = nullptr;
        // The queue tab was given the same pointer and must let go of it, since the downloader has
        // just been deleted.
        m_queueTab.SetDownloader(nullptr);
    }
    if (pnntp1) {
        if (pnntp1->IsJobActive())
            pnntp1->CloseHandle();
        // The connection is closed but the object stays; the destructor deletes it.
        pnntp1->CloseSocket();
    }
    g_Ras.ReportStatus("");
    // m_hangUpOnClose is false for sessions closed by DeleteAllSessions, so one that was held then
    // and is reaped later does not start the countdown.
    if (m_hangUpOnClose &&
        RuleHangUpOnClose(GetHangupAfterSearch() != 0, m_bAuto != 0, m_bScheduled != 0, m_bHangUpWhenDone != 0)) {
        if (GetHangupAfterSearch() && g_SearchSessionLogOn)
            DebugLog("OnCloseSession(): Hanging Up because HangUpAfterSearch is selected.\n");
        // The countdown is a modal loop: a second close arriving in it finds the session
        // closing already, and its deletion waits for the countdown.
        SessionHold hold(this);
        HangUpWhenNoSessionBusy();
    }
}

CSearchSession::~CSearchSession()
{
    // Done first, so that loops working on a copy of the closing list find this session gone.
    gClosingSessions.erase(std::remove(gClosingSessions.begin(), gClosingSessions.end(), this),
                           gClosingSessions.end());
    if (g_SearchSessionLogOn) DebugLog("Start: ~CSearchSession()\n");
    DestroyContextMenu();
    // Comes before the list is saved and the windows are destroyed, while the pages' controls
    // still exist.
    FromDlg();
    if (m_pDownloader) {
        m_pDownloader->StopAll();
        delete m_pDownloader;
        m_pDownloader = nullptr;
    }
    // A list that failed to load is never written over.
    if (m_pGroupList && !m_strList.empty() && m_bListLoaded == 1)
        m_pGroupList->Save(GetListPath().c_str(), static_cast<int>(GetRememberHighest()));
    // DestroyWindow sends WM_DESTROY at once and SearchWndProc passes it to this object, so the
    // windows must go before the members below are released.
    if (m_hSearchPage && IsWindow(m_hSearchPage))
        DestroyWindow(m_hSearchPage);
    if (m_hLogPage && IsWindow(m_hLogPage))
        DestroyWindow(m_hLogPage);
    m_queueTab.Destroy();
    if (m_hTabHost && IsWindow(m_hTabHost))
        DestroyWindow(m_hTabHost);
    m_hSearchPage = m_hLogPage = m_hTabHost = nullptr;
    if (pnntp1) {
        if (pnntp1->IsJobActive())
            pnntp1->CloseHandle();
        pnntp1->CloseSocket();
        delete pnntp1;
        pnntp1 = nullptr;
    }
    delete m_pArticleInfoList;
    m_pArticleInfoList = nullptr;
    delete m_pQueue;
    m_pQueue = nullptr;
    delete m_pGroupList;
    m_pGroupList = nullptr;
    m_strList.clear();
    // A session closed through MarkClosing is already unlisted; this covers one deleted directly.
    RemoveSession(this);
    ExpireHistory();
    SaveHistory();
    gMsgIdManager.Purge(GetMsgIdDays());
    gMsgIdManager.Write();
    SaveConfig();
    if (g_SearchSessionLogOn) DebugLog("End: ~CSearchSession()\n");
}

void CSearchSession::OnSessionTimer()
{
    // The busy flag is shared by all sessions: while one of them is in its closing step, the ticks
    // of the others return here too.
    if (gSessionTickBusy || m_closing)
        return;
    uint64_t now = NowFileTime();
    // Waits one second from m_selectionTime before working out the size. With that time at 12.0 s,
    // a tick at 12.6 s does nothing and one at 13.1 s updates the text.
    if (m_bSelectionChanged && now - m_selectionTime.Get() >= 10000000ull) {
        m_strSelectionInfo = FormatSelectedSize();
        m_selectionTime.Set(now);
        m_bSelectionChanged = 0;
        ReportSessionStatus();
    }
    // Half a second after the last suspension, the first session to tick restores the buttons of
    // every open session and sets the time back to 0. The subtraction is unsigned: if the clock
    // was set back, the result is huge and the buttons return at once.
    if (gDefaultButtonsSuspendedAt != 0 && now - gDefaultButtonsSuspendedAt > 5000000ull) {
        for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i) {
            CSearchSession* s = g_SearchSessions.GetAt(i);
            if (s->m_hSearchPage)
                SendMessageA(s->m_hSearchPage, DM_SETDEFID, IDC_SS_SEARCHBUTTON, 0);
            if (s->GetQueuePage())
                SendMessageA(s->GetQueuePage(), DM_SETDEFID, IDC_SS_REFRESH, 0);
        }
        gDefaultButtonsSuspendedAt = 0;
    }
    gSessionTickBusy = true;
    ReportSessionStatus();
    // Without a downloader IsTimeUp is not called and the busy count is passed as 0.
    bool close = RuleCloseOnTick(m_pDownloader != nullptr, m_pDownloader && IsTimeUp(),
                                 m_pDownloader ? m_pDownloader->GetBusySlotCount() : 0);
    gSessionTickBusy = false;
    if (close)
        OnCloseSession();
}

// ---- the session list ----

int GetSessionCount() { return g_SearchSessions.GetCount(); }

namespace {

// The sessions newest first, copied: an operation may close the one it is visiting.
std::vector<CSearchSession*> NewestFirst()
{
    // The copy holds bare pointers and keeps nothing alive; callers whose work may close sessions
    // pair it with StillOpen.
    std::vector<CSearchSession*> out;
    for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i)
        out.push_back(g_SearchSessions.GetAt(i));
    return out;
}

// Like IsClosingListed, it compares addresses only, so an entry of the copy that has since been
// deleted is simply not found.
bool StillOpen(CSearchSession* s)
{
    for (int i = 0; i < g_SearchSessions.GetCount(); ++i)
        if (g_SearchSessions.GetAt(i) == s)
            return true;
    return false;
}

} // namespace

// Afterwards the sessions are closed but not yet deleted: GetSessionCount no longer counts them,
// while GetClosingSessionCount does until the reap.
void CloseAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s))
            s->OnCloseSession();
}

// Deletes at once instead of posting a reap, and also takes sessions closed earlier that still
// wait. All are marked before the first delete, so none is still listed as open while the
// destructors run.
void DeleteAllSessions()
{
    // No hang-up here: this is the end of the program, or of a test.
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s))
            s->MarkClosing(false);
    // A session whose code runs a modal loop (a box up when the main window closes) is
    // deleted when that code has returned: by the main loop, or before the shut-down saves.
    for (CSearchSession* s : std::vector<CSearchSession*>(gClosingSessions))
        if (IsClosingListed(s) && s->m_holds == 0)
            delete s;
}

// Walks a copy because each delete removes an entry from gClosingSessions.
void ReapClosedSessions()
{
    for (CSearchSession* s : std::vector<CSearchSession*>(gClosingSessions)) {
        // The listing is tested first because a deleted session's m_holds must not be read. The
        // hang-up countdown in A's StopForClose can run a nested reap that deletes B; this loop
        // then finds B unlisted and skips it.
        if (!IsClosingListed(s) || s->m_holds != 0)
            continue;
        s->StopForClose();
        // Tested again since StopForClose may have run a modal loop, in which another hold can
        // have been taken.
        if (IsClosingListed(s) && s->m_holds == 0)
            delete s;
    }
}

int GetClosingSessionCount() { return static_cast<int>(gClosingSessions.size()); }

// Holds are counted, so they may nest; a null session is allowed and makes the hold do nothing.
SessionHold::SessionHold(CSearchSession* session) : m_session(session)
{
    if (m_session)
        ++m_session->m_holds;
}

SessionHold::~SessionHold()
{
    // The last hold posts a reap instead of deleting, because the function that held the session
    // may still be using it while it unwinds.
    if (m_session && --m_session->m_holds == 0 && m_session->m_closing)
        PostReap();
}

void StopAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s))
            s->OnStop();
}

void GoAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s))
            s->OnGoFromAll();
}

void ResearchAllSessions()
{
    for (CSearchSession* s : NewestFirst()) {
        if (!StillOpen(s))
            continue;
        if (GetUseCacheFile())
            s->OnRefresh(false);
        else
            s->OnSearchButton(s->GetSearchPage(), IDC_SS_STATUS);
    }
}

void TickAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s))
            s->OnSessionTimer();
}

void FitAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        s->FitToParent();
}

void ApplySubjectSizeAll()
{
    for (CSearchSession* s : NewestFirst())
        s->ToggleSubjectSize();
}

void NextTabAllSessions()
{
    for (CSearchSession* s : NewestFirst())
        s->NextTab();
}

// Closing sessions have left the list, so what remains in their queues is not counted.
int GetTotalQueued()
{
    int total = 0;
    for (int i = 0; i < g_SearchSessions.GetCount(); ++i)
        if (g_SearchSessions.GetAt(i)->GetQueue())
            total += g_SearchSessions.GetAt(i)->GetQueue()->GetCount();
    return total;
}

bool AreAllQueuesEmpty() { return GetTotalQueued() == 0; }

void GetFirstSessionGroupList(CGroupList** list, CGroup** current)
{
    // "First" means index 0 of the list. With no session open both results are null, and the
    // caller may pass null for one it does not want.
    CGroupList* l = g_SearchSessions.GetCount() ? g_SearchSessions.GetAt(0)->GetGroupList() : nullptr;
    if (list) *list = l;
    if (current) *current = l ? l->GetCurrentGroup() : nullptr;
}

// Not tied to the first session: it goes on until a session has a current group. If session 0 has
// none and session 1 has one, the name comes from session 1.
std::string GetFirstSessionCurrentText()
{
    for (int i = 0; i < g_SearchSessions.GetCount(); ++i) {
        CGroupList* l = g_SearchSessions.GetAt(i)->GetGroupList();
        if (l && l->GetCurrentGroup())
            return l->GetCurrentGroup()->GetName();
    }
    return "";
}

bool GetFirstSessionStatusText(std::string& out)
{
    // With no session the caller's text is left untouched.
    if (g_SearchSessions.GetCount() == 0)
        return false;
    return g_SearchSessions.GetAt(0)->GetSessionStatusText(out);
}

// The messages are handled after this returns, so anything lParam points to would have to outlive
// the call.
void PostToAllSessions(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (CSearchSession* s : NewestFirst())
        if (s->GetSearchPage())
            PostMessageA(s->GetSearchPage(), message, wParam, lParam);
}

LRESULT SendToFirstSession(UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no session to ask, wParam is taken as the number PluginSetStatus expects.
    if (g_SearchSessions.GetCount() == 0) {
        PluginSetStatus(static_cast<int>(wParam), 3);
        return 0;
    }
    HWND page = g_SearchSessions.GetAt(0)->GetSearchPage();
    // Waits for the page's handler; the value is what SearchWndProc stored in DWLP_MSGRESULT.
    return page ? SendMessageA(page, message, wParam, lParam) : 0;
}

bool IsSessionDialogMessage(MSG* msg)
{
    for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i) {
        CSearchSession* s = g_SearchSessions.GetAt(i);
        if (s->GetSearchPage() && IsDialogMessageA(s->GetSearchPage(), msg))
            return true;
        if (s->GetQueuePage() && IsDialogMessageA(s->GetQueuePage(), msg))
            return true;
    }
    return false;
}

bool LoadNZBIntoSessions(const char* path)
{
    // A broken file shows a box, in which sessions may close: only open ones are tried.
    for (CSearchSession* s : NewestFirst())
        if (StillOpen(s) && s->LoadNZB(path))
            return true;
    return false;
}

bool ShowContextMenuForList(const char* path)
{
    for (CSearchSession* s : NewestFirst()) {
        if (!Paths::IsSamePath(s->GetListPath().c_str(), path ? path : ""))
            continue;
        HWND page = s->GetSearchPage();
        HWND combo = page ? GetDlgItem(page, IDC_SS_GROUPS) : nullptr;
        // The first session with this path decides: if it has no page or combo yet, later sessions
        // with the same path are not tried.
        if (!combo)
            return false;
        RECT rc;
        GetWindowRect(combo, &rc);
        PostMessageA(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(combo), MAKELPARAM(rc.left, rc.top));
        return true;
    }
    return false;
}

void SuspendDefaultButtons()
{
    for (CSearchSession* s : NewestFirst()) {
        if (s->GetSearchPage())
            SendMessageA(s->GetSearchPage(), DM_SETDEFID, 0, 0);
        if (s->GetQueuePage())
            SendMessageA(s->GetQueuePage(), DM_SETDEFID, 0, 0);
    }
    // Each call restarts the half second after which OnSessionTimer puts the buttons back.
    gDefaultButtonsSuspendedAt = NowFileTime();
}

void ShowSubjectCounts()
{
    for (CSearchSession* s : NewestFirst()) {
        if (!StillOpen(s) || !s->GetConnection())
            continue;
        // Large enough for every int: 11 characters before the number, at most 11 for it, 11 after
        // it and the terminator make 34.
        char text[64];
        snprintf(text, sizeof text, "Downloaded %d subjects.\n", s->GetConnection()->GetReceivedLines());
        // A box may see this session and the next ones close: each is checked before its box.
        SessionHold hold(s);
        PWMessageBox(s->GetSearchPage(), text, "Info", MB_ICONINFORMATION);
    }
}

void OnZero()
{
    for (CSearchSession* s : NewestFirst()) {
        s->m_log.AddLine("Forgetting the highest scanned/downloaded.");
        if (s->GetGroupList())
            s->GetGroupList()->ResetArticleNumbers();
    }
}

// Besides unlisting, this carries out the close switch: once no session is open, the main window
// is asked to close. It runs from MarkClosing and again from the destructor, so it must accept a
// session that is no longer listed.
void RemoveSession(CSearchSession* session)
{
    // Runs backwards so that RemoveAt does not shift entries still to be visited.
    for (int i = g_SearchSessions.GetCount() - 1; i >= 0; --i)
        if (g_SearchSessions.GetAt(i) == session)
            g_SearchSessions.RemoveAt(i);
    if (g_SearchSessions.GetCount() != 0 || !gSwitches.close)
        return;
    // Cleared before the tests below, so the request is used up even when the program is loading
    // or already closing and nothing is posted.
    gSwitches.close = 0;
    if (g_Loading || g_Closing)
        return;
    // Decode jobs still waiting put the close off: the flag is set in place of posting WM_CLOSE
    // now.
    if (!g_MainDecodeJobs.empty())
        g_CloseWhenQueueEmpty = 1;
    else if (g_hMainWnd)
        PostMessageA(g_hMainWnd, WM_CLOSE, 0, 0);
}

// ---- the Search page's messages ----

INT_PTR CALLBACK SearchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* session = reinterpret_cast<CSearchSession*>(lParam);
        // Stored before OnInitDialog, because messages sent to the page while it is being filled
        // need the session. Those that arrive earlier find null and get the default handling.
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        session->OnInitDialog(window);
        return FALSE;
    }
    auto* s = reinterpret_cast<CSearchSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!s)
        return FALSE;
    // A closing session takes no new work: commands, menus and session messages (a refresh,
    // an end of run posted twice) that arrive before its deletion are dropped.
    if (s->IsClosing() && (message == WM_COMMAND || message == WM_CONTEXTMENU || message >= WM_APP)) {
        // A dialog procedure hands back a message's result through DWLP_MSGRESULT and returns
        // TRUE. WM_DESTROY, WM_SIZE and WM_NOTIFY are not dropped, so the page of a closing
        // session can still be taken down in the normal way.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    switch (message) {
    case WM_DESTROY:
        s->OnSearchPageDestroy();
        // Messages that follow WM_DESTROY, such as WM_NCDESTROY, must no longer reach the session.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return FALSE;
    case WM_SIZE:
        s->OnSearchPageSize(LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_NOTIFY:
        SetWindowLongPtrA(window, DWLP_MSGRESULT, s->OnNotify(reinterpret_cast<NMHDR*>(lParam)));
        return TRUE;
    case WM_HELP:
        ShowHelpTopic(window, "SearchTab.html");
        return TRUE;
    case WM_COMMAND:
        s->OnCommand(wParam, lParam);
        return FALSE;
    case WM_CONTEXTMENU:
        // The coordinates are signed 16-bit values: a list at x = -200 on a monitor to the left
        // arrives as 65336, and the cast to short turns it back into -200.
        s->OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case WM_MOUSEMOVE:
        if (GetGUIThrottle())
            GetSystemTimeAsFileTime(&g_LastMouseMove);
        return FALSE;
    case PW_PLUGIN_SETOPTIONS:
    case PW_PLUGIN_GETGROUP:
        // Their lParam is an address: only the main window, on this thread, passes them on.
        if (InSendMessageEx(nullptr) != ISMEX_NOSEND) {
            SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (message == PW_PLUGIN_GETGROUP) {
            SetWindowLongPtrA(window, DWLP_MSGRESULT,
                              s->OnGetGroupName(wParam, reinterpret_cast<PWPluginTextBuffer*>(lParam)));
            return TRUE;
        }
        SetWindowLongPtrA(window, DWLP_MSGRESULT, s->OnSetOptions(reinterpret_cast<PWPluginSearchInfo*>(lParam)));
        return TRUE;
    case PW_PLUGIN_REFRESH:
        // As from the main window: a refresh is a plug-in's request only, never another
        // thread's or program's.
        SetWindowLongPtrA(window, DWLP_MSGRESULT,
                          InSendMessageEx(nullptr) == ISMEX_NOSEND ? s->OnRefresh(lParam == 0) : 0);
        return TRUE;
    case PW_SESSION_AUTHFAILED:
        // Counted before the handler runs, as for the four messages that follow; the end of a run
        // and the chained refresh are not counted.
        ++s->m_sessionMessages;
        s->OnAuthFailure();
        return TRUE;
    case PW_SESSION_STOP:
        ++s->m_sessionMessages;
        s->OnStop();
        return TRUE;
    case PW_SESSION_DYNMAXUP:
        ++s->m_sessionMessages;
        s->OnDynMaxUp();
        return TRUE;
    case PW_SESSION_DYNMAXDOWN:
        ++s->m_sessionMessages;
        s->OnDynMaxDown();
        return TRUE;
    case PW_SESSION_QNEXT:
        ++s->m_sessionMessages;
        s->OnQNext();
        return TRUE;
    case PW_SESSION_ENDRUN:
        // Closing from inside the page's own procedure works because OnCloseSession leaves the
        // delete to the posted reap.
        s->OnCloseSession();
        return TRUE;
    case PW_SESSION_CHAINREFRESH:
        s->OnRefresh(true);
        return TRUE;
    default:
        return FALSE;
    }
}
