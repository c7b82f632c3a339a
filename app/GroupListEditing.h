#pragma once
// The main window's "Edit Group List": asks whether to create a new list and opens the
// group list editor on a new "Untitled.lst" or, after an open dialog, on an existing file.
// alreadyOpen (may be null) gets the chosen file first and returns true when a search
// session that has it open takes it over instead.
#include <windows.h>

#include "dialogs/lists/CGLGroups.h"

INT_PTR EditGroupList(HWND owner, CGLGroups::AlreadyOpenFn alreadyOpen, void* context);
// The editor step alone, once the question is answered (newList: Yes).
INT_PTR OpenGroupListEditorFor(HWND owner, bool newList, CGLGroups::AlreadyOpenFn alreadyOpen, void* context);
