// The MSN logon through a stand-in security provider (Wine has no "MSN" package and the
// test news server no AUTHINFO GENERIC): the token exchange against a scripted server,
// what the provider is given, and the refusals.
#include <gtest/gtest.h>

#include "connections/CMSNLogon.h"
#include "connections/NNTPScript.h"
#include "connections/StatusLogWindow.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"
#include "foundation/settings/Scramble.h"

#include <cstring>
#include <string>
#include <vector>

using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

// The stand-in provider: two packages; a first token "NEGOTIATE", then "RESPONSE:" and the
// server's bytes; success when the server's token is "FINAL".
struct FakeProvider {
    // The members are static because the security function table holds plain function pointers,
    // with no object to carry state. Only server tokens are recorded here; the first call, which
    // has none, adds nothing.
    static std::vector<std::string> inputs;      // server tokens as decoded bytes
    static std::string user, domain;
    static std::string passwordSeen;
    // Points into the caller's own identity data and is not a copy, so that a test can see whether
    // the password was wiped afterwards. It may be read only while the caller's memory exists.
    static const unsigned char* passwordBuffer;
    static size_t passwordLength;
    // Compared with freedList to show that the very pointer handed out by Enumerate came back
    // through FreeBuffer.
    static void* packageList;
    static void* freedList;
    static int credentialsFreed, contextsDeleted;
    static bool failInitialize;
    static std::string target;

    // The statics keep their values from one test to the next, so this has to run before a logon
    // whose records are checked.
    static void Reset()
    {
        inputs.clear();
        user.clear();
        domain.clear();
        passwordSeen.clear();
        passwordBuffer = nullptr;
        passwordLength = 0;
        packageList = freedList = nullptr;
        credentialsFreed = contextsDeleted = 0;
        failInitialize = false;
        target.clear();
    }

