#include "engine/DecoderManager.h"

#include "decode/DecodeStop.h"
#include "decode/DecoderBase.h"
#include "decode/MIMEDecoder.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"

DecoderManager::DecoderManager() : LogEnabled(false), m_pQueue(nullptr), m_lastDecoderError(0)
{
    m_bAutoDelete = false;   // a member of the engine: its window never deletes it
}

DecoderManager::~DecoderManager() = default;

void DecoderManager::SetQueue(Queue* queue)
{
    m_pQueue = queue;
    if (queue) queue->SetListener(QueueRecord(m_hWnd, kListenerDecoderManager, PW_DM_QUEUENOTIFICATION));
}

bool DecoderManager::OnJobsAvailable()
{
    if (!m_pQueue) return false;
    if (LogEnabled) DebugLog("%T: DecodeManager: OnJobsavailable called\n");
    // A closing program starts no new decode: the job stays queued with its parts.
    {
        DecodeStopScope scope;
        if (DecodeStopRequested()) return false;
    }
    JobDecode* job = nullptr;
    m_pQueue->Lock.Enter();
    for (size_t i = 0;; ++i) {
        Job* candidate = m_pQueue->GetJob(i);
        if (!candidate) break;
        if (candidate->Type != kJobTypeDecode || candidate->State != kJobQueued) continue;
        if (m_pQueue->OwnerRecord(candidate->Owner).Stopped) continue;
        if (LogEnabled) DebugLog("%T: OnJobsAvailable:: Claiming job.\n");
        candidate->AddRef();
        candidate->State = kJobClaimed;
        job = static_cast<JobDecode*>(candidate);
        break;
    }
    if (LogEnabled) DebugLog("%T: DecoderManager::OnJobsAvailable: Out of loop\n");
    m_pQueue->Lock.Leave();
    if (LogEnabled) DebugLog("%T: DecoderManager::OnJobsAvailable: EndBatchAssign returned\n");
    if (!job) return false;

    if (LogEnabled) DebugLog("%T: OnJobsAvailable:: Decoding\n");
    Decode(job);
    // Only a clean decode may take the parts away: after an error they are all the user
    // has to repair the set from.
    if (m_lastDecoderError == kDecodeOk && job->Error == kDecodeOk && !job->KeepParts)
        PWTFile::DeleteSet(job->PartsFolder.c_str(), job->Name.c_str(), (int)job->Total, job->DeleteMethod);
    job->State = kJobFinished;
    if (LogEnabled) DebugLog("%T: Posting finished notification\n");
    m_pQueue->OnJobNotification(job, kJobNotifyFinished);
    job->Release();
    if (LogEnabled) DebugLog("%T: Posting ReadyForJobs notification\n");
    m_pQueue->OnManagerNotification(kListenerDecoderManager, kManagerReadyForJobs);
    return true;
}

void DecoderManager::Decode(JobDecode* job)
{
    // A stop of the worker thread ends the decode early; see DecodeStop.h.
    DecodeStopScope scope;
    if (job->Flags & kJobStoredSet)
        DecodeStoredSet(job);
    else
        DecodeArticleSet(job);
}

// A downloaded set. The MIME article decoder tells MIME articles from yEnc, UU and Bomma
// posts by itself and hands those to the UU decoder.
void DecoderManager::DecodeArticleSet(JobDecode* job)
{
    MIMEDecoder decoder;
    decoder.flags = job->Flags;
    const bool decoded = decoder.DecodeMimeArticle(job->Name.c_str(), (int)job->Total, job->PartsFolder.c_str(),
                                                   job->DestFolder.c_str(), (job->Flags & kJobForce) != 0);
    const uint32_t error = decoder.error;
    m_lastDecoderError = error;
    job->Decoded = decoded;
    job->Error = error;
    if (decoded) {
        {
            CriticalSectionLock hold(gJobLock);
            job->OutputPath = decoder.GetOutputPath();
        }
        if (LogEnabled) DebugLog("%T: Decode: decoded: %d, error: %d\n", (int)decoded, (int)error);
    }
}

// A set chosen by hand: the first format test that succeeds decides; a set in none of
// them is decoded as UU.
void DecoderManager::DecodeStoredSet(JobDecode* job)
{
    const int total = (int)job->Total;
    const char* folder = job->PartsFolder.c_str();
    const char* set = job->Name.c_str();
    const char* dest = job->DestFolder.c_str();
    const bool force = (job->Flags & kJobForce) != 0;
    const int lowest = PWTFile::FindLowestPart(folder, set, total);
    UUDecoder decoder;
    decoder.flags = job->Flags;
    std::string name;
    MIMEDecoder mimeTest;
    mimeTest.flags = job->Flags;
    enum { UU, YEnc, Bomma, Mime } format = UU;
    if (decoder.IsUUEncoded(name, folder, set, total))
        format = UU;
    else if (lowest > 0 && decoder.IsYEncEncoded(name, folder, set, lowest, total))
        format = YEnc;
    else if (lowest > 0 && decoder.IsBommaEncoded(name, folder, set, lowest, total))
        format = Bomma;
    else if (mimeTest.IsMIMEEncoded(name, folder, set, total) && !mimeTest.firstPartHandsOver)
        format = Mime;  // an article without MIME of its own stays with the forced UU decoder

    bool decoded = false;
    uint32_t error = kDecodeOk;
    std::string mimePath;
    switch (format) {
    case UU: {
        const int32_t status =
            decoder.ForceDecode(set, total, folder, dest, job->DestFile.c_str(), (job->Flags & kJobFillMissing) != 0);
        decoded = status == 0;
        error = decoder.GetErrorCode();
        if (!decoded && error == kDecodeOk) error = kDecodeCannotOpenPart;
        break;
    }
    case YEnc:
        decoded = decoder.yEncDecode(set, total, folder, dest, force, true, job->DestFile.c_str());
        error = decoder.GetErrorCode();
        break;
    case Bomma:
        decoded = decoder.BommaDecode(set, total, folder, dest, force);
        error = decoder.GetErrorCode();
        break;
    case Mime: {
        MIMEDecoder mime;
        mime.flags = job->Flags;
        decoded = mime.DecodeMimeArticle(set, total, folder, dest, (job->Flags & (kJobForce | kJobStoredSet)) != 0);
        error = mime.error;
        if (decoded) mimePath = mime.GetOutputPath();
        break;
    }
    }
    m_lastDecoderError = error;
    job->Decoded = decoded;
    if (decoded) {
        CriticalSectionLock hold(gJobLock);
        job->OutputPath = format == Mime ? mimePath : decoder.GetOutputPath();
    }
    // A stored set's own error code is only logged.
    job->Error = kDecodeOk;
    if (LogEnabled) DebugLog("%T: Decode(): Decoded = %d, Error = %d\n", (int)decoded, (int)error);
}

LRESULT DecoderManager::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PW_DM_SETQUEUE:
        SetQueue(reinterpret_cast<Queue*>(lParam));
        return 0;
    case PW_DM_QUEUENOTIFICATION: {
        if (LogEnabled) DebugLog("%T: DecoderManager::OnQueueNotification: OnQueueNotification\n");
        LRESULT result = 0;
        if (wParam == kQueueJobsAvailable) result = OnJobsAvailable() ? 1 : 0;
        if (LogEnabled) DebugLog("%T: DecoderManager::OnQueueNotification: OnQueueNotification returning\n");
        return result;
    }
    default:
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
}
