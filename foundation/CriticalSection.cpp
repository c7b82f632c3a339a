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

bool CriticalSection::Leave()
{
    LeaveCriticalSection(&m_cs);
    return true;
}

void CriticalSection::Delete()
{
    DeleteCriticalSection(&m_cs);
}
