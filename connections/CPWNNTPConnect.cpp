// The steps every job runs before its own commands: reach the idle state on the job's
// server (connect, TLS, greeting, MODE READER), log on when the server asks, select the
// job's newsgroup; and the socket's connect and close notifications.
#include "connections/CPWNNTP.h"

#include "connections/CommandArgument.h"
#include "connections/OpenSSLLoader.h"
#include "foundation/Log.h"
#include "foundation/SystemUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// A plain range test is defined for negative char values as well, which isdigit from cctype is
// not; bytes above 127 in a server line can be negative.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips blanks, then reads one decimal number; the position moves past it.
ArticleNumber ReadNumber(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    // Text with no digits at the position gives 0 and leaves the position where it is, so the
    // reads that follow on the same text give 0 as well.
    uint64_t value = 0;
    while (IsDigit(*p))
        value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    return ArticleNumber(value);
}

} // namespace

// The default is also what comes back while no lookup is published, so a caller can't tell a
// setting that is absent from a table that is absent. Connect3 tests for the table itself before
// it trusts the TLS setting.
int CPWNNTP::ServerInt(const char* key, int def) const
{
    if (!g_NNTPServerLookup)
        return def;
    return g_NNTPServerLookup->GetServerInt(m_ServerName.c_str(), key, def);
}

// --- reaching the idle state ------------------------------------------------------------

void CPWNNTP::GetToIdle()
{
    // Being idle is not enough: the connection must also belong to the server this job names. An
    // idle connection to another server falls through to the reset below.
    if (m_State == StateIdle && m_ConnectedServer == m_ServerName) {
        Debug("%T: GetToIdle(): Already in idle state. Returning success.\n");
        MetaReturn(ResultSuccess);
        return;
    }
    // In any other state an exchange may be half done, and its late reply could be read as the
    // answer to the next command. The connection is dropped instead of resumed. Disconnect leaves
    // m_State alone, so the state is set separately.
    if (m_State != StateClosed) {
        Debug("%T: GetToIdle(): In state (%d). Must reset connection to get to idle state.\n", m_State);
        Disconnect(true, CloseShutdownSend);
        SetState(StateClosed);
    }
    MetaCall(cmdConnect1, cmdGetToIdle2);
}

// Only ResultFailure leads to a delay and a new round through GetToIdle; any other result is
// passed on as success. There is no limit on the rounds here.
void CPWNNTP::GetToIdle2()
{
    if (m_LastResult != ResultFailure)
        MetaReturn(ResultSuccess);
    else
        MetaCall(cmdDelay, cmdGetToIdle);
}

void CPWNNTP::Connect1()
{
    // CloseSocket clears m_ConnectedServer, so this branch is also taken when nothing is
    // connected. That does no harm, because without a socket CloseSocket only resets the
    // per-connection fields.
    if (m_ConnectedServer != m_ServerName) {
        CloseSocket();
        SetState(StateClosed);
    }
    // This relies on the order of the state values: whatever sorts below StateIdle counts as not
    // yet greeted and is dialled from the start. A new state has to be placed in the enumeration
    // with this comparison in mind.
    if (m_State < StateIdle) {
        SetState(StateConnecting);
        MetaCall(cmdDial, cmdConnect2);
        return;
    }
    Debug("%T: [%d] Connect1: Already connected and greeted. Returning Success.\n",
          static_cast<int>(m_Socket));
    MetaReturn(ResultSuccess);
}

// A failed dial is not reported to the caller. The step waits and starts again at Connect1, which
// checks the server name and state afresh.
void CPWNNTP::Connect2()
{
    if (m_LastResult == ResultSuccess) {
        MetaCall(cmdConnect3, cmdConnect4);
        return;
    }
    SetState(StateClosed);
    Status("Dial-up failed. Attempting to dial again.");
    MetaCall(cmdDelay, cmdConnect1);
}

