/*
 * Reads the numeric version out of a file's version resource and turns it into text. The
 * constructor passes its own fields as the outputs of the static GetFileVersion, so a failed read
 * leaves them at 0.
 */
#include "foundation/PWVersion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

CPWVersion::CPWVersion()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, so it would name the wrong file.
    if (n == 0 || n >= MAX_PATH) return;
    GetFileVersion(path, major, minor, build);
}

CPWVersion::~CPWVersion() {}

bool CPWVersion::GetFileVersion(const char* path, uint32_t& outMajor, uint32_t& outMinor, uint32_t& outBuild)
{
    if (!path || std::strlen(path) >= 259) return false;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return false;
    // VerQueryValueA points info into block, so the numbers are copied out before the vector goes.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoLength) || !info ||
        infoLength < sizeof(VS_FIXEDFILEINFO))
        return false;
    outMajor = HIWORD(info->dwFileVersionMS);
    outMinor = LOWORD(info->dwFileVersionMS);
    outBuild = LOWORD(info->dwFileVersionLS);
    return true;
}

std::string CPWVersion::GetVersionString() const
{
    // Three ints of at most 11 characters, two dots and the NUL need 36 bytes, so 48 hold any
    // values.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", static_cast<int>(major), static_cast<int>(minor),
                  static_cast<int>(build));
    return buf;
}

std::string CPWVersion::GetMajorString() const { return std::to_string(static_cast<int>(major)); }

std::string CPWVersion::GetMinorString() const { return std::to_string(static_cast<int>(minor)); }

std::string CPWVersion::GetBuildString() const { return std::to_string(static_cast<int>(build)); }
