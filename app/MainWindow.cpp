/*
 * Creates the main window and routes its messages: MainWndProc hands each one to a handler of the
 * single gMainWindow or to a free function of another module. The window classes must be
 * registered before CreateMainWindow, whose WM_CREATE brings up the rest of the program through
 * InitMain and then starts the timer. g_Sleeping and g_Closing steer what the handlers and
 * OnMainTimer still do. WM_DESTROY closes the dependent windows and sessions and ends the message
 * loop; when Windows ends the session, OnEndSession does this and the final saves within one
 * message.
 */
#include "app/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app/AppGlobals.h"
#include "app/InitMain.h"
#include "app/LaterStandIns.h"
#include "app/SearchSession.h"
#include "app/SessionOpen.h"
#include "app/MainCommands.h"
#include "app/MainRoad.h"
#include "app/PWToolBar.h"
#include "app/WindowPlacement.h"
#include "app/res/resource.h"
#include "engine/CPW.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"

// MainWndProc uses this one object whatever window handle it is given, so its state belongs to the
// run and not to a window.
MainWindow gMainWindow;

namespace {
bool StartupLogOn() { return g_LogOn || g_DLogOn; }
} // namespace

// The limit itself counts as large: a screen of 600 lines gives 750 by 600, one of 599 gives 635
// by 480.
SIZE MainWindowSizeFor(int displayLines)
{
    return displayLines >= 600 ? SIZE{750, 600} : SIZE{635, 480};
}

// WM_CREATE is handled inside CreateWindowExA, so InitMain has already run when the handle comes
// back. The style lacks WS_VISIBLE: showing the window is a separate step. The result is null when
// creation fails.
HWND CreateMainWindow(HINSTANCE instance)
{
    HDC screen = GetDC(nullptr);
    int lines = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    SIZE size = MainWindowSizeFor(lines);
    return CreateWindowExA(0, PW_MAIN_WINDOW_CLASS, g_MainTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, nullptr);
}

bool RegisterMainWindowClasses(HINSTANCE instance)
{
    // The dial-up library reports its events with this registered message.
    g_RasDialEventMessage = RegisterWindowMessageA("RasDialEvent");
    WNDCLASSA main = {};
    main.style = CS_OWNDC;
    main.lpfnWndProc = MainWndProc;
    main.hInstance = instance;
    main.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    main.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour stands in for a brush as its index plus one, which keeps colour 0 apart from
    // "no brush"; COLOR_BTNFACE is 15, so 16 is stored.
    main.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    main.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    main.lpszClassName = PW_MAIN_WINDOW_CLASS;
    RegisterClassA(&main);
    WNDCLASSA container = {};
    container.style = CS_OWNDC;
    container.lpfnWndProc = PWFormContainerProc;
    container.hInstance = instance;
    container.hCursor = LoadCursor(nullptr, IDC_ARROW);
    container.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    container.lpszClassName = PW_FORM_CONTAINER_CLASS;
    return RegisterClassA(&container) != 0;
}

void GoToSleep(HWND hWnd)
{
    // Set before the window is hidden, so that handlers running inside ShowWindow already see the
    // program asleep. The flag also lets OnMainTimer look for due schedule events, on every fifth
    // tick and with no session open.
    g_Sleeping = 1;
    ShowWindow(hWnd, SW_HIDE);
    EnableWindow(hWnd, FALSE);
    if (GetSleepPicture()) ShowPictureViewer(false);
    // This text lasts until the next timer tick, which writes the tip anew from the session status
    // or the sleeping state.
    if (!gSwitches.noTray) TraySetTip("Pellwick is Sleeping. Click Here to Wake Up.", IDI_TRAY);
}

void WakeUp(HWND hWnd, WPARAM, LPARAM)
{
    if (g_Closing || g_Loading) return;
    ShowWindow(hWnd, SW_RESTORE);
    EnableWindow(hWnd, TRUE);
    // Cleared after the window is shown and enabled: an activation arriving during ShowWindow,
    // while the window is still disabled, is passed over by OnActivate, and one caused by
    // SetForegroundWindow can put the focus back.
    g_Sleeping = 0;
    ShowPictureViewer(true);
    SetForegroundWindow(hWnd);
    if (!gSwitches.noTray) TraySetTip("Pellwick", IDI_TRAY);
}

