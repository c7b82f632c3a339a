// The web update check against a local HTTP server on 127.0.0.1 that the test drives:
// the request byte for byte, the button, the title, the throttle, and every way a check
// can fail (which only writes log lines). No name server is ever asked: proxies and web
// hosts are dotted addresses, and the unresolvable host is a ".invalid" name.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connections/NNTPLinks.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "dialogs/update/UpdateCheck.h"
#include "foundation/Log.h"
#include "support/LoopbackListener.h"
#include "support/MessagePump.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::LoopbackListener;
using pwtest::PumpUntil;

// Runs the update check inside a real main window against a listener on the same thread, so each
// step advances only while messages are pumped. Start stores settings and initialises the check,
// OnUPGetWebVersion sets it off, MainProc hands its lookup and socket messages back to it, and
// Serve plays the server until the check reports itself finished. The check keeps global state, so
// a test that starts it again calls UPCleanup first. Results are read from the button, the window
// title, the log lines, UPGetState and the stored settings. The day starts at 14 because 14 % 7 ==
// 0, which lets a check with modulo 7 run.
unsigned g_Day = 14;
unsigned FixedDay()
{
    // Read at call time, so a test can change the day after SetUp has installed this function.
    return g_Day;
}

// Without the first two cases the lookup answers and socket events would end in DefWindowProcA,
// and a started check would never reach its finished state.
LRESULT CALLBACK MainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PW_UPDNS_MESSAGE: OnUPDNS(hWnd, wParam, lParam); return 0;
    case PW_UPSOCKET_MESSAGE: UPOnSocketEvent(wParam, lParam); return 0;
    case WM_COMMAND:
        // 1154 is the control id SetUp gives the button. The tests send this command straight to
        // the main window instead of clicking.
        if (LOWORD(wParam) == 1154) {
            UPOpenPage();
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// This library's version resource supplies the check's own version, 2.1 build 197, which the mj,
// mn and b parameters in Request must match.
std::string VersionFile()
{
    return pwtest::BinaryDir() + "\\bin\\upcheck_version.dll";
}

const char kWebHost[] = "www.pellwick.test";

std::string Request(bool proxy, const std::string& host, uint32_t ni, uint32_t build = 197)
{
    std::string target = "/version.php?ni=" + std::to_string(ni) + "&e=a&mj=2&mn=1&b=" + std::to_string(build) +
                         "&bt=1";
    // A proxy needs the full address in the request line to know where to forward it; a direct
    // request carries the path alone. The Host header is the same in both forms.
    if (proxy) target = "http://" + host + target;
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n";
}

class UpdateCheckTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        pwtest::StartWinsock();
        // The previous source is kept so that TearDown can put it back for tests outside this
        // fixture.
        m_previousDay = UPSetDayOfMonthSource(FixedDay);
        g_Day = 14;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "PWUpdateCheckTestMain";
        // The result is not checked: when an earlier test in the same process has registered the
        // class, this call fails and the existing registration, with the same window procedure,
        // serves.
        RegisterClassA(&wc);
        m_main = CreateWindowExA(0, wc.lpszClassName, "Pellwick", WS_OVERLAPPEDWINDOW, 100, 100, 480, 160, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        m_status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_main, nullptr,
                                   wc.hInstance, nullptr);
        // Created without WS_VISIBLE, so ButtonShown is false until the check shows it. For a
        // child window the menu argument carries the control id.
        m_button = CreateWindowExA(0, "BUTTON", "Upgrade!", WS_CHILD | BS_PUSHBUTTON, 4, 2, 150, 20, m_status,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(1154)), wc.hInstance, nullptr);
        // HasLine can only find what is logged, so logging is switched on for each test.
        g_LogOn = 1;
    }

    void TearDown() override
    {
        // The check is shut down and told to forget the button while both windows still exist;
        // DestroyWindow then takes the status bar and the button down with the main window.
        UPCleanup();
        UPSetButtonWindow(nullptr);
        UPSetDayOfMonthSource(m_previousDay);
        DestroyWindow(m_main);
        pwtest::DialogTest::TearDown();
    }

    // The check's settings as stored, then the check made ready as the main window does.
    void Start(uint32_t options, uint32_t proxyPort, const std::string& webHost = kWebHost)
    {
        // Proxy port 0 means no proxy, and the check then connects to webHost itself. With a port,
        // the local listener stands in as the proxy and webHost only appears in the request.
        key.SetDword("nUPOptions", options);
        if (proxyPort) {
            key.SetDword("nUPProxyOption", 1);
            key.SetDword("nUPProxyPort", proxyPort);
            key.SetString("UPProxyAddress", "127.0.0.1");
        } else {
            // Written out as 0 so that a proxy stored by an earlier Start in the same test would
            // not carry over.
            key.SetDword("nUPProxyOption", 0);
        }
        key.SetString("WebHost", webHost);
        UPSetFirstInstance(true);
        // The settings above must be in the store before this call, since it makes the check ready
        // from them.
        UPInit(m_main);
        ASSERT_TRUE(UPLoadOwnVersion(VersionFile().c_str())) << VersionFile();
        UPSetButtonWindow(m_button);
    }

    // Runs one exchange: accepts the check's connection, reads its request and answers.
    std::string Serve(LoopbackListener& server, const std::string& reply, size_t requestSize)
    {
        // Naming the vector type selects the other overload; passing the reply on as a string
        // would call this one again.
        return Serve(server, std::vector<std::string>{reply}, requestSize);
    }
    // The same with the reply in several sends, the check's messages run between them.
    std::string Serve(LoopbackListener& server, const std::vector<std::string>& reply, size_t requestSize)
    {
        // Accepting is polled between messages because client and server share this thread; a
        // blocking accept would hold up the very messages that make the check connect.
        EXPECT_TRUE(PumpUntil([&] { return server.TryAccept(); }, 60000));
        // With no connection the empty string makes a caller's comparison with the expected
        // request fail, instead of waiting for bytes that cannot come.
        if (!server.HasPeer()) return "";
        std::string request;
        EXPECT_TRUE(PumpUntil(
            [&] {
                // The request may arrive in pieces, so they are gathered until the expected length
                // is there. Surplus bytes are kept too and would show up in the comparison.
                request += server.ReadAvailable();
                return request.size() >= requestSize;
            },
            60000));
        for (const std::string& chunk : reply) {
            server.SendAll(chunk);
            pwtest::PumpFor(200);
        }
        // The replies carry no Content-Length, so under HTTP/1.0 closing the connection is what
        // marks their end.
        server.ClosePeer();
        // Callers look at the button, title and state right after Serve, so it returns only once
        // the check has dealt with the close.
        EXPECT_TRUE(PumpUntil([] { return UPGetState().finished; }, 60000));
        return request;
    }

    bool HasLine(const std::string& text) const
    {
        std::vector<std::string> lines = LogLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    std::string ButtonText() const
    {
        char text[128] = {};
        GetWindowTextA(m_button, text, sizeof text);
        return text;
    }
    // Reads the button's own style bit. IsWindowVisible would also ask its parents, and the main
    // window stays hidden in most of these tests.
    bool ButtonShown() const { return (GetWindowLongA(m_button, GWL_STYLE) & WS_VISIBLE) != 0; }

    HWND m_main = nullptr;
    HWND m_status = nullptr;
    HWND m_button = nullptr;
    UPDayOfMonthFn m_previousDay = nullptr;
};

