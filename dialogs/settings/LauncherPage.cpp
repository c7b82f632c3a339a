/*
 * Shows the launch rules in a virtual list and lets the user add, edit, delete and reorder them.
 * The rules live in g_Launcher, and the list asks for their texts through a window subclass on the
 * page, which also handles dragging, the context menu and resizing. Buttons and menu items end in
 * the same functions. Those change g_Launcher first, then bring the list's count, selection or
 * painting into line, and then mark the page changed. Reordering is planned from the selection
 * alone, and the plan is replayed on the rules.
 */
#include "dialogs/settings/LauncherPage.h"

#include <windowsx.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode/Launcher.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/res/LauncherIds.h"
#include "dialogs/settings/LaunchRuleDlg.h"
#include "foundation/settings/ConfigLoadSave.h"

// Shared drag state. m_hDragWnd names the page it belongs to, and the subclass compares it before
// acting on a drag.
ListViewHelper g_LaunchListHelper;

namespace {

const char* const kLauncherLines[] = {"Launcher 1", "Launcher 2", "Launcher 3", "Launcher 4", "Launcher 5", nullptr};
// Together with the procedure this identifies the subclass, so setting and removing must use the
// same value.
const UINT_PTR kSubclassId = 1;

HWND List(HWND page)
{
    return GetDlgItem(page, IDC_LAUNCHER_LIST);
}

// Needed whenever rules are added or removed, as the list can't see that for itself. The scroll
// position is kept, and the repaint makes the list ask for its texts again.
void SetRowCount(HWND page)
{
    ListView_SetItemCountEx(List(page), g_Launcher.GetCount(), LVSICF_NOSCROLL);
    InvalidateRect(List(page), nullptr, TRUE);
}

std::vector<bool> SelectedRows(HWND list)
{
    std::vector<bool> selected(static_cast<size_t>(ListView_GetItemCount(list)), false);
    // The search starts after the row given, so -1 lets row 0 be found.
    for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(list, i, LVNI_SELECTED))
        if (i < static_cast<int>(selected.size())) selected[static_cast<size_t>(i)] = true;
    return selected;
}

// A virtual list keeps no rows of its own: after a move its selection is set again to
// where the rules now stand.
void ShowSelection(HWND list, const std::vector<bool>& selected)
{
    for (size_t i = 0; i < selected.size(); ++i)
        ListView_SetItemState(list, static_cast<int>(i), selected[i] ? LVIS_SELECTED : 0, LVIS_SELECTED);
    InvalidateRect(list, nullptr, TRUE);
}

// selected must be the state after the moves, as the planning functions leave it. A plan without
// steps changes nothing and does not mark the page.
void ApplyMoves(HWND page, const std::vector<RowMove>& moves, const std::vector<bool>& selected)
{
    if (moves.empty()) return;
    // Kept in order: the row numbers of a step count on the steps before it.
    for (const RowMove& m : moves) g_Launcher.MoveRule(m.first, m.second);
    ShowSelection(List(page), selected);
    MarkPageChanged(page);
}

void LauncherInit(HWND page, PageInitLog& log);