// Raises a flag and leaves the flashing to OnMainTimer, which clears it on its next working tick.
// Several requests between two ticks therefore give one flash.
void RequestFlash()
{
    if (!g_FlashRequest) g_FlashRequest = 1;
}

LRESULT MainWindow::OnCreate(HWND hWnd)
{
    m_arrow = LoadCursor(nullptr, IDC_ARROW);
    // The handlers below use g_hMainWnd while the window is still being created.
    g_hMainWnd = hWnd;
    // Set ahead of the call, so a PW_LOADFILES handled while InitMain is still running is already
    // turned away by OnLoadFilesMsg.
    m_filesLoaded = true;   // InitMain loads them
    InitMain(hWnd);
    // Started last, so the ticks begin after the set-up in InitMain.
    SetTimer(hWnd, IDT_MAINTIMER, kMainTimerMs, nullptr);
    return 0;
}

LRESULT MainWindow::OnDestroy(HWND hWnd)
{
    // Stands before the g_Closing test, so a repeated WM_DESTROY does it too. Without an engine
    // there is no queue to tell.
    if (g_PW) g_PW->GetQueue()->RemoveOwner(PostRecord(hWnd, PW_OWNERNOTIFICATION));
    if (StartupLogOn()) DebugLog("%T Start: Main WM_DESTROY\n");
    if (g_Closing) {
        if (StartupLogOn()) DebugLog("%T OnDestroy called twice!\n");
        ErrorLog("Destroyed twice.\n", "Main Window");
        SetCursor(m_arrow);
        return 0;
    }
    // Marks the shut-down before anything is closed: messages delivered during the steps below
    // find WakeUp and the work of OnMainTimer switched off, and a second WM_DESTROY stops at the
    // test above.
    g_Closing = 1;
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Closing article windows.\n");
    CloseAllArticleWindows();
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Closing picture windows.\n");
    CloseAllPictureWindows();
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Closing post windows.\n");
    PostEditor::CloseAll();
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Killing timer.\n");
    // A WM_TIMER already in the message queue survives KillTimer; OnMainTimer drops it because
    // g_Closing is set.
    KillTimer(hWnd, IDT_MAINTIMER);
    if (StartupLogOn()) DebugLog("%T OnDestroy(): CleanUpdate()\n");
    UPCleanup();
    if (!gSwitches.noTray) {
        if (StartupLogOn()) DebugLog("%T OnDestroy(): Destroying tray icon.\n");
        TrayDelete(IDI_TRAY);
    } else if (StartupLogOn()) {
        DebugLog("%T OnDestroy(): No tray icon to delete.\n");
    }
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Saving main window position\n");
    // Has to happen here at the latest: during WM_DESTROY the window still exists and can be asked
    // for its position.
    SaveWindowPosition();
    if (StartupLogOn()) DebugLog("%T OnDestroy(): Destroying all search sessions.\n");
    DeleteAllSearchSessions();
    if (StartupLogOn()) DebugLog("%T End: Main WM_DESTROY\n");
    // Ends the message loop once the sessions are gone, so their own saves come before those of
    // OnExitInstance.
    PostQuitMessage(0);
    SetCursor(m_arrow);
    return 0;
}

