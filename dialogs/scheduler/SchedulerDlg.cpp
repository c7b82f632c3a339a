/*
 * Runs the modal schedule editor: a list of events beside one set of controls that shows the event
 * g_CurrentScheduleEvent points to. Accepted edits go straight into the live g_Schedule, when
 * another row is picked, an event is added, or the event's save button or OK is pressed. OK then
 * writes the schedule to its file, while Cancel drops the list and reads the file again. Each row
 * carries its event's address, so rows must go before their events are freed. Selections made by
 * code raise gSelecting, which keeps the notification handler from treating them as the user's.
 */
#include "dialogs/scheduler/SchedulerDlg.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/SchedulerIds.h"
#include "dialogs/scheduler/Schedule.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "foundation/DialogUtils.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"

// Points into g_Schedule and owns nothing. It is null when the schedule is empty, and OK and
// Cancel both clear it before the dialog closes.
ScheduleEvent* g_CurrentScheduleEvent = nullptr;

namespace {

// The month combo is filled in this order, so its index is the month less one. Reading back
// compares the combo's text with the same names, so both directions depend on this table.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthAbbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every control that edits the current event (enabled and cleared together).
const int kEditorControls[] = {
    IDC_SCHED_ONCE,       IDC_SCHED_DAILY,        IDC_SCHED_TYPEBOX,      IDC_SCHED_MONTH,     IDC_SCHED_MONTHLABEL,
    IDC_SCHED_DAY,        IDC_SCHED_DAYSPIN,      IDC_SCHED_DAYLABEL,     IDC_SCHED_HOUR,      IDC_SCHED_HOURSPIN,
    IDC_SCHED_MINUTE,     IDC_SCHED_MINUTESPIN,   IDC_SCHED_AM,           IDC_SCHED_PM,        IDC_SCHED_LIMITHOURS,
    IDC_SCHED_LIMITMINUTES, IDC_SCHED_GROUPLIST,  IDC_SCHED_SEARCH,       IDC_SCHED_FILTER,    IDC_SCHED_NEW,
    IDC_SCHED_LAST,       IDC_SCHED_ALL,          IDC_SCHED_LASTNEW,      IDC_SCHED_LASTCOUNT, IDC_SCHED_LASTSPIN,
    IDC_SCHED_LASTNEWCOUNT, IDC_SCHED_LASTNEWSPIN, IDC_SCHED_LOOP,        IDC_SCHED_HANGUP,    IDC_SCHED_SAVEEVENT,
    IDC_SCHED_CANCELEVENT};
// ShowScheduleEvent unchecks all of these before it checks the ones that fit the event. Loop and
// hang-up are here for that clearing only; they are read as independent flags.
const int kRadios[] = {IDC_SCHED_ONCE, IDC_SCHED_DAILY, IDC_SCHED_AM,   IDC_SCHED_PM,      IDC_SCHED_NEW,
                       IDC_SCHED_LAST, IDC_SCHED_ALL,   IDC_SCHED_LOOP, IDC_SCHED_LASTNEW, IDC_SCHED_HANGUP};
const int kTexts[] = {IDC_SCHED_DAY,        IDC_SCHED_HOUR,   IDC_SCHED_MINUTE, IDC_SCHED_LIMITHOURS,
                      IDC_SCHED_LIMITMINUTES, IDC_SCHED_SEARCH, IDC_SCHED_FILTER, IDC_SCHED_LASTCOUNT,
                      IDC_SCHED_LASTNEWCOUNT, IDC_SCHED_GROUPLIST};
// A daily event has no use for a date, so these are greyed while Daily is chosen.
const int kOnceOnly[] = {IDC_SCHED_MONTH, IDC_SCHED_MONTHLABEL, IDC_SCHED_DAY, IDC_SCHED_DAYSPIN, IDC_SCHED_DAYLABEL};

struct ToolTip {
    int id;
    const char* text;
};
// Keep each text below 256 characters: the wide form of the tip request copies it into a buffer of
// that size and cuts the rest.
const ToolTip kToolTips[] = {
    {IDOK, "Save Changes to the Schedule and Exit"},
    {IDCANCEL, "Cancel Changes to the Schedule and Exit."},
    {IDC_SCHED_CONTINUOUS, "Ignore start times  Run events repeatedly."},
    {IDC_SCHED_HANGUP, "Hang up after search."},
    {IDC_SCHED_LIST, "Click on a Time to Edit an Event or Click on 'New Event' to Add a New One"},
    {IDC_SCHED_SEARCH, "Search for Subjects Matching This Text"},
    {IDC_SCHED_FILTER, "Don't Download Subjects Matching This Text"},
    {IDC_SCHED_GROUPLIST, "List of Newsgroups to Search"},
    {IDC_SCHED_ONCE, "Schedule an Unattended Download for a Specific Day"},
    {IDC_SCHED_DAILY, "Schedule an Unattended Download to Run Every Day at the Specified Time"},
    {IDC_SCHED_ADD, "Add a New Event to the Schedule"},
    {IDC_SCHED_DELETE, "Remove the Event From the Schedule"},
    {IDC_SCHED_CANCELEVENT, "Cancel Changes to this Event"},
    {IDC_SCHED_HOUR, "The Hour of the Unattended Download"},
    {IDC_SCHED_AM, "Time is Before Noon"},
    {IDC_SCHED_PM, "Time is After Noon"},
    {IDC_SCHED_MINUTE, "The Minute of the Unattended Download"},
    {IDC_SCHED_MONTH, "The Month of the Unattended Download"},
    {IDC_SCHED_DAY, "The Day of the Unattended Download"},
    {IDC_SCHED_ALL, "Search Every Article in the Newsgroup"},
    {IDC_SCHED_NEW, "Search the New Articles Only"},
    {IDC_SCHED_LAST, "Search the Most Recent Articles"},
    {IDC_SCHED_LASTCOUNT, "Search the Most Recent Articles"},
    {IDC_SCHED_LASTSPIN, "Search the Most Recent Articles"},
    {IDC_SCHED_SAVEEVENT, "Save Changes to the Event"},
    {IDC_SCHED_LASTNEW, "Search Recent Unread Articles"},
    {IDC_SCHED_LASTNEWCOUNT, "Search Recent Unread Articles"},
    {IDC_SCHED_LASTNEWSPIN, "Search Recent Unread Articles"},
    {IDC_SCHED_WATCH, "Watch a flash demo for this window."},
    {IDC_SCHED_LIMITHOURS, "Time limit in hours and minutes."},
    {IDC_SCHED_LIMITMINUTES, "Time limit in hours and minutes."},
    {IDC_SCHED_LOOP, "Start over after last newsgroup."},
};

// Turns 0 to 23 into clock-face hours: 0 and 12 give 12, 13 gives 1 and 23 gives 11. HalfOfDay
// supplies the half that is lost here.
int Hour12(int hour)
{
    int h = hour % 12;
    return h == 0 ? 12 : h;
}

const char* HalfOfDay(int hour)
{
    return hour < 12 ? "am" : "pm";
}

HWND List(HWND dialog)
{
    return GetDlgItem(dialog, IDC_SCHED_LIST);
}

// The column numbers must follow the order in which OnInitDialog inserts the columns. Texts may be
// null and then show as empty.
void SetRowTexts(HWND list, int row, const ScheduleEvent& e)
{
    std::string time = ScheduleRowTime(e);
    ListView_SetItemText(list, row, 0, const_cast<char*>(time.c_str()));
    ListView_SetItemText(list, row, 1, const_cast<char*>(ScheduleTypeText(e.type)));
    ListView_SetItemText(list, row, 2, const_cast<char*>(e.groupList ? e.groupList : ""));
    ListView_SetItemText(list, row, 3, const_cast<char*>(e.searchText ? e.searchText : ""));
    ListView_SetItemText(list, row, 4, const_cast<char*>(e.filterText ? e.filterText : ""));
}

// Adds an empty row that carries the event's address, then fills its columns. It returns the index
// the list really gave the row, which is the one to use afterwards, or -1 when the insert failed.
int InsertRow(HWND list, int row, ScheduleEvent* e)
{
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<char*>("");
    item.lParam = reinterpret_cast<LPARAM>(e);
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (at >= 0)
        SetRowTexts(list, at, *e);
    return at;
}

// Finds the row by the event's address in its lParam, so it works whatever the row's text or
// position. The start index of -1 searches from the top; the result is -1 when no row carries the
// event.
int RowOf(HWND list, const ScheduleEvent* e)
{
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(e);
    return static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

void RefreshRow(HWND dialog, const ScheduleEvent* e)
{
    if (!e)
        return;
    int row = RowOf(List(dialog), e);
    if (row >= 0)
        SetRowTexts(List(dialog), row, *e);
}

// Selecting a row from the code must not read the editor into the event it shows.
bool gSelecting = false;

// The row must be a real index, because -1 addresses every item; the first call uses just that to
// clear the old selection. The list sends its change notifications during these calls, so raising
// the flag around them is enough.
void SelectRow(HWND dialog, int row)
{
    HWND list = List(dialog);
    gSelecting = true;
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, row, FALSE);
    gSelecting = false;
}

void EnableOnceControls(HWND dialog, bool on)
{
    for (int id : kOnceOnly)
        EnableWindow(GetDlgItem(dialog, id), on);
}

// Works only once the combo has been filled. When it lists no "default.lst" the selection stays as
// it was.
void SelectDefaultGroupList(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_SCHED_GROUPLIST);
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("default.lst"));
    if (at != CB_ERR)
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// The editor's number fields and the values each may take. A count is stored as a signed
// 64-bit number; the time limit's hours stop where the limit in seconds still fits 32 bits.
enum NumberSlot { kSlotDay, kSlotHour, kSlotMinute, kSlotLimitHours, kSlotLimitMinutes, kSlotLast, kSlotLastNew, kSlots };
struct NumberFieldRange {
    int id;
    uint64_t low, high;
};
// Entries are indexed by NumberSlot and must keep its order. The hour limit works out as
// 4294967295 / 3600 = 1193046.
const NumberFieldRange kNumberFields[kSlots] = {
    {IDC_SCHED_DAY, 1, 31},
    {IDC_SCHED_HOUR, 1, 12},
    {IDC_SCHED_MINUTE, 0, 59},
    {IDC_SCHED_LIMITHOURS, 0, 0xFFFFFFFFull / 3600},
    {IDC_SCHED_LIMITMINUTES, 0, 59},
    {IDC_SCHED_LASTCOUNT, 0, 0x7FFFFFFFFFFFFFFFull},
    {IDC_SCHED_LASTNEWCOUNT, 0, 0x7FFFFFFFFFFFFFFFull},
};

