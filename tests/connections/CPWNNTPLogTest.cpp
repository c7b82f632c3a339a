// The connection's lines in "log.txt" and in the status list: one line per event, each
// ending in exactly one CR LF in the file, while CR and LF inside a server's text never
// start a line of their own.
#include <gtest/gtest.h>

#include "connections/NNTPScript.h"
#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/settings/SwitchTable.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

const int kStatusId = 1183;

void FixedClock(LogClockTime& t)
{
    t = LogClockTime{};
    t.year = 2026;
    t.month = 12;
    t.day = 17;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
}

class Conn : public CPWNNTP {
public:
    explicit Conn(CListLog* status) : CPWNNTP(nullptr, nullptr, nullptr, status) {}
    using CPWNNTP::Debug;
    using CPWNNTP::Status;
};

// The lines of "log.txt" after its banner; false when a line end is anything but CR LF.
bool LogLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    if (!pwtest::ReadFileBytes(path, bytes))
        return false;
    lines.clear();
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos || lf == pos || bytes[lf - 1] != '\r')
            return false;
        std::string line = bytes.substr(pos, lf - 1 - pos);
        if (line.find_first_of("\r\n") != std::string::npos)
            return false;
        if (line.compare(0, 2, "##") != 0)
            lines.push_back(line);
        pos = lf + 1;
    }
    return true;
}

class ConnectionLog : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        m_frame = CreateWindowExA(0, "STATIC", "status", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_frame, nullptr);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 580, 280,
                                    m_frame, (HMENU)(INT_PTR)kStatusId, GetModuleHandleA(nullptr),
                                    nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(m_status.Attach(m_frame, kStatusId, 100));
        g_UserLogOn = true;
        m_oldClock = SetLogClock(&FixedClock);
        SetLogFolder(m_dir.Path().c_str());
        g_ILogOn = 1;
        pwtest::StartWinsock();
    }
    void TearDown() override
    {
        g_ILogOn = 0;
        gSwitches.time = false;
        SetLogFolder("");
        SetLogClock(m_oldClock);
        DestroyWindow(m_frame);
    }
    std::vector<std::string> StatusRows()
    {
        std::vector<std::string> rows;
        HWND list = GetDlgItem(m_frame, kStatusId);
        int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[1024] = "";
            LVITEMA item = {};
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            rows.push_back(text);
        }
        return rows;
    }
    pwtest::TempDir m_dir;
    HWND m_frame = nullptr;
    CListLog m_status;
    LogClockFn m_oldClock = nullptr;
};

} // namespace

TEST_F(ConnectionLog, OneLinePerEventInTheFileAndTheStatusList)
{
    struct Row {
        const char* reply;    // a server's text, as it might arrive
        const char* logged;   // the line it gives in "log.txt"
        const char* shown;    // the row it gives in the status list
    };
    const Row rows[] = {
        {"200 ready\r\n", "09:05:07: [3] Response: 200 ready", "200 ready"},
        {"200 one\r\ntwo\r\n", "09:05:07: [3] Response: 200 onetwo", "200 onetwo"},
        {"480 lone\rCR", "09:05:07: [3] Response: 480 loneCR", "480 loneCR"},
        {"", "09:05:07: [3] Response: ", ""},
    };
    {
        Conn c(&m_status);
        for (const Row& r : rows) {
            c.Debug("%T: [%d] Response: %s\n", 3, r.reply);
            c.Status("%s", r.reply);
        }
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(LogLines(m_dir / "log.txt", lines));
    std::vector<std::string> rowsShown = StatusRows();
    std::string all;
    for (const std::string& l : lines)
        all += l + "|";
    // The rows' lines, then the connection's own closing line.
    ASSERT_EQ(lines.size(), std::size(rows) + 1) << all;
    EXPECT_EQ(lines.back(), "09:05:07: [-1] CPWNNTP::CloseHandle(): Closing. State is 0");
    ASSERT_EQ(rowsShown.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(lines[i], rows[i].logged) << i;
        EXPECT_EQ(rowsShown[i], rows[i].shown) << i;
    }
}

TEST_F(ConnectionLog, ScriptedSessionWritesOneLinePerCommandAndReply)
{
    gSwitches.time = true;
    nntptest::ScriptServer server;
    {
        Conn c(&m_status);
        c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdSelectGroup1, "127.0.0.1", server.Port(), "",
                   "", "pellwick.test", nntptest::JobEnd::Callback, 1, 0);
        ASSERT_TRUE(server.Accept());
        server.Send("200 scripted\r\n");
        ASSERT_EQ(server.Command(), "MODE READER");
        server.Send("200 reader\r\n");
        ASSERT_EQ(server.Command(), "GROUP pellwick.test");
        int ended = nntptest::JobEnd::count;
        server.Send("211 3 1 3 pellwick.test\r\n");
        ASSERT_TRUE(nntptest::PumpTicking([&] { return nntptest::JobEnd::count > ended; }));
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(LogLines(m_dir / "log.txt", lines));
    auto has = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Response: 200 scripted"));
    EXPECT_TRUE(has("Sending: MODE READER"));
    EXPECT_TRUE(has("Response: 200 reader"));
    EXPECT_TRUE(has("Sending: GROUP pellwick.test"));
    EXPECT_TRUE(has("Response: 211 3 1 3 pellwick.test"));
    // Every line is one event: no line holds a second command or reply.
    for (const std::string& l : lines) {
        size_t first = l.find(": [");
        EXPECT_EQ(first == std::string::npos ? first : l.find(": [", first + 1), std::string::npos) << l;
    }
}

TEST_F(ConnectionLog, LiveModuleSwitchesReachAConnectionAlreadyMade)
{
    // Made while every switch is off: its lines follow the live switches from then on.
    g_ILogOn = 0;
    {
        Conn c(&m_status);
        c.Debug("%T: before\n");
        g_ConnectionDetailLogOn = 1;   // "ilog" checked on the logging page
        c.Debug("%T: detail on\n");
        g_ConnectionDetailLogOn = 0;
        g_ConnectionLogOn = 1;         // the main log's module lines on
        c.Debug("%T: module on\n");
        g_ConnectionLogOn = 0;         // the main log's box unchecked
        c.Debug("%T: module off\n");
    }
    g_ConnectionLogOn = g_ConnectionDetailLogOn = -1;
    std::vector<std::string> lines;
    ASSERT_TRUE(LogLines(m_dir / "log.txt", lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "09:05:07: detail on");
    EXPECT_EQ(lines[1], "09:05:07: module on");
}
