// The dial-up line through stand-ins for the six RAS entry points (Wine exports them but
// dials nothing): the dial rules of each DialOption, adoption of a line that is up, the
// dial events through the connect chain, hanging up with and without the countdown, the
// enumerations' retry, and the AOL client automation against a window tree of the test's.
#include <gtest/gtest.h>

#include "connections/AOLClient.h"
#include "connections/CEnumWindows.h"
#include "connections/CRas.h"
#include "connections/NNTPScript.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "support/TestSupport.h"
#include "support/PlainServerList.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using nntptest::JobEnd;
using nntptest::PumpTicking;
using nntptest::ScriptServer;

namespace {

HRASCONN Handle(uintptr_t n)
{
    return reinterpret_cast<HRASCONN>(n);
}

// What the stand-in RAS knows: phone-book entries, active connections with their states,
// and what it was asked.
struct FakeRas {
    struct Line {
        std::string entry;
        HRASCONN handle;
        RASCONNSTATE state;
        DWORD statusError;
    };
    static std::vector<std::string> entries;
    static std::vector<Line> lines;
    static bool answer603Once;
    static std::vector<DWORD> enumBufferSizes;
    static int dialCalls;
    static RASDIALPARAMSA lastParams;
    static DWORD dialError;
    static HRASCONN dialHandle;
    static std::vector<std::pair<UINT, UINT>> events;   // posted after a good dial
    static std::vector<HRASCONN> hungUp;

    static void Reset()
    {
        entries.clear();
        lines.clear();
        answer603Once = false;
        enumBufferSizes.clear();
        dialCalls = 0;
        memset(&lastParams, 0, sizeof lastParams);
        dialError = 0;
        dialHandle = Handle(0x500);
        events.clear();
        hungUp.clear();
    }
    template <typename Entry>
    static DWORD Fill(Entry* out, DWORD* bytes, DWORD* count, DWORD n,
                      void (*set)(Entry&, DWORD))
    {
        enumBufferSizes.push_back(*bytes);
        if (out[0].dwSize != sizeof(Entry))
            return 632;   // ERROR_INVALID_SIZE
        if (answer603Once || *bytes < n * sizeof(Entry)) {
            answer603Once = false;
            *bytes = n * sizeof(Entry);
            *count = n;
            return 603;
        }
        for (DWORD i = 0; i < n; ++i)
            set(out[i], i);
        *count = n;
        return 0;
    }
    static DWORD WINAPI EnumConnections(LPRASCONNA out, LPDWORD bytes, LPDWORD count)
    {
        return Fill<RASCONNA>(out, bytes, count, static_cast<DWORD>(lines.size()), [](RASCONNA& c, DWORD i) {
            c.dwSize = sizeof(RASCONNA);
            c.hrasconn = lines[i].handle;
            strcpy(c.szEntryName, lines[i].entry.c_str());
        });
    }
    static DWORD WINAPI EnumEntries(LPCSTR, LPCSTR, LPRASENTRYNAMEA out, LPDWORD bytes, LPDWORD count)
    {
        return Fill<RASENTRYNAMEA>(out, bytes, count, static_cast<DWORD>(entries.size()),
                                   [](RASENTRYNAMEA& e, DWORD i) {
                                       e.dwSize = sizeof(RASENTRYNAMEA);
                                       strcpy(e.szEntryName, entries[i].c_str());
                                   });
    }
    static DWORD WINAPI GetConnectStatus(HRASCONN handle, LPRASCONNSTATUSA status)
    {
        if (status->dwSize != sizeof(RASCONNSTATUSA))
            return 632;
        for (const Line& l : lines) {
            if (l.handle != handle)
                continue;
            if (l.statusError)
                return l.statusError;
            status->rasconnstate = l.state;
            return 0;
        }
        return 6;   // ERROR_INVALID_HANDLE
    }
    static DWORD WINAPI GetErrorString(UINT error, LPSTR text, DWORD size)
    {
        snprintf(text, size, "RAS error text %u", error);
        return 0;
    }
    static DWORD WINAPI HangUp(HRASCONN handle)
    {
        hungUp.push_back(handle);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].handle == handle)
                lines.erase(lines.begin() + static_cast<long>(i));
        return 0;
    }
    static DWORD WINAPI Dial(LPRASDIALEXTENSIONS, LPCSTR phoneBook, LPRASDIALPARAMSA params,
                             DWORD notifierType, LPVOID notifier, LPHRASCONN handle)
    {
        ++dialCalls;
        lastParams = *params;
        if (phoneBook || notifierType != 0xFFFFFFFF || params->dwSize != sizeof(RASDIALPARAMSA))
            return 87;
        *handle = dialHandle;
        if (dialError) {
            // "Port already open": somebody else's dial has just brought a line up.
            if (dialError == 602)
                for (Line& l : lines)
                    l.state = RASCS_Connected;
            *handle = nullptr;
            return dialError;
        }
        UINT message = RegisterWindowMessageA("RasDialEvent");
        for (const auto& e : events)
            PostMessageA(static_cast<HWND>(notifier), message, e.first, e.second);
        return 0;
    }
    static const RasFunctions* Functions()
    {
        static const RasFunctions f = {Dial, EnumConnections, EnumEntries, GetConnectStatus,
                                       GetErrorString, HangUp};
        return &f;
    }
};
std::vector<std::string> FakeRas::entries;
std::vector<FakeRas::Line> FakeRas::lines;
bool FakeRas::answer603Once = false;
std::vector<DWORD> FakeRas::enumBufferSizes;
int FakeRas::dialCalls = 0;
RASDIALPARAMSA FakeRas::lastParams;
DWORD FakeRas::dialError = 0;
HRASCONN FakeRas::dialHandle = nullptr;
std::vector<std::pair<UINT, UINT>> FakeRas::events;
std::vector<HRASCONN> FakeRas::hungUp;