    // The wanted package comes second and in lower case, while the logon is asked for "MSN". The
    // caller therefore has to walk the whole list and compare without regard to case.
    static SECURITY_STATUS SEC_ENTRY Enumerate(unsigned long* count, PSecPkgInfoA* list)
    {
        // Static storage: the list stays valid after the return, and FreeBuffer has nothing to
        // release, only the pointer to note.
        static SecPkgInfoA packages[2] = {};
        packages[0].Name = const_cast<char*>("NTLM");
        packages[1].Name = const_cast<char*>("msn");
        *count = 2;
        *list = packages;
        packageList = packages;
        return SEC_E_OK;
    }
    static SECURITY_STATUS SEC_ENTRY FreeBuffer(void* buffer)
    {
        freedList = buffer;
        return SEC_E_OK;
    }
    // Plays the credentials call: it accepts one package, one use and ANSI identity data, and
    // copies what it was given for the test to compare. Any other input gets an error code, which
    // makes the logon fail.
    static SECURITY_STATUS SEC_ENTRY Acquire(char*, char* package, unsigned long use, void*,
                                             void* authData, SEC_GET_KEY_FN, void*,
                                             PCredHandle credentials, PTimeStamp)
    {
        // An exact comparison: the name must be passed as the list spells it, "msn", and not as
        // the logon was asked for it.
        if (strcmp(package, "msn") != 0 || use != SECPKG_CRED_OUTBOUND)
            return SEC_E_SECPKG_NOT_FOUND;
        auto* id = static_cast<SEC_WINNT_AUTH_IDENTITY_A*>(authData);
        if (id->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI)
            return SEC_E_UNKNOWN_CREDENTIALS;
        // The identity's strings are counted, so they are copied by their lengths and not up to a
        // NUL.
        user.assign(reinterpret_cast<char*>(id->User), id->UserLength);
        domain.assign(reinterpret_cast<char*>(id->Domain), id->DomainLength);
        passwordSeen.assign(reinterpret_cast<char*>(id->Password), id->PasswordLength);
        passwordBuffer = id->Password;
        passwordLength = id->PasswordLength;
        credentials->dwLower = 1;
        credentials->dwUpper = 2;
        return SEC_E_OK;
    }
    static SECURITY_STATUS SEC_ENTRY FreeCredentials(PCredHandle)
    {
        ++credentialsFreed;
        return SEC_E_OK;
    }
    static SECURITY_STATUS SEC_ENTRY DeleteContext(PCtxtHandle)
    {
        ++contextsDeleted;
        return SEC_E_OK;
    }
    // Makes one step of the exchange. Without input it writes "NEGOTIATE" and asks to go on; with
    // "CHALLENGE" it writes "RESPONSE:CHALLENGE" and asks to go on; with "FINAL" it reports
    // success but still writes "RESPONSE:FINAL", so the client has one last token to send.
    static SECURITY_STATUS SEC_ENTRY Initialize(PCredHandle, PCtxtHandle, char* targetName,
                                                unsigned long requirements, unsigned long,
                                                unsigned long representation, PSecBufferDesc input,
                                                unsigned long, PCtxtHandle newContext,
                                                PSecBufferDesc output, unsigned long*, PTimeStamp)
    {
        target = targetName ? targetName : "";
        // The caller's flags and data representation are checked too: a logon that passed others
        // would fail in every test that needs a token.
        if (failInitialize || requirements != 0x800 || representation != SECURITY_NATIVE_DREP)
            return SEC_E_INTERNAL_ERROR;
        newContext->dwLower = 3;
        std::string in;
        if (input)
            in.assign(static_cast<char*>(input->pBuffers[0].pvBuffer), input->pBuffers[0].cbBuffer);
        std::string out = input ? "RESPONSE:" + in : "NEGOTIATE";
        if (input)
            inputs.push_back(in);
        SecBuffer& b = output->pBuffers[0];
        // The token goes into memory the caller supplied, and cbBuffer is then set from the room
        // available to the length used.
        memcpy(b.pvBuffer, out.data(), out.size());
        b.cbBuffer = static_cast<unsigned long>(out.size());
        return in == "FINAL" ? SEC_E_OK : SEC_I_CONTINUE_NEEDED;
    }
    // Stands in for the entry point that returns the provider's function table. Only the slots set
    // here can be called; the others stay null, so a logon that starts to use another function
    // needs it added here.
    static PSecurityFunctionTableA SEC_ENTRY Init()
    {
        static SecurityFunctionTableA table = {};
        table.EnumerateSecurityPackagesA = Enumerate;
        table.AcquireCredentialsHandleA = Acquire;
        table.FreeCredentialHandle = FreeCredentials;
        table.InitializeSecurityContextA = Initialize;
        table.DeleteSecurityContext = DeleteContext;
        table.FreeContextBuffer = FreeBuffer;
        return &table;
    }
};
std::vector<std::string> FakeProvider::inputs;
std::string FakeProvider::user, FakeProvider::domain, FakeProvider::passwordSeen, FakeProvider::target;
const unsigned char* FakeProvider::passwordBuffer = nullptr;
size_t FakeProvider::passwordLength = 0;
void* FakeProvider::packageList = nullptr;
void* FakeProvider::freedList = nullptr;
int FakeProvider::credentialsFreed = 0, FakeProvider::contextsDeleted = 0;
bool FakeProvider::failInitialize = false;

// Encodes the expected tokens with the program's own Base64Encode. The 1024 characters hold up to
// 765 bytes: 255 groups of 4 characters and the NUL.
std::string B64(const std::string& bytes)
{
    char out[1024];
    Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, sizeof out);
    return out;
}

class Conn : public CPWNNTP {
public:
    explicit Conn(CListLog* log) : CPWNNTP(nullptr, nullptr, nullptr, log) {}
};

