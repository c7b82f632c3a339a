// The newsgroup-list job: LIST (or LIST ACTIVE with a wildmat) into a temporary file that
// takes the target's place only once the whole list has arrived and been written.
#include "connections/CPWNNTP.h"

#include "connections/CommandArgument.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SafeSave.h"
#include "foundation/settings/Config.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A null control is allowed and shows nothing. The buffer is large enough, as an int needs at most
// 11 characters and the NUL.
void ShowCount(HWND control, uint32_t count)
{
    if (!control)
        return;
    char text[16];
    wsprintfA(text, "%d", static_cast<int>(count));
    SetWindowTextA(control, text);
}

} // namespace

std::string CPWNNTP::NewsgroupsTempPath()
{
    return Paths::AppendPath(ExpandPathMacros(GetMasterListFolder()), "TempNewsgroups.txt");
}

// Keeps the job's parameters in members, because the later steps read them again on every retry. A
// null target or wildmat becomes an empty string. A temporary file still open from an earlier list
// is closed and deleted before the job starts.
bool CPWNNTP::GetNewsgroups(const char* targetPath, const char* server, const char* user,
                            const char* password, int maskType, const char* wildmat,
                            const char* search, const char* filter, HWND countControl,
                            NNTPJobCallback callback, uintptr_t value1, uintptr_t value2, int port)
{
    Debug("%T: \nGetNewsgroups called.  Starting job.\n");
    m_ListTarget = targetPath ? targetPath : "";
    m_MaskType = maskType;
    m_Wildmat = wildmat ? wildmat : "";
    m_ListSearch.SetText(search);
    m_ListFilter.SetText(filter);
    m_hCountControl = countControl;
    m_LinesReceived = 0;
    ShowCount(m_hCountControl, 0);
    CloseListFile(true);
    return StartJob(JobNewsgroups, cmdGetNewsgroups1, server, port, user, password, nullptr,
                    callback, value1, value2);
}

// Does nothing when no file is open, so it can be called at any point. A failed close counts as a
// failed write, so m_ListWriteFailed is final only after this call. The handle must go first,
// since the file was opened without sharing and could not be deleted while open.
void CPWNNTP::CloseListFile(bool remove)
{
    if (m_hListFile != INVALID_HANDLE_VALUE) {
        if (!::CloseHandle(m_hListFile))
            m_ListWriteFailed = true;
        m_hListFile = INVALID_HANDLE_VALUE;
        if (remove && !m_ListTempPath.empty())
            DeleteFileA(m_ListTempPath.c_str());
    }
}

// Every retry starts again here, so the count returns to zero and the whole list is requested
// anew.
void CPWNNTP::GetNewsgroups1()
{
    m_JobType = JobNewsgroups;
    m_LinesReceived = 0;
    ShowCount(m_hCountControl, 0);
    MetaCall(cmdGetToIdle, cmdGetNewsgroups2);
}

void CPWNNTP::GetNewsgroups2()
{
    if (m_LastResult != ResultSuccess) {
        Debug("%T: GetNewsgroups2(): Failed to Idle. Delaying and retrying.\n");
        MetaCall(cmdDelay, cmdGetNewsgroups1);
        return;
    }
    // The 32 leaves room for the command around the pattern: "LIST ACTIVE " and the line end take
    // 14 characters. A pattern of 223 passes (255), one of 224 is refused (256). The check applies
    // to every mask type, even when the pattern is not sent.
    if (m_Wildmat.size() + 32 >= 256) {
        ErrorLogPrintf("CPWNNTP::GetNewsgroups2(): WildMat string is too long.\n");
        Status("WildMat string is too long.\n");
        MetaReturn(ResultFailure);
        return;
    }
    // Other mask types ask for the full list; for MaskExpressions, GetNewsgroups4() then picks the
    // lines locally.
    std::string command = "LIST\r\n";
    if (m_MaskType == MaskWildmat) {
        // The pattern comes from the user: one argument, no line end of its own.
        if (!IsSafeCommandArgument(m_Wildmat, true)) {
            ErrorLogPrintf("CPWNNTP::GetNewsgroups2(): WildMat string holds characters that "
                           "cannot be sent.\n");
            Status("WildMat string holds characters that cannot be sent.\n");
            MetaReturn(ResultFailure);
            return;
        }
        command = "LIST ACTIVE " + m_Wildmat + "\r\n";
    }
    SendCommand(command.c_str(), StateListSent);
    MetaCall(cmdWaitForData, cmdGetNewsgroups3);
}