void NoWait(DWORD) {}

// The main window's part: dial events to the connections, status texts recorded.
struct MainWindow {
    static std::vector<std::string> statusTexts;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        static UINT dialEvent = RegisterWindowMessageA("RasDialEvent");
        if (m == dialEvent) {
            CPWNNTP::OnDialAll(static_cast<unsigned>(wp), static_cast<unsigned>(lp));
            return 0;
        }
        if (m == WM_USER + 1) {
            statusTexts.push_back(reinterpret_cast<const char*>(lp));
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    MainWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PWTestRasMain";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        g_hMainWnd = window;
        statusTexts.clear();
        g_Ras.SetNotifyWindow(window, 0);
    }
    ~MainWindow()
    {
        g_Ras.SetNotifyWindow(nullptr, 0);
        g_hMainWnd = nullptr;
        DestroyWindow(window);
    }
    static bool Saw(const std::string& text)
    {
        for (const std::string& s : statusTexts)
            if (s == text)
                return true;
        return false;
    }
    HWND window;
};
std::vector<std::string> MainWindow::statusTexts;

class Dialup : public testing::Test {
protected:
    void SetUp() override
    {
        pwtest::StartWinsock();
        FakeRas::Reset();
        g_Ras.UseFunctions(FakeRas::Functions());
        g_Ras.SetDialing(false);
        g_DialWait = NoWait;
        SetDialOption(2);
        SetUseAOL(0);
        SetHangUpDelay(0);
        SetDialPhoneBookEntry("Office");
        SetServerDelay(1);
        SetServerTimeout(60);
        SetRejectDelay(0);
        SetSPA(0);
        SetHangUpOnError(0);
        gSwitches.domain.clear();
        gSwitches.useAol = 0;
        gSwitches.tempFix = 0;
        JobEnd::count = 0;
    }
    void TearDown() override
    {
        g_Ras.UseFunctions(nullptr);
        g_Ras.SetDialing(false);
        SetDialOption(0);
        SetHangUpDelay(0);
        gSwitches.domain.clear();
        gSwitches.useAol = 0;
    }
    int DialOffice() { return g_Ras.Dial("Office", "dialer", "dial-secret", main.window, WM_APP + 5); }
    MainWindow main;
};

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP("Office", "dialer", "dial-secret", nullptr) {}
};

} // namespace

