#pragma once
// A session's Queue tab: the download queue in an owner-data list view, its context menu
// (moves, removes, save/load, NZB import), Remove Matching, and the delayed start (the
// Start At dialog and the countdown of the tab's one-second timer). GUI thread only.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/gui/CPWToolTip.h"
#include "foundation/FileTime64.h"

class CDownloadQueue;
class CDownloader;
class CSearchSession;
class StartAtDlg;

// The bare digits switch: bit 1 locks the list while active items move to the top, bit 2
// never moves them and shows "Downloading" for them.
extern int& g_QueueListMask;

// Picks a command of the Queue tab's menu in place of tracking it (tests); null: tracked.
using QueueMenuChooser = UINT (*)(HMENU menu);
extern QueueMenuChooser g_QueueMenuChooser;

// The order Move similar to top (or bottom) leaves: the positions to put first (or last),
// in their final order. Each group is every remaining row similar to the first selected
// remaining row (from the top; from the bottom for bottom), in queue order.
std::vector<int> MoveSimilarOrder(const std::vector<const char*>& subjects, const std::vector<char>& selected,
                                  bool top);

// The comma-separated, quoted file names of the subjects for Remove Matching; subjects
// without a file name are skipped.
std::string QuotedFileNames(const std::vector<std::string>& subjects);

class CTabQueue {
public:
    CTabQueue() { m_lastReorder.SetNow(); }
    virtual ~CTabQueue() = default;
    CTabQueue(const CTabQueue&) = delete;
    CTabQueue& operator=(const CTabQueue&) = delete;

    bool Create(HWND parent, CDownloadQueue* queue, CSearchSession* session);
    void SetDownloader(CDownloader* downloader) { m_downloader = downloader; }
    void Destroy();
    bool IsDialogMessage(MSG* msg);
    void Show(int showCommand);
    HWND GetHwnd() const { return m_hWnd; }
    HWND GetList() const { return m_hList; }
    bool UpdateStartLabel();

    void OnInitDialog(HWND window);
    void OnSize(int width, int height);
    void OnTimer();
    LRESULT OnNotify(NMHDR* header);
    void OnContextMenu(int x, int y);
    // Carries out a command of the context menu.
    void RunCommand(UINT command);
    bool RemoveMatching();
    void OnDelay();
    void SortBy(int mode);
    int GetSortMode() const { return m_sortMode; }
    // Lets the timer's next tick reorder at once (tests).
    void ExpireReorderWait() { m_lastReorder.Clear(); }
    // The text of a cell, as the list shows it.
    std::string CellText(int row, int column) const;
    void OnDestroy();
    // Ends the tab's own open dialog (the session is closing).
    void AbandonDialogs();
    // The session is closing: the tab takes no new work.
    bool SessionClosing() const;

private:
    std::vector<int> SelectedPositions() const;
    // Stops the slots of the items at these positions and removes them in one pass.
    void RemovePositions(const std::vector<int>& positions);
    void RemoveAllItems();
    void ReverseOrder();
    void MoveSimilar(bool top);
    void CopyFileNames();
    bool SetQueueFileName();
    void SaveQueue();
    void LoadQueue();
    int LoadNZBFiles(int flags);
    void AfterRemove(bool wasBusy);

    int m_sortMode = 0;
    HWND m_hWnd = nullptr;
    HWND m_hList = nullptr;
    CDownloadQueue* m_queue = nullptr;
    CDownloader* m_downloader = nullptr;
    CSearchSession* m_session = nullptr;
    HMENU m_menu = nullptr;
    FileTime64 m_lastReorder;
    bool m_nullListLogged = false;
    // The Start At dialog while it is open (it is owned by the top-level window, so it
    // outlives this tab unless the tab ends it).
    StartAtDlg* m_startAt = nullptr;
};

// The Start At dialog (template 236) over a downloader's start-at record.
class StartAtDlg {
public:
    virtual ~StartAtDlg() = default;
    // 1 (OK), 1160 (Start Now) or 2.
    INT_PTR DoModal(HWND parent, CDownloader* downloader);
    static INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The downloader is going away: the dialog ends with 2 and stores nothing.
    void Abandon();

private:
    void Store(bool pending);
    CPWToolTip m_tips;
    HWND m_hWnd = nullptr;
    CDownloader* m_record = nullptr;
};
