#pragma once
// A tooltip window for one dialog, with tools added by control id. Destroying the
// object leaves the tooltip window to the dialog, which destroys it with itself.
#include <windows.h>

class CPWToolTip {
public:
    CPWToolTip() = default;
    virtual ~CPWToolTip();

    bool Create(HWND dialog, DWORD extraStyle);
    // Texts are copied, at most 127 characters.
    bool AddTool(int itemId, const char* text);

    HWND GetHwnd() const { return m_hTip; }

private:
    HWND m_hOwner = nullptr;
    HWND m_hTip = nullptr;
    HINSTANCE m_hInstance = nullptr;
};