TEST_F(Dialup, DialOptionsZeroAndOne)
{
    SetDialOption(0);
    EXPECT_EQ(DialOffice(), CRas::Connected);
    EXPECT_EQ(FakeRas::dialCalls, 0);

    // "Don't dial": no entries at all is online, not a wait for ever.
    SetDialOption(1);
    EXPECT_EQ(DialOffice(), CRas::Connected);
    // An entry whose line is on its way up: wait.
    FakeRas::entries = {"Office", "Home"};
    FakeRas::lines = {{"Home", Handle(0x10), RASCS_Authenticate, 0}};
    EXPECT_EQ(DialOffice(), CRas::AlreadyDialing);
    FakeRas::lines[0].state = RASCS_Connected;
    EXPECT_EQ(DialOffice(), CRas::Connected);
    // Entries without any line count as online too.
    FakeRas::lines.clear();
    EXPECT_EQ(DialOffice(), CRas::Connected);
    // Without the library there is nothing to wait for.
    g_Ras.UseFunctions(nullptr);
    EXPECT_EQ(DialOffice(), CRas::Connected);
    EXPECT_EQ(FakeRas::dialCalls, 0);
}

TEST_F(Dialup, DialOptionTwoDialsAdoptsAndFailsWithoutTheLibrary)
{
    EXPECT_EQ(DialOffice(), CRas::Pending);
    EXPECT_EQ(FakeRas::dialCalls, 1);
    EXPECT_STREQ(FakeRas::lastParams.szEntryName, "Office");
    EXPECT_STREQ(FakeRas::lastParams.szUserName, "dialer");
    EXPECT_STREQ(FakeRas::lastParams.szPassword, "dial-secret");
    EXPECT_STREQ(FakeRas::lastParams.szPhoneNumber, "");
    EXPECT_TRUE(g_Ras.IsDialing());
    EXPECT_EQ(g_Ras.GetHeldConnection(), Handle(0x500));
    // While that dial runs, another caller is told to come back later.
    EXPECT_EQ(DialOffice(), CRas::AlreadyDialing);
    EXPECT_EQ(FakeRas::dialCalls, 1);

    // Another line that is up is adopted; nothing is dialled.
    g_Ras.UseFunctions(FakeRas::Functions());   // forgets the held handle
    g_Ras.SetDialing(false);
    FakeRas::lines = {{"Other", Handle(0x77), RASCS_Connected, 0}};
    EXPECT_EQ(DialOffice(), CRas::Connected);
    EXPECT_EQ(FakeRas::dialCalls, 1);
    EXPECT_EQ(g_Ras.GetHeldConnection(), Handle(0x77));
    EXPECT_EQ(DialOffice(), CRas::Connected);   // the held line is checked first

    g_Ras.UseFunctions(nullptr);
    EXPECT_EQ(DialOffice(), CRas::Failure);
    EXPECT_EQ(FakeRas::dialCalls, 1);
}

TEST_F(Dialup, DomainOfFifteenPassesAndSixteenBecomesStar)
{
    gSwitches.domain = "ABCDEFGHIJKLMNO";
    ASSERT_EQ(DialOffice(), CRas::Pending);
    EXPECT_STREQ(FakeRas::lastParams.szDomain, "ABCDEFGHIJKLMNO");
    g_Ras.UseFunctions(FakeRas::Functions());
    g_Ras.SetDialing(false);
    gSwitches.domain = "ABCDEFGHIJKLMNOP";
    ASSERT_EQ(DialOffice(), CRas::Pending);
    EXPECT_STREQ(FakeRas::lastParams.szDomain, "*");
}

