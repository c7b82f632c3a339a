#pragma once
// One news-server connection of the GUI thread together with the one job it runs. The
// protocol is written as numbered steps ("meta commands"): a step does a little work,
// sends at most one command, and then either runs the next step or waits; the wait ends
// in a socket notification or the one-second tick, which resumes the chain. A return
// stack of step numbers lets one chain call another (connecting, logging on, selecting
// the group) and come back with a result: 0 success, 2 failure.
#include "connections/CMSNLogon.h"
#include "connections/NNTPLinks.h"
#include "connections/PartFileWriter.h"
#include "connections/SSLSocket.h"
#include "connections/SpeedMeter.h"
#include "connections/TransferProgress.h"
#include "foundation/CListLog.h"
#include "foundation/PWArray.h"
#include "headers/ArticleInfoList.h"
#include "headers/ArticleRange.h"
#include "headers/XOverCacheFile.h"
#include "headers/mime/MIMEHeader.h"
#include "headers/SearchString.h"
#include "headers/UsenetArticle.h"

#include <cstdint>
#include <string>

class CPWNNTP;
class CQueueAdditional;
class SearchString;

// Every live connection, in order of construction (not owned).
extern PWArray<CPWNNTP*> g_NNTPList;

// The end-of-job callback and its two values. The values are pointer-sized: owners pass
// a slot or session pointer through them.
using NNTPJobCallback = void (*)(uintptr_t value1, uintptr_t value2);

// "name = value" anywhere in a header line (the name without regard to case), the value
// a token or a quoted string. False for a null line or name, a missing name or no "=".
bool GetHeaderParamText(const char* line, const char* name, CFlexiStringBase& out);
bool GetHeaderParamInt(const char* line, const char* name, int& out);

class CPWNNTP : public SSLSocket {
public:
    enum { IncomingSize = 131072, LineSize = 4096, LineKeep = 4093, StackSize = 8192,
           MaxArgLength = 224 };
    // The most a line of article text or overview keeps: a bound on the memory a server
    // can make one connection hold by never ending a line, far above any real line.
    enum : size_t { LongLineKeep = 1048576 };
    enum State {
        StateClosed = 0, StateConnecting = 1, StateGreeting = 2, StateIdle = 3,
        StateArticleSent = 4, StateArticle = 5, StateBodySent = 6, StateBody = 7,
        StateHeadSent = 8, StateHead = 9, StatePostSent = 10, StatePostText = 11,
        StateMSNSent = 14, StateMSNToken = 15, StateUserSent = 16, StatePassSent = 17,
        StateGroupSent = 18, StateModeReaderSent = 19, StateListSent = 20, StateList = 21,
        StateXoverSent = 23
    };
    enum Result { ResultSuccess = 0, ResultFailure = 2 };
    enum FailureKind { FailNone = 0, FailTransient = 1, FailPermanent = 2 };
    // Posting has a type of its own so that rules for download connections (the idle
    // close of "-ic") leave a post alone.
    enum JobType { JobArticle = 1, JobNewsgroups = 2, JobHeaders = 3, JobPost = 4 };
    // Newsgroup-list filters: every group; every group the search expression matches and
    // the filter expression does not; the groups of a wildmat (LIST ACTIVE).
    enum MaskType { MaskAll = 0, MaskExpressions = 1, MaskWildmat = 2 };
    enum Command {
        cmdNone = 0, cmdMSNAuth1, cmdMSNAuth2, cmdMSNAuth3, cmdMSNAuth4, cmdMSNAuth5,
        cmdAuthenticate1 = 6, cmdAuthenticate2, cmdAuthenticate3,
        cmdModeReader1 = 9, cmdModeReader2, cmdModeReader3, cmdModeReader4, cmdModeReaderAuth,
        cmdGetSubjects1 = 14, cmdGetSubjects2, cmdGetSubjects3, cmdGetSubjects4,
        cmdGetSubjectsAuth, cmdGetSubjectsFromCache,
        cmdGetNewsgroups1 = 20, cmdGetNewsgroups2, cmdGetNewsgroups3, cmdGetNewsgroups4,
        cmdGetNewsgroupsAuth,
        cmdGetArticle1 = 25, cmdGetArticle2, cmdGetArticle3, cmdGetArticle4, cmdGetArticleAuth,
        cmdGetHead2 = 30, cmdGetHead3, cmdGetHead4, cmdGetHeadAuth,
        cmdGetBody1 = 34, cmdGetBody2, cmdGetBody3, cmdGetBody4,
        cmdUnassigned38 = 38,
        cmdForceSelectGroup1 = 39, cmdSelectGroup1, cmdSelectGroup2, cmdSelectGroup3,
        cmdSelectGroupAuth,
        cmdGetToIdle = 44, cmdGetToIdle2,
        cmdConnect1 = 46, cmdConnect2, cmdConnect3, cmdConnect4, cmdConnect5, cmdConnectAuth,
        cmdWaitForData = 52, cmdDial, cmdDelay, cmdBandwidthDelay, cmdGenericDelay3,
        cmdRejectDelay57, cmdRejectDelay58, cmdGenericDelay10,
        cmdPost1 = 60, cmdPost2, cmdPost3, cmdPost4, cmdPostAuth,
        cmdCallback = 65, cmdLast = 65
    };

