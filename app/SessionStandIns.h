#pragma once
// Stand-ins for what a search session uses of work that is not built yet: the Queue tab,
// the result finder, the group list editor, the web NZB search dialog and the plug-in
// host's status. Each keeps the name and the calls of the real one and does the least a
// session needs; delete each here when the real one lands (the tabs and dialogs come from
// the session windows' later work).
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

class CArticleInfoList;
class CDownloadQueue;
class CDownloader;
class CGroup;
class CGroupList;
class CSearchSession;
class MasterList;

// The group list editor. Until it is built it records how it was asked and returns.
using GroupRemovableFn = bool (*)(CGroup* group, CSearchSession* session);
struct GroupEditorCall {
    int count = 0;
    int flags = 0;
    std::string path;
    std::string masterFolder;
    std::string groupListFolder;
    GroupRemovableFn removable = nullptr;
};
extern GroupEditorCall g_LastGroupEditorCall;
INT_PTR CGLGroupsCreate(HWND parent, CGroupList* list, int flags, const char* path,
                        const char* masterFolder, const char* groupListFolder,
                        GroupRemovableFn removable, CSearchSession* session);

// The plug-in host's status of a plug-in (1 no record, 2 buffer too small, 3 no session).
void PluginSetStatus(int pluginId, int status);
int PluginGetStatusForTest(int pluginId);
