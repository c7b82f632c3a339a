// The connection object and its step engine: return stack, sending, line reading, the
// one-second tick with its delays and time-outs, and the end of a job.
#include "connections/CPWNNTP.h"

#include "connections/BandwidthLimit.h"
#include "connections/ByteTotals.h"
#include "connections/CRas.h"
#include "foundation/ByteSearch.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShredderFile.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/SwitchTable.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>

// Runs one job on a news-server connection as a chain of numbered steps. MetaCmd dispatches a
// number to its method, MetaCall first pushes the number to come back to, and MetaReturn stores a
// result and pops that number. A step that must wait sets a flag and returns to the message loop;
// OnRead or the tick clears the flag and resumes the chain through the stack. Received bytes pass
// from the socket into m_Incoming and from there, line by line, into m_Line, while outgoing text
// queues in m_PendingSend until the socket takes it. StartJob puts cmdCallback at the bottom of
// the chain, so a job's end reaches its owner through Callback, and CloseHandle ends a job without
// that report.
PWArray<CPWNNTP*> g_NNTPList;

// The spaces keep this from being a real newsgroup name, so it can stand for "no group selected"
// without matching one.
const char* const CPWNNTP::kInvalidGroup = "+-Invalid Newsgroup Name-+";

namespace {

void LocalClock(LogClockTime& now)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    now.year = st.wYear;
    now.month = st.wMonth;
    now.day = st.wDay;
    now.hour = st.wHour;
    now.minute = st.wMinute;
    now.second = st.wSecond;
}

} // namespace

// The debug flags are copied from the global switches here and serve as the fallback of DebugOn
// and DataDebugOn. The read and end pointers start out equal, which means an empty buffer. Joining
// g_NNTPList is what makes OnTickAll reach this connection.
CPWNNTP::CPWNNTP(const char* dialEntry, const char* dialUser, const char* dialPassword,
                 CListLog* statusLog)
    : m_DebugOn(g_LogOn != 0 || g_ILogOn != 0), m_DataDebugOn(g_ILogOn != 0),
      m_SelectedGroup(kInvalidGroup), m_StatusLog(statusLog)
{
    if (dialEntry) m_DialEntry = dialEntry;
    if (dialUser) m_DialUser = dialUser;
    if (dialPassword) m_DialPassword = dialPassword;
    m_ReadPos = m_EndPos = m_Incoming;
    m_Line.assign(LineSize, '\0');
    g_NNTPList.Add(this);
}

// Leaving the list comes first, so no further round of ticks finds this object. CloseHandle then
// drops the callback, so destruction does not report an end of job to the owner.
CPWNNTP::~CPWNNTP()
{
    for (int i = g_NNTPList.GetCount() - 1; i >= 0; --i)
        if (g_NNTPList.GetAt(i) == this)
            g_NNTPList.RemoveAt(i);
    CloseHandle();
    // CloseHandle leaves the socket of an idle connection open, so the socket needs its own close
    // here.
    CloseSocket();
    SetAdditional(nullptr);
    WipeString(m_Password);
    WipeString(m_DialPassword);
    // Text that was never sent may still hold an AUTHINFO PASS line.
    WipePendingSend();
}

// The field is wiped before the copy, so text must not point into the field itself. An empty text
// is stored and returns true; only null returns false.
bool CPWNNTP::SetText(std::string& field, const char* text)
{
    // The passwords go through here too: what a field held is wiped, not left in the block
    // a longer text makes it give back.
    WipeString(field);
    if (!text)
        return false;
    field = text;
    return true;
}

// A negative module switch means "not set" and leaves the choice made at creation; zero forces the
// detail lines off and a positive value forces them on.
bool CPWNNTP::DataDebugOn() const
{
    return g_ConnectionDetailLogOn < 0 ? m_DataDebugOn : g_ConnectionDetailLogOn != 0;
}

bool CPWNNTP::DebugOn() const
{
    // The detail lines ("ilog") bring the general ones with them, as at creation.
    return (g_ConnectionLogOn < 0 ? m_DebugOn : g_ConnectionLogOn != 0) || DataDebugOn();
}

