#pragma once
// A window and a message number to post notifications to; the owner fills both.
#include <windows.h>

class Notifier {
public:
    Notifier();
    virtual ~Notifier() = default;
    Notifier(const Notifier& other);
    Notifier& operator=(const Notifier& other);

    // Posts the stored message; false when the post failed (for one, the window is gone).
    bool Post(WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;
    UINT m_msg;
};
