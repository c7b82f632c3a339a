#include "app/SessionStandIns.h"

#include <map>

#include "dialogs/lists/CGLGroups.h"
#include "app/plugins/PluginManager.h"
#include "foundation/Log.h"

namespace {
struct RemovableContext {
    GroupRemovableFn fn;
    CSearchSession* session;
};
bool AskSession(CGroup* group, void* context)
{
    auto* c = static_cast<RemovableContext*>(context);
    return c->fn(group, c->session);
}
} // namespace

INT_PTR CGLGroupsCreate(HWND parent, CGroupList* list, int flags, const char* path, const char* masterFolder,
                        const char* groupListFolder, GroupRemovableFn removable, CSearchSession* session)
{
    CGLGroups editor;
    editor.m_masterListFolder = masterFolder ? masterFolder : "";
    editor.m_groupListFolder = groupListFolder ? groupListFolder : "";
    editor.m_chosenPath = path ? path : "";
    // A list that has its file already is written back there; a new one asks for a name.
    if (!(flags & (CGLGroups::kAskNameOnOK | CGLGroups::kOpenFirst)))
        editor.m_currentPath = editor.m_chosenPath;
    RemovableContext context = {removable, session};
    if (removable)
        editor.SetMayDelete(AskSession, &context);
    return editor.Create(list, parent, static_cast<uint32_t>(flags));
}

namespace {
std::map<int, int> gPluginStatus;
}

void PluginSetStatus(int pluginId, int status)
{
    gPluginStatus[pluginId] = status;
    g_PluginManager.SetStatus(static_cast<UINT>(pluginId), status);
}

int PluginGetStatusForTest(int pluginId)
{
    auto it = gPluginStatus.find(pluginId);
    return it == gPluginStatus.end() ? 0 : it->second;
}