void CPWNNTP::Debug(const char* fmt, ...)
{
    if (!DebugOn())
        return;
    va_list ap;
    va_start(ap, fmt);
    DebugLogV(fmt, ap);
    va_end(ap);
}

void CPWNNTP::Status(const char* fmt, ...)
{
    if (!m_StatusLog)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::string line = LogFormatV(LocalClock, fmt, ap);
    va_end(ap);
    // The finished line goes through "%s" because it may contain percent signs, for instance from
    // a server name, which must not be read as a format a second time.
    m_StatusLog->AddLine("%s", line.c_str());
}

void CPWNNTP::SetStateText(const char* text)
{
    if (m_hStateText)
        SetWindowTextA(m_hStateText, text);
}

// --- the return stack -------------------------------------------------------------------

void CPWNNTP::Push(int command)
{
    // The depth is checked before the write, so a chain nested 8192 deep cannot write past
    // m_Stack; the number that does not fit is logged and left out.
    if (m_StackDepth < StackSize) {
        m_Stack[m_StackDepth++] = command;
        return;
    }
    ErrorLogPrintf("CPWNNTP::Push(): Stack overflow\n");
}

int CPWNNTP::Pop()
{
    if (m_StackDepth > 0)
        return m_Stack[--m_StackDepth];
    // An empty stack yields cmdNone, so a return without a matching call stops the chain instead
    // of running a random step.
    ErrorLogPrintf("CPWNNTP::Pop(): Stack underflow\n");
    Debug("Pop(): ptr: %d\n", m_StackDepth);
    m_StackDepth = 0;
    return cmdNone;
}

// False means only that the number is not a valid step. A step that fails still gives true here
// and reports through m_LastResult. Steps run nested inside this call, so by the time it returns
// the chain may be many steps further on, or the job may be over.
bool CPWNNTP::MetaCmd(int command)
{
    m_CurrentCommand = command;
    switch (command) {
    case cmdNone: cmdNoneStep(); break;
    case cmdMSNAuth1: MSNAuth3(); break;   // the first step only leads to the third
    case cmdMSNAuth2: break;
    case cmdMSNAuth3: MSNAuth3(); break;
    case cmdMSNAuth4: MSNAuth4(); break;
    case cmdMSNAuth5: MSNAuth5(); break;
    case cmdGetNewsgroups1: GetNewsgroups1(); break;
    case cmdGetNewsgroups2: GetNewsgroups2(); break;
    case cmdGetNewsgroups3: GetNewsgroups3(); break;
    case cmdGetNewsgroups4: GetNewsgroups4(); break;
    case cmdGetNewsgroupsAuth: GetNewsgroupsAuth(); break;
    case cmdPost1: Post1(); break;
    case cmdPost2: Post2(); break;
    case cmdPost3: Post3(); break;
    case cmdPost4: Post4(); break;
    case cmdPostAuth: PostAuth(); break;
    case cmdAuthenticate1: Authenticate1(); break;
    case cmdAuthenticate2: Authenticate2(); break;
    case cmdAuthenticate3: Authenticate3(); break;
    case cmdModeReader1: ModeReader1(); break;
    case cmdModeReader2: ModeReader2(); break;
    case cmdModeReader3: ModeReader3(); break;
    case cmdModeReader4: ModeReader4(); break;
    case cmdModeReaderAuth: ModeReaderAuth(); break;
    case cmdForceSelectGroup1: ForceSelectGroup1(); break;
    case cmdSelectGroup1: SelectGroup1(); break;
    case cmdSelectGroup2: SelectGroup2(); break;
    case cmdSelectGroup3: SelectGroup3(); break;
    case cmdSelectGroupAuth: SelectGroupAuth(); break;
    case cmdGetToIdle: GetToIdle(); break;
    case cmdGetToIdle2: GetToIdle2(); break;
    case cmdConnect1: Connect1(); break;
    case cmdConnect2: Connect2(); break;
    case cmdConnect3: Connect3(); break;
    case cmdConnect4: Connect4(); break;
    case cmdConnect5: Connect5(); break;
    case cmdConnectAuth: ConnectAuth(); break;
    case cmdWaitForData: WaitForData(); break;
    case cmdDial: Dial(); break;
    case cmdDelay: Delay(); break;
    case cmdBandwidthDelay: BandwidthDelay(); break;
    case cmdGenericDelay3: GenericDelay(3); break;
    // Both numbers read the reject delay when the step runs, so a changed setting applies from the
    // next wait.
    case cmdRejectDelay57:
    case cmdRejectDelay58: GenericDelay(static_cast<int>(GetRejectDelay())); break;
    case cmdGenericDelay10: GenericDelay(10); break;
    case cmdGetSubjects1: GetSubjects1(); break;
    case cmdGetSubjects2: GetSubjects2(); break;
    case cmdGetSubjects3: GetSubjects3(); break;
    case cmdGetSubjects4: GetSubjects4(); break;
    case cmdGetSubjectsAuth: GetSubjectsAuth(); break;
    case cmdGetSubjectsFromCache: GetSubjectsFromCache(); break;
    case cmdGetArticle1: GetArticle1(); break;
    case cmdGetArticle2: GetArticle2(); break;
    case cmdGetArticle3: GetArticle3(); break;
    case cmdGetArticle4: GetArticle4(); break;
    case cmdGetArticleAuth: GetArticleAuth(); break;
    case cmdGetHead2: GetHead2(); break;
    case cmdGetHead3: GetHead3(); break;
    case cmdGetHead4: GetHead4(); break;
    case cmdGetHeadAuth: GetHeadAuth(); break;
    case cmdGetBody1: GetBody1(); break;
    case cmdGetBody2: GetBody2(); break;
    case cmdGetBody3: GetBody3(); break;
    case cmdGetBody4: GetBody4(); break;
    case cmdCallback: Callback(); break;
    default:
        // The range test covers 0 to cmdLast (65) without the gap at 38; a number inside it that
        // has no case of its own goes to JobStep.
        if (command < 0 || command > cmdLast || command == cmdUnassigned38) {
            PWMessageBox(nullptr, "CPWNNTP::MetaCmd - Invalid meta command", "Pellwick", MB_OK);
            return false;
        }
        JobStep(command);
        break;
    }
    return true;
}