void CPWNNTP::GetNewsgroups3()
{
    // The socket is closed before the retry, or a late LIST reply could be read as the answer to
    // the next command.
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        Debug("%T: GetNewsgroups3(): Failed to receive LIST response. Delaying/Retrying.\n");
        MetaCall(cmdDelay, cmdGetNewsgroups1);
        return;
    }
    const char* line = ReadLine();
    if (!line) {
        MetaCall(cmdWaitForData, cmdGetNewsgroups3);
        return;
    }
    // 480 means the server wants a logon first. GetNewsgroupsAuth() takes over when that has
    // ended.
    if (strncmp(line, "480", 3) == 0) {
        MetaCall(cmdAuthenticate1, cmdGetNewsgroupsAuth);
        return;
    }
    if (line[0] == '2') {
        SetState(StateList);
        m_LinesReceived = 0;
        ShowCount(m_hCountControl, 0);
        // The order matters: the old file must be closed while m_ListTempPath still names it, and
        // the flag is cleared afterwards because closing can set it.
        CloseListFile(true);
        m_ListTempPath = NewsgroupsTempPath();
        m_ListWriteFailed = false;
        m_hListFile = CreateFileA(m_ListTempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_hListFile == INVALID_HANDLE_VALUE) {
            // The list is still read to its end, so the connection stays usable; the old
            // list file is kept when the job ends.
            ErrorLogLastError("Cannot create TempNewsgroups.txt.", "CPWNNTP::GetNewsgroups3()");
            m_ListWriteFailed = true;
        }
        MetaCall(cmdWaitForData, cmdGetNewsgroups4);
        return;
    }
    ErrorLogPrintf("%T: GetNewsgroups3(%d): Server returned error?: \"%s\"\n",
                   static_cast<int>(m_Socket), line);
    Status("%s", line);
    // A leading digit marks a proper status line, so the connection is still in step and can go
    // idle. Any other text means the replies no longer match the commands, and the socket is
    // dropped.
    if (line[0] >= '0' && line[0] <= '9') {
        SetState(StateIdle);
        MetaReturn(ResultFailure);
        return;
    }
    ErrorLogPrintf("GetNewsgroups3(): Note: Out of Synch!!!\n");
    CloseSocket();
    MetaReturn(ResultFailure);
}

