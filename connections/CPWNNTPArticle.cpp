// The article job: ARTICLE, or HEAD then BODY when the header must be judged before the
// body is fetched; the reply table, the free-space checks, the part file with its write
// buffer, the header checks and the end of an article.
#include "connections/CPWNNTP.h"

#include "connections/ArticleLinks.h"
#include "connections/BandwidthLimit.h"
#include "connections/CommandArgument.h"
#include "connections/QueueAdditional.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/ShredderFile.h"
#include "foundation/SystemUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleKey.h"
#include "headers/MsgIdManager.h"
#include "headers/SearchString.h"
#include "headers/SearchStringList.h"
#include "headers/mime/MIME.h"
#include "headers/mime/SafeFilename.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A plain range test, independent of the locale and well defined for the negative char values that
// bytes above 127 give.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line of the text that is "." alone ends it.
bool IsEndLine(const char* line)
{
    // The callers test the raw line before they strip a doubled dot, so a data line sent as
    // "..\r\n" is not taken for the end.
    return line[0] == '.' && line[1] == '\r';
}

// The leading decimal number, held within the range of int (the value comes from the server).
int ReadLinesValue(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    long long value = 0;
    // The limit is tested before each digit, so the value is below 2147483647 when it is
    // multiplied and the product fits long long. For "99999999999" the loop stops at 9999999999
    // after ten digits and the result is held at 2147483647. Text without a leading digit, a minus
    // sign included, gives 0.
    while (IsDigit(*text) && value < 0x7FFFFFFF)
        value = value * 10 + (*text++ - '0');
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value);
}

// Brings a 64-bit estimate into int for the %d fields of the messages; the comparisons with the
// limits use the 64-bit values.
int Clamp32(long long value)
{
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (value < -0x7FFFFFFF) return -0x7FFFFFFF;
    return static_cast<int>(value);
}

// Both tables are indexed by the request kind, so their order must follow ReqArticle, ReqHead,
// ReqBody, as must the small tables inside the methods below.
const char* const kRequestWord[] = {"ARTICLE", "HEAD", "BODY"};
const char* const kSendStep[] = {"GetArticle2", "GetHead2", "GetBody2"};

} // namespace

// --- free helpers of the header tests ---------------------------------------------------

// The value of "name = value" anywhere in the line (name without regard to case); the
// value is a token or a quoted string.
bool GetHeaderParamText(const char* line, const char* name, CFlexiStringBase& out)
{
    if (!line || !name)
        return false;
    const char* p = FindNoCase(line, name);
    if (!p)
        return false;
    p += strlen(name);
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '=')
        return false;
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    // out is cleared only once the name and its "=" have been found. On every earlier return the
    // caller's value is untouched, so a line without the parameter does not wipe one taken from an
    // earlier line.
    out.Set("");
    MIME::GetWordOrQuoted(out, p);
    return true;
}

// out is written only when the parameter is there, which lets a default set by the caller survive.
// A parameter whose value does not start with a digit gives 0 and still returns true.
bool GetHeaderParamInt(const char* line, const char* name, int& out)
{
    CFlexiString<32> text;
    if (!GetHeaderParamText(line, name, text))
        return false;
    out = ReadLinesValue(text.GetText());
    return true;
}

// --- starting the job -------------------------------------------------------------------

bool CPWNNTP::GetArticle(CQueueAdditional* additional, const char* fileName, const char* partsFolder,
                         const char* outputFolder, int part, int total, const char* server,
                         const char* user, const char* password, const char* newsgroup,
                         ArticleNumber articleNumber, int purpose, int useArticle,
                         const SearchString* headerFilter, HWND stateText, NNTPJobCallback callback,
                         uintptr_t value1, uintptr_t value2, int port, HWND speedText)
{
    // A part still open from a job that was never closed is that job's unfinished part.
    DiscardPartFile();
    m_ErrorNumber = 0;
    m_StopError = 0;
    m_ArticleReply.clear();
    m_FileName = fileName ? fileName : "";
    // The set name comes from a subject: it names the part file and never a folder.
    MakeSafeFilename(m_FileName);
    m_PartsFolder = partsFolder ? partsFolder : "";
    m_DestFolder = outputFolder ? outputFolder : "";
    SetAdditional(additional);
    // The folder held by the additional data wins over outputFolder, so SetAdditional has to run
    // before this test.
    if (m_Additional && !m_Additional->Folder.empty())
        m_DestFolder = m_Additional->Folder;

    m_From.clear();
    m_Part = part;
    m_Total = total;
    m_UUBegin = m_UUEnd = m_yEncBegin = m_yEncEnd = 0;
    m_Binary = m_Skip = m_PowerPost = 0;
    m_PartialId.Set("");
    // An article that names no partial parameters counts as part 1 of 1; GetHeaderParamInt
    // overwrites these only when it finds a value.
    m_PartialNumber = m_PartialTotal = 1;
    m_Partial = 0;

    // The path stays empty when no naming function is linked in, and GetArticle1 ends the job on
    // that.
    m_OutputFile.clear();
    if (g_ArticleLinks.partFileName)
        m_OutputFile = Paths::AppendPath(m_PartsFolder, g_ArticleLinks.partFileName(m_FileName.c_str(), part, total));

    m_ArticleNumber = articleNumber;
    std::string group = newsgroup ? newsgroup : "";
    m_MessageId.clear();
    // The highest article number is the mark for "no number, ask by message-id". The id and its
    // group then come from m_ArticleKey, which is no parameter and must be set before this call.
    // If the key cannot be split, the id stays empty and the group passed in stands.
    if (articleNumber == ArticleNumber::Max()) {
        std::string id, keyGroup;
        if (SplitArticleKey(m_ArticleKey.c_str(), &id, &keyGroup, nullptr)) {
            group = keyGroup;
            m_MessageId = id;
        }
    }
    m_Purpose = purpose;
    // A request by message-id prefers ARTICLE whatever the caller asked for, but GetArticle1 still
    // takes the HEAD route when a header filter is on.
    m_UseArticle = articleNumber == ArticleNumber::Max() ? 1 : useArticle;
    // Only the pointer is kept, and it is read again for each header line, so the filter must
    // outlive the job.
    m_HeaderFilter = headerFilter;
    m_hStateText = stateText;
    m_hSpeedText = speedText;
    m_MimeHeader.SetMessageId("");
    return StartJob(JobArticle, cmdGetArticle1, server, port, user, password, group.c_str(), callback,
                    value1, value2);
}