// The number fields into values, which hold the event's stored numbers on entry (an emptied
// field keeps its own). False at the first field whose text is refused: with showBox, the
// field's box is shown and the field gets the focus; without it, nothing is shown. The day
// of a daily event is not used and its field is disabled, so it is left out.
bool ReadNumberFields(HWND dialog, uint64_t (&values)[kSlots], bool showBox)
{
    // The radio button decides, not the event's stored type, because the user may have switched it
    // since the event was shown.
    const bool daily = IsDlgButtonChecked(dialog, IDC_SCHED_DAILY) == BST_CHECKED;
    for (int slot = 0; slot < kSlots; ++slot) {
        const NumberFieldRange& f = kNumberFields[slot];
        if (slot == kSlotDay && daily)
            continue;
        uint64_t high = f.high;
        // At the largest hour only the minutes that keep the limit within 32 bits are taken;
        // more would be stored as a shorter limit than the one typed.
        if (slot == kSlotLimitMinutes) {
            // This relies on the hours slot coming before the minutes slot, so that the hours are
            // already read. With 1193046 hours, 1695 seconds are left and the highest minute is
            // 28; with 1193045 hours, 5295 seconds are left, which would allow 88, so the usual 59
            // holds.
            const uint64_t left = 0xFFFFFFFFull - values[kSlotLimitHours] * 3600;
            high = left / 60 < high ? left / 60 : high;
        }
        // Both branches apply the same limits; they differ in whether the user is told. The silent
        // one is for use inside a list notification, where a box must not open.
        if (showBox) {
            if (!ReadNumberField(dialog, f.id, f.low, high, values[slot]))
                return false;
        } else if (ParseFieldNumber(DialogItemToString(dialog, f.id), f.low, high, values[slot]) ==
                   FieldNumberText::Refused) {
            return false;
        }
    }
    return true;
}

