#pragma once
// Reads a whole file into memory, NUL-terminated, for the XML parser.
#include <cstddef>
#include <string>

class XmlFile {
public:
    XmlFile() = default;
    ~XmlFile();
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    // False for an empty path or when the file cannot be opened, sized, allocated or read;
    // no buffer is held then.
    bool Load(const std::string& path);
    const char* GetBuffer() const { return m_buffer; }
    size_t GetSize() const { return m_size; }
    // After a failed Load: true only when the file (or its folder) is not there at all,
    // as opposed to a file that exists but could not be read (locked, no access).
    bool IsMissing() const { return m_missing; }
    // The system's error number of the last failed Load (0 when none is known).
    unsigned long GetLoadError() const { return m_error; }

private:
    void Free();

    std::string m_path;
    char* m_buffer = nullptr;
    size_t m_size = 0;
    bool m_missing = false;
    unsigned long m_error = 0;
};