void CPWNNTP::GetNewsgroups4()
{
    // A partial list is worthless, so its file is deleted and the retry begins from the first
    // step. The target has not been touched yet.
    if (m_LastResult != ResultSuccess) {
        CloseSocket();
        Debug("%T: GetNewsgroups4(): Error receiving newsgroup list. Retrying.\n");
        CloseListFile(true);
        MetaCall(cmdDelay, cmdGetNewsgroups1);
        return;
    }
    // Takes all lines already buffered before waiting again; one wait may bring many.
    while (const char* line = ReadLine()) {
        // The list ends with a line holding a single dot. Testing for CR after it tells this line
        // from data that begins with a dot.
        if (line[0] == '.' && line[1] == '\r') {
            Debug("%T: GetNewsgroups4(%d): Newsgroup list received successfully.\n",
                  static_cast<int>(m_Socket));
            SetState(StateIdle);
            // The loop shows only every hundredth count, so a list of 1234 lines would otherwise
            // stay at 1200.
            ShowCount(m_hCountControl, m_LinesReceived);
            // Must come before the replacement: it releases the unshared file, and a failing close
            // sets the flag tested next. With that flag set, ReplaceFileWith() is not called and
            // the target stays as it was.
            CloseListFile(false);
            bool replaced = !m_ListWriteFailed && ReplaceFileWith(m_ListTarget, m_ListTempPath);
            if (!replaced) {
                // Whatever went wrong, the list the user had stays.
                if (!m_ListWriteFailed)
                    ErrorLogLastError("Cannot move TempNewsgroups.txt to the newsgroup list.",
                                      "CPWNNTP::GetNewsgroups4()");
                DeleteFileA(m_ListTempPath.c_str());
                Status("The newsgroup list could not be saved. The previous list is kept.");
                ErrorLogPrintf("%T: GetNewsgroups4(): The newsgroup list could not be saved to "
                               "\"%s\". The previous list is kept.\n", m_ListTarget.c_str());
                m_FailureKind = FailPermanent;
                MetaReturn(ResultFailure);
                return;
            }
            MetaReturn(ResultSuccess);
            return;
        }
        // NNTP doubles a dot at the start of a data line, so "..abc" is stored as ".abc".
        if (line[0] == '.' && line[1] == '.')
            ++line;
        // After a failed create or write the remaining lines are still read and counted, but no
        // longer stored.
        if (m_hListFile != INVALID_HANDLE_VALUE && !m_ListWriteFailed) {
            bool keep = true;
            if (m_MaskType == MaskExpressions) {
                // Despite its name this holds the whole line without its line end, so for
                // "alt.test 20 1 y" the expressions also see the numbers and the flag.
                std::string name(line, strcspn(line, "\r\n"));
                // An empty search expression passes every group, as the list's own
                // filter does; an empty filter expression drops none.
                keep = (m_ListSearch.IsEmpty() || m_ListSearch.Match(name.c_str())) &&
                       !m_ListFilter.Match(name.c_str());
            }
            if (keep) {
                DWORD length = static_cast<DWORD>(strlen(line));
                DWORD written = 0;
                // A write can succeed and still be short, so the byte count is checked as well.
                if (!WriteFile(m_hListFile, line, length, &written, nullptr) || written != length) {
                    ErrorLogLastError("Cannot write TempNewsgroups.txt.", "CPWNNTP::GetNewsgroups4()");
                    m_ListWriteFailed = true;
                }
                // A line cut at a NUL byte or at the end of the line buffer has lost its
                // line end: give it one, or the next group would be glued onto it.
                if (!m_ListWriteFailed && (length == 0 || line[length - 1] != '\n')) {
                    if (!WriteFile(m_hListFile, "\r\n", 2, &written, nullptr) || written != 2) {
                        ErrorLogLastError("Cannot write TempNewsgroups.txt.", "CPWNNTP::GetNewsgroups4()");
                        m_ListWriteFailed = true;
                    }
                }
            }
        }
        // Counts lines received, including those the expressions dropped, so the number shown can
        // exceed the number saved.
        ++m_LinesReceived;
        if (m_LinesReceived % 100 == 0)
            ShowCount(m_hCountControl, m_LinesReceived);
    }
    // The buffer ran out before the closing dot; the file stays open and this step continues with
    // the next data.
    MetaCall(cmdWaitForData, cmdGetNewsgroups4);
}

// Follows the logon that a 480 set off. AuthRule() is given the first step to resume at, not
// GetNewsgroups3(), because the refused LIST has to be sent again.
void CPWNNTP::GetNewsgroupsAuth()
{
    if (m_LastResult != ResultSuccess && m_FailureKind != FailTransient)
        Debug("%T: [%d] GetNewsgroupsAuth(): Returning failure\n", static_cast<int>(m_Socket));
    AuthRule(cmdGetNewsgroups1);
}