// Counts the session messages a connection sends.
struct SessionWindow {
    // Static because the window procedure is a plain callback without an object; the constructor
    // sets it back to 0.
    static int authFailed;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == PW_SESSION_AUTHFAILED)
            ++authFailed;
        return DefWindowProcA(w, m, wp, lp);
    }
    SessionWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PWTestSession";
        // The class stays registered after the first window, so later calls fail; the result is
        // not checked because the class from the first call serves as well.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "PWTestSession", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        g_hSessionWnd = window;
        authFailed = 0;
    }
    ~SessionWindow()
    {
        // Cleared before the window goes, so that the global does not name a destroyed window.
        g_hSessionWnd = nullptr;
        DestroyWindow(window);
    }
    HWND window;
};
int SessionWindow::authFailed = 0;

class MSNLogon : public testing::Test {
protected:
    // The provider override and SetSPA(1) must be in place before a connection is asked to log on:
    // together they make it answer a 480 with AUTHINFO GENERIC and take its tokens from
    // FakeProvider.
    void SetUp() override
    {
        pwtest::StartWinsock();
        FakeProvider::Reset();
        g_SecurityInterfaceOverride = FakeProvider::Init;
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(1);
        JobEnd::count = 0;
    }
    // Both settings are global to the process; left as they are, they would reach the tests that
    // run after these.
    void TearDown() override
    {
        g_SecurityInterfaceOverride = nullptr;
        SetSPA(0);
    }
    // Greets, asks for a logon at GROUP; the next command is the logon's first.
    void StartAndAskForLogon(Conn& c, const char* user, const char* pass)
    {
        c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdSelectGroup1, "127.0.0.1", server.Port(),
                   user, pass, "pellwick.test", JobEnd::Callback, 1, 0);
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void; a failure here leaves the helper and not the test that called it.
        ASSERT_TRUE(server.GreetReader());
        ASSERT_EQ(server.Command(), "GROUP pellwick.test");
        server.Send("480 authentication required\r\n");
    }
    // Waits for the job's callback while pumping. The count has to be 0 when the job starts, or an
    // earlier job's end would satisfy it at once.
    bool JobEnded() { return PumpTicking([&] { return JobEnd::count >= 1; }); }
    ScriptServer server;
    SessionWindow session;
    nntptest::StatusLogWindow status;
};

} // namespace

