// The job queue on one thread: order of insertion, owner counts and their notices,
// listener notices per batch, finished notices, removal (also of unknown jobs), job
// reference counts and the decode job's display text.
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"

#include "support/MessagePump.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const RECT kNoRect = {0, 0, 0, 0};
// Must differ from PW_OWNERNOTIFICATION, as one window class records both kinds.
const UINT kListenerMsg = WM_APP + 50;

// A window that records every message of interest it is posted.
class Recorder : public BaseWnd {
public:
    Recorder() { Create(PW_BASEWND_CLASS, "", 0, kNoRect, nullptr, nullptr); }
    LRESULT WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == PW_OWNERNOTIFICATION || msg == kListenerMsg) {
            got.emplace_back((UINT)w, l);
            // The name is copied before Release, which may delete the job. The cast relies on the
            // tests queueing nothing but JobDecode objects.
            if (msg == PW_OWNERNOTIFICATION && w == PW_JOBFINISHED) {
                auto* job = reinterpret_cast<JobDecode*>(l);
                names.push_back(job->Name);   // the job is still there to read
                job->Release();               // the notice's own reference
            }
            return 0;
        }
        return BaseWnd::WindowProc(h, msg, w, l);
    }
    // Pairs of wParam and lParam in order of arrival. A job pointer in here may be dangling by the
    // time a test looks at it, so compare it but do not follow it.
    std::vector<std::pair<UINT, LPARAM>> got;
    std::vector<std::string> names;
};

// Counts destroyed jobs. The fixture resets it in SetUp; a plain TEST has to do so itself.
int g_deleted = 0;

class CountedJob : public JobDecode {
public:
    // A new job has a count of 0, so AddRef gives the creator one reference. The queue takes it
    // over when the job is added, and a job that is never queued must be released by the test.
    explicit CountedJob(const char* name, HWND owner) : JobDecode(name, 3, "p", "d", "", "", 0, false, false, 0)
    {
        Owner = owner;
        AddRef();
    }
    ~CountedJob() override { ++g_deleted; }
};

class QueueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_deleted = 0;
        queue.Create(PW_BASEWND_CLASS, "", 0, kNoRect, nullptr, nullptr);
        queue.AddOwner(PostRecord(owner.GetHwnd(), PW_OWNERNOTIFICATION));
        queue.SetListener(QueueRecord(listener.GetHwnd(), kListenerDecoderManager, kListenerMsg));
    }
    Job* NewJob(const char* name) { return new CountedJob(name, owner.GetHwnd()); }
    // Walks the queue until GetJob returns null. The lock is held throughout because GetJob hands
    // out bare pointers.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        CriticalSectionLock hold(queue.Lock);
        for (size_t i = 0; Job* j = queue.GetJob(i); ++i) names.push_back(static_cast<JobDecode*>(j)->Name);
        return names;
    }
    int OwnerCount()
    {
        CriticalSectionLock hold(queue.Lock);
        return queue.OwnerRecord(owner.GetHwnd()).Count;
    }
    // The order of these members matters: the queue is destroyed first and releases its remaining
    // jobs while the owner and listener windows still exist.
    Recorder owner;
    Recorder listener;
    Queue queue;
};

} // namespace

TEST_F(QueueFixture, FrontInsertionAndOwnerCount)
{
    struct Step { const char* name; bool front; std::vector<std::string> order; };
    const Step steps[] = {
        {"a", true, {"a"}},                   // front of an empty queue appends
        {"b", false, {"a", "b"}},
        {"c", true, {"c", "a", "b"}},         // the others keep their order
        {"d", false, {"c", "a", "b", "d"}},
        {"e", true, {"e", "c", "a", "b", "d"}},
    };
    int n = 0;
    for (const Step& s : steps) {
        queue.AddJob(NewJob(s.name), s.front);
        EXPECT_EQ(Names(), s.order) << s.name;
        EXPECT_EQ(OwnerCount(), ++n) << s.name;
    }
}

