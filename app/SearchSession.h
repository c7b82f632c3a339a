#pragma once
// A search session: one window in the main window's child container in which one group
// list is worked through (fetch a group's headers, search them, queue, download, step on).
// It owns its header connection, article list, download queue, downloader and group
// list. The global session list and the operations over all sessions live here too.
// GUI thread only.
//
// Lifetime: a session is never deleted while its own code is on the stack. A message box,
// menu, dialog, editor or the hang-up countdown runs a message loop, and that loop can
// deliver whatever closes the session: the end of an automatic run, the time limit of the
// main timer's tick, a plug-in's CLOSEALL, a chain to the next list, the main window's
// close (the tray menu works while a box is up). So:
// - Closing (OnCloseSession, DeleteAllSessions) marks the session closing, takes it out of
//   the session list at once and leaves the deletion to the main loop (a posted message;
//   what is left when the loop ends is deleted before the shut-down saves).
// - Code that runs a modal loop holds a SessionHold across it. A held session is not
//   deleted; when the loop returns the code asks the hold whether the session closed
//   meanwhile and then returns at once, touching nothing of it. The last hold let go posts
//   the deletion again.
// - A closing session takes no new work: its windows drop commands and session messages,
//   its downloader's and connection's callbacks return, and it is in no all-session
//   operation.
// Windows that delete themselves (the article and picture viewers) follow the same rule.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/SessionStandIns.h"
#include "app/TabQueue.h"
#include "app/TabSearch.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "dialogs/gui/Menu.h"
#include "engine/Downloader.h"
#include "foundation/CListLog.h"
#include "foundation/FileTime64.h"
#include "foundation/PWArray.h"
#include "headers/ArticleRange.h"
#include "headers/SearchString.h"

class CArticleInfo;
class CArticleInfoList;
class CGroup;
class CGroupList;
class CPWNNTP;
class CQueueAdditional;
class FilePartsIndex;
class PWProgress;
struct PWPluginSearchInfo;
struct PWPluginTextBuffer;

// The session's own stop message (a connection that must stop its session sends it).
#define PW_SESSION_STOP (WM_APP + 0x201)
// Posted to a session's own Search page: the automatic run ends (the session closes) once
// the downloader's callback that asked for it has returned.
#define PW_SESSION_ENDRUN (WM_APP + 0x210)
// Posted to a session's own Search page: the list chained to after a rejected login is
// refreshed.
#define PW_SESSION_CHAINREFRESH (WM_APP + 0x211)

// The clock of the time limit, in FILETIME units (tests put their own in).
using SessionClock = uint64_t (*)();
extern SessionClock g_SessionClock;

// Hangs up the dial-up line (countdown allowed) unless some session still has a busy
// download slot or a busy header connection; true when it hung up.
bool HangUpWhenNoSessionBusy();

class SessionHold;

// Deletes the sessions closed meanwhile that no code holds (the main loop's posted message;
// the shut-down calls it before its saves).
void ReapClosedSessions();
// Sessions closed and not yet deleted, for tests.
int GetClosingSessionCount();

class CSearchSession : public DownloadSession {
    friend class SessionHold;
    friend void ReapClosedSessions();
    friend void DeleteAllSessions();

public:
    CSearchSession(const char* file, const std::string& folder, const char* search, const char* filter,
                   unsigned char refreshOnOpen, unsigned char autoSearch, unsigned char unattended,
                   unsigned char hangUpWhenDone, unsigned char autoNext, int timeLimit, unsigned char loop);
    virtual ~CSearchSession();
    CSearchSession(const CSearchSession&) = delete;
    CSearchSession& operator=(const CSearchSession&) = delete;

    // ---- life ----
    bool Create(HWND parent);
    void Show(int showCommand);
    // Marks the session closing and posts its deletion (with the hang-up its options ask
    // for); a second call does nothing.
    void OnCloseSession();
    bool IsClosing() const { return m_closing; }
    void OnSessionTimer();

