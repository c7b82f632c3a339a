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
    // Waits up to waitMs (INFINITE: as Enter); true when entered, and then Leave is owed.
    bool TryEnterFor(DWORD waitMs);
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

// Holds a critical section for one scope if it can be had within a bounded wait: for a
// path that must go on (the exit's saves) even when another thread keeps the lock.
class BoundedCriticalSectionLock {
public:
    BoundedCriticalSectionLock(CriticalSection& cs, DWORD waitMs) : m_cs(cs), m_held(cs.TryEnterFor(waitMs)) {}
    ~BoundedCriticalSectionLock()
    {
        if (m_held) m_cs.Leave();
    }
    BoundedCriticalSectionLock(const BoundedCriticalSectionLock&) = delete;
    BoundedCriticalSectionLock& operator=(const BoundedCriticalSectionLock&) = delete;
    bool Held() const { return m_held; }

private:
    CriticalSection& m_cs;
    bool m_held;
};
