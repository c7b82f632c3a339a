#pragma once
// Registry values of the settings record under the product key of HKEY_CURRENT_USER:
// typed reads and writes, the log options and the expanded-folder ("T") values.
#include <cstdint>
#include <string>

#include <windows.h>

// The product key under HKEY_CURRENT_USER. Tests point it at a key of their own.
extern const char* gConfigKeyPath;   // "SOFTWARE\Kestov\Pellwick\1.00"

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
// Writes a REG_SZ (NUL included); a failure goes to the error log and gives false.
bool SetRegtext(HKEY key, const char* name, const char* text);

// The folder with its macros expanded and a trailing backslash ("" stays "").
std::string ExpandFolderWithSlash(const char* macroForm);
// Reads one field of the settings table from the key with its loader default.
struct ConfigField;
void ReadConfigField(HKEY key, const ConfigField& field);

// Reads the eight log options and turns on the log switches they name (never off).
void LoadLogOptions();
// Turns on the switches of the first seven log options held in the record, then the
// module log flags of the switches "log" and "ilog" that are on.
void ApplyLogOptions();

// Writes the expanded form of the folder value `name`, with a trailing backslash, as the
// value `name` + "T".
class Registry;
void EnsureSettingsFolder(Registry& key, const char* name);