    // ---- refresh, collate, search ----
    int OnRefresh(bool online);
    void OnRefreshEnd(int code);
    void OnSearch(HWND statusWindow, int statusId);
    void OnSearchButton(HWND statusWindow, int statusId);
    void FromDlg();
    // Both expressions of the page are checked; false when the user went back to correct one.
    bool ValidateExpressions();
    bool EnsureSubjectConnection();
    // The ten expressions a refresh hands to the connection.
    void FillFilterSet(SearchString* set[10]);
    static void OnConnectionDone(uintptr_t session, uintptr_t code);

    // ---- window ----
    void OnTabHostInit(HWND tabHost);
    void OnInitDialog(HWND page);
    void OnSearchPageDestroy();
    void OnTabHostDestroy();
    void OnLogPageInit(HWND page);
    void OnLogPageDestroy();
    // A download slot is receiving or the header connection is busy.
    bool IsReceiving() const;
    void ToDlg();
    void UpdateStatus();
    void ReportSessionStatus();
    bool GetSessionStatusText(std::string& out) const;
    void AppendQueueStatus(std::string& out) const;
    std::string FormatSelectedSize() const;
    void FocusResultList();
    void FitToParent();
    void ShowCurrentTab();
    void NextTab();
    void ToggleSubjectSize();
    void ApplyLayout(bool enlarged);
    void OnSearchPageSize(int width, int height);
    void OnTabHostSize(int width, int height);
    LRESULT OnSetOptions(const PWPluginSearchInfo* info);
    BOOL OnGetGroupName(WPARAM pluginId, PWPluginTextBuffer* buffer);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(NMHDR* header);
    void OnHeaderClick(int column);
    void OnResultKey(WORD key);
    void GetDispInfo(NMLVDISPINFOA* info);
    const char* ToolTipText(UINT_PTR id);
    bool ConfirmAndClose();

    // ---- menus and output ----
    void OnContextMenu(int x, int y);
    void DestroyContextMenu();
    void ShowResultMenu(int x, int y);
    // The result menu for a row (-1: none), with its submenus; m_hSortMenu is its sort menu.
    HMENU BuildResultMenu(int row);
    void RunResultCommand(UINT command, int row);
    // The row of that result now (guess first), or -1 when it is no longer a result.
    int RowOfResult(const CArticleInfo* article, int guess) const;
    void CopySelectionToClipboard();
    void RemoveSelectedResults();
    int AddSelectedToHistory();
    void PrintResults();
    void OnNewsgroupInfo();
    // The group list editor over the session's list (flags of CGLGroups; withFiles: it may
    // open, save and remove list files); false when the session closed meanwhile.
    bool EditGroupList(HWND owner, int flags, bool withFiles);
    static bool IsGroupRemovable(CGroup* group, CSearchSession* session);
    // The rows selected in the result list, in list order.
    std::vector<int> SelectedRows() const;
    std::string CopyText(const std::vector<int>& rows) const;

    // ---- work of the downloading, stepping and posting parts (stand-ins here) ----
    // Queueing (flags: 1 view as text, 2 force, 4 download now, 8 text articles to
    // "text.txt"); start false is "Queue For Later".
    int AddSelected(bool front, int flags, CQueueAdditional* additional);
    int AddAllPartsOf(int index, bool front, int flags, CQueueAdditional* additional,
                      FilePartsIndex* parts = nullptr);
    int AddAllPartsOfSelected(bool front, int flags, bool noGo, CQueueAdditional* additional);
    void OnDownload(bool front, int flags, bool start, CQueueAdditional* additional = nullptr);
    void OnDownloadAll(int flags);
    void QueueAllPartsOf(int row, bool front, int flags, bool start, bool updateStatus,
                         CQueueAdditional* additional = nullptr);
    void OnDownloadSimilar(int row, bool front, int flags, bool start, CQueueAdditional* additional = nullptr);
    bool OnViewText();
    void OnDownloadTo(bool front, int flags, bool start, CQueueAdditional* additional = nullptr);
    // 1 queued, 2 cancelled, 0 refused.
    int OnManualDownload(bool front);
    void OnStop();
    bool OnGo();
    // The main window's Go for this session: a delayed start is cancelled first.
    void OnGoFromAll();
    bool LoadNZB(const char* path);
    // The session's queue has become empty (the downloader's finished callback, session as
    // its first word).
    static void QueueEmptyCallback(uintptr_t session, uintptr_t unused);
    void OnQueueEmpty();

