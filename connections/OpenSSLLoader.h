#pragma once
// Run-time binding of the OpenSSL 3 DLLs. The program runs without them: they are loaded
// the first time a connection asks for TLS, and every function is bound by name with
// GetProcAddress, so nothing here links OpenSSL's import libraries. The headers give
// the types and constants only; OpenSSL calls go through g_OpenSSL.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>
#include <string>

// Every OpenSSL function the program calls: X(library, name). Names that OpenSSL 3
// only offers as macros are bound through their real exports (SSL_ctrl for the server
// name, SSL_get1_peer_certificate, X509_get0_notBefore/notAfter, BIO_test_flags ...).
#define PW_OPENSSL_FUNCTIONS(X)                 \
    X(Crypto, OPENSSL_init_crypto)              \
    X(Crypto, OpenSSL_version)                  \
    X(Crypto, ERR_get_error)                    \
    X(Crypto, ERR_error_string_n)               \
    X(Crypto, ERR_clear_error)                  \
    X(Crypto, BIO_new)                          \
    X(Crypto, BIO_s_mem)                        \
    X(Crypto, BIO_write)                        \
    X(Crypto, BIO_read)                         \
    X(Crypto, BIO_ctrl_pending)                 \
    X(Crypto, BIO_test_flags)                   \
    X(Crypto, X509_free)                        \
    X(Crypto, d2i_X509)                         \
    X(Crypto, X509_get_subject_name)            \
    X(Crypto, X509_get_issuer_name)             \
    X(Crypto, X509_NAME_get_text_by_NID)        \
    X(Crypto, X509_get0_notBefore)              \
    X(Crypto, X509_get0_notAfter)               \
    X(Crypto, X509_cmp_current_time)            \
    X(Crypto, X509_check_host)                  \
    X(Crypto, X509_check_ip_asc)                \
    X(Crypto, X509_STORE_add_cert)              \
    X(Crypto, X509_verify_cert_error_string)    \
    X(Crypto, X509_VERIFY_PARAM_set1_ip_asc)    \
    X(Ssl, OPENSSL_init_ssl)                    \
    X(Ssl, TLS_client_method)                   \
    X(Ssl, SSL_CTX_new)                         \
    X(Ssl, SSL_CTX_free)                        \
    X(Ssl, SSL_CTX_ctrl)                        \
    X(Ssl, SSL_CTX_set_verify)                  \
    X(Ssl, SSL_CTX_get_cert_store)              \
    X(Ssl, SSL_CTX_load_verify_locations)       \
    X(Ssl, SSL_new)                             \
    X(Ssl, SSL_free)                            \
    X(Ssl, SSL_set_bio)                         \
    X(Ssl, SSL_set_connect_state)               \
    X(Ssl, SSL_connect)                         \
    X(Ssl, SSL_read)                            \
    X(Ssl, SSL_write)                           \
    X(Ssl, SSL_get_error)                       \
    X(Ssl, SSL_want)                            \
    X(Ssl, SSL_in_init)                         \
    X(Ssl, SSL_is_init_finished)                \
    X(Ssl, SSL_state_string_long)               \
    X(Ssl, SSL_ctrl)                            \
    X(Ssl, SSL_set1_host)                       \
    X(Ssl, SSL_set_hostflags)                   \
    X(Ssl, SSL_get0_param)                      \
    X(Ssl, SSL_get_verify_result)               \
    X(Ssl, SSL_get1_peer_certificate)           \
    X(Ssl, SSL_get_version)                     \
    X(Ssl, SSL_get_current_cipher)              \
    X(Ssl, SSL_CIPHER_get_name)

struct OpenSSLApi {
#define PW_OPENSSL_MEMBER(lib, name) decltype(&::name) name = nullptr;
    PW_OPENSSL_FUNCTIONS(PW_OPENSSL_MEMBER)
#undef PW_OPENSSL_MEMBER
};

// The bound functions; valid while LoadSSLLibraries has succeeded and until
// UnloadSSLLibraries.
extern OpenSSLApi g_OpenSSL;
// The one client context shared by every connection; null until loaded.
extern SSL_CTX* g_SSLContext;

// Loads both DLLs (OpenSSL 3 names first, then the legacy names), binds every function,
// starts the library and makes the client context: certificate checks on (chain against
// the trusted roots, host name), TLS 1.2 or later, the Windows root store and the private
// CA bundle as trusted roots. True when TLS can be used; otherwise GetSSLLoadError tells why.
bool LoadSSLLibraries();
// At program exit: frees the context and both modules. OpenSSL itself stays initialised
// (its clean-up cannot be undone), so a later LoadSSLLibraries works again. Always true.
bool UnloadSSLLibraries();
bool IsSSLLoaded();

// The folder the DLLs are loaded from; empty (the default) means the program's own folder.
void SetSSLLibraryFolder(const std::string& folder);
// A PEM file of extra trusted root certificates (a private CA); empty for none, in which
// case the setting "SSLCAFile" of the program-wide settings names the file (if any).
// Applied to the context now when it exists, else when it is made. False when the file
// cannot be read.
bool SetSSLCAFile(const std::string& path);
const std::string& GetSSLCAFile();

// Why the last LoadSSLLibraries failed; empty after a success.
const std::string& GetSSLLoadError();
// The text the program shows when TLS is asked for but the DLLs are missing.
const char* SSLNeedsLibrariesText();

// Empties OpenSSL's error queue; the text of the last error (ERR_error_string_n into a
// 256-byte text) goes to *last when given. Returns how many errors were queued.
int DrainSSLErrors(std::string* last);
