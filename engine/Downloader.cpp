/*
 * Takes articles from a download queue and hands them to a fixed set of connection slots, up to
 * the connection limit at once. FillAllSlots picks a slot, DGA checks the article against history,
 * existing files and filters, and the slot's connection fetches it. When the article ends,
 * CSlot::OnFinished records its state, frees the slot and posts a note to a hidden window;
 * handling that note deletes the item and fills the slots again. When nothing is busy and no note
 * is pending, the finished callback runs. The limits, the window and the list of live downloaders
 * are shared by all downloaders.
 */
#include "engine/Downloader.h"

#include <climits>
#include <cstring>

#include "foundation/BaseWnd.h"
#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/GroupList.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "headers/SubjectParser.h"

unsigned char g_DownloaderLogOn = 0;
unsigned char g_SlotLogOn = 0;

namespace {

// Both limits are shared by all downloaders, not kept per object. Each downloader remembers in
// m_ConfiguredSlots the maximum it last adapted to, and HandleSlotsChange compares the two.
int g_MaxConnections = 1;
int g_DynamicConnections = 1;

// The do/while wrapper makes a call one statement, so it can stand in an unbraced if/else as in
// FillAllSlots. The arguments are not evaluated while the log is off, so they must have no side
// effects the code relies on.
#define DLOG(...) do { if (g_DownloaderLogOn) DebugLog(__VA_ARGS__); } while (0)
#define SLOG(...) do { if (g_SlotLogOn) DebugLog(__VA_ARGS__); } while (0)

// The message that carries a finished article's end to the downloader (wParam: the queue
// id, lParam: keep). Posted, so a chain of articles that end at once (a queue of ids the
// server refuses) goes round the message loop instead of nesting one call per article.
const UINT kFinishedMessage = WM_APP + 0x310;

// One window for every downloader of the thread: the id and the downloader travel
// together in a small record the window owns until it is handled.
struct FinishedNote {
    CDownloader* downloader;
    uint64_t serial;   // tells a later downloader at the same address from this one
    uint32_t id;
    bool keep;
    // Used as an identity first: OnFinishedNote looks it up among its own slots before it reads
    // anything through it.
    const CSlot* slot;   // the slot whose article ended
};

// A downloader has its record here from the end of its constructor to the start of its destructor.
// The address alone would not do, since a new object can be allocated where an old one was.
struct LiveDownloader {
    CDownloader* downloader;
    uint64_t serial;
};

std::vector<LiveDownloader>& LiveDownloaders()
{
    static std::vector<LiveDownloader> live;
    return live;
}

// Returns 0 for a downloader with no record. Serials start at 1, so a note posted by a live
// downloader cannot match once that downloader is gone.
uint64_t SerialOf(const CDownloader* d)
{
    for (const LiveDownloader& l : LiveDownloaders())
        if (l.downloader == d)
            return l.serial;
    return 0;
}

// Receives the notes that PostFinished sends and passes each to its downloader. The window is
// message-only (HWND_MESSAGE), so it is never shown and exists just to be posted to.
class FinishedRouter : public BaseWnd {
public:
    FinishedRouter()
    {
        RECT zero = {};
        Create(PW_BASEWND_CLASS, "", 0, zero, HWND_MESSAGE, nullptr);
    }
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kFinishedMessage) {
            FinishedNote* note = reinterpret_cast<FinishedNote*>(lParam);
            // A downloader destroyed since the post is not called.
            if (SerialOf(note->downloader) == note->serial)
                note->downloader->OnFinishedNote(note->id, note->keep, note->slot);
            // The window owns the note and frees it whether or not the downloader was still there.
            // Only the note is touched after the call, because the call may have destroyed the
            // downloader.
            delete note;
            return 0;
        }
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
};

// Created on first use and kept for the life of the process. Windows delivers a window's messages
// to the thread that created it, so notes are handled on the thread that made the first call, and
// that thread must run a message loop.
FinishedRouter& Router()
{
    static FinishedRouter* router = new FinishedRouter();
    return *router;
}

// Returns true once the window has taken over the note. On false nothing was sent, the note is
// freed here, and the caller has to report the end itself, as CSlot::OnFinished does with a direct
// call.
bool PostFinished(CDownloader* downloader, uint32_t id, bool keep, const CSlot* slot)
{
    FinishedNote* note = new FinishedNote{downloader, SerialOf(downloader), id, keep, slot};
    // Counted before the post so that the pending count already covers the note when it is
    // handled. OnFinishedNote takes it off again on delivery, NoteDropped when the post fails.
    downloader->NotePosted();
    if (PostMessageA(Router().GetHwnd(), kFinishedMessage, 0, reinterpret_cast<LPARAM>(note)))
        return true;
    downloader->NoteDropped();
    delete note;
    return false;
}

} // namespace

// --- slots ------------------------------------------------------------------------------

CSlot::CSlot(CDownloader* owner, const char* dialEntry, const char* dialUser, const char* dialPassword,
             CListLog* userLog)
    : m_Connection(dialEntry, dialUser, dialPassword, userLog), m_Owner(owner)
{
    if (g_LogOn)
        g_SlotLogOn = 1;
}

// Ends the job first and then the socket, while the connection member still exists. Unlike Stop,
// it does not touch the article's state in the queue.
CSlot::~CSlot()
{
    SLOG("~CSlot: Calling CloseHandle\n");
    m_Connection.CloseHandle();
    SLOG("~CSlot: Calling CloseSocket\n");
    m_Connection.CloseSocket();
    SLOG("~CSlot: Setting Busy flag to false.\n");
    m_Busy = false;
    SLOG("~CSlot: Returning.\n");
}