// Opens the socket and starts the connect. When the connect is under way the step returns without
// a MetaReturn, and OnConnect supplies the result that Connect4 then examines. Failures found here
// call MetaReturn themselves, except for an unknown server, which ends the job.
void CPWNNTP::Connect3()
{
    // Input, wait and certificate flags left by an earlier attempt are cleared first. Connect5
    // ends the job for good when m_CertificateRefused is set, so a stale value would turn an
    // ordinary time-out into a permanent failure.
    ResetIncoming();
    m_WaitingForData = 0;
    m_LineLength = 0;
    m_CertificateRefused = 0;
    if (HasSocket())
        Disconnect(true, CloseShutdownSend);

    // A server the engine's list does not have is not connected to at all: its
    // "RequiresSSL" would read as the default 0 and a server that requires TLS would be
    // spoken to in clear. Without a published list (no engine) no server is known. The job
    // ends; retrying finds the same list.
    if (!g_NNTPServerLookup || !g_NNTPServerLookup->IsKnownServer(m_ServerName.c_str())) {
        Status("Server \"%s\" is not in the server list. Not connecting.", m_ServerName.c_str());
        ErrorLogPrintf("%T: Connect3: Server \"%s\" is not in the server list. Not connecting.\n",
                       m_ServerName.c_str());
        SetState(StateClosed);
        EndJobPermanently();
        return;
    }
    bool tls = false;
    if (g_NNTPServerLookup && ServerInt("RequiresSSL", 0) != 0) {
        // Unlike an unknown server, a failed library load counts as temporary: the failure goes to
        // Connect4, which delays and tries again.
        if (LoadSSLLibraries()) {
            tls = true;
            if (g_LogOn || g_ILogOn)
                DebugLog("%T Connect3: Successfully initialized SSL.\n");
        } else {
            // A server that requires TLS is never reached in clear.
            if (g_LogOn || g_ILogOn)
                DebugLog("%T Connect3: Failed to initialize SSL.\n");
            Debug("%T: Connect3: Connection attempt has failed.  Retrying.\n");
            SetState(StateClosed);
            MetaReturn(ResultFailure);
            return;
        }
    }
    SetTLS(tls);
    bool created = Create(0, SOCK_STREAM, AllEvents);
    // From here on, created means that the socket exists and has its context. If SetContext fails,
    // the connect and both error branches are skipped, and the common exit closes the socket and
    // reports failure.
    if (created && !SetContext(g_SSLContext))
        created = false;
    SetStateText("Connecting");

    // The job's own port wins, then the server's "news_port", then the default for the chosen
    // transport; zero and negative values count as unset. With a job port of 0 and a "news_port"
    // of 8119 the result is 8119; with both 0 it is DefaultNewsPort(tls), which is why TLS is
    // decided first.
    int port = m_JobPort;
    if (port <= 0) {
        port = ServerInt("news_port", 0);
        if (port <= 0)
            port = DefaultNewsPort(tls);
    }
    // The state must be StateConnecting by the time the notification arrives, since OnConnect
    // ignores it in any other state and the job would then get no result.
    if (created && Connect(m_ServerName.c_str(), port)) {
        SetState(StateConnecting);
        Debug("%T: Connect3: Attempting to connect to server %s port %d. sec(%d)\n",
              m_ServerName.c_str(), port, tls ? 1 : 0);
        return;
    }
    // Read straight after the failed call, before logging or closing can run another Winsock call
    // that replaces the value.
    const int error = WSAGetLastError();
    // For a non-blocking socket this error means the connect is in progress, not that it failed,
    // so the socket is kept and OnConnect is awaited.
    if (created && error == WSAEWOULDBLOCK) {
        Debug("%T: Connect3: Attempt to connect when already connecting to server.\n");
        SetState(StateConnecting);
        return;
    }
    // A connect that fails at once (an unreachable dotted address) is reported here and
    // only here: Connect makes no OnConnect call for it.
    if (created && error != 0) {
        Status("Connection failed with error %W.", error);
        if (error == WSAECONNREFUSED)
            Status("Make sure the server address and port are correct. Check the group list as well as settings.");
    }
    Debug("%T: Connect3: Connection attempt has failed.  Retrying.\n");
    CloseSocket();
    SetState(StateClosed);
    MetaReturn(ResultFailure);
}

