/*
 * Shows the setup wizard as a five-page property sheet and stores the user's entries when Finish
 * is pressed. The connection page leads to the trial choice, which branches either to the news
 * server page or through the terms to the account page. Run hands each page the same CNewWizard
 * through lParam, and the page procedures fetch it from the window's user data. Both last pages
 * save the connection page through its kept window handle along with their own entries. The trial
 * branch also adds the server to the XML list and opens the sign-up page.
 */
#include "dialogs/wizard/NewWizard.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>
#include <map>

#include "connections/OpenSSLLoader.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/DialerPage.h"
#include "dialogs/settings/ServerPage.h"
#include "dialogs/settings/SettingsSheet.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlDocument.h"

namespace {

// None of these needs escaping in a URL query, where the trial user name ends up.
const char kAllowedCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_-.";
const char kBadCharacters[] = "Only letters, digits, underscores, dashes and dots allowed.";

const char kTermsOfService[] =
    "Pellwick Trial News Service - Terms Of Service\r\n\r\n"
    "1. The trial account is for your personal use only. Do not share your user name or password.\r\n\r\n"
    "2. The trial lasts for the period shown on the sign-up page and ends by itself; nothing is charged "
    "unless you choose to subscribe.\r\n\r\n"
    "3. Do not post spam, malware or material that you have no right to distribute. Accounts used this "
    "way are closed without notice.\r\n\r\n"
    "4. The service is provided as it is, subject to availability, without any warranty.\r\n\r\n"
    "5. Your user name and e-mail address are used only to run your account.";

// An element's name and its value, kept as text because that is how the XML holds it.
struct ServerDefault {
    const char* element;
    const char* value;
};

// What every new server of the list starts with.
const ServerDefault kServerDefaults[] = {
    {"Port", "119"},       {"ThrottleOption", "0"}, {"ThrottleValue", "56"},       {"Connections", "1"},
    {"Timeout", "60"},     {"ErrorDelay", "10"},    {"RejectDelay", "180"},        {"RememberIP", "0"},
    {"RetryPassword", "0"}, {"ForceAuth", "0"},     {"HeaderDeleteOption", "1"},   {"HeaderMaxAge", "180"},
    {"SPA", "0"},          {"RequiresSSL", "0"},
};

// An element outside the table, such as "Username" or "Name", gives an empty text, so
// LoadServerFromXml can ask for any element in the same way.
const char* DefaultOf(const char* element)
{
    for (const ServerDefault& d : kServerDefaults)
        if (std::strcmp(d.element, element) == 0) return d.value;
    return "";
}

// An empty text passes, since it holds no character to refuse. CheckTrialAccount catches it by its
// length.
bool OnlyAllowed(const std::string& text)
{
    return text.find_first_not_of(kAllowedCharacters) == std::string::npos;
}

CNewWizard* WizardOf(HWND page)
{
    return reinterpret_cast<CNewWizard*>(GetWindowLongPtrA(page, DWLP_USER));
}

// Keeps the wizard object in the page's user data from the page's creation; null before.
CNewWizard* TakeWizard(HWND page, UINT msg, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        // For a property sheet page, the lParam of WM_INITDIALOG is the page's PROPSHEETPAGE, and
        // that structure's own lParam is the wizard pointer set in Run.
        const PROPSHEETPAGEA* sp = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        SetWindowLongPtrA(page, DWLP_USER, sp->lParam);
    }
    return WizardOf(page);
}

// The parent of a page is the sheet, which owns the Back, Next and Finish buttons.
void SetButtons(HWND page, DWORD buttons)
{
    PropSheet_SetWizButtons(GetParent(page), buttons);
}

// A dialog procedure cannot return a notification's result directly. The sheet reads it from this
// slot, and only when the procedure then returns TRUE.
void SetResult(HWND page, LONG_PTR result)
{
    SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
}

bool Checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void OpenTutorial()
{
    OpenMakerPage("tutorial.php", {{"a", "pwsettingup"}});
}

void AddTips(CPWToolTip& tips, HWND page, const std::map<int, const char*>& texts)
{
    // Without a tooltip window the page still works, only without its tips.
    if (!tips.Create(page, 0)) return;
    for (const auto& t : texts) tips.AddTool(t.first, t.second);
}

} // namespace