// Hands one article to the slot's connection. Returns false and changes nothing when the slot is
// still busy; true means the job was handed over, not that it is still running, since it can end
// inside this call.
bool CSlot::GetArticle(uint32_t id, CQueueAdditional* additional, const char* fileName, const char* partsFolder,
                       const char* downloadFolder, const char* server, const char* user, const char* password,
                       const char* group, int part, int total, ArticleNumber number, int purpose, int xover,
                       const SearchString* headerFilter, const char* queueSubject, int port)
{
    if (IsBusy()) {
        SLOG("%T: CSlot::GetArticle(): Slot is too busy for Id %d.\n", static_cast<int>(id));
        return false;
    }
    // Id, busy flag and queue state are set before the connection starts, because the job may end
    // during the start and OnFinished then reads m_Id and clears m_Busy. Set afterwards, they
    // would mark a finished slot as busy for good.
    m_Id = id;
    m_Busy = true;
    SLOG("%T: CSlot::GetArticle(): Setting id %d state to %d.\n", static_cast<int>(id), 1);
    m_Owner->SetArticleState(id, CDownloadQueue::StateDownloading);
    m_Connection.Progress().queueId = id;
    m_Connection.Progress().changed = 1;
    m_Connection.SetArticleKey(queueSubject);
    // The slot's own address travels as the first callback word, and the static Finished turns it
    // back into the object. The connection is a member of the slot, so the address stays valid as
    // long as the connection does.
    m_Connection.GetArticle(additional, fileName, partsFolder, downloadFolder, part, total, server, user, password,
                            group, number, purpose, xover, headerFilter, nullptr, &CSlot::Finished,
                            reinterpret_cast<uintptr_t>(this), 0, port, nullptr);
    return true;
}

void CSlot::Finished(uintptr_t value1, uintptr_t /*value2*/)
{
    reinterpret_cast<CSlot*>(value1)->OnFinished();
}

// Sorts the end of a job into two kinds. An end that concerns just this article (stored, refused
// for now, or failed) frees the slot and lets the queue go on; an abort, a stop error or a
// permanent failure before the article was reached puts the article back and stops all slots.
void CSlot::OnFinished()
{
    const uint32_t id = m_Id;
    const uint32_t error = m_Connection.GetErrorNumber();
    // A job that ended for good at the connection, the logon or the service (a server the
    // list does not know, a refused certificate, user name or password, a 502) says nothing
    // about the article, and every other article would end the same way: the downloads
    // stop instead of connecting again at once for the next one.
    const bool unreached = m_Connection.GetLastResult() != CPWNNTP::ResultSuccess &&
                           m_Connection.GetFailureKind() == CPWNNTP::FailPermanent;
    if (error == 0 && !m_Connection.IsStopError() && !unreached) {
        // A refused article stays in the queue as available, so a later fill can pick it again.
        // With keep set, OnFinishedArticle leaves the item alone instead of deleting it.
        bool keep = m_Connection.IsRefused();
        if (keep) {
            SLOG("%T: CSlot::Finished: Marking id %d as available.\n", static_cast<int>(id));
            m_Owner->SetArticleState(id, CDownloadQueue::StateAvailable);
        } else if (m_Connection.GetLastResult() != CPWNNTP::ResultSuccess) {
            // The server lacks the article (423, 430) or the job failed for a reason of
            // the article itself: it was not stored, so it is failed, not finished, and
            // the group's last-seen number stays where it is.
            std::string reply = m_Connection.GetArticleReply();
            // The server's reply carries its line end, which would break the log line, so trailing
            // CR and LF are cut. A reply of nothing else becomes empty and the general text is
            // logged instead.
            while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n'))
                reply.pop_back();
            SLOG("%T: CSlot::Finished: Marking id %d as failed.\n", static_cast<int>(id));
            if (CListLog* log = m_Owner->GetUserLog()) {
                const CArticleInfo* article = m_Owner->GetQueue() ? m_Owner->GetQueue()->GetArticle(id) : nullptr;
                log->AddLine("Download of \"%s\" failed: %s", article ? article->subject.c_str() : "",
                             reply.empty() ? "the article could not be fetched." : reply.c_str());
            }
            m_Owner->SetArticleState(id, CDownloadQueue::StateFailed);
        } else {
            SLOG("%T: CSlot::Finished: Marking id %d as Finished.\n", static_cast<int>(id));
            m_Owner->SetArticleState(id, CDownloadQueue::StateFinished);
        }
        // The slot has to be free before the end is reported: in the direct call below, the fill
        // may give this same slot its next article. Clearing queueId takes the slot out of
        // CollectActiveIds.
        m_Connection.CloseHandle();
        m_Busy = false;
        m_Connection.Progress().queueId = 0;
        m_Connection.Progress().changed = 1;
        SLOG("%T: CSlot::Finished(): Calling OnFinished(Id = %d).\n", static_cast<int>(id));
        // If the post fails, the end is handled by a direct call. That call can run the finished
        // callback, which may destroy the downloader and this slot, so nothing here may use a
        // member afterwards.
        if (!PostFinished(m_Owner, id, keep, this))
            m_Owner->OnFinishedArticle(id, keep);
        return;
    }
    SLOG("%T: CSlot::Finished: Error. Marking id %d as available.\n", static_cast<int>(id));
    // The article goes back to available rather than failed, so it stays in the queue for a later
    // start.
    m_Owner->SetArticleState(id, CDownloadQueue::StateAvailable);
    m_Connection.CloseHandle();
    m_Busy = false;
    m_Connection.Progress().queueId = 0;
    m_Connection.Progress().changed = 1;
    if (unreached) {
        SLOG("%T: CSlot::Finished(): The job ended before the article was asked for. Stopping.\n");
        ErrorLogPrintf("%T: CSlot::Finished(): The server refused the connection, the logon or the service for "
                       "good. Downloads stopped.\n");
        if (CListLog* log = m_Owner->GetUserLog())
            log->AddLine("Downloads stopped.  The server refused the connection, the logon or the service.");
    } else {
        SLOG("%T: CSlot::Finished(): NNTP object aborted with error %d.\n", static_cast<int>(error));
        ErrorLogPrintf("CSlot::Finished(): NNTP object aborted with error %d.\n", static_cast<int>(error));
    }
    // No note is posted for this article, so its end starts no new fill. The busy flag is already
    // cleared, so StopAll's call to Stop on this slot does not set the article's state a second
    // time.
    m_Owner->StopAll();
}