const std::string kReplyHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<HTML>\r\n";

TEST_F(UpdateCheckTest, ProxyRequestAndBuildButton)
{
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, FALSE));
    std::string expected = Request(true, kWebHost, 0);
    // The reply is split across two sends in the middle of a line.
    std::string request =
        Serve(server, std::vector<std::string>{kReplyHead + "Latest Pat", "ch: 2.1.198\r\n</HTML>\r\n"}, expected.size());
    EXPECT_EQ(request, expected);
    // The build is found only if "Latest Pat" and "ch: 2.1.198" are joined again across the two
    // sends. Major and minor equal the own 2.1, so the text names the build, 198 against 197.
    EXPECT_EQ(ButtonText(), "Build 198 Available");
    EXPECT_TRUE(ButtonShown());
    EXPECT_TRUE(UPGetState().endMarker);
    EXPECT_TRUE(HasLine("UPRawConnect: Port " + std::to_string(server.Port())));
    ShowWindow(m_main, SW_SHOW);
    pwtest::SaveWindowScreenshot(m_main, "update_button_build");

    // Patch page on a click; the button stays.
    SendMessageA(m_main, WM_COMMAND, 1154, reinterpret_cast<LPARAM>(m_button));
    ASSERT_EQ(shell.Targets().size(), 1u);
    // The page address carries the program's own build 197, not the offered 198, and uses https
    // although the check itself went out over plain http.
    EXPECT_EQ(shell.Targets()[0], "https://www.pellwick.test/patch.php?ni=0&e=a&mj=2&mn=1&b=197&bt=1");

    // Options 4 ("Minor upgrades") hide a new build.
    UPSetOptions(4);
    // New options take effect on the button when it is asked to show itself again.
    UPShowButton(m_button);
    EXPECT_FALSE(ButtonShown());
    UPCleanup();
    EXPECT_EQ(key.GetDword("nNewBuild"), 198u);
    EXPECT_EQ(key.GetDword("nNewMinor"), 1u);
}

