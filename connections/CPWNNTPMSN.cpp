// The MSN logon steps: AUTHINFO GENERIC MSN, then security tokens back and forth until the
// server accepts (2xx) or refuses.
#include "connections/CPWNNTP.h"

#include "foundation/Log.h"

#include <cstring>

namespace {

// These are the base64 characters with '=' as padding. MSNAuth5() scans with this test to find the
// end of a token, so a space, CR, LF or the closing NUL stops it.
bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/' || c == '=';
}

} // namespace

// Shared ending for refusals that are not to be retried as transient. Pass providerFailed only
// when m_MSNLogon itself failed, since its error text is then logged. The caller must return at
// once, because MetaReturn() has already ended the step.
void CPWNNTP::MSNRefused(const char* debugLine, const char* statusFormat, bool providerFailed)
{
    Debug(debugLine);
    if (providerFailed)
        ErrorLogPrintf("%T: [%d] MSN logon: %s\n", static_cast<int>(m_Socket), m_MSNLogon.GetErrorText());
    Status(statusFormat, m_ServerName.c_str());
    m_FailureKind = FailPermanent;
    SendSessionMessage(PW_SESSION_AUTHFAILED);
    MetaReturn(ResultFailure);
}

void CPWNNTP::MSNAuth3()
{
    SendCommand("AUTHINFO GENERIC MSN\r\n", StateMSNSent);
    MetaCall(cmdWaitForData, cmdMSNAuth4);
}

void CPWNNTP::MSNAuth4()
{
    // m_LastResult tells how the wait went, not what the server answered; a lost reply is
    // transient, unlike a refusal.
    if (m_LastResult != ResultSuccess) {
        Debug("%T: MSNAuth4(): Unable to select a package.\n");
        m_FailureKind = FailTransient;
        MetaReturn(ResultFailure);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdMSNAuth4);
        return;
    }
    SetState(StateIdle);
    // Only the first digit counts: "381" and "281" both let the logon go on, "500" ends it.
    if (line[0] != '3' && line[0] != '2') {
        MSNRefused("%T: MSNAuth4(): Package not supported. Failing.\n",
                   "MSN package rejected by server \"%s\"", false);
        return;
    }
    Debug("%T: MSNAuth4(): Acquiring credentials for user \"%s\".\n", m_UserName.c_str());
    if (!m_MSNLogon.AcquireCredentials("MSN", m_UserName.c_str(), m_Password.c_str(), "")) {
        MSNRefused("%T: MSNAuth4(): Unable to aquire credentials. Failing.\n",
                   "Unable to acquire credentials", true);
        return;
    }
    std::string token;
    bool more = false;
    // The token goes in empty, as there is no challenge yet, and comes back holding the text to
    // send.
    if (!m_MSNLogon.NextToken(token, more)) {
        MSNRefused("%T: MSNAuth4(): Error in InitializeSecurityContext. Failing.\n",
                   "Error in InitializeSecurityContext", true);
        return;
    }
    std::string command = "AUTHINFO GENERIC " + token + "\r\n";
    SendCommand(command.c_str(), StateMSNToken);
    MetaCall(cmdWaitForData, cmdMSNAuth5);
}

// Runs once for each server answer: a 3xx sends another token and comes back here, a 2xx ends in
// success, and other answers are refused.
void CPWNNTP::MSNAuth5()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: MSNAuth5(): No response received.\n");
        m_FailureKind = FailTransient;
        MetaReturn(ResultFailure);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdMSNAuth5);
        return;
    }
    SetState(StateIdle);
    if (line[0] == '3') {
        // From "381 QUJD\r\n" the digits and then the blank are skipped, and the scan stops at CR,
        // leaving "QUJD". A line without a token yields an empty string, which still goes to
        // NextToken().
        const char* p = line;
        while (*p >= '0' && *p <= '9')
            ++p;
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* end = p;
        while (IsTokenChar(*end))
            ++end;
        std::string token(p, end);
        Debug("%T: Extracted token: %s\n", token.c_str());
        bool more = false;
        if (!m_MSNLogon.NextToken(token, more)) {
            MSNRefused("%T: MSNAuth5(): Error in InitializeSecurityContext. Failing.\n",
                       "Error in InitializeSecurityContext", true);
            return;
        }
        std::string command = "AUTHINFO GENERIC " + token + "\r\n";
        SendCommand(command.c_str(), StateMSNToken);
        MetaCall(cmdWaitForData, cmdMSNAuth5);
        return;
    }
    if (line[0] == '2') {
        Debug("%T: MSNAuth5(): Password ok.  Returning Success.\n");
        m_FailureKind = FailNone;
        MetaReturn(ResultSuccess);
        return;
    }
    MSNRefused("%T: MSNAuth5(): Server rejected token.\n", "Server rejected token.", false);
}
