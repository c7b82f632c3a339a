#pragma once
// Helpers shared by the test executables (they run under Wine).
#include <string>

namespace pwtest {

// A Unix path (as the build knows it) seen from a Wine process: Z: maps to "/".
std::string ToWinPath(const std::string& unixPath);

// Source and build folders, as Windows paths.
std::string SourceDir();
std::string BinaryDir();
// libarchive's extracted Debian source (its test folder holds RAR sets).
std::string LibarchiveSourceDir();

// The private INN2 server of the "inn2" ctest fixture: which = "port" (open reader),
// "auth_port" (needs AUTHINFO), "tls_port" (implicit TLS). 0 when it is not running.
int InnPort(const char* which = "port");
// Its login ("tester") password, and the test CA's PEM file as a Windows path.
std::string InnPassword();
std::string InnCaFile();

// Reads a whole file; returns false when it cannot.
bool ReadFileBytes(const std::string& path, std::string& out);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// A fresh folder under the Wine temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const;
private:
    std::string m_path;
};

// Holds a file open with share mode 0, as a backup tool or a second copy of the program
// may: every other open of it fails with a sharing violation until this is destroyed.
class HeldOpenFile {
public:
    // shareMode: what the holder lets others do (FILE_SHARE_DELETE lets them replace it).
    explicit HeldOpenFile(const std::string& path, unsigned long shareMode = 0);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile&) = delete;
    HeldOpenFile& operator=(const HeldOpenFile&) = delete;
    bool IsHeld() const;
    void Release();
private:
    void* m_handle;
};

} // namespace pwtest