// Second half of Connect3: whichever way the connect ends, the MetaReturn here hands the result to
// Connect4.
void CPWNNTP::OnConnect(int error)
{
    m_IsReadyToSend = 0;
    if (m_State != StateConnecting) {
        Debug("%T: CPWNNTP::OnConnect(): Connect notification received unexpectedly.  Ignoring.\n");
        return;
    }
    // Data and counters of the previous connection must not carry over to this one. The greeting
    // matters too, because Authenticate1 searches it to decide whether its limit on repeated
    // passwords applies.
    WipePendingSend();
    m_IdleCloseTicks = 0;
    m_LastCommandTime = 0;
    m_LastCommandLength = 0;
    m_Greeting.clear();
    SSLSocket::OnConnect(error);
    if (error != 0) {
        SetState(StateClosed);
        Debug("%T: OnConnect(%d): Error #%W. Failing.\n", static_cast<int>(m_Socket), error);
        Status("Connection failed with error %W.", error);
        if (error == WSAECONNREFUSED)
            Status("Make sure the server address and port are correct. Check the group list as well as settings.");
        if (GetHangUpOnError()) {
            Status("Hanging up after failure to connect.");
            Debug("%T: OnConnect(): Hanging up after failure to connect.\n");
            CloseAndHangUp();
        } else {
            CloseSocket();
        }
        MetaReturn(ResultFailure);
        return;
    }
    m_MoreData = 0;
    // Recorded only after a successful connect. GetToIdle and Connect1 compare it with the job's
    // server to decide whether the connection can be reused.
    m_ConnectedServer = m_ServerName;
    Debug("%T: OnConnect(%d): Connected to server.\n", static_cast<int>(m_Socket));
    if (m_StatusLog) {
        sockaddr_in peer = {};
        int len = sizeof(peer);
        const char* address = "?.?.?.?";
        if (getpeername(m_Socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
            address = inet_ntoa(peer.sin_addr);
        Status("Connected to %s (%s).", m_ServerName.c_str(), address ? address : "?.?.?.?");
    }
    if (g_WebVersionCheck)
        g_WebVersionCheck(g_hMainWnd, WM_USER + 9, FALSE);
    MetaReturn(ResultSuccess);
}

void CPWNNTP::Connect4()
{
    if (m_LastResult != ResultSuccess) {
        SetState(StateClosed);
        Status("Failed to connect to server \"%s\" port %d.  Will retry.", m_ServerName.c_str(), m_JobPort);
        Debug("%T: Connect4(%d): Connection attempt failed.\n", static_cast<int>(m_Socket));
        MetaCall(cmdDelay, cmdConnect1);
        return;
    }
    SetStateText("Connected");
    SetState(StateGreeting);
    Debug("%T: Connect4(%d): Connected to server.  Waiting for greeting.\n", static_cast<int>(m_Socket));
    // An NNTP server speaks first, so nothing is sent until its greeting has been read.
    MetaCall(cmdWaitForData, cmdConnect5);
}

void CPWNNTP::Connect5()
{
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        if (m_CertificateRefused) {
            // The same certificate would be refused at every attempt: the job ends, with
            // the reason already in the status log.
            Status("The server's certificate was refused. Not connecting again.");
            Debug("%T: Connect5: Certificate refused. Ending the job.\n");
            EndJobPermanently();
            return;
        }
        Debug("%T: Connect5: WaitForLine failed.  Retrying connect.\n");
        MetaCall(cmdDelay, cmdConnect1);
        return;
    }
    const char* line = ReadLine();
    // Data has arrived but does not yet make a complete line. The step waits for more and is then
    // entered again from the top; the other reply steps handle a partial line in the same way.
    if (!line) {
        MetaCall(cmdWaitForData, cmdConnect5);
        return;
    }
    // The greeting came through TLS, so the handshake is over and the certificate can be examined.
    // A report that is not ok closes the connection before any command or password is sent; the
    // refusal flag then decides between ending the job and trying again.
    if (IsTLS()) {
        CertificateReport report = ReportCertificate();
        for (const std::string& s : report.status)
            Status("%s", s.c_str());
        LogCertificateWarnings(report);
        if (!report.ok) {
            CloseSocket();
            if (m_CertificateRefused) {
                EndJobPermanently();
                return;
            }
            MetaCall(cmdDelay, cmdConnect1);
            return;
        }
    }
    SetStateText("Greeting");
    Debug("%T: [%d] Response: %s\n", static_cast<int>(m_Socket), line);
    m_Greeting = line;
    Status("%s", line);
    // A first digit of 2, as in "200" or "201", accepts the client. Anything else, such as "400"
    // or "502", is treated as a rejection and closes the socket.
    if (line[0] != '2') {
        Debug("%T: Connect5(%d): %s.\n", static_cast<int>(m_Socket), line);
        Debug("%T: Connect5(%d): Invalid greeting or error.\n", static_cast<int>(m_Socket));
        Status("Will retry after %d second delay.", static_cast<int>(GetRejectDelay()));
        CloseSocket();
        if (GetHangUpOnError()) {
            Status("Hanging up after server returned a greeting error.");
            Debug("%T: Connect5: Hanging up after server returned a greeting error.\n");
            CloseAndHangUp();
        }
        Status("Delaying before retry.");
        Debug("%T: Delaying before retry.\n");
        // An article job under dynamic adjustment does not wait and reconnect here. It is marked
        // refused, the session is told through PW_SESSION_DYNMAXDOWN, and control passes to
        // cmdCallback.
        if (m_JobType == JobArticle && gSwitches.dynAdjust) {
            m_Refused = 1;
            SendSessionMessage(PW_SESSION_DYNMAXDOWN);
            MetaCmd(cmdCallback);
            return;
        }
        MetaCall(cmdRejectDelay57, cmdConnect1);
        return;
    }
    // Must come before MODE READER is started: ModeReader1 goes through GetToIdle, which returns
    // at once only in the idle state. In StateGreeting it would drop this new connection and
    // connect again.
    SetState(StateIdle);
    Debug("%T: Connect5: Successfully received server greeting.  Now Idle.\n");
    if (gSwitches.dynAdjust)
        SendSessionMessage(PW_SESSION_DYNMAXUP);
    if (StrStrNoCase(m_Greeting.c_str(), "Earthlink")) {
        Debug("%T: EarthLink detected.  Skipping MODE READER command.\n");
        MetaReturn(ResultSuccess);
        return;
    }
    MetaCmd(cmdModeReader1);
}

void CPWNNTP::ConnectAuth()
{
    AuthRule(cmdConnect1);
}

void CPWNNTP::OnTLSFailure(const std::string& reason, bool certificateRefused)
{
    // At once, not after a time-out: the user sees why the server is not reached.
    Status("%s", reason.c_str());
    Debug("%T: [%d] %s\n", static_cast<int>(m_Socket), reason.c_str());
    // The flag is only ever raised here. Connect5 reads it when its wait fails, and Connect3
    // clears it for the next attempt.
    if (certificateRefused)
        m_CertificateRefused = 1;
}

void CPWNNTP::OnClose(int error)
{
    Debug("%T: [%d] ONCLOSE_SOCKET_: \n", static_cast<int>(m_Socket));
    // In these two states the notification is only logged: no state is changed and no socket is
    // closed from here.
    if (m_State == StateClosed || m_State == StateConnecting) {
        ErrorLogPrintf("CPWNNTP::OnClose(): Close notification received before greeting.\n");
        return;
    }
    SetState(StateClosed);
    m_WaitStart = 0;   // an armed wait times out at the next tick
    // The count of unread bytes and the socket number are taken before Disconnect, after which the
    // socket can no longer be asked.
    u_long pending = 0;
    IOCtl(FIONREAD, &pending);
    int sock = static_cast<int>(m_Socket);
    int count = static_cast<int>(pending);
    if (error != 0) {
        Status("%T: [%d] Server closed connection. %d bytes available.  Error: #%W.", sock, count, error);
        ErrorLogPrintf("%T: Server closed connection. %d bytes available. Error #%W.\n", count, error);
    } else {
        Status("%T: [%d] Server closed connection. %d bytes available.  No error.", sock, count);
        ErrorLogPrintf("%T: Server closed connection. %d bytes available. No error.\n", count);
    }
    Disconnect(false, 0);
}

void CPWNNTP::CloseSocket()
{
    if (HasSocket()) {
        Debug("%T: Closing socket.\n");
        SetStateText("Closing");
        // The state still describes the interrupted exchange at this point, so it has to be tested
        // before the reset further down. A close from StateGroupSent shuts down the sending side
        // first; a close from StateIdle does not.
        Disconnect(true, m_State != StateIdle ? CloseShutdownSend : 0);
        ResetSpeed();
        UpdateSpeedDisplay();
        Debug("%T: Finished closing socket.\n");
    }
    ResetSpeed();
    UpdateSpeedDisplay();
    // These resets run even when there was no socket. Clearing the server name prevents reuse, the
    // invalid group forces a new GROUP command, and a zero password count lets the next connection
    // log on again.
    m_Progress.Reset();
    m_LastCommandTime = 0;
    m_LastCommandLength = 0;
    m_PasswordsSent = 0;
    m_SelectedGroup = kInvalidGroup;
    m_ConnectedServer.clear();
    m_ReadPos = m_EndPos = m_Incoming;
    SetState(StateClosed);
    m_DelayActive = 0;
    m_WaitingForData = 0;
    m_LineLength = 0;
}

// The order matters: QUIT can only go out while the sending side is open, then that side is shut
// down, then the socket is closed. No reply to QUIT is awaited. The state, server name and
// selected group are left for the caller to update.
void CPWNNTP::Disconnect(bool sendQuit, int flags)
{
    if (sendQuit && HasSocket())
        SSLSocket::Send("QUIT\r\n", 6);
    if ((flags & CloseShutdownSend) && HasSocket())
        ShutDown(SD_SEND);
    BaseSocket::Close("", 0);
    DeleteConnector();
    WipePendingSend();
}

// --- MODE READER ------------------------------------------------------------------------

void CPWNNTP::ModeReader1()
{
    Debug("%T: ModeReader1(): Entered.\n");
    MetaCall(cmdGetToIdle, cmdModeReader2);
}

void CPWNNTP::ModeReader2()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: ModeReader2: Failed to Idle. Retrying.\n");
        MetaCall(cmdDelay, cmdModeReader1);
        return;
    }
    Debug("%T: ModeReader2(): Sending %s\n", "MODE READER");
    SendCommand("MODE READER\r\n", StateModeReaderSent);
    MetaCall(cmdWaitForData, cmdModeReader3);
}

