#include "foundation/CPWMutex.h"

CPWMutex::CPWMutex(LPSECURITY_ATTRIBUTES security, BOOL initiallyOwned, const char* name)
{
    // Opens the mutex when another copy of the program already created it.
    m_hMutex = CreateMutexA(security, initiallyOwned, name);
}

CPWMutex::~CPWMutex()
{
    if (m_hMutex) CloseHandle(m_hMutex);
    m_hMutex = nullptr;
}

bool CPWMutex::Lock(DWORD timeoutMs)
{
    if (!m_hMutex) return false;
    return WaitForSingleObject(m_hMutex, timeoutMs) == WAIT_OBJECT_0;
}

void CPWMutex::Unlock()
{
    if (m_hMutex) ReleaseMutex(m_hMutex);
}
