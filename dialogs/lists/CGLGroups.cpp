/*
 * Runs a modal editor on the caller's CGroupList next to a searchable master list of names. Create
 * stores the list and the flags and opens the dialog; DialogProc passes messages to handlers that
 * change the list directly and then renew the view's row count or selection. The views are given
 * only row counts: OnNotify looks up each name by row when a view asks for it. Typing in the
 * search field just marks a filter as pending, and a timer runs it after a pause. OnOK and
 * OnSaveAs write the file, and a failed write keeps the dialog open.
 */
#include "dialogs/lists/CGLGroups.h"

#include <commctrl.h>

#include <algorithm>
#include <new>

#include "dialogs/gui/HelpTopic.h"
#include "dialogs/lists/CCommonSave.h"
#include "dialogs/lists/CTextInput.h"
#include "dialogs/lists/GroupProperties.h"
#include "dialogs/res/ListDialogIds.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "headers/GroupList.h"

namespace {

const char kListFilter[] = "Group Lists\0*.lst\0";
const char kEditorCaption[] = "Group List Editor";
const UINT_PTR kFilterTimer = 1;
// A third of a second in 100-nanosecond units: typing that pauses this long refilters.
const uint64_t kFilterPause = 3333332;

CGLGroups::CreateHook gCreateHook = nullptr;

// System time in the same 100-nanosecond units as kFilterPause, so the two can be compared
// directly.
uint64_t Now()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Passes through zero so that an unchanged count, as after a sort, is still a change to the view.
void SetViewCount(HWND view, int count)
{
    SendMessageA(view, LVM_SETITEMCOUNT, 0, 0);
    SendMessageA(view, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
}

void AddColumn(HWND view, const char* title)
{
    RECT rc;
    GetClientRect(view, &rc);
    int width = rc.right - rc.left;
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    // Nine tenths of the client width: 300 pixels give a column of 270.
    col.cx = width - width / 10;
    col.pszText = const_cast<char*>(title);
    SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    SendMessageA(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// Moves the flag at from to to, shifting the ones between, as CGroupList::Move moves a group.
void MoveFlag(std::vector<char>& flags, int from, int to)
{
    if (from < to)
        std::rotate(flags.begin() + from, flags.begin() + from + 1, flags.begin() + to + 1);
    else if (to < from)
        std::rotate(flags.begin() + to, flags.begin() + from, flags.begin() + from + 1);
}

} // namespace

CGLGroups::CGLGroups() = default;
CGLGroups::~CGLGroups() = default;

// Walks the chain instead of asking GetCount. The log lines print both numbers side by side, so a
// chain that disagrees with the list's own count shows up there.
int CGLGroups::CountGroups() const
{
    int n = 0;
    for (CGroup* g = m_list ? m_list->GetHead() : nullptr; g; g = g->m_next)
        ++n;
    return n;
}

// Returns the hook it replaces, so a caller can put that one back afterwards.
CGLGroups::CreateHook CGLGroups::SetCreateHook(CreateHook hook)
{
    CreateHook previous = gCreateHook;
    gCreateHook = hook;
    return previous;
}

INT_PTR CGLGroups::Create(CGroupList* list, HWND parent, uint32_t flags)
{
    m_savedUnderNewName = false;
    if (!list)
        return 0;
    // A hook that returns true stands in for the whole dialog, and the caller sees a cancel. It
    // runs before the list is stored, so m_list still has its earlier value at that point.
    if (gCreateHook && gCreateHook(*this, flags))
        return IDCANCEL;
    m_list = list;
    m_hParent = parent;
    m_flags = flags;
    if (flags & kOpenFirst) {
        CCommonSave dialog;
        if (!dialog.ShowOpen(m_chosenPath, m_groupListFolder.c_str(), parent, kListFilter))
            return IDCANCEL;
        // Asked before Load, so a file that is already open elsewhere ends the call with the
        // caller's list untouched.
        if ((flags & kAlreadyOpenCheck) && m_alreadyOpen && m_alreadyOpen(m_chosenPath.c_str(), m_alreadyOpenContext))
            return IDCANCEL;
        m_currentPath = m_chosenPath;
        DebugLog("%T: GLGroups::Create: Before read:.  %d / %d\n", list->GetCount(), CountGroups());
        DataFileStatus status = list->Load(m_currentPath.c_str(), false);
        DebugLog("%T: GLGroups::Create: After read:.  %d / %d\n", list->GetCount(), CountGroups());
        // A damaged file was moved aside with the groups before the damage loaded: they
        // are kept for the user to save.
        if (status != DataFileStatus::Read && status != DataFileStatus::Damaged) {
            PWMessageBox(parent, "The file could not be loaded", kEditorCaption, MB_OK | MB_ICONERROR);
            return IDCANCEL;
        }
    }
    // Blocks until End supplies the result. The object travels as the init parameter, which is how
    // WM_INITDIALOG finds it.
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_GROUPLIST_EDITOR), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CGLGroups::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CGLGroups*>(lParam);
        // Later messages find the object here. They also need m_hWnd, which OnInitDialog sets
        // first, so notifications sent by the controls during the setup already get through.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return self->OnInitDialog(dialog);
    }
    // Nothing reaches the editor before it is attached or after it was detached: a
    // command posted late to a closing dialog is dropped here.
    auto* self = reinterpret_cast<CGLGroups*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!self || self->m_hWnd != dialog)
        return FALSE;
    // Once ended the dialog still gets messages until its loop sees the end: they are
    // dropped, so nothing changes the list after OK or Cancel.
    if (self->m_ended && msg != WM_DESTROY)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_GLE_SEARCH) {
            if (HIWORD(wParam) == EN_CHANGE) {
                // Each keystroke moves the time forward, so the filter waits for a pause instead
                // of running once per letter.
                self->m_lastSearchChange = Now();
                self->m_filterPending = true;
            }
            return TRUE;
        }
        self->OnCommand(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        LRESULT r = self->OnNotify(reinterpret_cast<NMHDR*>(lParam));
        // A dialog procedure's own return value only says that the message was handled; the
        // notification's answer has to be left in DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, r);
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kFilterTimer)
            self->OnTimer();
        return TRUE;
    case WM_CONTEXTMENU:
        // Screen coordinates can be negative on a monitor left of or above the primary one. The
        // cast to short keeps the sign: 0xFFF6 becomes -10, not 65526.
        self->OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case WM_SIZE:
        self->m_layout.Resize();
        return TRUE;
    case WM_HELP:
        ShowHelpTopic(dialog, "GroupListEditor.html");
        return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, kFilterTimer);
        // Handlers that ran a menu or another dialog test m_hWnd afterwards, so clearing it tells
        // them that the window is gone.
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