// Gives the values that emptied fields fall back on, with stored values outside a field's range
// replaced: day 0 becomes 1, minute 75 becomes 0 and a negative count becomes 300. A limit of 5430
// seconds gives 1 hour and 30 minutes; the last 30 seconds have no field. The hour is in 12-hour
// form, as the field shows it.
void StoredNumbers(const ScheduleEvent& e, uint64_t (&values)[kSlots])
{
    const ScheduleTime& t = e.scheduledTime;
    values[kSlotDay] = t.wDay >= 1 && t.wDay <= 31 ? t.wDay : 1;
    values[kSlotHour] = static_cast<uint64_t>(Hour12(t.wHour));
    values[kSlotMinute] = t.wMinute <= 59 ? t.wMinute : 0;
    values[kSlotLimitHours] = e.timeLimit / 3600;
    values[kSlotLimitMinutes] = (e.timeLimit % 3600) / 60;
    values[kSlotLast] = e.lastCount >= 0 ? static_cast<uint64_t>(e.lastCount) : 300;
    values[kSlotLastNew] = e.lastNewCount >= 0 ? static_cast<uint64_t>(e.lastNewCount) : 300;
}

// Posted when a row was picked while a number field held a refused text: the box is shown
// after the list has finished its click, not inside its notification.
const UINT kRefusedRowChange = WM_APP + 0x55;

