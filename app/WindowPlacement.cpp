#include "app/WindowPlacement.h"

#include "app/AppGlobals.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/SwitchTable.h"

bool IsStoredPlacementValid(const RECT& r, const RECT& work)
{
    if (r.right == 0 || r.bottom == 0) return false;
    if (r.bottom <= r.top || r.right <= r.left) return false;
    // The edges are registry values: a width or height that does not fit a LONG is not a window.
    const long long widest = 0x7FFFFFFFLL;
    if (static_cast<long long>(r.right) - r.left > widest || static_cast<long long>(r.bottom) - r.top > widest)
        return false;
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
    // Only the two states this program stores; anything else (a hidden or minimised state
    // written by someone else) would start the program with no window to see.
    int show = RegQueryDWORD(key, "winshow", SW_SHOWNORMAL) == SW_MAXIMIZE ? SW_MAXIMIZE : SW_SHOWNORMAL;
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
        // Sizes as wide integers: the edges are registry values and the difference or the sum
        // could wrap; a size that does not fit is dropped and the window keeps its own.
        long long width = static_cast<long long>(stored.right) - stored.left;
        long long height = static_cast<long long>(stored.bottom) - stored.top;
        long long right = now.left + width, bottom = now.top + height;
        const long long lo = -0x7FFFFFFFLL - 1, hi = 0x7FFFFFFFLL;
        if (width > hi || height > hi || right < lo || right > hi || bottom < lo || bottom > hi) {
            stored = RECT{};
        } else {
            stored.left = now.left;
            stored.top = now.top;
            stored.right = static_cast<LONG>(right);
            stored.bottom = static_cast<LONG>(bottom);
        }
    }
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (IsStoredPlacementValid(stored, work))
        MoveWindow(mainWnd, stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top, TRUE);
    if (mayShow) ShowWindow(mainWnd, show);
    return true;
}