TEST_F(QueueFixture, OneListenerNoticePerBatchAndNoneWhenAllFinished)
{
    // Add is the step for batches and is called with the lock held, unlike AddJob. The test never
    // leaves the lock itself; it calls OnEndBatchAdd while holding it, and four additions give a
    // single notice.
    queue.Lock.Enter();
    for (const char* name : {"a", "b", "c", "d"}) queue.Add(NewJob(name), false);
    queue.OnEndBatchAdd();
    pwtest::PumpFor(100);
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_EQ(listener.got[0].first, (UINT)kQueueJobsAvailable);

    // Every job reported finished: neither a batch end nor readiness tells anyone.
    for (size_t i = 0; i < 4; ++i) {
        queue.Lock.Enter();
        Job* j = queue.GetJob(i);
        queue.Lock.Leave();
        // No decoder runs here, so the test sets the state by hand before it reports the job as
        // finished.
        j->State = kJobFinished;
        queue.OnJobNotification(j, kJobNotifyFinished);
    }
    // Finished jobs stay in the queue until they are removed, so the four are counted but no
    // longer worth a notice.
    EXPECT_EQ(queue.GetFinishedCount(), 4u);
    listener.got.clear();
    queue.Lock.Enter();
    queue.OnEndBatchAdd();
    queue.OnManagerNotification(kListenerDecoderManager, kManagerReadyForJobs);
    pwtest::PumpFor(100);
    EXPECT_TRUE(listener.got.empty());

    // One more job: readiness brings a notice again.
    queue.AddJob(NewJob("e"), false);
    queue.OnReadyForJobs(kListenerDecoderManager);
    pwtest::PumpFor(100);
    // Two notices in all for adding the job and for the readiness after it.
    EXPECT_EQ(listener.got.size(), 2u);
}

TEST_F(QueueFixture, FinishedNoticeThenRemovalAndQueueEmpty)
{
    Job* a = NewJob("a");
    Job* b = NewJob("b");
    queue.AddJob(a, false);
    queue.AddJob(b, false);
    a->State = kJobFinished;
    queue.OnJobNotification(a, kJobNotifyFinished);
    // A null job and an unknown notification code must both pass without a notice, so the owner
    // hears of job a alone.
    queue.OnJobNotification(nullptr, kJobNotifyFinished);   // ignored
    queue.OnJobNotification(b, 7);                           // not a finish
    pwtest::PumpFor(100);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].first, (UINT)PW_JOBFINISHED);
    EXPECT_EQ(owner.got[0].second, (LPARAM)a);

    EXPECT_TRUE(queue.Remove(a));
    // The pump above let the owner release the notice's reference, so the queue held the last one
    // and removal deletes the job.
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(queue.GetFinishedCount(), 0u);
    EXPECT_EQ(OwnerCount(), 1);
    EXPECT_TRUE(queue.Remove(b));
    EXPECT_EQ(g_deleted, 2);
    pwtest::PumpFor(100);
    ASSERT_EQ(owner.got.size(), 2u);
    // The second removal brings the owner's count to 0, and that is what posts the empty notice;
    // the first left it at 1.
    EXPECT_EQ(owner.got[1].first, (UINT)PW_QUEUEEMPTY);
    EXPECT_EQ(owner.got[1].second, 0);

    // A finished notice for a job no longer queued is ignored.
    Job* c = NewJob("c");
    queue.OnJobNotification(c, kJobNotifyFinished);
    pwtest::PumpFor(50);
    EXPECT_EQ(owner.got.size(), 2u);
    // The queue never took this job, so the creator's reference is still the test's to release.
    c->Release();
}

TEST_F(QueueFixture, FinishedNoticeKeepsItsJobAliveThroughAnEarlierRemoval)
{
    Job* a = NewJob("a");
    queue.AddJob(a, false);
    a->State = kJobFinished;
    queue.OnJobNotification(a, kJobNotifyFinished);
    // Removed before the owner's message loop reaches the notice: the notice still holds
    // the job.
    EXPECT_TRUE(queue.Remove(a));
    // Removal gave up the queue's reference, but the one taken for the posted notice is left. The
    // job goes when the owner's window handles the message, after its name was read.
    EXPECT_EQ(g_deleted, 0);
    pwtest::PumpFor(100);
    ASSERT_EQ(owner.names, std::vector<std::string>{"a"});
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(QueueFixture, QueueEmptyAgainWhileTheCountStaysZero)
{
    Job* a = NewJob("a");
    Job* b = NewJob("b");
    queue.AddJob(a, false);
    queue.AddJob(b, false);
    // Registering the owner again starts its count afresh.
    queue.AddOwner(PostRecord(owner.GetHwnd(), PW_OWNERNOTIFICATION));
    EXPECT_TRUE(queue.Remove(a));
    EXPECT_TRUE(queue.Remove(b));
    // The count was reset to 0 with two jobs still queued. Removing them must not take it below 0,
    // and each removal posts an empty notice.
    EXPECT_EQ(OwnerCount(), 0);
    pwtest::PumpFor(100);
    ASSERT_EQ(owner.got.size(), 2u);
    EXPECT_EQ(owner.got[0].first, (UINT)PW_QUEUEEMPTY);
    EXPECT_EQ(owner.got[1].first, (UINT)PW_QUEUEEMPTY);
}

TEST_F(QueueFixture, RemovingAnUnknownJobFailsAndLeavesTheQueueAlone)
{
    pwtest::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    queue.AddJob(NewJob("a"), false);
    Job* stranger = NewJob("x");
    EXPECT_FALSE(queue.Remove(stranger));
    // SendMessage to a window of the same thread runs its procedure directly, so the result is
    // that of the removal.
    EXPECT_FALSE(SendMessageA(queue.GetHwnd(), PW_QUEUE_REMOVE, 0, (LPARAM)stranger));
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    EXPECT_EQ(OwnerCount(), 1);
    EXPECT_EQ(g_deleted, 0);
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(logs / "log.txt", log));
    // The log names the job by its address cast to int: on 64-bit builds that is the low half,
    // possibly negative, so the expected text needs the same cast.
    EXPECT_NE(log.find("Queue:Remove(): Unable to remove " + std::to_string((int)(INT_PTR)stranger)),
              std::string::npos)
        << log;
    // The queue's window removes a queued job as the direct call does.
    Job* a = nullptr;
    {
        CriticalSectionLock hold(queue.Lock);
        a = queue.GetJob(0);
    }
    EXPECT_EQ(SendMessageA(queue.GetHwnd(), PW_QUEUE_REMOVE, 0, (LPARAM)a), 1);
    EXPECT_EQ(queue.GetCount(), 0u);
    // The failed removals left the reference alone, so the test releases it.
    stranger->Release();
    // Points the log away from the temporary folder before that folder is destroyed.
    SetLogFolder("");
}