void OnInitDialog(HWND dialog)
{
    g_CurrentScheduleEvent = g_Schedule ? g_Schedule->first : nullptr;
    AddDialogToolTips(dialog);
    HWND month = GetDlgItem(dialog, IDC_SCHED_MONTH);
    for (const char* name : kMonthNames)
        SendMessageA(month, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    std::string pattern = Paths::AppendPath(ExpandPathMacros(GetGroupListFolder()), "*.lst");
    // The group lists must be in the combo before an event is shown, since showing one may select
    // "default.lst" in it.
    FillComboWithFiles(dialog, IDC_SCHED_GROUPLIST, pattern.c_str());
    SelectDefaultGroupList(dialog);
    HWND parent = GetParent(dialog);
    CenterChildWindow(parent ? parent : GetDesktopWindow(), dialog);

    // These ranges bind only the arrows. A count typed by hand may go far beyond 30000, up to the
    // limit in kNumberFields.
    SendDlgItemMessageA(dialog, IDC_SCHED_LASTNEWSPIN, UDM_SETRANGE32, 0, 30000);
    SendDlgItemMessageA(dialog, IDC_SCHED_LASTSPIN, UDM_SETRANGE32, 0, 30000);
    SendDlgItemMessageA(dialog, IDC_SCHED_DAYSPIN, UDM_SETRANGE32, 1, 31);
    SendDlgItemMessageA(dialog, IDC_SCHED_HOURSPIN, UDM_SETRANGE32, 1, 12);
    SendDlgItemMessageA(dialog, IDC_SCHED_MINUTESPIN, UDM_SETRANGE32, 0, 59);

    HWND list = List(dialog);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    // SetRowTexts fills the columns by these positions, so a column added or moved here needs the
    // same change there.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"Time", 100}, {"Type", 60}, {"Group List", 100}, {"Search For", 400}, {"Filter", 400}};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt = LVCFMT_LEFT;
        c.cx = columns[i].width;
        c.pszText = const_cast<char*>(columns[i].title);
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    FillScheduleList(list, g_Schedule);
    ShowScheduleEvent(dialog, g_CurrentScheduleEvent);
    // Rows are inserted in schedule order and the current event is the first one, so it is in row
    // 0.
    if (g_CurrentScheduleEvent)
        SelectRow(dialog, 0);
    CheckDlgButton(dialog, IDC_SCHED_CONTINUOUS, GetSchedLoop() ? BST_CHECKED : BST_UNCHECKED);
}

void OnSave(HWND dialog)
{
    // OK also takes in edits that were not saved with the event's own button. When a number is
    // refused its box has already been shown, and the dialog stays open with nothing written.
    if (g_CurrentScheduleEvent && !ReadScheduleEventControls(dialog, g_CurrentScheduleEvent))
        return;
    // A failed write must not look like a saved schedule: the user can try again or cancel,
    // and a Cancel then leaves "Continuous" as it was too.
    if (!StoreSchedule()) {
        std::string text = "The schedule could not be saved to \"" + GetScheduleFilePath() +
                           "\". The file was left as it was; see errorlog.txt.";
        PWMessageBox(dialog, text.c_str(), "Schedule Editor", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetSchedLoop(IsDlgButtonChecked(dialog, IDC_SCHED_CONTINUOUS) == BST_CHECKED ? 1 : 0);
    g_CurrentScheduleEvent = nullptr;
    EndDialog(dialog, IDOK);
}

// Undoes everything since the last write, including changes kept with the event's save button,
// because those reached only memory.
void OnCancel(HWND dialog)
{
    g_CurrentScheduleEvent = nullptr;
    // The rows hold addresses of events that the reload frees, so they are removed first. The
    // current event is already null, so no notification can read the controls into it.
    ListView_DeleteAllItems(List(dialog));
    ReloadSchedule();
    EndDialog(dialog, IDCANCEL);
}

void OnAdd(HWND dialog)
{
    // The event being edited is stored before the editor moves on; a refused number stops the add.
    if (g_CurrentScheduleEvent && !ReadScheduleEventControls(dialog, g_CurrentScheduleEvent))
        return;
    if (!g_Schedule)
        return;
    ScheduleEvent* e = NewScheduleEvent("", "(.jpg | .gif)", "");
    if (!e)
        return;
    g_CurrentScheduleEvent = e;
    // From here the schedule owns the event. It stays there and in the editor even if the list
    // could not take a row for it.
    AppendScheduleEvent(g_Schedule, e);
    int row = InsertRow(List(dialog), ListView_GetItemCount(List(dialog)), e);
    ShowScheduleEvent(dialog, e);
    if (row >= 0)
        SelectRow(dialog, row);
}

void OnDelete(HWND dialog)
{
    ScheduleEvent* e = g_CurrentScheduleEvent;
    if (!e || !g_Schedule)
        return;
    // The neighbour is picked while the event is still linked. Of A, B and C, deleting B moves to
    // A, and deleting A moves to B; deleting the only event leaves null, which disables the
    // editor.
    ScheduleEvent* next = e->prev ? e->prev : e->next;
    int row = RowOf(List(dialog), e);
    g_CurrentScheduleEvent = next;
    if (row >= 0) {
        // The controls still show the deleted event while the current pointer is already its
        // neighbour. Without the flag, a selection change sent during the deletion could store the
        // deleted event's values in the neighbour.
        gSelecting = true;
        ListView_DeleteItem(List(dialog), row);
        gSelecting = false;
    }
    // The event is unlinked before it is freed, and its row is gone by now, so neither the
    // schedule nor the list is left pointing at it.
    RemoveScheduleEvent(g_Schedule, e);
    FreeScheduleEvent(e);
    ShowScheduleEvent(dialog, next);
    if (next) {
        int nextRow = RowOf(List(dialog), next);
        if (nextRow >= 0)
            SelectRow(dialog, nextRow);
        SetFocus(List(dialog));
    }
}

void OnSaveEventChanges(HWND dialog)
{
    // This is a warning only: the event is stored below even without a group list.
    if (DialogItemToString(dialog, IDC_SCHED_GROUPLIST).empty())
        PWMessageBox(dialog, "There is no group list selected.  The event won't execute without a group list.",
                     "Warning", MB_OK | MB_ICONEXCLAMATION);
    if (g_CurrentScheduleEvent)
        ReadScheduleEventControls(dialog, g_CurrentScheduleEvent);
}

INT_PTR OnNotify(HWND dialog, NMHDR* hdr)
{
    // The tip control may ask in either the ANSI or the Unicode form, and each has its own
    // structure to fill.
    if (hdr->code == TTN_GETDISPINFOA || hdr->code == TTN_GETDISPINFOW) {
        UINT flags = hdr->code == TTN_GETDISPINFOA ? reinterpret_cast<NMTTDISPINFOA*>(hdr)->uFlags
                                                   : reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags;
        // With TTF_IDISHWND the sender's id is really the control's window handle, so it has to be
        // turned back into a control id before the lookup.
        int id = flags & TTF_IDISHWND ? GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom)) : static_cast<int>(hdr->idFrom);
        const char* text = ScheduleToolTipText(id);
        if (hdr->code == TTN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
            info->hinst = nullptr;
            info->lpszText = const_cast<char*>(text ? text : "");
        } else {
            // The tip texts are plain ASCII; the tool copies the text before it asks again.
            static wchar_t wide[256];
            size_t i = 0;
            for (; text && text[i] && i + 1 < sizeof wide / sizeof wide[0]; ++i)
                wide[i] = static_cast<unsigned char>(text[i]);
            wide[i] = 0;
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
            info->hinst = nullptr;
            info->lpszText = wide;
        }
        return TRUE;
    }
    if (hdr->idFrom == IDC_SCHED_LIST && hdr->code == LVN_ITEMCHANGED && !gSelecting) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
        // Moving the selection also reports the row that lost it, and focus changes arrive here
        // too. Only a row going from unselected to selected counts as a pick.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
            !(change->uOldState & LVIS_SELECTED)) {
            auto* picked = reinterpret_cast<ScheduleEvent*>(change->lParam);
            if (g_CurrentScheduleEvent && picked != g_CurrentScheduleEvent) {
                // A refused number keeps the user on the event being edited: the selection
                // goes back to it once the list is done, and nothing is stored.
                uint64_t numbers[kSlots];
                StoredNumbers(*g_CurrentScheduleEvent, numbers);
                // A trial run into a local array, without a box. The current event has not been
                // switched yet, so the posted message can still find its row and return to it.
                if (!ReadNumberFields(dialog, numbers, false)) {
                    PostMessageA(dialog, kRefusedRowChange, 0, 0);
                    return FALSE;
                }
                // Reads the fields a second time, now storing them. This must come before the
                // current event changes, or the values would land in the picked one.
                ReadScheduleEventControls(dialog, g_CurrentScheduleEvent);
            }
            g_CurrentScheduleEvent = picked;
            ShowScheduleEvent(dialog, picked);
            SetFocus(List(dialog));
        }
    }
    return FALSE;
}

} // namespace

