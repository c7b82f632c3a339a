/*
 * Runs the settings pages in one modal sheet through a single dialog procedure. Each page's lParam
 * carries its SettingsPage row; WM_INITDIALOG stores that pointer in the page window, and later
 * messages fetch it to reach the page's callbacks. Values go into the controls during init and are
 * stored by apply, after which the page is marked unchanged. The helpers do the control reading
 * and writing for the page sources, and a window property on the sheet, shared by its pages,
 * limits the failed-save box to one.
 */
#include "dialogs/settings/SettingsSheet.h"

#include <commctrl.h>
#include <prsht.h>

#include <cwchar>
#include <vector>

#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/DialerPage.h"
#include "dialogs/settings/ExpressionPages.h"
#include "dialogs/settings/GuiPage.h"
#include "dialogs/settings/LauncherPage.h"
#include "dialogs/settings/ListPages.h"
#include "dialogs/settings/NewsgroupsFilesPages.h"
#include "dialogs/settings/ServerPage.h"
#include "dialogs/settings/SoundPrivacyPages.h"
#include "dialogs/settings/UpdateLoggingPages.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/ConfigLoadSave.h"

void PageInitLog::Next()
{
    if (!m_lines || !m_lines[m_next]) return;
    if (g_LogOn) DebugLog("%T: CPS: %s\n", m_lines[m_next]);
    // Moves on even while the log is off; otherwise Rest would loop for ever.
    ++m_next;
}

void PageInitLog::Rest()
{
    while (m_lines && m_lines[m_next]) Next();
}

namespace {

const SettingsPage* PageOf(HWND page)
{
    return reinterpret_cast<const SettingsPage*>(GetWindowLongPtrA(page, DWLP_USER));
}

bool IsChangeButton(const SettingsPage* p, int id)
{
    // The list ends at 0, so no control in it may have the id 0. A null list matches nothing.
    for (const int* b = p->changeButtons; b && *b; ++b)
        if (*b == id) return true;
    return false;
}

// The sheet reads a notification's answer from DWLP_MSGRESULT; the procedure's own return value
// only says the message was handled. Set it just before returning TRUE, since other messages sent
// in between can overwrite it.
void SetResult(HWND page, LONG_PTR result)
{
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
}

// The tooltip asks by window handle (the tools are registered that way) or by id.
int ToolControlId(const NMHDR* hdr, UINT flags)
{
    if (flags & TTF_IDISHWND) return GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom));
    return static_cast<int>(hdr->idFrom);
}