TEST_F(Dialup, DialErrorsAndTheDroppedHeldLine)
{
    FakeRas::dialError = 623;   // the entry is missing
    EXPECT_EQ(DialOffice(), CRas::Failure);
    EXPECT_FALSE(g_Ras.IsDialing());
    EXPECT_TRUE(MainWindow::Saw("RAS error text 623"));

    // "Port already open" while another dial brings a line up: with "tempfix" that line
    // counts as online, without it the dial fails.
    FakeRas::dialError = 602;
    FakeRas::lines = {{"Other", Handle(0x33), RASCS_OpenPort, 0}};
    EXPECT_EQ(DialOffice(), CRas::Failure);
    gSwitches.tempFix = 1;
    FakeRas::lines[0].state = RASCS_OpenPort;
    EXPECT_EQ(DialOffice(), CRas::Connected);
    EXPECT_EQ(FakeRas::dialCalls, 3);
    gSwitches.tempFix = 0;

    // The held line has dropped and the system offers to redial it: that offer is closed,
    // the line hung up, and the entry dialled afresh.
    FakeRas::Reset();
    g_Ras.UseFunctions(FakeRas::Functions());
    FakeRas::dialHandle = Handle(0x501);
    ASSERT_EQ(DialOffice(), CRas::Pending);
    g_Ras.SetDialing(false);   // as the connected event would
    static bool closed;
    closed = false;
    struct Reestablish {
        static INT_PTR CALLBACK Proc(HWND d, UINT m, WPARAM, LPARAM)
        {
            if (m == WM_CLOSE) {
                closed = true;
                DestroyWindow(d);
                return TRUE;
            }
            return m == WM_INITDIALOG;
        }
    };
    struct {
        DLGTEMPLATE t;
        WORD menu, cls;
        WCHAR title[23];
    } tpl = {};
    tpl.t.style = WS_POPUP | WS_CAPTION;
    tpl.t.cx = 100;
    tpl.t.cy = 40;
    memcpy(tpl.title, L"Reestablish Connection", sizeof(tpl.title));
    HWND offer = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, nullptr, Reestablish::Proc, 0);
    ASSERT_NE(offer, nullptr);
    FakeRas::dialHandle = Handle(0x502);
    EXPECT_EQ(DialOffice(), CRas::Pending);     // 0x501 gives ERROR_INVALID_HANDLE
    EXPECT_TRUE(closed);
    EXPECT_FALSE(IsWindow(offer));
    ASSERT_EQ(FakeRas::hungUp.size(), 1u);
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x501));
    EXPECT_EQ(g_Ras.GetHeldConnection(), Handle(0x502));
}

TEST_F(Dialup, EnumerationRetriesOnceWithTheSizeAsked)
{
    FakeRas::lines = {{"A", Handle(1), RASCS_Connected, 0}, {"B", Handle(2), RASCS_Connected, 0},
                      {"C", Handle(3), RASCS_Connected, 0}};
    FakeRas::answer603Once = true;
    EXPECT_EQ(g_Ras.EnumConnections(), 3u);
    ASSERT_EQ(FakeRas::enumBufferSizes.size(), 2u);
    EXPECT_EQ(FakeRas::enumBufferSizes[0], sizeof(RASCONNA));
    EXPECT_EQ(FakeRas::enumBufferSizes[1], 3 * sizeof(RASCONNA));
    HRASCONN h = nullptr;
    EXPECT_TRUE(g_Ras.FindConnectionByName("B", &h));
    EXPECT_EQ(h, Handle(2));
    EXPECT_FALSE(g_Ras.FindConnectionByName("b", &h));
    EXPECT_FALSE(g_Ras.FindConnectionByName(nullptr, &h));

    // The phone book fills a combo box, first entry selected.
    FakeRas::entries = {"Office", "Home", "Travel"};
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100,
                                 dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)),
                                 GetModuleHandleA(nullptr), nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    g_Ras.FillPhoneBookCombo(dialog, 5);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    DestroyWindow(dialog);
}