void CPWNNTP::SetAdditional(CQueueAdditional* additional)
{
    // The new reference is taken before the old one is given up. If the same object is passed
    // again and holds only one reference, the other order could destroy it before it is stored. A
    // null argument just drops the held object.
    if (additional)
        additional->AddRef();
    if (m_Additional)
        m_Additional->Release();
    m_Additional = additional;
}

// Chooses the route of the job, and is also where it starts again after a logon or a delayed
// retry, so the route is chosen afresh each time. Both routes select the group first.
void CPWNNTP::GetArticle1()
{
    if (m_OutputFile.empty()) {
        // Without the part-file naming of the decoding layer nothing could be stored.
        ErrorLogPrintf("%T: CPWNNTP::GetArticle1(): No part file name for \"%s\". Failing.\n", m_FileName.c_str());
        MetaReturn(ResultFailure);
        return;
    }
    const char* filterText = m_HeaderFilter ? m_HeaderFilter->GetText() : nullptr;
    // A filter can only spare the body if the header is seen alone, so an active filter forces
    // HEAD. Bit 0x100 of GetEDSF() turns filtering off; HandleHeaderLine tests the same bit, and
    // the two conditions have to stay in step.
    bool filterOn = (GetEDSF() & 0x100) == 0 && filterText && *filterText;
    if (m_UseArticle && !filterOn)
        MetaCall(cmdSelectGroup1, cmdGetArticle2);
    else
        MetaCall(cmdSelectGroup1, cmdGetHead2);
}

void CPWNNTP::GetArticleAuth()
{
    AuthRule(cmdGetArticle1);
}

// Serves a logon demanded by HEAD and by BODY alike: the job goes back to its first step and not
// to the command that was refused, because the part file has been discarded by then.
void CPWNNTP::GetHeadAuth()
{
    AuthRule(cmdGetArticle1);
}

// Runs when the header has been accepted. The part file stays open across the group selection, so
// the body lines are added behind the header already written.
void CPWNNTP::GetBody1()
{
    MetaCall(cmdSelectGroup1, cmdGetBody2);
}

std::string CPWNNTP::ArticleNumberText() const
{
    return m_ArticleNumber.ToString();
}

// --- the request ------------------------------------------------------------------------

void CPWNNTP::GetArticle2() { SendArticleRequest(ReqArticle); }
void CPWNNTP::GetHead2() { SendArticleRequest(ReqHead); }
void CPWNNTP::GetBody2() { SendArticleRequest(ReqBody); }

// Sends one of the three commands and arranges the wait for its reply. The article is named by
// number, as in "BODY 1234", or by message-id in angle brackets when the number is the highest
// one.
void CPWNNTP::SendArticleRequest(int which)
{
    // The result tested here is that of the group selection before it. Only for BODY is there a
    // part file by now, holding the header, and it must not be left behind as a headless job's
    // remains.
    if (m_LastResult == ResultFailure) {
        if (which == ReqBody)
            DiscardPartFile();
        MetaReturn(ResultFailure);
        return;
    }
    SetStateText(kRequestWord[which]);
    std::string command = kRequestWord[which];
    if (m_ArticleNumber != ArticleNumber::Max()) {
        command += " " + ArticleNumberText() + "\r\n";
    } else {
        // The longest id that is sent has 1003 characters. Ending the job here sends nothing, so
        // the connection is not left waiting for a reply.
        if (m_MessageId.size() >= 1004) {
            ErrorLogPrintf("%T: %s(): Message-ID too large. Length = %d. %s\n", kSendStep[which],
                           static_cast<int>(m_MessageId.size()), m_MessageId.c_str());
            DiscardPartFile();
            MetaReturn(ResultFailure);
            return;
        }
        // The message-id comes from an NZB file: one that could end the command line or
        // carry a second command is never sent.
        if (!IsSafeCommandArgument(m_MessageId, true)) {
            ErrorLogPrintf("%T: %s(): Message-ID \"%s\" is not a valid command argument. Failing.\n",
                           kSendStep[which], m_MessageId.c_str());
            m_ArticleReply = "The message-id is not a valid command argument.";
            DiscardPartFile();
            MetaReturn(ResultFailure);
            return;
        }
        command += " <" + m_MessageId + ">\r\n";
    }
    // Cleared for each command, so that HEAD and BODY of one article are timed separately by
    // NoteFirstLine.
    m_FirstLineSeen = 0;
    m_FirstLineWait = 0;
    static const int kState[] = {StateArticleSent, StateHeadSent, StateBodySent};
    static const int kNext[] = {cmdGetArticle3, cmdGetHead3, cmdGetBody3};
    SendCommand(command.c_str(), kState[which]);
    m_SendTime = SpeedMeter::Now();
    MetaCall(cmdWaitForData, kNext[which]);
}

// Called for every line received, but only the first one after a command is timed;
// SendArticleRequest arms it again.
void CPWNNTP::NoteFirstLine()
{
    if (m_FirstLineSeen)
        return;
    m_FirstLineSeen = 1;
    // The log calls the result milliseconds, so the clock counts in steps of 100 nanoseconds: a
    // difference of 1250000 gives 125.
    m_FirstLineWait = (SpeedMeter::Now() - m_SendTime) / 10000;
    if (gSwitches.time)
        DebugLog("%T: [%d] First line %I64d ms after the command.\n", static_cast<int>(m_Socket),
                 static_cast<long long>(m_FirstLineWait));
}