void CPWNNTP::MetaCall(int command, int returnCommand)
{
    // The return number must be on the stack before the step runs, because the step may finish at
    // once and pop it. Example: StartJob calls MetaCall(first, 65); if the first step fails
    // immediately, its MetaReturn(2) pops 65 and Callback runs, all within this call.
    Push(returnCommand);
    if (MetaCmd(command))
        return;
    Debug("%T: [%d] MetaCall(%d, %d): MetaCmdFailed. Returning to cmdNone.\n",
          static_cast<int>(m_Socket), command, returnCommand);
    PWMessageBox(nullptr, "CPWNNTP::MetaCall(n,n) - MetaCmd failed.  Returning to cmdNone",
                 "Pellwick", MB_OK);
    // After an invalid number the whole chain is abandoned, the return number just pushed
    // included, and cmdNone leaves the connection with nothing to resume.
    m_StackDepth = 0;
    Push(cmdNone);
    MetaCmd(Pop());
}

void CPWNNTP::MetaReturn(int result)
{
    m_LastResult = result;
    MetaCmd(Pop());
}

// Returns without touching m_LastResult. The delays end this way, so a step that runs after a wait
// still sees the result from before it.
void CPWNNTP::MetaReturn()
{
    MetaCmd(Pop());
}

// Clearing the stack stops the chain: no step follows and nothing is left to return to.
void CPWNNTP::cmdNoneStep()
{
    m_StackDepth = 0;
}

void CPWNNTP::JobStep(int command)
{
    ErrorLogPrintf("%T: CPWNNTP: step %d is not available in this build. Failing.\n", command);
    MetaReturn(ResultFailure);
}