TEST_F(QueueFixture, OwnerRemovedHearsNothing)
{
    // The jobs still name this window as their owner; with no record for it in the queue, neither
    // the finish nor the removal posts anything.
    queue.RemoveOwner(PostRecord(owner.GetHwnd(), PW_OWNERNOTIFICATION));
    Job* a = NewJob("a");
    queue.AddJob(a, false);
    queue.OnJobNotification(a, kJobNotifyFinished);
    EXPECT_TRUE(queue.Remove(a));
    pwtest::PumpFor(100);
    EXPECT_TRUE(owner.got.empty());
}

TEST_F(QueueFixture, DestructionReleasesQueuedJobs)
{
    {
        // The inner scope ends the queue's life with two jobs still in it, and its destructor has
        // to release both.
        Queue q;
        q.Create(PW_BASEWND_CLASS, "", 0, kNoRect, nullptr, nullptr);
        q.AddJob(NewJob("a"), false);
        q.AddJob(NewJob("b"), true);
    }
    EXPECT_EQ(g_deleted, 2);
}

TEST(Job, ReferenceCountDeletesAtZero)
{
    g_deleted = 0;
    Job* j = new CountedJob("a", nullptr);   // count 1
    EXPECT_EQ(j->AddRef(), 2);
    EXPECT_EQ(j->Release(), 1);
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(j->Release(), 0);
    EXPECT_EQ(g_deleted, 1);
}

TEST(Job, DecodeJobDefaultsAndFinishing)
{
    // This job lives on the stack with a count of 0, so it must not go through AddRef and Release:
    // reaching zero would delete it.
    JobDecode j("set", 12, "parts", "dest", "file", "alt.test", 6, true, true, 2);
    EXPECT_EQ(j.Type, 6u);
    EXPECT_EQ(j.State, 0u);
    EXPECT_EQ(j.RefCount, 0);
    EXPECT_EQ(j.Error, 0u);
    EXPECT_FALSE(j.Decoded);
    EXPECT_TRUE(j.Poster.empty());
    EXPECT_TRUE(j.GetOutputPath().empty());
    // The result tells whether the call changed the state, so a second call returns false.
    EXPECT_TRUE(j.SetFinished());
    EXPECT_EQ(j.State, 2u);
    EXPECT_FALSE(j.SetFinished());
}

TEST(Job, DescriptionNeedsRoomForTheTerminator)
{
    JobDecode j("set.bin", 1, "", "", "", "", 0, false, false, 0);
    const std::string text = "Decoding \"set.bin\"";
    struct Case { size_t size; bool ok; };
    // The text is 18 characters long: a buffer of 18 is refused for want of the terminator, and 19
    // is the smallest that works.
    for (const Case& c : {Case{0, false}, Case{text.size(), false}, Case{text.size() + 1, true}, Case{100, true}}) {
        char buf[100];
        // Filled beforehand so that a refused call can be seen to have left the buffer untouched.
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(j.GetDescription(buf, c.size), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(std::string(buf), text);
        } else {
            EXPECT_EQ(buf[0], 'x') << c.size;   // nothing written
        }
    }
    EXPECT_FALSE(j.GetDescription(nullptr, 100));
    char one[4] = "abc";
    // The qualified name calls the base class version and not the override. It refuses a size of 0
    // and otherwise writes an empty string, which replaces the "a" of "abc".
    EXPECT_FALSE(static_cast<Job&>(j).Job::GetDescription(one, 0));
    EXPECT_TRUE(static_cast<Job&>(j).Job::GetDescription(one, 4));
    EXPECT_EQ(one[0], '\0');
}