TEST_F(MSNLogon, TokensGoBackAndForthUntil281)
{
    // Every command and reply logged: the client's tokens stay out of the log.
    pwtest::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    gSwitches.time = 1;
    // Puts the logging settings back even when an ASSERT leaves the test early. Declared after the
    // folder and before the connection, it runs once the connection is gone and while the folder
    // still exists.
    struct Restore {
        ~Restore()
        {
            gSwitches.time = 0;
            SetLogFolder("");
        }
    } restore;
    Conn c(&status.log);
    StartAndAskForLogon(c, "tester", "pw-secret");
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC MSN");
    server.Send("381 send token\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC " + B64("NEGOTIATE"));
    // The token ends at the line end (and at anything that is not base64).
    server.Send("381 " + B64("CHALLENGE") + "\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC " + B64("RESPONSE:CHALLENGE"));
    // A tab before the token and words after it: the provider must still receive exactly "FINAL",
    // as checked below.
    server.Send("381 \t" + B64("FINAL") + " trailing words\r\n");
    // The provider is satisfied already, but its last token must still reach the server, whose 281
    // then ends the logon.
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC " + B64("RESPONSE:FINAL"));
    server.Send("281 authentication accepted\r\n");
    // The command that drew the 480 is sent again after the logon.
    ASSERT_EQ(server.Command(), "GROUP pellwick.test");
    server.Send("211 3 1 3 pellwick.test\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    // Two entries for three tokens sent: the first token was made without server input.
    ASSERT_EQ(FakeProvider::inputs.size(), 2u);
    EXPECT_EQ(FakeProvider::inputs[0], "CHALLENGE");
    EXPECT_EQ(FakeProvider::inputs[1], "FINAL");
    EXPECT_EQ(FakeProvider::user, "tester");
    EXPECT_EQ(FakeProvider::domain, "");
    EXPECT_EQ(FakeProvider::passwordSeen, "pw-secret");
    EXPECT_EQ(FakeProvider::target, "InetSvcs");
    // The package list went back to the provider; the password copy is wiped.
    EXPECT_EQ(FakeProvider::freedList, FakeProvider::packageList);
    // Read here while the connection is still in scope, since the pointer leads into memory the
    // fake does not own.
    for (size_t i = 0; i < FakeProvider::passwordLength; ++i)
        EXPECT_EQ(FakeProvider::passwordBuffer[i], 0) << i;
    EXPECT_EQ(SessionWindow::authFailed, 0);
    std::string log;
    ASSERT_TRUE(pwtest::ReadFileBytes(logs / "log.txt", log));
    EXPECT_NE(log.find("AUTHINFO GENERIC MSN"), std::string::npos);
    EXPECT_NE(log.find("AUTHINFO GENERIC ****"), std::string::npos);
    // Searched for in base64, the form in which the token went out; the line with the package name
    // may stay readable.
    EXPECT_EQ(log.find(B64("NEGOTIATE")), std::string::npos);
    EXPECT_EQ(log.find(B64("RESPONSE:CHALLENGE")), std::string::npos);
}

TEST_F(MSNLogon, FirstToken281EndsTheLogon)
{
    Conn c(&status.log);
    StartAndAskForLogon(c, "tester", "pw");
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC MSN");
    // A 281 at this point is taken like a 381: the first token is sent all the same.
    server.Send("281 fine\r\n");
    ASSERT_EQ(server.Command(), "AUTHINFO GENERIC " + B64("NEGOTIATE"));
    // The provider had asked to go on, yet the server's 281 decides and the logon ends without a
    // second token.
    server.Send("281 welcome\r\n");
    ASSERT_EQ(server.Command(), "GROUP pellwick.test");
    server.Send("211 3 1 3 pellwick.test\r\n");
    ASSERT_TRUE(JobEnded());
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
}

TEST_F(MSNLogon, RefusalsTellTheSession)
{
    // Each row stops the logon at another step: the package refused, the token refused, no
    // credentials, and no token from the provider. All four must end as a permanent failure with
    // exactly one message to the session window.
    struct Case {
        const char* packageReply;   // to AUTHINFO GENERIC MSN
        // Null means that the logon ends before a token is sent, so the script expects no further
        // command.
        const char* tokenReply;     // to the first token, or null
        // Null selects the user name of 256 characters made below.
        const char* user;
        bool failProvider;
        const char* statusLine;
    } cases[] = {
        {"502 not here\r\n", nullptr, "tester", false, "MSN package rejected by server \"127.0.0.1\""},
        {"381 go on\r\n", "502 bad token\r\n", "tester", false, "Server rejected token."},
        {"381 go on\r\n", nullptr, nullptr, false, "Unable to acquire credentials"},
        {"381 go on\r\n", nullptr, "tester", true, "Error in InitializeSecurityContext"},
    };
    std::string longUser(256, 'u');   // one more than the field holds
    for (const Case& k : cases) {
        // Set back for each row, because JobEnded only asks for a count of at least 1.
        JobEnd::count = 0;
        SessionWindow::authFailed = 0;
        FakeProvider::failInitialize = k.failProvider;
        // A new log for each row, so a status line left by an earlier one can't be found in its
        // place.
        nntptest::StatusLogWindow log;
        Conn c(&log.log);
        StartAndAskForLogon(c, k.user ? k.user : longUser.c_str(), "pw");
        ASSERT_EQ(server.Command(), "AUTHINFO GENERIC MSN");
        server.Send(k.packageReply);
        if (k.tokenReply) {
            ASSERT_EQ(server.Command(), "AUTHINFO GENERIC " + B64("NEGOTIATE"));
            server.Send(k.tokenReply);
        }
        ASSERT_TRUE(JobEnded()) << k.statusLine;
        EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultFailure);
        EXPECT_EQ(c.GetFailureKind(), CPWNNTP::FailPermanent);
        EXPECT_EQ(SessionWindow::authFailed, 1) << k.statusLine;
        EXPECT_TRUE(log.Has(k.statusLine)) << k.statusLine;
        // Ends this row's connection on the server side before the next row has its own greeted.
        server.Close();
    }
}

