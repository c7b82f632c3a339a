#pragma once
// What the news connections need of the layers above them, published by those layers:
// the session window that hears about logons and greetings, the main window, the last
// mouse movement over a session, the engine's server list and the web version check.
// Each is empty until its owner sets it, and the connections then skip what it serves.
#include <windows.h>

#include <string>

// Messages a connection sends (SendMessage, wParam 0, lParam 0) to g_hSessionWnd.
#define PW_SESSION_AUTHFAILED (WM_APP + 0x200)
#define PW_SESSION_DYNMAXUP (WM_APP + 0x202)
#define PW_SESSION_DYNMAXDOWN (WM_APP + 0x203)
#define PW_SESSION_QNEXT (WM_APP + 0x204)

// The search-session window initialised last, or null: only for connections that were
// given no session page of their own (CPWNNTP::SetSessionWindow).
extern HWND g_hSessionWnd;
// The main window, or null.
extern HWND g_hMainWnd;
// Set by the session windows on mouse movement while "GUIThrottle" is on; zero when never.
extern FILETIME g_LastMouseMove;

// Per-server values of the engine's server list, looked up by the host name a
// connection uses. Implemented by the engine's server manager; may be called from the
// GUI thread while the worker thread reloads the list.
class NNTPServerLookup {
public:
    virtual ~NNTPServerLookup() = default;
    virtual int GetServerInt(const char* server, const char* key, int def) = 0;
    virtual std::string GetServerString(const char* server, const char* key, const char* def) = 0;
    // Whether the list has the server: the values above are its own, not the defaults
    // (a "RequiresSSL" of 0 for a server nobody knows would let it be reached in clear).
    // The engine's list answers for itself; a stand-in that serves every host keeps this.
    virtual bool IsKnownServer(const char*) { return true; }
};
// Published by the engine while it exists; null while there is no engine.
extern NNTPServerLookup* g_NNTPServerLookup;

// The web version check a connection starts after each successful connect (window,
// message, forced); null until the update check is wired in.
using WebVersionCheckFn = void (*)(HWND window, UINT message, BOOL forced);
extern WebVersionCheckFn g_WebVersionCheck;

// Shows the wait cursor (true) and takes it away again (false) around a read of the header
// cache; the main window sets it, and nothing is shown while it is null.
using WaitCursorFn = void (*)(bool show);
extern WaitCursorFn g_WaitCursor;

// Sends a session message when a session window exists.
void SendSessionMessage(UINT message);