// --- the reply --------------------------------------------------------------------------

void CPWNNTP::GetArticle3()
{
    // ARTICLE clears the skip mark before its reply is judged and HEAD only once its reply is
    // accepted. BODY needs no reset, since GetHead4 never asks for the body of a skipped article.
    m_Skip = 0;
    JudgeArticleReply(ReqArticle);
}

void CPWNNTP::GetHead3() { JudgeArticleReply(ReqHead); }
void CPWNNTP::GetBody3() { JudgeArticleReply(ReqBody); }

// Judges the status line of all three commands. The order of the tests matters: 480, 499, 403 and
// 502 need their own handling and would otherwise end in the general test for replies that do not
// begin with 2. Every branch sets the next step or ends the job, then returns.
void CPWNNTP::JudgeArticleReply(int which)
{
    static const int kSelf[] = {cmdGetArticle3, cmdGetHead3, cmdGetBody3};
    const int sock = static_cast<int>(m_Socket);
    // A lost connection is no verdict on the article, so the job is tried again from its first
    // step after a delay. For BODY the header already stored goes too, since the new attempt
    // writes it again.
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        if (which == ReqBody)
            DiscardPartFile();
        MetaCall(cmdDelay, cmdGetArticle1);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        // No whole line has arrived yet: the same step is set to run again when more data comes.
        MetaCall(cmdWaitForData, kSelf[which]);
        return;
    }
    NoteFirstLine();
    if (strncmp(line, "480", 3) == 0) {
        // The whole article starts again after the logon, with a fresh part file.
        DiscardPartFile();
        MetaCall(cmdAuthenticate1, which == ReqArticle ? cmdGetArticleAuth : cmdGetHeadAuth);
        return;
    }
    // These two replies are taken as passing trouble and lead to a retry. For BODY they fall
    // through to the general failure below, which also discards the half-written part.
    if (which != ReqBody && (strncmp(line, "499", 3) == 0 || strncmp(line, "403", 3) == 0)) {
        Status("%s", line);
        ErrorLogPrintf(which == ReqArticle ? "%T: GetArticle3(%d): %s\n" : "%T: GetHead3(%d): %s\n", sock, line);
        MetaCall(cmdDelay, cmdGetArticle1);
        return;
    }
    if (_strnicmp(line, "502 ", 4) == 0) {
        Status("%s", line);
        ErrorLogPrintf("%T: %s\n", line);
        CloseSocket();
        DiscardPartFile();
        Status("Server returned error 502.  The service is unavailable.");
        static const char* const kText[] = {
            "%T: GetArticle3(): Error 502. Downloads stopped!  The service is unavailable.\n",
            "%T: Error 502. Downloads stopped!  The service is unavailable.\n",
            "%T: GetBody3(): Error 502. Downloads stopped!  The service is unavailable.\n"};
        ErrorLogPrintf(kText[which]);
        // The service is refused to this account, not to this article: every article would
        // end the same way.
        m_Refused = 1;
        m_FailureKind = FailPermanent;
        MetaReturn(ResultFailure);
        return;
    }
    if (line[0] != '2') {
        static const char* const kSynch[] = {"Article3(): Note: Out of Synch!!!\n",
                                             "Head3(): Note: Out of Synch!!!\n",
                                             "Body3(): Note: Out of Synch!!!\n"};
        static const char* const kError[] = {"%T: GetArticle3(): %s\n", "%T: GetHead3(): %s\n", "%T: GetBody3(): %s\n"};
        bool closed = false;
        // A reply that does not start with a digit is no status line, so the position in the
        // stream is lost and the connection has to go. With a proper refusal such as 430 the reply
        // was read whole, and the connection is kept and set idle.
        if (!IsDigit(line[0])) {
            ErrorLogPrintf(kSynch[which]);
            CloseSocket();
            closed = true;
        }
        Status("%s", line);
        ErrorLogPrintf(kError[which], line);
        m_ArticleReply = line;
        DiscardPartFile();
        if (!closed)
            SetState(StateIdle);
        MetaReturn(ResultFailure);
        return;
    }

    // BODY continues the part that HEAD began: no new file, no space check and no progress reset,
    // so the line total taken from the "Lines:" header stays in use. Only the encoding marks start
    // again.
    if (which == ReqBody) {
        SetState(StateBody);
        m_UUBegin = m_UUEnd = m_yEncBegin = m_yEncEnd = 0;
        MetaCall(cmdWaitForData, cmdGetBody4);
        return;
    }
    SetState(which == ReqHead ? StateHead : StateArticle);
    ResetTransferProgress();
    if (which == ReqHead) {
        m_InHeader = 1;
        m_UUBegin = m_UUEnd = m_yEncBegin = m_yEncEnd = 0;
        // This has to come before CreatePartFile, which sets m_Skip when the part is stored
        // already; clearing the marks later would lose that verdict.
        m_Binary = m_Skip = m_PowerPost = 0;
        m_MimeHeader.SetMessageId("");
    }
    // On false the job has already been ended inside the check, so no further step may be set
    // here. The same holds for CreatePartFile below.
    if (!PassSpaceChecks(which))
        return;
    if (which == ReqArticle) {
        m_InHeader = 1;
        m_UUBegin = m_UUEnd = m_yEncBegin = m_yEncEnd = 0;
        m_Binary = 0;
    }
    if (!CreatePartFile(which))
        return;
    MetaCall(cmdWaitForData, which == ReqHead ? cmdGetHead4 : cmdGetArticle4);
}

