/*
 * Loads the plug-in DLLs, owns them in load order and carries traffic both ways. Program events go
 * out through g_PluginManager to the plug-ins' guarded exports; requests come back as window
 * messages, which OnPluginMessage checks for their sender and then answers from the plug-in list
 * or hands to the search sessions. Loading has to come before AddPluginMenu and StartPlugins,
 * which work on the plug-ins already in the list, and ExitPlugins before the list is cleared,
 * because clearing it unloads the DLLs without calling OnExit. The Plugins popup is inserted empty
 * and filled later by RebuildPluginMenu.
 */
#include "app/plugins/PluginManager.h"

#include <new>

#include "app/AppGlobals.h"
#include "app/SearchSession.h"
#include "app/plugins/PluginGuard.h"
#include "foundation/Log.h"
#include "foundation/PWVersion.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleRange.h"
#include "headers/SearchStringList.h"

CPWPluginManager g_PluginManager;

namespace {

// The Plugins popup's place in the menu bar: between "&Post" and "S&cheduler".
const UINT kPluginMenuPosition = 5;

// One count for both kinds of refusal, so dropped posts and refused senders draw on the same log
// budget.
int gRefusalsLogged = 0;

void LogRefusal(const char* what, UINT msg)
{
    if (ErrorLogBudget(gRefusalsLogged)) ErrorLogPrintf("%T: Plug-in message 0x%X %s.\n", msg, what);
}

// Both ends are inclusive. A number in the range that OnPluginMessage has no case for is still
// filtered when posted, and answers 0 when sent.
bool IsPluginMessage(UINT msg) { return msg >= PW_PLUGIN_FIRST && msg <= PW_PLUGIN_LAST; }

// The messages taken only from a plug-in: those whose lParam is read as an address in
// this process, and those that stop, resume, close or refresh the sessions (any other
// program could otherwise end an unattended run or the user's sessions).
bool OnlyFromAPlugin(UINT msg)
{
    // The messages left out, such as PW_PLUGIN_GETQUEUED and PW_PLUGIN_SETSTATUS, carry plain
    // numbers and are answered whoever sends them. A new message that passes a pointer must be
    // added here, or OnPluginMessage would read another process's address as its own.
    switch (msg) {
    case PW_PLUGIN_SETNAME:
    case PW_PLUGIN_STARTSEARCH:
    case PW_PLUGIN_SETOPTIONS:
    case PW_PLUGIN_ADDTWIT:
    case PW_PLUGIN_LISTGROUPLISTS:
    case PW_PLUGIN_GETGROUP:
    case PW_PLUGIN_STOPALL:
    case PW_PLUGIN_GO:
    case PW_PLUGIN_CLOSEALL:
    case PW_PLUGIN_REFRESH: return true;
    default: return false;
    }
}

// Only a plug-in, running inside an export on the GUI thread, has pointers that mean
// something here. A message sent from another thread or process is flagged by the system;
// posted ones never reach this point (the message loops drop them).
bool SentFromOwnThread() { return InSendMessageEx(nullptr) == ISMEX_NOSEND; }

std::string GroupListFolderPath()
{
    return ExpandPathMacros(GetGroupListFolder() ? GetGroupListFolder() : "");
}

// The guard passes a single pointer, so the record and the file name travel together in this one,
// which lives on the stack for one callback.
struct ListCall {
    const PWPluginListGroupListsInfo* info;
    const char* name;
};

bool RunListCallback(void* p)
{
    auto* call = static_cast<ListCall*>(p);
    // Any nonzero answer asks for the next file; zero ends the listing.
    return call->info->callback(call->name, call->info->context) != 0;
}

// Calls the plug-in back once for each *.lst file in the group-list folder. The answer is 0 only
// when the record or its callback is missing; a listing the callback cut short still answers 1.
LRESULT ListGroupLists(UINT id, const PWPluginListGroupListsInfo* info)
{
    if (!info || !info->callback) {
        g_PluginManager.SetStatus(id, PW_PLUGIN_STATUS_NORECORD);
        return 0;
    }
    std::string pattern = Paths::AppendPath(GroupListFolderPath(), "*.lst");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // A folder without matching files counts as a completed listing, not as a failure.
    if (search == INVALID_HANDLE_VALUE) return 1;
    // The callback is the plug-in's own code: guarded like its exports, and a fault in it
    // disables the plug-in that sent the message.
    CPWPlugin* plugin = g_PluginManager.FindById(id);
    do {
        // In a do-while, continue jumps to the condition, so FindNextFileA still moves on to the
        // next entry.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ListCall call = {info, found.cFileName};
        bool more = false;
        if (plugin) {
            // Guarded answers false for a plug-in that is disabled, threw or faulted, so each of
            // these ends the listing just as a zero answer does.
            more = plugin->Guarded("its group-list callback", RunListCallback, &call);
        } else {
            // The id in the message matched no loaded plug-in: the callback still runs under the
            // guard, but there is no plug-in to disable after a fault.
            PluginCallOutcome outcome = RunPluginGuarded(RunListCallback, &call);
            more = outcome.kind == PluginCallOutcome::Returned && outcome.result;
            if (outcome.kind == PluginCallOutcome::Faulted)
                ErrorLogPrintf("%T: A plug-in's group-list callback faulted: %s.\n",
                               DescribePluginFault(outcome).c_str());
        }
        if (!more) break;
    } while (FindNextFileA(search, &found));
    // Reached after a fault too, since the guard turns it into a false answer; the search handle
    // is therefore closed on each way out of the loop.
    FindClose(search);
    return 1;
}

// Only a null buffer is caught here; the first session gets the message unchanged and its answer
// is returned. A zero id is refused before any status is written.
LRESULT GetGroup(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0) return 0;
    auto* buffer = reinterpret_cast<PWPluginTextBuffer*>(lParam);
    if (!buffer) {
        g_PluginManager.SetStatus(static_cast<UINT>(wParam), PW_PLUGIN_STATUS_NORECORD);
        return 0;
    }
    return SendToFirstSession(PW_PLUGIN_GETGROUP, wParam, lParam);
}

