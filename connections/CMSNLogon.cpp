/*
 * Runs the client side of a logon through the Windows security provider interface (SSPI), with
 * tokens travelling as Base64 text. The constructor obtains the function table, AcquireCredentials
 * picks a package and gets a credential handle, and NextToken is then called once per round for as
 * long as it reports more. m_State records how far this has come; it decides which calls are
 * allowed and which handles Release has to free, so it must change together with the handles.
 */
#include "connections/CMSNLogon.h"

#include "foundation/Base64.h"
#include "foundation/settings/Scramble.h"

#include <cstring>
#include <vector>

// When set, the constructor takes its function table from here and does not load secur32.dll; it
// has to be set before the object is created.
PSecurityFunctionTableA (SEC_ENTRY* g_SecurityInterfaceOverride)() = nullptr;

CMSNLogon::CMSNLogon()
{
    // Done before anything can fail, so the handles hold a defined value on each early return.
    SecInvalidateHandle(&m_Credentials);
    SecInvalidateHandle(&m_Context);
    INIT_SECURITY_INTERFACE_A init = g_SecurityInterfaceOverride;
    if (!init) {
        m_Module = LoadLibraryA("secur32.dll");
        if (!m_Module) {
            wsprintfA(m_ErrorText, "Failed in loading secur32.dll, Error: %x",
                      static_cast<unsigned>(GetLastError()));
            return;
        }
        init = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(
            reinterpret_cast<void*>(GetProcAddress(m_Module, "InitSecurityInterfaceA")));
        if (!init) {
            wsprintfA(m_ErrorText, "Failed in getting the function address, Error: %x",
                      static_cast<unsigned>(GetLastError()));
            return;
        }
    }
    m_Table = init();
    if (!m_Table) {
        wsprintfA(m_ErrorText, "Failed in getting the function table, Error: %x",
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    // Reached only with a function table in hand; the early returns above leave the state as it
    // was.
    m_State = Ready;
}

CMSNLogon::~CMSNLogon()
{
    // Release calls through the table, whose functions live in the loaded library, so it has to
    // run before FreeLibrary.
    Release();
    WipeCopies();
    if (m_Module)
        FreeLibrary(m_Module);
}

void CMSNLogon::Release()
{
    if (m_Table) {
        // The tests build on the order of the states: one that has a context also has credentials,
        // and then both handles are freed.
        if (m_State >= CredentialsHeld && m_Table->FreeCredentialHandle)
            m_Table->FreeCredentialHandle(&m_Credentials);
        if (m_State >= ContextContinuing && m_Table->DeleteSecurityContext)
            m_Table->DeleteSecurityContext(&m_Context);
    }
    SecInvalidateHandle(&m_Credentials);
    SecInvalidateHandle(&m_Context);
    // Only ever lowers the state, so an object whose constructor failed does not become Ready
    // here. A second Release finds nothing left to free.
    if (m_State > Ready)
        m_State = Ready;
}

void CMSNLogon::WipeCopies()
{
    // SecureZeroMemory is used because the compiler may drop a plain memset of memory that is not
    // read again.
    SecureZeroMemory(m_Password, sizeof(m_Password));
    m_Identity.Password = nullptr;
    m_Identity.PasswordLength = 0;
}

bool CMSNLogon::AcquireCredentials(const char* package, const char* user, const char* password,
                                   const char* domain)
{
    // Frees the handles of an earlier logon before new ones overwrite them. That logon is gone
    // even if this call fails further down.
    Release();
    if (!m_Table || !m_Table->EnumerateSecurityPackagesA) {
        wsprintfA(m_ErrorText, "Failed in getting the function table, Error: %x",
                  static_cast<unsigned>(GetLastError()));
        return false;
    }
    if (!package)
        return false;
    // Null arguments become empty strings, as strlen and strcpy below need valid pointers.
    user = user ? user : "";
    password = password ? password : "";
    domain = domain ? domain : "";
    // A value cut to fit would log on as somebody else, or fail in a way nobody can see.
    if (strlen(user) >= FieldSize || strlen(password) >= FieldSize || strlen(domain) >= FieldSize) {
        wsprintfA(m_ErrorText, "User name, password or domain is too long.");
        return false;
    }

    unsigned long count = 0;
    PSecPkgInfoA packages = nullptr;
    SECURITY_STATUS status = m_Table->EnumerateSecurityPackagesA(&count, &packages);
    if (status != SEC_E_OK) {
        wsprintfA(m_ErrorText, "Failed in retrieving security packages, Error: %x",
                  static_cast<unsigned>(status));
        return false;
    }
    // The package name is copied out so the provider's list can go back at once.
    char name[FieldSize] = {};
    bool found = false;
    for (unsigned long i = 0; packages && i < count; ++i) {
        // The comparison ignores case, and the provider's own spelling is what gets copied and
        // used.
        if (packages[i].Name && lstrcmpiA(packages[i].Name, package) == 0 &&
            strlen(packages[i].Name) < sizeof(name)) {
            strcpy(name, packages[i].Name);
            found = true;
            break;
        }
    }
    // The list was allocated by the provider and must go back through its own function, whether or
    // not the package was found.
    if (packages && m_Table->FreeContextBuffer)
        m_Table->FreeContextBuffer(packages);
    if (!found) {
        wsprintfA(m_ErrorText, "Security package %s not found.", package);
        return false;
    }

    // The length check above guarantees that each value fits with its NUL.
    strcpy(m_User, user);
    strcpy(m_Password, password);
    strcpy(m_Domain, domain);
    // The identity holds pointers into this object's arrays, not copies, so the arrays must stay
    // filled until the credentials call returns. The lengths leave out the NUL.
    m_Identity.User = reinterpret_cast<unsigned char*>(m_User);
    m_Identity.UserLength = static_cast<unsigned long>(strlen(m_User));
    m_Identity.Password = reinterpret_cast<unsigned char*>(m_Password);
    m_Identity.PasswordLength = static_cast<unsigned long>(strlen(m_Password));
    m_Identity.Domain = reinterpret_cast<unsigned char*>(m_Domain);
    m_Identity.DomainLength = static_cast<unsigned long>(strlen(m_Domain));
    // Tells the provider that the strings are single-byte text, matching the A functions used
    // here.
    m_Identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;

    status = m_Table->AcquireCredentialsHandleA(nullptr, name, SECPKG_CRED_OUTBOUND, nullptr,
                                                &m_Identity, nullptr, nullptr, &m_Credentials,
                                                &m_Expiry);
    // The provider has taken its copy of the identity: ours is not kept in memory.
    WipeCopies();
    if (status != SEC_E_OK) {
        wsprintfA(m_ErrorText, "Failed in acquiring the credential handle: %x",
                  static_cast<unsigned>(status));
        // The state is still Ready at this point, so Release will not try to free this handle.
        SecInvalidateHandle(&m_Credentials);
        return false;
    }
    m_State = CredentialsHeld;
    return true;
}

// The token goes both ways: it brings in the server's Base64 text, empty when there is none yet,
// and takes back the reply to send. True with an empty token means the step succeeded without
// anything to send.
bool CMSNLogon::NextToken(std::string& token, bool& more)
{
    more = false;
    if (!m_Table || !m_Table->InitializeSecurityContextA || m_State < CredentialsHeld) {
        wsprintfA(m_ErrorText, "Failed in initiating the outbound security context: %x, Windows: %d",
                  static_cast<unsigned>(SEC_E_NO_CREDENTIALS), static_cast<int>(GetLastError()));
        return false;
    }
    // A server token longer than a whole output buffer is no token this package makes.
    std::vector<unsigned char> input(OutputTokenSize), output(OutputTokenSize);
    SecBuffer inBuffer = {0, SECBUFFER_TOKEN, input.data()};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 1, &inBuffer};
    bool haveInput = !token.empty();
    if (haveInput)
        inBuffer.cbBuffer = static_cast<unsigned long>(
            Base64DecodeToken(token.c_str(), input.data(), input.size()));

    // The size goes in as the buffer's capacity and comes back as the length of the token written.
    SecBuffer outBuffer = {OutputTokenSize, SECBUFFER_TOKEN, output.data()};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outBuffer};
    unsigned long attributes = 0;
    // In the first round no context exists yet, so null is passed and the provider fills
    // m_Context; later rounds hand the same context back to be continued.
    bool first = m_State < ContextContinuing;
    SECURITY_STATUS status = m_Table->InitializeSecurityContextA(
        &m_Credentials, first ? nullptr : &m_Context, const_cast<char*>("InetSvcs"), 0x800, 0,
        SECURITY_NATIVE_DREP, haveInput ? &inDesc : nullptr, 0, &m_Context, &outDesc,
        &attributes, &m_Expiry);
    // Any other status ends the exchange. The state is not changed, so the handles already held
    // stay until the next AcquireCredentials or the destructor frees them.
    if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_OK) {
        wsprintfA(m_ErrorText, "Failed in initiating the outbound security context: %x, Windows: %d",
                  static_cast<unsigned>(status), static_cast<int>(GetLastError()));
        token.clear();
        return false;
    }
    // Either state makes Release delete the context, and makes a further call continue it instead
    // of starting a new one.
    m_State = status == SEC_I_CONTINUE_NEEDED ? ContextContinuing : ContextComplete;
    more = status == SEC_I_CONTINUE_NEEDED;
    token.clear();
    if (outBuffer.cbBuffer >= 1 && outBuffer.cbBuffer <= MaxTokenBytes) {
        // Each started group of 3 bytes becomes 4 characters, and adding 2 before dividing rounds
        // up: 100 bytes need 34 groups, so 136 characters and the NUL.
        char text[(MaxTokenBytes + 2) / 3 * 4 + 1];   // 685 with its NUL
        Base64EncodeToken(output.data(), outBuffer.cbBuffer, text, sizeof(text));
        token = text;
    }
    return true;
}

size_t CMSNLogon::Base64EncodeToken(const unsigned char* bytes, size_t count, char* out,
                                    size_t outSize)
{
    return Base64Encode(bytes, count, out, outSize);
}

size_t CMSNLogon::Base64DecodeToken(const char* text, unsigned char* out, size_t capacity)
{
    // Base64Decode needs this argument; its value is not used here.
    int equalsSeen = 0;
    return Base64Decode(text, out, capacity, equalsSeen);
}