TEST_F(UpdateCheckTest, NewsButtonOpensTheNewsPageOnce)
{
    // The reply announces item 12 against the stored 11, so there is news as well as a newer
    // build, and the news is expected to take the button first.
    key.SetDword("nNewsItem", 11);
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    std::string expected = Request(true, kWebHost, 11);
    EXPECT_EQ(Serve(server, kReplyHead + "Latest News Item: 12\r\nLatest Patch: 2.1.198\r\n", expected.size()), expected);
    EXPECT_EQ(ButtonText(), "News");
    ShowWindow(m_main, SW_SHOW);
    pwtest::SaveWindowScreenshot(m_main, "update_button_news");

    SendMessageA(m_main, WM_COMMAND, 1154, reinterpret_cast<LPARAM>(m_button));
    ASSERT_EQ(shell.Targets().size(), 1u);
    // The address still carries item 11, the last one read; the click then moves the stored number
    // on to 12, which is why the button changes to the build.
    EXPECT_EQ(shell.Targets()[0], "https://www.pellwick.test/news.php?ni=11&e=a&mj=2&mn=1&b=197&bt=1");
    EXPECT_EQ(key.GetDword("nNewsItem"), 12u);
    // With the news read the upgrade shows next.
    EXPECT_EQ(ButtonText(), "Build 198 Available");
    UPSetOptions(8 | 4);
    UPShowButton(m_button);
    EXPECT_FALSE(ButtonShown());
}

TEST_F(UpdateCheckTest, TitleAndModulo)
{
    for (uint32_t options : {0u, 0x10u}) {
        // The first pass, with options 0, changes the caption, so it is set back before the pass
        // that must leave it alone.
        SetWindowTextA(m_main, "Pellwick");
        LoopbackListener server;
        Start(options, static_cast<uint32_t>(server.Port()));
        EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
        // Covers the title's clean-up in one line: leading spaces go, the control characters 0x01
        // and 0x7f are dropped, and the length is cut. "Pellwick news of the day" has 24
        // characters, so 76 of the 200 exclamation marks remain and the title ends at 100.
        Serve(server, kReplyHead + "PWTitle:  Pellwick \x01news\x7f of the day" + std::string(200, '!') + "\r\nPWModulo: 7\r\n",
              Request(true, kWebHost, 0).size());
        char title[512] = {};
        GetWindowTextA(m_main, title, sizeof title);
        std::string expectedTitle = "Pellwick news of the day" + std::string(76, '!');
        EXPECT_EQ(UPGetState().title, expectedTitle);
        // Option 0x10 keeps the window's caption as it was, while the received title is still
        // recorded in the state.
        EXPECT_EQ(std::string(title), options ? "Pellwick" : expectedTitle) << "options " << options;
        EXPECT_EQ(UPGetState().modulo, 7u);
        UPCleanup();
    }
}

TEST_F(UpdateCheckTest, ModuloStopsEvenForcedChecks)
{
    // With modulo n a check runs only on days that n divides: 15 % 7 == 1 is refused even when
    // forced, 14 % 7 == 0 goes ahead.
    key.SetDword("nModulo", 7);
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    g_Day = 15;
    EXPECT_FALSE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    EXPECT_TRUE(HasLine("Web: Day 15 modulo 7 == 1"));
    g_Day = 14;
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    Serve(server, kReplyHead, Request(true, kWebHost, 0).size());

    UPCleanup();
    // A stored 40 is not accepted as a modulo and counts as 0, meaning no limit. Had it been used,
    // 15 % 40 == 15 would have refused this check.
    key.SetDword("nModulo", 40);
    LoopbackListener second;
    Start(0, static_cast<uint32_t>(second.Port()));
    g_Day = 15;
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, FALSE));
    EXPECT_EQ(UPGetState().modulo, 0u);
    Serve(second, kReplyHead, Request(true, kWebHost, 0).size());
}

