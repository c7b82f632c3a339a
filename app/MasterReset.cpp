/*
 * Lets the user tick which stored data to throw away, then removes it. OnMasterReset runs the
 * dialog, whose procedure loads the check boxes from the settings and writes them back on OK; the
 * settings are the path by which the choices reach MasterResetApply. The kChoices table drives
 * loading, storing and tooltips alike, so one row wires a check box to its setting.
 * MasterResetApply then runs the chosen resets one after another and uses DeleteMatchingFiles for
 * the cache and log files.
 */
#include "app/MasterReset.h"

#include <commctrl.h>

#include <vector>

#include "app/FolderRules.h"
#include "app/SearchSession.h"
#include "app/res/ChromeIds.h"
#include "decode/PWTFile.h"
#include "dialogs/gui/DialogToolTips.h"
#include "app/MainRoad.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/HistoryList.h"
#include "headers/MsgIdManager.h"
#include "headers/WildcardMatch.h"

namespace {

struct Choice {
    int id;
    uint32_t (*get)();
    void (*set)(uint32_t);
    const char* tip;
};

// The row order does not decide the order of the resets; MasterResetApply does. A null tip means
// that WM_NOTIFY sets no text for that box.
const Choice kChoices[] = {
    {IDC_MR_NEXT, GetResetNext, SetResetNext, "Make all articles new in the current list."},
    {IDC_MR_PARTS, GetResetParts, SetResetParts, "Delete .PWT part files in the Parts folder and subfolders."},
    {IDC_MR_HISTORY, GetResetHistory, SetResetHistory, "Clear all filenames form the history file."},
    {IDC_MR_MSGID, GetResetMsgId, SetResetMsgId, nullptr},
    {IDC_MR_CACHE, GetResetCache, SetResetCache, "Delete newsgroup cache files."},
    {IDC_MR_LOGS, GetResetLogs, SetResetLogs, "Delete log.txt and errorlog.txt files."},
};

} // namespace

// Works in two passes: the names are collected and the search handle is closed before anything is
// deleted. An empty folder name, a folder that cannot be listed or one without a match gives 0.
int DeleteMatchingFiles(const std::string& folder, const char* pattern)
{
    if (folder.empty()) return 0;
    // The system's own pattern also takes short-name lookalikes ("log.txtold" has the
    // short name LOG~1.TXT): list everything and test each long name exactly.
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(Paths::AppendPath(folder, "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (WildcardMatch(fd.cFileName, pattern)) names.emplace_back(fd.cFileName);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    if (names.empty()) return 0;
    // Through the shell, into the recycle bin: a reset chosen by mistake can be taken back.
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(Paths::AppendPath(folder, name));
    if (!Paths::DeleteFilesByShell(paths)) {
        ErrorLogPrintf("%T: Master Reset: the files \"%s\" in \"%s\" could not all be deleted.\n", pattern,
                       folder.c_str());
    }
    // Counts the files that are really gone, so a partial delete still gives a true number: with
    // log.txt, log1.txt and log2.txt matched and only log1.txt left behind, the result is 2.
    int deleted = 0;
    for (const std::string& path : paths)
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) ++deleted;
    return deleted;
}

void MasterResetApply(bool next, bool parts, bool history, bool msgId, bool cache, bool logs)
{
    if (parts) {
        const std::string folder = PartsDirCPP(nullptr, nullptr);
        // Every part file and every empty folder beneath goes: the same folders the exit
        // clean-up refuses (a drive root, the profile, Documents, ...) are refused here.
        if (PartsCleanupRefused(folder))
            ErrorLogPrintf("%T: Master Reset: the parts folder \"%s\" is a protected folder; its parts are not "
                           "deleted.\n",
                           folder.c_str());
        else
            PWTFile::DeleteOldParts(folder.c_str(), 0, GetDelMethodParts());
    }
    if (history) ClearHistory();
    if (next) OnZero();
    if (msgId) gMsgIdManager.Clear();
    if (cache) {
        const std::string folder = ExpandPathMacros(NullToEmpty(GetCacheFolder()));
        DeleteMatchingFiles(folder, "*!!*.txt");
        DeleteMatchingFiles(folder, "pellwk.pwcx");
    }
    if (logs) {
        const std::string folder = ExpandPathMacros(NullToEmpty(GetLogFolder()));
        // The pattern must fit from the first letter on: it takes log.txt and log1.txt but not
        // errorlog.txt, which therefore needs the second call.
        DeleteMatchingFiles(folder, "log*.txt");
        DeleteMatchingFiles(folder, "errorlog.txt");
    }
}

INT_PTR CMasterReset::DoModal(HWND owner)
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MASTERRESET), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CMasterReset::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        reinterpret_cast<CMasterReset*>(lParam)->m_hDlg = dialog;
        CenterWindowOver(dialog, GetDesktopWindow());
        for (const Choice& c : kChoices)
            CheckDlgButton(dialog, c.id, c.get() == 1 ? BST_CHECKED : BST_UNCHECKED);
        AddDialogToolTips(dialog);
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->code != TTN_GETDISPINFOA) return FALSE;
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // With TTF_IDISHWND, idFrom holds the tool's window handle and not a control id, so it is
        // compared with the handles from GetDlgItem. The tips are literals, so the pointer stays
        // valid after this message returns.
        HWND tool = (info->uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(header->idFrom) : nullptr;
        for (const Choice& c : kChoices)
            if (c.tip && tool == GetDlgItem(dialog, c.id)) info->lpszText = const_cast<char*>(c.tip);
        return TRUE;
    }
    case WM_HELP: return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Stored before the dialog closes: after DoModal the boxes are gone and OnMasterReset
            // can read only the settings. Cancel skips this, so the earlier choices stay.
            for (const Choice& c : kChoices)
                c.set(IsDlgButtonChecked(dialog, c.id) == BST_CHECKED ? 1 : 0);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY: RemoveDialogToolTips(dialog); return FALSE;
    default: return FALSE;
    }
}

void OnMasterReset(HWND mainWnd)
{
    CMasterReset dialog;
    // Anything but IDOK stops here, also the 0 or -1 that DialogBoxParamA returns when it fails.
    // The six arguments below must keep the parameter order, since the compiler accepts swapped
    // bools.
    if (dialog.DoModal(mainWnd) != IDOK) return;
    MasterResetApply(GetResetNext() == 1, GetResetParts() == 1, GetResetHistory() == 1, GetResetMsgId() == 1,
                     GetResetCache() == 1, GetResetLogs() == 1);
}
