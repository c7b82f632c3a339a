/*
 * Holds the decisions of an update check as functions on text and numbers, with no network or
 * window calls. UPQueryText and UPRequestText form the question, UPParseReplyLine turns one line
 * of the answer into a typed result, and UPDecideButton compares versions and news numbers to
 * choose a button, whose label UPButtonText gives. The rest judges settings: the day rule, option
 * bits, host and mail names, and the proxy string. Results come back as values or through
 * reference parameters, and nothing is kept between calls.
 */
#include "foundation/UpdateCheckRules.h"

#include <cstring>

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive "starts with"; on a match p moves past the keyword.
bool TakeKeyword(const char*& p, const char* end, const char* keyword)
{
    size_t n = std::strlen(keyword);
    if (static_cast<size_t>(end - p) < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(p[i]) != Lower(keyword[i])) return false;
    p += n;
    return true;
}

bool ContainsNoCase(const char* p, const char* end, const char* needle)
{
    size_t n = std::strlen(needle);
    for (; static_cast<size_t>(end - p) >= n; ++p) {
        size_t i = 0;
        while (i < n && Lower(p[i]) == Lower(needle[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

} // namespace

std::string UPNumberText(uint32_t n)
{
    return std::to_string(static_cast<unsigned long>(n));
}

// Skips separators before the digits, so repeated calls on " 4.2.100" give 4, 2 and 100 and leave
// p after the last digit. Without a digit it returns false and value keeps what it had, though p
// has passed the separators.
bool UPReadNumber(const char*& p, const char* end, uint32_t& value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '.' || *p == '/' || *p == '\\')) ++p;
    if (p >= end || *p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Held at the 32-bit maximum on each step, so v * 10 + 9 cannot overflow 64 bits however
        // long the number is.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Bytes outside 0x20 to 0x7E are dropped, not replaced, and do not count towards kUPMaxTitle; a CR
// or LF ends the title.
std::string UPTitleText(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    std::string title;
    for (; p < end && *p != '\r' && *p != '\n' && title.size() < kUPMaxTitle; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) title += static_cast<char>(c);
    }
    return title;
}

UPReplyLine UPParseReplyLine(const char* line, size_t length)
{
    UPReplyLine r;
    const char* end = line + length;
    // A line may hold a NUL from the server: it ends the text there.
    const char* nul = static_cast<const char*>(std::memchr(line, 0, length));
    if (nul) end = nul;
    // Searched across the whole line and apart from the keywords, so one line can set both the
    // marker and a result.
    r.endMarker = ContainsNoCase(line, end, "</HTML>");
    const char* p = line;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (TakeKeyword(p, end, "Latest Patch:")) {
        UPVersion v;
        // Read into a local copy: "Latest Patch: 4.2" lacks a build, so r keeps its initial kind
        // and patch.
        if (UPReadNumber(p, end, v.major) && UPReadNumber(p, end, v.minor) && UPReadNumber(p, end, v.build)) {
            r.kind = UPLineKind::Patch;
            r.patch = v;
        }
    } else if (TakeKeyword(p, end, "Latest News Item:")) {
        if (UPReadNumber(p, end, r.number)) r.kind = UPLineKind::News;
    } else if (TakeKeyword(p, end, "PWTitle:")) {
        r.kind = UPLineKind::Title;
        r.title = UPTitleText(p, end);
    } else if (TakeKeyword(p, end, "PWModulo:")) {
        if (UPReadNumber(p, end, r.number)) r.kind = UPLineKind::Modulo;
    }
    return r;
}

bool UPOptionsEnabled(uint32_t options)
{
    // 7 has all three low bits set and gives false; 5 leaves one clear and passes unless
    // kUPNothing is also set.
    return !(options & kUPNothing) && (options & 7u) != 7u;
}

// Compares from the most to the least significant part: with no opt-out bits, own 4.2.900 against
// latest 4.3.10 gives Upgrade although the latest build number is lower. Past the major tests the
// majors are equal, and past the minor tests the minors are. A return that sets no kind leaves the
// one d starts with, and each path sets a log line.
UPButtonDecision UPDecideButton(const UPVersion& own, const UPVersion& latest, uint32_t newsOpened,
                                uint32_t newsLatest, uint32_t options)
{
    UPButtonDecision d;
    auto pair = [](uint32_t a, uint32_t b) { return UPNumberText(a) + " >= " + UPNumberText(b); };
    if (options & kUPNothing) {
        d.log = "UPShowButton(): UPNOTHING set. returning.\n";
        return d;
    }
    // Unopened news comes before the version tests, so it hides an upgrade until newsOpened
    // catches up.
    if (newsLatest > newsOpened && !(options & kUPNoNews)) {
        d.kind = UPButtonKind::News;
        d.log = "UPShowButton(): Showing news item button\n";
        return d;
    }
    if (own.major > latest.major) {
        d.log = "UPShowButton(): Already have newer major version: " + pair(own.major, latest.major) + ".\n";
        return d;
    }
    if (options & kUPNoMajor) {
        d.log = "UPShowButton(): Major upgrades not wanted. Returning\n";
        return d;
    }
    if (own.major < latest.major) {
        d.kind = UPButtonKind::Upgrade;
        d.log = "UPShowButton(): Showing major upgrade button.\n";
        return d;
    }
    if (own.minor > latest.minor) {
        d.log = "UPShowButton(): Already have newer minor version: " + pair(own.minor, latest.minor) + "\n";
        return d;
    }
    if (options & kUPNoMinor) {
        d.log = "UPShowButton(): UPNOMINOR set. Returning.\n";
        return d;
    }
    if (own.minor < latest.minor) {
        d.kind = UPButtonKind::Upgrade;
        d.log = "UPShowButton(): Showing minor upgrade button.\n";
        return d;
    }
    if (own.build >= latest.build) {
        d.log = "UPShowButton(): Already have newer build: " + pair(own.build, latest.build) + ".\n";
        return d;
    }
    if (options & kUPNoBuild) {
        d.log = "UPShowButton():UPNOBUILD set. Returning.\n";
        return d;
    }
    d.kind = UPButtonKind::Build;
    d.build = latest.build;
    d.log = "UPShowButton(): Showing new build button: " + UPNumberText(latest.build) + ".\n";
    return d;
}

std::string UPButtonText(const UPButtonDecision& d)
{
    switch (d.kind) {
    case UPButtonKind::News: return "News";
    case UPButtonKind::Upgrade: return "Upgrade Available";
    case UPButtonKind::Build: return "Build " + UPNumberText(d.build) + " Available";
    default: return "Web";
    }
}

bool UPModuloAllows(unsigned dayOfMonth, uint32_t& modulo, unsigned& remainder)
{
    // A value of 32 or more divides no day from 1 to 31, so it is reset to 0, which the caller
    // sees, and 0 lets each day through. With 5, day 15 passes and day 16 leaves remainder 1.
    if (modulo >= 32) modulo = 0;
    remainder = 0;
    if (modulo == 0) return true;
    remainder = dayOfMonth % modulo;
    return remainder == 0;
}

void UPSplitHostPort(const std::string& hostPort, std::string& host, uint32_t& port)
{
    size_t colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    port = 0;
    if (colon == std::string::npos) return;
    const char* p = hostPort.c_str() + colon + 1;
    const char* end = hostPort.c_str() + hostPort.size();
    uint32_t n = 0;
    const char* start = p;
    // The first character must be a digit because UPReadNumber would skip separators, as in
    // "host:/80"; p == end refuses "80x". The port stays 0 for these and for 70000.
    if (p < end && *p >= '0' && *p <= '9' && UPReadNumber(p, end, n) && p == end && start != p && n >= 1 && n <= 65535)
        port = n;
}

namespace {

bool IsAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.') return false;
    for (char c : host)
        if (!IsAlnum(c) && c != '-' && c != '.') return false;
    return true;
}

} // namespace

bool UPIsSafeWebHost(const std::string& hostPort)
{
    std::string host;
    uint32_t port = 0;
    UPSplitHostPort(hostPort, host, port);
    // Port 0 stands for both no port and a bad one; the colon tells them apart.
    if (hostPort.find(':') != std::string::npos && port == 0) return false;
    return IsHostName(host);
}

bool UPIsSafeMailAddress(const std::string& address)
{
    size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address[0] == '-') return false;
    for (size_t i = 0; i < at; ++i) {
        char c = address[i];
        if (!IsAlnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    }
    // A second @ lands in this part and is refused, as IsHostName does not accept that character.
    return IsHostName(address.substr(at + 1));
}

UPProxy UPParseProxyServer(const char* proxyServer, bool enabled)
{
    UPProxy proxy;
    if (!proxyServer) return proxy;
    std::string value = proxyServer;
    // The per-scheme form lists "scheme=host:port" entries; plain HTTP goes to its "http=".
    if (value.find('=') != std::string::npos) {
        std::string entry;
        size_t start = 0;
        while (start <= value.size()) {
            size_t semi = value.find(';', start);
            std::string item = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            while (!item.empty() && item.front() == ' ') item.erase(item.begin());
            // The = must come at index 4, so an "https=" entry does not match;
            // "ftp=a:21;http=b:8080" gives "b:8080". With no match entry stays empty and a default
            // UPProxy is returned below.
            if (item.size() > 5 && Lower(item[0]) == 'h' && Lower(item[1]) == 't' && Lower(item[2]) == 't' &&
                Lower(item[3]) == 'p' && item[4] == '=') {
                entry = item.substr(5);
                break;
            }
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        value = entry;
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == ';')) value.pop_back();
    UPSplitHostPort(value, proxy.host, proxy.port);
    if (proxy.host.empty()) return UPProxy();
    if (proxy.port == 0) proxy.port = kUPDefaultProxyPort;
    // Host and port are filled in even when the proxy is switched off; on carries the switch.
    proxy.on = enabled;
    return proxy;
}

bool UPIsDottedIPv4(const char* text)
{
    if (!text) return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return false;
            ++p;
        }
        int digits = 0;
        unsigned v = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return false;
    }
    return *p == 0;
}

std::string UPQueryText(const UPQuery& q)
{
    return "ni=" + UPNumberText(q.newsOpened) + "&e=a&mj=" + UPNumberText(q.own.major) + "&mn=" +
           UPNumberText(q.own.minor) + "&b=" + UPNumberText(q.own.build) + "&bt=" + (q.beta ? "1" : "0");
}

std::string UPRequestText(const std::string& webHost, bool viaProxy, const UPQuery& q)
{
    std::string target = "/version.php?" + UPQueryText(q);
    // A proxy needs the absolute address in the request line to know where to forward it.
    if (viaProxy) target = "http://" + webHost + target;
    return "GET " + target + " HTTP/1.0\r\nHost: " + webHost + "\r\nContent-Length: 0\r\n\r\n";
}

std::string UPPageUrl(const std::string& webHost, const char* page, const UPQuery& q)
{
    // Pages open in the browser over https, as every other maker page does: what the
    // user reads there about a new version is not for the path to change.
    if (!page || !*page) return "https://" + webHost + "/";
    return "https://" + webHost + "/" + page + "?" + UPQueryText(q);
}