LRESULT SetOptions(WPARAM wParam, LPARAM lParam)
{
    if (!lParam) {
        g_PluginManager.SetStatus(static_cast<UINT>(wParam), PW_PLUGIN_STATUS_NORECORD);
        return 0;
    }
    return SendToFirstSession(PW_PLUGIN_SETOPTIONS, wParam, lParam);
}

// The Plugins popup that loading inserted: only it is rebuilt, wherever it stands now.
HMENU gPluginPopup = nullptr;

// "X:\..." or "\\server\...": a folder that does not depend on the current folder.
bool IsFullFolderPath(const std::string& p)
{
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // The size test comes first so that p[2] exists. "C:\x" passes; "C:x" fails because its third
    // character is no separator, and it would depend on the current folder of drive C.
    if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && sep(p[2]))
        return true;
    // "\\server" passes, while "\x" fails on its second character and "\\\x" on its third.
    return p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2]);
}

HHOOK gFilterHook = nullptr;

// Sees messages as GetMessage or PeekMessage fetches them on the hooked thread, which covers modal
// loops such as a message box's, where the program's own loop does not run.
LRESULT CALLBACK FilterPostedPluginMessages(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (msg && IsPluginMessage(msg->message)) {
            // A peek that leaves the message queued brings it through here again, so only the
            // removing fetch is logged.
            if (wParam == PM_REMOVE) LogRefusal("was posted and is dropped", msg->message);
            // A hook of this type cannot take a message out, but it may change it: WM_NULL is
            // ignored by the window that receives it.
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    }
    return CallNextHookEx(gFilterHook, code, wParam, lParam);
}

} // namespace

// ---- CPWPluginManager ----

CPWPluginManager::~CPWPluginManager() { DeleteAll(); }

// Returns how many plug-ins this call added. It may be called for several folders; the list and
// the ids carry on from one to the next.
int CPWPluginManager::LoadFolder(const char* folder)
{
    std::string base = folder ? folder : "";
    // A folder macro that expanded to nothing leaves a relative path (or none), which would
    // load whatever plug-ins the current folder holds.
    if (!IsFullFolderPath(base)) {
        ErrorLogPrintf("%T: Plug-ins not loaded from \"%s\": not a full path.\n", base.c_str());
        return 0;
    }
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*.pwplugin").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int loaded = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Only the file name is compared, without its folder, so of two files with the same name
        // in different folders the one loaded first wins.
        if (IsLoaded(found.cFileName)) continue;
        // Ids follow the list's size: with three plug-ins loaded, the next gets kFirstPluginId +
        // 3. They stay unique because entries are only appended or all cleared together; a DLL
        // that fails to load uses up no id.
        UINT id = kFirstPluginId + static_cast<UINT>(m_plugins.size());
        if (id > kLastPluginId) {
            // Beyond 199 an id is no longer a Plugins-menu command: such a plug-in could
            // never be reached, and its id would collide with other commands.
            ErrorLogPrintf("%T: Plug-in \"%s\" not loaded: no more than %d plug-ins can be loaded.\n",
                           (base + found.cFileName).c_str(), static_cast<int>(kLastPluginId - kFirstPluginId + 1));
            continue;
        }
        auto plugin = std::unique_ptr<CPWPlugin>(new (std::nothrow) CPWPlugin(id));
        if (!plugin) break;
        std::string path = base + found.cFileName;
        // Load runs OnInit before the plug-in joins the list, so FindById does not find it yet
        // during that call.
        if (!plugin->Load(path.c_str())) continue;
        // Plug-ins are loaded from per-user folders: the log shows exactly which code ran.
        DebugLog("%T: Loaded plug-in %d from \"%s\"\n", static_cast<int>(id), path.c_str());
        m_plugins.push_back(std::move(plugin));
        ++loaded;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return loaded;
}

