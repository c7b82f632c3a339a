#pragma once
// The wait cursor from construction to destruction, around a long operation.
#include <windows.h>

class CPWWaitCursor {
public:
    CPWWaitCursor();
    virtual ~CPWWaitCursor();
    CPWWaitCursor(const CPWWaitCursor&) = delete;
    CPWWaitCursor& operator=(const CPWWaitCursor&) = delete;

private:
    HCURSOR m_previous;
    HCURSOR m_wait;
};