LRESULT CALLBACK PageSubclass(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_NOTIFY: {
        NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->idFrom != IDC_LAUNCHER_LIST) break;
        // The list asks in ANSI or Unicode form depending on how it and its parent agreed on
        // notifications, so both are answered.
        if (hdr->code == LVN_GETDISPINFOA || hdr->code == LVN_GETDISPINFOW) {
            OnLauncherGetDispInfo(hdr);
            return 0;
        }
        if (hdr->code == LVN_BEGINDRAG) {
            g_LaunchListHelper.m_hList = List(page);
            g_LaunchListHelper.m_hDragWnd = page;
            g_LaunchListHelper.BeginDrag(GetModuleHandleA(nullptr), IDB_LAUNCHER_DRAG, 80, RGB(128, 128, 128),
                                         reinterpret_cast<NMLISTVIEW*>(lParam));
            return 0;
        }
        break;
    }
    case WM_MOUSEMOVE:
        // Without a drag of this page the message goes on to the default handling.
        if (g_LaunchListHelper.m_dragging && g_LaunchListHelper.m_hDragWnd == page) {
            g_LaunchListHelper.MoveDrag(wParam, lParam);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (g_LaunchListHelper.m_dragging && g_LaunchListHelper.m_hDragWnd == page) {
            LVHITTESTINFO hit = {};
            // A point over no row gives a negative index, for which the drop plan has no steps.
            if (g_LaunchListHelper.EndDrag(&hit, wParam, lParam)) DropLaunchRules(page, hit.iItem);
            return 0;
        }
        break;
    // Another window has taken the mouse, so the button's release may not arrive here; the drag
    // ends without a drop.
    case WM_CAPTURECHANGED:
        if (g_LaunchListHelper.m_dragging && g_LaunchListHelper.m_hDragWnd == page &&
            reinterpret_cast<HWND>(lParam) != page)
            g_LaunchListHelper.EndDrag(nullptr, 0, 0);
        break;
    case WM_CONTEXTMENU:
        // Only a right-click over the list has a menu.
        if (reinterpret_cast<HWND>(wParam) == List(page)) {
            // The signed macros matter: screen positions left of or above the main monitor are
            // negative. A menu opened from the keyboard comes as -1, -1 and is put at the mouse
            // pointer instead.
            POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (at.x == -1 && at.y == -1) GetCursorPos(&at);
            LauncherContextMenu(page, at);
            return 0;
        }
        break;
    case WM_SIZE:
        LayoutLauncherPage(page, LOWORD(lParam), HIWORD(lParam));
        break;
    // The last message of the window. A running drag is ended and the handles are dropped before
    // they go stale, and the subclass has to come off before the window is gone.
    case WM_NCDESTROY:
        if (g_LaunchListHelper.m_hDragWnd == page) {
            if (g_LaunchListHelper.m_dragging) g_LaunchListHelper.EndDrag(nullptr, 0, 0);
            g_LaunchListHelper.m_hDragWnd = nullptr;
            g_LaunchListHelper.m_hList = nullptr;
        }
        RemoveWindowSubclass(page, PageSubclass, kSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(page, msg, wParam, lParam);
}

void LauncherInit(HWND page, PageInitLog& log)
{
    // The page's own messages (the list's row texts, drag, menu, size) come through here.
    SetWindowSubclass(page, PageSubclass, kSubclassId, 0);
    // Follows the subclassing, so that the list's requests for texts find their handler once it
    // has rows.
    InitLauncherList(page);
    log.Next();
    g_LaunchListHelper.m_hList = List(page);
    g_LaunchListHelper.m_hDragWnd = page;
    log.Next();
    RECT rc;
    GetClientRect(page, &rc);
    // Done by hand, because a page that already has its size may get no further WM_SIZE.
    LayoutLauncherPage(page, rc.right, rc.bottom);
}

// The edits have already reached g_Launcher one by one, so nothing has to be collected from the
// controls.
bool LauncherApply(HWND page)
{
    // The rules are written under "Settings\Launcher" of the settings file with the rest.
    SavePageSettings(page);
    return true;
}

// The page's buttons are matched first; other ids are tried as menu commands, and an unknown one
// comes back false.
bool LauncherCommand(HWND page, int id, int code)
{
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_LAUNCHER_CREATE: NewLaunchRule(page); return true;
    case IDC_LAUNCHER_PROPERTIES: EditSelectedLaunchRule(page); return true;
    case IDC_LAUNCHER_DELETE: DeleteSelectedLaunchRules(page); return true;
    default: return RunLauncherCommand(page, id);
    }
}

} // namespace

const SettingsPage gLauncherPage = {"Launcher",     IDD_PAGE_LAUNCHER, "LauncherTab.html", kLauncherLines,
                                    nullptr,        LauncherInit,      LauncherApply,      LauncherCommand,
                                    nullptr,        nullptr,           nullptr};

// Meant for one call per list: a second would insert another Name column. The text pointer is cast
// because the structure is shared with calls that write to it; inserting just reads it.
void InitLauncherList(HWND page)
{
    HWND list = List(page);
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 200;
    column.pszText = const_cast<char*>("Name");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    SetRowCount(page);
}

void OnLauncherGetDispInfo(NMHDR* request)
{
    if (request->code == LVN_GETDISPINFOW) {
        NMLVDISPINFOW* info = reinterpret_cast<NMLVDISPINFOW*>(request);
        if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
        std::string text = g_Launcher.Description(info->item.iItem);
        // The length is given, so no terminator is converted and one is added below. An empty
        // description converts to 0 characters and leaves just that terminator.
        int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), info->item.pszText,
                                    info->item.cchTextMax - 1);
        info->item.pszText[n > 0 ? n : 0] = 0;
        return;
    }
    NMLVDISPINFOA* info = reinterpret_cast<NMLVDISPINFOA*>(request);
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
    std::string text = g_Launcher.Description(info->item.iItem);
    // Long texts are cut to fit: with a buffer of 10, a description of 15 characters gives its
    // first 9 and a null.
    size_t n = text.size() < static_cast<size_t>(info->item.cchTextMax - 1) ? text.size()
                                                                             : static_cast<size_t>(info->item.cchTextMax - 1);
    std::memcpy(info->item.pszText, text.data(), n);
    info->item.pszText[n] = 0;
}

// The list takes the full width and reaches down to 5 pixels above the Create button; the page's
// height is not used. With the list's top at 10 and the button's at 200, it becomes 185 high.
void LayoutLauncherPage(HWND page, int width, int)
{
    HWND list = List(page);
    HWND create = GetDlgItem(page, IDC_LAUNCHER_CREATE);
    if (!list || !create) return;
    RECT listRect, createRect;
    GetWindowRect(list, &listRect);
    GetWindowRect(create, &createRect);
    // GetWindowRect gives screen positions, while MoveWindow wants them relative to the page.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&listRect), 2);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&createRect), 2);
    int height = createRect.top - 5 - listRect.top;
    MoveWindow(list, 0, listRect.top, width, height > 0 ? height : 0, TRUE);
}

