// The user log list in a real list view: line building, the line limit with eviction of
// the oldest line, the switch, the slow-write report and the clipboard copy.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/LogFormat.h"
#include "support/TestSupport.h"

namespace {

// Control id of the list view: SetUp creates the child with it, and the tests hand it to Attach
// with the frame so that the log can find the list.
const int kLogId = 1183;
// Milliseconds SlowList sleeps ahead of an insert; 0 means no delay. SetUp resets it so a test
// that stopped early cannot slow the next one.
int g_insertDelayMs = 0;
WNDPROC g_listProc = nullptr;

// Stands in front of the list's own window procedure. A message sent from the same thread runs
// inside SendMessage, so the sleep counts as part of the caller's write; all messages then go on
// to the saved procedure.
LRESULT CALLBACK SlowList(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == LVM_INSERTITEMA && g_insertDelayMs) Sleep(g_insertDelayMs);
    return CallWindowProcA(g_listProc, h, msg, w, l);
}

class ListLogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list view class has to be registered before CreateWindowExA can make a window of it.
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // Shown only when someone wants to look at it (PW_TEST_HOLD_MS): mapping a window
        // costs seconds under Xvfb.
        DWORD visible = getenv("PW_TEST_HOLD_MS") ? WS_VISIBLE : 0;
        m_frame = CreateWindowExA(0, "STATIC", "Pellwick user log", WS_OVERLAPPEDWINDOW | visible, 40,
                                  40, 700, 420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_frame, nullptr);
        m_list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT,
                                 8, 8, 670, 360, m_frame, (HMENU)(INT_PTR)kLogId,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_list, nullptr);
        // The call returns the procedure it replaces, which SlowList needs for forwarding.
        g_listProc = (WNDPROC)SetWindowLongPtrA(m_list, GWLP_WNDPROC, (LONG_PTR)&SlowList);
        g_UserLogOn = true;
        g_insertDelayMs = 0;
    }
    void TearDown() override
    {
        // PW_TEST_HOLD_MS keeps the window up for a look (a screenshot) before it goes.
        if (const char* hold = getenv("PW_TEST_HOLD_MS")) {
            // The loop keeps dispatching messages until this tick, so the window paints and reacts
            // while it is held open.
            DWORD until = GetTickCount() + (DWORD)atoi(hold);
            while (GetTickCount() < until) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                Sleep(20);
            }
        }
        // Destroying the frame destroys the list as its child, so m_list needs no call of its own.
        DestroyWindow(m_frame);
        g_UserLogOn = true;
    }
    int Count() { return (int)SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0); }
    // Reads the text of row i through a static buffer, which is larger than the longest line
    // tested here (4093 characters). The terminator set beforehand makes a read that writes
    // nothing come back as an empty string.
    std::string Item(int i)
    {
        static char text[8192];
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        text[0] = '\0';
        SendMessageA(m_list, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
        return text;
    }
    // Adds row i to the selection: the list is not created single-select, so rows selected earlier
    // stay selected. The message takes the row from wParam and changes just the bits in stateMask.
    void Select(int i)
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&item);
    }
    std::string Clipboard()
    {
        std::string text = "<none>";
        if (!OpenClipboard(nullptr)) return text;
        HANDLE h = GetClipboardData(CF_TEXT);
        if (h) {
            const char* p = (const char*)GlobalLock(h);
            text = p ? p : "";
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }
    HWND m_frame = nullptr;
    HWND m_list = nullptr;
    CListLog m_log;
};

} // namespace

TEST_F(ListLogWindow, KeepsOnlyTheNewestLinesUpToItsLimit)
{
    EXPECT_FALSE(m_log.AddLine("not attached"));
    ASSERT_TRUE(m_log.Attach(m_frame, kLogId, 100));
    char title[32] = "";
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = title;
    col.cchTextMax = sizeof(title);
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETCOLUMNA, 0, (LPARAM)&col));
    EXPECT_STREQ(title, "User Log");
    EXPECT_EQ(col.cx, 1000);
    // The mask strips the other format bits, leaving the alignment to compare.
    EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_CENTER);

    for (int i = 1; i <= 101; ++i) ASSERT_TRUE(m_log.AddLine("%T: line %d of %s", i, "the test"));
    EXPECT_EQ(Count(), 100);
    EXPECT_EQ(m_log.GetLineCount(), 100);
    // %T becomes the time of day as hh:mm:ss, which differs between runs, so the rows are matched
    // by pattern.
    std::regex first("\\d\\d:\\d\\d:\\d\\d: line 2 of the test");
    std::regex last("\\d\\d:\\d\\d:\\d\\d: line 101 of the test");
    EXPECT_TRUE(std::regex_match(Item(0), first)) << Item(0);
    EXPECT_TRUE(std::regex_match(Item(99), last)) << Item(99);
}

