#include "app/FolderRules.h"

#include <windows.h>

#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "headers/mime/SafeFilename.h"

namespace {

std::string Expanded(const std::string& folder)
{
    return folder.empty() ? std::string() : ExpandPathMacros(folder.c_str());
}

} // namespace

std::string AttachmentsDir(const CGroupList* list, const CGroup* group)
{
    const std::string install = Expanded(NullToEmpty(GetInstallPath()));
    std::string folder;
    if (group)
        folder = Expanded(group->m_folder);
    if (folder.empty() && list)
        folder = Expanded(list->m_folder);
    if (folder.empty())
        folder = Expanded(NullToEmpty(GetPicDir()));
    if (folder.empty() && !install.empty())
        folder = Paths::AppendPath(install, "Attachments");
    if (folder.empty())
        return folder;
    if (list && group && list->m_createSubfolders && !group->m_name.empty() && group->m_folder.empty()) {
        // The name comes from a list file: it names one folder below, never a path.
        std::string sub = group->m_name;
        MakeSafeFilename(sub);
        folder = Paths::AppendPath(folder, sub);
    }
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    if (!install.empty())
        SetCurrentDirectoryA(install.c_str());
    return folder;
}