    static const char* const kInvalidGroup;   // "+-Invalid Newsgroup Name-+"

    CPWNNTP(const char* dialEntry, const char* dialUser, const char* dialPassword,
            CListLog* statusLog);
    ~CPWNNTP() override;

    // Socket notifications.
    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnTLSFailure(const std::string& reason, bool certificateRefused) override;

    // The engine.
    bool MetaCmd(int command);
    void Push(int command);
    int Pop();
    void MetaCall(int command, int returnCommand);
    void MetaReturn(int result);
    void MetaReturn();
    int GetConnectionState() const { return m_State; }
    int SetState(int state);
    void SendCommand(const char* text, int state);
    bool QueueSend(const char* text);
    bool send_until_blocked();
    // The next complete line (with its CR LF) or null; valid until the next call. Keeps
    // at most 4093 bytes of a line: for command replies.
    const char* ReadLine();
    // The same for article text and overview lines, which may be longer than any reply:
    // the whole line up to LongLineKeep bytes; *length (when given) gets the bytes stored,
    // which may include zero bytes. Both readers share the partial line, so a reply and
    // the text after it can be read with either.
    const char* ReadLongLine(size_t* length = nullptr);
    // True when the line last returned lost bytes to its reader's limit.
    bool WasLineCut() const { return m_LineCut; }
    int ReadIncoming();
    void CloseHandle();
    void CloseSocket();
    void Disconnect(bool sendQuit, int flags);
    void CloseAndHangUp();
    void OnTick();
    static void OnTickAll();
    bool IsThresholdOK() const;
    void UpdateSpeedDisplay();

    // The common shape of the job starters: type, server (kept lower case), port (0: the
    // server's own), logon, newsgroup, callback; then the first command with 65 to return
    // to. The article, header, newsgroup-list and posting jobs start through it.
    bool StartJob(int jobType, int firstCommand, const char* server, int port,
                  const char* user, const char* password, const char* newsgroup,
                  NNTPJobCallback callback, uintptr_t value1, uintptr_t value2);

    // The article job: fetches one article (by number, or by message-id when the number
    // is ArticleNumber::Max()) into its part file and hands it over for decoding. The
    // caller stores the queue item's key (SetArticleKey) first. Always true.
    bool GetArticle(CQueueAdditional* additional, const char* fileName, const char* partsFolder,
                    const char* outputFolder, int part, int total, const char* server,
                    const char* user, const char* password, const char* newsgroup,
                    ArticleNumber articleNumber, int purpose, int useArticle,
                    const SearchString* headerFilter, HWND stateText, NNTPJobCallback callback,
                    uintptr_t value1, uintptr_t value2, int port, HWND speedText);
    // Purpose bits of a queued article.
    enum Purpose { PurposeView = 1, PurposeWanted = 2, PurposeFirst = 4, PurposeText = 8 };
    enum : size_t { ReadAheadLimit = 4 * 1024 * 1024 };

    // Holds one reference to the record (null: none), releasing the one held.
    void SetAdditional(CQueueAdditional* additional);
    // Free space of the path's drive at or below "LowDiskValue" MB while "LowDiskOption" is on.
    bool IsDriveSpaceLow(const char* path);
    // Closes the open part file and destroys it ("DelMethodParts"); nothing when none is open.
    void DiscardPartFile();
    // Closes the open part file, keeping it; false when its last bytes could not be written.
    bool ClosePartFile();
    // The size estimate from "Lines:" and the total against the download limits.
    bool IsRejectedBySize();
    void ResetTransferProgress();
    // What becomes of a stored part: article window, "text.txt", partial rename, decode.
    void ArticleDecode();
    // Appends the part to "text.txt" of the attachments folder after the separator.
    bool StoreTextArticle();

