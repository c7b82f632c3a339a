/*
 * Repositions a dialog's controls when its client area changes size. Add records a control's
 * starting rectangle and, at the first control of a dialog, the client size; Resize compares the
 * current client size with that one and lets Place turn the difference into new rectangles.
 * Controls therefore have to be added while the dialog still has its design size.
 */
#include "dialogs/lists/ControlPos32List.h"

#include "foundation/DialogUtils.h"

void ControlPos32List::Add(int controlId, HWND dialog, unsigned anchors)
{
    if (m_dialog != dialog) {
        // A new dialog window: what was recorded for an earlier one no longer exists.
        m_entries.clear();
        m_dialog = dialog;
        GetClientRect(dialog, &m_client);
    }
    Entry e = {nullptr, anchors, {}};
    HWND control = GetDlgItem(dialog, controlId);
    if (control) {
        e.control = control;
        ClientRectOfChild(dialog, control, &e.rect);
    }
    m_entries.push_back(e);
}

// With dx = 30, a recorded left of 10 and right of 110 become 40 and 140 under kMoveRight, but 10
// and 140 under kStretchRight. Flags add up: both together move the right edge by 60.
RECT ControlPos32List::Place(const RECT& recorded, unsigned anchors, int dx, int dy)
{
    RECT r = recorded;
    if (anchors & kMoveDown) {
        r.top += dy;
        r.bottom += dy;
    }
    if (anchors & kMoveRight) {
        r.left += dx;
        r.right += dx;
    }
    if (anchors & kStretchRight)
        r.right += dx;
    if (anchors & kStretchDown)
        r.bottom += dy;
    return r;
}

void ControlPos32List::Resize()
{
    if (!m_dialog || m_entries.empty())
        return;
    RECT client;
    GetClientRect(m_dialog, &client);
    // Measured from the rectangles as recorded, so repeated sizes never drift.
    int dx = (client.right - client.left) - (m_client.right - m_client.left);
    int dy = (client.bottom - client.top) - (m_client.bottom - m_client.top);
    // Batching moves the controls in one pass, which reduces flicker. If no batch can be started,
    // the loop places them with SetWindowPos.
    HDWP defer = BeginDeferWindowPos(static_cast<int>(m_entries.size()));
    for (const Entry& e : m_entries) {
        if (!e.control)
            continue;
        RECT r = Place(e.rect, e.anchors, dx, dy);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (defer)
            defer = DeferWindowPos(defer, e.control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        else
            SetWindowPos(e.control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    if (defer)
        EndDeferWindowPos(defer);
    InvalidateRect(m_dialog, nullptr, TRUE);
}