void CGLGroups::End(INT_PTR result)
{
    // Set before EndDialog, so that messages arriving during that call are dropped as well.
    m_ended = true;
    EndDialog(m_hWnd, result);
}

BOOL CGLGroups::OnInitDialog(HWND dialog)
{
    m_hWnd = dialog;
    // Cleared here because the object may be shown again after an earlier run set it.
    m_ended = false;
    // The first tick fills the master view with every name.
    m_filterPending = true;
    // With 0 as the last change, the elapsed time is far above kFilterPause, so the first tick
    // does not wait for a pause.
    m_lastSearchChange = 0;
    using L = ControlPos32List;
    m_layout.Add(IDC_GLE_SUBSCRIBED, dialog, L::kStretchRight);
    m_layout.Add(IDC_GLE_MASTER, dialog, L::kStretchRight | L::kStretchDown);
    for (int id : {IDC_GLE_WATCH, IDC_GLE_UP, IDC_GLE_DOWN, IDC_GLE_DELETE, IDC_GLE_ADD, IDC_GLE_ADVANCED, IDOK,
                   IDCANCEL})
        m_layout.Add(id, dialog, L::kMoveRight);
    m_layout.Add(IDC_GLE_SEARCH, dialog, L::kStretchRight);
    CenterWindowOver(dialog, GetDesktopWindow());

    m_masterList.Load(Paths::AppendPath(m_masterListFolder, "masterlist.txt").c_str());
    AddColumn(GetDlgItem(dialog, IDC_GLE_SUBSCRIBED), "Subscribed Groups");
    AddColumn(GetDlgItem(dialog, IDC_GLE_MASTER), "Master Newsgroup List ");
    SetTimer(dialog, kFilterTimer, 100, nullptr);
    // This covers the button alone. The Delete key reaches OnDelete without it, which is why
    // OnDelete tests the flag again.
    if (m_flags & kNoDelete)
        EnableWindow(GetDlgItem(dialog, IDC_GLE_DELETE), FALSE);
    // Cancel is hidden but not disabled: Esc still arrives in OnCommand as IDCANCEL.
    ShowWindow(GetDlgItem(dialog, IDCANCEL), (m_flags & kShowCancel) ? SW_SHOW : SW_HIDE);
    SetViewCount(GetDlgItem(dialog, IDC_GLE_SUBSCRIBED), m_list->GetCount());

    if (m_toolTip.Create(dialog, 0)) {
        m_toolTip.AddTool(IDC_GLE_WATCH, "Watch a flash demo for this window.");
        m_toolTip.AddTool(IDC_GLE_ADD, "Add selected newsgroups to list.");
        m_toolTip.AddTool(IDC_GLE_DELETE, "Delete selected newsgroups.");
        m_toolTip.AddTool(IDC_GLE_UP, "Move selected newsgroups up.");
        m_toolTip.AddTool(IDC_GLE_DOWN, "Move selected newsgroups down.");
        m_toolTip.AddTool(IDC_GLE_ADVANCED, "Settings specific to this list.");
        m_toolTip.AddTool(IDC_GLE_SUBSCRIBED, "The newsgroups to be searched.");
        m_toolTip.AddTool(IDOK, "Exit.");
        m_toolTip.AddTool(IDCANCEL, "Exit without saving.");
        m_toolTip.AddTool(IDC_GLE_SEARCH,
                          "Find newsgroup names containing this text.  You can use wildcards, AND, OR and NOT.");
        m_toolTip.AddTool(IDC_GLE_MASTER, "Select groups from this list and click Add.");
    }
    SetTitle(nullptr);
    return TRUE;
}

