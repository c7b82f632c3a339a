// The two ends of a decode job that lie in the main window's code: the end-of-decode
// callback on the worker thread (RAR extraction, launch rules) and the finished-job
// notice on the GUI thread (plug-ins, viewer, delete offer, removal from the queue).
#include "app/MainRoad.h"

#include <algorithm>

#include "app/AppGlobals.h"
#include "app/MainRoadLinks.h"
#include "decode/DecodeStop.h"
#include "decode/DecoderBase.h"
#include "decode/Launcher.h"
#include "decode/NameChecks.h"
#include "decode/PWTFile.h"
#include "decode/RarFile.h"
#include "decode/UnrarLayer.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/Settings.h"

namespace {

// The path of the set's first part file: part 0 when it exists, else part 1.
std::string FirstPartFile(const std::string& partsFolder, const std::string& setName, uint32_t total)
{
    std::string zero = PWTFile::BuildPartFilePath(partsFolder.c_str(), setName.c_str(), 0, static_cast<int>(total));
    if (GetFileAttributesA(zero.c_str()) != INVALID_FILE_ATTRIBUTES) return zero;
    return PWTFile::BuildPartFilePath(partsFolder.c_str(), setName.c_str(), 1, static_cast<int>(total));
}

void CallOnFileDecoded(std::string decoded, std::string partsFolder, std::string outputFolder, std::string setName,
                       uint32_t total)
{
    std::string part = FirstPartFile(partsFolder, setName, total);
    if (g_LogOn) DebugLog("%T: Callin plugin function OnFileDecoded\n");
    gMainRoadLinks.pluginsOnFileDecoded(decoded.c_str(), outputFolder.c_str(), part.c_str());
}

void SendToViewer(std::string decoded, std::string partsFolder, std::string outputFolder, std::string setName,
                  uint32_t total)
{
    if (!GetShowPictures()) return;
    if (g_LogOn) DebugLog("%T: Sending to viewer: %s\n", decoded.c_str());
    std::string part = FirstPartFile(partsFolder, setName, total);
    if (gMainRoadLinks.pluginsOnViewFile(decoded.c_str(), outputFolder.c_str(), part.c_str())) return;
    gMainRoadLinks.showPicture(decoded.c_str(), "", GetDelMethodAttachments());
}

// The notice's lParam is only a number: any program can post this message. It is taken
// as a job only when it is one the main window handed to the queue and still waits for,
// and that job's decode has ended (a genuine notice is posted only then, holding its own
// reference). Anything else is never read, removed or released. A listed job is alive
// (the list holds a reference), so reading its state is safe whoever freed their own.
JobDecode* TakeFinishedMainJob(LPARAM lParam)
{
    auto found = std::find_if(g_MainDecodeJobs.begin(), g_MainDecodeJobs.end(),
                              [lParam](JobDecode* job) { return reinterpret_cast<LPARAM>(job) == lParam; });
    if (found == g_MainDecodeJobs.end() || !*found || (*found)->State != kJobFinished) return nullptr;
    JobDecode* job = *found;
    // A genuine notice's job is still queued: only this handler removes it, afterwards. One
    // the queue let go of before its decode ended was never notified, so no notice holds a
    // reference to it and the list's may be its last: it stays listed, untouched.
    if (g_PW) {
        Queue* queue = g_PW->GetQueue();
        CriticalSectionLock hold(queue->Lock);
        if (!queue->Contains(job)) return nullptr;
    }
    g_MainDecodeJobs.erase(found);
    // The list's reference goes; the notice's keeps the job alive while it is handled.
    job->Release();
    return job;
}

void LogIgnoredNotice(LPARAM lParam)
{
    static int logged = 0;
    if (!ErrorLogBudget(logged)) return;
    ErrorLogPrintf("%T: A job-finished notice for 0x%p, no decode job of the main window that has ended, is "
                   "ignored.\n",
                   reinterpret_cast<void*>(lParam));
}

void OnJobFinished(HWND mainWnd, JobDecode* job)
{
    if (g_LogOn) DebugLog("%T: PW_OWNERNOTIFICATION Job finished. File decoded.\n");
    const bool succeeded = job->Decoded && job->Error == 0;
    if (succeeded) {
        const std::string decoded = GetDecodedFileName(job);
        CallOnFileDecoded(decoded, job->PartsFolder, job->DestFolder, job->Name, job->Total);
        SendToViewer(decoded, job->PartsFolder, job->DestFolder, job->Name, job->Total);
    }
    // After a failed decode the parts are all there is to repair the set from: the
    // offer to delete them comes only after a success.
    if (job->OfferDelete && succeeded) {
        std::string question = "Would you like to delete all parts of " + job->Name + "?";
        if (PWMessageBox(mainWnd, question.c_str(), "Dr. Partwell - Delete files?", MB_YESNO | MB_DEFBUTTON2) ==
            IDYES)
            PWTFile::DeleteSet(job->PartsFolder.c_str(), job->Name.c_str(), static_cast<int>(job->Total),
                               GetDelMethodParts());
    }
    // The engine may have stopped while the question was open.
    if (g_PW) g_PW->GetQueue()->Remove(job);
}

} // namespace