bool CPWNNTP::PassSpaceChecks(int which)
{
    struct Check {
        const std::string& folder;
        const char* status;
        const char* error;
        // The number printed in the "Setting stop error" line, different for each place that sets
        // it, so the log shows where the job stopped: 1 to 4 belong to HEAD, 5 to BODY and 6 to 9
        // to ARTICLE.
        int mark;
    };
    const bool head = which == ReqHead;
    const Check checks[] = {
        {m_PartsFolder, "Low disk space on parts drive.",
         "%T: Downloads stopped!  Drive for parts has low disk space.\n", head ? 1 : 6},
        {m_DestFolder, "Low disk space on attachments drive.",
         "%T: Downloads stopped!  Drive for attachments has low disk space.\n", head ? 2 : 7},
    };
    // The first drive found low ends the job, so the parts drive is reported ahead of the
    // attachments drive.
    for (const Check& c : checks) {
        if (!IsDriveSpaceLow(c.folder.c_str()))
            continue;
        CloseSocket();
        Status("%s", c.status);
        ErrorLogPrintf(c.error);
        ErrorLogPrintf("%T: %d Setting stop error.\n", c.mark);
        m_StopError = 1;
        MetaReturn(ResultFailure);
        return false;
    }
    return true;
}

// True means that the job goes on, not that a file is open: for a part that exists already it
// returns true with m_Skip set and nothing to write to. The receiving steps therefore test IsOpen
// before each write.
bool CPWNNTP::CreatePartFile(int which)
{
    const bool head = which == ReqHead;
    const bool overwrite = (m_Purpose & (PurposeView | PurposeWanted)) != 0;
    DiscardPartFile();
    // A stored part asked for again is replaced only by a whole article: until the
    // article has ended, it is written beside the part, which stays as it was.
    m_WritePath = m_OutputFile;
    // With a stored "a.001" the new copy goes to "a.001.new", and EndOfArticle moves it over the
    // old one. Without the overwrite purposes the path is left alone, and Create is expected to
    // report the existing file.
    if (overwrite && GetFileAttributesA(m_OutputFile.c_str()) != INVALID_FILE_ATTRIBUTES)
        m_WritePath += ".new";
    if (m_PartFile.Create(m_WritePath.c_str(), overwrite))
        return true;
    const DWORD e = m_PartFile.LastError;
    const int sock = static_cast<int>(m_Socket);
    const std::string number = ArticleNumberText();
    if (head) {
        ErrorLogPrintf("%T: Failed to create %s.  Error #%d.  Skipping.\n", m_OutputFile.c_str(), static_cast<int>(e));
    } else {
        ErrorLogPrintf("%T: GetArticle3(%d): Failed to create %s.  Error #%d.  Skipping.\n", sock,
                       m_OutputFile.c_str(), static_cast<int>(e));
        Status("Failed to create file \"%s\" for article #%s. Error #%d.  Skipping.", m_OutputFile.c_str(),
               number.c_str(), static_cast<int>(e));
    }
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) {
        // The part is stored already: the article is read to its end and left alone.
        Status(head ? "Part \"%s\" from article #%s already exists.  Skipping."
                    : "Part already exists: \"%s\" from article #%s.  Skipping.",
               m_OutputFile.c_str(), number.c_str());
        // The reply is already on its way, so its lines must still be read for the connection to
        // stay in step. After HEAD the job then ends without asking for the body.
        m_Skip = 1;
        return true;
    }
    // Nothing can be stored (device not ready, a missing or unwritable Parts folder):
    // ending as success would have the queue drop the item with no part behind it.
    CloseSocket();
    // The stop error and its code tell the owner of the job that the trouble lies with the disk
    // and not with this article.
    m_ErrorNumber = e;
    m_StopError = 1;
    ErrorLogPrintf("%T: %d Setting stop error.\n", head ? 3 : 8);
    MetaReturn(ResultFailure);
    return false;
}

// --- receiving --------------------------------------------------------------------------

const char* CPWNNTP::ReadTextLine(size_t& length)
{
    // Returns the next line, or null when the caller has to wait for data and run its step again.
    // Null does not tell a used-up step from a failed read; the wait that follows brings the
    // result in m_LastResult.
    length = 0;
    const char* line = ReadLongLine(&length);
    // The socket layer may hold far more than one read takes: what it holds is taken in
    // the same step, without a wait per read, until the step has taken ReadAheadLimit
    // bytes. Past that the step yields, so other connections and the windows get a turn.
    while (!line && m_StepBytes < ReadAheadLimit && HasSocket()) {
        // With bandwidth limiting on, a step reads no more than one receive's share and
        // stops when the limit is reached: the wait for data that follows asks the limiter
        // and pauses, as it does before every other read.
        if (g_BandwidthLimitOn && (m_StepBytes >= GetReceiveBudget() || IsBandwidthPauseDue()))
            break;
        int n = ReadIncoming();
        if (n <= 0)
            break;
        // The receiving steps set this count to 0 when they start, so the limit applies to one
        // step and not to the whole article.
        m_StepBytes += static_cast<size_t>(n);
        line = ReadLongLine(&length);
    }
    return line;
}

bool CPWNNTP::RefuseCutLine(int which)
{
    // Has to be asked after each line and before the line is tested or written. True means that
    // the job has been ended and the caller must return at once.
    if (!WasLineCut())
        return false;
    // A line longer than the reader keeps would be stored cut short: the part would be
    // damaged without anyone knowing. The article fails instead and no part remains.
    static const char* const kStep[] = {"GetArticle4", "GetHead4", "GetBody4"};
    ErrorLogPrintf("%T: %s(%d): A line of article %s is longer than %d bytes. Failing.\n", kStep[which],
                   static_cast<int>(m_Socket), ArticleNumberText().c_str(), static_cast<int>(LongLineKeep));
    Status("A line of article #%s is too long.  Failing.", ArticleNumberText().c_str());
    CloseSocket();
    DiscardPartFile();
    MetaReturn(ResultFailure);
    return true;
}

bool CPWNNTP::WritePartLine(const char* line, size_t length)
{
    // The length travels with the line, so a zero byte inside the data does not cut the write
    // short.
    return m_PartFile.Write(line, length);
}

