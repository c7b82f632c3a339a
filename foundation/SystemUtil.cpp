/*
 * Asks Windows for its version, free memory and free disk space, and adds a text search and string
 * records on top of other helpers. MemoryStatus reads the version once, at construction, and
 * GetFreePercent picks its call by that result. The string pair wraps the stream records so that
 * callers handle std::string and no raw buffer.
 */
#include "foundation/SystemUtil.h"

#include <windows.h>

#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/Kernel32.h"
#include "foundation/StreamRecords.h"

namespace {

bool ReadOsVersion(DWORD& major, DWORD& minor)
{
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    // Windows checks this field to learn which structure it was given, so it is set before the
    // call; dwLength in MEMORYSTATUSEX below plays the same part.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    if (!ok) return false;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    return true;
}

} // namespace

MemoryStatus::MemoryStatus() : m_extended(false)
{
    DWORD major = 0, minor = 0;
    if (ReadOsVersion(major, minor)) m_extended = major >= 5;
}

int MemoryStatus::GetFreePercent() const
{
    if (m_extended) {
        MEMORYSTATUSEX ex;
        std::memset(&ex, 0, sizeof ex);
        ex.dwLength = sizeof ex;
        // A load of 35 gives 65 percent free; if the call fails, the older one below answers
        // instead.
        if (gMemoryKernel32.GlobalMemoryStatus64(&ex)) return 100 - static_cast<int>(ex.dwMemoryLoad);
    }
    MEMORYSTATUS plain;
    std::memset(&plain, 0, sizeof plain);
    plain.dwLength = sizeof plain;
    GlobalMemoryStatus(&plain);
    return 100 - static_cast<int>(plain.dwMemoryLoad);
}

bool GetDiskFreeBytes(const char* path, uint64_t& bytes)
{
    bytes = 0;
    if (!path) return false;
    char drive[_MAX_DRIVE] = {};
    if (_splitpath_s(path, drive, sizeof drive, nullptr, 0, nullptr, 0, nullptr, 0) != 0) drive[0] = '\0';
    std::string root = drive;
    // For "D:\news\a.nzb" the split gives "D:", and the backslash turns it into the root "D:\".
    if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
    return gDiskKernel32.GetDiskFreeSpace64(root.c_str(), bytes);
}

bool IsWindows7OrLater()
{
    DWORD major = 0, minor = 0;
    if (!ReadOsVersion(major, minor)) return false;
    // 6.0 fails and 6.1 passes; a major version such as 10 passes whatever its minor is.
    return major >= 7 || (major == 6 && minor >= 1);
}

const char* StrStrNoCase(const char* text, const char* pattern)
{
    return FindTextNoCase(text, pattern);
}

bool WriteStdStringToStream(FILE* stream, const std::string& text)
{
    if (!stream) return false;
    WriteU32ToStream(stream, static_cast<uint32_t>(text.size()));
    if (text.empty()) return true;
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::string ReadStdStringFromStream(FILE* stream)
{
    if (!stream) return std::string();
    char* text = ReadStringFromStream(stream);
    if (!text) return std::string();
    std::string out = text;
    delete[] text;
    return out;
}
