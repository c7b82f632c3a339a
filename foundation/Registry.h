#pragma once
// The small wrapper through which the program opens, creates, reads, writes and deletes
// registry keys, with 8-bit texts throughout. One object holds at most one key, which it
// owns: Close and the destructor release it. Failures are false results or the caller's
// default; nothing is logged.
#include <windows.h>

#include <string>
#include <vector>

struct FileTypeVerb {
    std::string name;      // verb key name ("Open")
    std::string command;   // command line, "%1" standing for the file
};

// One file type for Registry::RegisterFileType.
struct FileTypeInfo {
    std::string extension;       // with or without the leading "."
    std::string progId;          // name of the type's class key
    std::string contentType;     // "Content Type" of the extension key; optional
    std::string perceivedType;   // "PerceivedType"; optional
    std::string defaultIcon;     // "path,-resource"; optional
    std::string description;     // display name of the type
    std::string defaultVerb;     // verb that double-clicking runs
    std::vector<FileTypeVerb> verbs;
};

class Registry {
public:
    Registry();
    virtual ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // On success the key becomes this object's current key, replacing (and closing) the
    // one held before; on failure the object is unchanged.
    bool Open(HKEY root, const char* subkey, REGSAM access);
    // Opens or creates (with missing intermediate keys) with full access.
    bool Create(HKEY root, const char* subkey);
    bool Close();
    // Opens the subkey for querying and closes it at once; the current key is untouched.
    static bool KeyExists(HKEY root, const char* subkey);
    // One delete of a key without subkeys.
    static bool DeleteKey(HKEY root, const char* subkey);

    // REG_SZ with its NUL; an empty name writes the key's default value.
    bool SetString(const char* name, const char* text);
    // Whatever the value holds, as text up to its first NUL; the default when missing.
    std::string GetString(const char* name, const char* def) const;
    // A value of exactly four bytes or fewer; the default when the query fails.
    DWORD GetDWORD(const char* name, DWORD def) const;

    // Writes the class keys and then the extension key of a file type under root (a
    // classes key: the per-user HKEY_CURRENT_USER\Software\Classes, which a normal user
    // may write). When a class key cannot be written the extension is left as it was.
    static bool RegisterFileType(const FileTypeInfo& info, HKEY root = HKEY_CLASSES_ROOT);

    HKEY GetKey() const { return m_hKey; }

    HKEY m_hKey;
};
