#pragma once
// The main window's folder rules, shared with the sessions, the downloads and the
// article hand-over. GUI thread.
#include <string>

class CGroupList;
class CGroup;

// The folder a group's decoded files go to, ending in "\": the first of the group's own
// folder, the list's folder, the setting "PicDir" and the install folder's "Attachments"
// that is not empty once its macros are expanded; with the list's "create subfolders"
// option on, a group without a folder of its own gets a subfolder named after it. Either
// argument may be null (no list, no group: the main attachments folder). Makes the
// install folder the current folder. Empty when no folder text could be formed.
std::string AttachmentsDir(const CGroupList* list, const CGroup* group);
