#include "app/WindowPlacement.h"

#include "app/AppGlobals.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/SwitchTable.h"

bool IsStoredPlacementValid(const RECT& r, const RECT& work)
{
    if (r.right == 0 || r.bottom == 0) return false;
    if (r.bottom <= r.top || r.right <= r.left) return false;
    return work.top <= r.bottom && work.right >= r.left && work.left <= r.right && work.bottom >= r.top;
}

void SaveWindowPosition()
{
    if (!g_hMainWnd || IsIconic(g_hMainWnd)) return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    if (IsZoomed(g_hMainWnd)) {
        RegSetDWORD(key, "winshow", SW_MAXIMIZE);
    } else {
        RECT rc;
        GetWindowRect(g_hMainWnd, &rc);
        RegSetDWORD(key, "wintop", static_cast<uint32_t>(rc.top));
        RegSetDWORD(key, "winleft", static_cast<uint32_t>(rc.left));
        RegSetDWORD(key, "winright", static_cast<uint32_t>(rc.right));
        RegSetDWORD(key, "winbottom", static_cast<uint32_t>(rc.bottom));
        RegSetDWORD(key, "winshow", SW_SHOWNORMAL);
    }
    RegCloseKey(key);
}

bool RestoreWindowPosition(HWND mainWnd)
{
    bool mayShow = !g_Sleeping && !gSwitches.sleep;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        if (mayShow) ShowWindow(mainWnd, SW_SHOWNORMAL);
        return false;
    }
    int show = static_cast<int>(RegQueryDWORD(key, "winshow", SW_SHOWNORMAL));
    RECT stored;
    // Signed: a window on a monitor left of or above the main one has negative edges.
    stored.top = static_cast<LONG>(RegQueryDWORD(key, "wintop", 0));
    stored.left = static_cast<LONG>(RegQueryDWORD(key, "winleft", 0));
    stored.right = static_cast<LONG>(RegQueryDWORD(key, "winright", 0));
    stored.bottom = static_cast<LONG>(RegQueryDWORD(key, "winbottom", 0));
    RegCloseKey(key);
    if (!g_FirstInstance) {
        // A second copy keeps the position the system gave it and takes only the size.
        RECT now;
        GetWindowRect(mainWnd, &now);
        LONG width = stored.right - stored.left, height = stored.bottom - stored.top;
        stored.left = now.left;
        stored.top = now.top;
        stored.right = now.left + width;
        stored.bottom = now.top + height;
    }
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (IsStoredPlacementValid(stored, work))
        MoveWindow(mainWnd, stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top, TRUE);
    if (mayShow) ShowWindow(mainWnd, show);
    return true;
}
