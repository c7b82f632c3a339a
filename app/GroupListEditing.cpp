/*
 * Runs the group list editor on a fresh list object, either under a new default name or on a file
 * chosen by the user, with the folders taken from the settings.
 */
#include "app/GroupListEditing.h"

#include <string>

#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"

INT_PTR EditGroupList(HWND owner, CGLGroups::AlreadyOpenFn alreadyOpen, void* context)
{
    int answer = PWMessageBox(owner, "Would you like to create a new group list?", "Group Lists",
                              MB_YESNO | MB_ICONQUESTION);
    return OpenGroupListEditorFor(owner, answer == IDYES, alreadyOpen, context);
}

INT_PTR OpenGroupListEditorFor(HWND owner, bool newList, CGLGroups::AlreadyOpenFn alreadyOpen, void* context)
{
    // Lives on the stack, so nothing may keep a pointer to it after Create returns.
    CGroupList list;
    CGLGroups editor;
    // A null setting becomes empty text before the macros are expanded.
    editor.m_masterListFolder = ExpandPathMacros(GetMasterListFolder() ? GetMasterListFolder() : "");
    editor.m_groupListFolder = ExpandPathMacros(GetGroupListFolder() ? GetGroupListFolder() : "");
    if (newList) {
        editor.m_chosenPath = Paths::AppendPath(editor.m_groupListFolder, "Untitled.lst");
        return editor.Create(&list, owner, 0x16);
    }
    editor.m_chosenPath.clear();
    // Set only for existing files; a new list is not offered to a session.
    editor.SetAlreadyOpen(alreadyOpen, context);
    return editor.Create(&list, owner, 0x9C);
}