// The first failed test decides, the user name before the password and the characters before the
// length. "joe smith" fails on its space, an empty name passes the character test and fails on its
// length, and a good name with password "abcd" gives kTrialPasswordLength, 4 being below 5.
TrialAccountCheck CheckTrialAccount(const std::string& user, const std::string& password, const char** text,
                                    const char** caption)
{
    TrialAccountCheck result = kTrialOK;
    if (!OnlyAllowed(user))
        result = kTrialUserCharacters;
    else if (user.empty() || user.size() > 15)
        result = kTrialUserLength;
    else if (!OnlyAllowed(password))
        result = kTrialPasswordCharacters;
    else if (password.size() < 5 || password.size() > 15)
        result = kTrialPasswordLength;
    const char* t = nullptr;
    const char* c = nullptr;
    switch (result) {
    case kTrialUserCharacters: t = kBadCharacters; c = "Invalid Username"; break;
    case kTrialUserLength: t = "Username must be between 1 and 15 characters."; c = "Invalid Username"; break;
    case kTrialPasswordCharacters: t = kBadCharacters; c = "Invalid Password"; break;
    case kTrialPasswordLength: t = "Password must be between 5 and 15 characters."; c = "Invalid Password"; break;
    case kTrialOK: break;
    }
    // Either pointer may be null. On success both texts are set to null; otherwise they are string
    // literals that the caller must not free.
    if (text) *text = t;
    if (caption) *caption = c;
    return result;
}

std::string TrialSignUpAddress(const std::string& user)
{
    // The password stays out of the address: addresses end up in browser histories and
    // server logs. The sign-up page asks for it itself.
    return MakerPageAddress("server2.php",
                            {{"item_number", "1009"}, {"os0", user}, {"ref2", "1"}, {"verify", GetServiceEndpoints().verifyCode}});
}

// Sets each listed element, whatever it held before, so values of a particular server have to be
// written after this call.
void WriteServerDefaultsXml(XmlNode* server)
{
    if (!server) return;
    for (const ServerDefault& d : kServerDefaults) server->SetChildText(d.element, d.value);
}

// Makes one server of the list the current one by passing its elements to the configuration's
// setters. A missing element counts as its default, so an entry with gaps leaves nothing over from
// the server used before.
void LoadServerFromXml(XmlNode* server)
{
    if (!server) return;
    auto text = [server](const char* element) { return server->GetChildText(element, DefaultOf(element)); };
    auto number = [&text](const char* element) {
        // The setters take unsigned values, where -1 would become 4294967295, so a negative number
        // is taken as 0.
        int value = SwitchTextToInt(text(element));
        return static_cast<uint32_t>(value < 0 ? 0 : value);
    };
    // The file holds the password in protected form. The plain copy lives only until the setter
    // has it and is then wiped.
    std::string password = UnprotectPassword(server->GetChildText("Password", "").c_str());
    SetPassword(password.c_str());
    WipeString(password);
    SetUsername(text("Username").c_str());
    SetNewsServer(text("Name").c_str());
    SetNewsPort(text("Port").c_str());
    SetThrottleOption(number("ThrottleOption"));
    SetThrottleValue(number("ThrottleValue"));
    SetDLConnections(number("Connections"));
    SetServerTimeout(number("Timeout"));
    SetServerDelay(number("ErrorDelay"));
    SetRejectDelay(number("RejectDelay"));
    SetRememberIP(number("RememberIP"));
    SetRetryPassword(number("RetryPassword"));
    SetForceAuth(number("ForceAuth"));
    SetRequiresSSL(number("RequiresSSL"));
    SetSPA(number("SPA"));
    SetHeaderDeleteOption(number("HeaderDeleteOption"));
    SetHeaderMaxAge(number("HeaderMaxAge"));
}

