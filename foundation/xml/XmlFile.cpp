/*
 * Reads a whole file into one owned buffer with a zero byte after the data, and records why a load
 * failed.
 */
#include "foundation/xml/XmlFile.h"

#include <new>

#include <windows.h>

XmlFile::~XmlFile() { Free(); }

void XmlFile::Free()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
}

bool XmlFile::Load(const std::string& path)
{
    m_missing = false;
    m_error = 0;
    // Returns before Free, so an empty path keeps the earlier buffer.
    if (path.empty()) return false;
    Free();
    m_path = path;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        m_error = err;
        m_missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
        return false;
    }
    LARGE_INTEGER size;
    // The limit keeps the size plus its terminator within 32 bits.
    bool ok = GetFileSizeEx(h, &size) != 0 && size.QuadPart >= 0 &&
              static_cast<unsigned long long>(size.QuadPart) < 0xFFFFFFFFull;
    if (ok) {
        DWORD wanted = static_cast<DWORD>(size.QuadPart);
        m_buffer = new (std::nothrow) char[static_cast<size_t>(wanted) + 1];
        DWORD got = 0;
        if (!m_buffer || !ReadFile(h, m_buffer, wanted, &got, nullptr)) {
            ok = false;
        } else {
            m_size = got;
            m_buffer[got] = 0;
        }
    }
    // Read before CloseHandle, which could overwrite the thread's error code. Free then drops the
    // buffer, so no partial content remains.
    if (!ok) m_error = GetLastError();
    CloseHandle(h);
    if (!ok) Free();
    return ok;
}
