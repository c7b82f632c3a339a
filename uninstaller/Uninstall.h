#pragma once
// The uninstaller: which of the maker's products "install.log" names, and each product's
// clean-up of its program folder, data files, data folders and registry keys.
#include <windows.h>

#include <string>

class Settings;

enum class UninstallProduct { None, Pellwick, Pellwick2, Tunewisp, Voidmark };

// The product one line of "install.log" names: only a "File Copy:" line counts, and only
// when the named main file is present in the program folder (letter case ignored).
UninstallProduct ProductOfLogLine(const std::string& line, const std::string& programFolder);
// The first product a line of the log names; None when the log names none.
UninstallProduct ProductOfLog(HANDLE log, const std::string& programFolder);

// programFolder ends in "\" in every clean-up.
void UninstallPellwick(const std::string& programFolder);
void UninstallPellwick2(const std::string& programFolder);
void UninstallTunewisp(const std::string& programFolder);
void UninstallVoidmark(const std::string& programFolder);
void UninstallCommon(const std::string& programFolder, const Settings& settings, const char* productName);
// Removes the ".nzb" file type and its class, per user and machine-wide, when its open
// command still starts a program in this program folder; one that points elsewhere stays.
void RemoveNzbAssociation(const std::string& programFolder);

// Reads "install.log" in the program folder and runs the clean-up of the product it
// names; nothing when the log is missing or names no present product. Returns 0.
int RunUninstaller(const std::string& programFolder);
// The program's start: its own folder, then RunUninstaller. Always 0.
int PWUninstallerMain();
