#pragma once
// The group list editor (dialog 214): the groups of one group list above, the server's
// master newsgroup list below (filtered while the user types), with buttons and a context
// menu that add, delete, reorder and reset groups, open the property dialogs, load groups
// from another list and save. The list is the caller's; the editor writes it only through
// CGroupList::Save. GUI thread only.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/gui/CPWToolTip.h"
#include "dialogs/lists/ControlPos32List.h"
#include "headers/MasterList.h"

class CGroup;
class CGroupList;

class CGLGroups {
public:
    enum Flags : uint32_t {
        kNoDelete = 0x01,
        kAskNameOnOK = 0x02,
        kShowCancel = 0x04,
        kOpenFirst = 0x08,
        kSaveOnOK = 0x10,
        kNoSaveAs = 0x20,
        kAskBeforeDelete = 0x40,
        kAlreadyOpenCheck = 0x80,
    };
    // True when the group may be deleted.
    using MayDeleteFn = bool (*)(CGroup* group, void* context);
    // True when the owner takes the chosen file over itself.
    using AlreadyOpenFn = bool (*)(const char* path, void* context);

    CGLGroups();
    virtual ~CGLGroups();
    CGLGroups(const CGLGroups&) = delete;
    CGLGroups& operator=(const CGLGroups&) = delete;

    // 0 without a list; 2 when the open dialog of 0x08 was cancelled, the already-open
    // callback took the file or it could not be loaded; else 1 (OK) or 2 (Cancel).
    INT_PTR Create(CGroupList* list, HWND parent, uint32_t flags);
    int CountGroups() const;

    void SetMayDelete(MayDeleteFn fn, void* context) { m_mayDelete = fn; m_mayDeleteContext = context; }
    void SetAlreadyOpen(AlreadyOpenFn fn, void* context) { m_alreadyOpen = fn; m_alreadyOpenContext = context; }

    std::string m_currentPath;       // what OK and Save As write; gives the title
    std::string m_groupListFolder;   // initial folder of every file dialog
    std::string m_masterListFolder;  // folder of "masterlist.txt"
    std::string m_chosenPath;        // in and out path of the file dialogs

    HWND GetHwnd() const { return m_hWnd; }
    // How often the master view was refiltered (for tests of the typing pause).
    int GetFilterRuns() const { return m_filterRuns; }

    // The reordering commands over a selection (one flag per row), keeping the selection
    // with its rows; shared by the dialog and its tests.
    static void MoveSelected(CGroupList& list, std::vector<char>& selected, int command);
    // For the callers' tests: called when Create starts, with the editor as its caller set
    // it up; true ends Create there with 2 and no window. Null restores the editor.
    using CreateHook = bool (*)(const CGLGroups& editor, uint32_t flags);
    static CreateHook SetCreateHook(CreateHook hook);
    // The context menu for a click over that control (the caller destroys it).
    HMENU BuildContextMenu(HWND under) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog(HWND dialog);
    void OnCommand(int id);
    LRESULT OnNotify(NMHDR* header);
    void OnTimer();
    void OnContextMenu(int x, int y);
    void OnAdd();
    void OnAddManually();
    void OnAddFromFile();
    void OnDelete();
    void OnDeleteDuplicates();
    void OnMove(int command);
    void OnResetPointers();
    void OnProperties();
    void OnListProperties();
    void OnDescription(bool master);
    void OnOK();
    void End(INT_PTR result);
    void OnSaveAs();
    // Asks for a new name (and before replacing a file) and saves there; false when the
    // user gave up or the save failed (the failure was shown).
    bool SaveUnderNewName(const char* logName);
    bool SaveTo(const std::string& path, const char* logName);
    void SetTitle(const char* path);
    void RefreshSubscribed();
    std::vector<char> Selection(int count) const;
    void ApplySelection(const std::vector<char>& selected);
    int RowCount() const;

    MayDeleteFn m_mayDelete = nullptr;
    void* m_mayDeleteContext = nullptr;
    AlreadyOpenFn m_alreadyOpen = nullptr;
    void* m_alreadyOpenContext = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hParent = nullptr;
    CPWToolTip m_toolTip;
    uint64_t m_lastSearchChange = 0;
    bool m_filterPending = true;
    int m_filterRuns = 0;
    MasterList m_masterList;
    CGroupList* m_list = nullptr;
    uint32_t m_flags = 0;
    bool m_savedUnderNewName = false;
    bool m_ended = false;
    ControlPos32List m_layout;
};