    void SetArticleKey(const char* key) { m_ArticleKey = key ? key : ""; }
    std::string GetArticleKey() const { return m_ArticleKey; }
    std::string GetOutputFile() const { return m_OutputFile; }
    std::string GetMessageId() const { return m_MessageId; }
    uint32_t GetErrorNumber() const { return m_ErrorNumber; }
    bool IsStopError() const { return m_StopError != 0; }
    bool IsSkipped() const { return m_Skip != 0; }
    const std::string& GetPoster() const { return m_From; }
    // WriteFile calls made for part files by this connection.
    uint64_t GetPartFileWrites() const { return m_PartFile.WriteCalls; }
    // The newsgroup list into targetPath (moved there only once the whole list arrived).
    bool GetNewsgroups(const char* targetPath, const char* server, const char* user,
                       const char* password, int maskType, const char* wildmat,
                       const char* search, const char* filter, HWND countControl,
                       NNTPJobCallback callback, uintptr_t value1, uintptr_t value2, int port);
    // Posts a copy of the article to its server, with port and logon from the engine's
    // server list. False, and no callback, while there is no engine.
    bool Post(const OutgoingArticle& outgoing, NNTPJobCallback callback, uintptr_t value1,
              uintptr_t value2);
    void SetServerHost(const char* name);
    // The article of the last posting job, until the next one.
    const UsenetArticle& GetPostedArticle() const { return m_PostArticle; }
    // True once the server answered "240" to the last posted article.
    bool IsPostAccepted() const { return m_PostAccepted; }
    uint32_t GetLinesReceived() const { return m_LinesReceived; }
    // The temporary newsgroup list ("TempNewsgroups.txt" in the master-list folder).
    static std::string NewsgroupsTempPath();

    // Dial events of RAS for this connection, and for every connection waiting on a dial.
    void OnDial(unsigned state, unsigned error);
    static void OnDialAll(unsigned state, unsigned error);
    bool IsDialing() const { return m_Dialing != 0; }

    // Text setters: a null text leaves the field empty and returns false.
    bool SetUserName(const char* text) { return SetText(m_UserName, text); }
    bool SetPassword(const char* text) { return SetText(m_Password, text); }
    bool SetOutputFile(const char* text) { return SetText(m_OutputFile, text); }
    bool SetNewsgroup(const char* text) { return SetText(m_Newsgroup, text); }
    bool SetSelectedGroup(const char* text) { return SetText(m_SelectedGroup, text); }

    // The header job: fetches the overview headers of one group for the range the mode
    // asks for (0 new, 1 all, 2 the newest n, 3 the newest n but none below next), only
    // the numbers the header cache lacks, merges them into the cache and reads the range
    // back into the list. expressions: ten search and filter expressions or null.
    enum { kExpressionCount = 10 };
    bool GetSubjects(const char* server, const char* user, const char* password, const char* group,
                     int mode, ArticleNumber next, ArticleNumber n, CArticleInfoList* list,
                     HWND statusControl, NNTPJobCallback callback, uintptr_t value1, uintptr_t value2,
                     int port, SearchString* const* expressions);
    // Fills the list from the group's cache file alone, without a connection. range holds
    // {next article, n} on entry and the range loaded on return; highest gets the highest
    // article number seen in the file. False for a null list or a cache file that cannot
    // be opened.
    static bool LoadSubjectsFromCache(const char* server, const char* group, int mode,
                                      ArticleRange* range, CArticleInfoList* list,
                                      SearchString* const* expressions, ArticleNumber* highest,
                                      HWND statusControl);
    // Merges the closed temporary file into the group's cache file and, when that worked,
    // records in the cache index what it now holds: the whole request, or with partial
    // only the file's own first to last. False when nothing was recorded.
    bool MergeCache(bool partial);
    // The cache folder: "CacheFolder" with its macros expanded, else the install folder's
    // "Cache\"; always ending in a separator.
    static std::string HeaderCacheFolder();
    // The number the session stores back as the group's next article.
    ArticleNumber GetNextArticleOut() const { return m_NextArticleOut; }
    int GetReceivedLines() const { return m_ReceivedLines; }
    const ArticleRangeList& GetWantedRanges() const { return m_WantedRanges; }
    ArticleNumber GetRequestedFirst() const { return m_RequestedFirst; }
    ArticleNumber GetRequestedLast() const { return m_RequestedLast; }
    ArticleNumber GetExpectedCount() const { return m_ExpectedCount; }
    const CXOverCacheFile& GetTempCache() const { return m_TempCache; }

