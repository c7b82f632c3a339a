/*
 * Wraps a Win32 critical section: Init must come before any Enter, and Delete after the last
 * Leave.
 */
#include "foundation/CriticalSection.h"

void CriticalSection::Init()
{
    InitializeCriticalSection(&m_cs);
}

bool CriticalSection::Enter()
{
    EnterCriticalSection(&m_cs);
    return true;
}

bool CriticalSection::TryEnterFor(DWORD waitMs)
{
    if (waitMs == INFINITE) return Enter();
    if (TryEnterCriticalSection(&m_cs)) return true;
    // The API has no timed wait, so this polls; waitMs 0 fails after the one try above.
    const ULONGLONG until = GetTickCount64() + waitMs;
    for (;;) {
        if (GetTickCount64() >= until) return false;
        Sleep(5);
        if (TryEnterCriticalSection(&m_cs)) return true;
    }
}

bool CriticalSection::Leave()
{
    LeaveCriticalSection(&m_cs);
    return true;
}

void CriticalSection::Delete()
{
    DeleteCriticalSection(&m_cs);
}
