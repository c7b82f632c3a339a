#include "dialogs/settings/ServerPage.h"

#include <commctrl.h>

#include "connections/BandwidthLimit.h"
#include "connections/OpenSSLLoader.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "engine/Downloader.h"
#include "foundation/AsciiCase.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/settings/XmlXchg.h"
#include "foundation/xml/XmlDocument.h"

namespace {

const char kServersPath[] = "Settings\\Servers\\NNTP";

enum ChildKind { Text, Password, Check, NoControl };

struct ServerChild {
    const char* element;
    int controlId;
    const char* defaultText;
    ChildKind kind;
};

// Exchanged in this order; "Name" only when storing. The two values without a control
// are never overwritten from the page: they keep what the element holds.
const ServerChild kServerChildren[] = {
    {"Name", IDC_SERVER_ADDRESS, "", Text},
    {"Address", IDC_SERVER_ADDRESS, "", Text},
    {"Port", IDC_SERVER_PORT, "119", Text},
    {"Username", IDC_SERVER_USERNAME, "", Text},
    {"Password", IDC_SERVER_PASSWORD, "", Password},
    {"ThrottleOption", IDC_SERVER_THROTTLE, "0", Check},
    {"ThrottleValue", IDC_SERVER_THROTTLEVALUE, "56", Text},
    {"HeaderDeleteOption", IDC_SERVER_HEADERDELETE, "1", Check},
    {"HeaderMaxAge", IDC_SERVER_HEADERAGE, "180", Text},
    {"Connections", IDC_SERVER_CONNECTIONS, "1", Text},
    {"Timeout", IDC_SERVER_TIMEOUT, "60", Text},
    {"ErrorDelay", IDC_SERVER_ERRORDELAY, "10", Text},
    {"RejectDelay", IDC_SERVER_REJECTDELAY, "180", Text},
    {"RememberIP", IDC_SERVER_REMEMBERIP, "0", Check},
    {"RetryPassword", 0, "0", NoControl},
    {"ForceAuth", IDC_SERVER_FORCEAUTH, "0", Check},
    {"RequiresSSL", IDC_SERVER_REQUIRESSL, "0", Check},
    {"SPA", 0, "0", NoControl},
};

const char* const kServerLines[] = {"Init server page", "Create tooltip", "Server reset", "Setting server",
                                    "End init server page", nullptr};

const int kServerChangeButtons[] = {IDC_SERVER_THROTTLE, IDC_SERVER_REMEMBERIP, IDC_SERVER_FORCEAUTH,
                                    IDC_SERVER_HEADERDELETE, IDC_SERVER_REQUIRESSL, 0};

XmlDocument& DocOr(XmlDocument* doc)
{
    return doc ? *doc : gSettingsXml;
}

std::string AddressText(HWND page)
{
    return PageItemText(page, IDC_SERVER_ADDRESS);
}

bool IsChecked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// The positions of the "Server" elements among the section's children.
int ServerOrdinal(XmlNode* servers, int childIndex)
{
    int ordinal = 0;
    for (int i = 0; i < childIndex && i < servers->GetChildCount(); ++i) {
        XmlNode* c = servers->GetChild(i);
        if (c->GetType() == XmlNode::TypeElement && c->Name() == "Server") ++ordinal;
    }
    return ordinal;
}

XmlNode* ServerAt(XmlNode* servers, int ordinal)
{
    int n = 0;
    for (int i = 0; i < servers->GetChildCount(); ++i) {
        XmlNode* c = servers->GetChild(i);
        if (c->GetType() != XmlNode::TypeElement || c->Name() != "Server") continue;
        if (n++ == ordinal) return c;
    }
    return nullptr;
}

void FillAddressList(HWND page)
{
    XmlXchg xchg(&gSettingsXml, page, true);
    xchg.ComboList(kServersPath, "Name", IDC_SERVER_ADDRESS);
}

// Puts the current server into the Address box and loads its values.
void ShowCurrentServer(HWND page)
{
    FillAddressList(page);
    SetDlgItemTextA(page, IDC_SERVER_ADDRESS, NullToEmpty(GetNewsServer()));
    ExchangeServerXml(page, false, NullToEmpty(GetNewsServer()));
}

void ServerBeforeTooltips(HWND page)
{
    if (!GetSettingsSingleRow()) return;
    if (g_LogOn) DebugLog("%T: CPS: Forcing single line\n");
    HWND tabs = GetDlgItem(GetParent(page), IDC_SHEET_TABS);
    if (tabs) SetWindowStyleBits(tabs, TCS_MULTILINE, 0);
}

void ServerInit(HWND page, PageInitLog& log)
{
    log.Next();  // "Server reset"
    InitServerPage(page);
    SetPageSpinRange(page, IDC_SERVER_CONNECTIONS_SPIN, 1, 32);
    SetPageSpinRange(page, IDC_SERVER_TIMEOUT_SPIN, 1, 32000);
    SetPageSpinRange(page, IDC_SERVER_ERRORDELAY_SPIN, 1, 32000);
    SetPageSpinRange(page, IDC_SERVER_REJECTDELAY_SPIN, 1, 32000);
    SetPageSpinRange(page, IDC_SERVER_HEADERAGE_SPIN, 0, 32000);
    MarkPageUnchanged(page);
    for (int id : {IDC_SERVER_PORT, IDC_SERVER_USERNAME, IDC_SERVER_PASSWORD})
        SendDlgItemMessageA(page, id, EM_LIMITTEXT, 254, 0);
    log.Next();  // "Setting server"
    ShowCurrentServer(page);
}

bool ServerCommand(HWND page, int id, int code)
{
    if (id == IDC_SERVER_ADDRESS) {
        if (code == CBN_EDITCHANGE) {
            MarkPageChanged(page);
            return true;
        }
        if (code == CBN_SELENDOK) {
            HWND combo = GetDlgItem(page, IDC_SERVER_ADDRESS);
            LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                std::string name;
                GetComboItemText(combo, static_cast<int>(index), name);
                ExchangeServerXml(page, false, name);
                MarkPageChanged(page);
            }
            return true;
        }
        return false;
    }
    if (code != BN_CLICKED) return false;
    if (id == IDC_SERVER_GETSERVER) {
        OpenMakerPage("usenetlinks.php");
        return true;
    }
    if (id == IDC_SERVER_DELETE) {
        DeleteServer(page);
        return true;
    }
    return false;
}

