#pragma once
// Free functions over windows and common controls shared by every dialog, settings page
// and session window: centring, reading control texts, moving and selecting list-view
// rows, list-view column layouts in the registry, filling a combo box with file names,
// the shell's folder browser, and dialogs made from a template with the user's font
// size. GUI thread only; no function shows a message.
#include <windows.h>

#include <functional>
#include <string>

// Frees what *text held and sets it to null; then, when the control's text is not empty,
// sets it to a new copy the caller frees with free().
void DialogItemText(HWND dialog, char** text, int controlId);
// The control's text, or "" where DialogItemText leaves none.
void DialogItemString(HWND dialog, std::string& out, int controlId);
// The control's text; "" for a missing control, an empty text or no memory.
std::string DialogItemToString(HWND dialog, int controlId);
// Replaces out with the control's text (a local buffer up to 1023 characters, an
// allocated one above); false only when that allocation fails.
bool GetListItemText(HWND dialog, int controlId, std::string& out);
// Hands the control's text ("" for an empty or missing control) to the setter; false,
// setter not called, when no buffer can be allocated.
bool GetDlgItemTextAlloc(HWND dialog, int controlId, const std::function<void(const char*)>& setter);
// The control's text as a signed number; 0 when it is not one.
int GetDlgItemIntSigned(HWND dialog, int controlId);

// Moves the window, keeping its size, so its centre lies over the reference window's
// centre (no clamping to the screen), and repaints it.
void CenterChildWindow(HWND reference, HWND window);
// The same with the moved window first: what a dialog calls for its own window.
void CenterWindowOver(HWND self, HWND reference);
// The child's window rectangle in the parent's client coordinates.
void ClientRectOfChild(HWND parent, HWND child, RECT* out);
// Clears then sets style bits; written only when the style changes; true when written.
bool SetWindowStyleBits(HWND window, DWORD clearBits, DWORD setBits);

// Moves a row with its focused and selected state (text and data come from the caller's
// own records); false when the indexes are equal, negative or not below the row count.
bool ListViewMoveItem(HWND listView, int from, int to);
bool ListViewSelectAll(HWND listView);

// Empties the combo box and adds every file and folder name the pattern matches, in the
// file system's order; the number added.
int FillComboWithFiles(HWND dialog, int comboId, const char* pattern);

// Column widths ([prefix]"w") and order ([prefix]"o") as REG_BINARY of count x 4 bytes
// under HKEY_CURRENT_USER\keyPath. Saving is false when the key cannot be opened or
// created; loading applies each value only when its size is exact and is true only when
// the order was restored.
bool SaveListColumns(HWND listView, int count, const char* keyPath, const char* prefix);
bool LoadListColumns(HWND listView, int count, const char* keyPath, const char* prefix);

// The shell's folder browser; true with folder replaced when a file-system folder was
// chosen. An empty title shows "Select a Folder and Click OK".
bool BrowseForFolder(HWND owner, std::string& folder, const char* title);

// A modeless dialog from a template resource. Unless keepFont is set, on a display at
// least 600 pixels high the template's point size is raised to preferredPt when below
// it, else to minPt when below that. Null when the template cannot be found or copied.
HWND LoadDialogFromResource(HINSTANCE instance, int dialogId, HWND parent, DLGPROC proc,
                            LPARAM initParam, int minPt, int preferredPt, bool keepFont);
// The font rule of LoadDialogFromResource over a template copy in memory: finds the point
// size (extended or standard header) and raises it; returns the offset of the point-size
// word, or -1 when the template is too short to hold one.
int AdjustDialogTemplateFont(unsigned char* data, size_t size, bool largeDisplay, int minPt,
                             int preferredPt, bool keepFont);
bool IsDisplayHeightAtLeast600();
