#pragma once
// The main window's folder rules, shared with the sessions, the downloads and the
// article hand-over, and two small dialog routines. GUI thread.
#include <windows.h>

#include <cstdint>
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

// The folder of a group's part files, ending in "\": the first of the group's own folder,
// the list's folder, "PartsDir" and the install folder's "Parts"; with
// "PartsInSubfolders" on, a named group gets a subfolder of its own. Created when
// missing (a failure goes to the error log; the text is still returned). Empty when no
// folder text could be formed.
std::string PartsDirCPP(const CGroupList* list, const CGroup* group);

// A picture name "temp<r1><r2>.jpg" whose part file for this part and count does not yet
// exist in the group's parts folder.
std::string MakeTempPictureName(const CGroupList* list, const CGroup* group, int part, int total);

// Fills the combo box with the names of the "*.lst" files of the group-list folder;
// returns how many it added.
int FillGroupListCombo(HWND dialog, int comboId);

// Sets the control's text to the number in decimal.
void SetDlgItemTextF(HWND dialog, int controlId, uint64_t value);
