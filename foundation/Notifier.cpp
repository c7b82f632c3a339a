#include "foundation/Notifier.h"

Notifier::Notifier() : m_hWnd(nullptr), m_msg(0) {}

Notifier::Notifier(const Notifier& other) : m_hWnd(other.m_hWnd), m_msg(other.m_msg) {}

Notifier& Notifier::operator=(const Notifier& other)
{
    if (this != &other) {
        m_hWnd = other.m_hWnd;
        m_msg = other.m_msg;
    }
    return *this;
}

bool Notifier::Post(WPARAM wParam, LPARAM lParam)
{
    // A post to no window would land in this thread's own queue as a thread message.
    if (!m_hWnd) return false;
    return PostMessageA(m_hWnd, m_msg, wParam, lParam) != FALSE;
}
