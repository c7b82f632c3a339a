// The native (Linux) side of the test helpers, for the window-free tests built with the
// sanitizers: paths stay Unix paths and temporary folders live under $TMPDIR, which the
// native test run points into its build folder.
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace pwtest {

std::string ToWinPath(const std::string& unixPath) { return unixPath; }
std::string SourceDir() { return PW_SOURCE_DIR; }
std::string BinaryDir() { return PW_BINARY_DIR; }

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pwtest_XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
}

TempDir::~TempDir()
{
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::operator/(const std::string& name) const { return m_path + "/" + name; }

} // namespace pwtest