bool CPWPluginManager::IsLoaded(const char* fileName) const
{
    if (!fileName) return false;
    for (const auto& p : m_plugins)
        if (lstrcmpiA(p->GetFileName().c_str(), fileName) == 0) return true;
    return false;
}

// The list keeps ownership: the pointer is good until DeleteAll.
CPWPlugin* CPWPluginManager::FindById(UINT id) const
{
    for (const auto& p : m_plugins)
        if (p->GetId() == id) return p.get();
    return nullptr;
}

int CPWPluginManager::GetStatus(UINT id) const
{
    CPWPlugin* p = FindById(id);
    // An unknown id gives 0, which is also the status a plug-in starts with, so the two cannot be
    // told apart.
    return p ? p->GetStatus() : 0;
}

bool CPWPluginManager::SetStatus(UINT id, int status)
{
    CPWPlugin* p = FindById(id);
    if (!p) return false;
    p->SetStatus(status);
    return true;
}

bool CPWPluginManager::SetName(UINT id, const char* name)
{
    CPWPlugin* p = FindById(id);
    if (!p) return false;
    p->SetName(name);
    return true;
}

bool CPWPluginManager::CallOnSettings(UINT id)
{
    CPWPlugin* p = FindById(id);
    return p ? p->CallOnSettings() : false;
}

// Plug-ins that have not set a name are left out. When two share a name, the one loaded later
// overwrites the entry and only its id is reachable from the menu.
void CPWPluginManager::GetNameMap(std::map<std::string, UINT>& out) const
{
    out.clear();
    for (const auto& p : m_plugins) {
        std::string name = p->GetName();
        if (!name.empty()) out[name] = p->GetId();
    }
}

void CPWPluginManager::CallAll(bool (CPWPlugin::*call)())
{
    // Works by index and reads the size on each round, so no iterator is held while plug-in code
    // runs.
    for (size_t i = 0; i < m_plugins.size(); ++i) (m_plugins[i].get()->*call)();
}

void CPWPluginManager::CallAllStart(const PWPluginStartInfo& info)
{
    for (size_t i = 0; i < m_plugins.size(); ++i) m_plugins[i]->CallOnStart(info);
}

void CPWPluginManager::CallAll3(bool (CPWPlugin::*call)(const char*, const char*, const char*), const char* a,
                                const char* b, const char* c)
{
    for (size_t i = 0; i < m_plugins.size(); ++i) (m_plugins[i].get()->*call)(a, b, c);
}

// Asks in load order and stops at the first true; later plug-ins are not called. A disabled
// plug-in answers false and is passed over.
bool CPWPluginManager::CallUntilHandled(bool (CPWPlugin::*call)(const char*, const char*, const char*),
                                        const char* a, const char* b, const char* c)
{
    for (size_t i = 0; i < m_plugins.size(); ++i)
        if ((m_plugins[i].get()->*call)(a, b, c)) return true;
    return false;
}

// Each destructor frees its DLL, so this must not run while an export of a plug-in is still on the
// stack.
void CPWPluginManager::DeleteAll() { m_plugins.clear(); }

// ---- The program's calls ----

int LoadPluginFolder(const char* folder) { return g_PluginManager.LoadFolder(folder); }

bool AddPluginMenu(HWND mainWnd)
{
    if (g_PluginManager.GetCount() == 0) return false;
    HMENU bar = GetMenu(mainWnd);
    if (!bar) return false;
    HMENU popup = CreatePopupMenu();
    if (!popup) return false;
    if (!InsertMenuA(bar, kPluginMenuPosition, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                     "Plugins")) {
        // The menu bar owns the popup only once it is inserted; after a failed insert it has to be
        // destroyed here.
        DestroyMenu(popup);
        return false;
    }
    gPluginPopup = popup;
    DrawMenuBar(mainWnd);
    return true;
}

