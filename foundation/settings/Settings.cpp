#include "foundation/settings/Settings.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "foundation/Paths.h"

Settings::Settings() : parent(nullptr) {}

Settings::Settings(const Settings& other) : parent(nullptr)
{
    CriticalSectionLock lock(gSettingsLock);
    values = other.values;
    parent = other.parent;
}

Settings& Settings::operator=(const Settings& other)
{
    if (this != &other) Assign(other);
    return *this;
}

Settings::~Settings()
{
    // No lock: nothing else may use a store that is being destroyed, and static stores in
    // other units may outlive the program-wide lock.
    children.DeleteAll();
    values.clear();
}

bool Settings::OnChange(const std::string&, const std::string&)
{
    return true;
}

bool Settings::Set(const std::string& name, const std::string& value)
{
    {
        CriticalSectionLock lock(gSettingsLock);
        values[name] = value;
    }
    OnChange(std::string(name), std::string(value));
    return true;
}

bool Settings::SetInt(const std::string& name, int value)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return Set(name, text);
}

bool Settings::Find(const std::string& name, std::string& value) const
{
    CriticalSectionLock lock(gSettingsLock);
    auto it = values.find(name);
    if (it == values.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

std::string Settings::GetString(const std::string& name, const std::string& def, bool inherit) const
{
    CriticalSectionLock lock(gSettingsLock);
    std::string value;
    if (!Find(name, value) && inherit && parent) value = parent->GetString(name, def, inherit);
    if (value.empty()) return def;
    return value;
}

int SettingsTextToInt(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // Accumulated as a magnitude that stops growing once past the 32-bit range.
    long long magnitude = 0;
    const long long limit = (long long)INT_MAX + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative) return magnitude >= limit ? INT_MIN : (int)-magnitude;
    return magnitude > INT_MAX ? INT_MAX : (int)magnitude;
}

int Settings::GetInt(const std::string& name, int def, bool inherit) const
{
    char text[16];
    snprintf(text, sizeof(text), "%d", def);
    return SettingsTextToInt(GetString(name, text, inherit).c_str());
}

std::string Settings::GetPath(const std::string& name, const std::string& def, bool inherit) const
{
    return gPaths.ExpandMacros(GetString(name, def, inherit).c_str());
}

bool Settings::Clear()
{
    CriticalSectionLock lock(gSettingsLock);
    children.DeleteAll();
    values.clear();
    return true;
}

void Settings::Assign(const Settings& other)
{
    CriticalSectionLock lock(gSettingsLock);
    if (this == &other) return;
    values = other.values;
    parent = other.parent;
}

void Settings::SetParent(Settings* newParent)
{
    CriticalSectionLock lock(gSettingsLock);
    parent = newParent;
}

Settings* Settings::GetParent() const
{
    CriticalSectionLock lock(gSettingsLock);
    return parent;
}

bool Settings::ImportRegistryKey(HKEY root, const char* subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Clear();
        return false;
    }
    // Read into a map of our own and swap it in under one lock: a store that inherits
    // from this one (the worker's) must never see it half filled, or empty, meanwhile.
    std::map<std::string, std::string> imported;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLen = sizeof(name);
        DWORD type = 0;
        LONG r = RegEnumValueA(key, index, name, &nameLen, nullptr, &type, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) continue;   // a name longer than the buffer: skipped
        // No more items, or the key went away (deleted meanwhile): nothing further to read.
        if (r != ERROR_SUCCESS) break;
        if (type == REG_DWORD) {
            DWORD number = 0;
            DWORD size = sizeof(number);
            if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                                 &size) == ERROR_SUCCESS) {
                char text[16];
                snprintf(text, sizeof(text), "%d", static_cast<int>(number));
                imported[name] = text;
            }
        } else if (type == REG_SZ) {
            DWORD size = 0;
            if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
                continue;
            std::vector<char> data(size);
            if (size && RegQueryValueExA(key, name, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
                continue;
            size_t len = 0;
            while (len < size && data[len] != '\0') ++len;
            imported[name] = std::string(data.data(), len);
        }
    }
    RegCloseKey(key);
    {
        CriticalSectionLock lock(gSettingsLock);
        children.DeleteAll();
        values.swap(imported);
    }
    // Every stored value passes through the hook, outside the lock as Set does it.
    std::map<std::string, std::string> stored;
    {
        CriticalSectionLock lock(gSettingsLock);
        stored = values;
    }
    for (const auto& v : stored) OnChange(v.first, v.second);
    return true;
}