    std::string GetServerName() const { return m_ServerName; }
    std::string GetConnectedServerName() const { return m_ConnectedServer; }
    const std::string& GetSelectedGroup() const { return m_SelectedGroup; }
    const std::string& GetGreeting() const { return m_Greeting; }
    int GetCurrentCommand() const { return m_CurrentCommand; }
    int GetStackDepth() const { return m_StackDepth; }
    int GetLastResult() const { return m_LastResult; }
    int GetFailureKind() const { return m_FailureKind; }
    int GetPasswordsSent() const { return m_PasswordsSent; }
    bool IsRefused() const { return m_Refused != 0; }
    bool IsJobActive() const { return m_JobActive != 0; }
    bool IsDelayActive() const { return m_DelayActive != 0; }
    int GetDelaySeconds() const { return m_DelaySeconds; }
    bool IsWaiting() const { return m_WaitingForData != 0; }
    int GetPort() const { return m_JobPort; }
    int GetJobType() const { return m_JobType; }
    // From the last GROUP reply.
    ArticleNumber GetGroupCount() const { return m_GroupCount; }
    ArticleNumber GetGroupFirst() const { return m_GroupFirst; }
    ArticleNumber GetGroupLast() const { return m_GroupLast; }
    const TransferProgress& GetProgress() const { return m_Progress; }
    // The search page this connection belongs to: its session messages go there, never to
    // another session's page. A connection nobody gave one falls back to g_hSessionWnd; one
    // whose page has gone (given null) sends nowhere, as the fallback is some other session.
    void SetSessionWindow(HWND window)
    {
        m_hSessionWnd = window;
        m_OwnSessionWindow = true;
    }
    HWND GetSessionWindow() const { return m_hSessionWnd; }
    // Sends a session message (wParam 0, lParam 0) to this connection's session page.
    void SendSessionMessage(UINT message);
    TransferProgress& Progress() { return m_Progress; }
    // The server's reply that ended the last article job without the article ("430 no
    // such article"), empty when none did.
    const std::string& GetArticleReply() const { return m_ArticleReply; }
    void SetStateTextControl(HWND h) { m_hStateText = h; }
    void SetSpeedTextControl(HWND h) { m_hSpeedText = h; }

