/*
 * Reads and writes single registry values as numbers or text, and carries the log options on to
 * the running program. ReadConfigField picks the reader by the field's kind and stores the result
 * in the settings record. Text comes back from the readers as heap memory that the caller frees.
 * Log options take two steps: their values go into the record first, then ApplyLogOptions turns
 * switches on from the record, so it needs a filled record.
 */
#include "foundation/settings/ConfigRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLinks.h"

const char* gConfigKeyPath = "SOFTWARE\\Kestov\\Pellwick\\1.00";

namespace {

// The first eight log options; the loader repeats the first seven.
const ConfigFieldId kLogOptions[] = {
    CfgId_LogOption, CfgId_DLogOption, CfgId_DecLogOption, CfgId_ILogOption,
    CfgId_SubLogOption, CfgId_Sub2LogOption, CfgId_LogSearch, CfgId_SourceLogOption,
};

} // namespace

std::string ExpandFolderWithSlash(const char* macroForm)
{
    return Paths::AppendPath(ExpandPathMacros(macroForm), "");
}

void ReadConfigField(HKEY key, const ConfigField& f)
{
    // A number field is overwritten on each read, with its default when the query fails.
    if (!f.isText) {
        *f.num = RegQueryDWORD(key, f.regName, f.numDefault);
        return;
    }
    // With no default and no stored value the reader gives null, and the field keeps the text it
    // had.
    char* text = f.textDefault ? ReadRegtextDefault(key, f.regName, f.textDefault) : ReadRegtext(key, f.regName);
    if (text) {
        StrAssignCopy(f.text, text);
        std::free(text);
    }
}


uint32_t RegQueryDWORD(HKEY key, const char* name, uint32_t defaultValue)
{
    // Starting from zero matters for data shorter than four bytes: a single byte 05 reads as 5,
    // because the other bytes stay clear.
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return defaultValue;
    return value;
}

uint32_t RegQueryDWORDOrZero(HKEY key, const char* name)
{
    return RegQueryDWORD(key, name, 0);
}

char* ReadRegtext(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    // This first query fetches only type and size, which decide the conversion and the buffer
    // length.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return nullptr;
    if (type == REG_DWORD) {
        char number[16];
        // The cast to signed makes a stored 0xFFFFFFFF come out as "-1"; the longest result,
        // "-2147483648", fits the 16 bytes.
        std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(RegQueryDWORDOrZero(key, name)));
        char* copy = nullptr;
        StrAssignCopy(&copy, number);
        if (!copy)
            ErrorLog("Out of memory", "ReadRegtext()");
        return copy;
    }
    // The extra byte leaves room for a terminator, since registry text may be stored without one.
    char* data = static_cast<char*>(std::malloc(size + 1));
    if (!data) {
        ErrorLog("Out of memory", "ReadRegtext()");
        return nullptr;
    }
    DWORD got = size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &got) != ERROR_SUCCESS) {
        ErrorLog("Error reading reg entry text", "ReadRegtext()");
        std::free(data);
        return nullptr;
    }
    data[got < size ? got : size] = 0;
    return data;
}

char* ReadRegtextDefault(HKEY key, const char* name, const char* defaultText)
{
    char* text = ReadRegtext(key, name);
    if (!text && defaultText)
        StrAssignCopy(&text, defaultText);
    return text;
}

LONG RegSetDWORD(HKEY key, const char* name, uint32_t value)
{
    DWORD data = value;
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

bool SetRegtext(HKEY key, const char* name, const char* text)
{
    text = NullToEmpty(text);
    // The size counts the terminator, so "ab" is written as three bytes; null text is stored as an
    // empty string.
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1));
    if (rc != ERROR_SUCCESS) {
        char message[256];
        std::snprintf(message, sizeof message, "Error setting text for reg key \"%s\"", NullToEmpty(name));
        ErrorLog(message, "SetRegtext()");
        return false;
    }
    return true;
}

void ApplyLogOptions()
{
    // A zero option leaves its switch alone, so a switch turned on elsewhere stays on.
    if (GetLogOption())
        g_LogOn = 1;
    if (GetDLogOption())
        g_DLogOn = 1;
    if (GetDecLogOption())
        g_DecLogOn = 1;
    if (GetILogOption())
        g_ILogOn = 1;
    // The switches themselves decide, so a switch the command line or the XML file set
    // turns its module flags on as well.
    if (g_ILogOn && gConfigLinks.turnOnConnectionDetailLog)
        gConfigLinks.turnOnConnectionDetailLog();
    if (g_LogOn && gConfigLinks.turnOnModuleLogs)
        gConfigLinks.turnOnModuleLogs();
}

void LoadLogOptions()
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        // The registry call returns its error instead of setting the thread's last error, so it is
        // put there for the logging call.
        SetLastError(static_cast<DWORD>(rc));
        ErrorLogLastError("opening registry key for reading", "LoadLogOptions()");
        return;
    }
    // The eighth option is only read into the record here; ApplyLogOptions does not look at it.
    for (ConfigFieldId id : kLogOptions)
        ReadConfigField(key, gConfigFields[id]);
    ApplyLogOptions();
    RegCloseKey(key);
}

void EnsureSettingsFolder(Registry& key, const char* name)
{
    // The value stored in the key counts, not the record's field.
    std::string expanded = ExpandFolderWithSlash(key.GetString(name, "").c_str());
    // For "CacheFolder" the expanded path goes into "CacheFolderT", and the macro form stays as it
    // was.
    key.SetString((std::string(name) + "T").c_str(), expanded.c_str());
}
