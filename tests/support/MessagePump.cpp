/*
 * Dispatches queued messages, testing the condition after each one and again once the queue is
 * empty, before the time is checked.
 */
#include "support/MessagePump.h"

#include <windows.h>

namespace pwtest {

bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (done())
                return true;
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Wakes after 10 ms even without a message, so a condition changed elsewhere is noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(unsigned ms)
{
    PumpUntil([] { return false; }, ms);
}

} // namespace pwtest
