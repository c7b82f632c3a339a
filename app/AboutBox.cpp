/*
 * Keeps one version box at a time: ShowAboutBox brings an open one forward, and AboutDlgProc
 * clears the shared handle on destruction so that the next request creates a new window.
 */
#include "app/AboutBox.h"

#include "app/AppGlobals.h"
#include "app/res/ChromeIds.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/PWVersion.h"

std::string AboutVersionLine()
{
    CPWVersion version;
    return "Version " + version.GetMajorString() + "." + version.GetMinorString() + " build " +
           version.GetBuildString();
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, AboutVersionLine().c_str());
        if (HWND owner = GetWindow(dialog, GW_OWNER)) CenterWindowOver(dialog, owner);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The box is modeless (CreateDialogParamA), so it is ended with DestroyWindow;
            // EndDialog is for modal dialogs.
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Clears the handle only if it names this window, so another box's handle survives.
        if (g_hAboutDlg == dialog) g_hAboutDlg = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

void ShowAboutBox(HWND mainWnd)
{
    // A handle whose window is gone fails IsWindow and falls through to creation.
    if (g_hAboutDlg && IsWindow(g_hAboutDlg)) {
        SetActiveWindow(g_hAboutDlg);
        SetForegroundWindow(g_hAboutDlg);
        return;
    }
    g_hAboutDlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), mainWnd, AboutDlgProc, 0);
    if (!g_hAboutDlg) {
        ErrorLogLastError("Creating about dialog.", "About");
        return;
    }
    ShowWindow(g_hAboutDlg, SW_SHOW);
}