void CPWNNTP::ModeReader3()
{
    if (m_LastResult != ResultSuccess) {
        m_SelectedGroup = kInvalidGroup;
        CloseSocket();
        Debug("%T: ModeReader3(): No response for MODE READER.. Retrying.\n");
        MetaCall(cmdDelay, cmdModeReader1);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdModeReader3);
        return;
    }
    if (line[0] == '2') {
        SetState(StateIdle);
        // A server marked "ForceAuth" gets the logon right away instead of after a 480.
        if (m_PasswordsSent == 0 && !m_UserName.empty() && ServerInt("ForceAuth", 0) != 0) {
            Debug("%T: ModeReader3(): ForceAuth is set. Sending name and password.\n");
            MetaCall(cmdAuthenticate1, cmdModeReaderAuth);
            return;
        }
        MetaReturn(ResultSuccess);
        return;
    }
    // A numbered refusal such as "500" only means the server does not offer the command, so the
    // connection goes on as idle. "480" is the exception, since it asks for a logon first.
    if (IsDigit(line[0])) {
        Status("%s", line);
        Debug("%T: ModeReader3(): Server returned an error.  Continuing anyway.\n");
        SetState(StateIdle);
        if (strncmp(line, "480", 3) == 0)
            MetaCall(cmdAuthenticate1, cmdModeReaderAuth);
        else
            MetaReturn(ResultSuccess);
        return;
    }
    // A line that does not start with a digit is no NNTP status reply, so replies and commands no
    // longer match up. Closing discards the rest of the stream.
    ErrorLogPrintf("ModeReader3(): Note: Out of Synch!!!\n");
    CloseSocket();
    MetaReturn(ResultFailure);
}