void AnswerToolTip(const SettingsPage* p, NMHDR* hdr)
{
    if (hdr->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
        const char* text = p->tooltip ? p->tooltip(ToolControlId(hdr, info->uFlags)) : nullptr;
        info->hinst = nullptr;
        info->lpszText = const_cast<char*>(text ? text : "");
        return;
    }
    NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    const char* text = p->tooltip ? p->tooltip(ToolControlId(hdr, info->uFlags)) : nullptr;
    // The tip texts are plain ASCII; the tool copies the text before it asks again.
    static wchar_t wide[256];
    // The buffer is static because the tooltip reads it after this function returns. At most 255
    // characters are copied, which leaves room for the terminator, and a null text gives an empty
    // string.
    size_t i = 0;
    for (; text && text[i] && i + 1 < sizeof wide / sizeof wide[0]; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    wide[i] = 0;
    info->hinst = nullptr;
    info->lpszText = wide;
}

// With lines A, B, C and D, A is written before beforeTooltips, B after the tooltips are added, C
// when init calls Next, and D by Rest. An init that takes no line leaves both C and D to Rest.
INT_PTR OnInitPage(HWND page, const SettingsPage* p)
{
    PageInitLog log(p->logLines);
    log.Next();
    if (p->beforeTooltips) p->beforeTooltips(page);
    AddDialogToolTips(page);
    log.Next();
    if (p->init) p->init(page, log);
    log.Rest();
    // Must come last: filling an edit field sends EN_CHANGE, which the shared procedure answers by
    // enabling Apply.
    MarkPageUnchanged(page);
    return TRUE;
}

INT_PTR OnPageNotify(HWND page, const SettingsPage* p, NMHDR* hdr)
{
    switch (hdr->code) {
    case PSN_SETACTIVE:
        SetResult(page, 0);
        return TRUE;
    case PSN_KILLACTIVE:
        // TRUE keeps the user on the page, so canLeave's answer is turned round. A page without
        // canLeave can always be left.
        SetResult(page, (p->canLeave && !p->canLeave(page)) ? TRUE : FALSE);
        return TRUE;
    case PSN_APPLY:
        if (p->apply && !p->apply(page)) {
            // Refuses the Apply, so the sheet stays open, and returns before the page is marked
            // unchanged.
            SetResult(page, PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        MarkPageUnchanged(page);
        SetResult(page, PSNRET_NOERROR);
        return TRUE;
    case PSN_RESET:
        return TRUE;
    case PSN_HELP:
        ShowHelpTopic(page, p->helpTopic);
        return TRUE;
    case TTN_GETDISPINFOA:
    case TTN_GETDISPINFOW:
        AnswerToolTip(p, hdr);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

const SettingsPage* const gSettingsPages[] = {
    &gServerPage,   &gDialerPage,  &gHeaderFilterPage, &gTwitsPage,    &gNewsgroupsPage,
    &gSearchStringsPage,   &gFilesPage,   &gFoldersPage,      &gGuiPage,      &gSoundPage,
    &gUpdatePage,   &gLauncherPage, &gPrivacyPage,     &gLoggingPage,
};
const size_t kSettingsPageCount = sizeof gSettingsPages / sizeof gSettingsPages[0];

void MarkPageChanged(HWND page)
{
    PropSheet_Changed(GetParent(page), page);
}

void MarkPageUnchanged(HWND page)
{
    PropSheet_UnChanged(GetParent(page), page);
}

std::string PageItemText(HWND page, int controlId)
{
    // Read straight into the result, so a password leaves no copy behind in a freed buffer
    // (its caller wipes the result). A list-only combo box may report no length.
    HWND control = GetDlgItem(page, controlId);
    int length = GetWindowTextLengthA(control);
    // Room for the terminator is included: a reported length of 300 gives 301 bytes, and 0 still
    // gives 256.
    std::string text(static_cast<size_t>(length > 255 ? length : 255) + 1, '\0');
    int got = GetWindowTextA(control, &text[0], static_cast<int>(text.size()));
    // Cuts off the unused zero bytes; a failed read gives an empty string.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// A typed 0 and an unreadable text both give 0, so a caller that must tell them apart needs
// another way, such as StorePageNumbers.
unsigned PageItemNumber(HWND page, int controlId)
{
    BOOL ok = FALSE;
    UINT value = GetDlgItemInt(page, controlId, &ok, FALSE);
    return ok ? value : 0;
}

// Works in two passes so that a bad field stores nothing: if the third of three fields is out of
// range, the first two have only been read into the local values. Each value starts as the stored
// one, which is what an emptied field falls back to.
bool StorePageNumbers(HWND page, const PageNumber* rows, size_t count)
{
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = rows[i].get();
        if (!ReadNumberField(page, rows[i].controlId, rows[i].low, rows[i].high, values[i])) return false;
    }
    for (size_t i = 0; i < count; ++i) {
        rows[i].set(values[i]);
        // True for an empty text as well as for blanks only; the field then shows the number that
        // was kept.
        if (PageItemText(page, rows[i].controlId).find_first_not_of(" \t") == std::string::npos)
            SetDlgItemInt(page, rows[i].controlId, values[i], FALSE);
    }
    return true;
}

// Set on the sheet's frame once a failed save has been said, for the rest of its life.
const char kSaveSaidProperty[] = "PellwickSettingsSaveSaid";

void SaySettingsNotSaved(HWND page, const char* text)
{
    HWND sheet = GetParent(page);
    if (sheet && GetPropA(sheet, kSaveSaidProperty)) return;
    // Marked before the box opens, because the box runs its own message loop and another failure
    // meanwhile must not open a second one. The value only has to be non-null for GetPropA to find
    // it.
    if (sheet) SetPropA(sheet, kSaveSaidProperty, reinterpret_cast<HANDLE>(1));
    PWMessageBox(page, text, "Pellwick Settings", MB_OK | MB_ICONWARNING);
}

bool SavePageSettings(HWND page)
{
    if (SaveConfig()) return true;
    SaySettingsNotSaved(page,
                        "The settings could not be saved to the registry and the settings files; they apply until "
                        "the program ends. The error log has the details.");
    return false;
}

// The same 32 bits are read as signed: 0xFFFFFFFF is shown as -1.
void SetPageItemSigned(HWND page, int controlId, uint32_t value)
{
    SetDlgItemInt(page, controlId, static_cast<UINT>(value), TRUE);
}

void SetPageCheck(HWND page, int controlId, uint32_t flag)
{
    CheckDlgButton(page, controlId, flag ? BST_CHECKED : BST_UNCHECKED);
}

// The third state of a three-state box counts as 0, like unchecked.
uint32_t PageCheck(HWND page, int controlId)
{
    return IsDlgButtonChecked(page, controlId) == BST_CHECKED ? 1 : 0;
}

void SetPageSpinRange(HWND page, int spinId, int low, int high)
{
    // The 32-bit message is used because the older UDM_SETRANGE packs both limits into 16 bits
    // each.
    SendDlgItemMessageA(page, spinId, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        const PROPSHEETPAGEA* sheetPage = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        const SettingsPage* p = reinterpret_cast<const SettingsPage*>(sheetPage->lParam);
        // Stored before OnInitPage, so that notifications raised while init fills the controls
        // already find their row.
        SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
        return OnInitPage(page, p);
    }
    const SettingsPage* p = PageOf(page);
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, and others after WM_DESTROY
    // has cleared the pointer; both get the default handling.
    if (!p) return FALSE;
    switch (msg) {
    case WM_DESTROY:
        // Properties have to be taken off a window before it is gone. Each page does this, and
        // removing one that is no longer there does nothing.
        RemovePropA(GetParent(page), kSaveSaidProperty);
        RemoveDialogToolTips(page);
        SetWindowLongPtrA(page, DWLP_USER, 0);
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        // The page comes first. When its handler returns true the shared marking below is skipped,
        // so that handler must call MarkPageChanged itself where a change matters.
        if (p->command && p->command(page, id, code)) return TRUE;
        if (code == EN_CHANGE || (code == BN_CLICKED && IsChangeButton(p, id))) {
            MarkPageChanged(page);
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY:
        return OnPageNotify(page, p, reinterpret_cast<NMHDR*>(lParam));
    case WM_HELP:
        ShowHelpTopic(page, p->helpTopic);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CreatePropertySheet(HWND owner)
{
    if (g_LogOn) DebugLog("%T: CreatePropertySheet\n");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // A local array is enough because PropertySheetA is modal here and returns only after the
    // sheet has closed.
    PROPSHEETPAGEA pages[sizeof gSettingsPages / sizeof gSettingsPages[0]] = {};
    if (g_LogOn) DebugLog("%T: CPS: Adding pages\n");
    for (size_t i = 0; i < kSettingsPageCount; ++i) {
        PROPSHEETPAGEA& sp = pages[i];
        sp.dwSize = sizeof sp;
        sp.dwFlags = PSP_USETITLE | PSP_HASHELP;
        sp.hInstance = instance;
        sp.pszTemplate = MAKEINTRESOURCEA(gSettingsPages[i]->dialogId);
        sp.pfnDlgProc = SettingsPageProc;
        sp.pszTitle = gSettingsPages[i]->title;
        // Comes back in WM_INITDIALOG as the lParam of the page structure; the rows are globals,
        // so the pointer outlives the sheet.
        sp.lParam = reinterpret_cast<LPARAM>(gSettingsPages[i]);
    }
    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP;
    sheet.hwndParent = owner;
    sheet.hInstance = instance;
    sheet.pszCaption = "Pellwick Settings";
    sheet.nPages = static_cast<UINT>(kSettingsPageCount);
    // Far past the last page: the sheet takes an out-of-range start as the first page, so
    // it always opens on "Server" whichever page was shown last.
    sheet.nStartPage = 120;
    sheet.ppsp = pages;
    if (g_LogOn) DebugLog("%T: CPS: Running property sheet\n");
    INT_PTR result = PropertySheetA(&sheet);
    if (g_LogOn) DebugLog("%T: CPS: Finished\n");
    return result;
}
