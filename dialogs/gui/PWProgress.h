#pragma once
// A smooth progress bar that redraws at most once per percent of its range, so a loop
// over half a million rows can report every row without flooding the control.
#include <windows.h>

#include "headers/ArticleInfoList.h"

// The redraw rule, apart from the window: true when position should be sent to the
// control, updating the last percentage and position kept by the caller. With an upper
// bound of 0 every new position is sent and a repeated one skipped.
bool ProgressShouldSend(int upper, int position, int& lastPercent, int& lastPosition);

class PWProgress : public ListProgress {
public:
    PWProgress() = default;
    ~PWProgress() override;
    PWProgress(const PWProgress&) = delete;
    PWProgress& operator=(const PWProgress&) = delete;

    // Creates the visible control in parent and sets the range and position 0. A control
    // that cannot be made is noted in the error log; the call still answers true, since
    // the work it shows goes on without it.
    bool Create(HWND parent, int x, int y, int width, int height, int lower, int upper);
    void SetRange(int lower, int upper);
    // Always true (ListProgress's answer: go on).
    bool SetPos(int position) override;

    HWND GetHwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
    int m_upper = 0;
    int m_lower = 0;
    int m_lastPos = -1;
    int m_lastPercent = -1;
};