    // Connection debug lines on ("log" or "ilog"), received-data lines ("ilog").
    // As the switches stood at creation; the live module switches may override them.
    bool m_DebugOn;
    bool m_DataDebugOn;
    bool DebugOn() const;
    bool DataDebugOn() const;

private:
    HWND m_hSessionWnd = nullptr;
    bool m_OwnSessionWindow = false;

public:

protected:
    // The steps.
    void cmdNoneStep();
    void Authenticate1();
    void Authenticate2();
    void Authenticate3();
    void ModeReader1();
    void ModeReader2();
    void ModeReader3();
    void ModeReader4();
    void ModeReaderAuth();
    void ForceSelectGroup1();
    void SelectGroup1();
    void SelectGroup2();
    void SelectGroup3();
    void SelectGroupAuth();
    void GetToIdle();
    void GetToIdle2();
    void Connect1();
    void Connect2();
    void Connect3();
    void Connect4();
    void Connect5();
    void ConnectAuth();
    void WaitForData();
    void Dial();
    void Delay();
    void BandwidthDelay();
    void GenericDelay(int seconds);
    void Callback();
    // The header job's steps.
    void GetSubjects1();
    void GetSubjects2();
    void GetSubjects3();
    void GetSubjects4();
    void GetSubjectsAuth();
    void GetSubjectsFromCache();
    // The article job's steps.
    void GetArticle1();
    void GetArticle2();
    void GetArticle3();
    void GetArticle4();
    void GetArticleAuth();
    void GetHead2();
    void GetHead3();
    void GetHead4();
    void GetHeadAuth();
    void GetBody1();
    void GetBody2();
    void GetBody3();
    void GetBody4();
    // The shared parts of the steps above.
    enum ArticleCommand { ReqArticle, ReqHead, ReqBody };
    void SendArticleRequest(int which);
    void JudgeArticleReply(int which);
    bool CreatePartFile(int which);
    bool PassSpaceChecks(int which);
    // The next line of an article's text with its CR LF, and its length; null when no
    // complete line is buffered.
    const char* ReadTextLine(size_t& length);
    // Fails the article when the line just read was too long to keep whole.
    bool RefuseCutLine(int which);
    void HandleHeaderLine(const char* line);
    void HandleArticleHeaderLine(const char* line);
    void HandleBodyLine(const char* line);
    void TestContentType(const char* line, bool partial);
    void TestPowerPost(const char* line);
    void ParseMessageIdLine(const char* line);
    void TakeLinesHeader(const char* line);
    void TakeFromHeader(const char* line, const char* step);
    void EndOfArticle(int which);
    void WriteFailure(int which);
    bool WritePartLine(const char* line, size_t length);
    void NoteFirstLine();
    void RecordDownloaded();
    std::string ArticleNumberText() const;
    void MSNAuth3();
    void MSNAuth4();
    void MSNAuth5();
    // A refused or failed MSN logon: the lines for the logs (with the security provider's
    // reason when it failed), permanent failure, the session told. statusFormat may hold
    // one %s, for the server's name.
    void MSNRefused(const char* debugLine, const char* statusFormat, bool providerFailed);
    void GetNewsgroups1();
    void GetNewsgroups2();
    void GetNewsgroups3();
    void GetNewsgroups4();
    void GetNewsgroupsAuth();
    void Post1();
    void Post2();
    void Post3();
    void Post4();
    void PostAuth();
    // Closes the temporary newsgroup list; deletes it too when asked.
    void CloseListFile(bool remove);
    // The steps of the jobs built on this engine (articles, headers, newsgroup list,
    // posting, the MSN logon). Until a job's steps exist its chain fails at once.
    virtual void JobStep(int command);
    // The Auth rule: success runs the step; a transient failure waits the server delay
    // and then runs it; any other failure returns failure.
    void AuthRule(int step);
    // Ends the job at once with a permanent failure (a refused logon or certificate,
    // which another attempt would meet again), whatever steps were waiting.
    void EndJobPermanently();

    void Debug(const char* fmt, ...);
    void Status(const char* fmt, ...);
    // The header job's helpers.
    void ShowSubjectStatus();
    // Empties the session's list and its view, and the received count.
    void ClearSubjectList();
    void SetProgressText(const char* text);
    void AddDirectLine(const char* line);
    bool IsNoCacheFilterOn() const;
    void NameGroupCache(CXOverCacheFile& cache) const;
    bool CreateTempCache();
    // Writes what is pending and closes the temporary file; true when it had been open.
    bool CloseTempCache();
    // The state word, countdown or rate shown to the user.
    void SetStateText(const char* text);
    void ResetIncoming();
    const char* NextLine(size_t keep, size_t* length);
    void ResetSpeed();
    bool HasSocket() const { return m_Socket != INVALID_SOCKET; }
    static bool SetText(std::string& field, const char* text);
    // The job's server in the engine's server list.
    int ServerInt(const char* key, int def) const;