TEST_F(Dialup, DialEventsThroughTheConnectChain)
{
    ScriptServer server;
    // Progress, then an error: the line is hung up, the error shown, and after the server
    // delay the connection dials again; the second dial connects.
    FakeRas::events = {{RASCS_OpenPort, 0}, {RASCS_Authenticate, 0}, {RASCS_ConnectDevice, 678}};
    Conn c;
    c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "127.0.0.1", server.Port(), "", "", "",
               JobEnd::Callback, 1, 0);
    ASSERT_TRUE(PumpTicking([&] { return FakeRas::dialCalls == 1 && !c.IsDialing(); }));
    EXPECT_TRUE(MainWindow::Saw("Opening port."));
    EXPECT_TRUE(MainWindow::Saw("Authenticating"));
    EXPECT_TRUE(MainWindow::Saw("RAS error text 678"));
    ASSERT_EQ(FakeRas::hungUp.size(), 1u);
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x500));
    EXPECT_FALSE(g_Ras.IsDialing());

    FakeRas::events = {{RASCS_OpenPort, 0}, {RASCS_Connected, 0}};
    FakeRas::dialHandle = Handle(0x600);
    FakeRas::lines.clear();
    ASSERT_TRUE(server.Accept());
    EXPECT_EQ(FakeRas::dialCalls, 2);
    EXPECT_TRUE(MainWindow::Saw("Dialer connected"));
    server.Send("200 ready\r\n");
    ASSERT_EQ(server.Command(), "MODE READER");
    server.Send("200 reader\r\n");
    ASSERT_TRUE(PumpTicking([&] { return JobEnd::count == 1; }));
    EXPECT_EQ(c.GetLastResult(), CPWNNTP::ResultSuccess);
    EXPECT_FALSE(c.IsDialing());
    EXPECT_FALSE(g_Ras.IsDialing());
    server.Close();
    c.CloseHandle();
    c.CloseSocket();

    // A line that drops while the dial runs fails the step the same way.
    FakeRas::Reset();
    g_Ras.UseFunctions(FakeRas::Functions());
    FakeRas::events = {{RASCS_OpenPort, 0}, {RASCS_Disconnected, 0}};
    FakeRas::dialHandle = Handle(0x700);
    JobEnd::count = 0;
    Conn d;
    d.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "127.0.0.1", server.Port(), "", "", "",
               JobEnd::Callback, 1, 0);
    ASSERT_TRUE(PumpTicking([&] { return MainWindow::Saw("Dialer disconnected"); }));
    EXPECT_FALSE(d.IsDialing());
    ASSERT_FALSE(FakeRas::hungUp.empty());
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x700));
    d.CloseHandle();
}

TEST_F(Dialup, JobStoppedWhileDialingHangsUpTheUnfinishedDial)
{
    ScriptServer server;
    Conn c;
    c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "127.0.0.1", server.Port(), "", "", "",
               JobEnd::Callback, 1, 0);
    ASSERT_TRUE(c.IsDialing());
    FakeRas::lines = {{"Office", Handle(0x500), RASCS_ConnectDevice, 0}};
    c.CloseHandle();
    EXPECT_FALSE(c.IsDialing());
    EXPECT_FALSE(g_Ras.IsDialing());
    ASSERT_EQ(FakeRas::hungUp.size(), 1u);
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x500));
}

TEST_F(Dialup, ConnectErrorHangsUpWhenAsked)
{
    // A line that is up is adopted; the server's port is closed; with "HangUpOnError" the
    // failed connect hangs the line up.
    FakeRas::lines = {{"Office", Handle(0x90), RASCS_Connected, 0}};
    SetHangUpOnError(1);
    int closedPort = 0;
    {
        ScriptServer probe;
        closedPort = probe.Port();
    }
    Conn c;
    c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdGetToIdle, "127.0.0.1", closedPort, "", "", "",
               JobEnd::Callback, 1, 0);
    ASSERT_TRUE(PumpTicking([&] { return !FakeRas::hungUp.empty(); }));
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x90));
    EXPECT_EQ(FakeRas::dialCalls, 0);
    c.CloseHandle();
    SetHangUpOnError(0);
}

