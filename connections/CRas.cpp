/*
 * Brings up, finds and drops dial-up lines through RAS functions bound at run time into m_Api.
 * LoadDLL or UseFunctions must fill that table first; until then the queries report nothing found.
 * Dial looks for a line that is up or under way before it starts one, and its result tells the
 * caller to go on, wait or give up. The held line is m_hRasConn, and m_Dialing marks an attempt in
 * progress across calls. Both kinds of list, connections and phone-book entries, come from
 * Enumerate.
 */
#include "connections/CRas.h"

#include "connections/AOLClient.h"
#include "connections/CEnumWindows.h"
#include "connections/NNTPLinks.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

CRas g_Ras;

namespace {

const DWORD kBufferTooSmall = 603;   // ERROR_BUFFER_TOO_SMALL
const DWORD kPortAlreadyOpen = 602;  // ERROR_PORT_ALREADY_OPEN
const DWORD kInvalidHandle = 6;      // ERROR_INVALID_HANDLE

// RAS reads dwSize of the first entry to learn the structure's layout, so it must be set before
// each call. The count must be at least 1; null means out of memory.
template <typename Entry>
Entry* NewEntries(DWORD count)
{
    Entry* entries = new (std::nothrow) Entry[count];
    if (!entries)
        return nullptr;
    memset(entries, 0, sizeof(Entry) * count);
    entries[0].dwSize = sizeof(Entry);
    return entries;
}

// Dial-up lines go to the debug log under "log" or "rlog".
bool DialLogOn()
{
    return g_LogOn || g_RLogOn;
}

} // namespace

// Releases the list and the library but makes no hang-up call.
CRas::~CRas()
{
    FreeConnections();
    Unload();
}

bool CRas::LoadDLL()
{
    if (m_Loaded)
        return true;
    m_Library = LoadLibraryA("RASAPI32.DLL");
    if (!m_Library) {
        char folder[MAX_PATH + 1] = {};
        UINT n = GetSystemDirectoryA(folder, MAX_PATH);
        // GetSystemDirectoryA returns 0 on failure and the size it needs when the buffer is too
        // small, so both cases leave no usable path. Past this test the path is not empty, which
        // back() below requires.
        if (n == 0 || n >= MAX_PATH) {
            ErrorLogLastError("GetSystemDirectory failed.", "CRas::LoadDLL()");
        } else {
            std::string path = folder;
            if (path.back() != '\\')
                path += '\\';
            path += "RASAPI32.DLL";
            m_Library = LoadLibraryA(path.c_str());
            if (!m_Library)
                ErrorLogLastError("LoadLibrary failed to load SYSTEMDIR/RASAPI32.DLL.", "CRas::LoadDLL()");
        }
    }
    if (!m_Library) {
        m_Api = {};
        m_Loaded = false;
        return false;
    }
    // Takes the function type from the member it fills, so the cast follows the declaration in
    // RasFunctions. False means the export is missing.
    auto bind = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
            reinterpret_cast<void*>(GetProcAddress(m_Library, name)));
        return pointer != nullptr;
    };
    // The single & evaluates each bind even after one has failed; && would stop at the first
    // missing name.
    bool all = bind(m_Api.Dial, "RasDialA") & bind(m_Api.EnumConnections, "RasEnumConnectionsA") &
               bind(m_Api.EnumEntries, "RasEnumEntriesA") &
               bind(m_Api.GetConnectStatus, "RasGetConnectStatusA") &
               bind(m_Api.GetErrorString, "RasGetErrorStringA") & bind(m_Api.HangUp, "RasHangUpA");
    if (!all) {
        // A library without every entry point would be called through a null pointer.
        ErrorLogPrintf("CRas::LoadDLL(): RASAPI32.DLL lacks an entry point.\n");
        Unload();
        return false;
    }
    m_Loaded = true;
    return true;
}

void CRas::UseFunctions(const RasFunctions* functions)
{
    // Drops a real library and the held handle first. m_Library then stays null, so a later Unload
    // frees nothing that belongs to the caller's table.
    Unload();
    if (functions) {
        m_Api = *functions;
        m_Loaded = true;
    }
}

