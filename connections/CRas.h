#pragma once
// The dial-up line: dialling a phone-book entry of the Remote Access Service, waiting for
// a line the user dials, adopting a connection that is already up, and hanging up (after
// a countdown the user may stop). RASAPI32.DLL is loaded at run time, so the program runs
// without it on a permanent connection. GUI thread only: dial progress arrives as window
// messages to the notify window.
#include <windows.h>
#include <ras.h>

#include <cstdint>

// The six entry points the dialler uses. LoadDLL binds them from the library; tests put
// their own in with CRas::UseFunctions.
struct RasFunctions {
    DWORD (WINAPI* Dial)(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID, LPHRASCONN);
    DWORD (WINAPI* EnumConnections)(LPRASCONNA, LPDWORD, LPDWORD);
    DWORD (WINAPI* EnumEntries)(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD);
    DWORD (WINAPI* GetConnectStatus)(HRASCONN, LPRASCONNSTATUSA);
    DWORD (WINAPI* GetErrorString)(UINT, LPSTR, DWORD);
    DWORD (WINAPI* HangUp)(HRASCONN);
};

// The hang-up countdown dialog and its text control.
enum { IDD_HANGUP = 176, IDC_HANGUP_TEXT = 1210 };

class CRas {
public:
    // Results of Dial and CheckHandle.
    enum { Connected = 0, Pending = 1, AlreadyDialing = 2, Disconnected = 3, Failure = 4 };

    CRas() = default;
    virtual ~CRas();
    CRas(const CRas&) = delete;
    CRas& operator=(const CRas&) = delete;

    bool LoadDLL();
    bool IsLoaded() const { return m_Loaded; }
    // Uses the given entry points as if the library were loaded (null: unloaded).
    void UseFunctions(const RasFunctions* functions);
    void Unload();

    void SetNotifyWindow(HWND window, int part);
    void ReportStatus(const char* text);
    void ReportError(DWORD error);

    int Dial(const char* entry, const char* user, const char* password, HWND notifyWindow,
             UINT notifyMessage);
    DWORD HangUp(bool confirm);
    bool HangUpIfDialing();
    // Hangs the handle up at once ("HangUpDelay" 0) or when the countdown dialog ends with
    // "Hang Up Now" or at zero; "Stay Connected" leaves it up. The RAS error of the hang-up.
    DWORD ConfirmHangUp(HRASCONN handle);
    DWORD HangUpHandle(HRASCONN handle);
    int CheckHandle(HRASCONN handle);
    bool IsHandleConnected(HRASCONN handle);
    bool FindAnyConnection(HRASCONN* handle);
    bool FindConnectionByName(const char* entry, HRASCONN* handle);
    DWORD EnumConnections();
    // The caller frees the array with delete[].
    DWORD EnumEntries(RASENTRYNAMEA** entries);
    bool GetEntryState();
    void FillPhoneBookCombo(HWND dialog, int control);
    bool KillReestablishDlg();

    bool IsDialing() const { return m_Dialing; }
    void SetDialing(bool on) { m_Dialing = on; }
    HRASCONN GetHeldConnection() const { return m_hRasConn; }

private:
    // One enumeration of entries of the given size, retried once with the size RAS asks
    // for; the count is never more than the buffer holds.
    template <typename Entry, typename Call>
    DWORD Enumerate(Entry** out, Call call);
    void FreeConnections();

    HRASCONN m_hRasConn = nullptr;
    RASCONNA* m_Connections = nullptr;
    DWORD m_ConnectionCount = 0;
    UINT m_NotifyMessage = 0;
    HWND m_NotifyWindow = nullptr;

    HMODULE m_Library = nullptr;
    RasFunctions m_Api = {};
    bool m_Loaded = false;
    bool m_Dialing = false;
    HWND m_StatusWindow = nullptr;
    int m_StatusPart = 0;
};

extern CRas g_Ras;

// Runs the hang-up countdown dialog modally (owner may be null): IDOK for "Hang Up Now"
// or the countdown reaching 0, IDCANCEL for "Stay Connected".
INT_PTR RunHangUpDialog(HWND owner, int seconds);
