/*
 * Clears item states in a list view and carries a drag image from its start to the drop. BeginDrag
 * loads the image and gives the mouse capture to m_hDragWnd, whose mouse messages then feed
 * MoveDrag and finally EndDrag. Both read lParam as client coordinates of that window. EndDrag
 * frees the image and reports whether an item was hit.
 */
#include "dialogs/gui/ListViewHelper.h"

#include <windowsx.h>

ListViewHelper::~ListViewHelper()
{
    if (m_hDragImage) ImageList_Destroy(m_hDragImage);
}

namespace {
void ClearState(HWND list, UINT state)
{
    // The search begins after the given index: -1 includes the first item, and each later round
    // continues behind the one just cleared.
    int index = -1;
    while ((index = ListView_GetNextItem(list, index, state == LVIS_FOCUSED ? LVNI_FOCUSED : LVNI_SELECTED)) != -1)
        ListView_SetItemState(list, index, 0, state);
}
} // namespace

void ListViewHelper::ClearFocus() { ClearState(m_hList, LVIS_FOCUSED); }

void ListViewHelper::ClearSelection() { ClearState(m_hList, LVIS_SELECTED); }

bool ListViewHelper::BeginDrag(HINSTANCE instance, int bitmapId, int imageWidth, COLORREF mask,
                               const NMLISTVIEW* notify)
{
    m_hDragImage = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), imageWidth, 1, mask, IMAGE_BITMAP, 0);
    if (!m_hDragImage) return false;
    ImageList_BeginDrag(m_hDragImage, 0, 0, 0);
    // ptAction is relative to the list, while dragging over the desktop window needs screen
    // coordinates. Without notify the image starts at the list's top left corner.
    POINT pt = notify ? notify->ptAction : POINT{0, 0};
    ClientToScreen(m_hList, &pt);
    ImageList_DragEnter(GetDesktopWindow(), pt.x, pt.y);
    m_dragging = true;
    SetCapture(m_hDragWnd);
    return true;
}

void ListViewHelper::MoveDrag(WPARAM, LPARAM lParam)
{
    if (!m_dragging) return;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(m_hDragWnd, &pt);
    ImageList_DragMove(pt.x, pt.y);
    RECT rc;
    GetClientRect(m_hList, &rc);
    // Converts both corners to screen coordinates, to match GetCursorPos.
    MapWindowPoints(m_hList, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    POINT cursor;
    GetCursorPos(&cursor);
    // The image is hidden while the list scrolls so that it leaves no trace.
    if (cursor.y <= rc.top) {
        ImageList_DragShowNolock(FALSE);
        SendMessageA(m_hList, WM_VSCROLL, SB_LINEUP, 0);
        ImageList_DragShowNolock(TRUE);
    }
    // The bottom of a client rectangle lies just outside it, so equality already means below the
    // list. Each move scrolls one line at most in either direction.
    if (cursor.y >= rc.bottom) {
        ImageList_DragShowNolock(FALSE);
        SendMessageA(m_hList, WM_VSCROLL, SB_LINEDOWN, 0);
        ImageList_DragShowNolock(TRUE);
    }
}

bool ListViewHelper::EndDrag(LVHITTESTINFO* hit, WPARAM, LPARAM lParam)
{
    ReleaseCapture();
    ImageList_DragLeave(GetDesktopWindow());
    ImageList_EndDrag();
    if (m_hDragImage) ImageList_Destroy(m_hDragImage);
    // Nulled so that the destructor does not destroy the same image list again.
    m_hDragImage = nullptr;
    m_dragging = false;
    // The drag has been ended by now, so a null hit skips just the hit test.
    if (!hit) return false;
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(m_hDragWnd, m_hList, &pt, 1);
    hit->pt = pt;
    hit->flags = 0;
    return ListView_HitTest(m_hList, hit) != -1 && (hit->flags & LVHT_ONITEM) != 0;
}
