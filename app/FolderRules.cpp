/*
 * Chooses the folders for decoded files and part files by trying candidates from the most specific
 * to the most general, taking the first that still has text after macro expansion. AttachmentsDir
 * and PartsDirCPP both add a trailing slash and, when an install folder is known, make it the
 * current folder; only PartsDirCPP creates the folder it returns. MakeTempPictureName builds on
 * PartsDirCPP and so may create that folder too. The remaining routines fill dialog controls.
 */
#include "app/FolderRules.h"

#include <cstdlib>

#include "decode/PWTFile.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "headers/WildcardMatch.h"
#include "headers/mime/SafeFilename.h"

namespace {

// Empty stays empty, which is what the callers test to move on to the next candidate.
std::string Expanded(const std::string& folder)
{
    return folder.empty() ? std::string() : ExpandPathMacros(folder.c_str());
}

// A group's name comes from a server or a list file: it names one folder below the
// base, never a path, a parent or a device.
std::string AppendGroupFolder(const std::string& folder, const std::string& groupName)
{
    std::string sub = groupName;
    // Works on a copy because the cleaning changes the string in place.
    MakeSafeFilename(sub);
    return Paths::AppendPath(folder, sub);
}

void WithSlash(std::string& folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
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
    // Tests the group's unexpanded text: a group whose folder macros expand to nothing falls back
    // to the list's folder, yet gets no subfolder.
    if (list && group && list->m_createSubfolders && !group->m_name.empty() && group->m_folder.empty())
        folder = AppendGroupFolder(folder, group->m_name);
    WithSlash(folder);
    // The current folder belongs to the whole process, so this changes how relative paths resolve
    // on every thread.
    if (!install.empty())
        SetCurrentDirectoryA(install.c_str());
    return folder;
}

std::string PartsDirCPP(const CGroupList* list, const CGroup* group)
{
    if (g_LogOn) DebugLog("%T: PartsDirCPP Entered\n");
    const std::string install = Expanded(NullToEmpty(GetInstallPath()));
    std::string folder;
    if (group)
        folder = Expanded(group->m_folder);
    // The conditions below assign folder while testing it, so the chain stops at the first source
    // that gives text.
    if (!folder.empty()) {
        if (g_LogOn) DebugLog("%T: PartsDirCPP using group folder\n");
    } else if (list && !(folder = Expanded(list->m_folder)).empty()) {
        if (g_LogOn) DebugLog("%T: PartsDirCPP using list folder\n");
    } else if (!(folder = Expanded(NullToEmpty(GetPartsDir()))).empty()) {
        if (g_LogOn) DebugLog("%T: PartsDirCPP using main parts folder\n");
    } else if (!install.empty()) {
        folder = Paths::AppendPath(install, "Parts");
        if (g_LogOn) DebugLog("%T: PartsDirCPP using install folder\n");
    }
    if (g_LogOn) DebugLog("%T: Finished selecting parts folder\n");
    if (folder.empty()) {
        ErrorLog("%T: NULL folder name!", "Could not create Parts folder");
        if (g_LogOn) DebugLog("%T: NULL folder name.\n");
        if (g_LogOn) DebugLog("%T: PartsDirCPP Exiting\n");
        return folder;
    }
    // Unlike in AttachmentsDir, this depends on a global setting and not on the list, and applies
    // even to a group with a folder of its own.
    if (GetPartsInSubfolders() && group && !group->m_name.empty()) {
        if (g_LogOn) DebugLog("%T: Adding subfolder name\n");
        folder = AppendGroupFolder(folder, group->m_name);
    }
    if (g_LogOn) DebugLog("%T: Adding slash\n");
    WithSlash(folder);
    if (g_LogOn) DebugLog("%T: Setting current directory\n");
    if (!install.empty())
        SetCurrentDirectoryA(install.c_str());
    if (g_LogOn) DebugLog("%T: Making sure directory exists\n");
    if (!PWMakeSureDirectoryPathExists2(folder.c_str())) {
        // Taken at once, before the string building and logging below can change the thread's last
        // error.
        const int err = static_cast<int>(GetLastError());
        ErrorLog((std::string("%T: Could not create Parts folder ") + folder).c_str(), "PartsDirCPP", err);
        if (g_LogOn) DebugLog("%T: Error %d while creating Parts folder: \"%s\"\n", err, folder.c_str());
    }
    if (g_LogOn) DebugLog("%T: PartsDirCPP Exiting\n");
    return folder;
}

std::string MakeTempPictureName(const CGroupList* list, const CGroup* group, int part, int total)
{
    const std::string folder = PartsDirCPP(list, group);
    for (;;) {
        char name[262];
        // The two numbers are simply run together, so 1 and 23 give the same "temp123.jpg" as 12
        // and 3. The file check below catches names already in use.
        std::snprintf(name, sizeof name, "temp%d%d.jpg", std::rand(), std::rand());
        // When no part file name can be formed, the loop ends with the picture name unchecked
        // instead of drawing again. No file is created here, so the name is not reserved for the
        // caller.
        std::string partFile;
        if (!PWTFile::GetPartFileNameStr(partFile, name, part, total) ||
            GetFileAttributesA(Paths::AppendPath(folder, partFile).c_str()) == INVALID_FILE_ATTRIBUTES)
            return name;
    }
}

int FillGroupListCombo(HWND dialog, int comboId)
{
    // Emptied before the search, so a missing folder leaves an empty box and not the old names.
    SendDlgItemMessageA(dialog, comboId, CB_RESETCONTENT, 0, 0);
    const std::string folder = Expanded(NullToEmpty(GetGroupListFolder()));
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(Paths::AppendPath(folder, "*.lst").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int added = 0;
    do {
        // The system also matches short names: "a.lstold" is no group list.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !WildcardMatch(fd.cFileName, "*.lst"))
            continue;
        SendDlgItemMessageA(dialog, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fd.cFileName));
        ++added;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return added;
}

void SetDlgItemTextF(HWND dialog, int controlId, uint64_t value)
{
    // Goes through text because SetDlgItemInt takes only 32 bits.
    SetDlgItemTextA(dialog, controlId, std::to_string(value).c_str());
}