// Carriage returns and line feeds are dropped from arguments: "a", the space of the format and "
// bc" give "a  bc". A text of 5000 is cut to 4093. With 31 characters left (4093 - 4062) a number
// is left out whole; with 32 left it is written. An unknown %q keeps its letter and takes no
// argument, so -7 still reaches %d. %W gives code and message, %w the message alone.
TEST_F(ListLogWindow, BuildsLinesWithinTheBufferAndItsDirectives)
{
    ASSERT_TRUE(m_log.Attach(m_frame, kLogId, 1000));
    struct {
        std::string expected;
        // AddLine takes a variable argument list, so each row wraps its own call in a lambda
        // without captures, which converts to this plain pointer.
        bool (*add)(CListLog&);
    } cases[] = {
        {"a  bc", [](CListLog& l) { return l.AddLine("%s %s", "a\r\n", " b\rc\n"); }},
        {std::string(4093, 'x'),
         [](CListLog& l) { return l.AddLine("%s", std::string(5000, 'x').c_str()); }},
        {std::string(4062, 'y'),   // no room left for a number
         [](CListLog& l) { return l.AddLine("%s%d", std::string(4062, 'y').c_str(), 12345); }},
        {std::string(4061, 'z') + "12345",
         [](CListLog& l) { return l.AddLine("%s%d", std::string(4061, 'z').c_str(), 12345); }},
        {"100% sure, q, -7", [](CListLog& l) { return l.AddLine("100%% sure, %q, %d", -7); }},
        {std::string("10061 - ") + GetWinsockErrorText(10061),
         [](CListLog& l) { return l.AddLine("%W", 10061); }},
        {std::string("[") + GetWinsockErrorText(10060) + "]",
         [](CListLog& l) { return l.AddLine("[%w]", 10060); }},
    };
    int n = 0;
    // One line per case and a limit of 1000 mean nothing is evicted, so case n sits in row n.
    for (auto& c : cases) {
        ASSERT_TRUE(c.add(m_log));
        EXPECT_EQ(Item(n), c.expected) << "case " << n;
        ++n;
    }
}

TEST_F(ListLogWindow, AddsNothingWhileTheUserLogIsOff)
{
    ASSERT_TRUE(m_log.Attach(m_frame, kLogId, 100));
    m_log.AddLine("one");
    g_UserLogOn = false;
    EXPECT_FALSE(m_log.AddLine("two"));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(m_log.GetLineCount(), 1);
}

TEST_F(ListLogWindow, ASlowWriteIsReportedInTheErrorLog)
{
    pwtest::TempDir dir;
    SetLogFolder(dir.Path().c_str());
    ASSERT_TRUE(m_log.Attach(m_frame, kLogId, 100));
    m_log.AddLine("fast");
    // The delay falls inside the insert message of the next AddLine, which is the time the log
    // reports.
    g_insertDelayMs = 450;
    m_log.AddLine("slow");
    g_insertDelayMs = 0;
    SetLogFolder("");
    std::string log;
    pwtest::ReadFileBytes(dir / "errorlog.txt", log);
    std::regex delay("\\d\\d:\\d\\d:\\d\\d: Log delay \\d+\\.\\d+ secs\\.\r?\n");
    EXPECT_TRUE(std::regex_search(log, delay)) << log;
}

TEST_F(ListLogWindow, CopiesTheSelectedLinesToTheClipboard)
{
    ASSERT_TRUE(m_log.Attach(m_frame, kLogId, 100));
    for (const char* s : {"alpha", "beta", "gamma", "delta"}) m_log.AddLine("%s", s);
    // With no row selected the copy still succeeds and replaces the clipboard content.
    EXPECT_TRUE(m_log.CopyToClipboard());
    EXPECT_EQ(Clipboard(), "");   // nothing selected: an empty text
    Select(1);
    Select(3);
    EXPECT_TRUE(m_log.CopyToClipboard());
    // Rows are copied in list order, each followed by CR LF, the last one too.
    EXPECT_EQ(Clipboard(), "beta\r\ndelta\r\n");
}
