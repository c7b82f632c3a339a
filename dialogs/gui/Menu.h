#pragma once
// A popup menu built at run time (result lists, tray icon).
#include <windows.h>

class Menu {
public:
    Menu() = default;
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // False when this object already holds a menu.
    bool Create();
    bool Append(const char* text, UINT commandId);
    // The chosen command with TPM_RETURNCMD (0 for none); 0 without a menu.
    UINT Track(HWND owner, int x, int y, UINT flags);
    bool Destroy();

    HMENU GetHandle() const { return m_hMenu; }

private:
    HMENU m_hMenu = nullptr;
};
