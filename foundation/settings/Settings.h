#pragma once
// The program's name/value store: texts under case-sensitive names, typed getters that
// take the caller's default, and an optional parent that answers names this store lacks
// when the caller asks to inherit. One program-wide lock, gSettingsLock, guards every
// store's map and parent pointer, so the GUI thread may re-import gSettings while the
// worker reads through a store that inherits from it.
#include <windows.h>

#include <map>
#include <string>

#include "foundation/CriticalSection.h"
#include "foundation/PWArray.h"

class Settings {
public:
    Settings();
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);
    virtual ~Settings();

    // Called after every store, outside the lock; its result is ignored.
    virtual bool OnChange(const std::string& name, const std::string& value);

    bool Set(const std::string& name, const std::string& value);
    bool SetInt(const std::string& name, int value);

    // This store's own map only; false and an empty value when the name is absent.
    bool Find(const std::string& name, std::string& value) const;

    // An absent or empty value gives the default; with inherit, an absent name climbs the
    // chain of parents (an empty value here does not).
    std::string GetString(const std::string& name, const std::string& def, bool inherit) const;
    // The value as a signed decimal number, saturated to the 32-bit range; text without
    // digits gives 0, an absent value the default exactly.
    int GetInt(const std::string& name, int def, bool inherit) const;
    // GetString with the folder macros of the result expanded.
    std::string GetPath(const std::string& name, const std::string& def, bool inherit) const;

    // Replaces the store's contents by the REG_SZ and REG_DWORD values of the key (a DWORD
    // becomes its signed decimal text). False, with the store left empty, when the key
    // cannot be opened.
    bool ImportRegistryKey(HKEY root, const char* subkey);

    // Deletes the children and empties the values; true.
    bool Clear();
    // Takes a copy of the other's values and its parent, without OnChange.
    void Assign(const Settings& other);
    // The parent is not owned: its owner keeps it alive while this store uses it.
    void SetParent(Settings* parent);
    Settings* GetParent() const;

    std::map<std::string, std::string> values;
    Settings* parent;
    PWArray<Settings*> children;   // owned; no operation of the store adds any
};

// Guards every store's values and parent (defined with the other start-up globals).
extern StaticCriticalSection gSettingsLock;

// Signed decimal conversion of a settings text: leading white space, optional sign,
// digits up to the first other character; 0 without digits; saturated to 32 bits.
int SettingsTextToInt(const char* text);
