#include "app/SessionStandIns.h"
#include "app/SearchSession.h"

#include <map>

#include "dialogs/lists/CGLGroups.h"
#include "headers/GroupList.h"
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
    // A group of an editor's copy is asked about as the session's own group it copies.
    return c->fn(group && group->m_origin.group ? group->m_origin.group : group, c->session);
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

INT_PTR EditSessionGroupList(HWND parent, CGroupList* const* slot, int flags, const char* path,
                             const char* masterFolder, const char* groupListFolder, GroupRemovableFn removable,
                             CSearchSession* session)
{
    CGroupList* list = slot ? *slot : nullptr;
    if (!list)
        return 0;
    CGroupList copy;
    copy.CopyForEditing(*list);
    INT_PTR result = CGLGroupsCreate(parent, &copy, flags, path, masterFolder, groupListFolder, removable, session);
    // The caller holds the session across the editor, so the slot is still there to read; a
    // session that closed meanwhile takes nothing back, and a list chained to meanwhile may sit
    // at the old one's address, which TakeEditedCopy tells apart.
    if (result != IDOK || (session && session->IsClosing()) || *slot != list)
        return result;
    RemovableContext context = {removable, session};
    list->TakeEditedCopy(copy, removable ? AskSession : nullptr, &context);
    return result;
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
