/*
 * The constructor builds a popup parent without ever showing it, puts a report list view in it and
 * attaches the public log to that control. Lines and Has read the rows back from the list view by
 * messages, so a test checks what reached the control, not what was handed to the log.
 */
#pragma once
// A hidden window with a list view that a connection's status log (CListLog) writes into,
// so tests can read the lines a user would see.
#include "foundation/CListLog.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace nntptest {

class StatusLogWindow {
public:
    StatusLogWindow()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_Parent = CreateWindowExA(0, "STATIC", "status", WS_POPUP, 0, 0, 400, 300, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        // For a child window the menu argument is its control id: 1 here must match the id in
        // Attach and in GetDlgItem.
        CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 400, 300, m_Parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), GetModuleHandleA(nullptr),
                        nullptr);
        log.Attach(m_Parent, 1, 1000);
    }
    // Destroying the parent takes the child list view with it, and this runs before the log member
    // is destroyed.
    ~StatusLogWindow() { DestroyWindow(m_Parent); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(m_Parent, 1);
        int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[4096] = {};
            LVITEMA item = {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            out.push_back(text);
        }
        return out;
    }
    bool Has(const std::string& part) const
    {
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    CListLog log;

private:
    HWND m_Parent = nullptr;
};

} // namespace nntptest
