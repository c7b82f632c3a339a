/*
 * Fills the dialer page of the settings sheet from the config and writes it back, along with the
 * dial controls that the wizard also uses. The sheet reaches the code through gDialerPage. Init
 * puts the stored values into the controls, DialerCommand turns user choices into a changed mark,
 * and Apply stores everything and saves once. The dial option decides whether the phone-book, name
 * and password controls are enabled, both when the page is filled and when a radio button is
 * clicked.
 */
#include "dialogs/settings/DialerPage.h"

#include <string>

#include "connections/CRas.h"
#include "dialogs/res/DialogIds.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/PasswordStore.h"

namespace {

const char* const kDialerLines[] = {"Dialer 1", "Dialer 2", "Dialer 3", "Dialer 4", nullptr};

// Ends with 0. The dial option's radio buttons are not listed because DialerCommand marks the page
// for them.
const int kDialerChangeButtons[] = {IDC_DIAL_HANGUPONERROR, 0};

void DialerInit(HWND page, PageInitLog& log)
{
    // The same 0 to 32000 range stands in ApplyDialerPage's number table; change both together, or
    // the spin could reach values that Apply treats differently.
    SetPageSpinRange(page, IDC_DIAL_HANGUPDELAY_SPIN, 0, 32000);
    InitDialerPage(page);
    log.Next();
}

bool DialerCommand(HWND page, int id, int code)
{
    // Only a new selection counts as a change; the combo's other notifications, such as opening
    // the list, return false.
    if (id == IDC_DIAL_PHONEBOOK) {
        if (code == CBN_SELCHANGE) MarkPageChanged(page);
        return code == CBN_SELCHANGE;
    }
    // The code is tested first because OnDialOptionClicked also enables or disables controls,
    // which must happen only on a real click.
    if (code == BN_CLICKED && OnDialOptionClicked(page, id)) {
        MarkPageChanged(page);
        return true;
    }
    return false;
}

const char* DialerTooltip(int id)
{
    switch (id) {
    case IDC_DIAL_HANGUPONERROR: return "Hang up and redial on failure to connect to news server.";
    case IDC_DIAL_PHONEBOOK: return "The Phonebook Entry For Your Internet Provider";
    case IDC_DIAL_PERMANENT:
    case IDC_DIAL_DONTDIAL: return "Connect Without Dialing";
    case IDC_DIAL_USEENTRY: return "Dial a Phonebook Entry Before Unattended Downloads";
    case IDC_DIAL_USERNAME: return "The Name You Use To Logon To The Internet";
    case IDC_DIAL_PASSWORD: return "The Password You Use To Logon To The Internet";
    case IDC_DIAL_HANGUPDELAY:
    case IDC_DIAL_HANGUPDELAY_SPIN: return "Time to allow for cancel before hanging up.";
    default: return nullptr;
    }
}

} // namespace

const SettingsPage gDialerPage = {"Dialer", IDD_PAGE_DIALER, "DialerTab.html", kDialerLines, nullptr, DialerInit,
                                  ApplyDialerPage, DialerCommand, DialerTooltip, kDialerChangeButtons, nullptr};

// The radio buttons are left out, so the user can still pick another option while the rest is
// disabled.
void EnableDialerControls(HWND page, bool enable)
{
    for (int id : {IDC_DIAL_PHONEBOOK, IDC_DIAL_USERNAME, IDC_DIAL_PASSWORD, IDC_DIAL_PHONEBOOK_LABEL,
                   IDC_DIAL_USERNAME_LABEL, IDC_DIAL_PASSWORD_LABEL})
        EnableWindow(GetDlgItem(page, id), enable ? TRUE : FALSE);
}

void FillDialControls(HWND page)
{
    SetDlgItemTextA(page, IDC_DIAL_USERNAME, NullToEmpty(GetDialUsername()));
    SetDlgItemTextA(page, IDC_DIAL_PASSWORD, NullToEmpty(GetDialPassword()));
    g_Ras.FillPhoneBookCombo(page, IDC_DIAL_PHONEBOOK);
    const char* entry = NullToEmpty(GetDialPhoneBookEntry());
    if (*entry) {
        HWND combo = GetDlgItem(page, IDC_DIAL_PHONEBOOK);
        // Starting at -1 searches the whole list, and the match must cover the full entry, not
        // just a prefix. Without a match the selection stays as FillPhoneBookCombo left it.
        LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry));
        if (index != CB_ERR) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    // Any value other than 0 or 1 selects the third button. A stored 7, for example, shows that
    // button with the dial controls disabled, and StoreDialControls then writes 2.
    uint32_t option = GetDialOption();
    int radio = option == 0 ? IDC_DIAL_PERMANENT : option == 1 ? IDC_DIAL_DONTDIAL : IDC_DIAL_USEENTRY;
    CheckRadioButton(page, IDC_DIAL_PERMANENT, IDC_DIAL_USEENTRY, radio);
    // An unknown option shows the third button but leaves the dial controls off.
    EnableDialerControls(page, option == 2);
}

void StoreDialControls(HWND page)
{
    uint32_t option = IsDlgButtonChecked(page, IDC_DIAL_PERMANENT) == BST_CHECKED ? 0
                      : IsDlgButtonChecked(page, IDC_DIAL_DONTDIAL) == BST_CHECKED ? 1
                                                                                     : 2;
    // The dial-up module reads the option from the record, so it takes the new value at once.
    SetDialOption(option);
    // A stored entry the phone book does not list (here, or not yet) shows no choice: it is
    // kept, not erased, until the user chooses another.
    if (SendDlgItemMessageA(page, IDC_DIAL_PHONEBOOK, CB_GETCURSEL, 0, 0) != CB_ERR)
        SetDialPhoneBookEntry(PageItemText(page, IDC_DIAL_PHONEBOOK).c_str());
    SetDialUsername(PageItemText(page, IDC_DIAL_USERNAME).c_str());
    std::string password = PageItemText(page, IDC_DIAL_PASSWORD);
    SetDialPassword(password.c_str());
    // Clears this local copy of the password before its memory is released.
    WipeString(password);
}

bool OnDialOptionClicked(HWND page, int id)
{
    if (id != IDC_DIAL_PERMANENT && id != IDC_DIAL_DONTDIAL && id != IDC_DIAL_USEENTRY) return false;
    EnableDialerControls(page, id == IDC_DIAL_USEENTRY);
    return true;
}

void InitDialerPage(HWND page)
{
    SetDlgItemInt(page, IDC_DIAL_HANGUPDELAY, GetHangUpDelay(), FALSE);
    FillDialControls(page);
    CheckDlgButton(page, IDC_DIAL_HANGUPONERROR, GetHangUpOnError() ? BST_CHECKED : BST_UNCHECKED);
    // Comes last, so that the page starts unmarked whatever notifications filling the controls has
    // raised.
    MarkPageUnchanged(page);
}

bool ApplyDialerPage(HWND page)
{
    static const PageNumber numbers[] = {{IDC_DIAL_HANGUPDELAY, GetHangUpDelay, SetHangUpDelay, 0, 32000}};
    // The number goes first: when it is refused, Apply ends before any other setting is changed.
    if (!StorePageNumbers(page, numbers)) return false;
    SetHangUpOnError(IsDlgButtonChecked(page, IDC_DIAL_HANGUPONERROR) == BST_CHECKED ? 1 : 0);
    StoreDialControls(page);
    // StoreDialControls does not save by itself, so this must follow all the setters.
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}