LRESULT MainWindow::OnSize(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // A minimized window has no client area to lay out, so the code below is skipped. Both
    // settings may apply at once; GoToSleep hides the window as well.
    if (wParam == SIZE_MINIMIZED) {
        if (GetMinimizeToTray()) ShowWindow(hWnd, SW_HIDE);
        if (GetSleepOnMinimize()) GoToSleep(hWnd);
        return 0;
    }
    // The status bar places itself at the bottom edge when it gets WM_SIZE, so this must come
    // before its rectangle is read below.
    if (g_hStatusBar) SendMessageA(g_hStatusBar, WM_SIZE, wParam, lParam);
    LayoutStatusBar(hWnd);
    RECT client;
    GetClientRect(hWnd, &client);
    // Stands in for a missing or hidden status bar: an empty strip at the lower edge, which lets
    // the container reach the bottom.
    RECT status = {0, client.bottom, 0, client.bottom};
    if (g_hStatusBar && IsWindowVisible(g_hStatusBar)) {
        GetWindowRect(g_hStatusBar, &status);
        // GetWindowRect gives screen coordinates; the two corners are converted to client
        // coordinates to match the toolbar height and MoveWindow.
        MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&status), 2);
    }
    int toolbarBottom = 0;
    if (HWND toolbar = gToolBar.GetHwnd()) {
        RECT tb;
        GetWindowRect(toolbar, &tb);
        int height = tb.bottom - tb.top;
        MoveWindow(toolbar, 0, 0, client.right, height, TRUE);
        toolbarBottom = height;
    }
    // The container fills the space between the bars: toolbar height 40 and status bar top 540
    // give a height of 500. In a very low window, say status bar top 30, the difference of -10
    // becomes 0.
    if (g_hFormContainer)
        MoveWindow(g_hFormContainer, 0, toolbarBottom, client.right, std::max(0L, status.top - toolbarBottom), TRUE);
    return 0;
}

// Remembers the focused control when the window loses activation and restores it on return, with
// IDC_SESSIONFOCUS as the fallback when none was saved. While asleep the focus is left alone, as
// the window is hidden and disabled.
LRESULT MainWindow::OnActivate(HWND hWnd, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == WA_INACTIVE) {
        g_SavedFocus = GetFocus();
        return 0;
    }
    if (g_Sleeping) return 0;
    HWND target = g_SavedFocus ? g_SavedFocus : GetDlgItem(hWnd, IDC_SESSIONFOCUS);
    if (target) SetFocus(target);
    return 0;
}

LRESULT MainWindow::OnClose(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    if (g_LogOn) DebugLog("%T: WM_CLOSE\n");
    size_t pending = g_MainDecodeJobs.size();
    // The default handling of WM_CLOSE destroys the window, which leads to OnDestroy. Returning 0
    // without it, as after Cancel below, keeps the program running.
    if (pending == 0) return DefWindowProcA(hWnd, WM_CLOSE, wParam, lParam);
    if (g_LogOn) DebugLog("%T: %d files remaining in decoder queue.\n", static_cast<int>(pending));
    std::string text = "Pellwick is still decoding " + std::to_string(pending) + " files.\nAre you sure you want to exit?\n";
    if (PWMessageBox(hWnd, text.c_str(), "Decoder", MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK)
        return DefWindowProcA(hWnd, WM_CLOSE, wParam, lParam);
    return 0;
}

LRESULT MainWindow::OnQueryEndSession(HWND, WPARAM, LPARAM)
{
    if (StartupLogOn()) DebugLog("%T: WM_QUERYENDSESSION\n");
    // Agrees without saving anything, because another program may still refuse. The work waits for
    // WM_ENDSESSION, which tells the outcome.
    return TRUE;
}

// A zero wParam means the session goes on after all. Otherwise Windows may end the process as soon
// as this returns, so closing and saving are finished here and not left to the message loop.
LRESULT MainWindow::OnEndSession(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    if (StartupLogOn())
        DebugLog("%T: WM_ENDSESSION %d 0x%X\n", static_cast<int>(wParam), static_cast<unsigned>(lParam));
    // A shut-down already under way (the loop ended and its waits delivered this message)
    // does the saves itself; a second one inside it would stop and free the worker twice.
    if (!wParam || g_SessionEnded || ShutDownRunning()) return 0;
    g_SessionEnded = true;
    if (StartupLogOn()) DebugLog("%T: Windows is ending the session: closing and saving now.\n");
    // The same road as Exit without the questions of WM_CLOSE: destroying the window
    // closes the sessions (their group lists, histories and message-ids are saved), then
    // the shut-down saves the rest. The message loop ends afterwards without running it
    // again.
    DestroyWindow(hWnd);
    OnExitInstance();
    return 0;
}

LRESULT MainWindow::OnCopyData(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // The "::" reaches the free function, which this method's name would hide. The block behind
    // lParam is valid during this message alone, so whatever is needed later must be copied.
    return ::OnCopyData(hWnd, wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? 1 : 0;
}

LRESULT MainWindow::OnNotify(HWND, WPARAM, LPARAM lParam)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->code != TTN_GETDISPINFOA) return 0;
    UINT_PTR id = header->idFrom;
    if (id < IDM_TB_OPEN || id > IDM_TB_ABOUT) return 0;
    // The tooltip gets a pointer and reads the text after this handler returns, so the help text
    // must outlive the call. The cast is there because the field is not const.
    reinterpret_cast<NMTTDISPINFOA*>(lParam)->lpszText = const_cast<char*>(CommandHelpText(static_cast<UINT>(id)));
    return 1;
}

