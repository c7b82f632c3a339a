/*
 * Runs a worker thread from start to end. Start creates the thread and waits on an event until
 * ThreadProc has made the message queue and run InitInstance; Run then lasts until the thread is
 * to end, and ExitInstance follows on the same thread. A stop raises a flag and an event, posts
 * WM_CLOSE and waits, and StopWithin goes on to Terminate if that fails. m_hThread is
 * INVALID_HANDLE_VALUE while there is no thread to stop.
 */
#include "foundation/BaseThread.h"

#include <cstdlib>
#include <process.h>

#include "foundation/Log.h"

namespace {
// How often a stop that is still waiting posts WM_CLOSE again.
const DWORD kRepostIntervalMs = 500;
// The BaseThread whose ThreadProc runs on this thread.
thread_local BaseThread* t_current = nullptr;
} // namespace

BaseThread::BaseThread()
    : m_hStartEvent(nullptr),
      m_threadId(0xFFFFFFFFu),
      m_hThread(INVALID_HANDLE_VALUE),
      m_stopRequested(0),
      m_hStopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

BaseThread::~BaseThread()
{
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

// The handle belongs to the BaseThread object, which closes it; callers only wait on it.
HANDLE BaseThread::CurrentStopEvent()
{
    return t_current ? t_current->m_hStopEvent : nullptr;
}

bool BaseThread::CurrentStopRequested()
{
    return t_current && t_current->StopRequested();
}

bool BaseThread::Start()
{
    // Cleared before the thread exists, so a restarted object doesn't see the request of its last
    // stop.
    InterlockedExchange(&m_stopRequested, 0);
    if (m_hStopEvent) ResetEvent(m_hStopEvent);
    m_hStartEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    unsigned threadId = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, &BaseThread::ThreadProc, this, 0, &threadId);
    if (h == 0) {
        // The thread could not be made: nothing runs, so the starter sees no engine.
        ErrorLogPrintf("%T: BaseThread::Start: the thread could not be started (%d)\n",
                       (int)errno);
        CloseHandle(m_hStartEvent);
        m_hStartEvent = nullptr;
        return true;
    }
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_threadId = threadId;
    WaitForSingleObject(m_hStartEvent, INFINITE);
    // ThreadProc's only use of this event is the SetEvent that ended the wait, so it can be closed
    // now.
    CloseHandle(m_hStartEvent);
    m_hStartEvent = nullptr;
    return true;
}

unsigned __stdcall BaseThread::ThreadProc(void* param)
{
    BaseThread* self = static_cast<BaseThread*>(param);
    t_current = self;
    MSG msg;
    // This call makes the system create the thread's message queue; until then a
    // PostThreadMessageA to it fails. It must come before the SetEvent that lets Start return.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    // The C runtime keeps the rand state per thread, so the seed has to be set on this one.
    srand(GetTickCount());
    self->InitInstance();
    SetEvent(self->m_hStartEvent);
    DWORD code = self->Run();
    self->ExitInstance();
    _endthreadex(code);
    return code;
}

void BaseThread::Stop()
{
    StopWithin(PW_THREAD_STOP_TIMEOUT_MS);
}

bool BaseThread::StopRequested() const
{
    return m_stopRequested != 0;
}

void BaseThread::StopWithin(DWORD timeoutMs)
{
    if (!WaitForStop(timeoutMs)) Terminate();
}

bool BaseThread::IsRunning() const
{
    return m_hThread != INVALID_HANDLE_VALUE;
}

// Call it from another thread: on the thread itself it would wait for its own end.
bool BaseThread::WaitForStop(DWORD timeoutMs)
{
    if (m_hThread == INVALID_HANDLE_VALUE) return true;
    // Raised before WM_CLOSE is posted, so work that polls the request can return to the message
    // loop that reads it.
    InterlockedExchange(&m_stopRequested, 1);
    if (m_hStopEvent) SetEvent(m_hStopEvent);
    PostThreadMessageA(m_threadId, WM_CLOSE, 0, 0);

    const DWORD started = GetTickCount();
    DWORD lastPost = started;
    bool ended = false;
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        DWORD elapsed = GetTickCount() - started;
        if (elapsed >= timeoutMs) break;
        DWORD slice = timeoutMs - elapsed;
        // A timeout of 1200 ms is waited in slices of about 500, 500 and 200 unless a sent message
        // wakes it sooner.
        if (slice > kRepostIntervalMs) slice = kRepostIntervalMs;
        DWORD r = MsgWaitForMultipleObjects(1, &m_hThread, FALSE, slice, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (r == WAIT_OBJECT_0 + 1) {
            // Delivers the messages other threads sent to this one; posted ones stay queued.
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else if (r == WAIT_FAILED) {
            break;
        }
        // Measured from the last post, so waking early for sent messages doesn't flood the thread
        // with WM_CLOSE.
        if (GetTickCount() - lastPost >= kRepostIntervalMs) {
            PostThreadMessageA(m_threadId, WM_CLOSE, 0, 0);
            lastPost = GetTickCount();
        }
    }
    // Catches a thread that ended just as the time ran out, and gives a timeout of 0 its one
    // check, since the loop then never waits.
    if (!ended && WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0) ended = true;
    if (!ended) {
        ErrorLogPrintf("%T: BaseThread::Stop: thread %d did not end within %d ms\n", (int)m_threadId,
                       (int)timeoutMs);
        return false;
    }
    CloseHandle(m_hThread);
    m_hThread = INVALID_HANDLE_VALUE;
    m_threadId = 0xFFFFFFFFu;
    return true;
}

void BaseThread::Terminate()
{
    if (m_hThread == INVALID_HANDLE_VALUE) return;
    // A thread that has ended since the last wait only needs its handle closed.
    if (WaitForSingleObject(m_hThread, 0) != WAIT_OBJECT_0) {
        ErrorLogPrintf("%T: BaseThread::Stop: thread %d is still running, terminating it\n", (int)m_threadId);
        TerminateThread(m_hThread, 0);
        // TerminateThread can return before the thread is gone, so its end is awaited for up to 5
        // seconds.
        WaitForSingleObject(m_hThread, 5000);
    }
    CloseHandle(m_hThread);
    m_hThread = INVALID_HANDLE_VALUE;
    m_threadId = 0xFFFFFFFFu;
}