void CPWNNTP::ModeReader4()
{
    m_Refused = 1;
    MetaReturn(ResultFailure);
}

// Turns the cause that the logon steps left in m_FailureKind into a course of action: a transient
// failure repeats MODE READER after a delay, a permanent one ends the job, and the remaining case
// uses the same delay as a rejected greeting.
void CPWNNTP::ModeReaderAuth()
{
    if (m_LastResult == ResultSuccess) {
        MetaReturn(ResultSuccess);
    } else if (m_FailureKind == FailTransient) {
        MetaCall(cmdDelay, cmdModeReader1);
    } else if (m_FailureKind == FailPermanent) {
        // The server refused the name or password: asking again after a delay would only
        // repeat that, forever. The job ends as an authorization failure, as it does when
        // the logon was asked for at GROUP.
        Debug("%T: ModeReaderAuth(): Logon refused. Ending the job.\n");
        EndJobPermanently();
    } else {
        MetaCall(cmdRejectDelay57, cmdConnect1);
    }
}

// --- group selection --------------------------------------------------------------------

void CPWNNTP::SelectGroup1()
{
    if (m_Newsgroup == m_SelectedGroup) {
        Debug("%T: SelectGroup1(): Group already selected. Returning\n");
        MetaReturn(ResultSuccess);
        return;
    }
    MetaCall(cmdGetToIdle, cmdSelectGroup2);
}