TEST_F(UpdateCheckTest, SecondUnforcedCheckSendsNothing)
{
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, FALSE));
    Serve(server, kReplyHead, Request(true, kWebHost, 0).size());
    EXPECT_FALSE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, FALSE));
    EXPECT_TRUE(HasLine("OnUPGetWebVersion: Already finished and not forced"));
    // Gives a connection started by mistake time to arrive before the listener is asked for one.
    pwtest::PumpFor(300);
    EXPECT_FALSE(server.TryAccept());
    // The user's own command is not held back by the finished state, so a second request reaches
    // the server.
    EXPECT_TRUE(UPCheckCommand(m_main));
    Serve(server, kReplyHead, Request(true, kWebHost, 0).size());
}

TEST_F(UpdateCheckTest, NewsConnectHookStartsAnUnforcedCheck)
{
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    // UPInit sets this function pointer and UPCleanup clears it, so the news connection code can
    // start a check without calling it directly.
    ASSERT_NE(g_WebVersionCheck, nullptr);
    g_WebVersionCheck(m_main, PW_UPDNS_MESSAGE, FALSE);
    Serve(server, kReplyHead, Request(true, kWebHost, 0).size());
    UPCleanup();
    EXPECT_EQ(g_WebVersionCheck, nullptr);

    // Options off: the hook starts nothing and asks nobody.
    Start(0x20, static_cast<uint32_t>(server.Port()));
    EXPECT_FALSE(UPIsEnabled());
    EXPECT_FALSE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, FALSE));
    EXPECT_FALSE(UPGetState().started);
}

TEST_F(UpdateCheckTest, DirectRequestThroughTheWebHostLookup)
{
    LoopbackListener server;
    // The port is part of the web host here, so the Host header must repeat it, while the logged
    // lookup address leaves it out.
    std::string host = "127.0.0.1:" + std::to_string(server.Port());
    Start(0, 0, host);
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    std::string expected = Request(false, host, 0);
    EXPECT_EQ(Serve(server, kReplyHead + "Latest Patch: 3.0.1\r\n", expected.size()), expected);
    EXPECT_TRUE(HasLine("OnUPDNS: Connecting to 127.0.0.1"));
    // Major version 3 against the own 2 gives the general text; a build number is named only when
    // just the build is newer.
    EXPECT_EQ(ButtonText(), "Upgrade Available");
}

