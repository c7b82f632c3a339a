#pragma once
// Selection clearing and row dragging for a list view. The user sets the list view and
// the drag window (which takes the mouse capture) before use. Scrolling during a drag
// happens on mouse moves; no timer is involved.
#include <windows.h>
#include <commctrl.h>

class ListViewHelper {
public:
    ListViewHelper() = default;
    virtual ~ListViewHelper();

    void ClearFocus();
    void ClearSelection();
    bool BeginDrag(HINSTANCE instance, int bitmapId, int imageWidth, COLORREF mask, const NMLISTVIEW* notify);
    void MoveDrag(WPARAM wParam, LPARAM lParam);
    // True when the drop point lies on an item (hit names it).
    bool EndDrag(LVHITTESTINFO* hit, WPARAM wParam, LPARAM lParam);

    HWND m_hList = nullptr;
    HWND m_hDragWnd = nullptr;
    HIMAGELIST m_hDragImage = nullptr;
    bool m_dragging = false;
};