void CRas::Unload()
{
    if (m_Library)
        FreeLibrary(m_Library);
    m_Library = nullptr;
    // Pointers into a freed library must not survive it, so the table is cleared with it. The held
    // handle is forgotten, not hung up.
    m_Api = {};
    m_Loaded = false;
    m_hRasConn = nullptr;
}

void CRas::SetNotifyWindow(HWND window, int part)
{
    m_StatusWindow = window;
    m_StatusPart = part;
}

void CRas::ReportStatus(const char* text)
{
    // SendMessageA returns only after the window has handled the text, so a caller may pass a
    // local buffer, as ReportError does.
    if (text && m_StatusWindow)
        SendMessageA(m_StatusWindow, WM_USER + 1, static_cast<WPARAM>(m_StatusPart),
                     reinterpret_cast<LPARAM>(text));
}

void CRas::ReportError(DWORD error)
{
    if (!m_Loaded)
        return;
    char text[256] = {};
    // Passing 255 for a zeroed buffer of 256 keeps a terminator at the end. If RAS has no text for
    // the code, nothing is logged or shown.
    if (m_Api.GetErrorString(static_cast<UINT>(error), text, 255) != 0)
        return;
    if (DialLogOn())
        DebugLog("RAS Error %d: \"%s\"\n", static_cast<int>(error), text);
    ReportStatus(text);
}

// --- enumerations -----------------------------------------------------------------------

template <typename Entry, typename Call>
DWORD CRas::Enumerate(Entry** out, Call call)
{
    *out = nullptr;
    // The first try has room for one entry. If more are needed, RAS answers 603 and leaves the
    // required size in bytes.
    DWORD capacity = 1;
    Entry* entries = NewEntries<Entry>(capacity);
    if (!entries)
        return 0;
    DWORD bytes = sizeof(Entry);
    DWORD count = 0;
    DWORD error = call(entries, &bytes, &count);
    if (error == kBufferTooSmall) {
        // The division below rounds up: with entries of 1000 bytes, a request for 2500 gives (2500
        // + 999) / 1000 = 3 entries.
        delete[] entries;
        // RAS names the bytes it needs; a whole number of entries, and a bound on it.
        capacity = (bytes + sizeof(Entry) - 1) / sizeof(Entry);
        // The upper bound also keeps the byte count computed below within a DWORD. The output
        // pointer is still null on this return.
        if (capacity == 0 || capacity > 65536)
            return 0;
        entries = NewEntries<Entry>(capacity);
        if (!entries)
            return 0;
        bytes = static_cast<DWORD>(capacity * sizeof(Entry));
        count = 0;
        error = call(entries, &bytes, &count);
    }
    // There is no third try, so a list that grew between the two calls ends here. Callers see 0
    // and a null pointer, the same as for any other failure.
    if (error != 0) {
        delete[] entries;
        return 0;
    }
    if (count > capacity)
        count = capacity;
    *out = entries;
    // A count of 0 can still come with a buffer, so callers free it whatever the count.
    return count;
}

void CRas::FreeConnections()
{
    delete[] m_Connections;
    m_Connections = nullptr;
    m_ConnectionCount = 0;
}

// Replaces m_Connections, so pointers into the earlier list are dead after this call.
// FindConnectionByName calls it too, and must not be used inside a loop over that list.
DWORD CRas::EnumConnections()
{
    FreeConnections();
    if (!m_Loaded)
        return 0;
    m_ConnectionCount = Enumerate(&m_Connections, [&](RASCONNA* e, DWORD* bytes, DWORD* count) {
        return m_Api.EnumConnections(e, bytes, count);
    });
    return m_ConnectionCount;
}

DWORD CRas::EnumEntries(RASENTRYNAMEA** entries)
{
    *entries = nullptr;
    if (!m_Loaded)
        return 0;
    return Enumerate(entries, [&](RASENTRYNAMEA* e, DWORD* bytes, DWORD* count) {
        // The first null is a reserved argument; the second selects the default phone book.
        return m_Api.EnumEntries(nullptr, nullptr, e, bytes, count);
    });
}