XmlNode* AddTrialServerXml(const std::string& serverName, const std::string& username, const std::string& password,
                           XmlDocument* doc)
{
    // Without a document of the caller's, the program's shared settings document is used and
    // saved.
    XmlDocument& d = doc ? *doc : gSettingsXml;
    XmlNode* servers = d.FindOrCreate("Settings\\Servers\\NNTP", "", "", true);
    // Looked up by name, so signing up again for the same server reuses its entry, which then
    // starts again from the defaults.
    XmlNode* server = servers ? servers->FindOrCreate("Server", "Name", serverName, true) : nullptr;
    if (!server) return nullptr;
    WriteServerDefaultsXml(server);
    // Protected before it goes into the tree, so the plain password does not reach the saved file.
    server->SetChildText("Password", ProtectPassword(password.c_str()));
    server->SetChildText("RequiresSSL", "0");
    server->SetChildText("Username", username);
    server->SetChildText("Name", serverName);
    server->SetChildText("Address", serverName);
    // A failed save is only logged. The entry stays in memory and is still loaded below, so the
    // server can be used in this session.
    if (!d.Save()) ErrorLog("The server list could not be written to pellwk.xml.", "AddTrialServerXml()");
    // Reads the new entry back the way any listed server is read, so the current settings and the
    // list entry agree.
    LoadServerFromXml(server);
    return server;
}

CNewWizard::~CNewWizard()
{
    // Holds the plain password from the account page, so it is wiped before its memory is
    // released.
    WipeString(m_TrialPassword);
}

void CNewWizard::EnableWizardDialControls(HWND page, bool enable)
{
    EnableDialerControls(page, enable);
}

void CNewWizard::InitConnectionPage(HWND page)
{
    FillDialControls(page);
}

void CNewWizard::SaveConnectionPage(HWND page)
{
    // The handle is set when the connection page is created and is null until then.
    if (!page) return;
    // Reads the page's controls while another page is showing. This works because the sheet keeps
    // the pages it has created until it closes.
    StoreDialControls(page);
    SaveConfig();
}

void CNewWizard::InitNewsServerPage(HWND page)
{
    SetDlgItemTextA(page, IDC_SERVER_ADDRESS, NullToEmpty(GetNewsServer()));
    SetDlgItemTextA(page, IDC_SERVER_PORT, NullToEmpty(GetNewsPort()));
    SetDlgItemTextA(page, IDC_SERVER_USERNAME, NullToEmpty(GetUsername()));
    SetDlgItemTextA(page, IDC_SERVER_PASSWORD, NullToEmpty(GetPassword()));
    CheckDlgButton(page, IDC_SERVER_REQUIRESSL, GetRequiresSSL() ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {IDC_SERVER_PORT, IDC_SERVER_USERNAME, IDC_SERVER_PASSWORD})
        SendDlgItemMessageA(page, id, EM_LIMITTEXT, 254, 0);
}

// Has to run before SaveNewsServerPage, which takes the port from the box as text without checking
// it. Numbers outside 1 to 65535, such as 0 or 70000, give false.
bool CNewWizard::ReadNewsServerPort(HWND page)
{
    uint32_t port = StoredNewsPort();
    if (!ReadNumberField(page, IDC_SERVER_PORT, 1u, 65535u, port)) return false;
    // Writes the accepted number back, so that a box left empty holds the stored port when the
    // page is saved.
    SetDlgItemInt(page, IDC_SERVER_PORT, port, FALSE);
    return true;
}

void CNewWizard::SaveNewsServerPage(HWND page)
{
    SetNewsServer(PageItemText(page, IDC_SERVER_ADDRESS).c_str());
    SetNewsPort(PageItemText(page, IDC_SERVER_PORT).c_str());
    SetUsername(PageItemText(page, IDC_SERVER_USERNAME).c_str());
    // Held in a variable rather than passed on directly, so that the plain text can be wiped
    // afterwards.
    std::string password = PageItemText(page, IDC_SERVER_PASSWORD);
    SetPassword(password.c_str());
    WipeString(password);
    // "SPA" has no box on this page: what is stored stays.
    if (Checked(page, IDC_SERVER_REQUIRESSL)) {
        SetRequiresSSL(1);
        // Missing libraries are only reported. The SSL setting is stored all the same and takes
        // effect once they are there.
        if (!LoadSSLLibraries()) ShowSSLLibrariesMissing(page);
    } else {
        SetRequiresSSL(0);
    }
    SaveConfig();
}

