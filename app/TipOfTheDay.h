#pragma once
// "Tip of the Day": the modal dialog that shows one tip at a time on a painted panel, and
// the routine that runs it with the stored index and show-at-start flag. GUI thread.
#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/gui/CPWToolTip.h"

// The program's tips, in order.
const std::vector<std::string>& TipTexts();

class CTipOfTheDay {
public:
    // tips is borrowed and must outlive the dialog.
    CTipOfTheDay(const std::vector<std::string>& tips, int index, bool showAtStart)
        : m_tips(tips), m_index(index), m_showAtStart(showAtStart)
    {
    }
    virtual ~CTipOfTheDay() {}
    CTipOfTheDay(const CTipOfTheDay&) = delete;
    CTipOfTheDay& operator=(const CTipOfTheDay&) = delete;

    // 1 for OK, 2 for Cancel (-1 when the dialog could not be made).
    INT_PTR DoModal(HWND owner);
    int GetIndex() const { return m_index; }
    bool GetShowAtStart() const { return m_showAtStart; }
    // The text of the tip the index names (out of range: the first).
    std::string CurrentText();

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HWND dialog);
    const std::vector<std::string>& m_tips;
    int m_index;
    bool m_showAtStart;
    // Set once a button has closed the dialog: a second click before it is gone does not
    // step the index again.
    bool m_closing = false;
    CPWToolTip m_toolTip;
};

// Runs the dialog with "TipNum" and "ShowTips", owner the main window, and stores both
// back whichever button closed it.
void ShowTipOfTheDay(HWND mainWnd);
