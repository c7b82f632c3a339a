/*
 * Wraps a single registry key handle and registers file types through such wrapped keys. Open and
 * Create first obtain the new handle in a local variable and only then close the held one, so the
 * held key may itself serve as the root. SetString, GetString and GetDWORD work on the key held
 * from an earlier Open or Create; without one they return false or the caller's default.
 * RegisterFileType uses one object per key, each opened relative to its parent's handle, and the
 * destructors release them on every way out.
 */
#include "foundation/Registry.h"

#include <cstring>

Registry::Registry() : m_hKey(nullptr) {}

Registry::~Registry()
{
    Close();
}

bool Registry::Open(HKEY root, const char* subkey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, access, &key) != ERROR_SUCCESS) return false;
    Close();   // a key still held would otherwise leak
    m_hKey = key;
    return true;
}

bool Registry::Create(HKEY root, const char* subkey)
{
    HKEY key = nullptr;
    // The API's class parameter is a non-const pointer, so a writable array is passed instead of a
    // literal.
    char noClass[] = "";
    if (RegCreateKeyExA(root, subkey, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    Close();
    m_hKey = key;
    return true;
}

bool Registry::Close()
{
    if (m_hKey) {
        RegCloseKey(m_hKey);
        // Cleared so that a second Close, or the destructor after a Close, does not release the
        // same handle twice.
        m_hKey = nullptr;
    }
    return true;
}

bool Registry::KeyExists(HKEY root, const char* subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool Registry::DeleteKey(HKEY root, const char* subkey)
{
    return RegDeleteKeyA(root, subkey) == ERROR_SUCCESS;
}

bool Registry::SetString(const char* name, const char* text)
{
    if (!m_hKey || !text) return false;
    DWORD size = static_cast<DWORD>(strlen(text) + 1);
    return RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) ==
           ERROR_SUCCESS;
}

std::string Registry::GetString(const char* name, const char* def) const
{
    std::string fallback = def ? def : "";
    if (!m_hKey) return fallback;
    // The first query only asks for the size; a value that grows before the second query makes
    // that one fail and gives the default.
    DWORD size = 0;
    if (RegQueryValueExA(m_hKey, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return fallback;
    // A value that exists but has no data gives "", not the default.
    if (size == 0) return std::string();
    std::vector<char> data(size);
    if (RegQueryValueExA(m_hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
        return fallback;
    // Stored text need not end in a NUL, so size bounds the scan: "abc" with its NUL has size 4
    // and gives length 3.
    size_t len = 0;
    while (len < size && data[len] != '\0') ++len;
    return std::string(data.data(), len);
}

DWORD Registry::GetDWORD(const char* name, DWORD def) const
{
    if (!m_hKey) return def;
    // Starting at zero fills the upper bytes of a shorter value: a single byte 05 reads as 5.
    // Longer data fails the query and gives the default.
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(m_hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        return def;
    return value;
}

bool Registry::RegisterFileType(const FileTypeInfo& info, HKEY root)
{
    if (info.extension.empty()) return false;
    // Both "abc" and ".abc" become ".abc"; the empty case is refused above because the first
    // character is read here.
    std::string extKey = info.extension[0] == '.' ? info.extension : "." + info.extension;

    // The class with its command comes first and the extension last: a registration that
    // stops halfway must not leave the extension pointing at a class that is not there,
    // which would lose the user's earlier handler for nothing.
    Registry cls;
    if (!cls.Create(root, info.progId.c_str())) return false;
    // Each value that cannot be written makes the result false; the others still are,
    // except that without its class or its shell key the extension is not pointed at it.
    bool result = cls.SetString("", info.description.c_str());

    if (!info.defaultIcon.empty()) {
        Registry icon;
        if (!icon.Create(cls.GetKey(), "DefaultIcon") || !icon.SetString("", info.defaultIcon.c_str()))
            result = false;
    }

    Registry shell;
    if (!shell.Create(cls.GetKey(), "shell") || !shell.SetString("", info.defaultVerb.c_str())) return false;

    for (const FileTypeVerb& verb : info.verbs) {
        Registry verbKey;
        Registry command;
        // Builds shell\<verb>\command under the class, with the command line as the default value
        // of the innermost key.
        if (!verbKey.Create(shell.GetKey(), verb.name.c_str()) || !command.Create(verbKey.GetKey(), "command") ||
            !command.SetString("", verb.command.c_str()))
            result = false;
    }

    Registry ext;
    if (!ext.Create(root, extKey.c_str()) || !ext.SetString("", info.progId.c_str())) return false;
    if (!info.contentType.empty() && !ext.SetString("Content Type", info.contentType.c_str())) result = false;
    if (!info.perceivedType.empty() && !ext.SetString("PerceivedType", info.perceivedType.c_str())) result = false;
    Registry progIdUnderExt;
    if (!progIdUnderExt.Create(ext.GetKey(), info.progId.c_str())) result = false;
    return result;
}