// Checks the entries first and returns false before any setting is changed. After that it stores
// the account as the current server, adds it to the server list and sends the user to the sign-up
// page.
bool CNewWizard::CreateTrialAccount(HWND page)
{
    m_TrialUsername = PageItemText(page, IDC_WIZ_TRIAL_USERNAME);
    // Finish can be pressed again after a refusal. The earlier password is wiped first, because
    // assigning a new one need not clear the old characters.
    WipeString(m_TrialPassword);
    m_TrialPassword = PageItemText(page, IDC_WIZ_TRIAL_PASSWORD);
    const char* text = nullptr;
    const char* caption = nullptr;
    if (CheckTrialAccount(m_TrialUsername, m_TrialPassword, &text, &caption) != kTrialOK) {
        PWMessageBox(page, text, caption, MB_OK | MB_ICONERROR);
        return false;
    }
    ServiceEndpoints service = GetServiceEndpoints();
    // The server's user name is the full mail form: "joe" becomes "joe@" followed by the trial
    // domain. The sign-up address below gets the bare "joe".
    std::string account = m_TrialUsername + "@" + service.trialMailDomain;
    SetUsername(account.c_str());
    SetPassword(m_TrialPassword.c_str());
    // This and the setters that follow replace what an earlier server may have left, so the trial
    // starts on port 119 without SSL, with one connection and the throttle option at 0.
    SetSPA(0);
    SetNewsServer(service.trialNewsHost.c_str());
    SetNewsPort("119");
    SetRequiresSSL(0);
    SetDLConnections(1);
    SetThrottleOption(0);
    SaveConfig();
    AddTrialServerXml(NullToEmpty(GetNewsServer()), account, m_TrialPassword);
    // Comes last, when the account is already stored. The result is not tested, so a browser that
    // fails to open does not undo the setup.
    OpenWithShell(TrialSignUpAddress(m_TrialUsername).c_str());
    return true;
}

// Blocks until the wizard is closed and returns PropertySheetA's result. The rows and pages can
// therefore be locals, as the sheet is done with them by then.
INT_PTR CNewWizard::Run()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    struct PageRow {
        int id;
        DLGPROC proc;
        const char* title;
        const char* subtitle;
    };
    // The order here is not the path the user takes: the news server page is second, but the
    // connection page goes on to the free trial. The page procedures name their targets by dialog
    // id, and only the start page depends on the position.
    const PageRow rows[] = {
        {IDD_WIZ_CONNECTION, ConnectionTypePageProc, "Internet Connection Type", nullptr},
        {IDD_WIZ_NEWSSERVER, NewsServerPageProc, "News Server", nullptr},
        {IDD_WIZ_FREETRIAL, FreeTrialPageProc, "Free Trial", "Free trial."},
        {IDD_WIZ_TERMS, TermsPageProc, "Terms Of Service", "You must agree to the Terms Of Service to sign up."},
        {IDD_WIZ_CREATEACCOUNT, CreateAccountPageProc, "Create Account", "Choose a username and password."},
    };
    PROPSHEETPAGEA pages[sizeof rows / sizeof rows[0]] = {};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        PROPSHEETPAGEA& p = pages[i];
        p.dwSize = sizeof p;
        // The subtitle flag is set only for rows that have one, so the sheet does not look for a
        // text where the pointer is null.
        p.dwFlags = PSP_USEHEADERTITLE | (rows[i].subtitle ? PSP_USEHEADERSUBTITLE : 0);
        p.hInstance = instance;
        p.pszTemplate = MAKEINTRESOURCEA(rows[i].id);
        p.pfnDlgProc = rows[i].proc;
        p.pszHeaderTitle = rows[i].title;
        p.pszHeaderSubTitle = rows[i].subtitle;
        // TakeWizard picks this pointer up when the page is created. The wizard object must
        // therefore outlive the sheet.
        p.lParam = reinterpret_cast<LPARAM>(this);
    }
    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    // PSH_PROPSHEETPAGE makes ppsp an array of page structures instead of page handles. The
    // watermark and the header are given as resource ids, since no flag declares them to be bitmap
    // handles.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97 | PSH_WATERMARK | PSH_HEADER;
    sheet.hwndParent = nullptr;
    sheet.hInstance = instance;
    sheet.pszbmWatermark = MAKEINTRESOURCEA(IDB_WIZ_WATERMARK);
    sheet.pszbmHeader = MAKEINTRESOURCEA(IDB_WIZ_HEADER);
    sheet.nPages = sizeof rows / sizeof rows[0];
    sheet.nStartPage = 0;
    sheet.ppsp = pages;
    return PropertySheetA(&sheet);
}

