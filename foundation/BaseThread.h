#pragma once
// A thread with its own message queue. Start returns only once the thread has its queue
// and has run InitInstance, so whatever InitInstance creates (hidden windows above all)
// exists before the starter posts or sends anything to it.
#include <windows.h>

class BaseThread {
public:
    BaseThread();
    virtual ~BaseThread();
    BaseThread(const BaseThread&) = delete;
    BaseThread& operator=(const BaseThread&) = delete;

    virtual bool InitInstance() = 0;
    virtual bool ExitInstance() = 0;
    virtual DWORD Run() = 0;

    bool Start();
    // Asks the thread to end and waits up to 30000 ms; see StopWithin.
    void Stop();
    // WaitForStop, then Terminate when the thread is still running.
    void StopWithin(DWORD timeoutMs);
    // The cooperative stop: raises the stop request, posts WM_CLOSE to the thread and
    // waits for it to end, re-posting WM_CLOSE now and then in case a modal loop on the
    // thread swallowed it, and delivering messages sent to the calling thread meanwhile
    // so a worker blocked in SendMessage to it can finish. True when the thread ended
    // (the object is then reset); false, with an error-log line, when it still runs after
    // timeoutMs: it is left running, handle and all, and this object must outlive it.
    bool WaitForStop(DWORD timeoutMs);
    // The last resort for a thread that did not stop: whatever it held (locks, files) stays
    // held and its ExitInstance never runs, so a caller terminates it only once nothing
    // it still has to do needs those locks. Logged in the error log; nothing without a
    // running thread.
    void Terminate();
    // True while a started thread has not been seen to end.
    bool IsRunning() const;

    // True once a stop was asked for: long work on the thread polls it and returns early,
    // so the thread reaches its message loop and ends with its locks and files in order.
    bool StopRequested() const;

    static unsigned __stdcall ThreadProc(void* param);

    // The stop request as an event (manual reset, set by StopWithin), for work that waits
    // on something else: it waits on both and returns early. Null on a thread that is not
    // a BaseThread.
    static HANDLE CurrentStopEvent();
    // The same request as a plain flag read, for checks made per line or per write: a
    // look at the event is a kernel call (under Wine a round trip to the wineserver).
    // False on a thread that is not a BaseThread.
    static bool CurrentStopRequested();

    HANDLE m_hStartEvent;
    DWORD m_threadId;
    HANDLE m_hThread;
    // Raised and lowered together with m_hStopEvent (StopWithin, Start).
    volatile LONG m_stopRequested;
    HANDLE m_hStopEvent;
};

// The stop wait the program uses at exit.
#define PW_THREAD_STOP_TIMEOUT_MS 30000
