/*
 * Shows a session's download queue in a list view and turns menu, key, button and timer events
 * into changes to that queue. The list holds no text: it asks for each cell by row, and the answer
 * is read from the queue at that moment, so the item count and redraws must follow the queue. Rows
 * are positions that shift with every move, so the code remembers articles by id and looks the
 * positions up again. Commands go from the dialog procedure through RunCommand to the queue, and
 * removals also stop running slots in the downloader. Menus, boxes and dialogs run their own
 * message loops, so a SessionHold tells afterwards whether the session closed meanwhile. The Start
 * At dialog writes its time and flags into the downloader, which the tab's timer then acts on.
 */
#include "app/TabQueue.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/SearchSession.h"
#include "app/res/SessionDownloadsRes.h"
#include "dialogs/gui/CommonOpen.h"
#include "dialogs/gui/HelpTopic.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/DialogUtils.h"
#include "app/AppGlobals.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleKey.h"
#include "headers/MasterList.h"
#include "headers/SearchString.h"
#include "headers/SubjectParser.h"

// Two bits are read here. Value 1 freezes the list's painting while the timer reorders it; value 2
// stops the timer's reordering and redrawing, and makes running rows show a plain "Downloading".
int& g_QueueListMask = gSwitches.queueListMask;
// When set, it gets the finished menu and returns the command id in place of TrackPopupMenu, so a
// command can be chosen without a menu loop.
QueueMenuChooser g_QueueMenuChooser = nullptr;

namespace {

// Handed out as a bare pointer in TTN_GETDISPINFOA, so it must stay valid after the handler
// returns.
const char* const kListTip = "Articles queued for download.";

INT_PTR CALLBACK QueueTabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the pointer and again after WM_DESTROY. Windows sends
    // messages outside that span too, which is why the cases below test it.
    auto* tab = reinterpret_cast<CTabQueue*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // A closing session's queue takes no new work.
    if (tab && tab->SessionClosing() && (message == WM_COMMAND || message == WM_CONTEXTMENU || message == WM_TIMER))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        tab = reinterpret_cast<CTabQueue*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        if (tab)
            tab->OnInitDialog(window);
        // FALSE tells the dialog manager not to set the focus itself; OnInitDialog has already
        // decided about it.
        return FALSE;
    case WM_SIZE:
        if (tab)
            tab->OnSize(LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_TIMER:
        if (tab && wParam == 1)
            tab->OnTimer();
        return TRUE;
    case WM_COMMAND:
        if (!tab)
            break;
        if (LOWORD(wParam) == IDC_QT_REMOVEMATCHING && HIWORD(wParam) == BN_CLICKED)
            tab->RemoveMatching();
        else if (LOWORD(wParam) == IDC_QT_DELAY && HIWORD(wParam) == BN_CLICKED)
            tab->OnDelay();
        return TRUE;
    case WM_NOTIFY:
        if (tab) {
            LRESULT r = tab->OnNotify(reinterpret_cast<NMHDR*>(lParam));
            // A dialog procedure's return value only says whether the message was handled. The
            // result the control sees has to be put in DWLP_MSGRESULT, and that must come after
            // OnNotify, which may send messages of its own.
            SetWindowLongPtrA(window, DWLP_MSGRESULT, r);
            return r != 0;
        }
        break;
    case WM_CONTEXTMENU:
        // The casts to short keep the sign: on a monitor left of the primary one x is negative,
        // and a plain LOWORD would turn -200 into 65336.
        if (tab)
            tab->OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return TRUE;
    case WM_HELP:
        ShowHelpTopic(window, "QueueTab.html");
        return TRUE;
    case WM_DESTROY:
        // OnDestroy runs before the pointer is cleared, as it still needs the timer, menu and list
        // handles.
        if (tab)
            tab->OnDestroy();
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

// Selects the rows of these ids (only them) after the queue's order changed under the list.
void SelectIds(HWND list, const CDownloadQueue* queue, const std::vector<uint32_t>& ids)
{
    if (!list)
        return;
    // Item index -1 addresses all rows at once, so the old selection is gone before the ids are
    // selected again.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    for (uint32_t id : ids) {
        // An id that has left the queue gives a negative position and is skipped. Passing -1 on
        // would select every row.
        int pos = queue->IdToPos(id);
        if (pos >= 0)
            ListView_SetItemState(list, pos, LVIS_SELECTED, LVIS_SELECTED);
    }
}

} // namespace

