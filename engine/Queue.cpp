/*
 * Keeps the jobs in order under Lock and tells other windows about them by posted messages:
 * listeners hear that jobs are available, owners that a job finished or that their count reached
 * 0. A job enters through Add, is marked finished by OnJobFinished and leaves through OnRemove;
 * the queue holds one reference to it for that whole stay. Adding has two steps under one hold of
 * Lock: Add, once per job, then OnEndBatchAdd, which posts the notices and leaves the lock.
 */
#include "engine/Queue.h"

#include <algorithm>

#include "foundation/Log.h"

// With Count at 2, Decrement(1) returns 1 and posts nothing; the next call returns 0 and posts
// PW_QUEUEEMPTY.
int32_t PostRecord::Decrement(int32_t n)
{
    Count -= n;
    if (Count < 0) Count = 0;
    // An entry made by a lookup has no window; posting to none would land in the
    // caller's own thread queue.
    if (Count == 0 && Window) PostMessageA(Window, Message, PW_QUEUEEMPTY, 0);
    return Count;
}

Queue::Queue() : LogEnabled(false), FinishedCount(0)
{
    m_bAutoDelete = false;   // a member of the engine: its window never deletes it
    Lock.Init();
}

Queue::~Queue()
{
    if (LogEnabled) DebugLog("%T: ~Queue destructor called\n");
    Lock.Enter();
    std::vector<Job*> jobs;
    // Emptying Jobs under Lock and releasing from the local copy means that no job is destroyed
    // while Lock is held.
    jobs.swap(Jobs);
    m_reported.clear();
    FinishedCount = 0;
    Lock.Leave();
    for (Job* job : jobs) job->Release();
    Lock.Delete();
}

// The map makes a record with a null Window and Count 0 for an unknown owner, which is why
// Decrement and OnJobFinished test Window before posting. The reference holds until that entry is
// erased, so use it under the same hold of Lock.
PostRecord& Queue::OwnerRecord(HWND owner)
{
    return Owners[owner];
}

void Queue::Add(Job* job, bool atFront)
{
    if (!atFront || Jobs.empty())
        Jobs.push_back(job);
    else
        Jobs.insert(Jobs.begin(), job);
    // Balanced by Decrement(1) in OnRemove.
    OwnerRecord(job->Owner).Count++;
}

// The notices are posted, not sent, so this thread never waits for a listener that itself needs
// Lock. Nothing is posted when every queued job was already reported, as with 3 jobs and
// FinishedCount 3.
void Queue::OnEndBatchAdd()
{
    if (HasUnfinished()) {
        for (auto& entry : Listeners) {
            entry.second.Notified = true;
            PostMessageA(entry.second.Window, entry.second.Message, kQueueJobsAvailable, 0);
        }
    }
    Lock.Leave();
}

void Queue::AddJob(Job* job, bool atFront)
{
    Lock.Enter();
    Add(job, atFront);
    // Also leaves the Lock entered above.
    OnEndBatchAdd();
}

void Queue::AddOwner(const PostRecord& record)
{
    CriticalSectionLock hold(Lock);
    // Replaces the whole entry, Count included, so an owner is registered before its jobs are
    // added.
    Owners[record.Window] = record;
}

void Queue::RemoveOwner(const PostRecord& record)
{
    CriticalSectionLock hold(Lock);
    // The owner's jobs stay queued; when one finishes later, its new blank entry has no window and
    // nothing is posted.
    Owners.erase(record.Window);
}

void Queue::SetListener(const QueueRecord& record)
{
    CriticalSectionLock hold(Lock);
    Listeners[record.Kind] = record;
}

Job* Queue::GetJob(size_t index)
{
    // Null past the end lets a caller walk the indexes upward until it gets null.
    return index < Jobs.size() ? Jobs[index] : nullptr;
}

bool Queue::Contains(Job* job)
{
    // Compares pointers without reading the job, so a job that has already left the queue can be
    // asked about.
    return std::find(Jobs.begin(), Jobs.end(), job) != Jobs.end();
}

size_t Queue::GetCount()
{
    CriticalSectionLock hold(Lock);
    return Jobs.size();
}

uint32_t Queue::GetFinishedCount()
{
    CriticalSectionLock hold(Lock);
    return FinishedCount;
}

void Queue::OnJobNotification(Job* job, uint32_t code)
{
    if (LogEnabled) DebugLog("%T: Queue::OnJobNotification: Called.\n");
    if (!job) return;
    if (code == kJobNotifyFinished) OnJobFinished(job);
}

