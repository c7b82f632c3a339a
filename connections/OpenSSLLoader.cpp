#include <windows.h>
#include <wincrypt.h>   // before OpenSSL's headers, which undo its clashing names
#include "connections/OpenSSLLoader.h"

#include "foundation/Globals.h"
#include "foundation/Log.h"

#include <cstdio>

OpenSSLApi g_OpenSSL;
SSL_CTX* g_SSLContext = nullptr;

namespace {

HMODULE g_hCrypto = nullptr;
HMODULE g_hSsl = nullptr;
std::string g_LibraryFolder;
std::string g_CAFile;
std::string g_LoadError;

struct DllPair {
    const char* crypto;
    const char* ssl;
};
// OpenSSL 3 first; the old names only in case someone put an older build beside us.
const DllPair kDllNames[] = {
    {"libcrypto-3-x64.dll", "libssl-3-x64.dll"},
    {"libeay32.dll", "ssleay32.dll"},
};

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (n == 0 || n >= sizeof(path))
        return std::string();
    std::string s(path, n);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

std::string JoinFolder(const std::string& folder, const char* name)
{
    if (folder.empty())
        return name;
    std::string s = folder;
    if (s.back() != '\\' && s.back() != '/')
        s += '\\';
    return s + name;
}

// Loads by full path from one folder only, so a stray DLL of the same name in the
// current folder or on PATH is never picked up instead.
HMODULE LoadFrom(const std::string& folder, const char* name)
{
    std::string path = JoinFolder(folder, name);
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void FreeModules()
{
    if (g_hSsl)
        FreeLibrary(g_hSsl);
    if (g_hCrypto)
        FreeLibrary(g_hCrypto);
    g_hSsl = g_hCrypto = nullptr;
    g_OpenSSL = OpenSSLApi();
}

bool LoadModules()
{
    std::string folder = g_LibraryFolder.empty() ? ProgramFolder() : g_LibraryFolder;
    for (const DllPair& pair : kDllNames) {
        HMODULE crypto = LoadFrom(folder, pair.crypto);
        if (!crypto)
            continue;
        HMODULE ssl = LoadFrom(folder, pair.ssl);
        if (!ssl) {
            FreeLibrary(crypto);
            continue;
        }
        g_hCrypto = crypto;
        g_hSsl = ssl;
        return true;
    }
    g_LoadError = SSLNeedsLibrariesText();
    return false;
}

bool BindFunctions()
{
    const char* missing = nullptr;
    const char* library = nullptr;
#define PW_OPENSSL_BIND(lib, name)                                                        \
    {                                                                                     \
        HMODULE module = (#lib[0] == 'C') ? g_hCrypto : g_hSsl;                           \
        FARPROC proc = GetProcAddress(module, #name);                                     \
        g_OpenSSL.name = reinterpret_cast<decltype(g_OpenSSL.name)>(                      \
            reinterpret_cast<void (*)()>(proc));                                          \
        if (!proc && !missing) {                                                          \
            missing = #name;                                                              \
            library = (#lib[0] == 'C') ? "libcrypto" : "libssl";                          \
        }                                                                                 \
    }
    PW_OPENSSL_FUNCTIONS(PW_OPENSSL_BIND)
#undef PW_OPENSSL_BIND
    if (!missing)
        return true;
    char text[256];
    snprintf(text, sizeof(text),
             "The OpenSSL library found (%s) has no function %s: SSL needs OpenSSL 3.", library,
             missing);
    g_LoadError = text;
    return false;
}

// The roots Windows trusts, copied into OpenSSL's store so the chain check accepts
// what the rest of the system accepts. Returns the number of certificates added.
int ImportWindowsRoots(X509_STORE* store)
{
    HCERTSTORE sys = CertOpenSystemStoreA(0, "ROOT");
    if (!sys)
        return 0;
    int added = 0;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(sys, cert)) != nullptr) {
        const unsigned char* der = cert->pbCertEncoded;
        X509* x = g_OpenSSL.d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
        if (!x)
            continue;
        if (g_OpenSSL.X509_STORE_add_cert(store, x) == 1)
            ++added;
        g_OpenSSL.X509_free(x);
    }
    CertCloseStore(sys, 0);
    // A root that is already in the store is queued as an error; it is not one for us.
    DrainSSLErrors(nullptr);
    return added;
}

// The bundle given by SetSSLCAFile, else the setting "SSLCAFile" (folder macros allowed).
std::string CAFileToUse()
{
    if (!g_CAFile.empty())
        return g_CAFile;
    return gSettings.GetPath("SSLCAFile", "", true);
}

bool ApplyCAFile()
{
    std::string file = CAFileToUse();
    if (!g_SSLContext || file.empty())
        return true;
    if (g_OpenSSL.SSL_CTX_load_verify_locations(g_SSLContext, file.c_str(), nullptr) == 1)
        return true;
    std::string why;
    DrainSSLErrors(&why);
    ErrorLogPrintf("%T: The SSL certificate bundle \"%s\" could not be loaded: %s\n", file.c_str(), why.c_str());
    return false;
}

bool MakeContext()
{
    SSL_CTX* ctx = g_OpenSSL.SSL_CTX_new(g_OpenSSL.TLS_client_method());
    if (!ctx) {
        std::string why;
        DrainSSLErrors(&why);
        g_LoadError = "Could not create the SSL client context: " + why;
        return false;
    }
    // The handshake itself refuses a chain that does not lead to a trusted root, so no
    // byte of an unverified server ever reaches the news protocol.
    g_OpenSSL.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    g_OpenSSL.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    ImportWindowsRoots(g_OpenSSL.SSL_CTX_get_cert_store(ctx));
    g_SSLContext = ctx;
    ApplyCAFile();
    return true;
}

} // namespace

const char* SSLNeedsLibrariesText()
{
    return "SSL connections need the OpenSSL libraries \"libssl-3-x64.dll\" and "
           "\"libcrypto-3-x64.dll\" in the program folder.";
}

bool LoadSSLLibraries()
{
    if (g_SSLContext)
        return true;
    g_LoadError.clear();
    if (!g_hCrypto || !g_hSsl) {
        if (!LoadModules())
            return false;
        if (!BindFunctions()) {
            FreeModules();
            return false;
        }
    }
    // Before any other OpenSSL call: no configuration file is ever read. OpenSSL would
    // otherwise load "openssl.cnf" from a folder fixed when the DLLs were built (on
    // Windows a path that any user may create) or named by OPENSSL_CONF, and such a file
    // can load a module of its choosing into the program. Settled once per process: the
    // later start-up calls cannot turn the loading on again.
    if (g_OpenSSL.OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
        g_LoadError = "The OpenSSL library could not be initialised.";
        return false;
    }
    // Error strings and library start-up in one call; OpenSSL 3 needs no locking callbacks.
    if (g_OpenSSL.OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_LOAD_SSL_STRINGS |
                                       OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                                   nullptr) != 1) {
        g_LoadError = "The OpenSSL library could not be initialised.";
        return false;
    }
    return MakeContext();
}

bool UnloadSSLLibraries()
{
    if (g_SSLContext && g_OpenSSL.SSL_CTX_free)
        g_OpenSSL.SSL_CTX_free(g_SSLContext);
    g_SSLContext = nullptr;
    FreeModules();
    return true;
}

bool IsSSLLoaded()
{
    return g_SSLContext != nullptr;
}

void SetSSLLibraryFolder(const std::string& folder)
{
    g_LibraryFolder = folder;
}

bool SetSSLCAFile(const std::string& path)
{
    g_CAFile = path;
    if (!path.empty() && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    return ApplyCAFile();
}

const std::string& GetSSLCAFile()
{
    return g_CAFile;
}

const std::string& GetSSLLoadError()
{
    return g_LoadError;
}

int DrainSSLErrors(std::string* last)
{
    if (!g_OpenSSL.ERR_get_error)
        return 0;
    int count = 0;
    unsigned long code;
    while ((code = g_OpenSSL.ERR_get_error()) != 0) {
        ++count;
        if (last) {
            char text[256];
            g_OpenSSL.ERR_error_string_n(code, text, sizeof(text));
            *last = text;
        }
    }
    return count;
}
