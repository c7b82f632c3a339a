// The window-free rules of the web update check: reply lines, line gathering, the button,
// the day throttle, the proxy setting texts and the request bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/UpdateCheckRules.h"

namespace {

// Passes the length separately, so a zero byte inside the line reaches the parser.
UPReplyLine Parse(const std::string& line)
{
    return UPParseReplyLine(line.data(), line.size());
}

// The three numbers are compared only when the line is recognised; in the other rows they are
// placeholders.
struct PatchCase {
    const char* line;
    bool recognised;
    uint32_t major, minor, build;
};

TEST(UpdateCheckRules, PatchLines)
{
    // Three numbers are required. Dots, slashes, backslashes and spaces separate them, and several
    // in a row count as one, but a letter makes the line unrecognised. Numbers too large for 32
    // bits stop at 4294967295 instead of wrapping: 4294967296 would otherwise become 0.
    const PatchCase cases[] = {
        {"Latest Patch: 2.1.197\r\n", true, 2, 1, 197},
        {"latest patch:2.1.198\n", true, 2, 1, 198},
        {"  \t\rLATEST PATCH: 3/4\\5\n", true, 3, 4, 5},
        {"Latest Patch: 2..1 . 197", true, 2, 1, 197},
        {"Latest Patch: 2.1\n", false, 0, 0, 0},
        {"Latest Patch: v2.1.197\n", false, 0, 0, 0},
        {"Latest Patch: 2.x.197\n", false, 0, 0, 0},
        {"HTTP/1.0 200 OK\r\n", false, 0, 0, 0},
        {"Content-Type: text/html\r\n", false, 0, 0, 0},
        {"Latest Patch: 4294967295.4294967296.99999999999\n", true, 4294967295u, 4294967295u, 4294967295u},
    };
    for (const PatchCase& c : cases) {
        UPReplyLine r = Parse(c.line);
        EXPECT_EQ(r.kind == UPLineKind::Patch, c.recognised) << c.line;
        if (!c.recognised) continue;
        EXPECT_EQ(r.patch.major, c.major) << c.line;
        EXPECT_EQ(r.patch.minor, c.minor) << c.line;
        EXPECT_EQ(r.patch.build, c.build) << c.line;
    }
}

TEST(UpdateCheckRules, NewsModuloTitleAndEndMarker)
{
    UPReplyLine news = Parse("Latest News Item: 12\r\n");
    EXPECT_EQ(news.kind, UPLineKind::News);
    EXPECT_EQ(news.number, 12u);
    // The right prefix without a number is treated like any unknown line.
    EXPECT_EQ(Parse("Latest News Item: none\n").kind, UPLineKind::None);

    UPReplyLine modulo = Parse("pwmodulo: 7\n");
    EXPECT_EQ(modulo.kind, UPLineKind::Modulo);
    EXPECT_EQ(modulo.number, 7u);

    UPReplyLine title = Parse("PWTitle: \t Pellwick news\r\n");
    EXPECT_EQ(title.kind, UPLineKind::Title);
    EXPECT_EQ(title.title, "Pellwick news");

    // The marker is found in either case and anywhere in the line. It is reported beside the kind,
    // so a line can carry it and still be of kind None.
    EXPECT_TRUE(Parse("</HTML>\n").endMarker);
    EXPECT_TRUE(Parse("text </html> more\n").endMarker);
    EXPECT_FALSE(Parse("</HTM>\n").endMarker);
    EXPECT_EQ(Parse("</HTML>\n").kind, UPLineKind::None);
}

TEST(UpdateCheckRules, TitleKeepsPrintableTextUpToAHundredCharacters)
{
    // Control characters and bytes above ASCII from an unauthenticated server never reach
    // the window title, and a long text is cut.
    std::string line = "PWTitle: A\x01" "B\x1b[31m\xff" "C\r\n";
    EXPECT_EQ(Parse(line).title, "AB[31mC");
    std::string longTitle = "PWTitle: " + std::string(300, 'x') + "\n";
    EXPECT_EQ(Parse(longTitle).title, std::string(100, 'x'));
    // The length of 15 keeps the text after the zero byte in the string. The title must end at
    // that byte, giving "ab" and not "abcd".
    std::string withNul("PWTitle: ab\0cd\n", 15);
    EXPECT_EQ(Parse(withNul).title, "ab");
}

TEST(UpdateCheckRules, GathererCutsLongLinesAndJoinsSplitReads)
{
    UPLineGatherer g;
    std::vector<std::string> lines;
    // Each line must arrive zero-terminated and with a matching length. It is copied here, so the
    // checks do not depend on the gatherer's buffer.
    auto add = [&](const char* l, size_t n) {
        EXPECT_EQ(std::strlen(l), n);
        lines.emplace_back(l, n);
    };
    // The first piece has no LF, so nothing is delivered yet. The second completes that line and
    // leaves "Latest News" waiting.
    std::string a = "Latest Pa";
    std::string b = "tch: 2.1.198\r\nLatest News";
    g.Feed(a.data(), a.size(), add);
    EXPECT_TRUE(lines.empty());
    g.Feed(b.data(), b.size(), add);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Latest Patch: 2.1.198\r\n");
    EXPECT_EQ(Parse(lines[0]).patch.build, 198u);

    lines.clear();
    // Drops the waiting "Latest News", which would otherwise become the start of the next line.
    g.Reset();
    std::string big(5000, 'y');
    big += "\nnext\n";
    g.Feed(big.data(), big.size(), add);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kUPMaxLine);   // the LF of a cut line is dropped with the rest
    EXPECT_EQ(lines[1], "next\n");