// The callback step is run directly on an emptied stack, so none of the waiting steps gets a
// chance to retry. The permanent kind also makes Callback skip the reject delay.
void CPWNNTP::EndJobPermanently()
{
    m_FailureKind = FailPermanent;
    m_StackDepth = 0;
    m_LastResult = ResultFailure;
    MetaCmd(cmdCallback);
}

// Because the delay returns without a result, the step that follows a transient failure starts
// with m_LastResult still at failure. With a server delay of 5 it runs on the fifth tick.
void CPWNNTP::AuthRule(int step)
{
    if (m_LastResult == ResultSuccess)
        MetaCmd(step);
    else if (m_FailureKind == FailTransient)
        MetaCall(cmdDelay, step);
    else {
        // A logon that failed for no passing reason (a name or password the command cannot
        // carry, a password already refused) fails the same way for every job: permanent.
        m_FailureKind = FailPermanent;
        MetaReturn(ResultFailure);
    }
}

// --- state and sending ------------------------------------------------------------------

int CPWNNTP::SetState(int state)
{
    int previous = m_State;
    // These three values describe one server session. A new or closed connection has no group
    // selected and no password sent, and keeping the old ones would make a later job take them as
    // still valid.
    if (state == StateClosed || state == StateConnecting) {
        m_SelectedGroup = kInvalidGroup;
        m_ConnectedServer.clear();
        m_PasswordsSent = 0;
    }
    m_Progress.state = state;
    m_Progress.changed = 1;
    m_State = state;
    return previous;
}

void CPWNNTP::SendCommand(const char* text, int state)
{
    SetState(state);
    if (DebugOn() || gSwitches.time) {
        // The password never reaches a log, nor do the MSN logon's answers to the server
        // (they can be attacked offline like a password hash).
        const char* shown = text;
        // The masked copy is for the log alone; the real text is what gets queued. The opening
        // "AUTHINFO GENERIC MSN" carries no token and is shown as it is.
        if (strncmp(text, "AUTHINFO PASS", 13) == 0)
            shown = "AUTHINFO PASS ****\r\n";
        else if (strncmp(text, "AUTHINFO GENERIC ", 17) == 0 && strcmp(text, "AUTHINFO GENERIC MSN\r\n") != 0)
            shown = "AUTHINFO GENERIC ****\r\n";
        DebugLog("%T: [%d] Sending: %s\n", static_cast<int>(m_Socket), shown);
    }
    if (!QueueSend(text))
        ErrorLogPrintf("%T: [%d] Send error #%W\n", static_cast<int>(m_Socket), WSAGetLastError());
    m_LastCommandTime = SpeedMeter::Now();
    m_LastCommandLength = static_cast<uint32_t>(strlen(text));
}

// Text is appended behind whatever is still unsent, so commands leave in the order they were
// queued even when the socket is blocked.
bool CPWNNTP::QueueSend(const char* text)
{
    m_PendingSend.text += text;
    return send_until_blocked();
}

// Makes at most one Send call. While the socket is not ready the text simply stays queued, which
// counts as success, and OnWrite continues later. False means that nothing was pending or that
// Send failed.
bool CPWNNTP::send_until_blocked()
{
    if (!m_IsReadyToSend)
        return true;
    if (m_PendingSend.text.size() <= m_PendingSend.sent)
        return false;
    int left = static_cast<int>(m_PendingSend.text.size() - m_PendingSend.sent);
    int n = SSLSocket::Send(m_PendingSend.text.data() + m_PendingSend.sent, left);
    if (n == SOCKET_ERROR) {
        ErrorLogPrintf("%T: [%d] send_until_blocked(): error #%W.\n", static_cast<int>(m_Socket),
                       WSAGetLastError());
        // The unsent text is kept; the next OnWrite without an error sets the flag again and tries
        // it once more.
        m_IsReadyToSend = 0;
        return false;
    }
    // A short send means the socket is full for now. If 100 bytes were pending and 60 went out,
    // sent becomes 60 and the next OnWrite starts at byte 60.
    if (n < left)
        m_IsReadyToSend = 0;
    m_PendingSend.sent += n;
    if (m_PendingSend.sent >= m_PendingSend.text.size())
        WipePendingSend();
    return true;
}