bool CRas::IsHandleConnected(HRASCONN handle)
{
    if (!m_Loaded || !handle)
        return false;
    RASCONNSTATUSA status = {};
    status.dwSize = sizeof(status);
    return m_Api.GetConnectStatus(handle, &status) == 0 && status.rasconnstate == RASCS_Connected;
}

bool CRas::FindAnyConnection(HRASCONN* handle)
{
    *handle = nullptr;
    if (!m_Loaded)
        return false;
    // A local list leaves m_Connections untouched, so this search may run while a caller is using
    // the member list.
    RASCONNA* list = nullptr;
    DWORD count = Enumerate(&list, [&](RASCONNA* e, DWORD* bytes, DWORD* n) {
        return m_Api.EnumConnections(e, bytes, n);
    });
    for (DWORD i = 0; i < count; ++i) {
        if (IsHandleConnected(list[i].hrasconn)) {
            *handle = list[i].hrasconn;
            break;
        }
    }
    delete[] list;
    return *handle != nullptr;
}

bool CRas::FindConnectionByName(const char* entry, HRASCONN* handle)
{
    *handle = nullptr;
    if (!entry)
        return false;
    DWORD count = EnumConnections();
    for (DWORD i = 0; i < count; ++i) {
        // Matches the name alone, case included, whatever the state of the line. Callers that need
        // a live line must check the handle afterwards.
        if (strncmp(m_Connections[i].szEntryName, entry, sizeof(m_Connections[i].szEntryName)) == 0) {
            *handle = m_Connections[i].hrasconn;
            return true;
        }
    }
    return false;
}

int CRas::CheckHandle(HRASCONN handle)
{
    if (!handle || !m_Loaded)
        return Failure;
    RASCONNSTATUSA status = {};
    status.dwSize = sizeof(status);
    DWORD error = m_Api.GetConnectStatus(handle, &status);
    // RAS no longer knows the handle, which means the line is gone. Dial cleans up after
    // Disconnected, so this must not be reported as Failure.
    if (error == kInvalidHandle)
        return Disconnected;
    if (error != 0)
        return Failure;
    if (status.rasconnstate == RASCS_Connected)
        return Connected;
    if (status.rasconnstate == RASCS_Disconnected)
        return Disconnected;
    // Neither up nor down: a line that is still authenticating, for example, ends here.
    return AlreadyDialing;
}

bool CRas::GetEntryState()
{
    // True only while a phone-book entry's line is on its way up (or going down). No
    // entries, or no entry with a line, counts as online: a computer without dial-up
    // entries would otherwise wait for ever.
    RASENTRYNAMEA* entries = nullptr;
    DWORD count = EnumEntries(&entries);
    bool waiting = false;
    for (DWORD i = 0; i < count && !waiting; ++i) {
        HRASCONN handle = nullptr;
        if (!FindConnectionByName(entries[i].szEntryName, &handle))
            continue;
        RASCONNSTATUSA status = {};
        status.dwSize = sizeof(status);
        // A status query that fails counts as waiting, and the first such entry ends the loop.
        if (m_Api.GetConnectStatus(handle, &status) != 0 || status.rasconnstate != RASCS_Connected)
            waiting = true;
    }
    delete[] entries;
    return waiting;
}

// --- dialling ---------------------------------------------------------------------------

