#pragma once
// The "MSN" logon some news servers offer in place of AUTHINFO USER and PASS: security
// tokens made by the Windows security support provider, exchanged in base64 through
// AUTHINFO GENERIC. secur32.dll is loaded at run time, so the program runs where it is
// missing; the logon then fails with the reason in GetErrorText.
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>
#include <security.h>
#include <sspi.h>

#include <string>

// Stands in for InitSecurityInterfaceA of secur32.dll when set (tests make their tokens
// through it); null: the system library.
extern PSecurityFunctionTableA (SEC_ENTRY* g_SecurityInterfaceOverride)();

class CMSNLogon {
public:
    enum { FieldSize = 256, OutputTokenSize = 16384, MaxTokenBytes = 511 };
    enum State { NoSSPI = 0, Ready = 1, CredentialsHeld = 2, ContextContinuing = 3,
                 ContextComplete = 4 };

    CMSNLogon();
    virtual ~CMSNLogon();
    CMSNLogon(const CMSNLogon&) = delete;
    CMSNLogon& operator=(const CMSNLogon&) = delete;

    // True when outbound credentials of the package are held. A user, password or domain
    // too long for its field is refused (false) rather than cut.
    bool AcquireCredentials(const char* package, const char* user, const char* password,
                            const char* domain);
    // Takes the server's token (base64; empty for the first call) and replaces it with
    // the client's next one; more is set while the exchange goes on. False when the
    // security provider fails.
    bool NextToken(std::string& token, bool& more);

    int GetState() const { return m_State; }
    const char* GetErrorText() const { return m_ErrorText; }

    // RFC 4648 base64 with "=" padding; Encode writes a NUL and returns the length.
    static size_t Base64EncodeToken(const unsigned char* bytes, size_t count, char* out,
                                    size_t outSize);
    static size_t Base64DecodeToken(const char* text, unsigned char* out, size_t capacity);

private:
    void Release();
    void WipeCopies();

    HMODULE m_Module = nullptr;
    char m_ErrorText[100] = {};
    PSecurityFunctionTableA m_Table = nullptr;
    SEC_WINNT_AUTH_IDENTITY_A m_Identity = {};
    TimeStamp m_Expiry = {};
    CredHandle m_Credentials = {};
    CtxtHandle m_Context = {};
    int m_State = NoSSPI;
    char m_User[FieldSize] = {};
    char m_Password[FieldSize] = {};
    char m_Domain[FieldSize] = {};
};