    // A line one character shorter than the limit keeps its LF.
    lines.clear();
    // With its LF the line is exactly kUPMaxLine long and still fits. No Reset is needed, since
    // the last feed ended on a complete line.
    std::string edge(kUPMaxLine - 1, 'z');
    edge += "\n";
    g.Feed(edge.data(), edge.size(), add);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].back(), '\n');
}

struct ButtonCase {
    UPVersion own, latest;
    uint32_t opened, announced, options;
    const char* text;
    bool shown;
};

TEST(UpdateCheckRules, ButtonDecision)
{
    const UPVersion v2_1_197{2, 1, 197};
    // Option bit 4 hides a newer build, 2 a newer minor version and 1 a newer major version. So 6
    // hides 2.2.0 but still shows 3.0.0, and 7 hides both. The major number is compared first,
    // then the minor: 1.9.999 is older than 2.1.197 despite its larger parts. News shows when the
    // announced number is above the opened one, as with 12 and 11, but not with 12 and 12.
    const ButtonCase cases[] = {
        {v2_1_197, {2, 1, 198}, 0, 0, 0, "Build 198 Available", true},
        {v2_1_197, {2, 1, 198}, 0, 0, 4, "Web", false},
        {v2_1_197, {2, 1, 197}, 0, 0, 0, "Web", false},
        {v2_1_197, {2, 2, 0}, 0, 0, 4, "Upgrade Available", true},
        {v2_1_197, {2, 2, 0}, 0, 0, 6, "Web", false},
        {v2_1_197, {3, 0, 0}, 0, 0, 6, "Upgrade Available", true},
        {v2_1_197, {3, 0, 0}, 0, 0, 7, "Web", false},
        {v2_1_197, {1, 9, 999}, 0, 0, 0, "Web", false},
        {v2_1_197, {2, 0, 999}, 0, 0, 0, "Web", false},
        // News first, even when an upgrade is announced; bit 8 hides only the news.
        {v2_1_197, {3, 0, 0}, 11, 12, 7, "News", true},
        {v2_1_197, {3, 0, 0}, 11, 12, 8, "Upgrade Available", true},
        {v2_1_197, {2, 1, 198}, 12, 12, 0, "Build 198 Available", true},
        // Bit 32 hides everything.
        {v2_1_197, {3, 0, 0}, 11, 12, 0x20, "Web", false},
        // Numbers above 2^31 are shown as they are.
        {{2, 1, 0}, {2, 1, 4294967295u}, 0, 0, 0, "Build 4294967295 Available", true},
    };
    for (const ButtonCase& c : cases) {
        UPButtonDecision d = UPDecideButton(c.own, c.latest, c.opened, c.announced, c.options);
        // A hidden button still has a text, "Web", so the text alone does not tell whether it is
        // shown; the kind does.
        EXPECT_EQ(UPButtonText(d), c.text) << c.latest.major << "." << c.latest.minor << "." << c.latest.build
                                           << " options " << c.options;
        EXPECT_EQ(d.kind != UPButtonKind::Hidden, c.shown);
        // Each decision explains itself in the log, including those that hide the button.
        EXPECT_FALSE(d.log.empty());
    }
    // Both builds are above 2^31. Printed as signed numbers they would read -1 and -1294967296.
    UPButtonDecision older = UPDecideButton({2, 1, 4294967295u}, {2, 1, 3000000000u}, 0, 0, 0);
    EXPECT_EQ(older.log, "UPShowButton(): Already have newer build: 4294967295 >= 3000000000.\n");
}