// Returns row numbers in the order they should stand at the boundary, whole groups together. Say
// rows 0 and 2 are alike, 1 and 3 are alike, and 0, 1 and 2 are selected. For the top, row 0 opens
// the first group and row 1 the second: 0, 2, 1, 3. For the bottom the scan meets row 2 first,
// then row 1, and the reversal gives 1, 3, 0, 2. Both vectors must have the same length.
std::vector<int> MoveSimilarOrder(const std::vector<const char*>& subjects, const std::vector<char>& selected,
                                  bool top)
{
    const int n = static_cast<int>(subjects.size());
    std::vector<int> picked;
    if (n < 2 && !top)
        return picked;
    std::vector<char> taken(static_cast<size_t>(n), 0);
    // Scanning from the boundary always meets the next selected row not taken yet, in
    // queue order from the top (or from the bottom); each scan takes one group.
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < n; ++k) {
        int s = top ? k : n - 1 - k;
        // A selected row already taken by an earlier group does not open one of its own, so no row
        // can appear twice in the result.
        if (taken[static_cast<size_t>(s)] || !selected[static_cast<size_t>(s)])
            continue;
        const char* pattern = subjects[static_cast<size_t>(s)];
        std::vector<int> group;
        // Runs over the whole queue, not just the selection or the rows after s, so unselected
        // similar rows come along. Within a group the rows keep their queue order.
        for (int i = 0; i < n; ++i)
            if (!taken[static_cast<size_t>(i)] && IsSimilarSubject(subjects[static_cast<size_t>(i)], pattern)) {
                taken[static_cast<size_t>(i)] = 1;
                group.push_back(i);
            }
        groups.push_back(std::move(group));
    }
    // The scan from the bottom found the lowest group first, but that group has to end up last.
    if (!top)
        std::reverse(groups.begin(), groups.end());
    for (auto& g : groups)
        picked.insert(picked.end(), g.begin(), g.end());
    return picked;
}

// Builds text such as "a.rar", "b.rar" with the quotes included. A subject that yields no file
// name is left out together with its comma, so the result can be empty.
std::string QuotedFileNames(const std::vector<std::string>& subjects)
{
    std::string out;
    for (const std::string& subject : subjects) {
        char name[129] = {};
        if (ExtractFileNameWithBlanks(subject.c_str(), name, sizeof name, false) == 0 || !name[0])
            continue;
        if (!out.empty())
            out += ", ";
        out += '"';
        out += name;
        out += '"';
    }
    return out;
}

// ---- the tab window ----

bool CTabQueue::Create(HWND parent, CDownloadQueue* queue, CSearchSession* session)
{
    // These must be set before the dialog is created: WM_INITDIALOG arrives during the call below,
    // and OnInitDialog reads m_queue to fill the list.
    m_queue = queue;
    m_session = session;
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    HWND w = LoadDialogFromResource(instance, IDD_QUEUETAB, parent, QueueTabProc, reinterpret_cast<LPARAM>(this), 8,
                                    static_cast<int>(GetFontSize()), gSwitches.noFontSession != 0);
    // m_hWnd is set by OnInitDialog, so testing it as well confirms that the tab was really
    // attached to its window.
    return w != nullptr && m_hWnd != nullptr;
}

void CTabQueue::Destroy()
{
    // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy has done the cleanup by then.
    // The assignments below also cover a window that was already gone.
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_hList = nullptr;
}

bool CTabQueue::IsDialogMessage(MSG* msg) { return m_hWnd && ::IsDialogMessageA(m_hWnd, msg); }

void CTabQueue::Show(int showCommand)
{
    if (m_hWnd)
        ShowWindow(m_hWnd, showCommand);
}