int CRas::Dial(const char* entry, const char* user, const char* password, HWND notifyWindow,
               UINT notifyMessage)
{
    if (gSwitches.useAol || GetUseAOL()) {
        if (AOLIsSignedOn()) {
            g_DialWait(3000);
            return Connected;
        }
        // If AOLConnect returns false, control falls through to the dial option below.
        if (AOLConnect())
            return AlreadyDialing;   // the dial step looks again in ten seconds
    }
    uint32_t option = GetDialOption();
    // With option 1 the program does not dial; it only waits while a line the user started is
    // coming up.
    if (option == 1) {
        if (!m_Loaded)
            return Connected;
        return GetEntryState() ? AlreadyDialing : Connected;
    }
    if (option != 2)
        return Connected;
    if (!m_Loaded) {
        // Asked to dial with nothing to dial with: the connection attempt would fail on a
        // dead line anyway, and saying so points the user at the dial-up settings.
        ErrorLogPrintf("%T: CRas::Dial(): Dialing is set but RASAPI32.DLL is not loaded.\n");
        ReportStatus("Dial-up is not available.");
        return Failure;
    }
    // A Pending dial leaves this flag set, so repeated calls do not start a second RasDial on top
    // of the first.
    if (m_Dialing)
        return AlreadyDialing;

    // With no held handle CheckHandle gives Failure, so that case takes the else branch below and
    // searches by entry name.
    int held = CheckHandle(m_hRasConn);
    if (held == Connected)
        return Connected;
    if (held == AlreadyDialing)
        return AlreadyDialing;
    HRASCONN any = nullptr;
    if (FindAnyConnection(&any)) {
        if (DialLogOn())
            DebugLog("%T: CRas::Dial(): Adopting a connected line.\n");
        // From here the adopted line is the held one, and HangUp will act on it.
        m_hRasConn = any;
        return Connected;
    }
    if (held == Disconnected) {
        KillReestablishDlg();
        HangUp(false);
    } else {
        HRASCONN own = nullptr;
        if (FindConnectionByName(entry, &own)) {
            int r = CheckHandle(own);
            if (r == Connected)
                return Connected;
            if (r == AlreadyDialing)
                return AlreadyDialing;
            if (r == Disconnected) {
                // HangUp works on the held handle first, so storing the dead line here makes it
                // release this one instead of searching for another.
                m_hRasConn = own;
                KillReestablishDlg();
                HangUp(false);
            }
        }
    }

    RASDIALPARAMSA params = {};
    params.dwSize = sizeof(params);
    lstrcpynA(params.szEntryName, entry ? entry : "", sizeof(params.szEntryName));
    lstrcpynA(params.szUserName, user ? user : "", sizeof(params.szUserName));
    lstrcpynA(params.szPassword, password ? password : "", sizeof(params.szPassword));
    // A domain too long for RAS's field is sent as "*" rather than cut short.
    const std::string& domain = gSwitches.domain;
    // The strict comparison leaves room for the terminator: a domain exactly as long as the field
    // already counts as too long.
    if (domain.size() < sizeof(params.szDomain))
        lstrcpynA(params.szDomain, domain.c_str(), sizeof(params.szDomain));
    else
        lstrcpynA(params.szDomain, "*", sizeof(params.szDomain));
    m_hRasConn = nullptr;
    m_NotifyWindow = notifyWindow;
    m_NotifyMessage = notifyMessage;
    // Set ahead of the call, so code that runs while RasDial works already sees an attempt in
    // progress.
    m_Dialing = true;
    HRASCONN handle = nullptr;
    // The value 0xFFFFFFFF tells RAS that the next argument is a window handle. RasDial then
    // returns at once, and progress arrives there as messages.
    DWORD error = m_Api.Dial(nullptr, nullptr, &params, 0xFFFFFFFF, notifyWindow, &handle);
    // Wiped before the result is looked at, so each return below leaves no password in this
    // structure.
    SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
    m_hRasConn = handle;
    // Zero means the attempt has started, not that the line is up. m_Dialing stays true.
    if (error == 0)
        return Pending;
    // RasDial can fail and still hand back a handle, which has to be hung up or the port stays in
    // use.
    if (m_hRasConn) {
        HangUpHandle(m_hRasConn);
        m_hRasConn = nullptr;
        g_DialWait(2);
        m_Dialing = false;
        return Failure;
    }
    m_Dialing = false;
    // The port may be taken by a line that is already up. With tempFix set, such a line counts as
    // success; the loop only logs names and the handle is not held.
    if (error == kPortAlreadyOpen && gSwitches.tempFix && FindAnyConnection(&any)) {
        DWORD count = EnumConnections();
        for (DWORD i = 0; i < count; ++i)
            if (DialLogOn() && IsHandleConnected(m_Connections[i].hrasconn))
                DebugLog("%T: CRas::Dial(): Connected entry: \"%s\"\n", m_Connections[i].szEntryName);
        return Connected;
    }
    ReportError(error);
    return Failure;
}

