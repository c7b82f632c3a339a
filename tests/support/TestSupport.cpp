/*
 * Converts the build's Unix paths to Wine drive paths, reads the INN2 fixture's ports and password
 * from small files under the build folder, and owns two resources for tests: a temporary folder
 * and an open file handle. The INN2 functions build their paths on BinaryDir and read through
 * ReadFileBytes. Both classes give their resource back in the destructor.
 */
#include "TestSupport.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pwtest {

std::string ToWinPath(const std::string& unixPath)
{
    std::string out = "Z:";
    for (char c : unixPath) out += (c == '/') ? '\\' : c;
    return out;
}

std::string SourceDir() { return ToWinPath(PW_SOURCE_DIR); }
std::string BinaryDir() { return ToWinPath(PW_BINARY_DIR); }
std::string LibarchiveSourceDir() { return ToWinPath(PW_LIBARCHIVE_SOURCE); }

int InnPort(const char* which)
{
    std::string text;
    if (!ReadFileBytes(BinaryDir() + "\\inn2\\" + which, text)) return 0;
    // atoi stops at the first non-digit, so a line end after the number does no harm.
    return std::atoi(text.c_str());
}

std::string InnPassword()
{
    std::string text;
    ReadFileBytes(BinaryDir() + "\\inn2\\password", text);
    return text;
}

std::string InnCaFile() { return BinaryDir() + "\\inn2\\tls\\ca.pem"; }

TempDir::TempDir()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static LONG counter = 0;
    for (;;) {
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, "%spwtest_%lu_%ld_%lu", base, GetCurrentProcessId(),
                      InterlockedIncrement(&counter), GetTickCount());
        if (CreateDirectoryA(name, nullptr)) { m_path = name; break; }
        // Only a taken name is worth another try with the next counter value; another error would
        // come back on each pass and loop forever.
        if (GetLastError() != ERROR_ALREADY_EXISTS) { m_path = name; break; }
    }
}

TempDir::~TempDir()
{
    if (m_path.empty()) return;
    std::vector<char> from(m_path.begin(), m_path.end());
    // pFrom is a list of names: one null ends the name, the second ends the list.
    from.push_back('\0');
    from.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
}

std::string TempDir::operator/(const std::string& name) const { return m_path + "\\" + name; }

HeldOpenFile::HeldOpenFile(const std::string& path, unsigned long shareMode)
    : m_handle(CreateFileA(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr))
{
}

HeldOpenFile::~HeldOpenFile() { Release(); }

bool HeldOpenFile::IsHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

void HeldOpenFile::Release()
{
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    // Makes a second call, such as the destructor's after an early Release, do nothing.
    m_handle = INVALID_HANDLE_VALUE;
}

} // namespace pwtest