void CTabQueue::OnInitDialog(HWND window)
{
    m_hWnd = window;
    m_hList = GetDlgItem(window, IDC_QT_LIST);
    ListView_SetExtendedListViewStyleEx(m_hList, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                                        LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    // Keeps the selected rows visible while the focus is in the search box or on a button.
    SetWindowStyleBits(m_hList, 0, LVS_SHOWSELALWAYS);
    RECT rc;
    GetClientRect(window, &rc);
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<char*>("Status");
    col.cx = 96;
    SendMessageA(m_hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    col.pszText = const_cast<char*>("Articles");
    // Only a starting width; OnSize replaces it.
    col.cx = rc.right - 64;
    col.iSubItem = 1;
    SendMessageA(m_hList, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    // The queue gets the list handle so that its own changes can reach the list. The count must be
    // set too, since the list asks for text only for rows it knows of.
    if (m_queue) {
        m_queue->SetListView(m_hList);
        SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_queue->GetCount()), LVSICF_NOSCROLL);
        m_queue->RedrawList();
    }
    // Timer 1 ticks once a second, and QueueTabProc passes on just this id. It drives the delayed
    // start, its countdown and the refresh of the list.
    SetTimer(window, 1, 1000, nullptr);
    if (!g_Sleeping)
        SetFocus(m_hList);
}

void CTabQueue::OnDestroy()
{
    // Undoes what the tab set up, while the handles are still valid. It also runs when a parent
    // window takes the tab down without a call to Destroy.
    if (m_hWnd)
        KillTimer(m_hWnd, 1);
    if (m_menu) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    // The dialog object lives on OnDelay's stack and its message loop may still be running.
    // Abandon cuts it off from the downloader and ends it; the pointer must not outlive that.
    if (m_startAt) {
        m_startAt->Abandon();
        m_startAt = nullptr;
    }
    // The queue is detached only if it still points at this list, so a list set by someone else in
    // the meantime stays.
    if (m_queue && m_queue->GetListView() == m_hList)
        m_queue->SetListView(nullptr);
    m_hWnd = nullptr;
    m_hList = nullptr;
}

void CTabQueue::OnSize(int width, int height)
{
    HWND w = m_hWnd;
    if (!w)
        return;
    // Hidden while the controls move, so the steps in between are not painted.
    ShowWindow(w, SW_HIDE);
    HWND button = GetDlgItem(w, IDC_QT_REMOVEMATCHING);
    HWND edit = GetDlgItem(w, IDC_QT_SEARCH);
    RECT b, e, l;
    ClientRectOfChild(w, button, &b);
    ClientRectOfChild(w, edit, &e);
    ClientRectOfChild(w, m_hList, &l);
    int bw = b.right - b.left;
    // The button keeps its size and sticks to the right edge, and the edit box ends 4 pixels
    // before it. With a width of 500 and a button of 90, the button starts at 410 and the edit box
    // ends at 406.
    MoveWindow(button, width - bw, b.top, bw, b.bottom - b.top, TRUE);
    int editRight = width - bw - 4;
    // In a window too narrow or too low, the edit box keeps its last place instead of getting a
    // negative width.
    if (editRight > e.left && height > e.top)
        MoveWindow(edit, e.left, e.top, editRight - e.left, e.bottom - e.top, TRUE);
    if (width > 0 && height > l.top)
        MoveWindow(m_hList, 0, l.top, width, height - l.top, TRUE);
    // A fixed width far beyond the window, so long subjects can be scrolled to instead of being
    // cut off at its edge.
    ListView_SetColumnWidth(m_hList, 1, 8000);
    // The session decides which tab is visible. Showing this window directly could bring it up
    // over another tab that the user has open.
    if (m_session)
        m_session->ShowCurrentTab();
    else
        ShowWindow(w, SW_SHOW);
}

// Puts the time left until the delayed start into the label. Without a pending start the text is
// empty, which clears an old countdown. False means there is no downloader; a missing window still
// gives true.
bool CTabQueue::UpdateStartLabel()
{
    if (!m_downloader)
        return false;
    std::string text;
    if (m_downloader->m_Paused) {
        // FILETIME comes as two 32-bit halves; they are joined into one 64-bit count of
        // 100-nanosecond ticks.
        FileTime64 start(static_cast<uint64_t>(m_downloader->m_StartAt.dwHighDateTime) << 32 |
                         m_downloader->m_StartAt.dwLowDateTime);
        text = FormatDuration(start.Minus(FileTime64::Now()));
    }
    if (m_hWnd)
        SetDlgItemTextA(m_hWnd, IDC_QT_STARTLABEL, text.c_str());
    return true;
}

// Does two jobs at different rates: the delayed start is checked on every tick, the list is
// refreshed at most every five seconds.
void CTabQueue::OnTimer()
{
    if (m_downloader && m_downloader->m_Paused) {
        FileTime64 start(static_cast<uint64_t>(m_downloader->m_StartAt.dwHighDateTime) << 32 |
                         m_downloader->m_StartAt.dwLowDateTime);
        if (FileTime64::Now().IsAtLeast(start)) {
            // With the flag cleared, later ticks do not start again, and the UpdateStartLabel call
            // below empties the countdown.
            m_downloader->m_Paused = 0;
            m_downloader->Go();
        }
        UpdateStartLabel();
    }
    // Tested after the delayed start on purpose: switching off the list refresh must not keep a
    // waiting download from starting.
    if (g_QueueListMask & 2)
        return;
    FileTime64 now = FileTime64::Now();
    // Ten million ticks of 100 nanoseconds are one second, so this is five seconds. The time is
    // noted before the checks below, so a pass that finds nothing to do also waits five seconds
    // for the next.
    if (now.Minus(m_lastReorder).Get() < 5ull * 10000000ull)
        return;
    m_lastReorder = now;
    if (!m_downloader || !m_queue)
        return;
    std::vector<const TransferProgress*> active;
    m_downloader->CollectActiveIds(active);
    if (active.empty())
        return;
    if (!m_hList) {
        // A message box from a one-second timer would pile up: note it once.
        if (!m_nullListLogged)
            ErrorLogPrintf("%T: Queue tab: Attempt to update NULL window handle\n");
        m_nullListLogged = true;
        return;
    }
    const bool lock = (g_QueueListMask & 1) != 0;
    // Windows can lock just one window at a time for the whole desktop, so the matching call with
    // null below must be reached on every path from here.
    if (lock)
        LockWindowUpdate(m_hList);
    if (GetActiveToTop()) {
        std::vector<int> positions;
        bool inPlace = true;
        for (const TransferProgress* p : active) {
            int pos = m_queue->IdToPos(p->queueId);
            if (pos < 0)
                continue;
            // Active rows count as in place if they already stand at 0, 1, 2 and so on in slot
            // order. Positions 0, 1 need no move; 1, 0 do, since the first one found is 1 where 0
            // is expected. This spares the list a reorder on most refreshes of a steady queue.
            if (pos != static_cast<int>(positions.size()))
                inPlace = false;
            positions.push_back(pos);
        }
        // All of them to the top at once, in slot order: what moving them one by one gives.
        if (!inPlace) {
            // The list remembers selected rows by number, so after the move the same rows would
            // hold other articles. The ids are taken before the move and selected again after it.
            std::vector<uint32_t> selected;
            for (int p : SelectedPositions())
                selected.push_back(m_queue->GetId(p));
            m_queue->MoveSelectedToTop(positions);
            SelectIds(m_hList, m_queue, selected);
        }
    }
    if (lock)
        LockWindowUpdate(nullptr);
    m_queue->RedrawList();
}

// Supplies the text of one cell from the queue's present state. Column 0 is the status, column 1
// the subject.
std::string CTabQueue::CellText(int row, int column) const
{
    if (!m_queue)
        return std::string();
    // The list's item count can lag behind the queue, so a row may be out of range. Column 0
    // answers "?" without logging, which leaves one log line for the row instead of two.
    if (row < 0 || row >= m_queue->GetCount()) {
        if (column == 0)
            return "?";
        char text[96];
        snprintf(text, sizeof text, "Invalid #%d, nresults = %d", row, m_queue->GetCount());
        ErrorLogPrintf("%T: %s\n", text);
        return text;
    }
    if (column == 0) {
        switch (m_queue->GetState(row)) {
        case 0: return std::string();
        case 1: {
            if (!m_downloader)
                return "NULL";
            if (g_QueueListMask & 2)
                return "Downloading";
            // The slot is looked up by id, as positions change while it runs. If no slot has the
            // id any more, the cell stays blank.
            const TransferProgress* p = m_downloader->FindSlotInfo(m_queue->GetId(row));
            return p ? p->Format() : std::string();
        }
        case 3: return "Delete";
        case 4: return "Rejected";
        case 5: return "Failed";
        default: return "Invalid";
        }
    }
    const CArticleInfo* a = m_queue->GetArticleInfo(row);
    if (!a)
        return std::string();
    // This highest article number marks entries whose stored subject begins with key fields. Those
    // are skipped so that the user sees just the rest.
    if (m_queue->GetArticleNumber(row) == ArticleNumber::Max()) {
        const char* rest = SkipArticleKeyFields(a->subject.c_str());
        return rest ? rest : "";
    }
    std::string out;
    a->GetPartSubject(out);
    return out;
}

// Returns nonzero only for a header click that it used for sorting; QueueTabProc takes 0 as not
// handled.
LRESULT CTabQueue::OnNotify(NMHDR* h)
{
    if (!h)
        return 0;
    if (h->code == LVN_GETDISPINFOA && h->hwndFrom == m_hList) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(h);
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
            std::string text = CellText(info->item.iItem, info->item.iSubItem);
            lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
        }
        return 0;
    }
    if (h->code == LVN_KEYDOWN && h->hwndFrom == m_hList) {
        WORD key = reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey;
        if (key == VK_DELETE) {
            // The handle is copied first because removing can reach into the session, and the tab
            // may have lost its list by the time the command returns. IsWindow then decides
            // whether the focus can go there.
            HWND list = m_hList;
            RunCommand(IDM_QT_REMOVE);
            if (!g_Sleeping && IsWindow(list))
                SetFocus(list);
        } else if (key == 'A' && GetKeyState(VK_CONTROL) < 0) {
            ListViewSelectAll(m_hList);
        }
        return 0;
    }
    if (h->code == LVN_GETINFOTIPA && h->hwndFrom == m_hList) {
        auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(h);
        if (tip->pszText && tip->cchTextMax > 0)
            lstrcpynA(tip->pszText, kListTip, tip->cchTextMax);
        return 0;
    }
    // Here idFrom is the window handle of the control the tip belongs to, not a control id.
    if ((h->code == TTN_GETDISPINFOA) && h->idFrom == reinterpret_cast<UINT_PTR>(m_hList)) {
        reinterpret_cast<NMTTDISPINFOA*>(h)->lpszText = const_cast<char*>(kListTip);
        return 0;
    }
    if ((h->code == HDN_ITEMCLICKA || h->code == HDN_ITEMCLICKW || h->code == LVN_COLUMNCLICK)) {
        // The two kinds of notification carry the column in different structures and fields.
        int column = h->code == LVN_COLUMNCLICK ? reinterpret_cast<NMLISTVIEW*>(h)->iSubItem
                                                 : reinterpret_cast<NMHEADERA*>(h)->iItem;
        if (column == 1 && (h->code != LVN_COLUMNCLICK || h->hwndFrom == m_hList)) {
            // Clicks on the second column switch between sort modes 1 and 2; the first click, or
            // one after any other mode, gives 1.
            SortBy(m_sortMode == 1 ? 2 : 1);
            return 1;
        }
    }
    return 0;
}

