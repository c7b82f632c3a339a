/*
 * Turns a command id into an action through one macro table, PW_COMMAND_TABLE, expanded here into
 * help texts, handler names, the test for a known id and the call itself. RunMainCommand checks
 * the id, tells the observer and then calls the handler, often a thin wrapper around a dialog, the
 * sessions or the shell. Folder commands meet in OpenFolder, and repair jobs in QueueRepairJobs,
 * which needs the engine in g_PW. The stop and toggle functions can also be called without the
 * table, as the tray menu does with OnStopButton.
 */
#include "app/MainCommands.h"

#include "app/AboutBox.h"
#include "app/AppGlobals.h"
#include "app/FolderRules.h"
#include "app/LaterStandIns.h"
#include "app/MainRoad.h"
#include "app/MainWindow.h"
#include "app/MasterReset.h"
#include "app/PWToolBar.h"
#include "app/SearchDialog.h"
#include "app/SearchSession.h"
#include "app/SubsystemDialogs.h"
#include "app/TipOfTheDay.h"
#include "app/res/resource.h"
#include "connections/ByteTotals.h"
#include "connections/CPWNNTP.h"
#include "connections/TransferSettings.h"
#include "decode/DoctorPartwell.h"
#include "decode/MasterSplitter.h"
#include "decode/PWTFile.h"
#include "decode/VeravoRora.h"
#include "dialogs/gui/HelpTopic.h"
#include "engine/CPW.h"
#include "engine/Job.h"
#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/PWVersion.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"

// When set, it receives the id and the handler's name before each accepted command runs.
MainCommandObserver g_MainCommandObserver = nullptr;