// The check is off when bits 1, 2 and 4 are all set, or when 0x20 is. That holds for 7 even though
// the button rules would still show news under it. Bits 8 and 0x10 alone leave it on.
TEST(UpdateCheckRules, Enabled)
{
    EXPECT_TRUE(UPOptionsEnabled(0));
    EXPECT_TRUE(UPOptionsEnabled(6));
    EXPECT_TRUE(UPOptionsEnabled(0x18));
    EXPECT_FALSE(UPOptionsEnabled(7));
    EXPECT_FALSE(UPOptionsEnabled(0x20));
}

TEST(UpdateCheckRules, Modulo)
{
    // A check is allowed on days that the modulo divides evenly: 14 with 7 passes, 15 with 7
    // leaves 1 and does not. No day of a month reaches 32, so a modulo above 31 is set to 0, and 0
    // allows any day. That is why 15 with 40 is allowed with remainder 0 and not refused with 15.
    struct {
        unsigned day;
        uint32_t modulo, after;
        bool allowed;
        unsigned remainder;
    } cases[] = {{14, 7, 7, true, 0}, {15, 7, 7, false, 1}, {15, 40, 0, true, 0}, {31, 32, 0, true, 0},
                 {31, 31, 31, true, 0}, {1, 0, 0, true, 0}, {1, 1, 1, true, 0}};
    for (auto& c : cases) {
        uint32_t m = c.modulo;
        // Starts at a value no row expects, so the call has to write the remainder even where
        // there is no division.
        unsigned rem = 99;
        EXPECT_EQ(UPModuloAllows(c.day, m, rem), c.allowed) << c.day << " % " << c.modulo;
        EXPECT_EQ(m, c.after);
        EXPECT_EQ(rem, c.remainder);
    }
}

TEST(UpdateCheckRules, ProxyServerTexts)
{
    // The host and port are kept when the proxy is switched off; only the on flag changes. A
    // missing, zero, too large or unreadable port becomes 8080. In a list by protocol only the
    // http entry counts, in either case and at any position, so a list without one means no proxy.
    struct {
        const char* value;
        bool enabled;
        bool on;
        const char* host;
        uint32_t port;
    } cases[] = {
        {nullptr, true, false, "", 0},                       // absent: no proxy at all
        {"", true, false, "", 0},
        {"proxy.example.net:3128", true, true, "proxy.example.net", 3128},
        {"proxy.example.net:3128", false, false, "proxy.example.net", 3128},
        {"proxy.example.net", true, true, "proxy.example.net", 8080},
        {"proxy.example.net:0", true, true, "proxy.example.net", 8080},
        {"proxy.example.net:99999", true, true, "proxy.example.net", 8080},
        {"proxy.example.net:abc", true, true, "proxy.example.net", 8080},
        {"http=web.example.net:8000;https=tls.example.net:8443", true, true, "web.example.net", 8000},
        {"https=tls.example.net:8443;HTTP=web.example.net", true, true, "web.example.net", 8080},
        {"ftp=f.example.net:21;https=tls.example.net:8443", true, false, "", 0},
        {":3128", true, false, "", 0},
    };
    for (auto& c : cases) {
        UPProxy p = UPParseProxyServer(c.value, c.enabled);
        const char* shown = c.value ? c.value : "(absent)";
        EXPECT_EQ(p.on, c.on) << shown;
        EXPECT_EQ(p.host, c.host) << shown;
        EXPECT_EQ(p.port, c.port) << shown;
    }
}