void CPWNNTP::WipePendingSend()
{
    if (!m_PendingSend.text.empty())
        SecureZeroMemory(&m_PendingSend.text[0], m_PendingSend.text.size());
    // The wipe needs the string's size, so it has to come before clear. The offset goes back to 0
    // with it, since it counts from the start of the text.
    m_PendingSend.text.clear();
    m_PendingSend.sent = 0;
}

void CPWNNTP::OnWrite(int error)
{
    if (error == 0)
        m_IsReadyToSend = 1;
    send_until_blocked();
}

// --- receiving --------------------------------------------------------------------------

void CPWNNTP::ResetIncoming()
{
    m_ReadPos = m_EndPos = m_Incoming;
    m_MoreData = 0;
}

// Overwrites the buffer from its start, so it may be called only once every buffered byte has been
// consumed. Returns the byte count, 0 when nothing came, or -1 on an error; in the last two cases
// the buffer is left empty.
int CPWNNTP::ReadIncoming()
{
    ResetIncoming();
    // Without bandwidth limiting a read takes what the incoming buffer holds: at the
    // limiter's full size (32 KB) a big overview list or article took a read, and a trip
    // through the message loop, per 32 KB.
    int budget = g_BandwidthLimitOn ? static_cast<int>(GetReceiveBudget()) : static_cast<int>(IncomingSize);
    if (budget > IncomingSize)
        budget = IncomingSize;
    int n = SSLSocket::Receive(m_Incoming, budget);
    if (n < 0) {
        Debug("%T: ReadIncoming(): Receive returned SOCKET_ERROR %d.\n",
              static_cast<int>(GetLastError()));
        return -1;
    }
    if (n == 0)
        return 0;
    g_SpeedMeter.AddSample(static_cast<uint32_t>(n));
    m_SpeedMeter.AddSample(static_cast<uint32_t>(n));
    AddToByteTotals(m_ServerName, n);
    m_EndPos = m_Incoming + n;
    if (DataDebugOn())
        DebugLog("%T: [%d] Received %d bytes.\n", static_cast<int>(m_Socket), n);
    return n;
}

const char* CPWNNTP::ReadLine()
{
    return NextLine(LineKeep, nullptr);
}

const char* CPWNNTP::ReadLongLine(size_t* length)
{
    return NextLine(LongLineKeep, length);
}

// Bytes past `keep` are dropped but still end the line at its line feed; a lone LF is
// stored as CR LF when there is room.
const char* CPWNNTP::NextLine(size_t keep, size_t* length)
{
    // Builds the line in m_Line across as many reads as it takes. When the bytes run out before a
    // line feed, null is returned and m_LineLength keeps the partial line, so the next call goes
    // on where this one stopped.
    for (;;) {
        while (m_ReadPos < m_EndPos) {
            if (m_LineLength == 0)
                m_LineCut = false;
            const size_t available = static_cast<size_t>(m_EndPos - m_ReadPos);
            const char* lf = FindByte(m_ReadPos, available, '\n');
            const size_t run = lf ? static_cast<size_t>(lf - m_ReadPos) : available;
            const size_t room = m_LineLength < keep ? keep - m_LineLength : 0;
            const size_t take = std::min(run, room);
            // The three spare bytes are reserved on every pass, so the line end can be added below
            // without another check. Doubling keeps the number of copies small while a long line
            // grows.
            if (m_Line.size() < m_LineLength + take + 3)   // CR, LF and the zero
                m_Line.resize(std::max(m_Line.size() * 2, m_LineLength + take + 3));
            memcpy(&m_Line[m_LineLength], m_ReadPos, take);
            m_LineLength += take;
            if (take < run)
                m_LineCut = true;
            // Skips the whole run, not just the part kept, so the dropped rest of a long line is
            // never taken for the start of the next one.
            m_ReadPos += run;
            if (!lf)
                break;
            ++m_ReadPos;
            // "abc" and a lone LF become "abc", CR, LF with length 5; a line that already ends in
            // CR gains only the LF. A line that filled all of keep gets no line end and is marked
            // as cut.
            if (m_LineLength < keep) {
                if (m_LineLength == 0 || m_Line[m_LineLength - 1] != '\r')
                    m_Line[m_LineLength++] = '\r';
                m_Line[m_LineLength++] = '\n';
            } else {
                m_LineCut = true;
            }
            m_Line[m_LineLength] = '\0';
            if (length)
                *length = m_LineLength;
            // Only the length is reset. The text stays in m_Line for the caller until the next
            // call writes over it.
            m_LineLength = 0;
            if (gSwitches.time)
                DebugLog("%T: [%d] Response: %s\n", static_cast<int>(m_Socket), m_Line.c_str());
            return m_Line.c_str();
        }
        // m_MoreData is set when a notification came while unread bytes were still buffered.
        // Reading on here picks up that data, for which no wait was ended.
        if (!m_MoreData)
            return nullptr;
        if (ReadIncoming() <= 0)
            return nullptr;
    }
}