// The record points into the two local folder strings, which must outlive the calls. They are gone
// when this returns, so a plug-in that needs a folder later has to copy it during OnStart.
void StartPlugins(HWND mainWnd)
{
    CPWVersion version;
    std::string programFolder = ExpandPathMacros("$(ExePath)");
    std::string pluginFolder = Paths::AppendPath(ExpandPathMacros("$(ExePath)Plugins"), "");
    PWPluginStartInfo info = {};
    info.size = sizeof info;
    info.magic = PW_PLUGIN_MAGIC;
    info.majorVersion = version.major;
    info.minorVersion = version.minor;
    info.buildNumber = version.build;
    info.mainWindow = mainWnd;
    info.mainMenu = GetMenu(mainWnd);
    info.programFolder = programFolder.c_str();
    info.pluginFolder = pluginFolder.c_str();
    info.statusBar = g_hStatusBar;
    // The id and the plug-in folder are placeholders: CallOnStart overwrites both in each
    // plug-in's own copy.
    info.id = 0;
    g_PluginManager.CallAllStart(info);
}

void ExitPlugins() { g_PluginManager.CallAll(&CPWPlugin::CallOnExit); }

void PluginsOnFileDecoded(const char* fileName, const char* folder, const char* firstPart)
{
    g_PluginManager.CallAll3(&CPWPlugin::CallOnFileDecoded, fileName, folder, firstPart);
}

bool PluginsOnViewFile(const char* fileName, const char* folder, const char* firstPart)
{
    return g_PluginManager.CallUntilHandled(&CPWPlugin::CallOnViewFile, fileName, folder, firstPart);
}

// A plug-in's menu command is its id, so no translation is needed; a command that belongs to no
// plug-in gives false.
bool CallPluginOnSettings(UINT commandId) { return g_PluginManager.CallOnSettings(commandId); }

bool RebuildPluginMenu(HWND mainWnd, WPARAM wParam, LPARAM lParam)
{
    if (g_PluginManager.GetCount() == 0) return false;
    HMENU bar = GetMenu(mainWnd);
    // The parameters are laid out as in WM_MENUSELECT: flags in the high word, the popup's
    // position in the low word, and the menu that holds it in lParam.
    if (!(HIWORD(wParam) & MF_POPUP) || !bar || reinterpret_cast<HMENU>(lParam) != bar) return false;
    // Plug-ins get the menu bar and may insert menus of their own: the popup is the one
    // loading inserted at position 5, found by its handle, never whatever stands at 5 now.
    HMENU popup = GetSubMenu(bar, LOWORD(wParam));
    if (!popup || popup != gPluginPopup) return false;
    // Deleting position 0 moves the rest up. Without the break, an item that could not be deleted
    // would keep the loop running forever.
    while (GetMenuItemCount(popup) > 0)
        if (!DeleteMenu(popup, 0, MF_BYPOSITION)) break;
    std::map<std::string, UINT> names;
    g_PluginManager.GetNameMap(names);
    // std::map orders std::string keys by unsigned byte value.
    for (const auto& entry : names) AppendMenuA(popup, MF_STRING, entry.second, entry.first.c_str());
    return true;
}

