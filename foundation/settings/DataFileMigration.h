#pragma once
// Moves the data files that old versions kept in the program folder into their per-user
// folders, once: a row is handled only while its folder value is unset, and the value is
// set only when the files really are in the new folder.
class Registry;

// Runs every row against the product key (gConfigKeyPath) and tries to remove the old
// program-folder cache folder.
void MigrateDataFiles();

// One row: file name or pattern, old and new folder in macro form. The folder value is
// written (in macro form) when the files reached the new folder or there was nothing to
// move; otherwise the failure is logged and the row is tried again at the next start.
// True when the row is done (also when it had nothing to do).
bool MoveDataFile(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder);
bool CopyDataFile(Registry& key, const char* valueName, const char* pattern, const char* oldFolder, const char* newFolder);