    int m_JobActive = 0;
    int m_IdleCloseTicks = 0;
    int m_Refused = 0;
    std::string m_ArticleReply;
    int m_JobPort = 119;
    std::string m_UserName;
    std::string m_Password;   // in clear, in memory only
    std::string m_OutputFile;
    // The file the open part is written to: m_OutputFile, or a file beside it while a
    // stored part is being replaced.
    std::string m_WritePath;
    std::string m_DialEntry, m_DialUser, m_DialPassword;
    std::string m_Newsgroup;
    std::string m_SelectedGroup;
    int m_FailureKind = FailNone;
    int m_State = StateClosed;
    int m_CurrentCommand = cmdNone;
    int m_JobType = 0;
    int m_PasswordsSent = 0;
    TransferProgress m_Progress;
    CListLog* m_StatusLog;
    int m_RefusalWaited = 0;   // a refused article job has waited its reject delay
    int m_DelayActive = 0;
    int m_DelaySeconds = 0;
    HWND m_hProgressText = nullptr;
    ArticleNumber m_GroupLast = 0;
    ArticleNumber m_GroupFirst = 0;
    ArticleNumber m_GroupCount = 0;
    uint64_t m_CurrentRate = 0;   // bits per second
    float m_TransferSeconds = 0;
    float m_RateBits = 0;
    SpeedMeter m_SpeedMeter;
    std::string m_Greeting;
    uint64_t m_LastCommandTime = 0;
    uint32_t m_LastCommandLength = 0;
    int m_LastResult = ResultSuccess;
    int m_Stack[StackSize];
    int m_StackDepth = 0;
    NNTPJobCallback m_Callback = nullptr;
    uintptr_t m_CallbackValue1 = 0, m_CallbackValue2 = 0;
    HWND m_hStateText = nullptr;
    HWND m_hSpeedText = nullptr;
    PartFileWriter m_PartFile;
    int m_Dialing = 0;
    struct SendData {
        std::string text;
        size_t sent = 0;
    } m_PendingSend;
    // Empties the pending text, wiping its bytes first (AUTHINFO PASS passes through it).
    void WipePendingSend();
    std::string m_ServerName;
    std::string m_ConnectedServer;
    int m_IsReadyToSend = 0;
    int m_MoreData = 0;
    char m_Incoming[IncomingSize];
    char* m_ReadPos;
    char* m_EndPos;
    std::string m_Line;   // grows past LineSize only for long lines
    size_t m_LineLength = 0;
    bool m_LineCut = false;
    int m_WaitingForData = 0;
    uint64_t m_WaitStart = 0;

    // The header job.
    int m_RangeMode = 0;
    ArticleNumber m_NextArticle = 0;
    ArticleNumber m_CountN = 0;
    ArticleRangeList m_WantedRanges;
    ArticleRange m_CurrentRequest;
    ArticleNumber m_RequestedFirst = 0;
    ArticleNumber m_RequestedLast = 0;
    CArticleInfoList* m_ArticleList = nullptr;
    SearchOptions m_Filter;   // the ten expressions and the "EDSF" switches
    ArticleNumber m_ExpectedCount = 0;
    ArticleNumber m_NextArticleOut = 0;
    int m_ReceivedLines = 0;
    uint64_t m_SubjectStatusTick = 0;   // when the receive count was last shown
    CXOverCacheFile m_TempCache;
    // A batch of the temporary file was not written: its merge must not claim the range.
    bool m_TempWriteFailed = false;
    // A merge of this job failed: the next article number stays where it was.
    bool m_MergeFailed = false;
    // The article job.
    std::string m_FileName;
    std::string m_PartsFolder;
    std::string m_DestFolder;
    int m_Part = 0;
    int m_Total = 0;
    CQueueAdditional* m_Additional = nullptr;
    ArticleNumber m_ArticleNumber = ArticleNumber::Max();
    std::string m_ArticleKey;
    std::string m_MessageId;
    int m_Purpose = 0;
    int m_UseArticle = 0;
    const SearchString* m_HeaderFilter = nullptr;
    int m_Lines = 65535;
    std::string m_From;          // the poster's address from "From: "
    MIMEHeader m_MimeHeader;
    int m_Skip = 0;
    int m_InHeader = 0;
    int m_UUBegin = 0, m_UUEnd = 0, m_yEncBegin = 0, m_yEncEnd = 0;
    int m_Binary = 0;
    int m_Partial = 0;
    int m_PartialNumber = 1, m_PartialTotal = 1;
    CFlexiString<64> m_PartialId;
    int m_PowerPost = 0;
    int m_FirstLineSeen = 0;
    uint64_t m_SendTime = 0;
    uint64_t m_FirstLineWait = 0;
    uint32_t m_ErrorNumber = 0;
    int m_StopError = 0;
    size_t m_StepBytes = 0;   // bytes read ahead by the current receiving step
    // The newsgroup-list job.
    std::string m_ListTarget;
    int m_MaskType = MaskAll;
    std::string m_Wildmat;
    SearchString m_ListSearch;
    SearchString m_ListFilter;
    HWND m_hCountControl = nullptr;
    uint32_t m_LinesReceived = 0;
    HANDLE m_hListFile = INVALID_HANDLE_VALUE;
    std::string m_ListTempPath;
    bool m_ListWriteFailed = false;
    // The posting job.
    UsenetArticle m_PostArticle;
    bool m_PostAccepted = false;
    // The MSN logon.
    CMSNLogon m_MSNLogon;
    int m_CertificateRefused = 0;   // the TLS session of this connect attempt refused it
};