// Breaks off whatever the slot is doing and closes its connection. An article in progress returns
// to available and stays in the queue; on an idle slot no article state is touched.
bool CSlot::Stop()
{
    if (m_Connection.IsJobActive())
        m_Connection.CloseHandle();
    m_Connection.CloseSocket();
    if (m_Busy) {
        SLOG("%T: CSlot::Stop(): Setting queued article state to \"Available\"\n");
        m_Owner->SetArticleState(m_Id, CDownloadQueue::StateAvailable);
    }
    m_Busy = false;
    m_Connection.Progress().queueId = 0;
    m_Connection.Progress().changed = 1;
    return true;
}

// Returns false only when the slot is in use. True means the slot was idle, even if it had no open
// socket to close.
bool CSlot::CloseIfIdle()
{
    if (m_Busy || m_Connection.IsJobActive())
        return false;
    m_Connection.CloseSocket();
    return true;
}

// --- limits -----------------------------------------------------------------------------

void CDownloader::SetMaxConnections(int n)
{
    // Clamps to 1..kSlots, so 0 or a negative number gives 1 and kSlots + 3 gives kSlots. The
    // dynamic limit is not adjusted here; HandleSlotsChange does that.
    g_MaxConnections = n < 1 ? 1 : n > kSlots ? kSlots : n;
}

void CDownloader::SetDynamicConnections(int n)
{
    // Clamped against the current maximum, so set the maximum first: with a maximum of 4, a
    // request for 6 gives 4 and a request for 0 gives 1.
    g_DynamicConnections = n < 1 ? 1 : n > g_MaxConnections ? g_MaxConnections : n;
}

int CDownloader::GetMaxConnections() { return g_MaxConnections; }
int CDownloader::GetDynamicConnections() { return g_DynamicConnections; }

int CDownloader::GetEffectiveLimit()
{
    // The dynamic limit counts only while the switch is on and only when it is the lower one. With
    // a maximum of 4 and a dynamic limit of 2 the result is 2 with the switch on and 4 with it
    // off.
    if (gSwitches.dynAdjust && g_DynamicConnections < g_MaxConnections)
        return g_DynamicConnections;
    return g_MaxConnections;
}

void CDownloader::SetSessionWindow(HWND window)
{
    // Kept for the downloader and passed on to the slots that exist already.
    m_SessionWindow = window;
    for (int i = 0; i < kSlots; ++i)
        if (m_Slots && m_Slots[i])
            m_Slots[i]->Connection().SetSessionWindow(window);
}

// --- construction -----------------------------------------------------------------------

CDownloader::CDownloader(int maxConnections, CDownloadQueue* queue, const char* dialEntry, const char* dialUser,
                         const char* dialPassword, DownloaderCallback finished, uintptr_t word1, uintptr_t word2,
                         CGroupList* groups, const SearchString* headerFilter, int /*ignored*/, CListLog* userLog,
                         DownloadSession* session)
    : m_Queue(queue), m_Slots(nullptr), m_Groups(groups), m_HeaderFilter(headerFilter), m_Session(session),
      m_ConfiguredSlots(maxConnections), m_Finished(finished), m_Word1(word1), m_Word2(word2), m_UserLog(userLog)
{
    if (g_LogOn)
        g_DownloaderLogOn = 1;
    SetMaxConnections(maxConnections);
    GetSystemTimeAsFileTime(&m_StartAt);
    ULARGE_INTEGER t;
    t.LowPart = m_StartAt.dwLowDateTime;
    t.HighPart = m_StartAt.dwHighDateTime;
    // A FILETIME counts in units of 100 ns, so 36,000,000,000 units are 3,600 seconds: m_StartAt
    // ends up one hour after construction. The sum is done in a ULARGE_INTEGER so that a carry
    // from the low half reaches the high half.
    t.QuadPart += 36000000000ULL;
    m_StartAt.dwLowDateTime = t.LowPart;
    m_StartAt.dwHighDateTime = t.HighPart;
    m_Slots = new CSlot*[kSlots];
    // All kSlots slots are made whatever the limit is. The limit is applied when articles are
    // started, so raising it later needs no new slots.
    for (int i = 0; i < kSlots; ++i)
        m_Slots[i] = new CSlot(this, dialEntry, dialUser, dialPassword, userLog);
    // Makes sure the window exists before a slot can post to it.
    Router();
    static uint64_t serial = 0;
    LiveDownloaders().push_back({this, ++serial});
}

// Gives up the live record first, then deletes the slots. Notes still in the message loop then
// find no matching serial and are freed without a call into this object.
CDownloader::~CDownloader()
{
    auto& live = LiveDownloaders();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i].downloader == this) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    DLOG("~CDownloader: Entering loop\n");
    for (int i = 0; i < kSlots; ++i) {
        DLOG("~CDownloader: Deleting slot %d\n", i);
        delete m_Slots[i];
        DLOG("~CDownloader: Finished deleting slot %d\n", i);
        m_Slots[i] = nullptr;
        DLOG("~CDownloader: Position [%d] set to NULL\n", i);
    }
    DLOG("~CDownloader: Exited loop\n");
    DLOG("~CDownloader: Deleting array\n");
    delete[] m_Slots;
    m_Slots = nullptr;
    DLOG("~CDownloader: Deleted array\n");
}