// Skips the test for an already selected group, so GROUP is sent again and the article count and
// range are refreshed.
void CPWNNTP::ForceSelectGroup1()
{
    MetaCall(cmdGetToIdle, cmdSelectGroup2);
}

void CPWNNTP::SelectGroup2()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: SelectGroup2: Failed to Idle. Retrying.\n");
        MetaCall(cmdDelay, cmdSelectGroup1);
        return;
    }
    // This check and the next fail before anything is sent, so the connection stays idle and
    // usable for other commands.
    if (m_Newsgroup.size() >= MaxArgLength) {
        ErrorLogPrintf("CPWNNTP::SelectGroup2(): Newsgroup name is too long.\n");
        MetaReturn(ResultFailure);
        return;
    }
    // Group names come from group lists and NZB files: one that could end the command
    // line or add a second command is never sent.
    if (!IsSafeCommandArgument(m_Newsgroup, false)) {
        ErrorLogPrintf("%T: CPWNNTP::SelectGroup2(): Newsgroup name \"%s\" is not a valid command argument. Failing.\n",
                       m_Newsgroup.c_str());
        MetaReturn(ResultFailure);
        return;
    }
    SetStateText("Group");
    std::string command = "GROUP " + m_Newsgroup + "\r\n";
    SendCommand(command.c_str(), StateGroupSent);
    MetaCall(cmdWaitForData, cmdSelectGroup3);
}

void CPWNNTP::SelectGroup3()
{
    if (m_LastResult != ResultSuccess) {
        m_SelectedGroup = kInvalidGroup;
        CloseSocket();
        Debug("%T: SelectGroup3(): No response received after GROUP command. Retrying.\n");
        MetaCall(cmdDelay, cmdSelectGroup1);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdSelectGroup3);
        return;
    }
    if (strncmp(line, "480", 3) == 0) {
        m_SelectedGroup = kInvalidGroup;
        Debug("%T: Authorization required... Sending name and password.\n");
        MetaCall(cmdAuthenticate1, cmdSelectGroupAuth);
        return;
    }
    if (line[0] == '2') {
        // Steps over the status code, then takes three numbers in the order the server sends them.
        // "211 50 101 150 alt.test" gives a count of 50, a first article of 101 and a last of 150.
        // Each call moves the position on, so the three reads can't be reordered.
        const char* p = line;
        while (IsDigit(*p))
            ++p;
        m_GroupCount = ReadNumber(p);
        m_GroupFirst = ReadNumber(p);
        m_GroupLast = ReadNumber(p);
        m_SelectedGroup = m_Newsgroup;
        SetState(StateIdle);
        MetaReturn(ResultSuccess);
        return;
    }
    // After a numbered error such as "411" the connection is still in step and stays open. The
    // group is marked invalid, so the next selection sends GROUP instead of trusting the old
    // value.
    m_SelectedGroup = kInvalidGroup;
    if (IsDigit(line[0])) {
        Status("%s", line);
        Debug("%T: SelectGroup3(): Server returned an error.  Failing.\n");
        SetState(StateIdle);
        MetaReturn(ResultFailure);
        return;
    }
    ErrorLogPrintf("Group3(): Note: Out of Synch!!!\n");
    DebugLog("%T: Group3(): Note: Out of Synch!!!\nGroup3(): Closing Socket\n");
    CloseSocket();
    DebugLog("%T: Group3(): CloseSocket() returned.\n");
    MetaReturn(ResultFailure);
}

void CPWNNTP::SelectGroupAuth()
{
    AuthRule(cmdSelectGroup1);
}

// --- logon ------------------------------------------------------------------------------