void CPWNNTP::GetHead4()
{
    m_StepBytes = 0;
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        DiscardPartFile();
        // When the article is already to be skipped, losing the connection changes nothing: the
        // job ends as done instead of fetching a header again that would be thrown away.
        if (m_Skip)
            MetaReturn(ResultSuccess);
        else
            MetaCall(cmdDelay, cmdGetArticle1);
        return;
    }
    for (;;) {
        size_t length = 0;
        const char* line = ReadTextLine(length);
        if (!line) {
            MetaCall(cmdWaitForData, cmdGetHead4);
            return;
        }
        NoteFirstLine();
        if (RefuseCutLine(ReqHead))
            return;
        if (IsEndLine(line)) {
            UpdateSpeedDisplay();
            SetState(StateIdle);
            // Skipped articles end here, after the whole header was read. The connection is idle
            // and in step, and BODY is never sent.
            if (m_Skip) {
                DiscardPartFile();
                MetaReturn(ResultSuccess);
                return;
            }
            // The reply to HEAD does not contain the empty line that parts header and body. It is
            // added here so that the file reads like one fetched with ARTICLE.
            if (m_PartFile.IsOpen() && !WritePartLine("\r\n", 2)) {
                WriteFailure(ReqHead);
                return;
            }
            MetaCmd(cmdGetBody1);
            return;
        }
        // The sender doubles a dot that begins a line. One is dropped again, so "..\r\n" of length
        // 4 is stored as ".\r\n" of length 3.
        if (line[0] == '.' && line[1] == '.') {
            ++line;
            --length;
        }
        // The line is written before it is judged, because HandleHeaderLine may discard the part.
        // From then on IsOpen is false and the remaining header lines are only read.
        if (m_PartFile.IsOpen() && !WritePartLine(line, length)) {
            WriteFailure(ReqHead);
            return;
        }
        HandleHeaderLine(line);
    }
}

void CPWNNTP::GetBody4()
{
    m_StepBytes = 0;
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        DiscardPartFile();
        ErrorLogPrintf("GetBody4(%d): WaitForLine failed while receiving BODY. Retrying after delay.\n",
                       static_cast<int>(m_Socket));
        // The header went with the discarded part, so asking for BODY again would not do; the job
        // returns to its first step and fetches both anew.
        MetaCall(cmdDelay, cmdGetArticle1);
        return;
    }
    for (;;) {
        size_t length = 0;
        const char* line = ReadTextLine(length);
        if (!line) {
            MetaCall(cmdWaitForData, cmdGetBody4);
            return;
        }
        NoteFirstLine();
        if (RefuseCutLine(ReqBody))
            return;
        if (IsEndLine(line)) {
            EndOfArticle(ReqBody);
            return;
        }
        if (line[0] == '.' && line[1] == '.') {
            ++line;
            --length;
        }
        if (m_PartFile.IsOpen()) {
            if (!WritePartLine(line, length)) {
                WriteFailure(ReqBody);
                return;
            }
            m_ErrorNumber = 0;
        }
        // The body is tested too, since the sections of a multipart article carry their own
        // "Content-Type" lines. False leaves message/partial out, which only HandleHeaderLine
        // looks for.
        TestContentType(line, false);
        TestPowerPost(line);
        HandleBodyLine(line);
    }
}

void CPWNNTP::GetArticle4()
{
    m_StepBytes = 0;
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        DiscardPartFile();
        MetaCall(cmdDelay, cmdGetArticle1);
        return;
    }
    for (;;) {
        size_t length = 0;
        const char* line = ReadTextLine(length);
        if (!line) {
            MetaCall(cmdWaitForData, cmdGetArticle4);
            return;
        }
        NoteFirstLine();
        if (RefuseCutLine(ReqArticle))
            return;
        if (IsEndLine(line)) {
            EndOfArticle(ReqArticle);
            return;
        }
        if (line[0] == '.' && line[1] == '.') {
            ++line;
            --length;
        }
        // For a part that is stored already no file is open, and the loop just reads the article
        // through to its end line.
        if (m_PartFile.IsOpen() && !WritePartLine(line, length)) {
            WriteFailure(ReqArticle);
            return;
        }
        TestContentType(line, false);
        if (m_InHeader)
            HandleArticleHeaderLine(line);
        else
            HandleBodyLine(line);
    }
}

// --- line tests -------------------------------------------------------------------------

// The line tests run for every line of every article: a look at the first byte spares
// the run-time library's calls for the millions of data lines.
void CPWNNTP::TestContentType(const char* line, bool partial)
{
    if (line[0] != 'C' || strncmp(line, "Content-Type", 12) != 0)
        return;
    // Any type other than text/plain or multipart counts as binary: "application/octet-stream"
    // sets the mark, and so does "text/html". The mark is only set here, never cleared, so a later
    // text section does not undo it.
    if (!FindNoCase(line, "text/plain") && !FindNoCase(line, "multipart"))
        m_Binary = 1;
    if (partial && FindNoCase(line, "message/partial"))
        m_Partial = 1;
}

void CPWNNTP::TestPowerPost(const char* line)
{
    // Setting bit 0x20 folds 'X' to 'x', so one comparison covers both cases before the costlier
    // calls.
    if ((line[0] | 0x20) == 'x' && _strnicmp(line, "X-Newsposter", 12) == 0 &&
        FindNoCase(line, "YENC-POWER-POST-A&A"))
        m_PowerPost = 1;
}

void CPWNNTP::ParseMessageIdLine(const char* line)
{
    // Parse takes writable text. It gets a copy, because the callers go on testing the same line
    // afterwards.
    std::string copy(line);
    m_MimeHeader.Parse(&copy[0]);
}