// --- counts -----------------------------------------------------------------------------

int CDownloader::GetBusySlotCount() const
{
    // A slot is busy from the moment it takes an article until that article ends or is stopped,
    // including the time before its socket is open.
    int n = 0;
    for (int i = 0; m_Slots && i < kSlots; ++i)
        n += m_Slots[i]->IsBusy() ? 1 : 0;
    return n;
}

// Counts connections, whether or not an article is using them; idle slots keep their socket open
// for reuse.
int CDownloader::GetOpenSlotCount() const
{
    int n = 0;
    for (int i = 0; m_Slots && i < kSlots; ++i)
        n += m_Slots[i]->Connection().GetSocket() != INVALID_SOCKET ? 1 : 0;
    return n;
}

// Counts slots that are busy, connected or both, each once. One slot busy but not yet connected
// and one idle but connected give 1 busy, 1 open and 2 active. FillAllSlots holds this count
// against the limit, since both kinds take up a connection.
int CDownloader::GetActiveSlotCount() const
{
    int n = 0;
    for (int i = 0; m_Slots && i < kSlots; ++i)
        n += m_Slots[i]->IsBusy() || m_Slots[i]->Connection().GetSocket() != INVALID_SOCKET ? 1 : 0;
    return n;
}

// The narrowest of the counts: the slot has an article, its socket is open and the connection is
// past its idle state.
int CDownloader::GetDownloadingSlotCount() const
{
    int n = 0;
    for (int i = 0; m_Slots && i < kSlots; ++i) {
        const CPWNNTP& c = m_Slots[i]->Connection();
        n += m_Slots[i]->IsBusy() && c.GetSocket() != INVALID_SOCKET && c.GetConnectionState() != CPWNNTP::StateIdle
                 ? 1
                 : 0;
    }
    return n;
}

// Finds a slot whose open connection can take an article at once. A free slot whose connection is
// in another state is passed over; -1 means there is none.
int CDownloader::FindIdleConnectedSlot() const
{
    for (int i = 0; m_Slots && i < kSlots; ++i) {
        const CPWNNTP& c = m_Slots[i]->Connection();
        if (!m_Slots[i]->IsBusy() && c.GetSocket() != INVALID_SOCKET && c.GetConnectionState() == CPWNNTP::StateIdle)
            return i;
    }
    return -1;
}

// Idle slots carry queueId 0, so the id passed in should be a real one. The pointer refers to the
// slot's own record, which changes as the transfer goes on and dies with the slot.
const TransferProgress* CDownloader::FindSlotInfo(uint32_t id) const
{
    for (int i = 0; m_Slots && i < kSlots; ++i)
        if (m_Slots[i]->Connection().GetProgress().queueId == id)
            return &m_Slots[i]->Connection().GetProgress();
    return nullptr;
}

// Appends to the vector without clearing it, and the result is about the whole vector. Pass an
// empty one if true is to mean that an article is active.
bool CDownloader::CollectActiveIds(std::vector<const TransferProgress*>& out) const
{
    for (int i = 0; m_Slots && i < kSlots; ++i)
        if (m_Slots[i]->Connection().GetProgress().queueId != 0)
            out.push_back(&m_Slots[i]->Connection().GetProgress());
    return !out.empty();
}

// --- adding and going -------------------------------------------------------------------

bool CDownloader::AddArticle(CQueueAdditional* additional, CGroup* group, const CArticleInfo* article, bool atFront,
                             int purpose)
{
    if (!article || !m_Queue)
        return false;
    // The history of message ids is consulted only when it is switched on with at least one day,
    // and neither bit 1 nor bit 2 of purpose is set. DGA uses the same two bits to skip its own
    // checks. A known id blocks the article only if its entry has the body flag.
    if (article->lines != -1 && GetMsgIdSkip() && GetMsgIdDays() >= 1 && !(purpose & (1 | 2))) {
        CMsgId* entry = nullptr;
        std::string id = article->GetMessageId();
        if (gMsgIdManager.Find(id.c_str(), &entry) && entry && (entry->m_flags & CMsgId::kFlagBody)) {
            if (g_LogOn)
                DebugLog("%T: MsgId history blocked: %s\n", article->subject.c_str());
            return false;
        }
    }
    // Starts at 0 so the queue gets a defined value even if the field is not filled in.
    uint32_t age = 0;
    article->GetField(6, &age);
    return m_Queue->Add(article, additional, group, article->GetNumber(), article->subject.c_str(),
                        static_cast<int32_t>(age), article->lines != -1 ? 1 : 0, CDownloadQueue::StateAvailable,
                        atFront, purpose, true);
}

// Returns whether anything is being downloaded after the call. It is false while paused, without
// trying a fill, and true with an empty queue as long as some slot is still working on its last
// article.
bool CDownloader::Go()
{
    DLOG("%T: CDownloader::Go() called.\n");
    if (m_Paused) {
        DLOG("%T: CDownloader::Go(): Ignoring.  Downloads are paused.\n");
        return false;
    }
    if (m_Queue)
        m_Queue->UpdateCountLabel();
    if (m_Queue && m_Queue->GetCount() > 0) {
        FillAllSlots();
        return GetBusySlotCount() > 0;
    }
    DLOG("%T: CDownloader::Go(): Queue is empty.\n");
    if (GetBusySlotCount() > 0) {
        DLOG("%T: CDownloader::Go(): Some slots still active.\n");
        return true;
    }
    DLOG("%T: CDownloader::Go(): No slots active..\n");
    return false;
}

