/*
 * Runs the status bar, its button and the tray icon through shared window handles. CreateStatusBar
 * has to come first: LayoutStatusBar and ShowMenuHelp return at once while g_hStatusBar is null. A
 * click on the button travels from the status bar's replaced window procedure to the bar's parent.
 * A mouse message from the tray icon enters through OnTrayNotify, which sends PW_WAKEUP or opens
 * ShowTrayMenu, and the choice made there runs the program's ordinary stop, go, sleep and close
 * paths.
 */
#include "app/MainChrome.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "app/AppGlobals.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/SearchSession.h"
#include "app/SubsystemDialogs.h"
#include "app/res/ChromeIds.h"
#include "app/res/resource.h"
#include "connections/CRas.h"

// Doubles as the guard against a second menu: ShowTrayMenu returns at once while it is set.
HMENU g_hTrayMenu = nullptr;
TrayMenuChooser g_TrayMenuChooser = nullptr;

namespace {

// The procedure the status bar had before it was subclassed; every message but WM_COMMAND still
// goes to it, or the bar would not draw or answer SB_ messages.
WNDPROC gStatusBarProc = nullptr;

LRESULT CALLBACK StatusBarSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The news button is the status bar's child: its clicks go on to the main window.
    if (msg == WM_COMMAND)
        return SendMessageA(GetParent(window), WM_COMMAND, wParam, lParam);
    // CallWindowProcA is required here, because the value SetWindowLongPtrA returned may be a
    // special handle and not a callable address.
    return CallWindowProcA(gStatusBarProc, window, msg, wParam, lParam);
}

void CopyTip(char* target, size_t size, const char* text)
{
    // The shell takes at most 127 characters; a longer tip is cut.
    std::strncpy(target, text ? text : "", size - 1);
    // strncpy adds no terminator when the text fills its limit: in a 128-byte field it copies 127
    // characters and this line sets byte 127.
    target[size - 1] = '\0';
}

} // namespace

void CreateStatusBar(HWND mainWnd)
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(mainWnd, GWLP_HINSTANCE));
    g_hStatusBar = CreateWindowExA(WS_EX_CLIENTEDGE, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, mainWnd,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_STATUSBAR)), instance, nullptr);
    if (!g_hStatusBar) return;
    gStatusBarProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(g_hStatusBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StatusBarSubclassProc)));
    RECT client;
    GetClientRect(mainWnd, &client);
    // SB_SETPARTS takes right edges, not widths: a client area 900 wide gives 600 and 900.
    // LayoutStatusBar later replaces this first split.
    int parts[2] = {client.right * 2 / 3, client.right};
    SendMessageA(g_hStatusBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageA(g_hStatusBar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(g_hStatusBar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(""));
    // Created as a child of the status bar, so its WM_COMMAND reaches StatusBarSubclassProc first.
    g_hNewsButton = CreateWindowExA(0, "BUTTON", "Upgrade!", WS_CHILD | WS_VISIBLE | BS_CENTER, 0, 0, 150, 20,
                                    g_hStatusBar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NEWSBUTTON)),
                                    instance, nullptr);
    if (g_hNewsButton) {
        SendMessageA(g_hNewsButton, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
        SetWindowPos(g_hNewsButton, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // Runs even when the button could not be created, so the handle passed on may be null.
    HandNewsButtonToUpdateCheck(g_hNewsButton);
}

void LayoutStatusBar(HWND)
{
    if (!g_hStatusBar) return;
    // The width used when there is no button, no device context or no measurable text.
    int buttonPart = 175;
    if (g_hNewsButton) {
        HDC dc = GetDC(g_hNewsButton);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(g_hNewsButton, WM_GETFONT, 0, 0)));
            SIZE size;
            const char* sample = "Build 88888 Available";
            // Adds a third as margin around the sample label: text 120 wide asks for a part of
            // 160.
            if (GetTextExtentPoint32A(dc, sample, static_cast<int>(std::strlen(sample)), &size) && size.cx > 0)
                buttonPart = size.cx + size.cx / 3;
            if (old) SelectObject(dc, old);
            ReleaseDC(g_hNewsButton, dc);
        }
    }
    RECT client;
    GetClientRect(g_hStatusBar, &client);
    const int width = client.right;
    // Part 0 keeps at least half the bar, however wide the button's text would be.
    int parts[2] = {width - std::min(width / 2, buttonPart), width};
    SendMessageA(g_hStatusBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    RECT part;
    // SB_GETRECT answers in the status bar's client coordinates. The button is the bar's child, so
    // MoveWindow can take them unchanged.
    if (g_hNewsButton && SendMessageA(g_hStatusBar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)))
        MoveWindow(g_hNewsButton, part.left, part.top, part.right - part.left, part.bottom - part.top, TRUE);
}