void CTabQueue::SortBy(int mode)
{
    m_sortMode = mode;
    if (!m_queue)
        return;
    m_queue->Sort(mode);
    if (m_hList) {
        // Emptying the list drops its selection, which would otherwise stay on row numbers that
        // now hold other articles. The count is then set afresh.
        SendMessageA(m_hList, LVM_DELETEALLITEMS, 0, 0);
        SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_queue->GetCount()), LVSICF_NOSCROLL);
    }
    m_queue->RedrawList();
}

// The search starts before row 0 and goes downward, so the positions come out ascending and
// without duplicates. ReverseOrder relies on that.
std::vector<int> CTabQueue::SelectedPositions() const
{
    std::vector<int> out;
    if (!m_hList)
        return out;
    for (int pos = -1; (pos = static_cast<int>(SendMessageA(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(pos),
                                                            LVNI_SELECTED))) >= 0;)
        out.push_back(pos);
    return out;
}

void CTabQueue::AbandonDialogs()
{
    if (m_startAt) {
        m_startAt->Abandon();
        m_startAt = nullptr;
    }
}

// A tab without a session never counts as closing.
bool CTabQueue::SessionClosing() const { return m_session && m_session->IsClosing(); }

void CTabQueue::OnContextMenu(int x, int y)
{
    // A menu left from an earlier call is freed before the member is used again.
    if (m_menu) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    AppendMenuA(menu, MF_STRING, IDM_QT_TOP, "Move to top");
    AppendMenuA(menu, MF_STRING, IDM_QT_UP, "Move up");
    AppendMenuA(menu, MF_STRING, IDM_QT_DOWN, "Move down");
    AppendMenuA(menu, MF_STRING, IDM_QT_BOTTOM, "Move to bottom");
    AppendMenuA(menu, MF_STRING, IDM_QT_SIMILARTOP, "Move similar to top");
    AppendMenuA(menu, MF_STRING, IDM_QT_SIMILARBOTTOM, "Move similar to bottom");
    AppendMenuA(menu, MF_STRING, IDM_QT_REVERSE, "Reverse Order");
    HMENU order = CreatePopupMenu();
    AppendMenuA(order, MF_STRING, IDM_QT_ORDER_NONE, "No Preference");
    AppendMenuA(order, MF_STRING, IDM_QT_ORDER_OLDEST, "Oldest First");
    CheckMenuRadioItem(order, IDM_QT_ORDER_NONE, IDM_QT_ORDER_OLDEST,
                       GetDownloadBy() == 1 ? IDM_QT_ORDER_OLDEST : IDM_QT_ORDER_NONE, MF_BYCOMMAND);
    // The submenu now belongs to the menu, so destroying the menu frees both.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(order), "Download Order...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_QT_REMOVE, "Remove");
    AppendMenuA(menu, MF_STRING, IDM_QT_REMOVESIMILAR, "Remove Similar");
    AppendMenuA(menu, MF_STRING, IDM_QT_COPYNAMES, "Copy filename to edit box");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_QT_SAVE, "Save Queue");
    AppendMenuA(menu, MF_STRING, IDM_QT_LOAD, "Load Queue");
    AppendMenuA(menu, MF_STRING, IDM_QT_LOADNZB, "Load From .NZB File");
    AppendMenuA(menu, MF_STRING, IDM_QT_LOADNZBFORCE, "Load NZB && Force Download");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_QT_REMOVEALL, "Remove All");
    // Kept in the member so that OnDestroy can free the menu if the tab goes away while it is
    // open.
    m_menu = menu;
    SessionHold hold(m_session);
    UINT command = g_QueueMenuChooser
                       ? g_QueueMenuChooser(menu)
                       : static_cast<UINT>(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, m_hWnd, nullptr));
    // The session (and this tab with it) may have closed while the menu was open.
    if (hold.Closed()) {
        DestroyMenu(menu);
        if (m_menu == menu)
            m_menu = nullptr;
        return;
    }
    // If the member no longer holds this menu, OnDestroy or another OnContextMenu call has already
    // freed it, and it must not be destroyed twice.
    if (m_menu == menu) {
        DestroyMenu(menu);
        m_menu = nullptr;
    }
    // Zero means the menu was dismissed without a choice.
    if (command)
        RunCommand(command);
}