// Starts articles until the limit is reached, the queue has none available or no slot can be used.
// Every normal way out passes through HandleSlotsChange, so a limit changed in the meantime takes
// effect here, even when the queue is empty.
bool CDownloader::FillAllSlots()
{
    DLOG("%T: CDownloader::FillAllSlots(): Starting\n");
    // Only the fill a note leads to straight away may be quiet; a nested or later one is not.
    const bool refilledNote = m_RefilledNote;
    m_RefilledNote = false;
    if (!m_Queue || m_Queue->GetCount() == 0) {
        DLOG("%T: CDownloader::FillAllSlots(): GetCount returned 0. Returning.\n");
        HandleSlotsChange();
        return true;
    }
    const int limit = GetEffectiveLimit();
    if (GetBusySlotCount() >= limit) {
        if (!refilledNote) {
            ErrorLogPrintf("%T: Warning: Max slots=%d and Active=%d, OpenOrBusy=%d\n", g_MaxConnections,
                           GetBusySlotCount(), GetActiveSlotCount());
            DLOG("%T: Warning: Max slots=%d and Active=%d, OpenOrBusy=%d\n", g_MaxConnections, GetBusySlotCount(),
                 GetActiveSlotCount());
        }
        DLOG("%T: CDownloader::FillAllSlots(): Slots already full.\n");
        HandleSlotsChange();
        return true;
    }
    int tryIndex = 0;
    // Every pass either starts an article, drops one (rejected) or moves to another slot;
    // the guard only keeps a fault elsewhere from spinning here.
    int busySkips = 0;
    while (m_Queue->GetCount() > 0 && GetBusySlotCount() < limit) {
        int idle = FindIdleConnectedSlot();
        // An open idle connection is used first, which saves a new connect and logon. Only without
        // one is an unconnected slot tried, and then only while busy and open slots together are
        // below the limit; otherwise the server would see more connections than allowed.
        if (idle >= 0) {
            tryIndex = idle;
        } else if (GetActiveSlotCount() >= limit) {
            if (gSwitches.dynAdjust)
                DLOG("%T: Max (Dyn) connections already open and none available.\n");
            else
                DLOG("%T: Max (!Dyn) connections already open and none available.\n");
            break;
        }
        // Can happen when tryIndex still points at a slot filled earlier. The search wraps round
        // the array, and more than kSlots skips in a row end the loop.
        if (m_Slots[tryIndex]->IsBusy()) {
            DLOG("%T: Slot %d is busy. Trying next.\n", tryIndex);
            tryIndex = (tryIndex + 1) % kSlots;
            if (++busySkips > kSlots)
                break;
            continue;
        }
        busySkips = 0;
        DLOG("%T: Slot %d is not busy. Using it.\n", tryIndex);
        int pos = -1;
        // The queue's count also includes articles being downloaded and those whose finished note
        // has not arrived yet, so a count above 0 does not mean one can be started. An id of 0
        // says there is none.
        uint32_t id = m_Queue->GetNextAvailable(&pos, static_cast<int>(GetDownloadBy()));
        if (id == 0) {
            DLOG("%T: CDownloader::FillAllSlots(): GetNextAvailable returned an invalid Id. Assuming empty queue.\n");
            HandleSlotsChange();
            return GetBusySlotCount() > 0;
        }
        DLOG("%T: CDownloader::FillAllSlots(): Calling GetArticle()\n");
        DLOG("Before: %d open, %d active, %d m_nslots\n", GetOpenSlotCount(), GetBusySlotCount(), g_MaxConnections);
        // Moves the chosen item to the row with the slot's number: slot 1 taking the item at
        // position 5 swaps rows 5 and 1. The id stays valid across the swap, and DGA looks the
        // position up again from it.
        if (GetActiveToTop() && tryIndex < m_Queue->GetCount())
            m_Queue->Swap(pos, tryIndex, false);
        bool started = DGA(id, tryIndex);
        DLOG("%T: After: %d open, %d active, %d m_nslots\n", GetOpenSlotCount(), GetBusySlotCount(), g_MaxConnections);
        if (started && !m_Slots[tryIndex]->IsBusy()) {
            // The job ended while it was being started (a refused connection, a stop): the
            // end it reported decides what comes next, not another turn of this loop, which
            // would hand the next article to the same end again and again.
            DLOG("%T: CDownloader::FillAllSlots(): Slot %d ended its article at once.\n", tryIndex);
            break;
        }
        // After a rejected article the slot is still free, so tryIndex stays and the same slot is
        // offered the next article. The rejected item has left the queue, so the loop does move
        // on.
        if (started)
            tryIndex = (tryIndex + 1) % kSlots;
    }
    HandleSlotsChange();
    DLOG("%T: CDownloader::FillAllSlots(): Exiting at end of function\n");
    return true;
}

// --- dispatching one article ------------------------------------------------------------

