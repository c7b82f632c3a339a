#pragma once
// The engine's job queue: a hidden window on the worker thread that keeps the jobs in
// order, the owners that hear about their jobs and the managers that take them, all
// under one lock. Producers and owners call it directly from any thread; managers report
// back on the worker thread.
#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/Job.h"
#include "foundation/BaseWnd.h"
#include "foundation/CriticalSection.h"

// What a queue owner is posted (the main window registers this message). A
// PW_JOBFINISHED notice holds a reference to its job, which the owner releases when it
// has handled the notice (after its Queue::Remove).
#define PW_OWNERNOTIFICATION (WM_APP + 3)
#define PW_QUEUEEMPTY 1000
#define PW_JOBFINISHED 1001

// The queue window's own messages.
#define PW_QUEUE_ADDJOB (WM_APP + 10)
#define PW_QUEUE_BEGINBATCH (WM_APP + 11)
#define PW_QUEUE_BATCHADD (WM_APP + 12)
#define PW_QUEUE_ENDBATCH (WM_APP + 13)
#define PW_QUEUE_REMOVE (WM_APP + 17)
#define PW_QUEUE_JOBNOTIFICATION (WM_APP + 19)
#define PW_QUEUE_MANAGERNOTIFICATION (WM_APP + 20)

// Listener kinds and the codes managers report.
enum : uint32_t { kListenerServerManager = 3, kListenerDecoderManager = 5 };
enum : uint32_t { kJobNotifyFinished = 2 };
enum : uint32_t { kManagerReadyForJobs = 0 };
// wParam of a listener's notice.
enum : uint32_t { kQueueJobsAvailable = 1 };

struct PostRecord {
    PostRecord() : Window(nullptr), Message(0), Count(0), Stopped(false) {}
    PostRecord(HWND window, UINT message) : Window(window), Message(message), Count(0), Stopped(false) {}
    // Lowers the count (never below 0); at 0 the owner is told its queue is empty.
    int32_t Decrement(int32_t n);

    HWND Window;
    UINT Message;
    int32_t Count;
    bool Stopped;
};

struct QueueRecord {
    QueueRecord() : Window(nullptr), Kind(0), Message(0), Notified(false) {}
    QueueRecord(HWND window, uint32_t kind, UINT message) : Window(window), Kind(kind), Message(message), Notified(false) {}
    HWND Window;
    uint32_t Kind;
    UINT Message;
    bool Notified;
};

class Queue : public BaseWnd {
public:
    Queue();
    ~Queue() override;
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Caller holds Lock. The caller's reference passes to the queue.
    void Add(Job* job, bool atFront);
    // Caller holds Lock, which this leaves.
    void OnEndBatchAdd();
    void AddJob(Job* job, bool atFront);
    void AddOwner(const PostRecord& record);
    void RemoveOwner(const PostRecord& record);
    void SetListener(const QueueRecord& record);
    // Caller holds Lock.
    Job* GetJob(size_t index);
    bool Contains(Job* job);
    // Caller holds Lock; the owner entry is created when missing.
    PostRecord& OwnerRecord(HWND owner);

    void OnJobNotification(Job* job, uint32_t code);
    void OnJobFinished(Job* job);
    void OnManagerNotification(uint32_t kind, uint32_t code);
    void OnReadyForJobs(uint32_t kind);

    // Takes the job out of the queue on the calling thread; see OnRemove.
    bool Remove(Job* job);
    // Under Lock only, so it never waits for a decode in progress: a job that a manager
    // is still working on leaves the queue at once (the manager's own reference keeps it
    // alive) and its owner hears nothing more about it.
    bool OnRemove(Job* job);

    size_t GetCount();
    uint32_t GetFinishedCount();

    bool LogEnabled;
    std::vector<Job*> Jobs;
    uint32_t FinishedCount;
    std::map<uint32_t, QueueRecord> Listeners;
    std::map<HWND, PostRecord> Owners;
    CriticalSection Lock;

private:
    bool HasUnfinished() const { return FinishedCount < Jobs.size(); }
    // Jobs whose completion was reported and that are still queued; FinishedCount is its
    // size. Kept apart from the job's state, which the manager writes without Lock.
    std::set<Job*> m_reported;
};