void CPWNNTP::TakeLinesHeader(const char* line)
{
    // Skips the 7 characters of "Lines: ". The count becomes the total against which
    // HandleBodyLine counts the lines received, and the basis of the estimate in IsRejectedBySize.
    m_Lines = ReadLinesValue(line + 7);
    m_Progress.total = static_cast<uint32_t>(m_Lines);
    m_Progress.changed = 1;
}

void CPWNNTP::TakeFromHeader(const char* line, const char* step)
{
    std::string address = MIME::ExtractAddress(line + 6);
    // Stored even when no address was found, so m_From never keeps the sender of another article.
    m_From = address;
    if (address.empty())
        ErrorLogPrintf("%T: %s(): Unable to extract email address from \"%s\"\n", step, line);
}

// Applies the rules that decide whether the body is worth fetching. A match sets m_Skip but does
// not stop the reading: GetHead4 takes the header to its end and acts on the mark there.
void CPWNNTP::HandleHeaderLine(const char* line)
{
    const bool wanted = (m_Purpose & (PurposeView | PurposeWanted)) != 0;
    // 1. The message-id history.
    if (!m_Skip && GetMsgIdSkip() && _strnicmp(line, "Message-Id", 10) == 0) {
        ParseMessageIdLine(line);
        const char* id = m_MimeHeader.messageId.GetText();
        if (*id) {
            CMsgId* entry = nullptr;
            if (gMsgIdManager.Find(id, &entry) && entry) {
                // Two marks are kept for an id: this one for a header seen, the other set by
                // RecordDownloaded for a stored article. Only the second leads to a skip, so an
                // article whose body failed earlier is fetched again.
                entry->m_flags |= CMsgId::kFlagHead;
                if ((entry->m_flags & CMsgId::kFlagBody) && !wanted) {
                    Status("Skipping article %s.  Message-Id <%s> already downloaded.", ArticleNumberText().c_str(), id);
                    m_Skip = 1;
                }
            } else if (GetMsgIdDays() > 0) {
                entry = nullptr;
                if (gMsgIdManager.Add(id, &entry) && entry)
                    entry->m_flags |= CMsgId::kFlagHead;
            }
        }
    }
    // 2. A power post keeps its own part names.
    TestPowerPost(line);
    // 3. The content type.
    TestContentType(line, true);
    // 4. The parameters of a message/partial part.
    if (m_Partial) {
        // Step 3 must come first, so that parameters on the "Content-Type" line itself are taken.
        // "message/partial; number=2; total=3" gives part 2 of 3.
        GetHeaderParamInt(line, "total", m_PartialTotal);
        GetHeaderParamInt(line, "number", m_PartialNumber);
        if (GetHeaderParamText(line, "id", m_PartialId))
            MakeSafeFilename(m_PartialId);
    }
    // 5. The header filter.
    if (!wanted && m_HeaderFilter && (GetEDSF() & 0x100) == 0 && m_HeaderFilter->Match(line)) {
        m_Skip = 1;
        if (m_PartFile.IsOpen()) {
            DiscardPartFile();
            Status("Header filter matched #%s: %s", ArticleNumberText().c_str(), line);
        }
    }
    // 6. Crossposts.
    if (_strnicmp(line, "Newsgroups:", 11) == 0) {
        // Groups are parted by commas, so there is one group more than commas. "Newsgroups: a,b,c"
        // has 2 commas and 3 groups, and is skipped when the limit is 2. The histogram is fed the
        // commas, not the groups.
        int commas = 0;
        for (const char* p = line; *p; ++p)
            if (*p == ',')
                ++commas;
        g_CrosspostHistogram.Add(commas);
        if (GetMaxCrosspostsOption() && static_cast<long long>(commas) + 1 > static_cast<long long>(GetMaxCrossposts())) {
            Status("Too many crossposts (%d). Ignoring article #%s in %s", commas + 1, ArticleNumberText().c_str(),
                   m_SelectedGroup.c_str());
            m_Skip = 1;
        }
    }
    // 7. Lines, and the size estimate.
    if (_strnicmp(line, "Lines: ", 7) == 0) {
        TakeLinesHeader(line);
        // The test runs here because the line count has just become known; an article without a
        // "Lines:" header is not judged by size.
        if (!wanted && IsRejectedBySize()) {
            m_Skip = 1;
            DiscardPartFile();
        }
    }
    // 8. Where the article came from, for the trace switch.
    if (gSwitches.trace) {
        static const char* const kTrace[] = {"x-trace:", "trace:", "x-nntp-posting-host:", "nntp-posting-host:",
                                             "x-original-nntp-posting-host:", "original-nntp-posting-host:"};
        for (const char* t : kTrace)
            if (_strnicmp(line, t, strlen(t)) == 0) {
                DebugLog("%T: %s\n", line);
                break;
            }
    }
    // 9. The poster, and the twit rules.
    if (_strnicmp(line, "From: ", 6) == 0) {
        TakeFromHeader(line, "GetHead4");
        int index = -1;
        if (gTwitList.FindMatch(line + 6, &index)) {
            Status("Twit rule line #%d matched \"%s\"", index, line + 6);
            m_Skip = 1;
            DiscardPartFile();
        }
    }
}

void CPWNNTP::HandleArticleHeaderLine(const char* line)
{
    // The empty line ends the header. The counter restarts so that progress covers body lines
    // only, like the total from the "Lines:" header.
    if (line[0] == '\r' && line[1] == '\n') {
        m_InHeader = 0;
        m_Progress.done = 0;
        m_Progress.changed = 1;
        UpdateSpeedDisplay();
        return;
    }
    if (_strnicmp(line, "Lines: ", 7) == 0)
        TakeLinesHeader(line);
    // The id is only remembered here: without it RecordDownloaded would find no id at the end and
    // record nothing.
    if (GetMsgIdSkip() && _strnicmp(line, "Message-Id", 10) == 0)
        ParseMessageIdLine(line);
    if (_strnicmp(line, "From: ", 6) == 0)
        TakeFromHeader(line, "GetArticle4");
}