bool CDownloader::DGA(uint32_t id, int slot)
{
    DLOG("%T: DGA: Begin\n");
    // With known set, the item is marked failed and deleted so that the next pass does not get the
    // same id back. Where the queue or the id itself is missing there is nothing to remove, and
    // the code returns false directly.
    auto fail = [&](bool known) {
        if (known && m_Queue) {
            m_Queue->SetState(id, CDownloadQueue::StateFailed);
            m_Queue->DeleteId(id);
        }
        return false;
    };
    if (!m_Slots) {
        DLOG("%T: DGA: Error: Slots array pointer is 0.\n");
        return fail(true);
    }
    if (slot < 0 || slot >= kSlots) {
        DLOG("%T: DGA: Error: Invalid slot number: %d >= %d\n", slot, g_MaxConnections);
        return fail(true);
    }
    if (!m_Slots[slot]) {
        ErrorLogPrintf("%T: DGA: Critical Error: slot[%d] is NULL\n", slot);
        DLOG("%T: DGA: Error: Slot %d is NULL.\n", slot);
        return fail(true);
    }
    if (!m_Queue) {
        DLOG("%T: DGA: Error: Download queue is NULL!\n");
        return false;
    }
    // The position holds only until the queue changes, and the article pointer belongs to the
    // queue's item. Everything needed is therefore read here, and the reject path returns right
    // after it deletes the item.
    const int pos = m_Queue->IdToPos(id);
    if (pos < 0) {
        DLOG("%T: DGA: Error: Invalid ID.\n");
        return false;
    }

    CGroup* group = m_Queue->GetGroup(pos);
    const CArticleInfo* article = m_Queue->GetArticleInfo(pos);
    std::string subject;
    article->GetPartSubject(subject);
    const ArticleNumber number = m_Queue->GetArticleNumber(pos);
    const int purpose = m_Queue->GetPurpose(pos);
    const int xover = m_Queue->GetXover(pos);
    CQueueAdditional* additional = m_Queue->GetAdditional(pos);
    // The highest article number marks an item addressed by message id instead of by number. Its
    // subject field then holds a combined key, which is split into message id, group and the real
    // subject; names and counters are taken from the real subject only.
    const bool nzb = number == ArticleNumber::Max();
    std::string messageId, keyGroup, realSubject = subject;
    if (nzb) {
        realSubject.clear();
        SplitArticleKey(article->subject.c_str(), &messageId, &keyGroup, &realSubject);
    }

    // 1 of 1 is also what an article without known parts has, so in that case the subject is
    // searched for a counter. If it reads 3 of 12, part becomes 3 and total 12.
    uint32_t part = article->part, total = article->total;
    if (part == 1 && total == 1)
        FindPartCounter(realSubject.c_str(), &part, &total);
    // A total of 0, or one past what the part files and the set check count in, would
    // make the set look complete before any part of it is stored: such a counter says
    // nothing, and the article is fetched as a post of its own.
    if (total == 0 || total > INT_MAX) {
        part = 1;
        total = 1;
    }

    DLOG("%T: DGA: SearchLineForPart\n");
    // Only the yes or no is wanted here, for the name extraction below. The numbers go to p2 and
    // t2 so that part and total, already checked above, are not overwritten.
    uint32_t p2 = 0, t2 = 0;
    const bool hasCounter = FindPartCounter(realSubject.c_str(), &p2, &t2);
    DLOG("%T: DGA: SearchLineForFilename\n");
    char longName[128] = "", shortName[128] = "";
    ExtractFileNameWithBlanks(realSubject.c_str(), longName, sizeof longName, hasCounter);
    ExtractFileNameNoBlanks(realSubject.c_str(), shortName, sizeof shortName, hasCounter);
    const bool longFromSubject = longName[0] != 0;
    std::string longText = longName;
    // Without a name in the subject the session makes one up. longFromSubject keeps the
    // difference, because looking for an existing part under a made-up name would be pointless.
    if (!longFromSubject) {
        DLOG("%T: DGA: No filename in subject \"%s\"\n", realSubject.c_str());
        longText = m_Session ? m_Session->MakeTempPictureName(m_Groups, group, static_cast<int>(part),
                                                              static_cast<int>(total))
                             : std::string();
        DLOG("%T: DGA: Failed to extract filename from subject. Using \"%s\"\n", longText.c_str());
    }

    // Articles with bit 1 or 2 set in purpose skip all of the checks below, so they are fetched
    // even if they are in the history or already on disk.
    if (!(purpose & (1 | 2))) {
        DLOG("%T: DGA: Searching history.\n");
        bool inHistory = FindInGlobalHistoryList(longText.c_str());
        if (!inHistory && shortName[0])
            inHistory = FindInGlobalHistoryList(shortName);
        DLOG("%T: DGA: Calling DoesPartFileExist.\n");
        DLOG("%T: DGA: Short: \"%s\"  Long: \"%s\"\n", shortName, longName);
        bool partExists = false;
        // The name without blanks comes first because it is also the base name given to the parts
        // of a multi-part set further down.
        if (m_Session) {
            if (shortName[0])
                partExists = m_Session->DoesPartFileExist(shortName, static_cast<int>(part), static_cast<int>(total),
                                                          m_Groups, group);
            else if (longFromSubject)
                partExists = m_Session->DoesPartFileExist(longName, static_cast<int>(part), static_cast<int>(total),
                                                          m_Groups, group);
        }
        DLOG("%T: DGA: Returned from DoesPartFileExist.\n");
        // An existing output file matters only under overwrite option 2; under other values the
        // article goes ahead.
        bool outputExists = GetOverwriteOption() == 2 && m_Session &&
                            m_Session->DoesAttachmentExist(longText.c_str(), m_Groups, group);
        DLOG("%T: DGA: Checking mltiparts option.\n");
        // Uses the total after the correction above, so a useless counter that was reset to 1 of 1
        // does not count as multi-part.
        bool multiFiltered = GetFilterMultipartsOption() != 0 && total != 1;
        DLOG("%T: DGA: if statement.\n");
        if (inHistory || partExists || outputExists || multiFiltered) {
            // The reasons are tested one by one, so an article rejected on several grounds gets a
            // line for each.
            if (m_UserLog) {
                if (multiFiltered)
                    m_UserLog->AddLine("File \"%s\" rejected because it has more than one part.", longText.c_str());
                if (outputExists)
                    m_UserLog->AddLine("File \"%s\" rejected.  It already exists in the download folder.",
                                       longText.c_str());
                if (partExists)
                    m_UserLog->AddLine("File \"%s\" part %d of %d rejected.  It already exists in the Parts folder.",
                                       shortName[0] ? shortName : longText.c_str(), static_cast<int>(part),
                                       static_cast<int>(total));
                if (inHistory)
                    m_UserLog->AddLine("File \"%s\" rejected.  Found in history file.", longText.c_str());
            }
            DLOG("%T: DGA: end if.\n");
            DLOG("%T: DGA: Setting rejected state.\n");
            // Rejected articles end here without a note or callback. The false result tells
            // FillAllSlots to go on with the next article in the same slot.
            m_Queue->SetState(id, CDownloadQueue::StateRejected);
            DLOG("%T: DGA: Deleting id.\n");
            m_Queue->DeleteId(id);
            DLOG("%T: DGA: Returning.\n");
            return false;
        }
    }

    // Connection parameters: the group list's own where it sets them, else the settings.
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    // Each value falls back on its own: a group list with a server but no user name gives its
    // server together with the user name from the settings. The text helper turns a null setting
    // into an empty string.
    std::string server = m_Groups && !m_Groups->m_server.empty() ? m_Groups->m_server : text(GetNewsServer());
    std::string user = m_Groups && !m_Groups->m_user.empty() ? m_Groups->m_user : text(GetUsername());
    // The group list holds its password opened already (its loader unprotects it); the
    // settings' stored form is opened here, the clear value only used when none is stored.
    std::string password;
    if (m_Groups && !m_Groups->m_password.empty())
        password = m_Groups->m_password;
    else if (GetNNTPp() && *GetNNTPp())
        password = UnprotectPassword(GetNNTPp());
    else
        password = text(GetPassword());
    // 119 is the standard NNTP port and is used when there is no group list. With one, its port
    // applies, and a port of 0 there means the one from the settings.
    int port = 119;
    if (m_Groups)
        port = m_Groups->m_port != 0 ? static_cast<int>(m_Groups->m_port) : std::atoi(text(GetNewsPort()).c_str());

    DLOG("%T: DGA: Copying to displayname.\n");
    std::string displayName = longText;
    std::string partsDir = m_Session ? m_Session->PartsDirCPP(m_Groups, group) : std::string();
    std::string downloadDir = m_Session ? m_Session->AttachmentsDir(m_Groups, group) : std::string();

    DLOG("%T: DGA: realsubject: %s\n", realSubject.c_str());
    DLOG("%T: DGA: if part\n");
    std::string baseName;
    // A single post gets a generated name, so posts whose subjects name the same file do not share
    // one. Parts of a set do need a common base name, so theirs is taken from the subject and
    // generated only if the subject yields none.
    if (part == 1 && total == 1) {
        DLOG("%T: DGA: CreateNameForUniquePart1\n");
        baseName = m_Session ? m_Session->MakeTempPictureName(m_Groups, group, 1, 1) : std::string();
        DLOG("%T: DGA: Creating temp filename for part 1 of 1. Using \"%s\"\n", baseName.c_str());
    } else {
        char name[128] = "";
        ExtractFileNameNoBlanks(realSubject.c_str(), name, sizeof name, hasCounter);
        baseName = name;
        if (baseName.empty()) {
            DLOG("%T: DGA: CreateNameForUniquePart2\n");
            baseName = m_Session ? m_Session->MakeTempPictureName(m_Groups, group, static_cast<int>(part),
                                                                  static_cast<int>(total))
                                 : std::string();
            DLOG("%T: DGA: Failed to extract long filename from subject. Using \"%s\"\n", baseName.c_str());
        }
    }

    const char* groupName = group ? group->GetName() : "";
    if (m_UserLog) {
        if (nzb)
            m_UserLog->AddLine("Downloading filename \"%s\" part %d of %d.  <%s> in %s from %s", displayName.c_str(),
                               static_cast<int>(part), static_cast<int>(total), messageId.c_str(),
                               keyGroup.c_str(), server.c_str());
        else
            m_UserLog->AddLine("Downloading filename \"%s\" part %d of %d.  Article #%s in %s from %s",
                               displayName.c_str(), static_cast<int>(part), static_cast<int>(total),
                               number.ToString().c_str(), groupName, server.c_str());
    }
    DLOG("%T: DGA: Calling m_aSlots[%d].GetArticleId()\n", slot);
    // The subject passed at the end is the queue's own text, not realSubject: for an item
    // addressed by message id it still holds the combined key, which the slot gives to the
    // connection through SetArticleKey.
    m_Slots[slot]->GetArticle(id, additional, baseName.c_str(), partsDir.c_str(), downloadDir.c_str(),
                              server.c_str(), user.c_str(), password.c_str(), groupName, static_cast<int>(part),
                              static_cast<int>(total), number, purpose, xover, m_HeaderFilter,
                              article->subject.c_str(), port);
    // Overwrites the characters of this local copy before the string is released.
    password.assign(password.size(), '\0');
    // True even if the job has already ended inside the call; FillAllSlots tells the difference by
    // asking whether the slot is still busy.
    return true;
}