TEST(UpdateCheckRules, DottedAddresses)
{
    EXPECT_TRUE(UPIsDottedIPv4("127.0.0.1"));
    EXPECT_TRUE(UPIsDottedIPv4("255.255.255.255"));
    // Exactly four parts are needed, each from 0 to 255 and at most three digits long, with
    // nothing after them, not even a space.
    for (const char* bad : {"256.0.0.1", "1.2.3", "1.2.3.4.5", "1.2.3.4 ", "a.b.c.d", "", "1..2.3", "1234.1.1.1"})
        EXPECT_FALSE(UPIsDottedIPv4(bad)) << bad;
    EXPECT_FALSE(UPIsDottedIPv4(nullptr));
}

TEST(UpdateCheckRules, SettingTextsThatReachTheShellAndTheRequest)
{
    // The web host goes into the request line, the Host header and the page address the
    // shell opens: only a host name or dotted address with an optional port will do.
    for (const char* good : {"www.pellwick.com", "127.0.0.1:8080", "h-1.example", "localhost"})
        EXPECT_TRUE(UPIsSafeWebHost(good)) << good;
    // A port, when its colon is there, must be all digits and between 1 and 65535. A leading
    // hyphen is refused because a program could take the text for a command-line option.
    for (const char* bad : {"", "a b.example", "evil.example\" --x", "h.example\r\nX-Evil: 1", "h.example/path",
                            "h.example:0", "h.example:65536", "h.example:", "h.example:8x", "user@h.example",
                            "-flag.example", "h.example?q", "file:"})
        EXPECT_FALSE(UPIsSafeWebHost(bad)) << bad;
    for (const char* good : {"pellwick-news-subscribe@pellwick.com", "a.b+c_d@lists.example"})
        EXPECT_TRUE(UPIsSafeMailAddress(good)) << good;
    // There must be exactly one @ with text on both sides. Quotes, spaces and question marks are
    // refused, as they could end the address and begin an argument or a mail field.
    for (const char* bad : {"", "nobody", "@h.example", "a@", "a b@h.example", "a@h.example\" /c calc",
                            "a@h.example?body=x", "a@b@h.example", "-a@h.example"})
        EXPECT_FALSE(UPIsSafeMailAddress(bad)) << bad;
}

TEST(UpdateCheckRules, RequestBytes)
{
    UPQuery q;
    q.newsOpened = 11;
    q.own = {2, 1, 197};
    q.beta = true;
    // Sent directly, the request line names only the path. With the second argument true it
    // carries the full address, the form an HTTP proxy needs to know where to forward it. The Host
    // header is the same in both, and the empty line ends the request.
    EXPECT_EQ(UPRequestText("www.pellwick.com", false, q),
              "GET /version.php?ni=11&e=a&mj=2&mn=1&b=197&bt=1 HTTP/1.0\r\n"
              "Host: www.pellwick.com\r\n"
              "Content-Length: 0\r\n"
              "\r\n");
    q.beta = false;
    EXPECT_EQ(UPRequestText("www.pellwick.com", true, q),
              "GET http://www.pellwick.com/version.php?ni=11&e=a&mj=2&mn=1&b=197&bt=0 HTTP/1.0\r\n"
              "Host: www.pellwick.com\r\n"
              "Content-Length: 0\r\n"
              "\r\n");
    // The largest 32-bit value must appear unsigned in the query, not as -1.
    q.newsOpened = 4294967295u;
    EXPECT_EQ(UPPageUrl("h.example:81", "news.php", q),
              "https://h.example:81/news.php?ni=4294967295&e=a&mj=2&mn=1&b=197&bt=0");
    // A null page gives the bare site address, without the query even though one is passed.
    EXPECT_EQ(UPPageUrl("h.example", nullptr, q), "https://h.example/");
}

} // namespace