void ShowMenuHelp(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!g_hStatusBar) return;
    char text[128] = "";
    // A null lParam with 0xFFFF in the high word is how Windows reports that the menu has closed.
    // The text then stays empty and part 0 is cleared.
    if (!(lParam == 0 && HIWORD(wParam) == 0xFFFF)) {
        // The help text is the string resource with the same id as the menu item; an item without
        // one clears the part.
        if (LoadStringA(g_hInstance ? g_hInstance : GetModuleHandleA(nullptr), LOWORD(wParam), text, sizeof text) <= 0)
            text[0] = '\0';
    }
    SendMessageA(g_hStatusBar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void TrayAdd(HWND window, UINT id, UINT callbackMessage, HICON icon, const char* tip)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = icon;
    CopyTip(data.szTip, sizeof data.szTip, tip);
    Shell_NotifyIconA(NIM_ADD, &data);
    // This function takes over the icon: the caller must not use or destroy the handle afterwards,
    // even if adding it failed.
    if (icon) DestroyIcon(icon);
}

void TrayDelete(HWND window, UINT id)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    // Window and id together name the icon, so both must match the pair given to TrayAdd.
    data.uID = id;
    Shell_NotifyIconA(NIM_DELETE, &data);
}

void TraySetTip(HWND window, UINT id, const char* text)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    // With NIF_TIP alone, the shell leaves the icon and the callback message as they were.
    data.uFlags = NIF_TIP;
    CopyTip(data.szTip, sizeof data.szTip, text);
    Shell_NotifyIconA(NIM_MODIFY, &data);
}

void TrayDelete(UINT id) { TrayDelete(g_hMainWnd, id); }
void TraySetTip(const char* text, UINT id) { TraySetTip(g_hMainWnd, id, text); }

void OnTrayNotify(HWND mainWnd, WPARAM, LPARAM lParam)
{
    if (g_Closing || g_Loading) return;
    // lParam holds the mouse message itself. A double click is preceded by its button-down
    // message, so a left double click sends PW_WAKEUP twice.
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: SendMessageA(mainWnd, PW_WAKEUP, 0, 0); break;
    case WM_RBUTTONDOWN: ShowTrayMenu(mainWnd); break;
    default: break;
    }
}

void ShowTrayMenu(HWND mainWnd)
{
    if (g_hTrayMenu) return;
    POINT at;
    GetCursorPos(&at);
    g_hTrayMenu = CreatePopupMenu();
    if (!g_hTrayMenu) return;
    AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_STOP, "&Stop");
    AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_GO, "&Go");
    if (g_Sleeping) AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_WAKE, "&Wake");
    else AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_SLEEP, "S&leep");
    AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_STOPHANGUP, "Stop and &Hang Up");
    AppendMenuA(g_hTrayMenu, MF_STRING, IDM_TRAY_EXIT, "E&xit");
    // Needed before tracking: if the owner is not the foreground window, the menu stays open when
    // the user clicks outside it.
    SetForegroundWindow(mainWnd);
    UINT chosen;
    if (g_TrayMenuChooser)
        chosen = g_TrayMenuChooser(g_hTrayMenu);
    else
        chosen = static_cast<UINT>(TrackPopupMenu(g_hTrayMenu,
                                                  TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                                  at.x, at.y, 0, mainWnd, nullptr));
    // Lets the menu close properly when the user clicks elsewhere.
    PostMessageA(mainWnd, WM_NULL, 0, 0);
    DestroyMenu(g_hTrayMenu);
    // Cleared before the choice is acted on, so the menu can be opened again while that command is
    // still running.
    g_hTrayMenu = nullptr;
    // The window may have gone while the menu was up (a scheduled close): nothing chosen
    // there runs on it.
    if (!IsWindow(mainWnd)) return;
    switch (chosen) {
    case IDM_TRAY_STOP: OnStopButton(mainWnd); break;
    case IDM_TRAY_GO:
        GoAllSessions();
        // OnStopButton sets this flag when sessions are stopped during sleep; Go then starts them
        // and puts the program back to sleep instead of waking it.
        if (g_StoppedWhileAsleep) GoToSleep(mainWnd);
        else WakeUp(mainWnd, 0, 0);
        break;
    case IDM_TRAY_WAKE: WakeUp(mainWnd, 0, 0); break;
    case IDM_TRAY_SLEEP: GoToSleep(mainWnd); break;
    case IDM_TRAY_STOPHANGUP:
        OnStopButton(mainWnd);
        g_Ras.HangUp(0);
        break;
    // Posted, so this function has returned before the window starts to close.
    case IDM_TRAY_EXIT: PostMessageA(mainWnd, WM_CLOSE, 0, 0); break;
    default: break;
    }
}
