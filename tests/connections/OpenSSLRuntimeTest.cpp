// The OpenSSL DLLs built from Debian's source load in the program's process and
// report a 3.x version: what the TLS layer relies on when it loads them on first use.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

TEST(OpenSSLRuntime, DllsLoadAndReportVersion)
{
    HMODULE crypto = LoadLibraryA("libcrypto-3-x64.dll");
    ASSERT_NE(crypto, nullptr) << "libcrypto-3-x64.dll not beside the test";
    HMODULE ssl = LoadLibraryA("libssl-3-x64.dll");
    ASSERT_NE(ssl, nullptr) << "libssl-3-x64.dll not beside the test";

    using VersionFn = const char* (*)(int);
    auto version = reinterpret_cast<VersionFn>(reinterpret_cast<void (*)()>(GetProcAddress(crypto, "OpenSSL_version")));
    ASSERT_NE(version, nullptr);
    std::string text = version(0);
    EXPECT_EQ(text.rfind("OpenSSL 3.", 0), 0u) << text;

    // The folders compiled into the DLLs (configuration, engines, providers) are the
    // program's own protected folder, never a Unix path of the machine that built them:
    // Windows would read such a path as a folder under C:\ that any user may create.
    const int kDir = 4, kEnginesDir = 5, kModulesDir = 8;
    for (int which : {kDir, kEnginesDir, kModulesDir}) {
        std::string dir = version(which);
        EXPECT_NE(dir.find("\"C:/Program Files/Kestov/Pellwick/ssl"), std::string::npos) << dir;
        EXPECT_EQ(dir.find("pellwick-deps"), std::string::npos) << dir;
    }

    EXPECT_NE(GetProcAddress(ssl, "OPENSSL_init_ssl"), nullptr);
    EXPECT_NE(GetProcAddress(ssl, "TLS_client_method"), nullptr);
    FreeLibrary(ssl);
    FreeLibrary(crypto);
}
