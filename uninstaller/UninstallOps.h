#pragma once
// The file, folder and registry deletions the clean-ups are written in. None of them
// reports an error: each returns whether it did its work and skips what it cannot delete.
// Three kinds of deletion stay apart: plain deletion of single files, the shell's
// deletion into the recycle bin, and removal of empty folders.
//
// Every function that acts on a folder first asks IsFolderSafeToClean: a folder given
// with a "." or ".." step or relative to a drive's current folder ("C:x"), a protected folder (drive or share root, profile, Documents,
// the system's folders) or one reached through a junction or link is refused, left as
// it is, and the refusal is reported to the debugger output (the uninstaller writes no
// file of its own).
#include <windows.h>

#include <string>

// The system's own RegDeleteTree is a macro for RegDeleteTreeA; the name here is ours.
#ifdef RegDeleteTree
#undef RegDeleteTree
#endif

// The refusal rule above. An empty folder stands for the current folder. Relative
// folders are taken from the current folder.
bool IsFolderSafeToClean(const std::string& folder);

// Deletes one file; false, with nothing deleted, when its folder fails IsFolderSafeToClean.
bool DeleteOneFile(const std::string& path);
// Deletes every file (not folder, not system file) the pattern matches in its own folder;
// false when nothing matches or the folder is refused.
bool DeleteMatchingFiles(const std::string& pattern);
// The same matches in one shell operation into the recycle bin; false when nothing
// matches, else whether the shell operation succeeded (true when the matches held no file).
bool RecycleMatchingFiles(const std::string& pattern);
// Deletes the matching files of the folder and of all its subfolders and removes every
// subfolder this leaves empty; the folder itself stays. True (false only when refused).
bool DeleteFolderFiles(const std::string& folder, const std::string& pattern);
// Deletes folder + name; only when that worked, removes the folder if it is empty.
// True when the folder was removed.
bool DeleteSettingFile(const std::string& folder, const std::string& name);
// True when a search for folder + "*" finds anything (every existing folder).
bool FolderExists(const std::string& path);
// The folder with everything in it into the recycle bin; true when done or nothing
// was there. A tree holding a junction or link is refused whole.
bool DeleteFolderShell(const std::string& folder);
// Recycles the folder when it holds nothing (or does not exist); true when removed.
bool RemoveFolder(const std::string& folder);
std::string ToBackslashes(const std::string& path);
// Without one trailing "/" or "\".
std::string StripTrailingSlash(const std::string& path);

bool RegKeyIsEmpty(HKEY root, const char* subkey);
bool RegCountValues(HKEY root, const char* subkey, DWORD& count);
bool RegCountSubkeys(HKEY root, const char* subkey, DWORD& count);
bool RegDeleteKeyIfEmpty(HKEY root, const char* subkey);
// The key with all its subkeys and values.
bool RegDeleteTree(HKEY root, const char* subkey);