// Opens a session from a plug-in's record, and only when none is open. Optional fields count only
// when their flag is set; the group list has no flag and is required.
int StartSearch(const PWPluginSearchInfo* info)
{
    if (GetSessionCount() > 0) {
        ErrorLogPrintf("%T: StartSearch: Session is already open.\n");
        return 0;
    }
    if (!info) {
        ErrorLogPrintf("%T: StartSearch: Plugin sent NULL pointer.\n");
        return 0;
    }
    if (!info->groupList) {
        ErrorLogPrintf("%T: StartSearch: Plugin sent NULL list.\n");
        return 0;
    }
    uint32_t f = info->flags;
    const char* search = (f & PW_SEARCH_TEXT) && info->search ? info->search : "";
    const char* filter = (f & PW_SEARCH_FILTER) && info->filter ? info->filter : "";
    // With PW_SEARCH_LOOP clear, for example, the session gets 0 whatever info->loop holds.
    auto byte = [f](uint32_t bit, uint8_t value) -> unsigned char { return (f & bit) ? value : 0; };
    int timeLimit = (f & PW_SEARCH_TIMELIMIT) ? static_cast<int>(info->timeLimit) : 0;
    uint32_t startFrom = (f & PW_SEARCH_STARTFROM) ? info->startFrom : 0;
    int32_t lastCount = (f & PW_SEARCH_LASTCOUNT) ? info->lastCount : 1000;
    int32_t lastNewCount = (f & PW_SEARCH_LASTNEWCOUNT) ? info->lastNewCount : 1000;
    auto* session = new (std::nothrow) CSearchSession(
        info->groupList, GroupListFolderPath(), search, filter, byte(PW_SEARCH_REFRESHONOPEN, info->refreshOnOpen),
        byte(PW_SEARCH_AUTO, info->autoSearch), byte(PW_SEARCH_UNATTENDED, info->unattended),
        byte(PW_SEARCH_HANGUP, info->hangUp), byte(PW_SEARCH_AUTONEXT, info->autoNext), timeLimit,
        byte(PW_SEARCH_LOOP, info->loop));
    if (!session) return 0;
    // As the session's own options: anything but All, Last N and Last N new is New.
    session->m_nRefreshMode = (startFrom >= 1 && startFrom <= 3) ? static_cast<int>(startFrom) : 0;
    // The options are set before Create, so they are in place when the session's window is built.
    session->m_nLastCount = ArticleNumber(static_cast<int64_t>(lastCount));
    session->m_nLastNewCount = ArticleNumber(static_cast<int64_t>(lastNewCount));
    HWND parent = g_hFormContainer ? g_hFormContainer : g_hMainWnd;
    if (!session->Create(parent)) {
        // Only a session whose Create failed is deleted here; after success this function lets go
        // of the pointer.
        delete session;
        return 0;
    }
    session->Show(SW_SHOW);
    return 1;
}

LRESULT OnPluginMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The sender is checked before the switch, so no lParam of a refused message is ever used as a
    // pointer.
    if (OnlyFromAPlugin(msg) && !SentFromOwnThread()) {
        LogRefusal("came from another thread or process and is refused", msg);
        return 0;
    }
    UINT id = static_cast<UINT>(wParam);
    switch (msg) {
    case PW_PLUGIN_SETNAME:
        if (!lParam) return 0;
        return g_PluginManager.SetName(id, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case PW_PLUGIN_STARTSEARCH: return StartSearch(reinterpret_cast<const PWPluginSearchInfo*>(lParam));
    case PW_PLUGIN_STOPALL: StopAllSessions(); return 1;
    case PW_PLUGIN_SETOPTIONS: return SetOptions(wParam, lParam);
    case PW_PLUGIN_GETQUEUED: return GetTotalQueued();
    case PW_PLUGIN_ISIDLE: return GetTotalQueued() == 0 ? 1 : 0;
    case PW_PLUGIN_GO: GoAllSessions(); return 1;
    case PW_PLUGIN_CLOSEALL: CloseAllSessions(); return 1;
    // Goes to the first session only, unlike stop, go and close, which act on all of them.
    case PW_PLUGIN_REFRESH: return SendToFirstSession(PW_PLUGIN_REFRESH, wParam, lParam);
    case PW_PLUGIN_ADDTWIT:
        if (!lParam) return 0;
        gTwitList.Add(reinterpret_cast<const char*>(lParam));
        return 1;
    case PW_PLUGIN_GETSTATUS: return g_PluginManager.GetStatus(id);
    case PW_PLUGIN_SETSTATUS: return g_PluginManager.SetStatus(id, static_cast<int>(lParam)) ? 1 : 0;
    case PW_PLUGIN_LISTGROUPLISTS:
        return ListGroupLists(id, reinterpret_cast<const PWPluginListGroupListsInfo*>(lParam));
    case PW_PLUGIN_GETGROUP: return GetGroup(wParam, lParam);
    default: return 0;
    }
}

// True tells a message loop to skip the message. One that the hook has already turned into WM_NULL
// no longer matches, so it is not logged twice.
bool IsDroppedPluginMessage(const MSG* msg)
{
    if (!msg || !IsPluginMessage(msg->message)) return false;
    LogRefusal("was posted and is dropped", msg->message);
    return true;
}

void InstallPluginMessageFilter()
{
    // The hook covers the calling thread only, so this has to be called on the thread whose
    // messages are to be filtered. A second call does nothing.
    if (!gFilterHook) gFilterHook = SetWindowsHookExA(WH_GETMESSAGE, FilterPostedPluginMessages, nullptr, GetCurrentThreadId());
}

void RemovePluginMessageFilter()
{
    if (gFilterHook) UnhookWindowsHookEx(gFilterHook);
    // Clearing the handle makes a repeated removal harmless and lets the filter be installed
    // again.
    gFilterHook = nullptr;
}
