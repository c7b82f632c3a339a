/*
 * Runs the web check as a chain of window messages around one shared state, g_UP.
 * OnUPGetWebVersion passes its gates and starts a host lookup, or goes straight to UPRawConnect
 * when the proxy is a dotted address. OnUPDNS takes the lookup's answer and connects, and the
 * socket events then send the request, read the reply and close. UPParseLine puts what the reply
 * says into the state and refreshes the button, whose page UPOpenPage later opens. UPInit has to
 * run first, because it makes the lookup buffer and loads the settings that UPCleanup writes back.
 */
#include "dialogs/update/UpdateCheck.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

#include "connections/NNTPLinks.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Registry.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/ConfigRegistry.h"

namespace {

const char* const kDefaultWebHost = kMakerWebHost;
const char* const kDefaultSubscribe = kMakerListSubscribe;
const char* const kDefaultUnsubscribe = kMakerListUnsubscribe;
// Equals Winsock's MAXGETHOSTSTRUCT, the buffer size that WSAAsyncGetHostByName asks for.
const size_t kLookupBufferSize = 1024;
const size_t kReceiveBufferSize = 8192;

// The page a click would open. UPShowButton sets it together with the button's text, so the two
// agree.
enum class Page { Home, News, Patch };

struct State {
    UPVersion own;
    UPVersion latest;
    // The last news item the user opened; newsLatest is the last one the server reported.
    // UPOpenPage makes them equal when the news page is opened.
    uint32_t newsOpened = 0;
    uint32_t newsLatest = 0;
    uint32_t options = 0;
    // Divisor for the day of the month in the throttle. The server can change it with a "Modulo"
    // line, and it is stored, so it also holds for the next run.
    uint32_t modulo = 1;
    uint32_t proxyOption = 0;
    uint32_t proxyPort = 0;
    std::string proxyAddress;
    std::string webHost = kDefaultWebHost;
    std::string subscribe = kDefaultSubscribe;
    std::string unsubscribe = kDefaultUnsubscribe;
    // Together with finished this gives the phase: both false before the first check, started
    // alone while one runs, finished alone after it ended, whether well or badly.
    bool started = false;
    bool finished = false;
    // Null when no answer is awaited. The value -1 stands for an answer that StartLookup posted
    // itself, not for a Winsock request.
    HANDLE lookup = nullptr;
    SOCKET sock = INVALID_SOCKET;
    UPLineGatherer line;
    // True while UPOnRead is at work. A nested call then returns at once instead of overwriting
    // the static receive buffer.
    bool busy = false;
    bool endMarker = false;
    std::string title;
    HWND button = nullptr;
    HWND mainWnd = nullptr;
    Page page = Page::Home;
    bool firstInstance = true;
};

State g_UP;
// The lookup writes into this buffer whenever it finishes, even after it was cancelled
// late: it lives as long as the process.
char* g_LookupBuffer = nullptr;

unsigned ClockDayOfMonth()
{
    SYSTEMTIME t;
    GetSystemTime(&t);
    return t.wDay;
}
UPDayOfMonthFn g_DayOfMonth = ClockDayOfMonth;

// Builds 0 and 1 do not count as beta. Build 0 is also what remains when the version could not be
// read.
bool IsBeta()
{
    return g_UP.own.build > 1;
}

// The request and the page addresses are built from this same query, so the server gets the same
// version and news number from both.
UPQuery Query()
{
    UPQuery q;
    q.newsOpened = g_UP.newsOpened;
    q.own = g_UP.own;
    q.beta = IsBeta();
    return q;
}

// The web host without a ":port", for the lookup; the port, 80 when none is given.
std::string WebHostName(uint32_t* port)
{
    std::string host;
    uint32_t p = 0;
    UPSplitHostPort(g_UP.webHost, host, p);
    if (port) *port = p ? p : 80;
    return host;
}

void Log(const char* fmt, ...)
{
    if (!g_LogOn) return;
    va_list ap;
    va_start(ap, fmt);
    DebugLogV(fmt, ap);
    va_end(ap);
}

// Logs to "log.txt" (when on) and to "errorlog.txt".
void LogBoth(const char* fmt, int error)
{
    // The one argument serves both logs, so fmt must hold exactly one conversion, and it must take
    // an int.
    Log(fmt, error);
    ErrorLogPrintf(fmt, error);
}

// Clearing the handle makes a second call harmless and lets UPOnSocketEvent drop messages still
// queued for the closed socket.
void CloseSocket()
{
    if (g_UP.sock != INVALID_SOCKET) {
        closesocket(g_UP.sock);
        g_UP.sock = INVALID_SOCKET;
    }
}

// Every failure ends the check alike: no socket, not started, finished.
void EndCheck()
{
    CloseSocket();
    g_UP.line.Reset();
    g_UP.busy = false;
    // With started clear and finished set, a forced check can begin again, while an unforced one
    // is refused for the rest of the run.
    g_UP.started = false;
    g_UP.finished = true;
}

// Names under ".invalid" never resolve: they are answered here without asking a resolver.
bool NeverResolves(const std::string& host)
{
    const char* suffix = ".invalid";
    size_t n = strlen(suffix);
    if (host.size() < n) return false;
    return _stricmp(host.c_str() + host.size() - n, suffix) == 0 || _stricmp(host.c_str(), "invalid") == 0;
}

// Both ways answer through the same message, so OnUPDNS needs no special case and no caller gets a
// result before this function returns.
bool StartLookup(HWND window, UINT message, const std::string& host)
{
    if (NeverResolves(host)) {
        // Must not be null, or OnUPDNS would take the posted answer for one already given up. The
        // same value travels as the message's wParam, where the handle is compared.
        g_UP.lookup = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
        return PostMessageA(window, message, reinterpret_cast<WPARAM>(g_UP.lookup), WSAMAKEASYNCREPLY(0, WSAHOST_NOT_FOUND)) != FALSE;
    }
    // Winsock returns the handle that the answering message will carry in wParam; null means that
    // the request could not be started.
    g_UP.lookup = WSAAsyncGetHostByName(window, message, host.c_str(), g_LookupBuffer,
                                        static_cast<int>(kLookupBufferSize));
    return g_UP.lookup != nullptr;
}

// A key that could not be opened gives the default, just as a missing value does.
DWORD ReadDword(const Registry& key, const char* name, DWORD def)
{
    return key.GetKey() ? key.GetDWORD(name, def) : def;
}

// Logs a failure under the value's name and reports it, so that UPSaveSettings can carry on with
// the other values.
bool SaveDword(Registry& key, const char* name, DWORD value)
{
    LONG rc = RegSetValueExA(key.GetKey(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (rc != ERROR_SUCCESS) ErrorLog(name, "UPSaveSettings(): cannot write the value", static_cast<int>(rc));
    return rc == ERROR_SUCCESS;
}

} // namespace

UPDayOfMonthFn UPSetDayOfMonthSource(UPDayOfMonthFn fn)
{
    UPDayOfMonthFn previous = g_DayOfMonth;
    g_DayOfMonth = fn ? fn : ClockDayOfMonth;
    return previous;
}

// Clears the result before anything can fail, so every false return leaves a version of zeros.
bool UPGetOwnVersion(const char* path, UPVersion& version)
{
    version = UPVersion();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (!size) return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return false;
    // Will point into data, so the numbers are copied out before that buffer goes.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    version.major = HIWORD(info->dwProductVersionMS);
    version.minor = LOWORD(info->dwProductVersionMS);
    version.build = LOWORD(info->dwProductVersionLS);
    return true;
}

bool UPLoadOwnVersion(const char* path)
{
    return UPGetOwnVersion(path, g_UP.own);
}

void UPLoadSettings()
{
    // The system's proxy is the default until the user's own values are stored.
    UPProxy system;
    Registry internet;
    if (internet.Open(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", KEY_READ)) {
        bool enabled = internet.GetDWORD("ProxyEnable", 0) != 0;
        DWORD type = 0;
        // Asked separately because GetString with an empty default cannot tell a missing value
        // from an empty one. UPParseProxyServer gets null for the missing one.
        bool present = RegQueryValueExA(internet.GetKey(), "ProxyServer", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
        std::string server = internet.GetString("ProxyServer", "");
        system = UPParseProxyServer(present ? server.c_str() : nullptr, enabled);
    }
    Registry key;
    // The result is not tested here, because each read below checks GetKey() and takes its default
    // when there is no key.
    key.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_READ);
    g_UP.newsOpened = ReadDword(key, "nNewsItem", 0);
    g_UP.newsLatest = ReadDword(key, "nNewNewsItem", 0);
    g_UP.latest.major = ReadDword(key, "nNewMajor", 0);
    g_UP.latest.minor = ReadDword(key, "nNewMinor", 0);
    g_UP.latest.build = ReadDword(key, "nNewBuild", 0);
    // The default depends on the own build, so UPInit loads the version before the settings. A
    // build above 1 starts with 0, any other with 4.
    g_UP.options = ReadDword(key, "nUPOptions", IsBeta() ? 0 : 4);
    g_UP.modulo = ReadDword(key, "nModulo", 1);
    g_UP.proxyOption = ReadDword(key, "nUPProxyOption", system.on ? 1 : 0);
    g_UP.proxyPort = ReadDword(key, "nUPProxyPort", system.port);
    // A port has 16 bits. Without this, the cast in UPRawConnect would turn 70000 into 4464; 0
    // makes it take the default proxy port instead.
    if (g_UP.proxyPort > 65535) g_UP.proxyPort = 0;
    g_UP.proxyAddress = key.GetKey() ? key.GetString("UPProxyAddress", system.host.c_str()) : system.host;
    g_UP.webHost = key.GetKey() ? key.GetString("WebHost", kDefaultWebHost) : kDefaultWebHost;
    // These reach the request and the shell: anything that is not a plain host or address
    // (quotes, spaces, line ends, paths) is refused rather than passed on.
    if (!UPIsSafeWebHost(g_UP.webHost)) {
        if (!g_UP.webHost.empty()) ErrorLog(g_UP.webHost.c_str(), "UPLoadSettings(): \"WebHost\" is not a host name; using the default");
        g_UP.webHost = kDefaultWebHost;
    }
    g_UP.subscribe = key.GetKey() ? key.GetString("NewsListSubscribe", kDefaultSubscribe) : kDefaultSubscribe;
    g_UP.unsubscribe = key.GetKey() ? key.GetString("NewsListUnsubscribe", kDefaultUnsubscribe) : kDefaultUnsubscribe;
    // These end up in the "mailto:" links of UPMailingListLink. A refused address is replaced by
    // the default without a log entry.
    if (!UPIsSafeMailAddress(g_UP.subscribe)) g_UP.subscribe = kDefaultSubscribe;
    if (!UPIsSafeMailAddress(g_UP.unsubscribe)) g_UP.unsubscribe = kDefaultUnsubscribe;
}

// "WebHost" and the two mailing list addresses are only ever read, so a default that replaced a
// refused value in memory does not overwrite what the registry holds.
bool UPSaveSettings()
{
    Registry key;
    if (!key.Create(HKEY_CURRENT_USER, gConfigKeyPath)) {
        ErrorLog(gConfigKeyPath, "UPSaveSettings(): cannot open the registry key");
        return false;
    }
    bool saved = SaveDword(key, "nNewsItem", g_UP.newsOpened);
    // The compound assignment, unlike a chain of &&, still runs each write after an earlier one
    // failed.
    saved &= SaveDword(key, "nNewNewsItem", g_UP.newsLatest);
    saved &= SaveDword(key, "nNewMajor", g_UP.latest.major);
    saved &= SaveDword(key, "nNewMinor", g_UP.latest.minor);
    saved &= SaveDword(key, "nNewBuild", g_UP.latest.build);
    saved &= SaveDword(key, "nModulo", g_UP.modulo);
    saved &= SaveDword(key, "nUPOptions", g_UP.options);
    saved &= SaveDword(key, "nUPProxyOption", g_UP.proxyOption);
    saved &= SaveDword(key, "nUPProxyPort", g_UP.proxyPort);
    if (!key.SetString("UPProxyAddress", g_UP.proxyAddress.c_str())) {
        ErrorLog("UPProxyAddress", "UPSaveSettings(): cannot write the value");
        saved = false;
    }
    return saved;
}

// Drops the result to fit the hook's type. Being a function of its own, it also lets UPCleanup
// tell whether the hook is still this one.
static void WebVersionHook(HWND window, UINT message, BOOL forced)
{
    OnUPGetWebVersion(window, message, forced);
}

void UPInit(HWND mainWnd)
{
    // The button and the instance flag are carried over the reset below, so either may be set
    // before this call.
    HWND button = g_UP.button;
    bool first = g_UP.firstInstance;
    // Has to come before the state is replaced, or the open socket's handle would be lost.
    CloseSocket();
    g_UP = State();
    g_UP.button = button;
    g_UP.firstInstance = first;
    g_UP.mainWnd = mainWnd;
    g_UP.options = 0;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means a truncated path. The own version then stays all
    // zeros.
    if (n > 0 && n < sizeof path) UPLoadOwnVersion(path);
    UPLoadSettings();
    // Made once and kept, so a repeated UPInit does not pull the buffer from under a pending
    // lookup.
    if (!g_LookupBuffer) g_LookupBuffer = new char[kLookupBufferSize];
    g_WebVersionCheck = WebVersionHook;
}

void UPCleanup()
{
    // A hook that someone else installed since then is left in place.
    if (g_WebVersionCheck == WebVersionHook) g_WebVersionCheck = nullptr;
    CloseSocket();
    // The -1 of StartLookup is no Winsock request, so there is nothing to cancel for it.
    if (g_UP.lookup && g_UP.lookup != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
        WSACancelAsyncRequest(g_UP.lookup);
    g_UP.lookup = nullptr;
    g_UP.started = false;
    UPSaveSettings();
}

void UPSetFirstInstance(bool first)
{
    g_UP.firstInstance = first;
}

bool UPIsEnabled()
{
    return UPOptionsEnabled(g_UP.options);
}

uint32_t UPGetOptions()
{
    return g_UP.options;
}

void UPSetOptions(uint32_t options)
{
    g_UP.options = options;
}

std::string UPMailingListLink(bool subscribe)
{
    return "mailto:" + (subscribe ? g_UP.subscribe : g_UP.unsubscribe);
}

// Returns a copy, so what the caller holds does not change while a check goes on.
UPSnapshot UPGetState()
{
    UPSnapshot s;
    s.own = g_UP.own;
    s.latest = g_UP.latest;
    s.newsOpened = g_UP.newsOpened;
    s.newsLatest = g_UP.newsLatest;
    s.options = g_UP.options;
    s.modulo = g_UP.modulo;
    s.proxyOption = g_UP.proxyOption;
    s.proxyPort = g_UP.proxyPort;
    s.proxyAddress = g_UP.proxyAddress;
    s.webHost = g_UP.webHost;
    s.title = g_UP.title;
    s.started = g_UP.started;
    s.finished = g_UP.finished;
    s.endMarker = g_UP.endMarker;
    return s;
}

// The gates run in order: options, day, first instance, already finished, already started. A
// forced check skips only the options and the finished gate; the day throttle, the instance rule
// and a check under way stop it too.
bool OnUPGetWebVersion(HWND window, UINT message, BOOL forced)
{
    // Kept even when the check is refused below. UPParseLine sets the reply's title on this
    // window.
    g_UP.mainWnd = window;
    if (!forced && !UPIsEnabled()) return false;
    unsigned day = g_DayOfMonth();
    unsigned remainder = 0;
    if (!UPModuloAllows(day, g_UP.modulo, remainder)) {
        Log("%T: Web: Day %d modulo %d == %d\n", static_cast<int>(day), static_cast<int>(g_UP.modulo),
            static_cast<int>(remainder));
        return false;
    }
    if (!g_UP.firstInstance) {
        Log("%T: OnUPGetWebVersion: Not first instance\n");
        return false;
    }
    if (g_UP.finished && !forced) {
        Log("%T: OnUPGetWebVersion: Already finished and not forced\n");
        return false;
    }
    if (g_UP.started) {
        Log("%T: OnUPGetWebVersion: Already started\n");
        return false;
    }
    // Set before the lookup begins, because OnUPDNS ignores an answer while no check is started.
    g_UP.started = true;
    g_UP.finished = false;
    g_UP.endMarker = false;
    g_UP.line.Reset();
    if (!g_LookupBuffer) {
        Log("Web: OnUPGetWebVersion(): NULL == pWebDNSBuf.  Failing.\n");
        EndCheck();
        return false;
    }
    if (g_UP.proxyOption) {
        Log("Web: OnUPGetWebVersion(): Connecting to  upgrade info through proxy.\n");
        if (g_UP.proxyAddress.empty()) {
            // Going direct instead would bypass the proxy the user asked for.
            Log("Web: OnUPGetWebVersion(): No proxy address.\n");
            EndCheck();
            return false;
        }
        // A dotted address needs no resolver, so the lookup step and its message are left out.
        // inet_addr gives the network byte order that UPRawConnect expects.
        if (UPIsDottedIPv4(g_UP.proxyAddress.c_str())) {
            Log("Web: OnUPGetWebVersion(): Connecting to raw IP proxy address (%s).\n", g_UP.proxyAddress.c_str());
            UPRawConnect(window, inet_addr(g_UP.proxyAddress.c_str()));
            // UPRawConnect returns nothing, but its failures run EndCheck, which clears this flag.
            return g_UP.started;
        }
        Log("Web: OnUPGetWebVersion(): Looking up proxy address %s.\n", g_UP.proxyAddress.c_str());
        if (!StartLookup(window, message, g_UP.proxyAddress)) {
            Log("Web: WSAASyncGetHostByName failed while looking HTTP proxy address.\n");
            EndCheck();
            return false;
        }
        return true;
    }
    Log("Web: OnUPGetWebVersion(): Looking up web address \n");
    // The resolver takes a bare name. UPRawConnect reads the port from the same setting again once
    // the address is known.
    if (!StartLookup(window, message, WebHostName(nullptr))) {
        Log("Web: WSAASyncGetHostByName failed while looking up web address.\n");
        EndCheck();
        return false;
    }
    return true;
}

bool UPStartupCheck(HWND mainWnd)
{
    return OnUPGetWebVersion(mainWnd, PW_UPDNS_MESSAGE, FALSE);
}

bool UPDailyCheck(HWND mainWnd)
{
    return OnUPGetWebVersion(mainWnd, PW_UPDNS_MESSAGE, TRUE);
}

bool UPCheckCommand(HWND mainWnd)
{
    return OnUPGetWebVersion(mainWnd, PW_UPDNS_MESSAGE, TRUE);
}

void OnUPDNS(HWND window, WPARAM wParam, LPARAM lParam)
{
    // A late answer to a lookup already given up (cancelled, or replaced by a newer check)
    // is not this check's: the buffer may already hold the newer lookup's result.
    if (!g_UP.lookup || !g_UP.started || reinterpret_cast<HANDLE>(wParam) != g_UP.lookup) return;
    // Cleared at once, so that one answer is used only once and UPCleanup does not cancel a
    // finished request.
    g_UP.lookup = nullptr;
    int error = WSAGETASYNCERROR(lParam);
    if (error) {
        Log("Web: Web site address not found. Error #%W\n", error);
        EndCheck();
        return;
    }
    // Winsock built the hostent in this buffer, and its pointers lead into the same buffer. Only
    // the first address is used, and it must be 4 bytes long, that is IPv4.
    const hostent* host = reinterpret_cast<const hostent*>(g_LookupBuffer);
    if (!host->h_addr_list || !host->h_addr_list[0] || host->h_length != 4) {
        Log("Web: Web site address not found. Error #%W\n", WSANO_DATA);
        EndCheck();
        return;
    }
    const unsigned char* a = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
    // Copied byte for byte, so it stays in network byte order, as sin_addr needs it.
    uint32_t address;
    memcpy(&address, a, 4);
    Log("Web: Web site found.  Connecting...\n");
    Log("Web: OnUPDNS: Connecting to %d.%d.%d.%d\n", a[0], a[1], a[2], a[3]);
    UPRawConnect(window, address);
}

// Goes to the proxy's port when a proxy is set, else to the port given with the web host, or 80.
// Success here only means that the connect is under way; UPOnConnect gets the outcome.
void UPRawConnect(HWND window, uint32_t address)
{
    uint32_t port = 80;
    if (g_UP.proxyOption) {
        port = g_UP.proxyPort ? g_UP.proxyPort : kUPDefaultProxyPort;
        Log("Web: UPRawConnect: Port %d\n", static_cast<int>(port));
    } else {
        WebHostName(&port);
    }
    CloseSocket();
    g_UP.sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (g_UP.sock == INVALID_SOCKET) {
        LogBoth("Web: UPRawConnect: socket() Error #%W\n", WSAGetLastError());
        EndCheck();
        return;
    }
    // This also makes the socket non-blocking. It comes before connect, so that the window is told
    // of the outcome and the GUI thread does not wait for it.
    if (WSAAsyncSelect(g_UP.sock, window, PW_UPSOCKET_MESSAGE, FD_READ | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
        LogBoth("Web: UPRawConnect: WSAAsyncSelect() Error #%W\n", WSAGetLastError());
        EndCheck();
        return;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = address;
    if (connect(g_UP.sock, reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // WSAEWOULDBLOCK is the normal answer of a non-blocking connect: the result follows as
        // FD_CONNECT.
        if (error != WSAEWOULDBLOCK) {
            LogBoth("Web: UPRawConnect: connect() Error #%W\n", error);
            EndCheck();
        }
    }
}

void UPOnSocketEvent(WPARAM wParam, LPARAM lParam)
{
    // Messages for an earlier socket can still be in the queue after it was closed; the handle in
    // wParam gives them away.
    if (g_UP.sock == INVALID_SOCKET || static_cast<SOCKET>(wParam) != g_UP.sock) return;
    int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: UPOnRead(error); break;
    case FD_CONNECT: UPOnConnect(error); break;
    case FD_CLOSE: UPOnClose(error); break;
    default: break;
    }
}

void UPOnSocketEvent(HWND, WPARAM wParam, LPARAM lParam)
{
    UPOnSocketEvent(wParam, lParam);
}

void UPOnConnect(int error)
{
    if (error) {
        Log("Web: Error connecting to web: #%W.\n", error);
        EndCheck();
        return;
    }
    Log("Web: Connected to web site\n");
    std::string request = UPRequestText(g_UP.webHost, g_UP.proxyOption != 0, Query());
    Log("Web: Sending to Web: %s\n", request.c_str());
    int sent = send(g_UP.sock, request.data(), static_cast<int>(request.size()), 0);
    // The unsent rest is not kept, so a partial send ends the check as well. It sets no Winsock
    // error, which is why a code is chosen for the log.
    if (sent != static_cast<int>(request.size())) {
        int code = sent == SOCKET_ERROR ? WSAGetLastError() : WSAEMSGSIZE;
        LogBoth("Web: Error sending to web site: #%W.\n", code);
        EndCheck();
    }
}

void UPOnRead(int error)
{
    if (error) {
        Log("Web: FD_READ received for web update with error %d.\n", error);
        EndCheck();
        return;
    }
    Log("Web: FD_READ received for web update.\n");
    if (g_UP.busy) {
        Log("Web: FD_READ received. Already processing.\n");
        return;
    }
    if (g_UP.sock == INVALID_SOCKET) return;
    g_UP.busy = true;
    u_long waiting = 0;
    if (ioctlsocket(g_UP.sock, FIONREAD, &waiting) == SOCKET_ERROR) {
        Log("Web: ioctlsocket() returned error %d while reading web socket.\n", WSAGetLastError());
        g_UP.busy = false;
        return;
    }
    // Nothing to read is no failure: the check stays open for the next FD_READ or FD_CLOSE.
    if (waiting == 0) {
        Log("Web: ioctlsocket says 0 bytes available.\n");
        g_UP.busy = false;
        return;
    }
    static char buffer[kReceiveBufferSize];
    // Takes at most 8192 bytes a call. If more is waiting, Winsock posts another FD_READ after
    // recv: 20000 waiting bytes take reads of 8192, 8192 and 3616.
    int got = recv(g_UP.sock, buffer, static_cast<int>(sizeof buffer), 0);
    // The peer has closed its side. The check is not ended here but in UPOnClose.
    if (got == 0) {
        Log("Web: recv returned 0 bytes.\n");
        g_UP.line.Reset();
        g_UP.busy = false;
        return;
    }
    if (got == SOCKET_ERROR) {
        Log("Web: Error while receiving web data.\n");
        EndCheck();
        return;
    }
    // UPParseLine runs inside this call, while busy is still set.
    g_UP.line.Feed(buffer, static_cast<size_t>(got), [](const char* line, size_t length) { UPParseLine(line, length); });
    g_UP.busy = false;
}

void UPParseLine(const char* line, size_t length)
{
    Log("Web Data: %s\n", line);
    UPReplyLine r = UPParseReplyLine(line, length);
    switch (r.kind) {
    case UPLineKind::Patch:
        Log("Web: \"Version\" field found\n");
        // Taken over line by line, not at the end of the reply, so it stays even if the connection
        // breaks off later.
        g_UP.latest = r.patch;
        UPShowButton(g_UP.button);
        break;
    case UPLineKind::News:
        Log("Web: \"News\" field found\n");
        g_UP.newsLatest = r.number;
        UPShowButton(g_UP.button);
        break;
    case UPLineKind::Title:
        Log("Web: \"Title\" field found\n");
        g_UP.title = r.title;
        // The title is kept in the state in either case; the option only stops it from being shown
        // on the window.
        if (g_UP.mainWnd && !(g_UP.options & kUPNoTitle)) SetWindowTextA(g_UP.mainWnd, r.title.c_str());
        break;
    case UPLineKind::Modulo:
        Log("Web: \"Modulo\" field found\n");
        // A month has at most 31 days, so a divisor of 32 or more is ignored and the earlier one
        // stays.
        if (r.number < 32) g_UP.modulo = r.number;
        break;
    default: break;
    }
    // Tested outside the switch, because the mark can share a line with a field. It is only
    // recorded; the connection ends when the server closes it.
    if (r.endMarker) {
        Log("Web: End of HTML found\n");
        g_UP.endMarker = true;
    }
}

// FD_CLOSE can arrive while received bytes are still unread, so these are read before the socket
// is closed. The check counts as finished with or without the end marker.
void UPOnClose(int)
{
    Log("Web: Connection to web site closed.\n");
    Log("Web: Searching for data after close\n");
    // Each round takes at most one buffer; the bound only guards against a socket that
    // keeps reporting bytes it never gives.
    for (int round = 0; round < 4096 && g_UP.sock != INVALID_SOCKET; ++round) {
        u_long waiting = 0;
        if (ioctlsocket(g_UP.sock, FIONREAD, &waiting) == SOCKET_ERROR || waiting == 0) break;
        // An error in here runs EndCheck, which closes the socket and so ends the loop.
        UPOnRead(0);
    }
    CloseSocket();
    g_UP.line.Reset();
    g_UP.finished = true;
    g_UP.started = false;
    UPShowButton(g_UP.button);
}

void UPSetButtonWindow(HWND button)
{
    g_UP.button = button;
    UPShowButton(button);
}

void UPShowButton(HWND button)
{
    if (!button) return;
    // Stays Home when the decision hides the button; a visible button gets News or Patch below.
    g_UP.page = Page::Home;
    UPButtonDecision d = UPDecideButton(g_UP.own, g_UP.latest, g_UP.newsOpened, g_UP.newsLatest, g_UP.options);
    // The decision's line ends in its own LF, which "%s" would drop.
    std::string line = d.log;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    Log("%s\n", line.c_str());
    if (d.kind == UPButtonKind::News)
        g_UP.page = Page::News;
    else if (d.kind != UPButtonKind::Hidden)
        g_UP.page = Page::Patch;
    SetWindowTextA(button, UPButtonText(d).c_str());
    ShowWindow(button, d.kind == UPButtonKind::Hidden ? SW_HIDE : SW_SHOW);
}

void UPOpenPage()
{
    UPQuery q = Query();
    switch (g_UP.page) {
    case Page::News:
        OpenWithShell(UPPageUrl(g_UP.webHost, "news.php", q).c_str());
        // Opening the page counts as having read the item. It is saved at once, and the button is
        // decided again, since the news may no longer be what it should show.
        g_UP.newsOpened = g_UP.newsLatest;
        UPSaveSettings();
        UPShowButton(g_UP.button);
        break;
    case Page::Patch: OpenWithShell(UPPageUrl(g_UP.webHost, "patch.php", q).c_str()); break;
    default: OpenWithShell(UPPageUrl(g_UP.webHost, nullptr, q).c_str()); break;
    }
}

void UPShowVersionBox(HWND window)
{
    std::string text = "Version " + UPNumberText(g_UP.own.major) + "." + UPNumberText(g_UP.own.minor) + " Build " +
                       UPNumberText(g_UP.own.build) + "   ";
    PWMessageBox(window, text.c_str(), "Build", MB_OK | MB_ICONINFORMATION);
}