// Resumes the chain only if a step is waiting. Otherwise the bytes stay in the buffer, where the
// next WaitForData finds them and returns at once.
void CPWNNTP::OnRead(int error)
{
    if (error != 0) {
        ErrorLogPrintf("%T: OnRead: Error %d\n", error);
        if (m_WaitingForData) {
            m_WaitingForData = 0;
            MetaReturn(ResultFailure);
        }
        return;
    }
    // Reading now would overwrite the unread bytes, so the notification is only remembered for
    // NextLine.
    if (m_ReadPos < m_EndPos) {
        m_MoreData = 1;
        return;
    }
    int n = ReadIncoming();
    // Over TLS a notification may bring only part of a record, which yields no text yet, so the
    // wait goes on. On a plain socket 0 bytes means that the server closed the connection.
    if (n == 0 && IsTLS())
        return;
    if (!m_WaitingForData)
        return;
    // The flag is cleared before the chain resumes, because the next step may start a new wait,
    // which clearing it afterwards would cancel.
    m_WaitingForData = 0;
    MetaReturn(n > 0 ? ResultSuccess : ResultFailure);
}

// --- waiting and delays -----------------------------------------------------------------

void CPWNNTP::WaitForData()
{
    // A pause for the bandwidth limit comes before anything else, even with bytes buffered. The
    // delay returns to this same step, so the check repeats until no pause is due.
    if (IsBandwidthPauseDue()) {
        m_WaitingForData = 0;
        MetaCall(cmdBandwidthDelay, cmdWaitForData);
        return;
    }
    if (m_ReadPos < m_EndPos) {
        MetaReturn(ResultSuccess);
        return;
    }
    m_WaitStart = SpeedMeter::Now();
    m_WaitingForData = 1;
}

void CPWNNTP::Delay()
{
    int seconds = static_cast<int>(GetServerDelay());
    GenericDelay(seconds <= 1 ? 1 : seconds);
}

void CPWNNTP::BandwidthDelay()
{
    GenericDelay(1);
}

// Only arms the countdown; OnTick counts it down and then returns to the step on top of the stack.
// The caller must therefore have pushed one, as MetaCall does.
void CPWNNTP::GenericDelay(int seconds)
{
    m_DelaySeconds = seconds;
    m_DelayActive = 1;
}

bool CPWNNTP::IsThresholdOK() const
{
    return IsBandwidthThresholdOK();
}

void CPWNNTP::ResetSpeed()
{
    m_TransferSeconds = 0;
    m_RateBits = 0;
    m_CurrentRate = 0;
}

void CPWNNTP::UpdateSpeedDisplay()
{
    bool inK = GetSpeedInK() != 0;
    // Zero seconds means no transfer is being measured, so the text is blanked instead of showing
    // a rate of nothing.
    if (m_TransferSeconds == 0) {
        SetStateText("");
    } else {
        SetStateText(FormatConnectionSpeed(m_RateBits, inK).c_str());
    }
    if (m_hSpeedText)
        SetWindowTextA(m_hSpeedText, FormatOverallSpeed(GetOverallRateKbps(), inK).c_str());
}

