#pragma once
// One news-server connection of the GUI thread together with the one job it runs. The
// protocol is written as numbered steps ("meta commands"): a step does a little work,
// sends at most one command, and then either runs the next step or waits; the wait ends
// in a socket notification or the one-second tick, which resumes the chain. A return
// stack of step numbers lets one chain call another (connecting, logging on, selecting
// the group) and come back with a result: 0 success, 2 failure.
#include "connections/NNTPLinks.h"
#include "connections/SSLSocket.h"
#include "connections/SpeedMeter.h"
#include "connections/TransferProgress.h"
#include "foundation/CListLog.h"
#include "foundation/PWArray.h"
#include "headers/ArticleInfoList.h"
#include "headers/ArticleRange.h"
#include "headers/XOverCacheFile.h"

#include <cstdint>
#include <string>

class CPWNNTP;
class SearchString;

// Every live connection, in order of construction (not owned).
extern PWArray<CPWNNTP*> g_NNTPList;

// The end-of-job callback and its two values.
using NNTPJobCallback = void (*)(uint32_t value1, uint32_t value2);

class CPWNNTP : public SSLSocket {
public:
    enum { IncomingSize = 32768, LineSize = 4096, LineKeep = 4093, StackSize = 8192,
           MaxArgLength = 224 };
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
    enum JobType { JobArticle = 1, JobNewsgroups = 2, JobHeaders = 3 };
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
    // The next complete line (with its CR LF) or null; valid until the next call.
    const char* ReadLine();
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
                  NNTPJobCallback callback, uint32_t value1, uint32_t value2);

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
                     HWND statusControl, NNTPJobCallback callback, uint32_t value1, uint32_t value2,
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
    void SetStateTextControl(HWND h) { m_hStateText = h; }
    void SetSpeedTextControl(HWND h) { m_hSpeedText = h; }

    // Connection debug lines on ("log" or "ilog"), received-data lines ("ilog").
    bool m_DebugOn;
    bool m_DataDebugOn;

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
    // The steps of the jobs built on this engine (articles, headers, newsgroup list,
    // posting, the MSN logon). Until a job's steps exist its chain fails at once.
    virtual void JobStep(int command);
    // The Auth rule: success runs the step; a transient failure waits the server delay
    // and then runs it; any other failure returns failure.
    void AuthRule(int step);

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
    void ResetSpeed();
    bool HasSocket() const { return m_Socket != INVALID_SOCKET; }
    static bool SetText(std::string& field, const char* text);
    // The job's server in the engine's server list.
    int ServerInt(const char* key, int def) const;

    int m_JobActive = 0;
    int m_IdleCloseTicks = 0;
    int m_Refused = 0;
    int m_JobPort = 119;
    std::string m_UserName;
    std::string m_Password;   // in clear, in memory only
    std::string m_OutputFile;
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
    int m_DelayActive = 0;
    int m_DelaySeconds = 0;
    HWND m_hProgressText = nullptr;
    ArticleNumber m_GroupLast = 0;
    ArticleNumber m_GroupFirst = 0;
    ArticleNumber m_GroupCount = 0;
    uint32_t m_CurrentRate = 0;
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
    uint32_t m_CallbackValue1 = 0, m_CallbackValue2 = 0;
    HWND m_hStateText = nullptr;
    HWND m_hSpeedText = nullptr;
    HANDLE m_hOutputFile = INVALID_HANDLE_VALUE;
    int m_Dialing = 0;
    struct SendData {
        std::string text;
        size_t sent = 0;
    } m_PendingSend;
    std::string m_ServerName;
    std::string m_ConnectedServer;
    int m_IsReadyToSend = 0;
    int m_MoreData = 0;
    char m_Incoming[IncomingSize];
    char* m_ReadPos;
    char* m_EndPos;
    char m_Line[LineSize];
    uint32_t m_LineLength = 0;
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
    CXOverCacheFile m_TempCache;
    // A batch of the temporary file was not written: its merge must not claim the range.
    bool m_TempWriteFailed = false;
    // A merge of this job failed: the next article number stays where it was.
    bool m_MergeFailed = false;
};