// Brings list and status up to date after a removal. If slots were busy before, the session is
// started again, so that the slots freed by stopping articles can take the next ones.
void CTabQueue::AfterRemove(bool wasBusy)
{
    if (m_queue)
        m_queue->RedrawList();
    if (m_session) {
        m_session->UpdateStatus();
        if (wasBusy)
            m_session->OnGo();
    }
}

void CTabQueue::RemovePositions(const std::vector<int>& positions)
{
    if (!m_queue || positions.empty())
        return;
    // Read before anything is stopped; afterwards the slots may be idle and the restart in
    // AfterRemove would be missed.
    const bool wasBusy = m_downloader && m_downloader->GetBusySlotCount() != 0;
    if (m_downloader)
        for (int p : positions)
            if (m_queue->GetState(p) != 0)
                m_downloader->StopId(m_queue->GetId(p));
    m_queue->RemoveSelected(positions);
    AfterRemove(wasBusy);
}

void CTabQueue::RemoveAllItems()
{
    if (!m_queue || m_queue->GetCount() < 1)
        return;
    m_queue->ShowList(SW_HIDE);
    const bool wasBusy = m_downloader && m_downloader->GetBusySlotCount() != 0;
    if (m_downloader) {
        std::vector<const TransferProgress*> active;
        m_downloader->CollectActiveIds(active);
        for (const TransferProgress* p : active)
            m_downloader->StopId(p->queueId);
    }
    m_queue->RemoveAll(false);
    m_queue->UpdateCountLabel();
    m_queue->ShowList(SW_SHOW);
    AfterRemove(wasBusy);
}