void CPWNNTP::Authenticate1()
{
    int sock = static_cast<int>(m_Socket);
    // The count covers the current connection. At 0 the logon simply proceeds, at 1 it warns and
    // tries once more, and at 2 it closes the socket and fails, which stops an endless exchange
    // with a server that keeps answering 480. A greeting containing "gigane" lifts the limit.
    if (m_PasswordsSent > 0 && !StrStrNoCase(m_Greeting.c_str(), "gigane")) {
        if (m_PasswordsSent >= 2) {
            ErrorLogPrintf("%T: [%d] CPWNNTP::Authenticate1(): Password already sent.  Failing.\n", sock);
            Status("ERROR: Password already sent.  Not sending again.");
            CloseSocket();
            MetaReturn(ResultFailure);
            return;
        }
        ErrorLogPrintf("%T: [%d] CPWNNTP::Authenticate1(): Password already sent.  Continuing.\n", sock);
        Status("ERROR: Password already sent.  Continuing.");
    }
    if (GetSPA()) {
        MetaCmd(cmdMSNAuth1);
        return;
    }
    if (m_UserName.size() >= MaxArgLength) {
        ErrorLogPrintf("CPWNNTP::Authenticate1(): Username is too long.\n");
        MetaReturn(ResultFailure);
        return;
    }
    std::string command = "AUTHINFO USER " + m_UserName + "\r\n";
    SendCommand(command.c_str(), StateUserSent);
    MetaCall(cmdWaitForData, cmdAuthenticate2);
}

void CPWNNTP::Authenticate2()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: Authenticate2(): User authorization failed. Failing.\n");
        m_FailureKind = FailTransient;
        MetaReturn(ResultFailure);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdAuthenticate2);
        return;
    }
    SetState(StateIdle);
    // "381" asks for the password, but a 2xx reply to the user name leads to the password being
    // sent as well.
    if (line[0] == '2' || line[0] == '3') {
        Debug("%T: Authenticate2(): User name accepted so far.  Sending password.\n");
        if (m_Password.size() >= MaxArgLength) {
            ErrorLogPrintf("CPWNNTP::Authenticate2(): Password is too long.\n");
            MetaReturn(ResultFailure);
            return;
        }
        // Built in one block of its final size, then wiped: joined with operator+ the line
        // passes through a block that is given back, password and all, when it grows.
        static const char kPass[] = "AUTHINFO PASS ";
        std::string command;
        // sizeof kPass is 15, the 14 characters and the terminator, and 2 more cover the line end.
        // An 8-character password reserves 25 for a line of 24, so the appends never reallocate.
        command.reserve(sizeof kPass + m_Password.size() + 2);
        command += kPass;
        command += m_Password;
        command += "\r\n";
        SendCommand(command.c_str(), StatePassSent);
        WipeString(command);
        // Counted when sent, not when accepted, so an attempt whose reply is lost also counts
        // towards the limit in Authenticate1.
        ++m_PasswordsSent;
        MetaCall(cmdWaitForData, cmdAuthenticate3);
        return;
    }
    Debug("%T: Authenticate2(): User name rejected by server. Failing.\n");
    Status("%s", line);
    Status("Username \"%s\" rejected by server \"%s\"", m_UserName.c_str(), m_ServerName.c_str());
    m_FailureKind = FailPermanent;
    SendSessionMessage(PW_SESSION_AUTHFAILED);
    MetaReturn(ResultFailure);
}

void CPWNNTP::Authenticate3()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: Authenticate3(): Failed to receive AUTHINFO PASS response. Failing.\n");
        // No reply says nothing about the password itself, so the failure is marked transient and
        // the caller may try again.
        m_FailureKind = FailTransient;
        MetaReturn(ResultFailure);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdAuthenticate3);
        return;
    }
    SetState(StateIdle);
    // Only a 2xx reply logs the user on; 481, 482, 452 and every other answer refuse it.
    if (line[0] == '2') {
        Debug("%T: Authenticate3(): Password ok.  Returning Success.\n");
        m_FailureKind = FailNone;
        MetaReturn(ResultSuccess);
        return;
    }
    Debug("%T: Authenticate3(): Password rejected. Returning Failure.\n");
    Status("%s", line);
    Status("Password rejected by server \"%s\"", m_ServerName.c_str());
    CloseSocket();
    m_FailureKind = FailPermanent;
    m_Refused = 1;
    // The session gets one message or the other: under dynamic adjustment a refused password is
    // reported as PW_SESSION_DYNMAXDOWN, not as an authorization failure.
    SendSessionMessage(gSwitches.dynAdjust ? PW_SESSION_DYNMAXDOWN : PW_SESSION_AUTHFAILED);
    MetaReturn(ResultFailure);
}
