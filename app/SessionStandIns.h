#pragma once
// Stand-ins for what a search session uses of work that is not built yet: the download
// queue and downloader, the Queue tab, the result finder, the group list editor, the
// web NZB search dialog and the plug-in host's status. Each keeps the name and the calls
// of the real one and does the least a session needs; delete each here when the real
// one lands (the queue and downloader come from the engine, the tabs and dialogs from
// the session windows' later work).
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

class CArticleInfoList;
class CGroup;
class CGroupList;
class CSearchSession;
class MasterList;

// A session's download queue: here only its count, its byte total and its count label.
class CDownloadQueue {
public:
    CDownloadQueue() = default;
    virtual ~CDownloadQueue() = default;
    int GetCount() const { return m_count; }
    // The sum of the known byte counts of the queued articles.
    int64_t GetTotalSize() const { return m_totalSize; }
    void RemoveAll();
    void SetCountLabel(HWND label);
    bool LoadNZB(const char* path, MasterList* masterList, int flags);
    bool Load(const char* path, CGroupList* groups);
    // True when a queued item belongs to the group.
    bool HasGroup(const CGroup* group) const;
    // For tests: pretend to hold items.
    void SetForTest(int count, int64_t totalSize, const CGroup* group);

private:
    void UpdateCountLabel();
    int m_count = 0;
    int64_t m_totalSize = 0;
    const CGroup* m_group = nullptr;
    HWND m_countLabel = nullptr;
};

// A session's downloader: no slots yet.
class CDownloader {
public:
    CDownloader(int connections, CDownloadQueue* queue, CSearchSession* session);
    virtual ~CDownloader() = default;
    void StopAll() {}
    void Go() {}
    int GetBusySlotCount() const { return m_busySlots; }
    int GetDownloadingSlotCount() const { return m_downloadingSlots; }
    // Every connection the downloader makes reports to this window (its session's Search
    // page): the real downloader hands it to each slot's connection.
    void SetSessionWindow(HWND window) { m_sessionWindow = window; }
    HWND GetSessionWindow() const { return m_sessionWindow; }
    // For tests.
    void SetSlotCountsForTest(int busy, int downloading) { m_busySlots = busy; m_downloadingSlots = downloading; }

private:
    int m_busySlots = 0;
    int m_downloadingSlots = 0;
    HWND m_sessionWindow = nullptr;
};

// The Queue tab: an empty page until the queue tab is built.
class CTabQueue {
public:
    CTabQueue() = default;
    virtual ~CTabQueue() = default;
    bool Create(HWND parent, CDownloadQueue* queue, CSearchSession* session);
    void SetDownloader(CDownloader* downloader) { m_downloader = downloader; }
    void Destroy();
    HWND GetHwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
    CDownloader* m_downloader = nullptr;
};

// Find within the results and select: nothing yet.
class CTabSearch {
public:
    CTabSearch() = default;
    virtual ~CTabSearch() = default;
    void Init(HWND page, HWND list) { m_page = page; m_list = list; }
    void SetArticleList(CArticleInfoList* list) { m_articles = list; }
    bool OnCommand(WPARAM) { return false; }
    LRESULT OnNotify(NMHDR*) { return 0; }
    void FindWithin() {}
    void FindNext() {}

private:
    HWND m_page = nullptr;
    HWND m_list = nullptr;
    CArticleInfoList* m_articles = nullptr;
};

// Selects the focused row of a list view (and only it).
void ListViewSelectFocused(HWND list);

// The group list editor. Until it is built it records how it was asked and returns.
using GroupRemovableFn = bool (*)(CGroup* group, CSearchSession* session);
struct GroupEditorCall {
    int count = 0;
    int flags = 0;
    std::string path;
    std::string masterFolder;
    std::string groupListFolder;
    GroupRemovableFn removable = nullptr;
};
extern GroupEditorCall g_LastGroupEditorCall;
INT_PTR CGLGroupsCreate(HWND parent, CGroupList* list, int flags, const char* path,
                        const char* masterFolder, const char* groupListFolder,
                        GroupRemovableFn removable, CSearchSession* session);

// The web NZB search dialog.
void NZBSearchDlg(HWND owner);

// The plug-in host's status of a plug-in (1 no record, 2 buffer too small, 3 no session).
void PluginSetStatus(int pluginId, int status);
int PluginGetStatusForTest(int pluginId);