const char* ServerTooltip(int id)
{
    switch (id) {
    case IDC_SERVER_ADDRESS: return "Internet address of your news server";
    case IDC_SERVER_PORT: return "Port number for news.  Usually this is 119";
    case IDC_SERVER_USERNAME: return "Your user name for authorization.  Usually this can be left blank";
    case IDC_SERVER_PASSWORD: return "Your password for authorization.  Usually this can be left blank";
    case IDC_SERVER_THROTTLE: return "Enable to slow downloads.";
    case IDC_SERVER_THROTTLEVALUE: return "Limit average bandwidth usage. (Example: 56)";
    case IDC_SERVER_HEADERDELETE: return "Delete old headers from cache based on date.";
    case IDC_SERVER_HEADERAGE: return "Number of days to keep headers in cache.";
    case IDC_SERVER_CONNECTIONS: return "Number of articles to download simultaneously.";
    case IDC_SERVER_TIMEOUT: return "Number of seconds to wait for a server response before failing.";
    case IDC_SERVER_ERRORDELAY: return "Number of seconds to wait after an error.";
    case IDC_SERVER_REJECTDELAY: return "Seconds to wait after the server rejects a new connection.";
    case IDC_SERVER_REMEMBERIP: return "Remember server's address after successful lookup.";
    case IDC_SERVER_FORCEAUTH: return "Send username/password immediately.";
    case IDC_SERVER_REQUIRESSL: return "Server requires an SSL connection.";
    default: return nullptr;
    }
}

} // namespace

const SettingsPage gServerPage = {"Server", IDD_PAGE_SERVER, "ServerTab.html", kServerLines, ServerBeforeTooltips,
                                  ServerInit, ApplyServerPage, ServerCommand, ServerTooltip, kServerChangeButtons,
                                  nullptr};

XmlNode* ExchangeServerXml(HWND page, bool store, const std::string& name, XmlDocument* doc, bool* saved)
{
    if (saved) *saved = true;
    std::string address = AddressText(page);
    if (store) SetNewsServer(address.c_str());
    const std::string& key = name.empty() ? address : name;
    XmlNode* server = nullptr;
    if (!key.empty()) {
        XmlNode* servers = DocOr(doc).FindOrCreate(kServersPath, "", "", true);
        if (servers) server = servers->FindOrCreate("Server", "Name", key, true);
    }
    XmlXchg xchg(server, page, !store);
    for (const ServerChild& c : kServerChildren) {
        if (c.kind == NoControl) {
            // A new element starts from the defaults; an existing one keeps its value.
            if (store && server) {
                XmlNode* child = nullptr;
                if (!server->FindChild(c.element, child)) server->SetChildText(c.element, c.defaultText);
            }
            continue;
        }
        if (!store && std::string(c.element) == "Name") continue;
        if (c.kind == Check)
            xchg.CheckBox(c.element, c.controlId, c.defaultText);
        else
            xchg.EditText(c.element, c.controlId, c.defaultText, c.kind == Password);
    }
    // A failed save keeps the list in memory; the next save tries again.
    if (store && server && !DocOr(doc).Save()) {
        ErrorLog("The server list could not be written to pellwk.xml.", "ExchangeServerXml()");
        if (saved) *saved = false;
    }
    return server;
}

uint32_t StoredNewsPort()
{
    uint64_t port = 0;
    return ParseFieldNumber(NullToEmpty(GetNewsPort()), 1, 65535, port) == FieldNumberText::Number
               ? static_cast<uint32_t>(port)
               : 119;
}

void StoreNewsPort(uint32_t port)
{
    SetNewsPort(std::to_string(port).c_str());
}

void InitServerPage(HWND page)
{
    ExchangeServerXml(page, false, "");
    MarkPageUnchanged(page);
}