TEST(MSNLogonObject, FieldLimitsAndMissingProvider)
{
    // This test has no fixture, so it resets the fake and installs the override itself.
    FakeProvider::Reset();
    g_SecurityInterfaceOverride = FakeProvider::Init;
    {
        CMSNLogon logon;
        EXPECT_EQ(logon.GetState(), CMSNLogon::Ready);
        // The limit is tried from both sides: 255 characters pass in all three fields at once,
        // then 256 are refused in each field by itself.
        std::string max(255, 'x'), over(256, 'x');
        EXPECT_TRUE(logon.AcquireCredentials("MSN", max.c_str(), max.c_str(), max.c_str()));
        EXPECT_EQ(FakeProvider::user, max);
        EXPECT_EQ(FakeProvider::domain, max);
        EXPECT_EQ(logon.GetState(), CMSNLogon::CredentialsHeld);
        // Even a refused call first drops the credentials held. The two refusals after it find
        // none, so the count of freed ones stays at 1.
        EXPECT_FALSE(logon.AcquireCredentials("MSN", over.c_str(), "p", ""));
        EXPECT_FALSE(logon.AcquireCredentials("MSN", "u", over.c_str(), ""));
        EXPECT_FALSE(logon.AcquireCredentials("MSN", "u", "p", over.c_str()));
        EXPECT_EQ(FakeProvider::credentialsFreed, 1);   // the held ones were dropped first
        EXPECT_FALSE(logon.AcquireCredentials("Kerberos", "u", "p", ""));
        // Needed again because the refused calls left no credentials to make a token from.
        ASSERT_TRUE(logon.AcquireCredentials("MSN", "u", "p", ""));
        std::string token;
        bool more = false;
        ASSERT_TRUE(logon.NextToken(token, more));
        EXPECT_TRUE(more);
        EXPECT_EQ(logon.GetState(), CMSNLogon::ContextContinuing);
    }
    // One set was freed by the refused call and one when the object went out of scope, which also
    // deleted its single context.
    EXPECT_EQ(FakeProvider::credentialsFreed, 2);
    EXPECT_EQ(FakeProvider::contextsDeleted, 1);

    // Base64 of the longest token this logon passes on: 684 characters and the NUL.
    unsigned char bytes[511];
    // Multiplying by 7 runs through all 256 byte values before repeating, as 7 is odd; i = 37
    // gives 259, stored as 3.
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    // 511 bytes are 170 groups of three and one byte over, so 171 groups of 4 characters = 684,
    // and 1 for the NUL.
    char text[685];
    EXPECT_EQ(CMSNLogon::Base64EncodeToken(bytes, sizeof bytes, text, sizeof text), 684u);
    unsigned char back[511];
    EXPECT_EQ(CMSNLogon::Base64DecodeToken(text, back, sizeof back), 511u);
    EXPECT_EQ(memcmp(bytes, back, sizeof bytes), 0);

    // Under Wine the real provider has no "MSN" package: the logon is refused, not faked.
    g_SecurityInterfaceOverride = nullptr;
    CMSNLogon real;
    // Either outcome passes, depending on the machine: a provider that loads but refuses the
    // package, or one that is not ready and leaves an error text.
    if (real.GetState() == CMSNLogon::Ready)
        EXPECT_FALSE(real.AcquireCredentials("MSN", "u", "p", ""));
    else
        EXPECT_NE(std::string(real.GetErrorText()), "");
}