// --- hanging up -------------------------------------------------------------------------

DWORD CRas::HangUpHandle(HRASCONN handle)
{
    if (!m_Loaded || !handle)
        return 0;
    return m_Api.HangUp(handle);
}

DWORD CRas::HangUp(bool confirm)
{
    if (gSwitches.useAol)
        AOLSignOff();
    // A result of 0 also covers having nothing to do, as here.
    if (GetDialOption() == 0 || !m_Loaded)
        return 0;
    if (m_hRasConn) {
        ReportStatus("Hanging up");
        DWORD result = confirm ? ConfirmHangUp(m_hRasConn) : m_Api.HangUp(m_hRasConn);
        if (result != 0) {
            ReportStatus("Hang up failed.");
            if (DialLogOn())
                DebugLog("CRas::HangUp(): Error hanging up: %d\n", static_cast<int>(result));
        } else {
            ReportStatus("");
        }
        m_hRasConn = nullptr;
        // RasHangUp can return before the line is fully down, so the wait comes before dialling is
        // allowed again.
        g_DialWait(1000);
        m_Dialing = false;
        return result;
    }
    HRASCONN handle = nullptr;
    // With no held line, the entry from the settings is tried first and any connected line second.
    if (!FindConnectionByName(GetDialPhoneBookEntry(), &handle) && !FindAnyConnection(&handle)) {
        m_Dialing = false;
        return 0;
    }
    if (confirm)
        ConfirmHangUp(handle);
    else
        HangUpHandle(handle);
    g_DialWait(1000);
    ReportStatus("");
    m_Dialing = false;
    return 0;
}

DWORD CRas::ConfirmHangUp(HRASCONN handle)
{
    DWORD result = 0;
    int seconds = static_cast<int>(GetHangUpDelay());
    // A delay of 0 or less skips the dialog. The result stays 0 when the user keeps the line, so 0
    // alone does not prove that it was hung up.
    if (seconds <= 0 || RunHangUpDialog(g_hMainWnd, seconds) == IDOK)
        result = HangUpHandle(handle);
    m_Dialing = false;
    return result;
}

bool CRas::HangUpIfDialing()
{
    if (!m_hRasConn || !m_Dialing || !m_Loaded)
        return false;
    RASCONNSTATUSA status = {};
    status.dwSize = sizeof(status);
    if (m_Api.GetConnectStatus(m_hRasConn, &status) != 0)
        return false;
    // In ras.h the states on the way up are numbered below RASCS_Connected and RASCS_Disconnected
    // above it, so this hangs up only a line still being set up.
    if (status.rasconnstate < RASCS_Connected) {
        HangUp(false);
        return true;
    }
    return false;
}

bool CRas::KillReestablishDlg()
{
    // "#32770" is the window class of Windows dialogs; class and title must both match.
    HWND dialog = FindWindowA("#32770", "Reestablish Connection");
    if (!dialog)
        return false;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    g_DialWait(2);
    return true;
}

void CRas::FillPhoneBookCombo(HWND dialog, int control)
{
    // Emptied first, so filling the box a second time does not repeat the entries.
    SendDlgItemMessageA(dialog, control, CB_RESETCONTENT, 0, 0);
    RASENTRYNAMEA* entries = nullptr;
    DWORD count = EnumEntries(&entries);
    for (DWORD i = 0; i < count; ++i)
        SendDlgItemMessageA(dialog, control, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(entries[i].szEntryName));
    // Selects by text because a sorted box may not keep the first entry at index 0; -1 searches
    // from the top.
    if (count > 0)
        SendDlgItemMessageA(dialog, control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(entries[0].szEntryName));
    delete[] entries;
}
