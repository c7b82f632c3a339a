#include "app/SessionStandIns.h"

#include <map>

#include "foundation/Log.h"

GroupEditorCall g_LastGroupEditorCall;

INT_PTR CGLGroupsCreate(HWND, CGroupList*, int flags, const char* path, const char* masterFolder,
                        const char* groupListFolder, GroupRemovableFn removable, CSearchSession*)
{
    GroupEditorCall& c = g_LastGroupEditorCall;
    ++c.count;
    c.flags = flags;
    c.path = path ? path : "";
    c.masterFolder = masterFolder ? masterFolder : "";
    c.groupListFolder = groupListFolder ? groupListFolder : "";
    c.removable = removable;
    return IDCANCEL;
}

namespace {
std::map<int, int> gPluginStatus;
}

void PluginSetStatus(int pluginId, int status) { gPluginStatus[pluginId] = status; }

int PluginGetStatusForTest(int pluginId)
{
    auto it = gPluginStatus.find(pluginId);
    return it == gPluginStatus.end() ? 0 : it->second;
}
