#pragma once
// Stand-ins for what a search session uses of work that is not built yet: the Queue tab,
// the result finder, the web NZB search dialog and the plug-in
// host's status. Each keeps the name and the calls of the real one and does the least a
// session needs; delete each here when the real one lands (the tabs and dialogs come from
// the session windows' later work).
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>

class CArticleInfoList;
class CDownloadQueue;
class CDownloader;
class CGroup;
class CGroupList;
class CSearchSession;
class MasterList;

// Opens the group list editor (dialogs/lists/CGLGroups) modally over parent for the list:
// path is the list's file (the chosen path, and the file OK writes unless the flags ask for
// a new name), the folders as the settings give them expanded, and with flag 0x40 the
// session's may-delete test. The editor's result (0 without a list, 1 OK, 2 Cancel).
using GroupRemovableFn = bool (*)(CGroup* group, CSearchSession* session);
INT_PTR CGLGroupsCreate(HWND parent, CGroupList* list, int flags, const char* path,
                        const char* masterFolder, const char* groupListFolder,
                        GroupRemovableFn removable, CSearchSession* session);

// The same for a session's own list (*slot), which its downloads and steps keep using while
// the editor is open: the editor changes a copy, and only OK puts the changes back (Cancel,
// Esc and the close box leave the list as it was). The caller holds the session across the
// call (SessionHold); nothing is put back when the session closed while the editor was open,
// or when it has another list by then. The editor's result.
INT_PTR EditSessionGroupList(HWND parent, CGroupList* const* slot, int flags, const char* path, const char* masterFolder,
                             const char* groupListFolder, GroupRemovableFn removable, CSearchSession* session);

// The plug-in host's status of a plug-in (1 no record, 2 buffer too small, 3 no session).
void PluginSetStatus(int pluginId, int status);
int PluginGetStatusForTest(int pluginId);
