#include "app/SubsystemDialogs.h"

#include "dialogs/post/NewPost.h"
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

// A dialog whose own work has not landed: the command is taken and says so in the log.
void NotYet(const char* name)
{
    if (g_LogOn) DebugLog("%T: %s is not available in this build\n", name);
}

} // namespace

const std::vector<std::string>& SubsystemDialogCalls() { return gCalls; }
void ClearSubsystemDialogCalls() { gCalls.clear(); }

void OpenSettingsSheet(HWND mainWnd)
{
    if (Recorded("OpenSettingsSheet")) return;
    // The sheet stores what it changes itself; its result means nothing here.
    CreatePropertySheet(mainWnd);
}

void OpenNewsgroupListDialog(HWND)
{
    if (Recorded("OpenNewsgroupListDialog")) return;
    NotYet("The newsgroup-list dialog");
}

bool IsNewsgroupListDownloadRunning() { return false; }

void OpenGroupListEditor(HWND, bool newList)
{
    if (Recorded(newList ? "OpenGroupListEditor(new)" : "OpenGroupListEditor(open)")) return;
    NotYet("The group-list editor");
}

void OpenSchedulerDialog(HWND)
{
    if (Recorded("OpenSchedulerDialog")) return;
    NotYet("The scheduler dialog");
}

void OpenHistoryDialog(HWND)
{
    if (Recorded("OpenHistoryDialog")) return;
    NotYet("The history dialog");
}

void OpenNewPost(HWND mainWnd, const std::string& currentGroup)
{
    if (Recorded("OpenNewPost")) return;
    OnNewPost(mainWnd, currentGroup);
}

void OpenUpdatePage(HWND)
{
    if (Recorded("OpenUpdatePage")) return;
    NotYet("The update page");
}

void ShowVersionBox(HWND)
{
    if (Recorded("ShowVersionBox")) return;
    NotYet("The version box");
}

void ForceUpdateCheck(HWND)
{
    if (Recorded("ForceUpdateCheck")) return;
    NotYet("The update check");
}

bool IsBetaBuild() { return false; }

void HandNewsButtonToUpdateCheck(HWND button)
{
    // Until the update check owns it, the button has nothing to announce.
    if (button) ShowWindow(button, SW_HIDE);
}