// Reverses the selected articles among the places they occupy; unselected rows stay where they
// are. With rows 1, 4 and 6 selected, 1 and 6 are swapped and 4 is its own mirror.
void CTabQueue::ReverseOrder()
{
    if (!m_queue || m_queue->GetCount() < 2)
        return;
    m_queue->ShowList(SW_HIDE);
    std::vector<int> sel = SelectedPositions();
    std::vector<uint32_t> ids;
    for (int p : sel)
        ids.push_back(m_queue->GetId(p));
    HWND list = m_hList;
    // The queue has no list while the swaps run, so the single steps cannot touch it. It must be
    // attached again before the selection is restored and the list shown.
    m_queue->SetListView(nullptr);
    for (size_t i = 0, j = sel.size(); i + 1 < j; ++i, --j)
        m_queue->Swap(sel[i], sel[j - 1], false);
    m_queue->SetListView(list);
    SelectIds(list, m_queue, ids);
    m_queue->ShowList(SW_SHOW);
    m_queue->RedrawList();
}

void CTabQueue::MoveSimilar(bool top)
{
    if (!m_queue)
        return;
    const int n = m_queue->GetCount();
    if (n < 2)
        return;
    std::vector<const char*> subjects(static_cast<size_t>(n));
    std::vector<char> selected(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const CArticleInfo* a = m_queue->GetArticleInfo(i);
        // These pointers borrow the queue's own strings, so they are good only until the queue
        // changes. MoveSimilarOrder is finished with them before the move. A row without an
        // article counts as an empty subject.
        subjects[static_cast<size_t>(i)] = a ? a->subject.c_str() : "";
    }
    std::vector<uint32_t> ids;
    for (int p : SelectedPositions()) {
        selected[static_cast<size_t>(p)] = 1;
        ids.push_back(m_queue->GetId(p));
    }
    std::vector<int> order = MoveSimilarOrder(subjects, selected, top);
    if (order.empty())
        return;
    m_queue->ShowList(SW_HIDE);
    if (top)
        m_queue->MoveSelectedToTop(order);
    else
        m_queue->MoveSelectedToBottom(order);
    // Selects just the articles the user had selected, not the similar ones that moved with them.
    SelectIds(m_hList, m_queue, ids);
    m_queue->ShowList(SW_SHOW);
    m_queue->RedrawList();
}

void CTabQueue::CopyFileNames()
{
    if (!m_queue || !m_hWnd)
        return;
    std::vector<std::string> subjects;
    for (int p : SelectedPositions()) {
        const CArticleInfo* a = m_queue->GetArticleInfo(p);
        if (!a)
            continue;
        subjects.push_back(m_queue->GetArticleNumber(p) == ArticleNumber::Max()
                               ? std::string(SkipArticleKeyFields(a->subject.c_str()))
                               : std::string(a->subject.c_str()));
    }
    std::string text = QuotedFileNames(subjects);
    HWND edit = GetDlgItem(m_hWnd, IDC_QT_SEARCH);
    SetWindowTextA(edit, text.c_str());
    if (!g_Sleeping)
        SetFocus(edit);
    // Start and end are equal, which puts the caret behind the text with nothing selected, ready
    // for more typing.
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(text.size()), static_cast<LPARAM>(text.size()));
}

// Points the queue at a file named after the session's list, with the extension .pwq, in the queue
// folder. False when there is no session, queue or list name; saving and loading then stop without
// a message.
bool CTabQueue::SetQueueFileName()
{
    if (!m_session || !m_queue || m_session->m_strList.empty())
        return false;
    PathParts name(m_session->m_strList.c_str());
    m_queue->SetFolder(Paths::AppendPath(ExpandPathMacros(GetQueueFolder()), "").c_str());
    m_queue->SetFileName((std::string(name.GetFname()) + ".pwq").c_str());
    return true;
}

