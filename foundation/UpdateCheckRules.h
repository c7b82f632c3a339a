#pragma once
// The window-free rules of the web update and news check: reading the reply lines,
// gathering them from received bytes, choosing what the status-bar button shows, the
// day-of-month throttle, the proxy setting texts and the request bytes. The socket side
// is dialogs/update/UpdateCheck.
#include <cstddef>
#include <cstdint>
#include <string>

// Option bits of "nUPOptions".
enum : uint32_t {
    kUPNoMajor = 0x01,
    kUPNoMinor = 0x02,
    kUPNoBuild = 0x04,
    kUPNoNews = 0x08,
    kUPNoTitle = 0x10,
    kUPNothing = 0x20,
};

// The longest reply line kept; the rest of a longer line is dropped.
constexpr size_t kUPMaxLine = 1025;
// The longest title taken from a reply.
constexpr size_t kUPMaxTitle = 100;

struct UPVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

enum class UPLineKind { None, Patch, News, Title, Modulo };

// What one reply line says.
struct UPReplyLine {
    UPLineKind kind = UPLineKind::None;
    UPVersion patch;          // Patch
    uint32_t number = 0;      // News, Modulo
    std::string title;        // Title: printable characters only, at most kUPMaxTitle
    bool endMarker = false;   // "</HTML>" somewhere in the line, any case
};

// Reads one line (its LF, if any, included). A keyword line whose numbers do not all
// begin with a digit is None.
UPReplyLine UPParseReplyLine(const char* line, size_t length);

// Reads a number after skipping spaces, TABs, CRs, dots, "/" and "\"; false when no digit
// follows. Digits past the 32-bit range keep the largest value.
bool UPReadNumber(const char*& p, const char* end, uint32_t& value);

// Collects received bytes into lines: a line ends with its LF (kept), is cut at
// kUPMaxLine characters, and is handed on whole.
class UPLineGatherer {
public:
    // Calls onLine(line, length) for every line completed by these bytes.
    template <class F>
    void Feed(const char* data, size_t n, F&& onLine)
    {
        for (size_t i = 0; i < n; ++i) {
            if (m_length < kUPMaxLine) m_line[m_length++] = data[i];
            if (data[i] == '\n') {
                m_line[m_length] = 0;
                onLine(static_cast<const char*>(m_line), m_length);
                m_length = 0;
            }
        }
    }
    void Reset() { m_length = 0; }
    size_t Pending() const { return m_length; }

private:
    char m_line[kUPMaxLine + 1] = {};
    size_t m_length = 0;
};

enum class UPButtonKind { Hidden, News, Upgrade, Build };

// The button's state and the log line that explains it ("%s" stands for the numbers in
// `args`, already written as unsigned decimals).
struct UPButtonDecision {
    UPButtonKind kind = UPButtonKind::Hidden;
    uint32_t build = 0;       // Build: the build announced
    std::string log;          // one line ending in "\n"
};

UPButtonDecision UPDecideButton(const UPVersion& own, const UPVersion& latest, uint32_t newsOpened,
                                uint32_t newsLatest, uint32_t options);

// The button's text for a decision ("Web" when hidden).
std::string UPButtonText(const UPButtonDecision& d);

// True unless bit 0x20 or all three bits 0x07 are set.
bool UPOptionsEnabled(uint32_t options);

// The day-of-month throttle: a modulo of 32 or more becomes 0 (written back); 0 lets every
// day through, else only days divisible by it. remainder gets day % modulo.
bool UPModuloAllows(unsigned dayOfMonth, uint32_t& modulo, unsigned& remainder);

// The proxy the system settings give: "ProxyServer" (null when absent) and "ProxyEnable".
struct UPProxy {
    bool on = false;
    std::string host;
    uint32_t port = 0;   // 0: the connect step uses kUPDefaultProxyPort
};
constexpr uint32_t kUPDefaultProxyPort = 8080;

// "host:port", "host" (port 8080) or "http=host:port;https=..." (its http entry). An absent
// value, an empty host, or a per-scheme list without an http entry means no proxy.
UPProxy UPParseProxyServer(const char* proxyServer, bool enabled);

// True for four dot-separated decimal numbers of 0 to 255.
bool UPIsDottedIPv4(const char* text);

// The host part and port of "host[:port]" (port 0 when none is given or it is not a
// number from 1 to 65535).
void UPSplitHostPort(const std::string& hostPort, std::string& host, uint32_t& port);

// The "WebHost" setting goes into the request and the address the shell opens: true only
// for a host name or dotted address (letters, digits, "-" and "."; not starting with "-")
// with an optional ":port" from 1 to 65535.
bool UPIsSafeWebHost(const std::string& hostPort);
// A mailing-list address for a "mailto:" link: "local@host", the local part of letters,
// digits, ".", "_", "+" and "-" (not starting with "-"), the host as above without a port.
bool UPIsSafeMailAddress(const std::string& address);

// The six query values of the request and of the pages.
struct UPQuery {
    uint32_t newsOpened = 0;
    UPVersion own;
    bool beta = false;
};
// "ni=..&e=a&mj=..&mn=..&b=..&bt=.."
std::string UPQueryText(const UPQuery& q);
// The whole request, byte for byte: the origin form directly, the absolute URL through
// a proxy. webHost is the "WebHost" setting (a ":port" in it is kept in the URL and Host).
std::string UPRequestText(const std::string& webHost, bool viaProxy, const UPQuery& q);
// "https://" + webHost + "/" + page + "?" + query; the root page for an empty page name.
std::string UPPageUrl(const std::string& webHost, const char* page, const UPQuery& q);

// The title text from what follows "PWTitle:": leading white space skipped, up to CR or
// LF, printable ASCII only, at most kUPMaxTitle characters.
std::string UPTitleText(const char* p, const char* end);

// A 32-bit number as unsigned decimal text.
std::string UPNumberText(uint32_t n);