TEST_F(UpdateCheckTest, FailuresEndTheCheckWithLogLinesOnly)
{
    // A host that cannot resolve (answered without asking any resolver).
    Start(0, 0, "nowhere.pellwick.invalid");
    // Returns true although the host cannot resolve: the call only starts the lookup, and the
    // failure arrives later as a message.
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    EXPECT_TRUE(PumpUntil([] { return UPGetState().finished; }, 60000));
    EXPECT_TRUE(HasLine("Web site address not found. Error #"));
    EXPECT_FALSE(UPGetState().started);
    UPCleanup();

    // A refused connection: nobody listens on the port any more.
    int port = 0;
    {
        // The listener lives only for this block. It yields a port number that was free, and its
        // end closes the port so that the connection is refused.
        LoopbackListener gone;
        port = gone.Port();
    }
    Start(0, static_cast<uint32_t>(port));
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    EXPECT_TRUE(PumpUntil([] { return UPGetState().finished; }, 60000));
    EXPECT_TRUE(HasLine("Error connecting to web: #"));
    UPCleanup();

    // A connection closed without a word.
    LoopbackListener server;
    Start(0, static_cast<uint32_t>(server.Port()));
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    // Serve is not used because it would send a reply; here the peer closes after reading the
    // whole request.
    EXPECT_TRUE(PumpUntil([&] { return server.TryAccept(); }, 60000));
    std::string request;
    size_t requestSize = Request(true, kWebHost, 0).size();
    EXPECT_TRUE(PumpUntil(
        [&] {
            request += server.ReadAvailable();
            return request.size() >= requestSize;
        },
        60000));
    server.ClosePeer();
    EXPECT_TRUE(PumpUntil([] { return UPGetState().finished; }, 60000));
    EXPECT_TRUE(HasLine("Connection to web site closed."));
    EXPECT_FALSE(ButtonShown());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(UpdateCheckTest, UnsafeHostAndListSettingsFallBackToTheDefaults)
{
    // A stored web host or list address that would carry quotes, spaces or line ends into
    // the request or the shell's command is not used.
    key.SetString("NewsListSubscribe", "a@h.example\" /c calc");
    key.SetString("NewsListUnsubscribe", "b@lists.pellwick.test");
    Start(0, 0, "www.pellwick.test\" --new-window file:///c:/");
    // Each setting is judged by itself: the host and the subscribe address fall back, while the
    // well-formed unsubscribe address is kept.
    EXPECT_EQ(UPGetState().webHost, "www.pellwick.example");
    EXPECT_EQ(UPMailingListLink(true), "mailto:pellwick-news-subscribe@pellwick.example");
    EXPECT_EQ(UPMailingListLink(false), "mailto:b@lists.pellwick.test");
}

TEST_F(UpdateCheckTest, LateAnswerOfAnAbandonedLookupIsNotTakenForTheNextOne)
{
    // The first check's lookup answers "not found" but is given up before its answer is
    // handled; the next check looks up a name that resolves and must reach the server.
    Start(0, 0, "nowhere.pellwick.invalid");
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    // No messages are pumped between the start and this clean-up, so the first lookup's answer can
    // only be handled later, while Serve pumps for the second check.
    UPCleanup();
    LoopbackListener server;
    std::string host = "127.0.0.1:" + std::to_string(server.Port());
    Start(0, 0, host);
    EXPECT_TRUE(OnUPGetWebVersion(m_main, PW_UPDNS_MESSAGE, TRUE));
    std::string expected = Request(false, host, 0);
    EXPECT_EQ(Serve(server, kReplyHead + "Latest Patch: 3.0.1\r\n", expected.size()), expected);
    EXPECT_FALSE(HasLine("Web site address not found."));
    EXPECT_EQ(ButtonText(), "Upgrade Available");
}

TEST_F(UpdateCheckTest, SettingsDefaultsAndVersionBox)
{
    // No stored values: the default options; no proxy unless the system names one.
    key.Remove();
    pwtest::TestConfigKey fresh;
    // UPInit is called directly because Start would store the very values whose defaults are
    // tested.
    UPInit(m_main);
    ASSERT_TRUE(UPLoadOwnVersion(VersionFile().c_str()));
    UPVersion own;
    ASSERT_TRUE(UPGetOwnVersion(VersionFile().c_str(), own));
    EXPECT_EQ(own.major, 2u);
    EXPECT_EQ(own.minor, 1u);
    EXPECT_EQ(own.build, 197u);
    UPShowVersionBox(m_main);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Version 2.1 Build 197   ");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Build");
    UPSaveSettings();
    EXPECT_EQ(fresh.GetDword("nUPOptions"), 0x20u);   // the test key starts with the check off
    // A modulo of 1 divides every day, so the default never holds a check back.
    EXPECT_EQ(fresh.GetDword("nModulo"), 1u);
    EXPECT_TRUE(fresh.Has("UPProxyAddress"));
}

// Nothing stored: the check, its pages, its mailing list and the other maker pages all use
// the one built-in host, a reserved ".example" name, and the pages open over https.
TEST_F(UpdateCheckTest, WithoutStoredValuesEveryMakerAddressUsesTheOneReservedDefault)
{
    key.Remove();
    pwtest::TestConfigKey fresh;
    UPInit(m_main);
    const std::string host = UPGetState().webHost;
    EXPECT_EQ(host, GetServiceEndpoints().webHost);
    // Keeps the subtraction below from wrapping round on a short host.
    ASSERT_GT(host.size(), 8u);
    EXPECT_EQ(host.substr(host.size() - 8), ".example");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // address begins with this host over https.
    EXPECT_EQ(MakerPageAddress("signup.php").rfind("https://" + host + "/", 0), 0u);
    for (bool subscribe : {true, false}) {
        std::string list = UPMailingListLink(subscribe);
        // 17 is the length of "@pellwick.example".
        EXPECT_EQ(list.substr(list.size() - 17), "@pellwick.example") << list;
    }
}

} // namespace