void CPWNNTP::OnTick()
{
    if (m_State == StateArticle || m_State == StateBody) {
        m_TransferSeconds += 1;
        // The meter counts bytes and the display shows bits: 125000 bytes a second become 1000000.
        m_RateBits = 8.0f * static_cast<float>(m_SpeedMeter.GetRate(2));
        m_CurrentRate = static_cast<uint64_t>(m_RateBits);
        UpdateSpeedDisplay();
    }
    if (gSwitches.idleClose != 0 && HasSocket() && m_JobType == JobArticle) {
        // The count must exceed the setting, so with a value of 30 the connection closes on the
        // 31st tick. SD_SEND ends only the sending side.
        if (++m_IdleCloseTicks > gSwitches.idleClose) {
            m_IdleCloseTicks = 0;
            ShutDown(SD_SEND);
            Status("-ic option is closing download connection.\n");
            Debug("%T: -ic option is closing download connection\n");
        }
    }
    // A delay of 3 shows 2, 1 and 0 and ends on the third tick. While the bandwidth threshold is
    // not met the count stays at 0, and the step resumes on the first tick that finds it met.
    if (m_DelayActive) {
        if (m_DelaySeconds > 0)
            --m_DelaySeconds;
        uint64_t mouse = (static_cast<uint64_t>(g_LastMouseMove.dwHighDateTime) << 32) |
                         g_LastMouseMove.dwLowDateTime;
        // The session windows stamp the mouse with the system time.
        FILETIME nowFt;
        GetSystemTimeAsFileTime(&nowFt);
        const uint64_t now = (static_cast<uint64_t>(nowFt.dwHighDateTime) << 32) | nowFt.dwLowDateTime;
        // File times count in units of 100 nanoseconds, so this is ten seconds. The test now >=
        // mouse keeps the unsigned difference from wrapping to a huge value when the clock has
        // been set back.
        bool mouseRecent = mouse != 0 && now >= mouse && now - mouse < 10ull * 10000000ull;
        if (!g_BandwidthLimitOn && !mouseRecent) {
            char text[16];
            snprintf(text, sizeof(text), "%d", m_DelaySeconds);
            SetStateText(text);
        }
        if (m_DelaySeconds == 0 && IsThresholdOK()) {
            m_DelayActive = 0;
            MetaReturn();
        }
        return;
    }
    if (m_WaitingForData) {
        // Settings below 4 count as 3. Elapsed time is cut to whole seconds and must exceed the
        // limit, so a limit of 3 fails the wait on the first tick after four full seconds.
        int timeout = static_cast<int>(GetServerTimeout());
        if (timeout < 4)
            timeout = 3;
        uint64_t elapsed = (SpeedMeter::Now() - m_WaitStart) / 10000000ull;
        if (elapsed > static_cast<uint64_t>(timeout)) {
            m_WaitingForData = 0;
            Debug("%T: [%d] Waiting for data timed out.\n", static_cast<int>(m_Socket));
            MetaReturn(ResultFailure);
        }
    }
}

void CPWNNTP::OnTickAll()
{
    // Goes backwards because a tick can end a job, whose callback may destroy the connection; its
    // removal from the list leaves the indexes below it unchanged.
    for (int i = g_NNTPList.GetCount() - 1; i >= 0; --i) {
        CPWNNTP* c = g_NNTPList.GetAt(i);
        if (c)
            c->OnTick();
    }
}

// --- jobs -------------------------------------------------------------------------------