    // ---- what the downloader asks of its session ----
    bool IsTimeUp() override;
    bool DoesPartFileExist(const char* name, int part, int total, CGroupList* list, CGroup* group) override;
    bool DoesAttachmentExist(const char* name, CGroupList* list, CGroup* group) override;
    std::string MakeTempPictureName(CGroupList* list, CGroup* group, int part, int total) override;
    std::string PartsDirCPP(CGroupList* list, CGroup* group) override;
    std::string AttachmentsDir(CGroupList* list, CGroup* group) override;
    int GetTextArticleFlag() const;
    // Stepping: true when a refresh of another group was started.
    bool OnNextGroup();
    bool OnPrevGroup();
    bool OnFirstGroup();
    bool OnLastGroup();
    // After a rejected login: true when the list named to chain to was loaded.
    bool DoChainTo();
    void OnGroupChosen(int index);
    void SetLoop(bool loop);
    // The list's loop flag, or the session's own without a list.
    bool GetLoop() const;
    // Flash (unless looping) and close: the end of an automatic or unattended run.
    void EndAutomaticRun();
    void OnAuthFailure();
    void OnDynMaxUp();
    void OnDynMaxDown();
    void OnQNext();
    int SendOutbox();
    void OnPostFinished();

    // ---- accessors ----
    HWND GetTabHost() const { return m_hTabHost; }
    HWND GetSearchPage() const { return m_hSearchPage; }
    HWND GetLogPage() const { return m_hLogPage; }
    HWND GetQueuePage() const { return m_queueTab.GetHwnd(); }
    CTabQueue& GetQueueTab() { return m_queueTab; }
    CTabSearch& GetResultFinder() { return m_resultFinder; }
    HWND GetResultList() const;
    CArticleInfoList* GetArticleList() const { return m_pArticleInfoList; }
    CGroupList* GetGroupList() const { return m_pGroupList; }
    CDownloadQueue* GetQueue() const { return m_pQueue; }
    CDownloader* GetDownloader() const { return m_pDownloader; }
    CPWNNTP* GetConnection() const { return pnntp1; }
    HMENU GetResultMenu() const { return m_hResultMenu; }
    std::string GetListPath() const;

    // Fields named as the rest of the program knows them.
    std::string m_strFolder;
    CComboBoxHistory m_searchHistory;
    CComboBoxHistory m_filterHistory;
    CPWNNTP* pnntp1 = nullptr;
    CArticleInfoList* m_pArticleInfoList = nullptr;
    CDownloadQueue* m_pQueue = nullptr;
    int m_nRefreshMode = 0;
    ArticleNumber m_nLastNewCount;
    ArticleNumber m_nLastCount;
    CListLog m_log;
    unsigned char m_bListLoaded = 0;
    char m_sizeText[128] = {};
    char m_dateText[128] = {};
    std::string m_strNZBPath;
    std::string m_strQueuePath;
    int m_nTimeLimit = 0;
    CDownloader* m_pDownloader = nullptr;
    unsigned char m_bStopping = 0;
    unsigned char m_bRefreshOnOpen = 0;
    unsigned char m_bAuto = 0;
    unsigned char m_bScheduled = 0;
    unsigned char m_bHangUpWhenDone = 0;
    unsigned char m_bAutoNext = 0;
    unsigned char m_bLoop = 0;
    FILETIME m_startTime = {};
    std::string m_strList;
    SearchString m_search;
    SearchString m_filter;
    CGroupList* m_pGroupList = nullptr;
    int m_nCurrentTab = 0;
    std::string m_strSelectionInfo;
    FileTime64 m_selectionTime;
    unsigned char m_bSelectionChanged = 1;