LRESULT MainWindow::OnCommand(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // The high word tells a menu item (0) from an accelerator (1); dropping it makes both run the
    // same command.
    UINT id = LOWORD(wParam);
    if (id >= IDM_PLUGIN_FIRST && id <= IDM_PLUGIN_LAST) {
        CallPluginOnSettings(id);
        return 1;
    }
    if (id == IDCANCEL || id == IDM_EXIT) {
        // Goes straight to OnDestroy, past the questions asked in OnSysCommand and OnClose.
        DestroyWindow(hWnd);
        return 0;
    }
    if (IsMainCommand(id)) {
        RunMainCommand(hWnd, id);
        return 0;
    }
    return DefWindowProcA(hWnd, WM_COMMAND, wParam, lParam);
}

LRESULT MainWindow::OnSysCommand(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // Windows uses the low four bits of wParam itself, so they are masked off before comparing:
    // 0xF063 becomes 0xF060, which is SC_CLOSE. After a Yes the default handling sends WM_CLOSE,
    // where OnClose may still ask about unfinished decode jobs.
    if ((wParam & 0xFFF0) == SC_CLOSE && GetConfirmExit() &&
        PWMessageBox(hWnd, "Really close Pellwick?", "Pellwick", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    return DefWindowProcA(hWnd, WM_SYSCOMMAND, wParam, lParam);
}

LRESULT MainWindow::OnTimer(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // Held for the whole tick, including the session ticks and the start of a scheduled event, so
    // nothing in there may wait for a thread that needs g_TimerLock.
    CriticalSectionLock lock(g_TimerLock);
    OnMainTimer(hWnd, wParam, lParam);
    return 0;
}

LRESULT MainWindow::OnMenuSelectMsg(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // 0 tells Windows the message was handled, so the function's true is turned round.
    return OnMenuSelect(hWnd, wParam, lParam) ? 0 : 1;
}

LRESULT MainWindow::OnSizing(HWND, WPARAM, LPARAM)
{
    SendToAllSessionWindows(WM_USER + 1, 0, 0, false);
    // Arrives again and again during a drag, so this holds the time of the latest step. The drag
    // rectangle in lParam stays unchanged.
    g_LastSizingTick = GetTickCount64();
    return 0;
}

LRESULT MainWindow::OnWakeUp(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    WakeUp(hWnd, wParam, lParam);
    return 0;
}

LRESULT MainWindow::OnLoadFilesMsg(HWND hWnd)
{
    // Creating the window loads the files already; the message is only a number any
    // program can post, and a second load would read the histories and twit rules back
    // from disk over newer entries and add a second tray icon.
    if (m_filesLoaded) {
        // Static, so the count carries over from one request to the next.
        static int logged = 0;
        if (ErrorLogBudget(logged))
            ErrorLogPrintf("%T: A request to load the data files again is ignored: they are loaded once per run.\n");
        return 0;
    }
    // Set before loading, so a further request handled during OnLoadFiles cannot start a second
    // load.
    m_filesLoaded = true;
    OnLoadFiles(hWnd);
    return 0;
}

LRESULT MainWindow::OnShowTips(HWND hWnd)
{
    if (GetShowTips() && !g_HaveFileArgument && !g_Sleeping) ShowTipOfTheDay(hWnd);
    return 0;
}

LRESULT MainWindow::OnRasNotify(HWND, WPARAM wParam, LPARAM lParam)
{
    OnDialAll(wParam, lParam);
    return 0;
}

LRESULT MainWindow::OnPostEditorDone(HWND, WPARAM, LPARAM lParam)
{
    HWND editor = reinterpret_cast<HWND>(lParam);
    // lParam is only a number: anything but an open post editor (a stale handle, another
    // program's window) is ignored instead of being destroyed, and so is an editor whose
    // article has not been stored (a late or foreign notice), which would lose its text.
    PostEditor* sent = PostEditor::FromWindow(editor);
    if (!sent || !sent->HasStoredPost()) return 0;
    // Read before the window is destroyed: sent was found through that window and must not be
    // relied on afterwards.
    SetFrom(sent->GetPost().article.GetHeader("From").c_str());
    DestroyWindow(editor);
    return 0;
}

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MainWindow& w = gMainWindow;
    switch (msg) {
    case WM_CREATE: return w.OnCreate(hWnd);
    case WM_DESTROY: return w.OnDestroy(hWnd);
    case WM_SIZE: return w.OnSize(hWnd, wParam, lParam);
    case WM_ACTIVATE: return w.OnActivate(hWnd, wParam, lParam);
    case WM_SETFOCUS: return 0;
    case WM_CLOSE: return w.OnClose(hWnd, wParam, lParam);
    case WM_QUERYENDSESSION: return w.OnQueryEndSession(hWnd, wParam, lParam);
    case WM_ENDSESSION: return w.OnEndSession(hWnd, wParam, lParam);
    case WM_COPYDATA: return w.OnCopyData(hWnd, wParam, lParam);
    case WM_NOTIFY: return w.OnNotify(hWnd, wParam, lParam);
    case WM_COMMAND: return w.OnCommand(hWnd, wParam, lParam);
    case WM_SYSCOMMAND: return w.OnSysCommand(hWnd, wParam, lParam);
    case WM_TIMER: return w.OnTimer(hWnd, wParam, lParam);
    case WM_MENUSELECT: return w.OnMenuSelectMsg(hWnd, wParam, lParam);
    case WM_SIZING: return w.OnSizing(hWnd, wParam, lParam);
    case WM_MOVING: return 0;
    case PW_TRAYNOTIFY: OnTrayNotify(hWnd, wParam, lParam); return 0;
    case PW_WAKEUP: return w.OnWakeUp(hWnd, wParam, lParam);
    case PW_UPDNS: OnUPDNS(hWnd, wParam, lParam); return 0;
    case PW_UPSOCKET: UPOnSocketEvent(hWnd, wParam, lParam); return 0;
    case PW_NOTHING_APP1: return 0;
    case PW_LOADFILES: return w.OnLoadFilesMsg(hWnd);
    case PW_OWNERNOTIFICATION: return OnOwnerNotification(hWnd, wParam, lParam);
    case PW_SHOWTIPS: return w.OnShowTips(hWnd);
    case PW_RASNOTIFY: return w.OnRasNotify(hWnd, wParam, lParam);
    case PW_FORMDONE: return w.OnPostEditorDone(hWnd, wParam, lParam);
    default:
        if (msg >= PW_PLUGIN_FIRST && msg <= PW_PLUGIN_LAST) return OnPluginMessage(hWnd, msg, wParam, lParam);
        // A registered message gets its number at run time and cannot be a case label. The first
        // test matters when registration failed: the number is then 0, which would match WM_NULL.
        if (g_RasDialEventMessage && msg == g_RasDialEventMessage) return w.OnRasNotify(hWnd, wParam, lParam);
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK PWFormContainerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        if (g_LogOn) DebugLog("Child WM_CREATE called\n");
        return 0;
    case WM_DESTROY:
        if (g_LogOn) DebugLog("Child WM_DESTROY called\n");
        return 0;
    // The last MoveWindow in MainWindow::OnSize leads here when the container's size changes, so a
    // new main window size reaches the session windows through the container.
    case WM_SIZE: LayoutSessionWindows(hWnd); return 0;
    default: return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}