void Queue::OnJobFinished(Job* job)
{
    CriticalSectionLock hold(Lock);
    if (LogEnabled) DebugLog("%T: Queue::OnJobFinished() called.\n");
    if (!Contains(job)) return;
    // insert reports false for a job already in the set, so a repeated notice doesn't count twice.
    if (m_reported.insert(job).second) FinishedCount++;
    PostRecord& owner = OwnerRecord(job->Owner);
    if (!owner.Window) return;
    // The notice carries a reference of its own: the owner may remove the job (releasing
    // the queue's reference) before this message is handled.
    job->AddRef();
    // When the post fails, no owner will release the extra reference, so it is dropped here.
    if (!PostMessageA(owner.Window, owner.Message, PW_JOBFINISHED, (LPARAM)job)) job->Release();
}

void Queue::OnManagerNotification(uint32_t kind, uint32_t code)
{
    if (code == kManagerReadyForJobs) {
        if (LogEnabled) DebugLog("%T: Queue::OnManagerNotification(%d, ReadyForJobs): Called.\n", (int)kind);
        OnReadyForJobs(kind);
        return;
    }
    if (LogEnabled) {
        DebugLog("%T: Queue::OnManagerNotification(%d, %d) Unknown notification\n", (int)kind, (int)code);
        DebugLog("%T: Queue::OnManagerNotification: Exiting.\n");
    }
}

// Tells just the listener of this kind, where OnEndBatchAdd tells them all. With nothing
// unfinished the manager gets no notice now and hears from the next OnEndBatchAdd.
void Queue::OnReadyForJobs(uint32_t kind)
{
    if (LogEnabled) DebugLog("%T: Queue::OnReadyForJobs(%d): Called.\n", (int)kind);
    Lock.Enter();
    const bool waiting = HasUnfinished();
    if (waiting) {
        auto it = Listeners.find(kind);
        if (it != Listeners.end()) {
            if (LogEnabled) DebugLog("%T: Queue::OnReadyForJobs(%d): Notifying.\n", (int)kind);
            it->second.Notified = true;
            PostMessageA(it->second.Window, it->second.Message, kQueueJobsAvailable, 0);
        }
    }
    Lock.Leave();
    if (waiting && LogEnabled) DebugLog("%T: Queue::OnReadyForJobs(%d): Exiting.\n", (int)kind);
}

bool Queue::Remove(Job* job)
{
    if (LogEnabled) DebugLog("%T: Queue::Remove called.\n");
    // Done here rather than by a message to the worker: the worker may be inside a long
    // decode, and the caller (the GUI thread) must keep pumping its sockets and timers.
    const bool removed = OnRemove(job);
    if (!removed) DebugLog("%T: Queue:Remove(): Unable to remove %d\n", (int)(INT_PTR)job);
    return removed;
}

bool Queue::OnRemove(Job* job)
{
    if (LogEnabled) DebugLog("%T: Queue::OnRemove: Called\n");
    CriticalSectionLock hold(Lock);
    if (LogEnabled) DebugLog("%T: Queue::OnRemove: Locked\n");
    auto it = std::find(Jobs.begin(), Jobs.end(), job);
    if (it == Jobs.end()) {
        if (LogEnabled) DebugLog("%T: Queue::OnRemove: job doesn't exist. returning\n");
        return false;
    }
    if (LogEnabled) DebugLog("%T: Queue::OnRemove: Removing from owner count\n");
    // The owner is read from the job before Release, which may free it.
    OwnerRecord(job->Owner).Decrement(1);
    // Lowered only for a reported job, to keep HasUnfinished right: of 3 jobs with 1 reported,
    // removing the reported one leaves 2 and 0, removing another leaves 2 and 1.
    if (m_reported.erase(job)) FinishedCount--;
    Jobs.erase(it);
    job->Release();
    return true;
}

LRESULT Queue::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PW_QUEUE_ADDJOB:
        Lock.Enter();
        Add(reinterpret_cast<Job*>(lParam), false);
        OnEndBatchAdd();
        return 0;
    case PW_QUEUE_BEGINBATCH:
        // Lock stays held after this message returns, until PW_QUEUE_ENDBATCH leaves it on the
        // same thread; the PW_QUEUE_BATCHADD messages between rely on that hold.
        Lock.Enter();
        return 0;
    case PW_QUEUE_BATCHADD:
        Add(reinterpret_cast<Job*>(lParam), false);
        return 0;
    case PW_QUEUE_ENDBATCH:
        OnEndBatchAdd();
        return 0;
    case PW_QUEUE_REMOVE:
        return OnRemove(reinterpret_cast<Job*>(lParam)) ? 1 : 0;
    case PW_QUEUE_JOBNOTIFICATION:
        OnJobNotification(reinterpret_cast<Job*>(lParam), (uint32_t)wParam);
        return 0;
    case PW_QUEUE_MANAGERNOTIFICATION:
        OnManagerNotification((uint32_t)lParam, (uint32_t)wParam);
        return 0;
    default:
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
}
