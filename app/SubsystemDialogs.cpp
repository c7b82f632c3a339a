#include "app/SubsystemDialogs.h"

#include "app/GroupListEditing.h"
#include "app/SearchSession.h"
#include "app/SessionDialogs.h"
#include "dialogs/lists/HistoryDialogs.h"
#include "dialogs/lists/NewsgroupListDialog.h"
#include "dialogs/post/NewPost.h"
#include "dialogs/scheduler/SchedulerDlg.h"
#include "dialogs/update/UpdateCheck.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Log.h"

bool g_SubsystemDialogsRecordOnly = false;

namespace {

std::vector<std::string> gCalls;

// True when the caller is to do nothing more: recording only.
bool Recorded(const char* name)
{
    gCalls.emplace_back(name);
    return g_SubsystemDialogsRecordOnly;
}

// A list that a search session has open goes to that session (its group-combo menu)
// instead of a second editor.
bool HandToSession(const char* path, void*) { return path && ShowContextMenuForList(path); }

} // namespace

const std::vector<std::string>& SubsystemDialogCalls() { return gCalls; }
void ClearSubsystemDialogCalls() { gCalls.clear(); }

void OpenSettingsSheet(HWND mainWnd)
{
    if (Recorded("OpenSettingsSheet")) return;
    // The sheet stores what it changes itself; its result means nothing here.
    CreatePropertySheet(mainWnd);
}

void OpenNewsgroupList(HWND mainWnd)
{
    if (Recorded("OpenNewsgroupListDialog")) return;
    OpenNewsgroupListDialog(mainWnd);
}

bool IsNewsgroupListDownloadRunning() { return IsNewsgroupListRunning(); }

void OpenGroupListEditor(HWND mainWnd, bool newList)
{
    if (Recorded(newList ? "OpenGroupListEditor(new)" : "OpenGroupListEditor(open)")) return;
    OpenGroupListEditorFor(mainWnd, newList, HandToSession, nullptr);
}

void OpenSchedulerDialog(HWND mainWnd)
{
    if (Recorded("OpenSchedulerDialog")) return;
    ShowScheduleEditor(mainWnd);
}

void OpenHistory(HWND mainWnd)
{
    if (Recorded("OpenHistoryDialog")) return;
    OpenHistoryDialog(mainWnd);
}

void OpenNewPost(HWND mainWnd, const std::string& currentGroup)
{
    if (Recorded("OpenNewPost")) return;
    OnNewPost(mainWnd, currentGroup);
}

void OpenUpdatePage(HWND)
{
    if (Recorded("OpenUpdatePage")) return;
    UPOpenPage();
}

void ShowVersionBox(HWND mainWnd)
{
    if (Recorded("ShowVersionBox")) return;
    UPShowVersionBox(mainWnd);
}

void OpenNzbWebSearch(HWND mainWnd)
{
    if (Recorded("OpenNzbWebSearch")) return;
    NZBSearchDlg dialog;
    dialog.DoModal(mainWnd);
}

void ForceUpdateCheck(HWND mainWnd)
{
    if (Recorded("ForceUpdateCheck")) return;
    UPCheckCommand(mainWnd);
}

bool IsBetaBuild() { return false; }

void HandNewsButtonToUpdateCheck(HWND button)
{
    // The update check owns the button's text and visibility from here on.
    UPSetButtonWindow(button);
}
