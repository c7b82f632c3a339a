// The posting job: POST, the composed article after "340", and the server's verdict.
#include "connections/CPWNNTP.h"

#include "foundation/Log.h"
#include "foundation/settings/PasswordStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Null becomes an empty name. Lower-casing gives the per-server lookups one spelling, and the
// unsigned char parameter matters because tolower is undefined for negative values.
void CPWNNTP::SetServerHost(const char* name)
{
    m_ServerName = name ? name : "";
    std::transform(m_ServerName.begin(), m_ServerName.end(), m_ServerName.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
}

// Returns true once the job is handed to StartJob. The server's verdict comes later, through the
// steps below, so true does not mean the article was posted.
bool CPWNNTP::Post(const OutgoingArticle& outgoing, NNTPJobCallback callback, uintptr_t value1,
                   uintptr_t value2)
{
    int sock = static_cast<int>(m_Socket);
    if (!g_NNTPServerLookup) {
        Debug("%T: [%d] Post(): g_pw is 0.  Failing.\n", sock);
        ErrorLogPrintf("%T: [%d] Post(): g_pw is 0.  Failing.\n", sock);
        return false;
    }
    Debug("%T: [%d] Post(): Starting job.\n", sock);
    // Stored before StartJob, since Post3 composes the text from this member and may do so again
    // after a retry.
    m_PostArticle = outgoing.article;
    m_PostAccepted = false;
    SetServerHost(outgoing.server.c_str());
    int port = g_NNTPServerLookup->GetServerInt(m_ServerName.c_str(), "news_port", 119);
    std::string user = g_NNTPServerLookup->GetServerString(m_ServerName.c_str(), "username", "");
    std::string stored = g_NNTPServerLookup->GetServerString(m_ServerName.c_str(), "NNTPp", "");
    std::string password = UnprotectPassword(stored.c_str());
    // A separate copy keeps the host pointer good even if m_ServerName is assigned again during
    // StartJob.
    std::string host = m_ServerName;
    StartJob(JobPost, cmdPost1, host.c_str(), port, user.c_str(), password.c_str(), nullptr,
             callback, value1, value2);
    // SecureZeroMemory is not optimised away as a plain memset on a dying buffer may be. With an
    // empty password the size is 0 and nothing is written.
    SecureZeroMemory(&password[0], password.size());
    return true;
}

void CPWNNTP::Post1()
{
    // Start and restart point of the job: the retries below come back here, so POST goes out only
    // after the idle step has reported success to Post2.
    MetaCall(cmdGetToIdle, cmdPost2);
}

void CPWNNTP::Post2()
{
    int sock = static_cast<int>(m_Socket);
    if (m_LastResult != ResultSuccess) {
        Debug("%T: [%d] Post2(): Failed to set mode reader.\n", sock);
        MetaReturn(ResultFailure);
        return;
    }
    SendCommand("POST\r\n", StatePostSent);
    m_Progress.Reset();
    ResetSpeed();
    MetaCall(cmdWaitForData, cmdPost3);
}

void CPWNNTP::Post3()
{
    int sock = static_cast<int>(m_Socket);
    if (m_LastResult != ResultSuccess) {
        // A reply that turns up late on this connection could be taken for the answer to the next
        // command, so the retry starts with the socket closed.
        CloseSocket();
        Debug("%T: [%d] Post3(): Failed to receive POST response. Retrying.\n", sock);
        MetaCall(cmdDelay, cmdPost1);
        return;
    }
    const char* line = ReadLine();
    // No line to read yet, so the same step is entered again when more data arrives.
    if (!line) {
        MetaCall(cmdWaitForData, cmdPost3);
        return;
    }
    if (strncmp(line, "480", 3) == 0) {
        MetaCall(cmdAuthenticate1, cmdPostAuth);
        return;
    }
    // These refusals are retried after the delay with the socket left open, unlike a lost reply.
    if (strncmp(line, "499", 3) == 0 || strncmp(line, "403", 3) == 0) {
        Status("%s", line);
        ErrorLogPrintf("%T: [%d] Post3(): %s\n", sock, line);
        MetaCall(cmdDelay, cmdPost1);
        return;
    }
    if (strncmp(line, "502 ", 4) == 0) {
        Status("%s", line);
        ErrorLogPrintf("%T: [%d] Post3(): %s\n", sock, line);
        CloseSocket();
        Status("Server returned error 502.  The service is unavailable.");
        ErrorLogPrintf("%T: [%d] Post3(): Error 502. Post stopped!  The service is unavailable.\n", sock);
        // A 502 ends the job instead of retrying it, and m_Refused is set before the return.
        m_Refused = 1;
        MetaReturn(ResultFailure);
        return;
    }
    if (strncmp(line, "340 ", 4) == 0) {
        SetState(StatePostText);
        std::string text = m_PostArticle.Compose();
        if (!QueueSend(text.c_str())) {
            // The error code is read before CloseSocket, whose own socket calls could replace it.
            ErrorLogPrintf("%T: [%d] Post3(): Send error #%W\n", sock, WSAGetLastError());
            CloseSocket();
            MetaReturn(ResultFailure);
            return;
        }
        MetaCall(cmdWaitForData, cmdPost4);
        return;
    }
    // A reply that starts with a digit is still a status line, so "440 posting not allowed" fails
    // the job but keeps the connection idle. Anything else means the two sides no longer agree on
    // the position in the dialogue.
    bool digit = line[0] >= '0' && line[0] <= '9';
    if (!digit)
        ErrorLogPrintf("%T: [%d] Post3(): Note: Out of Synch!!!\n", sock);
    Status("%s", line);
    ErrorLogPrintf("%T: [%d] Post3(): %s\n", sock, line);
    if (!digit) {
        CloseSocket();
    } else {
        SetState(StateIdle);
    }
    MetaReturn(ResultFailure);
}

void CPWNNTP::Post4()
{
    int sock = static_cast<int>(m_Socket);
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        Debug("%T: [%d] Post4(): Failed to receive POST response. Retrying.\n", sock);
        MetaCall(cmdDelay, cmdPost1);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdPost4);
        return;
    }
    // Either verdict completes the exchange, so the connection is idle again before the code is
    // examined.
    SetState(StateIdle);
    Debug("%T: [%d] Post4(): Response: %s\n", sock, line);
    // Only "240" means the server took the article; anything else (441 and the like) must
    // not let the post be filed as sent.
    if (strncmp(line, "240", 3) == 0) {
        m_FailureKind = FailNone;
        m_PostAccepted = true;
        MetaReturn(ResultSuccess);
        return;
    }
    Status("%s", line);
    ErrorLogPrintf("%T: [%d] Post4(): %s\n", sock, line);
    // A reply such as 441 is a decision on the article, so it is marked permanent, whereas a lost
    // reply is retried.
    m_FailureKind = FailPermanent;
    MetaReturn(ResultFailure);
}

void CPWNNTP::PostAuth()
{
    if (m_LastResult != ResultSuccess && m_FailureKind != FailTransient)
        Debug("%T: [%d] PostAuth(): Returning failure\n", static_cast<int>(m_Socket));
    // The 480 came in place of permission to send, so the step passed on is cmdPost1 and POST has
    // to be issued afresh.
    AuthRule(cmdPost1);
}