// --- after an article -------------------------------------------------------------------

void CDownloader::OnFinishedArticle(uint32_t id, bool keep)
{
    if (!keep) {
        DLOG("%T: CDownloader::OnFinishedArticle(): Deleting Id %d\n", static_cast<int>(id));
        if (m_Queue)
            m_Queue->DeleteId(id);
    } else {
        DLOG("%T: CDownloader::OnFinishedArticle(): NOT deleting Id %d\n", static_cast<int>(id));
    }
    OnNextArticle();
}

void CDownloader::OnFinishedNote(uint32_t id, bool keep, const CSlot* slot)
{
    // Taken off before anything else, so that OnNextArticle sees 0 on the last note. If two
    // articles end together with nothing left to start, the first note leaves 1 pending and no
    // callback runs; the second leaves 0 and it does.
    --m_PendingNotes;
    // The note stands in for a call the slot would make at once, when its own slot is free.
    // When several articles end before their notes are handled, the first note's fill gives
    // every freed slot its next article, and the later notes find their slots busy again:
    // full slots are then what the earlier fill did, not the state the warning is about.
    bool refilled = false;
    for (int i = 0; i < kSlots && m_Slots && slot; ++i)
        if (m_Slots[i] == slot) {
            // Say slots A and B end ids 7 and 8, and the note for 7 fills them with 9 and 10. The
            // note for 8 then finds B busy with 10, which is not 8, so full slots are expected and
            // the warning is left out.
            refilled = slot->IsBusy() && slot->GetId() != id;
            break;
        }
    // Taken by the fill this note leads to (or dropped at the time limit), never restored
    // afterwards: the finished callback may have destroyed this downloader by then.
    m_RefilledNote = refilled;
    OnFinishedArticle(id, keep);
}

