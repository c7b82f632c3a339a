#pragma once
// A Win32 critical section used in place. Init and Delete are explicit because the
// worker engine's locks are set up and torn down at known points of the run; the
// program-wide locks use StaticCriticalSection, which does both by itself.
#include <windows.h>

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Init();
    bool Enter();   // waits without a time limit; re-entrant on the owning thread
    bool Leave();
    void Delete();

    CRITICAL_SECTION m_cs;
};

// A lock that is usable for its whole lifetime: a static one exists from before the
// entry point until after it returns.
class StaticCriticalSection : public CriticalSection {
public:
    StaticCriticalSection() { Init(); }
    ~StaticCriticalSection() { Delete(); }
};

// Holds a critical section for one scope, so no early return can leave it held.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionLock() { m_cs.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
private:
    CriticalSection& m_cs;
};