void CPWNNTP::HandleBodyLine(const char* line)
{
    ++m_Progress.done;
    m_Progress.changed = 1;
    // Each test below needs one of these four first letters, so any other line is done after one
    // look. A new test for another letter has to be added here as well. 'M' opens a full uuencoded
    // line: 32 plus 45 data bytes is 77, the code of 'M'.
    const char first = line[0];
    if (first != '=' && first != 'b' && first != 'e' && first != 'M')
        return;
    if (strncmp(line, "=ybegin ", 8) == 0)
        m_yEncBegin = 1;
    else if (strncmp(line, "begin ", 6) == 0)
        m_UUBegin = 1;
    else if (strncmp(line, "=yend ", 6) == 0)
        m_yEncEnd = 1;
    else if (strncmp(line, "end\r", 4) == 0)
        m_UUEnd = 1;
    else if (!m_Binary && line[0] == 'M' && g_ArticleLinks.isUULine && g_ArticleLinks.isUULine(line))
        m_Binary = 1;
}

bool CPWNNTP::IsRejectedBySize()
{
    // The last part of a set is usually shorter than the others, so multiplying its lines by the
    // number of parts would give too low a figure. Part 10 of 10 is therefore never rejected,
    // while a single article, part 1 of 1, is judged.
    if (m_Part >= 2 && m_Part == m_Total)
        return false;
    // Both figures come from outside (the server's "Lines:" header, the subject's total):
    // their product fits 64 bits, but 62 bytes a line of it need not, so the size
    // estimate starts from a line count held where that product still fits.
    const long long lines = static_cast<long long>(m_Lines) * m_Total;
    const long long kLinesCap = LLONG_MAX / 62;
    const long long sized = lines > kLinesCap ? kLinesCap : (lines < -kLinesCap ? -kLinesCap : lines);
    // Takes 62 bytes a line less a quarter, in KB. A part of 8000 lines in a set of 10 gives 80000
    // lines, 4960000 bytes, 3720000 after the quarter is taken off, and so 3632 KB.
    const long long kb = (62 * sized - (62 * sized) / 4) / 1024;
    const int L = Clamp32(lines);
    const int K = Clamp32(kb);
    const char* file = m_OutputFile.c_str();
    // The limits themselves are allowed: a set exactly at the maximum or minimum passes. The first
    // rule that rejects also gives the status text, and the rest are not tried.
    if (GetLongerThanOption() && lines > static_cast<long long>(GetMaxLines())) {
        Status("Rejected \"%s\".  Estimated lines(%d) > %d", file, L, static_cast<int>(GetMaxLines()));
        return true;
    }
    if (GetShorterThanOption() && lines < static_cast<long long>(GetMinLines())) {
        Status("Rejected \"%s\".  Estimated lines(%d) < %d", file, L, static_cast<int>(GetMinLines()));
        return true;
    }
    if (GetLargerThanOption() && kb > static_cast<long long>(GetMaxSize())) {
        Status("Rejected \"%s\".  Estimated size(%dKB) > %dKB", file, K, static_cast<int>(GetMaxSize()));
        return true;
    }
    if (GetSmallerThanOption() && kb < static_cast<long long>(GetMinSize())) {
        Status("Rejected \"%s\".  Estimated size(%dKB) < %dKB", file, K, static_cast<int>(GetMinSize()));
        return true;
    }
    return false;
}

// --- the end of an article --------------------------------------------------------------