// A null path means the current file. Only the part after the last separator is shown:
// "C:\lists\news.lst" becomes "news.lst".
void CGLGroups::SetTitle(const char* path)
{
    std::string p = path ? path : m_currentPath;
    size_t cut = p.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    SetWindowTextA(m_hWnd, name.c_str());
}

// The smaller of the two counts, because the view keeps its old count until it is refreshed. With
// 12 rows in the view and 10 groups in the list, the answer is 10, and the handlers never ask for
// a group past the end.
int CGLGroups::RowCount() const
{
    int items = static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_GLE_SUBSCRIBED, LVM_GETITEMCOUNT, 0, 0));
    return std::min(items, m_list ? m_list->GetCount() : 0);
}

// One flag per row: with a count of 4 and rows 1 and 3 selected, the result is 0 1 0 1. The search
// begins at -1 because LVM_GETNEXTITEM looks after the row it is given. Selected rows at or past
// count are left out.
std::vector<char> CGLGroups::Selection(int count) const
{
    std::vector<char> selected(static_cast<size_t>(count), 0);
    HWND view = GetDlgItem(m_hWnd, IDC_GLE_SUBSCRIBED);
    int i = -1;
    while ((i = static_cast<int>(SendMessageA(view, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0) {
        if (i < count)
            selected[static_cast<size_t>(i)] = 1;
    }
    return selected;
}

// Makes the view's selection match the flags. The index -1 addresses every row, so the first
// message clears the old selection, and an empty vector does nothing more than that.
void CGLGroups::ApplySelection(const std::vector<char>& selected)
{
    HWND view = GetDlgItem(m_hWnd, IDC_GLE_SUBSCRIBED);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageA(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (size_t i = 0; i < selected.size(); ++i) {
        if (selected[i])
            SendMessageA(view, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
    // After a move the row count is the same but the names have changed places, so the rows must
    // be painted again.
    InvalidateRect(view, nullptr, FALSE);
}

void CGLGroups::RefreshSubscribed()
{
    SetViewCount(GetDlgItem(m_hWnd, IDC_GLE_SUBSCRIBED), m_list ? m_list->GetCount() : 0);
}

// Buttons and context menu entries meet here, so both routes to a command run the same handler and
// its checks.
void CGLGroups::OnCommand(int id)
{
    switch (id) {
    case IDOK: OnOK(); break;
    case IDCANCEL: End(IDCANCEL); break;
    case IDC_GLE_WATCH: OpenMakerPage("tutorial.php", {{"a", "pwglgroups"}}); break;
    case IDC_GLE_UP: OnMove(IDM_GLE_MOVE_UP); break;
    case IDC_GLE_DOWN: OnMove(IDM_GLE_MOVE_DOWN); break;
    case IDC_GLE_DELETE:
    case IDM_GLE_DELETE: OnDelete(); break;
    case IDC_GLE_ADVANCED:
    case IDM_GLE_LIST_PROPERTIES: OnListProperties(); break;
    case IDC_GLE_ADD:
    case IDM_GLE_ADD_SELECTED: OnAdd(); break;
    case IDM_GLE_MOVE_UP:
    case IDM_GLE_MOVE_DOWN:
    case IDM_GLE_MOVE_TOP:
    case IDM_GLE_MOVE_BOTTOM: OnMove(id); break;
    case IDM_GLE_DELETE_DUPLICATES: OnDeleteDuplicates(); break;
    case IDM_GLE_SAVE_AS: OnSaveAs(); break;
    case IDM_GLE_ADD_MANUALLY: OnAddManually(); break;
    case IDM_GLE_ADD_FROM_FILE: OnAddFromFile(); break;
    case IDM_GLE_RESET_POINTER: OnResetPointers(); break;
    case IDM_GLE_PROPERTIES: OnProperties(); break;
    case IDM_GLE_DESCRIPTION: OnDescription(false); break;
    case IDM_GLE_MASTER_DESCRIPTION: OnDescription(true); break;
    }
}

LRESULT CGLGroups::OnNotify(NMHDR* header)
{
    if (header->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
        // The view lends a buffer of cchTextMax characters; without a text request or a usable
        // buffer there is nothing to fill.
        if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
            return 0;
        int row = info->item.iItem;
        std::string text;
        if (header->idFrom == IDC_GLE_SUBSCRIBED) {
            CGroup* g = m_list ? m_list->GetAt(row) : nullptr;
            // A row without a group shows its number instead of a name.
            text = g ? g->GetName() : std::to_string(row);
        } else if (header->idFrom == IDC_GLE_MASTER) {
            // The view may still ask for a row of the previous, longer filter result; such a row
            // gets an empty text.
            if (row >= 0 && row < m_masterList.GetFilteredCount())
                text = m_masterList.GetFilteredName(row);
        } else {
            return 0;
        }
        // The limit includes the terminating zero, so a buffer of 10 takes 9 characters and a
        // longer name is cut.
        lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
        return 0;
    }
    if (header->code == LVN_COLUMNCLICK && header->idFrom == IDC_GLE_SUBSCRIBED) {
        if (reinterpret_cast<NMLISTVIEW*>(header)->iSubItem == 0 && m_list) {
            // Rows are looked up by position, so sorting the list and renewing the count is all
            // the view needs.
            m_list->SortGroupList();
            RefreshSubscribed();
        }
        return 0;
    }
    if (header->code == LVN_KEYDOWN && (header->idFrom == IDC_GLE_SUBSCRIBED || header->idFrom == IDC_GLE_MASTER)) {
        auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
        HWND master = GetDlgItem(m_hWnd, IDC_GLE_MASTER);
        // Ctrl+A acts on the view that has the focus. Delete is ignored in the master view, whose
        // names are only a source for adding.
        bool masterFocused = GetFocus() == master;
        if (key->wVKey == 'A' && (GetKeyState(VK_CONTROL) & 0x8000))
            ListViewSelectAll(masterFocused ? master : GetDlgItem(m_hWnd, IDC_GLE_SUBSCRIBED));
        else if (key->wVKey == VK_DELETE && !masterFocused)
            OnDelete();
        return 0;
    }
    return 0;
}

void CGLGroups::OnTimer()
{
    // The timer ticks every 100 ms and the pause must exceed a third of a second, so the filter
    // normally runs between 0.33 and 0.43 seconds after the last keystroke.
    if (!m_filterPending || Now() - m_lastSearchChange <= kFilterPause)
        return;
    m_filterPending = false;
    char text[1024] = {};
    // GetDlgItemTextA returns 0 for an empty field as well as for a failure; both lead to a filter
    // with empty text.
    if (!GetDlgItemTextA(m_hWnd, IDC_GLE_SEARCH, text, sizeof text))
        text[0] = 0;
    ++m_filterRuns;
    // When Filter returns false the view keeps its present count.
    if (m_masterList.Filter(text))
        SetViewCount(GetDlgItem(m_hWnd, IDC_GLE_MASTER), m_masterList.GetFilteredCount());
}

// Builds the menu for the control under the mouse. Anything but the master view, bare dialog area
// included, gets the commands for the subscribed groups, while the description entry needs one of
// the two views. The caller must destroy the menu; null means it could not be created.
HMENU CGLGroups::BuildContextMenu(HWND under) const
{
    HWND master = GetDlgItem(m_hWnd, IDC_GLE_MASTER);
    HWND subscribed = GetDlgItem(m_hWnd, IDC_GLE_SUBSCRIBED);
    bool overMaster = under == master;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    if (!overMaster) {
        AppendMenuA(menu, MF_STRING, IDM_GLE_MOVE_TOP, "Move To Top");
        AppendMenuA(menu, MF_STRING, IDM_GLE_MOVE_UP, "Move Up");
        AppendMenuA(menu, MF_STRING, IDM_GLE_MOVE_DOWN, "Move Down");
        AppendMenuA(menu, MF_STRING, IDM_GLE_MOVE_BOTTOM, "Move To Bottom");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenuA(menu, MF_STRING, IDM_GLE_ADD_SELECTED, "Add Selected Newsgroups");
    AppendMenuA(menu, MF_STRING, IDM_GLE_ADD_MANUALLY, "Add Newsgroup Manually...");
    AppendMenuA(menu, MF_STRING, IDM_GLE_ADD_FROM_FILE, "Add Newsgroups From File...");
    if (under == subscribed)
        AppendMenuA(menu, MF_STRING, IDM_GLE_DESCRIPTION, "View/Edit Description Online...");
    else if (overMaster)
        AppendMenuA(menu, MF_STRING, IDM_GLE_MASTER_DESCRIPTION, "View/Edit Description Online...");
    if (!overMaster) {
        UINT grey = (m_flags & kNoDelete) ? MF_GRAYED : 0;
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING | grey, IDM_GLE_DELETE, "Delete");
        // Left out under kAskBeforeDelete, where OnDeleteDuplicates would do nothing.
        if (!(m_flags & kAskBeforeDelete))
            AppendMenuA(menu, MF_STRING | grey, IDM_GLE_DELETE_DUPLICATES, "Delete Duplicates");
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | ((m_flags & kNoSaveAs) ? MF_GRAYED : 0), IDM_GLE_SAVE_AS, "Save As...");
    if (!overMaster) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_GLE_RESET_POINTER, "Reset Article Pointer");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_GLE_PROPERTIES, "Properties...");
    }
    return menu;
}

void CGLGroups::OnContextMenu(int x, int y)
{
    POINT pt = {x, y};
    // Two copies of the point are needed: the child lookup takes client coordinates,
    // TrackPopupMenu takes screen coordinates.
    POINT client = pt;
    ScreenToClient(m_hWnd, &client);
    HMENU menu = BuildContextMenu(ChildWindowFromPointEx(m_hWnd, client, CWP_SKIPINVISIBLE));
    if (!menu)
        return;
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; 0 means
    // that nothing was chosen. The dialog can be closed while the menu is up, so m_hWnd is tested
    // before the command runs.
    int command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
    if (command > 0 && m_hWnd)
        OnCommand(command);
}

void CGLGroups::OnAdd()
{
    DebugLog("%T: CGLGroups::OnAdd(): Finding masterlist window.\n");
    if (!m_list) {
        PWMessageBox(m_hWnd,
                     "An internal error occurred: the editor has no group list. Please report this to "
                     "support@pellwick.example.",
                     "Error", MB_OK | MB_ICONERROR);
        return;
    }
    HWND master = GetDlgItem(m_hWnd, IDC_GLE_MASTER);
    if (!master) {
        DebugLog("%T: CGLGroups::OnAdd(): hWnd is 0. returning.\n");
        return;
    }
    DebugLog("%T: CGLGroups::OnAdd(): Getting count of masterlist window.\n");
    // Bounded by the filter result too, because the selected row numbers are used as indexes into
    // it.
    int count = std::min(static_cast<int>(SendMessageA(master, LVM_GETITEMCOUNT, 0, 0)),
                         m_masterList.GetFilteredCount());
    if (count <= 0) {
        DebugLog("%T: CGLGroups::OnAdd(): count is 0. returning.\n");
        return;
    }
    DebugLog("%T: CGLGroups::OnAdd(): Entering loop.\n");
    int i = -1;
    while ((i = static_cast<int>(SendMessageA(master, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0 &&
           i < count) {
        DebugLog("%T: CGLGroups::OnAdd(): Adding group %d of %d.\n", i, count);
        CGroup* g = new (std::nothrow) CGroup(m_masterList.GetFilteredName(i), ArticleNumber(1), "", "", "", "");
        // The list takes over the new group; nothing here frees it. A group that could not be
        // allocated is skipped and the loop goes on.
        if (g)
            m_list->Add(g);
        DebugLog("%T: CGLGroups::OnAdd(): Finished adding group.\n");
    }
    DebugLog("%T: CGLGroups::OnAdd(): Removing duplicates.\n");
    // Called for its effect on the list, with the result ignored. It can change the number of
    // groups, so the view is renewed only after it.
    m_list->GetSortedGroupArray();
    DebugLog("%T: CGLGroups::OnAdd(): Setting new item count.\n");
    RefreshSubscribed();
    DebugLog("%T: CGLGroups::OnAdd(): Finished.\n");
}

void CGLGroups::OnAddManually()
{
    CTextInput input;
    // The input dialog runs its own message loop, so the editor's window is checked again once it
    // returns.
    if (input.DoModal(m_hWnd, "Newsgroup Name") != IDOK || input.IsEmpty() || !m_list || !m_hWnd)
        return;
    CGroup* g = new (std::nothrow) CGroup(input.GetText(), ArticleNumber(1), "", "", "", "");
    if (!g)
        return;
    m_list->Add(g);
    m_list->GetSortedGroupArray();
    RefreshSubscribed();
}

void CGLGroups::OnAddFromFile()
{
    CCommonSave dialog;
    if (!dialog.ShowOpen(m_chosenPath, m_groupListFolder.c_str(), m_hWnd, kListFilter) || !m_list)
        return;
    // The file is read into a separate list, so one that fails to load leaves the edited groups as
    // they were.
    CGroupList other;
    DataFileStatus status = other.Load(m_chosenPath.c_str(), false);
    // As in Create, a damaged file still counts as loaded, and the groups that were read from it
    // are added.
    if (status != DataFileStatus::Read && status != DataFileStatus::Damaged) {
        PWMessageBox(m_hParent, "The file could not be loaded", kEditorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    m_list->CopyGroupsFrom(other);
    RefreshSubscribed();
}

void CGLGroups::OnDelete()
{
    if ((m_flags & kNoDelete) || !m_list)
        return;
    int count = RowCount();
    std::vector<char> selected = Selection(count);
    bool refused = false;
    // Runs from the bottom up because a removal shifts the rows below it. With rows 1 and 3
    // selected, removing 3 first leaves row 1 in place; the other way round, the old row 3 would
    // have become row 2 and its flag would point at another group.
    for (int i = count - 1; i >= 0; --i) {
        if (!selected[static_cast<size_t>(i)])
            continue;
        CGroup* g = m_list->GetAt(i);
        if (!g)
            continue;
        // The callback is asked for each group. A refusal skips just that group, and if no
        // callback is set the deletion goes ahead.
        if ((m_flags & kAskBeforeDelete) && m_mayDelete && !m_mayDelete(g, m_mayDeleteContext)) {
            refused = true;
            continue;
        }
        m_list->Remove(g, true);
    }
    // The rows left are other groups now: no selection stays on them.
    ApplySelection(std::vector<char>());
    RefreshSubscribed();
    // One box for all refusals, shown after the refresh: its message loop lets the view repaint,
    // and by then the row count fits the list again.
    if (refused)
        PWMessageBox(m_hWnd, "One or more groups were not deleted because they were in use.", "Delete Newsgroups",
                     MB_OK | MB_ICONINFORMATION);
}

void CGLGroups::OnDeleteDuplicates()
{
    // GetSortedGroupArray is given no callback, so there is no way to ask m_mayDelete about a
    // group; under kAskBeforeDelete the command therefore does nothing.
    if (!m_list || (m_flags & kAskBeforeDelete))
        return;
    m_list->GetSortedGroupArray();
    RefreshSubscribed();
}

// Moves groups and flags together and touches no window, so flag i still describes group i after
// each step. A flag moves only when list.Move reports success.
void CGLGroups::MoveSelected(CGroupList& list, std::vector<char>& selected, int command)
{
    int n = std::min(static_cast<int>(selected.size()), list.GetCount());
    switch (command) {
    case IDM_GLE_MOVE_UP:
        // Ascending, so a moved row lands at i - 1, which the loop has already passed, and takes
        // just one step. Selected rows 2 and 3 become 1 and 2.
        for (int i = 1; i < n; ++i) {
            if (selected[static_cast<size_t>(i)] && list.Move(i, i - 1))
                MoveFlag(selected, i, i - 1);
        }
        break;
    case IDM_GLE_MOVE_DOWN:
        // The mirror case runs downwards for the same reason, starting at n - 2 because the last
        // row has nowhere to go. Selected rows 1 and 2 of 5 become 2 and 3.
        for (int i = n - 2; i >= 0; --i) {
            if (selected[static_cast<size_t>(i)] && list.Move(i, i + 1))
                MoveFlag(selected, i, i + 1);
        }
        break;
    case IDM_GLE_MOVE_TOP: {
        // The target goes down for every selected row, whether or not it had to move, so
        // the selected groups end at the top in the order they had.
        int target = 0;
        // With rows 2 and 4 selected, 2 goes to 0 and then 4 goes to 1. Each move shifts only
        // unselected rows, so the flags still to be visited stay where they are.
        for (int i = 0; i < n; ++i) {
            if (!selected[static_cast<size_t>(i)])
                continue;
            if (i != target && list.Move(i, target))
                MoveFlag(selected, i, target);
            ++target;
        }
        break;
    }
    case IDM_GLE_MOVE_BOTTOM: {
        if (n < 2)
            break;
        int target = n - 1;
        // Fills the bottom from the last row upwards: of 5 rows with 1 and 3 selected, 3 goes to 4
        // and then 1 goes to 3, which keeps their order.
        for (int i = n - 1; i >= 0; --i) {
            if (!selected[static_cast<size_t>(i)])
                continue;
            if (list.Move(i, target))
                MoveFlag(selected, i, target);
            --target;
        }
        break;
    }
    }
}

void CGLGroups::OnMove(int command)
{
    if (!m_list)
        return;
    // The view ties its selection to row numbers, not to groups, so it is read before the move and
    // set again from the shifted flags. The count stays the same and needs no refresh.
    std::vector<char> selected = Selection(RowCount());
    MoveSelected(*m_list, selected, command);
    ApplySelection(selected);
}

// Changes the selected groups in place. The view shows names only, so it needs no refresh.
void CGLGroups::OnResetPointers()
{
    if (!m_list)
        return;
    int count = RowCount();
    std::vector<char> selected = Selection(count);
    for (int i = 0; i < count; ++i) {
        CGroup* g = selected[static_cast<size_t>(i)] ? m_list->GetAt(i) : nullptr;
        if (!g)
            continue;
        g->m_nextArticle = 0;
        g->m_highestScanned = 0;
        g->m_highestDownloaded = ArticleNumber::Max();
    }
}

void CGLGroups::OnProperties()
{
    if (!m_list)
        return;
    int count = RowCount();
    int first = static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_GLE_SUBSCRIBED, LVM_GETNEXTITEM,
                                                     static_cast<WPARAM>(-1), LVNI_SELECTED));
    // With several rows selected, only the first one is opened; with none, the search gives -1 and
    // nothing happens.
    if (first < 0 || first >= count)
        return;
    CGRED dialog;
    dialog.DoModal(m_list->GetAt(first), m_hWnd);
}

void CGLGroups::OnListProperties()
{
    if (!m_list)
        return;
    CGLED dialog;
    // The folder has to be set before DoModal, which returns only when that dialog is closed.
    dialog.m_groupListFolder = m_groupListFolder;
    dialog.DoModal(m_list, m_hWnd);
}

void CGLGroups::OnDescription(bool master)
{
    std::string name;
    int id = master ? IDC_GLE_MASTER : IDC_GLE_SUBSCRIBED;
    int first = static_cast<int>(
        SendDlgItemMessageA(m_hWnd, id, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (first < 0)
        return;
    if (master) {
        // A row outside the filter result leaves the name empty, and then no page is opened.
        if (first < m_masterList.GetFilteredCount())
            name = m_masterList.GetFilteredName(first);
    } else if (CGroup* g = m_list ? m_list->GetAt(first) : nullptr) {
        name = g->GetName();
    }
    if (!name.empty())
        OpenMakerPage("newsgroups/nginfo.php", {{"name", name}});
}

// Writes the list and reports a failure to the user itself, so callers only have to stop on false.
// The logged counts before and after show whether saving changed the list.
bool CGLGroups::SaveTo(const std::string& path, const char* logName)
{
    DebugLog("%T: GLGroups::%s: Before write:.  %d / %d\n", logName, m_list->GetCount(), CountGroups());
    bool ok = m_list->Save(path.c_str(), CGroupList::kCommitHighestScanned);
    DebugLog("%T: GLGroups::%s: After write:.  %d / %d\n", logName, m_list->GetCount(), CountGroups());
    if (!ok) {
        // The edits are still here: say so and let the user pick another place.
        std::string text = "The group list could not be saved to \"" + path +
                           "\".\n\nYour changes are kept in this window; choose Save As... to save them elsewhere.";
        PWMessageBox(m_hWnd, text.c_str(), kEditorCaption, MB_OK | MB_ICONERROR);
    }
    return ok;
}

bool CGLGroups::SaveUnderNewName(const char* logName)
{
    CCommonSave dialog;
    // Show writes to its path argument even when the user cancels, so a copy is used and
    // m_chosenPath changes only after a real choice.
    std::string path = m_chosenPath;
    if (!dialog.ShowStr(path, m_groupListFolder.c_str(), m_hWnd, kListFilter))
        return false;
    m_chosenPath = path;
    bool exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        std::string text = "\"" + path + "\" already exists.\n\nDo you want to replace it?";
        // The save dialog is opened without the system's overwrite prompt, so the question is
        // asked here.
        if (PWMessageBox(m_hWnd, text.c_str(), "Save As", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // The suffix tells the cases apart in the log: "OnOK2" replaced an existing file, "OnOK1"
    // wrote a new one, and OnOK's plain save uses "OnOK3".
    std::string name = std::string(logName) + (exists ? "2" : "1");
    if (!SaveTo(path, name.c_str()))
        return false;
    // The editor takes on the new path only after the write succeeded; until then the title and
    // later saves stay with the old file.
    m_currentPath = path;
    SetTitle(nullptr);
    return true;
}

void CGLGroups::OnOK()
{
    if (!m_list) {
        End(IDOK);
        return;
    }
    // A name is asked for once at most: after a successful Save As this step is skipped, and
    // kSaveOnOK, if set, writes to m_currentPath, which is then the new file. A cancelled or
    // failed save returns without End, so the editor stays open with its changes.
    if ((m_flags & kAskNameOnOK) && !m_savedUnderNewName) {
        if (!SaveUnderNewName("OnOK"))
            return;
        End(IDOK);
        return;
    }
    if (m_flags & kSaveOnOK) {
        if (!SaveTo(m_currentPath, "OnOK3"))
            return;
        SetTitle(nullptr);
    }
    End(IDOK);
}

void CGLGroups::OnSaveAs()
{
    if (!m_list || (m_flags & kNoSaveAs))
        return;
    // Set only on success, so after a cancelled Save As, OK still asks for a name under
    // kAskNameOnOK.
    if (SaveUnderNewName("OnSaveAs"))
        m_savedUnderNewName = true;
}
