// OpenSSL never reads a configuration file: one that any user could plant (in the folder
// the DLLs were built to look in, or named by OPENSSL_CONF) could load a module of its
// choice into the program. This executable's first OpenSSL use is the program's own
// start-up of the library, with a planted file naming a marker module in place.
#include <gtest/gtest.h>

#include "connections/OpenSSLLoader.h"
#include "support/TestSupport.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string ExeFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/"));
}

std::string Slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace

TEST(OpenSSLConfig, PlantedConfigurationIsNeverRead)
{
    const std::string marker = ExeFolder() + "\\pw_marker_provider.dll";
    ASSERT_NE(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << marker;
    pwtest::TempDir dir;
    const std::string cnf = dir / "openssl.cnf";
    const std::string text = "openssl_conf = openssl_init\n"
                             "[openssl_init]\n"
                             "providers = provider_sect\n"
                             "[provider_sect]\n"
                             "marker = marker_sect\n"
                             "[marker_sect]\n"
                             "module = " + Slashes(marker) + "\n"
                             "activate = 1\n";
    ASSERT_TRUE(pwtest::WriteFileBytes(cnf, text));
    // Both copies of the environment: the system's and the C library's.
    SetEnvironmentVariableA("OPENSSL_CONF", cnf.c_str());
    _putenv_s("OPENSSL_CONF", cnf.c_str());

    SetSSLLibraryFolder("");
    ASSERT_TRUE(LoadSSLLibraries()) << GetSSLLoadError();
    char mark[8] = {};
    EXPECT_EQ(GetEnvironmentVariableA("PW_MARKER_PROVIDER_LOADED", mark, sizeof(mark)), 0u)
        << "the planted configuration was read and its module loaded";
    EXPECT_EQ(GetModuleHandleA("pw_marker_provider.dll"), nullptr);
    // A connection's context is made as before.
    EXPECT_NE(g_SSLContext, nullptr);
    UnloadSSLLibraries();
    SetEnvironmentVariableA("OPENSSL_CONF", nullptr);
    _putenv_s("OPENSSL_CONF", "");
}
