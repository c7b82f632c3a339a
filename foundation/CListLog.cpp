/*
 * Writes formatted lines into a list view and copies the selected ones to the clipboard. Attach
 * must run first, since AddLine refuses to work without a list handle. AddLine expands its own
 * small set of directives through LineBuilder into the member buffer m_line, hands that buffer to
 * the control, and keeps m_lineCount within m_lineLimit by deleting the top row. CopyToClipboard
 * reads the rows back from the control, as no other copy of them is kept here.
 */
#include "foundation/CListLog.h"

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/FileTime64.h"
#include "foundation/Log.h"
#include "foundation/LogFormat.h"

bool g_UserLogOn = true;

namespace {

// Builds one line within the buffer's limits.
class LineBuilder {
public:
    explicit LineBuilder(char* buffer) : m_buf(buffer), m_len(0) {}
    void Put(char c)
    {
        // Characters past 4093 are dropped silently, so the NUL that Finish writes lands at index
        // 4093 at most, inside the 4096-byte buffer.
        if (m_len < CListLog::kMaxLineChars) m_buf[m_len++] = c;
    }
    void PutText(const char* text, bool dropCrLf)
    {
        for (const char* p = text; *p; ++p) {
            if (dropCrLf && (*p == '\r' || *p == '\n')) continue;
            Put(*p);
        }
    }
    int Length() const { return m_len; }
    void Finish() { m_buf[m_len] = '\0'; }

private:
    char* m_buf;
    int m_len;
};

} // namespace

CListLog::CListLog()
    : m_hList(nullptr), m_controlId(0), m_hDialog(nullptr), m_lineLimit(100), m_lineCount(0)
{
    m_line[0] = '\0';
}

CListLog::~CListLog() = default;

bool CListLog::Attach(HWND dialog, int controlId, int lineLimit)
{
    m_hDialog = dialog;
    m_controlId = controlId;
    m_lineLimit = lineLimit;
    m_lineCount = 0;
    m_hList = GetDlgItem(dialog, controlId);

    LVCOLUMNA col;
    ZeroMemory(&col, sizeof(col));
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = LVCFMT_CENTER;
    col.cx = 1000;
    col.pszText = const_cast<char*>("User Log");
    col.iSubItem = 0;
    SendMessageA(m_hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    return true;
}

bool CListLog::AddLine(const char* fmt, ...)
{
    if (!g_UserLogOn || !m_hList) return false;

    const FileTime64 started = FileTime64::Now();

    LineBuilder line(m_line);
    va_list ap;
    va_start(ap, fmt);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            line.Put(*p);
            continue;
        }
        char d = *++p;
        // Leaves the loop on a lone % at the end of the format; going on would step p past the
        // terminator.
        if (d == '\0') break;
        switch (d) {
        case 'd': {
            // The argument is fetched even when there is no room for the number; otherwise the
            // next directive would read the wrong one.
            int value = va_arg(ap, int);
            if (line.Length() < kDecimalRoomLimit) {
                char number[16];
                snprintf(number, sizeof(number), "%d", value);
                line.PutText(number, false);
            }
            break;
        }
        case 's': {
            const char* text = va_arg(ap, const char*);
            line.PutText(text ? text : "", true);
            break;
        }
        case 'T': {
            SYSTEMTIME now;
            GetLocalTime(&now);
            char stamp[16];
            snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
            line.PutText(stamp, false);
            break;
        }
        case 'w': {
            int err = va_arg(ap, int);
            line.PutText(GetWinsockErrorText(err), true);
            break;
        }
        case 'W': {
            int err = va_arg(ap, int);
            // Enough for the longest int: "-2147483648 - " is 14 characters plus the NUL.
            char number[16];
            snprintf(number, sizeof(number), "%d - ", err);
            line.PutText(number, false);
            line.PutText(GetWinsockErrorText(err), true);
            break;
        }
        default:
            line.Put(d);
            break;
        }
    }
    va_end(ap);
    line.Finish();

    // At a limit of 100, removing row 0 leaves 99 rows; the insert index 100 is then past the end,
    // which the list view treats as an append, and the count stays at 100.
    if (m_lineCount == m_lineLimit) SendMessageA(m_hList, LVM_DELETEITEM, 0, 0);

    LVITEMA item;
    ZeroMemory(&item, sizeof(item));
    item.mask = LVIF_TEXT;
    item.iItem = m_lineCount;
    item.iSubItem = 0;
    item.pszText = m_line;
    SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    int last = static_cast<int>(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0)) - 1;
    SendMessageA(m_hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(last), FALSE);

    if (m_lineCount < m_lineLimit) ++m_lineCount;

    // The difference is in 100-ns units, so 100000 of them make a hundredth of a second: 4000000
    // gives 40, thus 0 seconds and rest 40, which reaches the threshold of 34 and is logged.
    unsigned long long hundredths = FileTime64::Now().Minus(started).Get() / 100000ULL;
    int seconds = static_cast<int>(hundredths / 100);
    int rest = static_cast<int>(hundredths % 100);
    if (seconds >= 1 || rest >= 34) ErrorLogPrintf("%T: Log delay %d.%d secs.\n", seconds, rest);
    return true;
}

bool CListLog::CopyToClipboard()
{
    std::string text;
    for (int index = 0;; ++index) {
        char itemText[1024];
        LVITEMA item;
        ZeroMemory(&item, sizeof(item));
        item.mask = LVIF_TEXT | LVIF_STATE;
        item.iItem = index;
        item.stateMask = LVIS_SELECTED;
        item.pszText = itemText;
        item.cchTextMax = sizeof(itemText);
        itemText[0] = '\0';
        // The request fails for the first index past the last row, which ends the loop.
        if (!SendMessageA(m_hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) break;
        if (item.state & LVIS_SELECTED) {
            text += itemText;
            text += "\r\n";
        }
    }

    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (!mem) return true;
    char* dest = static_cast<char*>(GlobalLock(mem));
    if (dest) {
        memcpy(dest, text.c_str(), text.size() + 1);
        GlobalUnlock(mem);
    }
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        // Once this succeeds the system owns the memory, so it is freed here only on failure.
        if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
        CloseClipboard();
    } else {
        GlobalFree(mem);   // the clipboard did not take it
    }
    return true;
}
