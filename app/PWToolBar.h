#pragma once
// The main window's toolbar: eight buttons (commands 221-228), large with labels or
// small without, with normal, hot and disabled image lists.
#include <windows.h>
#include <commctrl.h>

class PWToolBar {
public:
    enum { kButtonCount = 8 };
    PWToolBar() = default;
    virtual ~PWToolBar();
    PWToolBar(const PWToolBar&) = delete;
    PWToolBar& operator=(const PWToolBar&) = delete;

    // Builds or rebuilds the toolbar in parent; the parent is sent WM_SIZE so that it
    // lays its children out below it.
    bool Create(HWND parent, bool small);
    void DestroyImageLists();

    HWND GetHwnd() const { return m_hWnd; }
    bool IsSmall() const { return m_small != 0; }

private:
    HWND m_hWnd = nullptr;
    unsigned char m_small = 0;
    HIMAGELIST m_normal = nullptr;
    HIMAGELIST m_hot = nullptr;
    HIMAGELIST m_disabled = nullptr;
};

// The one toolbar of the run.
extern PWToolBar gToolBar;
