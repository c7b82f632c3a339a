#pragma once
// Base of every hidden message window (job queue, managers, engine, sockets, session
// client). All of them share one window class; its window procedure finds the object
// through the window's user data and routes messages to the virtual operations below.
// Handlers run on the thread that created the window.
#include <windows.h>

#define PW_BASEWND_CLASS "ZEVivEviDuruzu"

class BaseWnd {
public:
    BaseWnd();
    // Clears auto-delete first, so destroying the window here does not delete again.
    virtual ~BaseWnd();
    BaseWnd(const BaseWnd&) = delete;
    BaseWnd& operator=(const BaseWnd&) = delete;

    virtual LRESULT OnDestroy(HWND hWnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCreate(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // IDOK and IDCANCEL destroy the window; anything else goes to the default procedure.
    virtual LRESULT OnCommand(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // The class name is accepted for the callers' sake; every window is of the one class.
    HWND Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                HWND parent, HMENU idOrMenu);
    HWND CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                  const RECT& rect, HWND parent, HMENU idOrMenu);

    static bool RegisterWndClass();
    static LRESULT CALLBACK StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND GetHwnd() const { return m_hWnd; }

    HWND m_hWnd;
    bool m_bAutoDelete;
};