    // The commands a session was asked to run, for tests: one name per call.
    std::vector<std::string> m_standInCalls;
    // The session messages this session's Search page received.
    int m_sessionMessages = 0;
    // Progress bars shown while adding to the queue, for tests.
    int m_progressBarsShown = 0;

private:
    HWND m_hTabHost = nullptr;
    HWND m_hSearchPage = nullptr;
    HWND m_hLogPage = nullptr;
    HWND m_hParent = nullptr;
    CTabQueue m_queueTab;
    CTabSearch m_resultFinder;
    Menu m_smallMenus;
    HMENU m_hResultMenu = nullptr;
    // Closing: out of the session list, waiting for the main loop to delete it.
    bool m_closing = false;
    // Modal loops of the session's own code now running (SessionHold).
    int m_holds = 0;
    // The close asked for the dial-up hang-up the session's options name.
    bool m_hangUpOnClose = false;
    // The downloader and connections were stopped for the close.
    bool m_closeWorkDone = false;
    void MarkClosing(bool hangUp);
    // Stops the downloader and connection and hangs up as asked (the countdown under a hold).
    void StopForClose();
    HMENU m_hSortMenu = nullptr;
    RECT m_listRect = {};
    HIMAGELIST m_hResultImages = nullptr;
    HIMAGELIST m_hTabImages = nullptr;
    // An online refresh was started and has not ended: only then does its end take the
    // connection's next article number.
    bool m_onlineRefresh = false;
    // Post files tried in the current pass over the OutBox (lower-case paths).
    std::vector<std::string> m_postsThisPass;
    // The post file under way (the path it was read from): moved to Sent by this path.
    std::string m_postingPath;
    void Record(const char* name) { m_standInCalls.push_back(name); }
    bool GroupListIsEmpty(const char* warning);
    void SaveArticleNumbers();
    // Replaces the group list by the one it names to chain to; false when that cannot be
    // loaded (the session then has an empty list).
    bool LoadChainedList();
    CGroup* CurrentGroup() const;
    // Rotates what was added after oldCount to the head of the queue.
    void MoveBlockToFront(int oldCount);
    void SetLastCountEdits();
};

// Held by code of a session (or of a window it owns) across a modal loop; see the class
// comment. A null session is never closed.
class SessionHold {
public:
    explicit SessionHold(CSearchSession* session);
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;
    // The session was closed while held: the holder returns at once.
    bool Closed() const { return m_session && m_session->m_closing; }

private:
    CSearchSession* m_session;
};

// ---- the session list ----
extern PWArray<CSearchSession*> g_SearchSessions;

int GetSessionCount();
void CloseAllSessions();
void DeleteAllSessions();
void StopAllSessions();
void GoAllSessions();
void ResearchAllSessions();
void TickAllSessions();
void FitAllSessions();
void ApplySubjectSizeAll();
int GetTotalQueued();
bool AreAllQueuesEmpty();
void GetFirstSessionGroupList(CGroupList** list, CGroup** current);
std::string GetFirstSessionCurrentText();
bool GetFirstSessionStatusText(std::string& out);
void PostToAllSessions(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendToFirstSession(UINT message, WPARAM wParam, LPARAM lParam);
bool IsSessionDialogMessage(MSG* msg);
bool LoadNZBIntoSessions(const char* path);
bool ShowContextMenuForList(const char* path);
void SuspendDefaultButtons();
void ShowSubjectCounts();
void OnZero();
void RemoveSession(CSearchSession* session);
// Every session's tab host moves to the next tab.
void NextTabAllSessions();

// The window procedures of the session's three windows.
INT_PTR CALLBACK SearchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SessionTabWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SessionLogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Printing the results: the text goes to this writer, which by default opens the printer
// device "PRN:"; false when the device cannot be opened. Tests put their own in.
using ResultPrintWriter = bool (*)(const std::string& text);
extern ResultPrintWriter g_ResultPrintWriter;
bool WriteToPrinterDevice(const std::string& text);
// Writes the text to a device or file opened for text writing; false unless all of it went.
bool WriteToDevice(const char* device, const std::string& text);

// Chooses a command of the result menu (and of the group box's and Search button's
// menus) in place of tracking it (tests); null: tracked.
using ResultMenuChooser = UINT (*)(HMENU menu);
extern ResultMenuChooser g_ResultMenuChooser;

// The maker's web site, for the newsgroup information page.
extern const char* const kMakerWebSite;
