#include "app/SessionStandIns.h"

#include <map>

#include "foundation/Log.h"

void CDownloadQueue::RemoveAll()
{
    m_count = 0;
    m_totalSize = 0;
    m_group = nullptr;
    UpdateCountLabel();
}

void CDownloadQueue::SetCountLabel(HWND label)
{
    m_countLabel = label;
    UpdateCountLabel();
}

void CDownloadQueue::UpdateCountLabel()
{
    if (m_countLabel)
        SetWindowTextA(m_countLabel, std::to_string(m_count).c_str());
}

bool CDownloadQueue::LoadNZB(const char* path, MasterList*, int)
{
    ErrorLogPrintf("%T: CDownloadQueue::LoadNZB: reading \"%s\" is not available in this build\n", path ? path : "");
    return false;
}

bool CDownloadQueue::Load(const char* path, CGroupList*)
{
    ErrorLogPrintf("%T: CDownloadQueue::Load: reading \"%s\" is not available in this build\n", path ? path : "");
    return false;
}

bool CDownloadQueue::HasGroup(const CGroup* group) const { return m_count > 0 && group && group == m_group; }

void CDownloadQueue::SetForTest(int count, int64_t totalSize, const CGroup* group)
{
    m_count = count;
    m_totalSize = totalSize;
    m_group = group;
    UpdateCountLabel();
}

CDownloader::CDownloader(int, CDownloadQueue*, CSearchSession*) {}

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

void NZBSearchDlg(HWND) {}

namespace {
std::map<int, int> gPluginStatus;
}

void PluginSetStatus(int pluginId, int status) { gPluginStatus[pluginId] = status; }

int PluginGetStatusForTest(int pluginId)
{
    auto it = gPluginStatus.find(pluginId);
    return it == gPluginStatus.end() ? 0 : it->second;
}