namespace {

// Host name only: MakerPageUrl puts the scheme in front and the slash behind it.
std::string gMakerWebHost = "www.pellwick.example";
std::string gSupportAddress = "support@pellwick.example";

// With makeMissing, a folder that does not exist yet is made first: the attachments folder
// only appears with the first decoded file, and the shell shows nothing for a missing one.
void OpenFolder(const std::string& folder, bool makeMissing = false)
{
    // The folder comes from settings or a list file: "open" on a file would run it, and on
    // a bare missing name the shell would try "<name>.exe". A file is refused (asked
    // without the trailing slash, which makes a file look missing); a folder goes to the
    // shell named with its slash.
    if (folder.empty()) return;
    // The loop below strips every trailing slash but leaves at least one character, so
    // "C:\Parts\\" becomes "C:\Parts" and a lone "\" stays.
    std::string bare = folder;
    while (bare.size() > 1 && (bare.back() == '\\' || bare.back() == '/')) bare.pop_back();
    const DWORD attributes = GetFileAttributesA(bare.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (g_LogOn) DebugLog("%T: Not a folder, not opened: \"%s\"\n", folder.c_str());
        return;
    }
    std::string target = folder;
    if (target.back() != '\\' && target.back() != '/') target += '\\';
    // Without makeMissing, a missing folder is not created and still goes on to ExploreFolder,
    // named with its slash.
    if (attributes == INVALID_FILE_ATTRIBUTES && makeMissing) {
        // Making it can fail without a word (a file where a parent should be, no such
        // drive or share): a folder that is still not there is not handed to the shell.
        PWMakeSureDirectoryPathExists2(target.c_str());
        // Asked again with the slash in place, so the answer describes a folder and the attributes
        // read earlier are not relied on.
        const DWORD made = GetFileAttributesA(target.c_str());
        if (made == INVALID_FILE_ATTRIBUTES || !(made & FILE_ATTRIBUTE_DIRECTORY)) {
            ErrorLogPrintf("Could not make the folder \"%s\"; not opened\n", folder.c_str());
            return;
        }
    }
    ExploreFolder(target.c_str(), GetExploreFolders() != 0);
}

// Expanded afresh on each call, so a changed log folder setting takes effect at the next view
// command.
std::string LogFolder() { return ExpandPathMacros(NullToEmpty(GetLogFolder())); }

void ViewLogFile(HWND mainWnd, const char* name, const char* missing, const char* caption)
{
    const std::string path = Paths::AppendPath(LogFolder(), name);
    // Any existing entry of that name is opened. The missing text is shown only when the
    // attributes cannot be read.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) OpenWithShell(path.c_str());
    else PWMessageBox(mainWnd, missing, caption, MB_OK);
}

// Makes a decode job of the repair tool's set, owned by the main window, and queues it
// inside the queue's lock.
void QueueRepairJobs(HWND mainWnd, const std::vector<PartSetJob>& sets)
{
    // Without an engine there is no queue to add to, so the sets are dropped without a message.
    if (!g_PW || sets.empty()) return;
    Queue* queue = g_PW->GetQueue();
    queue->Lock.Enter();
    for (const PartSetJob& set : sets) {
        auto* job = new JobDecode(set.Name, set.Total, set.PartsFolder, set.DestFolder, set.DestFile, set.Newsgroup,
                                  set.Flags, set.KeepParts, set.OfferDelete, set.DeleteMethod);
        // The reference, the owner and the main window's list entry are all in place before Add,
        // so nothing that takes the job from the queue finds it half prepared.
        job->AddRef();
        job->Owner = mainWnd;
        ListMainDecodeJob(job);
        queue->Add(job, false);
    }
    // Called once after the loop and not once per job, so the whole batch is in the queue by then.
    queue->OnEndBatchAdd();
}

// ---- the handlers the command table names ----

void CmdNewSearch(HWND w, UINT) { OnNewSearch(w); }
void CmdStop(HWND w, UINT) { OnStopButton(w); }
void CmdGo(HWND, UINT)
{
    if (g_LogOn) DebugLog("##### Go button clicked  ####\n");
    GoAllSessions();
}
void CmdSettings(HWND w, UINT) { OpenSettingsSheet(w); }
void CmdNewsgroupList(HWND w, UINT)
{
    // The list dialog is not opened while a download of the newsgroup list is running; the command
    // is then ignored.
    if (!IsNewsgroupListDownloadRunning()) OpenNewsgroupList(w);
}
void CmdEditGroupList(HWND w, UINT)
{
    const int answer = PWMessageBox(w, "Would you like to create a new group list?", "Group Lists",
                                    MB_YESNO | MB_ICONQUESTION);
    // Both answers open the editor; Yes only asks it to start a new list.
    OpenGroupListEditor(w, answer == IDYES);
}
void CmdScheduler(HWND w, UINT) { OpenSchedulerDialog(w); }
void CmdAbout(HWND w, UINT) { ShowAboutBox(w); }
void CmdNewsButton(HWND w, UINT) { OpenUpdatePage(w); }
// One handler serves several session commands, since it passes on its own id. The high word of
// wParam is zero, as for a menu choice.
void CmdPostToSessions(HWND, UINT id) { PostToAllSessions(WM_COMMAND, id, 0); }
void CmdResearch(HWND, UINT) { ResearchAllSessions(); }
// Destroys the window directly, so no WM_CLOSE is sent; the tray menu's Exit posts WM_CLOSE
// instead.
void CmdExit(HWND w, UINT) { DestroyWindow(w); }
void CmdHelpContents(HWND w, UINT)
{
    // A test's help hook takes the request instead of HTML Help (page null: the contents).
    HelpTopicHook hook = SetHelpTopicHook(nullptr);
    // The setter returns the previous hook, so the only way used here to read it is to swap in
    // null and put the old value straight back.
    SetHelpTopicHook(hook);
    if (hook) hook(w, nullptr);
    else if (HtmlHelpFn help = GetHtmlHelp()) help(w, GetHelpFilePath().c_str(), 0x0001 /* HH_DISPLAY_TOC */, 0);
}
void CmdSleep(HWND w, UINT) { GoToSleep(w); }
void CmdHangUpWhenFinished(HWND w, UINT) { OnToggleHangUpWhenFinished(w); }
void CmdOpenAttachments(HWND, UINT) { OpenFolder(AttachmentsDir(nullptr, nullptr), true); }
void CmdOpenProgramFolder(HWND, UINT) { OpenFolder(ExpandPathMacros(NullToEmpty(GetInstallPath()))); }
void CmdOpenGroupFolder(HWND, UINT)
{
    // If no session fills these in, they stay null and AttachmentsDir gets the same arguments as
    // in CmdOpenAttachments.
    CGroupList* list = nullptr;
    CGroup* group = nullptr;
    GetFirstSessionGroupList(&list, &group);
    OpenFolder(AttachmentsDir(list, group), true);
}
// Unlike the attachments commands, this one leaves makeMissing false, so looking at the parts
// folder does not create it.
void CmdOpenPartsFolder(HWND, UINT) { OpenFolder(PartsDirCPP(nullptr, nullptr)); }
void CmdViewLog(HWND w, UINT)
{
    ViewLogFile(w, "log.txt", "The log file doesn't exist.  You can create one from the Logging tab in the settings.",
                "Log File");
}
void CmdViewErrorLog(HWND w, UINT)
{
    ViewLogFile(w, "errorlog.txt", "The error log file doesn't exist.", "Error Log File");
}
void CmdDrPartwell(HWND w, UINT)
{
    if (g_LogOn) DebugLog("%T: OnDrPartwell\n");
    const std::string parts = PartsDirCPP(nullptr, nullptr);
    const std::string attachments = AttachmentsDir(nullptr, nullptr);
    if (g_LogOn) DebugLog("%T: OnDrPartwell: Creating DrPartwell instance\n");
    CDoctorPartwell doctor;
    if (g_LogOn) DebugLog("%T: OnDrPartwell: Finished creating DrPartwell instance\n");
    // The settings are reduced to 0 or 1 for the dialog, and again on the way back.
    doctor.OfferDelete = GetDBOfferToDelete() ? 1 : 0;
    doctor.FillMissing = GetDBZeroPad() ? 1 : 0;
    doctor.DeleteMethod = GetDelMethodParts();
    if (g_LogOn) DebugLog("%T: OnDrPartwell: Calling ForceDecode\n");
    const bool chosen = doctor.DoModal(w, parts.c_str(), attachments.c_str());
    if (g_LogOn) DebugLog("%T: OnDrPartwell: ForceDecode returned\n");
    // Stored before the result is checked, so changed options are remembered even when the dialog
    // was cancelled.
    SetDBOfferToDelete(doctor.OfferDelete ? 1 : 0);
    SetDBZeroPad(doctor.FillMissing ? 1 : 0);
    // A window that went during the dialog owns no job: its end would be reported to nobody.
    if (!chosen || !IsWindow(w)) return;
    PartSetJob set;
    set.Name = doctor.SetName;
    set.Total = doctor.Total;
    set.PartsFolder = doctor.SetFolder;
    set.DestFolder = doctor.DestFolder;
    set.DestFile = doctor.DestFile;
    set.Flags = 6;
    // The parts stay after decoding, so the set can be tried again; whether deletion is offered
    // comes from the dialog.
    set.KeepParts = true;
    set.OfferDelete = doctor.OfferDelete != 0;
    set.DeleteMethod = 0;
    QueueRepairJobs(w, {set});
}
void CmdAllPartsToDrPartwell(HWND w, UINT)
{
    if (PWMessageBox(w,
                     "Do you want to send the Parts folder to Dr. Partwell, ignore errors and replace any existing file "
                     "with the same name?",
                     "Send all parts to Dr. Partwell", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return;
    // The window may have gone while the question was up (a scheduled close): the jobs
    // would be owned, and the result box shown, by a dead window.
    if (!IsWindow(w)) return;
    std::vector<PartSetJob> sets;
    // Fills sets with the jobs to queue and returns the number shown in the result box.
    const int n = CDoctorPartwell::ProcessPartsFolder(PartsDirCPP(nullptr, nullptr).c_str(),
                                                      AttachmentsDir(nullptr, nullptr).c_str(), sets,
                                                      GetDelMethodParts());
    // Large enough for any int: the longer message with an eleven-character number takes 56
    // characters and the terminator.
    char text[128];
    // Only with an engine is there a queue, so only then does the box speak of sets added to it.
    if (g_PW) {
        QueueRepairJobs(w, sets);
        std::snprintf(text, sizeof text, "Dr. Partwell added %d sets to the decode queue.", n);
    } else {
        std::snprintf(text, sizeof text, "Dr. Partwell processed %d sets.", n);
    }
    PWMessageBox(w, text, "Dr. Partwell", MB_OK | MB_ICONINFORMATION);
}
void CmdUpgradePartNames(HWND, UINT)
{
    const std::string parts = PartsDirCPP(nullptr, nullptr);
    // An empty folder name is not passed on to the renaming.
    if (!parts.empty()) PWTFile::NormalizeFolder(parts.c_str(), true);
}
void CmdJoinFiles(HWND w, UINT)
{
    // Starts from the last stored folder; when that is null or empty, the attachments folder takes
    // its place.
    const char* stored = GetMSSrcPath();
    const std::string start = stored && *stored ? std::string(stored) : AttachmentsDir(nullptr, nullptr);
    std::string folder;
    MasterSplitter::UserJoin(w, start.c_str(), folder);
    // UserJoin reports its folder through the third argument; if that stays empty, the stored path
    // is kept.
    if (!folder.empty()) SetMSSrcPath(folder.c_str());
}
void CmdViDevo(HWND w, UINT)
{
    const std::string folder = AttachmentsDir(nullptr, nullptr);
    CVeravoRora decoder;
    decoder.ForceDecode(w, folder.c_str(), folder.c_str());
}
void CmdHistory(HWND w, UINT) { OpenHistory(w); }
void CmdMasterReset(HWND w, UINT) { OnMasterReset(w); }
void CmdCloseSessions(HWND, UINT) { CloseAllSessions(); }
void CmdResizeSubjects(HWND, UINT) { ApplySubjectSizeAll(); }
void CmdResizeToolbar(HWND w, UINT) { OnResizeToolbar(w); }
void CmdViewByteCounts(HWND, UINT)
{
    // Held in a local so that the pointer given to the message box stays valid while the box is
    // open.
    const std::string text = GetTotalsText();
    PWMessageBox(nullptr, text.empty() ? "Nothing logged yet." : text.c_str(), "Bytes Received", MB_OK);
}
void CmdResetByteCounts(HWND, UINT)
{
    ResetTotals();
    PWMessageBox(nullptr, "OK.", "Reset Byte Count", MB_OK);
}
void CmdWebNzbSearch(HWND w, UINT) { OpenNzbWebSearch(w); }
void CmdPostArticle(HWND w, UINT) { OpenNewPost(w, GetFirstSessionCurrentText()); }
void CmdTips(HWND w, UINT) { ShowTipOfTheDay(w); }
void CmdVersionBox(HWND w, UINT) { ShowVersionBox(w); }
void CmdCheckNewBuild(HWND w, UINT) { ForceUpdateCheck(w); }
void CmdEmailSupport(HWND, UINT)
{
    CPWVersion version;
    OpenWithShell(EmailSupportUrl(gSupportAddress, version.GetVersionString(), IsBetaBuild()).c_str());
}
void CmdWebPage(HWND, UINT id)
{
    const std::string url = MakerPageUrl(id);
    // An id without a page gives an empty address, and then nothing is opened.
    if (!url.empty()) OpenWithShell(url.c_str());
}
void CmdSubjectCounts(HWND, UINT) { ShowSubjectCounts(); }
void CmdToggleIncompletes(HWND w, UINT) { OnToggleIncompletes(w); }
void CmdNextTabAll(HWND, UINT) { NextTabAllSessions(); }
// An id the table sends here still counts as a known command and is reported to the observer.
void CmdNothing(HWND, UINT) {}
// The picture window's keys share the table; the main window does not take them.
void CmdNotMain(HWND, UINT) {}

} // namespace

// Each table row becomes one case, so an id listed twice does not compile. Empty help text gives
// null, the same answer as for an unknown id.
const char* CommandHelpText(UINT commandId)
{
    switch (commandId) {
#define PW_HELP_CASE(id, text, handler) \
    case id: return (text)[0] ? (text) : nullptr;
        PW_COMMAND_TABLE(PW_HELP_CASE)
#undef PW_HELP_CASE
    default: return nullptr;
    }
}

// The # operator turns the handler's name into a string literal: a row naming CmdStop gives
// "CmdStop". The pointer stays valid for the whole run, and an unknown id gives "" and not null.
const char* MainCommandHandlerName(UINT commandId)
{
    switch (commandId) {
#define PW_NAME_CASE(id, text, handler) \
    case id: return #handler;
        PW_COMMAND_TABLE(PW_NAME_CASE)
#undef PW_NAME_CASE
    default: return "";
    }
}

bool IsMainCommand(UINT commandId)
{
    // These tests must come before the switch, because the table also holds the picture window's
    // ids and would accept them. The range test relies on the ids from IDM_VIEWER_PREV to
    // IDM_VIEWER_FIRST being consecutive and free of main window commands.
    if (commandId >= IDM_VIEWER_PREV && commandId <= IDM_VIEWER_FIRST) return false;
    if (commandId == IDM_VIEWER_TWIT || commandId == IDM_VIEWER_WALLPAPER) return false;
    switch (commandId) {
// Expands to bare case labels with no body, so every row falls through to the single return true.
#define PW_KNOWN_CASE(id, text, handler) case id:
        PW_COMMAND_TABLE(PW_KNOWN_CASE)
#undef PW_KNOWN_CASE
        return true;
    default: return false;
    }
}

void RunMainCommand(HWND mainWnd, UINT commandId)
{
    // A refused id ends here, before the observer hears of it.
    if (!IsMainCommand(commandId)) return;
    // Told first, because a handler may open a modal dialog or destroy the window before it
    // returns.
    if (g_MainCommandObserver) g_MainCommandObserver(commandId, MainCommandHandlerName(commandId));
    switch (commandId) {
#define PW_RUN_CASE(id, text, handler) \
    case id: handler(mainWnd, commandId); break;
        // Every handler named in the table is called with the window and the id, so a new one must
        // take both, used or not, and be declared above this line.
        PW_COMMAND_TABLE(PW_RUN_CASE)
#undef PW_RUN_CASE
    default: break;
    }
}

void OnToggleHangUpWhenFinished(HWND mainWnd)
{
    SetHangupAfterSearch(GetHangupAfterSearch() ? 0 : 1);
    HMENU menu = GetMenu(mainWnd);
    // A window without a menu still has its setting changed. The tick is read back from the
    // setting, so it shows what was stored.
    if (menu)
        CheckMenuItem(menu, IDM_HANGUPWHENDONE,
                      MF_BYCOMMAND | (GetHangupAfterSearch() ? MF_CHECKED : MF_UNCHECKED));
}

void OnResizeToolbar(HWND mainWnd)
{
    // Asks the toolbar itself and not the setting, so the switch starts from the size now in use.
    // The new size is stored before the toolbar is created again.
    bool small = !gToolBar.IsSmall();
    SetToolbarSize(small ? 1 : 0);
    gToolBar.Create(mainWnd, small);
}

void OnStopButton(HWND mainWnd)
{
    if (g_LogOn) DebugLog("##### Stop button clicked  ####\n");
    // Records whether the stop came during sleep. The tray menu's Go reads this flag to decide
    // between going back to sleep and waking up, so both branches must set it.
    if (!g_Sleeping) {
        g_StoppedWhileAsleep = 0;
    } else {
        g_StoppedWhileAsleep = 1;
        // With the schedule loop on, a stop during sleep also wakes the program, and it does so
        // before the sessions are stopped.
        if (GetSchedLoop()) WakeUp(mainWnd, 0, 0);
    }
    StopAllSessions();
}

void OnToggleIncompletes(HWND mainWnd)
{
    // Zero means incompletes are allowed. Any other value counts as filtering and goes back to 0,
    // so the setting ends as 0 or 1.
    if (GetFilterIncompletes() == 0) {
        SetFilterIncompletes(1);
        PWMessageBox(mainWnd, "NOT ALLOWING incompletes.", "Alt-Z", MB_OK);
    } else {
        SetFilterIncompletes(0);
        PWMessageBox(mainWnd, "ALLOWING incompletes.", "Alt-Z", MB_OK);
    }
}

void SetMakerWebHost(const std::string& host) { gMakerWebHost = host; }
const std::string& GetMakerWebHost() { return gMakerWebHost; }
void SetSupportAddress(const std::string& address) { gSupportAddress = address; }
const std::string& GetSupportAddress() { return gSupportAddress; }

std::string MakerPageUrl(UINT commandId)
{
    // An empty path is a valid page, the root of the site. Only an id outside the switch gives an
    // empty result, which CmdWebPage takes as nothing to open.
    const char* path = nullptr;
    switch (commandId) {
    case IDM_FINDNEWSSERVER: path = "usenetlinks.php"; break;
    case IDM_HOMEPAGE: path = ""; break;
    case IDM_SOFTWAREPAGE: path = "software.php"; break;
    case IDM_BOOKSEARCH: path = "booksearch.html"; break;
    case IDM_MESSAGEBOARD: path = "forum/"; break;
    case IDM_TUTORIAL: path = "tutorial.php"; break;
    case IDM_COOLPAGE: path = "cool.php"; break;
    case IDM_NEWSGROUPDESCRIPTIONS: path = "newsgroups/nginfo.php?a=home"; break;
    case IDM_PATCHPAGE: {
        CPWVersion version;
        // Returns from inside the case because the version has to be appended to the query, which
        // the fixed paths below cannot do.
        return "https://" + gMakerWebHost + "/patch.php?info=" + version.GetVersionString();
    }
    default: return std::string();
    }
    return "https://" + gMakerWebHost + "/" + path;
}

// Only spaces are escaped; other characters pass through as they are. For version "3.1" with beta
// set, the subject becomes "Pellwick:%203.1%20Beta".
std::string EmailSupportUrl(const std::string& address, const std::string& version, bool beta)
{
    std::string subject = "Pellwick: " + version;
    std::string escaped;
    for (char c : subject) {
        if (c == ' ') escaped += "%20";
        else escaped += c;
    }
    // Appended after the loop, so its space is already written in escaped form.
    if (beta) escaped += "%20Beta";
    return "mailto:" + address + "?subject=" + escaped;
}

