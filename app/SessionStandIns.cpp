#include "app/SessionStandIns.h"

#include <map>

#include "dialogs/lists/CGLGroups.h"
#include "app/plugins/PluginManager.h"
#include "foundation/Log.h"

bool CTabQueue::Create(HWND parent, CDownloadQueue*, CSearchSession*)
{
    m_hWnd = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)), nullptr);
    return m_hWnd != nullptr;
}

void CTabQueue::Destroy()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void ListViewSelectFocused(HWND list)
{
    if (!list)
        return;
    int focused = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused < 0)
        return;
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(focused), reinterpret_cast<LPARAM>(&item));
}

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

void NZBSearchDlg(HWND) {}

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