INT_PTR CALLBACK CNewWizard::ConnectionTypePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CNewWizard* w = TakeWizard(page, msg, lParam);
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when the page does not know its
    // wizard yet. They are left to the default handling.
    if (!w) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        // Kept for the Finish button of the last pages, which save this page's controls from
        // there.
        w->m_hConnectionPage = page;
        AddTips(w->m_ConnectionTips, page,
                {{IDC_DIAL_PERMANENT, "DSL, cable modem, T1, etc..."},
                 {IDC_DIAL_DONTDIAL, "Don't dial."},
                 {IDC_DIAL_USEENTRY, "A dial-up modem."},
                 {IDC_DIAL_PHONEBOOK, "Choose an ISP to dial up."},
                 {IDC_DIAL_USERNAME, "Username needed to connect to the internet."},
                 {IDC_DIAL_PASSWORD, "Password needed to connect to the internet."},
                 {IDC_WIZ_WATCH, "Watch a flash demo."}});
        w->InitConnectionPage(page);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == IDC_WIZ_WATCH) {
            OpenTutorial();
            return TRUE;
        }
        // The remaining clicks belong to the dialling controls, which the handler shared with the
        // settings page takes care of.
        return OnDialOptionClicked(page, LOWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY:
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        // Only Next is offered, as this is the first page. The result 0 accepts the activation.
        case PSN_SETACTIVE: SetButtons(page, PSWIZB_NEXT); SetResult(page, 0); return TRUE;
        // A dialog id as the result jumps to that page. With 0 the sheet would go to the next row
        // of Run's table, the news server page.
        case PSN_WIZNEXT: SetResult(page, IDD_WIZ_FREETRIAL); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CNewWizard::FreeTrialPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    CNewWizard* w = TakeWizard(page, msg, lParam);
    if (!w) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        // Clears all buttons in the id range from the first to the second argument and checks the
        // third, so the wizard starts with no trial chosen.
        CheckRadioButton(page, IDC_WIZ_NOTRIAL, IDC_WIZ_TRIAL, IDC_WIZ_NOTRIAL);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT); SetResult(page, 0); return TRUE;
        case PSN_WIZNEXT:
            // The branch of the wizard: a trial goes on to the terms and the account page,
            // anything else to the user's own news server.
            SetResult(page, Checked(page, IDC_WIZ_TRIAL) ? IDD_WIZ_TERMS : IDD_WIZ_NEWSSERVER);
            return TRUE;
        case PSN_WIZBACK: SetResult(page, IDD_WIZ_CONNECTION); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CNewWizard::NewsServerPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CNewWizard* w = TakeWizard(page, msg, lParam);
    if (!w) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        w->m_hNewsServerPage = page;
        AddTips(w->m_NewsServerTips, page,
                {{IDC_SERVER_ADDRESS, "News server address."},
                 {IDC_SERVER_PORT, "Server port.  Usually 119."},
                 {IDC_SERVER_USERNAME, "Username for server account, if necessary."},
                 {IDC_SERVER_PASSWORD, "Password for server account, if necessary."},
                 {IDC_SERVER_REQUIRESSL, "Server requires SSL connection."},
                 {IDC_SERVER_GETSERVER, "Need a better server?  Click here."},
                 {IDC_WIZ_WATCH, "Watch a flash demo."}});
        w->InitNewsServerPage(page);
        return TRUE;
    case WM_COMMAND:
        // Edit boxes send WM_COMMAND too, for example on each change of their text; only button
        // clicks matter here.
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == IDC_SERVER_GETSERVER) {
            OpenMakerPage("usenetlinks.php");
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_WIZ_WATCH) {
            OpenTutorial();
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: SetButtons(page, PSWIZB_BACK | PSWIZB_FINISH); SetResult(page, 0); return TRUE;
        // Named outright, because the row before this one in Run's table is the connection page
        // and not the page the user came from.
        case PSN_WIZBACK: SetResult(page, IDD_WIZ_FREETRIAL); return TRUE;
        case PSN_WIZFINISH:
            // Without an address nothing could connect, and the wizard would only come back at
            // the next start: the user stays on the page to fill it in (or cancels).
            if (PageItemText(page, IDC_SERVER_ADDRESS).find_first_not_of(" \t") == std::string::npos) {
                PWMessageBox(page, "Please enter the address of your news server.", "News Server",
                             MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(page, IDC_SERVER_ADDRESS));
                // A nonzero answer to PSN_WIZFINISH keeps the wizard open.
                SetResult(page, TRUE);
                return TRUE;
            }
            // An emptied port keeps the stored one; one that is no port keeps the user here.
            if (!w->ReadNewsServerPort(page)) {
                SetResult(page, TRUE);
                return TRUE;
            }
            // Both pages are saved only after the address and the port have passed, so a refused
            // Finish stores nothing from either.
            w->SaveConnectionPage(w->m_hConnectionPage);
            w->SaveNewsServerPage(page);
            SetResult(page, FALSE);
            return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CNewWizard::TermsPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    CNewWizard* w = TakeWizard(page, msg, lParam);
    if (!w) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextA(page, IDC_WIZ_TERMS_TEXT, kTermsOfService);
        return TRUE;
    case WM_NOTIFY:
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
            SetButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
            // Posted rather than sent, so that it is handled after the sheet has set the focus
            // itself. TRUE says that wParam is a window handle, not a direction.
            PostMessageA(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_WIZ_AGREE)), TRUE);
            SetResult(page, 0);
            return TRUE;
        case PSN_WIZNEXT:
            if (Checked(page, IDC_WIZ_AGREE)) {
                SetResult(page, IDD_WIZ_CREATEACCOUNT);
            } else {
                PWMessageBox(page, "You must agree to the Terms of Service in order to create a free trial account.",
                             "TOS", MB_OK | MB_ICONINFORMATION);
                // The value -1 keeps the sheet on this page, whereas 0 would let it move on to the
                // account page without consent.
                SetResult(page, -1);
            }
            return TRUE;
        case PSN_WIZBACK: SetResult(page, IDD_WIZ_FREETRIAL); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CNewWizard::CreateAccountPageProc(HWND page, UINT msg, WPARAM, LPARAM lParam)
{
    CNewWizard* w = TakeWizard(page, msg, lParam);
    if (!w) return FALSE;
    switch (msg) {
    case WM_INITDIALOG: {
        w->m_hAccountPage = page;
        AddTips(w->m_AccountTips, page,
                {{IDC_WIZ_TRIAL_USERNAME, "Username for free trial account."},
                 {IDC_WIZ_TRIAL_PASSWORD, "Password for free trial account."}});
        // Shown beside the name box, so the user types only the part before the "@";
        // CreateTrialAccount joins the two in the same way.
        std::string domain = "@" + GetServiceEndpoints().trialMailDomain;
        SetDlgItemTextA(page, IDC_WIZ_TRIAL_DOMAIN, domain.c_str());
        return TRUE;
    }
    case WM_NOTIFY:
        switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: SetButtons(page, PSWIZB_BACK | PSWIZB_FINISH); SetResult(page, 0); return TRUE;
        case PSN_WIZBACK: SetResult(page, IDD_WIZ_TERMS); return TRUE;
        case PSN_WIZFINISH:
            // Saved before the account is checked, so the connection settings are stored even if
            // the name or password is then refused. Another Finish simply stores them again.
            w->SaveConnectionPage(w->m_hConnectionPage);
            // Nonzero keeps the wizard open on this page.
            SetResult(page, w->CreateTrialAccount(page) ? FALSE : TRUE);
            return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}
