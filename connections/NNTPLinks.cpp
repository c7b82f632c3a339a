/*
 * Holds the hooks that other layers fill in, and delivers session messages synchronously: the
 * sender waits for the window.
 */
#include "connections/NNTPLinks.h"

#include "connections/CPWNNTP.h"

HWND g_hSessionWnd = nullptr;
HWND g_hMainWnd = nullptr;
FILETIME g_LastMouseMove = {0, 0};
NNTPServerLookup* g_NNTPServerLookup = nullptr;
WebVersionCheckFn g_WebVersionCheck = nullptr;
WaitCursorFn g_WaitCursor = nullptr;

void SendSessionMessage(UINT message)
{
    if (g_hSessionWnd)
        SendMessageA(g_hSessionWnd, message, 0, 0);
}

void CPWNNTP::SendSessionMessage(UINT message)
{
    // A connection with its own window setting does not fall back to the shared window.
    HWND target = m_OwnSessionWindow ? m_hSessionWnd : g_hSessionWnd;
    if (target && IsWindow(target))
        SendMessageA(target, message, 0, 0);
}
