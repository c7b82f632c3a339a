#pragma once
// A product key of the test's own under HKEY_CURRENT_USER for the settings loader and
// saver: created empty, made the key they use (gConfigKeyPath), deleted with everything
// in it on destruction.
#include <windows.h>

#include <cstdint>
#include <string>

namespace pwtest {

class TestConfigKey {
public:
    TestConfigKey();
    ~TestConfigKey();
    TestConfigKey(const TestConfigKey&) = delete;
    TestConfigKey& operator=(const TestConfigKey&) = delete;

    const std::string& Path() const { return m_path; }
    void SetDword(const char* name, uint32_t value);
    void SetString(const char* name, const std::string& value);
    void SetBinary(const char* name, const std::string& bytes);
    bool Has(const char* name) const;
    // The value's type, 0 when missing.
    DWORD Type(const char* name) const;
    std::string GetString(const char* name) const;
    uint32_t GetDword(const char* name) const;
    // Removes the key itself (a "cannot open" case).
    void Remove();
    // For a test that opens the main window (loading at start, shut-down): every data
    // folder is the given one, a news server is set (no set-up wizard) and the Tip of the
    // Day is off, so nothing modal waits and nothing reaches the shared documents folder.
    void KeepProgramDataIn(const std::string& folder);

private:
    std::string m_path;
    const char* m_previous;
};

// For a test that runs sessions in its own process: every data folder of the settings
// record and of gSettings is the given one. A session's end saves the record and reloads
// gSettings from it, so a folder set in gSettings alone falls back to its default there.
void KeepRecordDataIn(const std::string& folder);
// The data folders (record or gSettings) that lie outside the folder, comma-separated;
// empty when every one is inside. An empty value counts as outside: its reader takes the
// default folder then.
std::string DataFoldersOutside(const std::string& folder);

} // namespace pwtest