std::string ScheduleRowTime(const ScheduleEvent& e)
{
    char text[96];
    const ScheduleTime& t = e.scheduledTime;
    int hour = t.wHour;
    if (e.type == kScheduleDaily) {
        std::snprintf(text, sizeof text, "%2d:%02d%s", Hour12(hour), static_cast<int>(t.wMinute), HalfOfDay(hour));
    } else {
        const char* month = t.wMonth >= 1 && t.wMonth <= 12 ? kMonthAbbrevs[t.wMonth - 1] : "???";
        std::snprintf(text, sizeof text, "%s %d, %2d:%02d%s", month, static_cast<int>(t.wDay), Hour12(hour),
                      static_cast<int>(t.wMinute), HalfOfDay(hour));
    }
    return text;
}

const char* ScheduleTypeText(uint32_t type)
{
    return type == kScheduleOnce ? "Once" : type == kScheduleDaily ? "Daily" : "????";
}

// Null means the control has no tip; OnNotify turns that into an empty text.
const char* ScheduleToolTipText(int controlId)
{
    for (const ToolTip& t : kToolTips)
        if (t.id == controlId)
            return t.text;
    return nullptr;
}

// Rebuilds the rows from the schedule and shows an empty list for a null one. The rows borrow the
// events' addresses, so the list must be refilled or emptied before the schedule is freed.
void FillScheduleList(HWND listView, const ScheduleEventList* schedule)
{
    gSelecting = true;
    ListView_DeleteAllItems(listView);
    int row = 0;
    if (schedule)
        for (ScheduleEvent* e = schedule->first; e; e = e->next)
            if (InsertRow(listView, row, e) >= 0)
                ++row;
    gSelecting = false;
}