void CTabQueue::SaveQueue()
{
    if (!m_queue)
        return;
    if (m_queue->GetCount() == 0) {
        SessionHold hold(m_session);
        int answer = PWMessageBox(m_hWnd, "The queue is empty.  Do you want to save anyway?", "Pellwick Queue",
                                  MB_YESNO | MB_ICONWARNING);
        if (hold.Closed() || answer != IDYES)
            return;
    }
    // The order matters: Save runs only once a file name is set. A missing name and a successful
    // save both end here, and only a failed save goes on to the message.
    if (!SetQueueFileName() || m_queue->Save())
        return;
    // The queue in memory is unchanged: the user can free the file or the disk and save again.
    std::string text = "The queue could not be saved to \"" + m_queue->GetPath() +
                       "\". The file was left as it was; see errorlog.txt.";
    PWMessageBox(m_hWnd, text.c_str(), "Pellwick Queue", MB_OK | MB_ICONEXCLAMATION);
}

void CTabQueue::LoadQueue()
{
    if (!m_queue || !SetQueueFileName())
        return;
    // The load logs its failure, and a log that cannot be opened shows its own box: the
    // session may close in that loop as in the failure box below.
    SessionHold hold(m_session);
    bool loaded = m_queue->Load(m_session ? m_session->GetGroupList() : nullptr);
    if (hold.Closed())
        return;
    if (loaded) {
        if (m_downloader)
            m_downloader->Go();
    } else {
        PWMessageBox(m_hWnd, "Failed to load queue file", "Pellwick", MB_ICONERROR);
        if (hold.Closed())
            return;
    }
    if (m_session)
        m_session->UpdateStatus();
}

int CTabQueue::LoadNZBFiles(int flags)
{
    CommonOpen open;
    SessionHold hold(m_session);
    // The dialog expects pairs of strings closed by an empty one. The written \0 and the literal's
    // own terminator supply the two zeros at the end.
    static const char kFilter[] = "NZB File\0*.nzb;*.nz2\0";
    bool chosen = open.ShowMulti(m_hWnd, nullptr, nullptr, "nzb", kFilter, OFN_FILEMUSTEXIST);
    if (hold.Closed() || !chosen || !m_queue)
        return 0;
    // Loaded once and shared by all the chosen files.
    MasterList master;
    master.Load(Paths::AppendPath(ExpandPathMacros(GetMasterListFolder()), "masterlist.txt").c_str());
    // A file that fails to load shows a box, in which the session may close.
    for (const std::string& path : open.Paths()) {
        m_queue->LoadNZB(path.c_str(), &master, flags);
        if (hold.Closed())
            return 0;
    }
    // The downloader is started once, after the last file. The result is 1 only if there is a
    // downloader and Go reports success.
    return m_downloader && m_downloader->Go() ? 1 : 0;
}

void CTabQueue::RunCommand(UINT command)
{
    if (!m_queue)
        return;
    // The selection is read once, before a command changes the order. Cases that end in break
    // changed the queue and get the redraw at the end; those that return skip it.
    std::vector<int> sel = SelectedPositions();
    switch (command) {
    case IDM_QT_TOP: m_queue->MoveSelectedToTop(sel); break;
    case IDM_QT_UP: m_queue->MoveSelectedUp(sel); break;
    case IDM_QT_DOWN: m_queue->MoveSelectedDown(sel); break;
    case IDM_QT_BOTTOM: m_queue->MoveSelectedToBottom(sel); break;
    case IDM_QT_SIMILARTOP: MoveSimilar(true); break;
    case IDM_QT_SIMILARBOTTOM: MoveSimilar(false); break;
    case IDM_QT_REVERSE: ReverseOrder(); break;
    case IDM_QT_ORDER_NONE: SetDownloadBy(0); return;
    case IDM_QT_ORDER_OLDEST: SetDownloadBy(1); return;
    case IDM_QT_REMOVE: RemovePositions(sel); break;
    case IDM_QT_REMOVESIMILAR: {
        std::vector<int> similar;
        if (sel.empty() || !m_queue->SelectSimilar(sel, similar))
            return;
        // SelectedPositions gives ascending rows, so the similar ones are brought into the same
        // order before they take the same path.
        std::sort(similar.begin(), similar.end());
        RemovePositions(similar);
        break;
    }
    case IDM_QT_COPYNAMES: CopyFileNames(); return;
    case IDM_QT_SAVE: SaveQueue(); return;
    case IDM_QT_LOAD: LoadQueue(); return;
    case IDM_QT_LOADNZB: LoadNZBFiles(0); return;
    case IDM_QT_LOADNZBFORCE: LoadNZBFiles(2); return;
    case IDM_QT_REMOVEALL: RemoveAllItems(); break;
    default: return;
    }
    m_queue->RedrawList();
}

