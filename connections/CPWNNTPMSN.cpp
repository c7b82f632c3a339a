// The MSN logon steps: AUTHINFO GENERIC MSN, then security tokens back and forth until the
// server accepts (2xx) or refuses.
#include "connections/CPWNNTP.h"

#include "foundation/Log.h"

#include <cstring>

namespace {

bool IsTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/' || c == '=';
}

} // namespace

void CPWNNTP::MSNAuth3()
{
    SendCommand("AUTHINFO GENERIC MSN\r\n", StateMSNSent);
    MetaCall(cmdWaitForData, cmdMSNAuth4);
}

void CPWNNTP::MSNAuth4()
{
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
    if (line[0] != '3' && line[0] != '2') {
        Debug("%T: MSNAuth4(): Package not supported. Failing.\n");
        Status("MSN package rejected by server \"%s\"", m_ServerName.c_str());
        m_FailureKind = FailPermanent;
        SendSessionMessage(PW_SESSION_AUTHFAILED);
        MetaReturn(ResultFailure);
        return;
    }
    Debug("%T: MSNAuth4(): Acquiring credentials for user \"%s\".\n", m_UserName.c_str());
    if (!m_MSNLogon.AcquireCredentials("MSN", m_UserName.c_str(), m_Password.c_str(), "")) {
        Debug("%T: MSNAuth4(): Unable to aquire credentials. Failing.\n");
        ErrorLogPrintf("%T: MSNAuth4(): %s\n", m_MSNLogon.GetErrorText());
        Status("Unable to acquire credentials");
        m_FailureKind = FailPermanent;
        SendSessionMessage(PW_SESSION_AUTHFAILED);
        MetaReturn(ResultFailure);
        return;
    }
    std::string token;
    bool more = false;
    if (!m_MSNLogon.NextToken(token, more)) {
        Debug("%T: MSNAuth4(): Error in InitializeSecurityContext. Failing.\n");
        ErrorLogPrintf("%T: MSNAuth4(): %s\n", m_MSNLogon.GetErrorText());
        Status("Error in InitializeSecurityContext");
        m_FailureKind = FailPermanent;
        SendSessionMessage(PW_SESSION_AUTHFAILED);
        MetaReturn(ResultFailure);
        return;
    }
    std::string command = "AUTHINFO GENERIC " + token + "\r\n";
    SendCommand(command.c_str(), StateMSNToken);
    MetaCall(cmdWaitForData, cmdMSNAuth5);
}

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
            Debug("%T: MSNAuth5(): Error in InitializeSecurityContext. Failing.\n");
            ErrorLogPrintf("%T: MSNAuth5(): %s\n", m_MSNLogon.GetErrorText());
            Status("Error in InitializeSecurityContext");
            m_FailureKind = FailPermanent;
            SendSessionMessage(PW_SESSION_AUTHFAILED);
            MetaReturn(ResultFailure);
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
    Debug("%T: MSNAuth5(): Server rejected token.\n");
    Status("Server rejected token.");
    m_FailureKind = FailPermanent;
    SendSessionMessage(PW_SESSION_AUTHFAILED);
    MetaReturn(ResultFailure);
}
