#include "dialogs/gui/Menu.h"

Menu::~Menu() { Destroy(); }

bool Menu::Create()
{
    if (m_hMenu) return false;
    m_hMenu = CreatePopupMenu();
    return m_hMenu != nullptr;
}

bool Menu::Append(const char* text, UINT commandId)
{
    return m_hMenu && AppendMenuA(m_hMenu, MF_STRING, commandId, text);
}

UINT Menu::Track(HWND owner, int x, int y, UINT flags)
{
    if (!m_hMenu) return 0;
    if (owner) SetForegroundWindow(owner);
    UINT chosen = static_cast<UINT>(TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr));
    // Without this the menu stays open when the user clicks outside it (the owner is
    // not the foreground window's thread until a message arrives).
    if (owner) PostMessageA(owner, WM_NULL, 0, 0);
    return chosen;
}

bool Menu::Destroy()
{
    if (!m_hMenu) return true;
    bool ok = DestroyMenu(m_hMenu) != FALSE;
    m_hMenu = nullptr;
    return ok;
}
