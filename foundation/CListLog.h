#pragma once
// The user-visible log: progress and error lines in a one-column list view of a dialog
// (a search session's log tab, the newsgroup-list download dialog). It keeps only its
// newest lines; a slow write is reported in the error log. GUI thread only.
#include <windows.h>

// On at start; the settings loader and the logging settings page change it. While it is
// off no line is added to any user log.
extern bool g_UserLogOn;

class CListLog {
public:
    enum { kLineBufferSize = 4096, kMaxLineChars = 4093, kDecimalRoomLimit = 4062 };

    CListLog();
    virtual ~CListLog();
    CListLog(const CListLog&) = delete;
    CListLog& operator=(const CListLog&) = delete;

    // Binds the log to the dialog's list view and gives the list its one column.
    bool Attach(HWND dialog, int controlId, int lineLimit);
    // Formats one line and appends it, dropping the oldest line at the limit. Directives:
    // %d, %s (CR and LF left out), %T (local time HH:MM:SS), %w (Winsock error text),
    // %W ("N - text"); "%" and any other character gives that character. False while the
    // user log is off or no list view is bound.
    bool AddLine(const char* fmt, ...);
    // Puts the selected lines, each followed by CR LF, on the clipboard as text.
    bool CopyToClipboard();

    HWND GetListView() const { return m_hList; }
    int GetLineCount() const { return m_lineCount; }
    int GetLineLimit() const { return m_lineLimit; }

private:
    char m_line[kLineBufferSize];
    HWND m_hList;
    int m_controlId;
    HWND m_hDialog;
    int m_lineLimit;
    int m_lineCount;
};