void ShowSSLLibrariesMissing(HWND owner)
{
    PWMessageBox(owner,
                 "Missing DLLs libssl-3-x64.dll and libcrypto-3-x64.dll.  To use SSL, you must download and copy "
                 "these DLLs to your Pellwick program folder (the folder of pellwk.exe).",
                 "SSL DLLs Required", MB_OK);
}

bool ApplyServerPage(HWND page)
{
    // The numbers first, before anything is stored: a refused one keeps the sheet open with
    // nothing changed, and an emptied one is shown again with its stored value, so the
    // server's element below gets that value too. An emptied reject delay read as 0 would
    // retry a refusing server at once, and an emptied limit would throttle to nothing.
    const bool throttle = IsChecked(page, IDC_SERVER_THROTTLE);
    const PageNumber numbers[] = {
        {IDC_SERVER_PORT, StoredNewsPort, StoreNewsPort, 1, 65535},
        {IDC_SERVER_CONNECTIONS, GetDLConnections, SetDLConnections, 1, 32},
        {IDC_SERVER_TIMEOUT, GetServerTimeout, SetServerTimeout, 1, 32000},
        {IDC_SERVER_ERRORDELAY, GetServerDelay, SetServerDelay, 1, 32000},
        {IDC_SERVER_REJECTDELAY, GetRejectDelay, SetRejectDelay, 1, 32000},
        {IDC_SERVER_THROTTLEVALUE, GetThrottleValue, SetThrottleValue, throttle ? 1u : 0u, 10000000},
        {IDC_SERVER_HEADERAGE, GetHeaderMaxAge, SetHeaderMaxAge, 0, 32000},
    };
    if (!StorePageNumbers(page, numbers)) return false;

    bool listSaved = true;
    XmlNode* server = ExchangeServerXml(page, true, "", nullptr, &listSaved);
    MarkPageUnchanged(page);

    std::string password = PageItemText(page, IDC_SERVER_PASSWORD);
    SetNewsServer(AddressText(page).c_str());
    SetUsername(PageItemText(page, IDC_SERVER_USERNAME).c_str());
    SetPassword(password.c_str());
    WipeString(password);

    SetRememberIP(IsChecked(page, IDC_SERVER_REMEMBERIP) ? 1 : 0);
    // No control on this page: the server's own stored values hold.
    if (server) {
        SetRetryPassword(SwitchTextToInt(server->GetChildText("RetryPassword", "0")) == 1 ? 1 : 0);
        SetSPA(SwitchTextToInt(server->GetChildText("SPA", "0")) == 1 ? 1 : 0);
    }
    SetForceAuth(IsChecked(page, IDC_SERVER_FORCEAUTH) ? 1 : 0);
    if (IsChecked(page, IDC_SERVER_REQUIRESSL)) {
        SetRequiresSSL(1);
        if (!LoadSSLLibraries()) ShowSSLLibrariesMissing(page);
    } else {
        SetRequiresSSL(0);
    }
    SetHeaderDeleteOption(IsChecked(page, IDC_SERVER_HEADERDELETE) ? 1 : 0);
    SetThrottleOption(throttle ? 1 : 0);
    g_ThrottleOn = throttle;

    // The open sessions' downloaders take the new count at their next fill, not at the next
    // session.
    CDownloader::SetMaxConnections(static_cast<int>(GetDLConnections()));
    SetBandwidthLimit(GetThrottleValue());

    // The engine connects only to servers of the file's list: a server missing there would
    // be refused at the next connection, so the user hears of it and the sheet stays open
    // (Apply or OK tries again). The other values are saved all the same.
    if (!listSaved) {
        PWMessageBox(page,
                     "The server list could not be saved to pellwk.xml, so Pellwick would not find this server "
                     "when it connects. The error log has the details.",
                     "Pellwick Settings", MB_OK | MB_ICONWARNING);
        SaveConfig();
        return false;
    }
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

int NextCurrentServer(int deletedPosition, int remaining)
{
    // The server that moved into the deleted one's place, else the one before it. While
    // any server remains one of them stays current: an empty "news_server" would send the
    // next start through the first-run wizard although the list still holds accounts.
    if (remaining <= 0) return -1;
    return deletedPosition < remaining ? deletedPosition : remaining - 1;
}

void DeleteServer(HWND page)
{
    std::string name = AddressText(page);
    XmlNode* servers = gSettingsXml.FindOrCreate(kServersPath, "", "", false);
    int index = -1;
    if (!servers || name.empty() || !servers->FindChildWhere("Server", "Name", name, index)) return;
    int position = ServerOrdinal(servers, index);
    delete servers->RemoveChild(index);
    if (EqualNoCase(name.c_str(), NullToEmpty(GetNewsServer()))) {
        int remaining = ServerOrdinal(servers, servers->GetChildCount());
        XmlNode* next = ServerAt(servers, NextCurrentServer(position, remaining));
        SetNewsServer(next ? next->GetChildText("Name", "").c_str() : "");
    }
    ShowCurrentServer(page);
    ApplyServerPage(page);
}