bool CPWNNTP::StartJob(int jobType, int firstCommand, const char* server, int port,
                       const char* user, const char* password, const char* newsgroup,
                       NNTPJobCallback callback, uintptr_t value1, uintptr_t value2)
{
    // Every field is set before the chain starts, since the first step runs inside this call and
    // the callback may even have run by the time it returns. The flags of the previous job are
    // cleared, so an old refusal or failure kind does not steer this one.
    m_JobActive = 1;
    m_Refused = 0;
    m_RefusalWaited = 0;
    m_FailureKind = FailNone;
    m_JobType = jobType;
    m_ServerName = server ? server : "";
    // tolower is defined only for values an unsigned char can hold, hence the parameter type; a
    // plain char above 127 could arrive negative.
    std::transform(m_ServerName.begin(), m_ServerName.end(), m_ServerName.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    m_JobPort = port;
    SetUserName(user);
    SetPassword(password);
    SetNewsgroup(newsgroup);
    m_Callback = callback;
    m_CallbackValue1 = value1;
    m_CallbackValue2 = value2;
    MetaCall(firstCommand, cmdCallback);
    return true;
}

void CPWNNTP::Callback()
{
    // An article job the server turned away for now ends only after the reject delay: its
    // owner hands the slot the next article at once, and without the wait a refusing server
    // would be connected to again and again, as fast as it answers.
    if (m_JobType == JobArticle && m_Refused && m_FailureKind != FailPermanent && !m_RefusalWaited) {
        // Set before the wait, so the second pass through this step goes on to the real end of the
        // job instead of waiting again.
        m_RefusalWaited = 1;
        Status("Refused by the server; waiting %d seconds before the next attempt.",
               static_cast<int>(GetRejectDelay()));
        MetaCall(cmdRejectDelay58, cmdCallback);
        return;
    }
    Debug("%T: Callback() called. (End of job) lParam1 = %p, lParam2 = %p.\n\n",
          reinterpret_cast<void*>(m_CallbackValue1), reinterpret_cast<void*>(m_CallbackValue2));
    // With a callback the connection is left as it stands, and the owner decides between
    // CloseHandle and another job. Without one the job is cleaned up here.
    if (m_Callback)
        m_Callback(m_CallbackValue1, m_CallbackValue2);
    else
        CloseHandle();
}

// Ends the job at whatever point it has reached and readies the object for the next one. Inside
// this class the name hides the Windows function CloseHandle.
void CPWNNTP::CloseHandle()
{
    // The callback and the stack go first, so nothing that happens during the clean-up below can
    // resume the chain or report to the owner.
    m_Callback = nullptr;
    MetaCmd(cmdNone);
    m_DelayActive = 0;
    m_DelaySeconds = 0;
    m_WaitingForData = 0;
    // An idle connection is logged on and between commands, so its socket is kept for the next
    // job. In any other state a reply may be outstanding that the next job would take for its own.
    if (m_State != StateIdle) {
        Debug("%T: [%d] CPWNNTP::CloseHandle(): Closing. State is %d\n",
              static_cast<int>(m_Socket), m_State);
        CloseSocket();
        SetState(StateClosed);
    }
    if (m_Dialing) {
        if (g_LogOn || g_RLogOn)
            DebugLog("%T: CPWNNTP::CloseHandle(): Hanging up because "
                     "job was cancelled while dialing.\n");
        m_Dialing = 0;
        g_Ras.HangUpIfDialing();
    }
    // A job ended while its part file is open never leaves a part behind.
    DiscardPartFile();
    // A list job stopped halfway leaves no partial list behind.
    if (m_hListFile != INVALID_HANDLE_VALUE)
        CloseListFile(true);
    // A header job stopped during its list keeps what arrived: it goes into the cache.
    if (CloseTempCache()) {
        Status("%T: Stopped during header download.");
        ErrorLogPrintf("%T: Stopped during header download.\n");
        if (GetUseCacheFile()) {
            Status("Merging partial subject list with cache.");
            ErrorLogPrintf("%T: Merging partial subject list with cache.\n");
            Debug("%T: Merging partial subject list with cache.\n");
            SetProgressText("Merging cache");
            MergeCache(true);
            SetProgressText("");
        }
        // The temporary file is deleted only after the merge, which reads from it.
        m_TempCache.Delete();
    }
    // The speed is zeroed before the display is updated, so the update blanks the state text. The
    // window handle is dropped only afterwards, as it is needed for that last write.
    ResetSpeed();
    m_Progress.Reset();
    UpdateSpeedDisplay();
    if (m_hSpeedText)
        SetWindowTextA(m_hSpeedText, "");
    m_hStateText = nullptr;
    m_JobActive = 0;
}