// Decides what follows an ended article: nothing new once the session's time is up, otherwise a
// fill, and the finished callback when that leaves no work. The time-limit path returns before the
// callback is reached.
void CDownloader::OnNextArticle()
{
    if (m_Session && m_Session->IsTimeUp()) {
        m_RefilledNote = false;
        DLOG("%T: CDownloader::OnNextArticle(): Timed limit reached.  Not starting a new download.  Current active: "
             "%d\n",
             GetBusySlotCount());
        return;
    }
    DLOG("%T: CDownloader::OnNextArticle(): Calling fill all slots.  Current active: %d\n", GetBusySlotCount());
    FillAllSlots();
    // An article whose end is still on its way round the message loop is not done yet:
    // its item is deleted, and the callback runs, when its note arrives.
    if (GetBusySlotCount() == 0 && m_PendingNotes == 0) {
        DLOG("%T: CDownloader::OnNextArticle(): 0 Active slots.  Calling callback.\n");
        // Has to stay the last step, because the callback may destroy this downloader and no
        // member may be used after it.
        if (m_Finished)
            m_Finished(m_Word1, m_Word2);
    }
}

// Returns false only when there are no slots. Interrupted articles go back to available and stay
// in the queue, so a later Go can start them again.
bool CDownloader::StopAll()
{
    if (!m_Slots)
        return false;
    for (int i = 0; i < kSlots; ++i)
        m_Slots[i]->Stop();
    return true;
}

void CDownloader::StopId(uint32_t id)
{
    for (int i = 0; m_Slots && i < kSlots; ++i)
        if (m_Slots[i]->GetId() == id)
            m_Slots[i]->Stop();
}

// Passes the state on to the queue. Slots call this instead of reaching the queue themselves, and
// without a queue it returns false.
bool CDownloader::SetArticleState(uint32_t id, int state)
{
    return m_Queue ? m_Queue->SetState(id, state) : false;
}

bool CDownloader::ShowList(int show)
{
    return m_Queue ? m_Queue->ShowList(show) : false;
}

// --- limits applied ---------------------------------------------------------------------

bool CDownloader::CloseUnneded()
{
    DLOG("CloseUnneded(): Start\n");
    if (!m_Slots) {
        DLOG("CloseUnneded(): Slot array is empty. Exiting.\n");
        return false;
    }
    // CloseIfIdle stands on the left of || so that it runs for every slot; the other way round,
    // the first success would stop the rest from being closed. All idle connections are closed,
    // not just those above the limit.
    bool closed = false;
    for (int i = 0; i < kSlots; ++i)
        closed = m_Slots[i]->CloseIfIdle() || closed;
    DLOG("CloseUnneded(): Exiting\n");
    return closed;
}

// Brings this downloader in line with the shared limits and returns whether it had to act. Busy
// slots are never cut off: CloseUnneded closes idle ones only, and the rest shrink as their
// articles end and later fills come back here.
bool CDownloader::HandleSlotsChange()
{
    DLOG("%T: HandleSlotsChange entered.\n");
    bool result;
    int open = GetOpenSlotCount();
    // Too many open connections are dealt with before the maximum is compared. This branch leaves
    // m_ConfiguredSlots as it was, so a changed maximum is still noticed on a later call, once few
    // enough are open.
    if (open > g_MaxConnections || (gSwitches.dynAdjust && open > GetEffectiveLimit())) {
        DLOG("%T: HandleSlotsChange #1.  %d open, %d m_nslots, %d dynadjust\n", open, g_MaxConnections,
             gSwitches.dynAdjust);
        CloseUnneded();
        result = true;
    } else if (m_ConfiguredSlots == g_MaxConnections) {
        result = false;
    } else if (m_ConfiguredSlots < g_MaxConnections) {
        // When the maximum rises, the dynamic limit rises with it: from 2 to 4, both end at 4, and
        // a lower dynamic value set before is replaced.
        m_ConfiguredSlots = g_MaxConnections;
        g_DynamicConnections = g_MaxConnections;
        result = true;
    } else {
        // When the maximum falls, the dynamic limit is only capped: from 4 to 2, a dynamic 3
        // becomes 2 while a dynamic 1 stays 1.
        m_ConfiguredSlots = g_MaxConnections;
        if (g_DynamicConnections > g_MaxConnections)
            g_DynamicConnections = g_MaxConnections;
        DLOG("%T: HandleSlotsChange (decr).\n");
        CloseUnneded();
        result = true;
    }
    DLOG("%T: HandleSlotsChange exiting.\n");
    return result;
}