namespace {

// Answers the countdown dialog from another thread once it shows: a screenshot of it into
// the build folder, then the button (0: let the countdown run out).
class DialogAnswer {
public:
    explicit DialogAnswer(int button, const std::string& shot = "")
        : m_Thread([this, button, shot] {
              HWND dialog = nullptr;
              for (int i = 0; i < 500 && !dialog; ++i) {
                  dialog = FindWindowA("#32770", "Pellwick - Hanging up");
                  if (!dialog)
                      Sleep(20);
              }
              // Found during its creation: wait until it shows, its text set.
              for (int i = 0; i < 500 && dialog && !IsWindowVisible(dialog); ++i)
                  Sleep(20);
              if (!dialog || !IsWindow(dialog))
                  return;
              char text[128] = {};
              GetDlgItemTextA(dialog, IDC_HANGUP_TEXT, text, sizeof text);
              m_Text = text;
              RECT r;
              GetWindowRect(dialog, &r);
              m_Width = r.right - r.left;
              if (!shot.empty())
                  Screenshot(dialog, shot);
              if (button)
                  PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
          })
    {
    }
    ~DialogAnswer()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::string Text()
    {
        m_Thread.join();
        return m_Text;
    }
    int Width() const { return m_Width; }

private:
    static void Screenshot(HWND window, const std::string& path)
    {
        RECT r;
        GetWindowRect(window, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(mem, bmp);
        // What the screen shows of it, once it has had time to paint.
        Sleep(300);
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        BITMAPINFOHEADER bi = {sizeof(bi), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
        std::vector<unsigned char> pixels(stride * static_cast<DWORD>(h));
        GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
        BITMAPFILEHEADER bf = {0x4D42, static_cast<DWORD>(sizeof(bf) + sizeof(bi) + pixels.size()), 0, 0,
                               static_cast<DWORD>(sizeof(bf) + sizeof(bi))};
        std::string bytes(reinterpret_cast<char*>(&bf), sizeof bf);
        bytes.append(reinterpret_cast<char*>(&bi), sizeof bi);
        bytes.append(reinterpret_cast<char*>(pixels.data()), pixels.size());
        pwtest::WriteFileBytes(path, bytes);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    std::string m_Text;
    int m_Width = 0;
    std::thread m_Thread;
};

// "Hanging up in N seconds." with N from the delay down (the other thread may look a
// little after the dialog appeared).
bool CountdownText(const std::string& text, int delay)
{
    int n = -1;
    char tail[32] = {};
    if (sscanf(text.c_str(), "Hanging up in %d %31[^\n]", &n, tail) != 2)
        return false;
    return std::string(tail) == "seconds." && n >= 0 && n <= delay &&
           text == "Hanging up in " + std::to_string(n) + " seconds.";
}

} // namespace

TEST_F(Dialup, HangUpAtOnceOrAfterTheCountdown)
{
    // "HangUpDelay" 0: no dialog.
    FakeRas::lines = {{"Office", Handle(0x40), RASCS_Connected, 0}};
    EXPECT_EQ(g_Ras.HangUp(true), 0u);
    ASSERT_EQ(FakeRas::hungUp.size(), 1u);
    EXPECT_TRUE(MainWindow::Saw(""));

    // "Stay Connected" leaves the line up and still ends the dialing state.
    SetHangUpDelay(30);
    FakeRas::hungUp.clear();
    FakeRas::lines = {{"Office", Handle(0x41), RASCS_Connected, 0}};
    g_Ras.SetDialing(true);
    {
        DialogAnswer answer(IDCANCEL, pwtest::BinaryDir() + "\\hangup_dialog.bmp");
        EXPECT_EQ(g_Ras.HangUp(true), 0u);
        EXPECT_TRUE(CountdownText(answer.Text(), 30)) << answer.Text();
        EXPECT_GT(answer.Width(), 0);
    }
    EXPECT_TRUE(FakeRas::hungUp.empty());
    EXPECT_FALSE(g_Ras.IsDialing());

    // "Hang Up Now".
    {
        DialogAnswer answer(IDOK);
        g_Ras.HangUp(true);
    }
    ASSERT_EQ(FakeRas::hungUp.size(), 1u);
    EXPECT_EQ(FakeRas::hungUp[0], Handle(0x41));

    // The countdown reaching 0 hangs up as well.
    SetHangUpDelay(1);
    FakeRas::lines = {{"Office", Handle(0x42), RASCS_Connected, 0}};
    {
        DialogAnswer answer(0);
        g_Ras.HangUp(true);
        EXPECT_TRUE(CountdownText(answer.Text(), 1)) << answer.Text();
    }
    ASSERT_EQ(FakeRas::hungUp.size(), 2u);
    EXPECT_EQ(FakeRas::hungUp[1], Handle(0x42));

    // Without the library, or on a permanent connection, nothing is hung up.
    FakeRas::lines = {{"Office", Handle(0x43), RASCS_Connected, 0}};
    SetDialOption(0);
    EXPECT_EQ(g_Ras.HangUp(false), 0u);
    SetDialOption(2);
    g_Ras.UseFunctions(nullptr);
    EXPECT_EQ(g_Ras.HangUp(false), 0u);
    EXPECT_EQ(FakeRas::hungUp.size(), 2u);
}

namespace {

// A window tree like the AOL client's, recording the commands it is sent.
struct AolClient {
    static std::vector<std::pair<std::string, WPARAM>> commands;   // receiving class, wParam
    static std::vector<LPARAM> commandWindows;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        if (m == WM_COMMAND) {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            commands.emplace_back(cls, wp);
            commandWindows.push_back(lp);
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    static void Register(const char* name)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    static HWND Make(const char* cls, const char* title, HWND parent, HMENU menu = nullptr)
    {
        return CreateWindowExA(0, cls, title, parent ? WS_CHILD : WS_POPUP, 0, 0, 50, 50, parent,
                               menu, GetModuleHandleA(nullptr), nullptr);
    }
    AolClient()
    {
        for (const char* c : {"AOL Frame25", "AOL Child", "_AOL_Icon", "_AOL_Modal", "_AOL_Button"})
            Register(c);
        HMENU bar = CreateMenu();
        HMENU on = CreatePopupMenu();
        AppendMenuA(on, MF_STRING, 101, "Sign &On Screen");
        HMENU off = CreatePopupMenu();
        AppendMenuA(off, MF_STRING, 100, "Other");
        AppendMenuA(off, MF_STRING, 102, "Sign &Off");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(off), "Sign &Off");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(on), "SIGN &ON");
        frame = Make("AOL Frame25", "America  Online", nullptr, bar);
        child = Make("AOL Child", "Sign On", frame);
        for (int i = 0; i < 5; ++i)
            icons[i] = Make("_AOL_Icon", "", child);
        commands.clear();
        commandWindows.clear();
    }
    ~AolClient() { DestroyWindow(frame); }
    HWND frame, child, icons[5];
};
std::vector<std::pair<std::string, WPARAM>> AolClient::commands;
std::vector<LPARAM> AolClient::commandWindows;

} // namespace

TEST_F(Dialup, AolClientSignOnAndSignOff)
{
    SetUseAOL(1);
    SetDialOption(0);
    {
        EXPECT_EQ(AOLFindFrame(), nullptr);
        EXPECT_FALSE(OpenSignOn());
        AolClient aol;
        EXPECT_EQ(AOLFindFrame(), aol.frame);
        UINT id = 0;
        EXPECT_TRUE(AOLFindMenuCommand(GetMenu(aol.frame), "sign &on", "Sign &On Screen", &id));
        EXPECT_EQ(id, 101u);
        EXPECT_FALSE(AOLFindMenuCommand(GetMenu(aol.frame), "Sign &On", "Nothing", &id));

        // Not signed on: the sign-on screen is opened and its fourth icon pressed.
        EXPECT_FALSE(AOLIsSignedOn());
        EXPECT_EQ(DialOffice(), CRas::AlreadyDialing);
        pwtest::PumpFor(100);
        ASSERT_EQ(AolClient::commands.size(), 2u);
        EXPECT_EQ(AolClient::commands[0], std::make_pair(std::string("AOL Frame25"), WPARAM(101)));
        EXPECT_EQ(AolClient::commands[1], std::make_pair(std::string("AOL Child"), WPARAM(0)));
        EXPECT_EQ(AolClient::commandWindows[1], reinterpret_cast<LPARAM>(aol.icons[3]));

        // An offer box in the way is declined, and the client does not count as signed on.
        HWND modal = AolClient::Make("_AOL_Modal", "", nullptr);
        HWND later = AolClient::Make("_AOL_Button", "Later", modal);
        HWND noThanks = AolClient::Make("_AOL_Button", "No Thanks", modal);
        (void)later;
        AolClient::commands.clear();
        AolClient::commandWindows.clear();
        EXPECT_FALSE(AOLIsSignedOn());
        pwtest::PumpFor(100);
        ASSERT_EQ(AolClient::commands.size(), 1u);
        EXPECT_EQ(AolClient::commands[0].first, "_AOL_Modal");
        EXPECT_EQ(AolClient::commandWindows[0], reinterpret_cast<LPARAM>(noThanks));
        DestroyWindow(modal);

        // Signed on: a welcome window inside the frame.
        AolClient::Make("AOL Child", "Welcome, Tester!", aol.frame);
        EXPECT_TRUE(AOLIsSignedOn());
        AolClient::commands.clear();
        EXPECT_EQ(DialOffice(), CRas::Connected);
        EXPECT_TRUE(AolClient::commands.empty());

        // Hanging up signs off only under the "useaol" switch.
        g_Ras.HangUp(false);
        EXPECT_TRUE(AolClient::commands.empty());
        gSwitches.useAol = 1;
        g_Ras.HangUp(false);
        ASSERT_EQ(AolClient::commands.size(), 1u);
        EXPECT_EQ(AolClient::commands[0], std::make_pair(std::string("AOL Frame25"), WPARAM(102)));
    }
    // Without the client the dial rules of the DialOption apply.
    EXPECT_EQ(DialOffice(), CRas::Connected);
    EXPECT_EQ(FakeRas::dialCalls, 0);
}

TEST(EnumWindows, ClassAndTitleRules)
{
    AolClient aol;
    CEnumWindows finder;
    // Empty texts match every window: the first child.
    ASSERT_TRUE(finder.FindChild(aol.frame, "", "", true, 1));
    EXPECT_EQ(finder.GetFound(), aol.child);
    // Prefixes, case ignored; the occurrence counts matches.
    ASSERT_TRUE(finder.FindChild(aol.frame, "", "_aol_ic", true, 4));
    EXPECT_EQ(finder.GetFound(), aol.icons[3]);
    EXPECT_FALSE(finder.FindChild(aol.frame, "", "_AOL_Icon", true, 6));
    ASSERT_TRUE(finder.FindTopLevel("america  online", "AOL Frame", true, 1));
    EXPECT_EQ(finder.GetFound(), aol.frame);
    EXPECT_FALSE(finder.FindTopLevel("America Online", "AOL Frame25", true, 1));
    EXPECT_FALSE(finder.FindChild(nullptr, "", "", true, 1));
}

TEST(RealRas, WineLibraryBindsAndFindsNoLines)
{
    // Wine exports the RAS calls but has no phone book and dials nothing: the real library
    // loads, finds no entries or lines, counts as online for "Don't dial", and a dial fails.
    CRas ras;
    if (!ras.LoadDLL())
        GTEST_SKIP() << "RASAPI32.DLL is not available";
    g_DialWait = NoWait;
    EXPECT_TRUE(ras.IsLoaded());
    EXPECT_EQ(ras.EnumConnections(), 0u);
    RASENTRYNAMEA* entries = nullptr;
    EXPECT_EQ(ras.EnumEntries(&entries), 0u);
    delete[] entries;
    HRASCONN handle = nullptr;
    EXPECT_FALSE(ras.FindAnyConnection(&handle));
    EXPECT_FALSE(ras.GetEntryState());
    SetUseAOL(0);
    SetDialOption(1);
    EXPECT_EQ(ras.Dial("Office", "u", "p", nullptr, WM_APP + 5), CRas::Connected);
    SetDialOption(2);
    EXPECT_EQ(ras.Dial("Office", "u", "p", nullptr, WM_APP + 5), CRas::Failure);
    EXPECT_FALSE(ras.IsDialing());
    EXPECT_EQ(ras.HangUp(false), 0u);
    SetDialOption(0);
}