void CPWNNTP::EndOfArticle(int which)
{
    // The end line has been read, so nothing of this reply is left and the connection can take the
    // next command.
    SetState(StateIdle);
    // The buffered end of the part goes out first: a part whose last bytes were not
    // written is a failed write, never a stored part.
    if (m_PartFile.IsOpen() && !m_PartFile.Flush()) {
        WriteFailure(which);
        return;
    }
    // The file is closed before the move below, since Windows may refuse to move a file that is
    // still held open.
    ClosePartFile();
    if (!m_WritePath.empty() && m_WritePath != m_OutputFile) {
        // Keeps the ".new" name for the move and the clean-up, because m_WritePath is set back to
        // the final name before the move is tried.
        const std::string written = m_WritePath;
        m_WritePath = m_OutputFile;
        if (!MoveFileExA(written.c_str(), m_OutputFile.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            // The stored part could not be replaced (in use, denied): it stays, and the
            // new copy goes; the job fails rather than claim a part it did not store.
            const DWORD e = GetLastError();
            // The error code is read before this, as the shredder makes system calls of its own
            // that may replace it.
            ShredderFile shredder(written.c_str());
            shredder.Shred(GetDelMethodParts());
            m_ErrorNumber = e;
            m_StopError = 1;
            ErrorLogPrintf("%T: Failed to replace %s.  Error #%d.  Failing.\n", m_OutputFile.c_str(), static_cast<int>(e));
            Status("Failed to replace \"%s\" for article #%s. Error #%d.", m_OutputFile.c_str(),
                   ArticleNumberText().c_str(), static_cast<int>(e));
            ResetTransferProgress();
            UpdateSpeedDisplay();
            if (which == ReqArticle)
                SendSessionMessage(PW_SESSION_QNEXT);
            MetaReturn(ResultFailure);
            return;
        }
    }
    if (GetSourceLogOption())
        DebugLog("%T: Saved \"%s\" part %d of %d to \"%s\" from article %s, group %s, server %s\n", m_FileName.c_str(),
                 m_Part, m_Total, m_OutputFile.c_str(), ArticleNumberText().c_str(), m_Newsgroup.c_str(),
                 m_ServerName.c_str());
    RecordDownloaded();
    // A skipped ARTICLE means that the part was there before, so it is not handed on for decoding
    // again. On the other route a skipped article never gets this far.
    if (which != ReqArticle || !m_Skip)
        ArticleDecode();
    ResetTransferProgress();
    UpdateSpeedDisplay();
    if (which == ReqArticle)
        SendSessionMessage(PW_SESSION_QNEXT);
    MetaReturn(ResultSuccess);
}

void CPWNNTP::RecordDownloaded()
{
    // An article fetched only to be viewed is not recorded, so viewing it does not cause a later
    // download to be skipped.
    if (!GetMsgIdSkip() || GetMsgIdDays() == 0 || (m_Purpose & PurposeView))
        return;
    const char* id = m_MimeHeader.messageId.GetText();
    if (!*id)
        return;
    CMsgId* entry = nullptr;
    // The id may be new, for instance on the ARTICLE route, where no header step adds it. If it
    // cannot be added, the download still counts as done and only the history lacks it.
    if (!gMsgIdManager.Find(id, &entry) || !entry) {
        entry = nullptr;
        if (!gMsgIdManager.Add(id, &entry) || !entry)
            return;
    }
    entry->m_flags |= CMsgId::kFlagBody;
}

void CPWNNTP::WriteFailure(int which)
{
    // Copied at once, because the code decides the status text below, after DiscardPartFile has
    // worked on the same file object.
    const DWORD e = m_PartFile.LastError;
    const int sock = static_cast<int>(m_Socket);
    m_ErrorNumber = e;
    m_StopError = 1;
    if (which == ReqArticle) {
        uint64_t freeBytes = 0;
        // Asked before the part is discarded: deleting the file would give its space back, and the
        // log would show more room than the write had.
        bool gotFree = GetDiskFreeBytes(m_OutputFile.c_str(), freeBytes);
        const int attempted = static_cast<int>(m_PartFile.LastAttempted);
        const int written = static_cast<int>(m_PartFile.LastWritten);
        ErrorLogPrintf("%T: GetArticle4(%d): Disk full error. Attempted: %d, written %d, free: %I64d, retcal: %d.\n",
                       sock, attempted, written, static_cast<long long>(freeBytes), gotFree ? 1 : 0);
        size_t cut = m_OutputFile.find_last_of("\\/");
        std::string folder = cut == std::string::npos ? std::string() : m_OutputFile.substr(0, cut + 1);
        // Splits the path only to print it: "C:\Parts\a.001" gives the folder "C:\Parts\" and the
        // drive "C:", and the log joins them again. A path without a drive letter gives an empty
        // drive.
        std::string drive = folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : std::string();
        ErrorLogPrintf("%T: GetArticle4(%d): Path: %s%s\n", sock, drive.c_str(), folder.c_str() + drive.size());
        // Adds a line when the figures do not look like a simply full disk, that is, with more
        // than 16384 bytes free or with some of the bytes written.
        if ((gotFree && freeBytes > 16384) || written > 0)
            ErrorLogPrintf("%T: GetArticle4(%d): The write failed with %I64d bytes free on the drive after %d of %d bytes.\n",
                           sock, static_cast<long long>(freeBytes), written, attempted);
        ErrorLogPrintf("%T: 9 Setting stop error.\n");
        ErrorLogPrintf("%T: GetArticle4(%d): Error %d when writing %d bytes to file. %d written.\n", sock,
                       static_cast<int>(e), attempted, written);
    } else {
        if (which == ReqHead)
            m_Skip = 1;
        ErrorLogPrintf("%T: %d Setting stop error.\n", which == ReqHead ? 4 : 5);
        ErrorLogPrintf(which == ReqHead ? "GetHead4(): Error %d when writing line to file.\n"
                                        : "GetBody4(): Error %d when writing line to file.\n",
                       static_cast<int>(e));
    }
    DiscardPartFile();
    if (e == ERROR_DISK_FULL)
        Status("Disk is full.  Stopping.  Delete or move some files and click Go to continue.");
    else
        Status("Error %d when writing line to file.  Failing.", static_cast<int>(e));
    CloseSocket();
    if (which == ReqArticle)
        SendSessionMessage(PW_SESSION_QNEXT);
    MetaReturn(ResultFailure);
}

// --- supporting operations --------------------------------------------------------------

bool CPWNNTP::IsDriveSpaceLow(const char* path)
{
    if (!GetLowDiskOption())
        return false;
    uint64_t freeBytes = 0;
    // If the free space cannot be read, the drive counts as having room, so a failing query does
    // not stop the downloads.
    if (!GetDiskFreeBytes(path, freeBytes))
        return false;
    // The setting counts in millions of bytes: 50 gives 50000000. It is widened before the
    // multiplication so that a large setting does not overflow 32 bits. Free space exactly at the
    // limit counts as low.
    const uint64_t limit = static_cast<uint64_t>(GetLowDiskValue()) * 1000000ull;
    if (freeBytes > limit)
        return false;
    ErrorLogPrintf("%T: Space available on \"%s\" is %I64d.  Lower limit is %I64d\n", path,
                   static_cast<long long>(freeBytes), static_cast<long long>(limit));
    return true;
}

void CPWNNTP::DiscardPartFile()
{
    // With nothing open this does nothing, so failure paths can call it freely and more than once.
    // It also protects a stored part: once EndOfArticle has closed the file, a later call here
    // deletes nothing.
    if (!m_PartFile.IsOpen())
        return;
    m_PartFile.Abandon();
    if (!m_WritePath.empty()) {
        // Removes the file that was being written, not m_OutputFile: when a stored part is being
        // replaced, only its ".new" copy goes.
        ShredderFile shredder(m_WritePath.c_str());
        shredder.Shred(GetDelMethodParts());
    }
}

bool CPWNNTP::ClosePartFile()
{
    return m_PartFile.Close();
}

void CPWNNTP::ResetTransferProgress()
{
    // This line count stands until a "Lines:" header supplies one, while the total shown for
    // progress stays 0 for as long as it is unknown.
    m_Lines = 65535;
    m_Progress.total = 0;
    m_Progress.done = 0;
    m_Progress.changed = 1;
    ResetSpeed();
}
