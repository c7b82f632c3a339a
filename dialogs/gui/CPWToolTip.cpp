/*
 * Creates a topmost tooltip window for a dialog and registers the dialog's controls with it by id.
 * Create has to succeed before AddTool, which uses the owner, instance and tooltip handles it
 * stored.
 */
#include "dialogs/gui/CPWToolTip.h"

#include <commctrl.h>

#include <cstring>

CPWToolTip::~CPWToolTip() = default;

bool CPWToolTip::Create(HWND dialog, DWORD extraStyle)
{
    m_hOwner = dialog;
    m_hInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    m_hTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | extraStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, m_hInstance, nullptr);
    if (!m_hTip) return false;
    SetWindowPos(m_hTip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

bool CPWToolTip::AddTool(int itemId, const char* text)
{
    HWND control = GetDlgItem(m_hOwner, itemId);
    if (!m_hTip || !control) return false;
    char copy[128] = {};
    // The last byte of the zeroed array is not written, so a cut text still ends in NUL.
    if (text) std::strncpy(copy, text, sizeof copy - 1);
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    // TTF_SUBCLASS makes the tooltip intercept the control's mouse messages itself, so the dialog
    // need not relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_hOwner;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.hinst = m_hInstance;
    info.lpszText = copy;
    GetClientRect(control, &info.rect);
    return SendMessageA(m_hTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}