bool CTabQueue::RemoveMatching()
{
    if (!m_hWnd || !m_queue)
        return false;
    SessionHold hold(m_session);
    int check = CheckSearchDlgItem(m_hWnd, IDC_QT_SEARCH, "Queue search text");
    if (hold.Closed())
        return false;
    // The search text was rejected. The caret goes to the place of the error, and nothing is
    // removed.
    if (check == IDCANCEL) {
        HWND edit = GetDlgItem(m_hWnd, IDC_QT_SEARCH);
        if (!g_Sleeping)
            SetFocus(edit);
        int at = GetSearchErrorPosition();
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(at), static_cast<LPARAM>(at));
        return false;
    }
    SearchString expression;
    expression.SetFromDlgItem(m_hWnd, IDC_QT_SEARCH);
    // Matches are collected first and removed together, as removing inside the loop would shift
    // the rows still to be tested.
    std::vector<int> matching;
    const int n = m_queue->GetCount();
    for (int i = 0; i < n; ++i) {
        const CArticleInfo* a = m_queue->GetArticleInfo(i);
        if (a && expression.Match(a->subject.c_str()))
            matching.push_back(i);
    }
    RemovePositions(matching);
    return !matching.empty();
}

void CTabQueue::OnDelay()
{
    if (!m_downloader)
        return;
    SessionHold hold(m_session);
    StartAtDlg dialog;
    // Lets OnDestroy and AbandonDialogs reach the dialog while DoModal blocks here. It points to a
    // local object, so it has to be cleared before this method returns.
    m_startAt = &dialog;
    INT_PTR r = dialog.DoModal(m_hWnd, m_downloader);
    if (hold.Closed())
        return;
    m_startAt = nullptr;
    if (r == IDOK) {
        // OK alone leaves running transfers to go on until the start time; with the block option
        // ticked they are stopped now.
        if (m_downloader->m_StartAtBlock)
            m_downloader->StopAll();
    } else if (r == IDC_SA_STARTNOW) {
        m_downloader->Go();
    }
    // Shows or clears the countdown at once instead of at the next timer tick.
    UpdateStartLabel();
}

// ---- Start At ----

INT_PTR StartAtDlg::DoModal(HWND parent, CDownloader* downloader)
{
    // Set before the dialog opens, because WM_INITDIALOG reads the start time and the block flag
    // from it.
    m_record = downloader;
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_STARTAT), parent, DlgProc, reinterpret_cast<LPARAM>(this));
}

// Ends the dialog from outside. The record is dropped first, so a button press that still gets
// through cannot write into the downloader.
void StartAtDlg::Abandon()
{
    m_record = nullptr;
    if (m_hWnd && IsWindow(m_hWnd))
        EndDialog(m_hWnd, IDCANCEL);
}

// Takes the date from one control and the time from the other, joins them as local time and stores
// UTC. 18:30 in a zone one hour ahead of UTC is stored as 17:30. The caller must make sure that
// m_record is not null.
void StartAtDlg::Store(bool pending)
{
    SYSTEMTIME date = {}, time = {}, local = {}, utc = {};
    SendDlgItemMessageA(m_hWnd, IDC_SA_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    SendDlgItemMessageA(m_hWnd, IDC_SA_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    local.wYear = date.wYear;
    local.wMonth = date.wMonth;
    local.wDayOfWeek = date.wDayOfWeek;
    local.wDay = date.wDay;
    local.wHour = time.wHour;
    local.wMinute = time.wMinute;
    local.wSecond = time.wSecond;
    local.wMilliseconds = time.wMilliseconds;
    FILETIME ft;
    // If a conversion fails, the former start time stays, while the two flags below are still
    // stored.
    if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &ft))
        m_record->m_StartAt = ft;
    m_record->m_StartAtBlock = IsDlgButtonChecked(m_hWnd, IDC_SA_BLOCK) == BST_CHECKED ? 1 : 0;
    // This is the flag that the tab's timer waits on: OK sets it, Start Now clears it.
    m_record->m_Paused = pending ? 1 : 0;
}

INT_PTR CALLBACK StartAtDlg::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<StartAtDlg*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        self = reinterpret_cast<StartAtDlg*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        self->m_hWnd = window;
        CenterWindowOver(window, GetDesktopWindow());
        self->m_tips.Create(window, 0);
        SYSTEMTIME utc, local;
        // The reverse of Store: the UTC time becomes local time, and both controls get the full
        // value though each shows just its part. If the conversion fails, they keep their own
        // defaults.
        if (FileTimeToSystemTime(&self->m_record->m_StartAt, &utc) &&
            SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            SendDlgItemMessageA(window, IDC_SA_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&local));
            SendDlgItemMessageA(window, IDC_SA_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&local));
        }
        CheckDlgButton(window, IDC_SA_BLOCK, self->m_record->m_StartAtBlock ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        if (!self)
            break;
        // After Abandon there is nothing to store into, so OK and Start Now act as Cancel.
        if (!self->m_record && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDC_SA_STARTNOW)) {
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        switch (LOWORD(wParam)) {
        case IDOK:
            self->Store(true);
            EndDialog(window, IDOK);
            return TRUE;
        case IDC_SA_STARTNOW:
            self->Store(false);
            EndDialog(window, IDC_SA_STARTNOW);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_HELP:
        return TRUE;
    case WM_DESTROY:
        // The object belongs to the caller of DoModal and may be gone soon after, so later
        // messages must find no pointer to it.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return FALSE;
}
