#pragma once
// The main window ("PellwickMainWindowClass"): the switchboard of the GUI thread. Its
// window procedure is one switch that hands each message to one handler below; the
// handlers are plain members so that a test can call them on a real window.
#include <windows.h>

#include "dialogs/post/PostEditor.h"

#define PW_MAIN_WINDOW_CLASS "PellwickMainWindowClass"
#define PW_FORM_CONTAINER_CLASS "PWFormContainer"

// The main window's own messages.
#define PW_TRAYNOTIFY (WM_USER + 5)
#define PW_WAKEUP (WM_USER + 6)
#define PW_UPDNS (WM_USER + 9)
#define PW_UPSOCKET (WM_USER + 10)
#define PW_NOTHING_APP1 (WM_APP + 1)
#define PW_LOADFILES (WM_APP + 2)
// PW_OWNERNOTIFICATION (WM_APP + 3) comes from the engine's queue.
#define PW_SHOWTIPS (WM_APP + 4)
#define PW_RASNOTIFY (WM_APP + 5)
// PW_FORMDONE (WM_APP + 6) comes from a post editor.
#define PW_PLUGIN_FIRST (WM_APP + 100)
#define PW_PLUGIN_LAST (WM_APP + 113)

// The one-second main timer.
const UINT kMainTimerMs = 1000;

class MainWindow {
public:
    LRESULT OnCreate(HWND hWnd);
    LRESULT OnDestroy(HWND hWnd);
    LRESULT OnSize(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // WM_QUERYENDSESSION: log-off or shut-down may go ahead (nothing here asks).
    LRESULT OnQueryEndSession(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // WM_ENDSESSION: when the session really ends, closes the window and runs the
    // shut-down with its saves now, without questions: Windows may end the process as
    // soon as this returns.
    LRESULT OnEndSession(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuSelectMsg(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnSizing(HWND hWnd, WPARAM wParam, LPARAM lParam);
    LRESULT OnWakeUp(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // PW_LOADFILES: loads the data files unless they were loaded in this run (creating
    // the window does); a repeat is ignored with a line in the error log.
    LRESULT OnLoadFilesMsg(HWND hWnd);
    LRESULT OnShowTips(HWND hWnd);
    // PW_RASNOTIFY and the registered "RasDialEvent" message.
    LRESULT OnRasNotify(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // PW_FORMDONE: lParam is the window of the post editor that was sent; only open post
    // editors whose article Send has stored are taken (anything else in lParam is
    // ignored). Keeps the article's From address as the "From" setting and closes the
    // editor.
    LRESULT OnPostEditorDone(HWND hWnd, WPARAM wParam, LPARAM lParam);

private:
    HCURSOR m_arrow = nullptr;
    bool m_filesLoaded = false;
};

extern MainWindow gMainWindow;

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PWFormContainerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers the main window's class and the session container's; the second result.
bool RegisterMainWindowClasses(HINSTANCE instance);
// The size rule: 750 x 600 on a display of 600 lines or more, else 635 x 480.
SIZE MainWindowSizeFor(int displayLines);
// Creates the (hidden) main window with g_MainTitle; null on failure.
HWND CreateMainWindow(HINSTANCE instance);

void GoToSleep(HWND hWnd);
void WakeUp(HWND hWnd, WPARAM wParam, LPARAM lParam);
void RequestFlash();

// The texts of the toolbar tooltips and menu help, from the command table; null when
// the command has none.
const char* CommandHelpText(UINT commandId);