// The rule is a local with starting values, and it joins g_Launcher only after OK, so cancelling
// leaves no trace.
void NewLaunchRule(HWND page)
{
    LaunchRule rule;
    rule.Description = "New Rule";
    rule.CommandLine = "\"$(Path)\"";
    rule.Search.SetText(".mpg OR .wmv | .avi");
    LaunchRuleDlg dialog(&rule);
    if (dialog.DoModal(page) != IDOK) return;
    g_Launcher.AddRule(rule);
    SetRowCount(page);
    MarkPageChanged(page);
}

// With several rows selected, the first one is edited.
void EditSelectedLaunchRule(HWND page)
{
    HWND list = List(page);
    int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    // The dialog edits a copy, put back whole on OK: the decoding thread may be matching
    // the rules while the dialog is open.
    LaunchRule* copy = g_Launcher.CopyRule(row);
    if (!copy) return;
    LaunchRuleDlg dialog(copy);
    // If the rule can't be put back, the list is not redrawn and the page is not marked.
    if (dialog.DoModal(page) == IDOK && g_Launcher.ReplaceRule(row, *copy)) {
        ListView_RedrawItems(list, row, row);
        MarkPageChanged(page);
    }
    // The copy belongs to this function and is freed after Cancel too. The dialog object still
    // holds the pointer until the function returns, so its destructor must not touch the rule.
    delete copy;
}

void DeleteSelectedLaunchRules(HWND page)
{
    HWND list = List(page);
    bool deleted = false;
    // Starts from the top each time, since a deletion moves the later rows up. With rows 1 and 2
    // selected, deleting 1 makes the old 2 the new 1, which a search going on after 1 would miss.
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, -1, LVNI_SELECTED)) {
        // Rule and list row go together, so the next selected index again names the right rule.
        g_Launcher.DeleteRule(row);
        ListView_DeleteItem(list, row);
        deleted = true;
    }
    if (!deleted) return;
    SetRowCount(page);
    MarkPageChanged(page);
}

void MoveLaunchRules(HWND page, LaunchRuleMove kind)
{
    std::vector<bool> selected = SelectedRows(List(page));
    // The plan also updates selected, and ApplyMoves needs it in that state, so it must not be
    // read from the list again.
    std::vector<RowMove> moves = PlanLaunchRuleMove(kind, selected);
    ApplyMoves(page, moves, selected);
}

void DropLaunchRules(HWND page, int targetRow)
{
    std::vector<bool> selected = SelectedRows(List(page));
    std::vector<RowMove> moves = PlanLaunchRuleDrop(targetRow, selected);
    ApplyMoves(page, moves, selected);
}

// The caller owns the menu and must destroy it. The ids are the ones RunLauncherCommand knows, so
// a new item needs a case there.
HMENU CreateLauncherMenu()
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_MOVETOP, "Move To Top");
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_MOVEUP, "Move Up");
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_MOVEDOWN, "Move Down");
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_MOVEBOTTOM, "Move To Bottom");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_CREATE, "Create New Rule");
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_DELETE, "Delete");
    AppendMenuA(menu, MF_STRING, IDM_LAUNCHER_PROPERTIES, "Properties");
    return menu;
}

void LauncherContextMenu(HWND page, POINT screen)
{
    HMENU menu = CreateLauncherMenu();
    if (!menu) return;
    // TPM_RETURNCMD gives the chosen id back instead of sending WM_COMMAND; 0 means the menu was
    // dismissed. The menu is destroyed before the command runs, because a command may open a
    // dialog and stay there for a long time.
    int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, screen.x, screen.y, 0, page, nullptr));
    DestroyMenu(menu);
    if (chosen) RunLauncherCommand(page, chosen);
}

bool RunLauncherCommand(HWND page, int commandId)
{
    switch (commandId) {
    case IDM_LAUNCHER_MOVETOP: MoveLaunchRulesToTop(page); return true;
    case IDM_LAUNCHER_MOVEUP: MoveLaunchRulesUp(page); return true;
    case IDM_LAUNCHER_MOVEDOWN: MoveLaunchRulesDown(page); return true;
    case IDM_LAUNCHER_MOVEBOTTOM: MoveLaunchRulesToBottom(page); return true;
    case IDM_LAUNCHER_CREATE: NewLaunchRule(page); return true;
    case IDM_LAUNCHER_DELETE: DeleteSelectedLaunchRules(page); return true;
    case IDM_LAUNCHER_PROPERTIES: EditSelectedLaunchRule(page); return true;
    default: return false;
    }
}