void ListMainDecodeJob(JobDecode* job)
{
    job->AddRef();
    g_MainDecodeJobs.push_back(job);
}

void ForgetMainDecodeJobs()
{
    std::vector<JobDecode*> listed;
    listed.swap(g_MainDecodeJobs);
    // Off the list before the last reference may go: no listed job is ever freed.
    for (JobDecode* job : listed)
        if (job) job->Release();
}

std::string GetDecodedFileName(JobDecode* job)
{
    return job ? job->GetOutputPath() : std::string();
}

LRESULT OnOwnerNotification(HWND mainWnd, WPARAM wParam, LPARAM lParam)
{
    if (wParam == PW_JOBFINISHED) {
        JobDecode* job = TakeFinishedMainJob(lParam);
        if (!job) {
            LogIgnoredNotice(lParam);
            return 0;
        }
        // The queue still holds the job while it is handled; the notice's own reference is
        // released here, once.
        if (g_PW) OnJobFinished(mainWnd, job);
        job->Release();
    } else if (wParam == PW_QUEUEEMPTY) {
        if (!g_PW) return 0;
        if (g_LogOn) DebugLog("%T: WinMain(): PW_OWNERNOTIFICATION Queue is empty.\n");
        if (g_CloseWhenQueueEmpty && !g_Closing && !g_Loading) {
            if (g_LogOn) DebugLog("%T: WinMain(): CloseWhenQueueEmpty is set. Closing.\n");
            PostMessageA(mainWnd, WM_CLOSE, 0, 0);
        }
    }
    return 0;
}

void AutoUnrarCallback(DecoderBase* decoder, uint32_t)
{
    if (!decoder) return;
    const std::string folder = decoder->GetDestDir();
    const std::string name = decoder->GetFilename();
    const std::string path = Paths::AppendPath(folder, name);
    PathMacroTable macros;
    macros["Path"] = path;
    macros["Dir"] = Paths::AppendPath(folder, "");
    macros["Filename"] = name;

    const bool extract = !(decoder->flags & 4) && gSettings.GetInt("AutoUnrar", 1, true) != 0 &&
                         RarFile::IsRarName(name.c_str()) && RarFile::IsSetComplete(path.c_str());
    if (extract && !DecodeStopRequested()) {
        RarExtractRequest request;
        request.Archive = path;
        request.DestFolder = folder;
        request.VolumeCallback = RarVolumeCallback;
        if (!RarFile::Extract(request) || !request.Succeeded) {
            if (g_DecLogOn || g_LogOn)
                DebugLog("%T: Unrar error.  File: \"%s\"  Error: \"%s\"\n", path.c_str(), request.ErrorText.c_str());
            ErrorLogPrintf("%T: Unrar error.  File: \"%s\"  Error: \"%s\"\n", path.c_str(),
                           request.ErrorText.c_str());
        }
    }
    g_Launcher.Launch(path.c_str(), macros);
}

int RarVolumeCallback(unsigned message, intptr_t, intptr_t p1, intptr_t)
{
    // -1 is the value that stops the extraction; every other answer lets it go on.
    const int kAbort = -1;
    if (message != UCM_CHANGEVOLUME) return DecodeStopRequested() ? kAbort : 1;
    const char* next = reinterpret_cast<const char*>(p1);
    if (!next) return kAbort;
    CFilenameChecker checker;
    std::string volume = next;
    size_t slash = volume.find_last_of("\\/");
    return checker.IsFiltered(volume.substr(slash == std::string::npos ? 0 : slash + 1).c_str()) ? kAbort : 1;
}
