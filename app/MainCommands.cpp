#include "app/MainCommands.h"

#include "app/AppGlobals.h"
#include "app/LaterStandIns.h"
#include "app/MainWindow.h"
#include "app/PWToolBar.h"
#include "app/SearchDialog.h"
#include "app/SearchSession.h"
#include "app/res/resource.h"
#include "dialogs/post/NewPost.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"

const char* CommandHelpText(UINT commandId)
{
    switch (commandId) {
#define PW_HELP_CASE(id, text) \
    case id: return (text)[0] ? (text) : nullptr;
        PW_COMMAND_TABLE(PW_HELP_CASE)
#undef PW_HELP_CASE
    default: return nullptr;
    }
}

bool IsMainCommand(UINT commandId)
{
    // The picture window's keys share the table but are not the main window's.
    if (commandId >= IDM_VIEWER_PREV && commandId <= IDM_VIEWER_FIRST) return false;
    switch (commandId) {
#define PW_KNOWN_CASE(id, text) case id:
        PW_COMMAND_TABLE(PW_KNOWN_CASE)
#undef PW_KNOWN_CASE
        return true;
    default: return false;
    }
}

void OnToggleHangUpWhenFinished(HWND mainWnd)
{
    SetHangupAfterSearch(GetHangupAfterSearch() ? 0 : 1);
    HMENU menu = GetMenu(mainWnd);
    if (menu)
        CheckMenuItem(menu, IDM_HANGUPWHENDONE,
                      MF_BYCOMMAND | (GetHangupAfterSearch() ? MF_CHECKED : MF_UNCHECKED));
}

void OnResizeToolbar(HWND mainWnd)
{
    bool small = !gToolBar.IsSmall();
    SetToolbarSize(small ? 1 : 0);
    gToolBar.Create(mainWnd, small);
}

void RunMainCommand(HWND mainWnd, UINT commandId)
{
    switch (commandId) {
    case IDM_EXIT: DestroyWindow(mainWnd); break;
    case IDM_SLEEP: GoToSleep(mainWnd); break;
    case IDM_HANGUPWHENDONE: OnToggleHangUpWhenFinished(mainWnd); break;
    case IDM_RESIZETOOLBAR: OnResizeToolbar(mainWnd); break;
    case IDM_NOTHING: break;
    case IDM_SETTINGS:
    case IDM_TB_SETTINGS:
        // The sheet stores what it changes itself; its result means nothing here.
        CreatePropertySheet(mainWnd);
        break;
    case IDM_NEWSEARCH:
    case IDM_TB_OPEN: OnNewSearch(mainWnd); break;
    case IDM_CLOSESESSION: CloseAllSessions(); break;
    case IDM_RESIZESUBJECTS: ApplySubjectSizeAll(); break;
    case IDM_NEXTTABALL: NextTabAllSessions(); break;
    case IDM_SESSION_REFRESH:
    case IDM_SESSION_DOWNLOAD:
    case IDM_SESSION_PREVGROUP:
    case IDM_SESSION_NEXTGROUP:
    case IDM_SESSION_DOWNLOADALL:
    case IDM_SESSION_FIND:
    case IDM_SESSION_LIST:
    case IDM_SESSION_FINDFILTER:
    case IDM_SESSION_FINDNEXT:
        // The sessions' own keys: every session's Search page carries the command out.
        PostToAllSessions(WM_COMMAND, commandId, 0);
        break;
    case IDM_POSTARTICLE: OnNewPost(mainWnd, GetFirstSessionCurrentText()); break;
    default:
        // The commands' dialogs, tools and session actions come with their own work;
        // until then the command is taken and does nothing.
        if (g_LogOn) DebugLog("%T: Main window command %d is not available yet\n", static_cast<int>(commandId));
        break;
    }
}