// Clears every control and then fills it from the event, which is never changed here. That makes
// it the undo for edits not yet stored: the event's cancel button simply shows the event again. A
// null event leaves the editor blank and disabled, with the focus on the list.
void ShowScheduleEvent(HWND dialog, ScheduleEvent* e)
{
    for (int id : kRadios)
        CheckDlgButton(dialog, id, BST_UNCHECKED);
    for (int id : kTexts)
        SetDlgItemTextA(dialog, id, "");
    SendDlgItemMessageA(dialog, IDC_SCHED_MONTH, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendDlgItemMessageA(dialog, IDC_SCHED_GROUPLIST, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (!e) {
        for (int id : kEditorControls)
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        SetFocus(List(dialog));
        return;
    }
    // Everything is enabled first and the date controls are greyed afterwards for a daily event;
    // the other way round they would be enabled again.
    for (int id : kEditorControls)
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    bool daily = e->type == kScheduleDaily;
    CheckDlgButton(dialog, daily ? IDC_SCHED_DAILY : IDC_SCHED_ONCE, BST_CHECKED);
    EnableOnceControls(dialog, !daily);

    // The counts are 64-bit, more than SetDlgItemInt can take, so they are set as text.
    SetDlgItemTextA(dialog, IDC_SCHED_LASTCOUNT, std::to_string(e->lastCount).c_str());
    SetDlgItemTextA(dialog, IDC_SCHED_LASTNEWCOUNT, std::to_string(e->lastNewCount).c_str());
    // An unknown starting point is shown as "new articles", and reading the controls back then
    // stores it as that.
    int start = e->startingPoint == kScheduleStartAll        ? IDC_SCHED_ALL
                : e->startingPoint == kScheduleStartLast    ? IDC_SCHED_LAST
                : e->startingPoint == kScheduleStartLastNew ? IDC_SCHED_LASTNEW
                                                            : IDC_SCHED_NEW;
    CheckDlgButton(dialog, start, BST_CHECKED);

    const ScheduleTime& t = e->scheduledTime;
    // A month outside 1 to 12 leaves the combo empty, which reads back as January.
    if (t.wMonth >= 1 && t.wMonth <= 12)
        SendDlgItemMessageA(dialog, IDC_SCHED_MONTH, CB_SETCURSEL, t.wMonth - 1, 0);
    SetDlgItemInt(dialog, IDC_SCHED_DAY, t.wDay, FALSE);
    SetDlgItemInt(dialog, IDC_SCHED_HOUR, static_cast<UINT>(Hour12(t.wHour)), FALSE);
    char minute[16];
    // Minutes keep two digits, so 5 shows as "05". The spin's position is set separately so that
    // its arrows go on from this minute.
    std::snprintf(minute, sizeof minute, "%02d", static_cast<int>(t.wMinute));
    SetDlgItemTextA(dialog, IDC_SCHED_MINUTE, minute);
    SendDlgItemMessageA(dialog, IDC_SCHED_MINUTESPIN, UDM_SETPOS32, 0, t.wMinute);
    CheckDlgButton(dialog, t.wHour < 12 ? IDC_SCHED_AM : IDC_SCHED_PM, BST_CHECKED);

    CheckDlgButton(dialog, IDC_SCHED_LOOP, e->loop ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SCHED_HANGUP, e->hangUp ? BST_CHECKED : BST_UNCHECKED);
    // 5400 seconds show as 1 hour and 30 minutes.
    SetDlgItemInt(dialog, IDC_SCHED_LIMITHOURS, e->timeLimit / 3600, FALSE);
    SetDlgItemInt(dialog, IDC_SCHED_LIMITMINUTES, (e->timeLimit % 3600) / 60, FALSE);

    if (e->groupList)
        SetDlgItemTextA(dialog, IDC_SCHED_GROUPLIST, e->groupList);
    else
        SelectDefaultGroupList(dialog);
    SetDlgItemTextA(dialog, IDC_SCHED_FILTER, e->filterText ? e->filterText : "");
    SetDlgItemTextA(dialog, IDC_SCHED_SEARCH, e->searchText ? e->searchText : "");
}

// Stores the controls in the event and returns true, or returns false with the event unchanged
// when it is null or a number is refused. The year and the day of the week have no controls and
// keep their values.
bool ReadScheduleEventControls(HWND dialog, ScheduleEvent* e)
{
    if (!e)
        return false;
    // Every number is checked before anything is stored: a refused field leaves the whole
    // event as it was, and the user is put on that field.
    uint64_t numbers[kSlots];
    StoredNumbers(*e, numbers);
    if (!ReadNumberFields(dialog, numbers, true))
        return false;
    // Months count from 1, so lastRun holds no real date after this. It happens on each accepted
    // read, even when the user only moved to another row.
    e->lastRun.wMonth = 0;

    std::string month = DialogItemToString(dialog, IDC_SCHED_MONTH);
    // January stands when the combo's text matches no month name.
    e->scheduledTime.wMonth = 1;
    for (int i = 0; i < 12; ++i)
        if (lstrcmpiA(month.c_str(), kMonthNames[i]) == 0)
            e->scheduledTime.wMonth = static_cast<uint16_t>(i + 1);
    // For a daily event this is the day StoredNumbers supplied, since the disabled field was not
    // read.
    e->scheduledTime.wDay = static_cast<uint16_t>(numbers[kSlotDay]);
    // Back to 24 hours: 12 AM becomes 0, 1 PM becomes 13, and 12 PM stays 12.
    int hour = static_cast<int>(numbers[kSlotHour]);
    if (IsDlgButtonChecked(dialog, IDC_SCHED_PM) == BST_CHECKED) {
        if (hour != 12)
            hour += 12;
    } else if (hour == 12) {
        hour = 0;
    }
    e->scheduledTime.wHour = static_cast<uint16_t>(hour);
    e->scheduledTime.wMinute = static_cast<uint16_t>(numbers[kSlotMinute]);
    e->scheduledTime.wSecond = 0;
    e->scheduledTime.wMilliseconds = 0;

    e->type = IsDlgButtonChecked(dialog, IDC_SCHED_DAILY) == BST_CHECKED ? kScheduleDaily : kScheduleOnce;
    e->startingPoint = IsDlgButtonChecked(dialog, IDC_SCHED_ALL) == BST_CHECKED       ? kScheduleStartAll
                       : IsDlgButtonChecked(dialog, IDC_SCHED_LAST) == BST_CHECKED    ? kScheduleStartLast
                       : IsDlgButtonChecked(dialog, IDC_SCHED_LASTNEW) == BST_CHECKED ? kScheduleStartLastNew
                                                                                       : kScheduleStartNew;
    e->lastCount = static_cast<int64_t>(numbers[kSlotLast]);
    e->lastNewCount = static_cast<int64_t>(numbers[kSlotLastNew]);
    // The largest limit that can be typed, 1193046 hours and 28 minutes, is 4294967280 seconds and
    // still fits in 32 bits.
    e->timeLimit = ScheduleTimeLimitSeconds(numbers[kSlotLimitHours], numbers[kSlotLimitMinutes]);
    e->loop = IsDlgButtonChecked(dialog, IDC_SCHED_LOOP) == BST_CHECKED ? 1 : 0;
    e->hangUp = IsDlgButtonChecked(dialog, IDC_SCHED_HANGUP) == BST_CHECKED ? 1 : 0;

    SetScheduleText(&e->groupList, DialogItemToString(dialog, IDC_SCHED_GROUPLIST).c_str());
    SetScheduleText(&e->searchText, DialogItemToString(dialog, IDC_SCHED_SEARCH).c_str());
    SetScheduleText(&e->filterText, DialogItemToString(dialog, IDC_SCHED_FILTER).c_str());

    // Showing the event again puts the kept number back into an emptied field and restores the
    // two-digit minutes. The row is then brought in line with the stored values.
    ShowScheduleEvent(dialog, e);
    RefreshRow(dialog, e);
    return true;
}

INT_PTR CALLBACK SchedulerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnSave(dialog);
            return TRUE;
        case IDCANCEL:
            OnCancel(dialog);
            return TRUE;
        case IDC_SCHED_ADD:
            OnAdd(dialog);
            return TRUE;
        case IDC_SCHED_DELETE:
            OnDelete(dialog);
            return TRUE;
        case IDC_SCHED_SAVEEVENT:
            OnSaveEventChanges(dialog);
            return TRUE;
        case IDC_SCHED_CANCELEVENT:
            ShowScheduleEvent(dialog, g_CurrentScheduleEvent);
            return TRUE;
        // Choosing Once or Daily only greys or enables the date controls; the type itself is
        // stored when the controls are read.
        case IDC_SCHED_ONCE:
            if (HIWORD(wParam) == BN_CLICKED)
                EnableOnceControls(dialog, true);
            return TRUE;
        case IDC_SCHED_DAILY:
            if (HIWORD(wParam) == BN_CLICKED)
                EnableOnceControls(dialog, false);
            return TRUE;
        case IDC_SCHED_WATCH:
            OpenMakerPage("tutorial.php", {{"a", "pwscheduler"}});
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        // The sender of a notification gets its answer from DWLP_MSGRESULT when the procedure
        // returns TRUE, so it is set to 0 and no older value can be taken for the answer.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        return OnNotify(dialog, reinterpret_cast<NMHDR*>(lParam));
    case WM_VSCROLL:
        // The spin passes its new position in the high word. The text is rewritten from it so that
        // the minutes keep two digits while the arrows are used.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_SCHED_MINUTESPIN) &&
            LOWORD(wParam) == SB_THUMBPOSITION) {
            char minute[16];
            std::snprintf(minute, sizeof minute, "%02d", static_cast<int>(static_cast<short>(HIWORD(wParam))));
            SetDlgItemTextA(dialog, IDC_SCHED_MINUTE, minute);
        }
        return TRUE;
    case kRefusedRowChange:
        // The message was posted, so the current event may have gone in the meantime. Otherwise
        // its row is selected again, and the fields are read once more just to show the box and
        // put the focus on the refused one; the numbers are discarded.
        if (g_CurrentScheduleEvent) {
            int row = RowOf(List(dialog), g_CurrentScheduleEvent);
            if (row >= 0)
                SelectRow(dialog, row);
            uint64_t numbers[kSlots];
            StoredNumbers(*g_CurrentScheduleEvent, numbers);
            ReadNumberFields(dialog, numbers, true);
        }
        return TRUE;
    case WM_HELP:
        ShowHelpTopic(dialog, "SchedulerOverview.html");
        return TRUE;
    case WM_DESTROY:
        RemoveDialogToolTips(dialog);
        return FALSE;
    }
    return FALSE;
}

// Loads the schedule if none is loaded yet and returns when the dialog closes: IDOK after a
// successful save, IDCANCEL after a cancel, or 0 or -1 when the dialog could not be opened.
INT_PTR ShowScheduleEditor(HWND owner)
{
    LoadSchedule();
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SCHEDULER), owner, SchedulerDlgProc, 0);
}
