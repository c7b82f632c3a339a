/*
 * Shows progress in a common-controls bar. SetPos hands each position to ProgressShouldSend, whose
 * remembered percentage and position decide whether the control gets a message.
 */
#include "dialogs/gui/PWProgress.h"

#include <commctrl.h>

#include "foundation/Log.h"

bool ProgressShouldSend(int upper, int position, int& lastPercent, int& lastPosition)
{
    if (upper != 0) {
        // 64-bit product: positions near INT_MAX times 100 would overflow an int.
        int percent = static_cast<int>(static_cast<long long>(position) * 100 / upper);
        // With upper 500000, positions 5000 to 9999 all give 1 percent, so only the first of them
        // is sent.
        if (percent == lastPercent) return false;
        lastPercent = percent;
    }
    if (position == lastPosition) return false;
    lastPosition = position;
    return true;
}

PWProgress::~PWProgress()
{
    if (m_hWnd) DestroyWindow(m_hWnd);
}

bool PWProgress::Create(HWND parent, int x, int y, int width, int height, int lower, int upper)
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    m_hWnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, x, y, width, height, parent,
                             nullptr, instance, nullptr);
    if (!m_hWnd) {
        ErrorLogLastError("Create", "Create");
        return true;
    }
    SetRange(lower, upper);
    SetPos(0);
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

void PWProgress::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    if (m_hWnd) SendMessageA(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

bool PWProgress::SetPos(int position)
{
    // The rule is asked before the window is tested, so the remembered values move on even when
    // Create made no control.
    if (ProgressShouldSend(m_upper, position, m_lastPercent, m_lastPos) && m_hWnd)
        SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    return true;
}
