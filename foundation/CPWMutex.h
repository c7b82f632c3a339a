#pragma once
// A named system mutex. The header cache's one ("PW_2.0_CACHE") also serialises two
// running copies of the program that share the cache folder.
#include <windows.h>

class CPWMutex {
public:
    CPWMutex(LPSECURITY_ATTRIBUTES security, BOOL initiallyOwned, const char* name);
    virtual ~CPWMutex();
    CPWMutex(const CPWMutex&) = delete;
    CPWMutex& operator=(const CPWMutex&) = delete;

    // True only when the wait ended with the mutex acquired normally. An abandoned mutex
    // (its last owner ended without releasing it) is held after the call, yet gives false;
    // so is a time-out or a missing handle, where it is not held.
    bool Lock(DWORD timeoutMs);
    void Unlock();

    HANDLE m_hMutex;
};

// Name of the header cache's mutex, shared by every copy of the program.
#define PW_CACHE_MUTEX_NAME "PW_2.0_CACHE"
