#pragma once
// Loading and saving the global settings record: the values under the product key of
// HKEY_CURRENT_USER, the settings file of old versions ("pellwick.cfg"), the log options
// and the expanded-folder ("T") values.
#include <cstdint>
#include <string>

#include <windows.h>

// The product key under HKEY_CURRENT_USER. Tests point it at a key of their own.
extern const char* gConfigKeyPath;   // "SOFTWARE\Kestov\Pellwick\1.00"

// The clear proxy password, kept in memory for the saver.
extern std::string g_ProxyPassword;

// Four bytes of a value as a number; the default when the query fails (missing, or data
// longer than four bytes). The value's type is not tested.
uint32_t RegQueryDWORD(HKEY key, const char* name, uint32_t defaultValue);
uint32_t RegQueryDWORDOrZero(HKEY key, const char* name);
// A new malloc'ed text or null (missing value). A REG_DWORD gives its signed decimal text.
char* ReadRegtext(HKEY key, const char* name);
// ReadRegtext, or a heap copy of the default (null for a null default).
char* ReadRegtextDefault(HKEY key, const char* name, const char* defaultText);
// Writes a REG_DWORD; returns the system's result.
LONG RegSetDWORD(HKEY key, const char* name, uint32_t value);
// Writes a REG_SZ (NUL included); a failure goes to the error log.
void SetRegtext(HKEY key, const char* name, const char* text);

// Reads the eight log options and turns on the log switches they name (never off).
void LoadLogOptions();
// Turns on the switches of the first seven log options held in the record, then the
// module log flags of the switches "log" and "ilog" that are on.
void ApplyLogOptions();

// Writes the expanded form of the folder value `name`, with a trailing backslash, as the
// value `name` + "T".
void EnsureSettingsFolder(HKEY key, const char* name);

// Fills the record from the registry, lays an old "pellwick.cfg" (current folder) over
// it, hands options on, creates the data folders, records the expanded folders. True
// when the registry values were read.
bool NewLoadConfig();
// Writes the record back (passwords sealed), refreshes gSettings, and has the engine
// read its server list again.
void SaveConfig();
