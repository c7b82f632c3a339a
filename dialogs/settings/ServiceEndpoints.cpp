/*
 * Looks up the host names and the sign-up code in the registry and falls back to the built-in ones
 * value by value, so one bad entry does not disturb the others. Page addresses are composed from a
 * fresh lookup and can then be handed to the shell to open. Nothing is cached here, so an edited
 * value counts from the next call.
 */
#include "dialogs/settings/ServiceEndpoints.h"

#include <windows.h>

#include "foundation/Registry.h"
#include "foundation/ShellUtil.h"
#include "foundation/URL.h"
#include "foundation/settings/ConfigRegistry.h"

// A const at namespace scope is private to its source unless declared extern first; the
// declarations in the included header are what let other sources link to these three.
const char kMakerWebHost[] = "www.pellwick.example";
const char kMakerListSubscribe[] = "pellwick-news-subscribe@pellwick.example";
const char kMakerListUnsubscribe[] = "pellwick-news-unsubscribe@pellwick.example";

namespace {

const char kDefaultTrialNewsHost[] = "trial.news.pellwick.example";
const char kDefaultMailDomain[] = "trial.pellwick.example";
const char kDefaultVerifyCode[] = "p";

std::string HostValue(const Registry& key, bool open, const char* name, const char* builtIn)
{
    if (!open) return builtIn;
    std::string value = key.GetString(name, builtIn);
    return IsPlainHostName(value) ? value : builtIn;
}

} // namespace

bool IsPlainHostName(const std::string& host)
{
    // The limit covers the whole string, so a ":port" uses up some of the 253.
    if (host.empty() || host.size() > 253) return false;
    size_t colon = host.find(':');
    // Without a colon the position is npos, and the substring is then the whole text.
    std::string name = host.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    if (colon != std::string::npos) {
        std::string port = host.substr(colon + 1);
        // Five digits at most keep the sum below within 99999, so it cannot overflow: "65536"
        // passes here and fails the range test. A second colon fails as a non-digit.
        if (port.empty() || port.size() > 5) return false;
        unsigned number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        if (number < 1 || number > 65535) return false;
    }
    return true;
}

ServiceEndpoints GetServiceEndpoints()
{
    Registry key;
    bool open = key.Open(HKEY_CURRENT_USER, gConfigKeyPath, KEY_READ);
    ServiceEndpoints e;
    e.webHost = HostValue(key, open, "WebHost", kMakerWebHost);
    // The news host becomes "news_server" beside a port of its own, and the mail domain
    // part of a user name: neither takes a ":port".
    e.trialNewsHost = HostValue(key, open, "TrialNewsHost", kDefaultTrialNewsHost);
    if (e.trialNewsHost.find(':') != std::string::npos) e.trialNewsHost = kDefaultTrialNewsHost;
    e.trialMailDomain = HostValue(key, open, "TrialMailDomain", kDefaultMailDomain);
    if (e.trialMailDomain.find(':') != std::string::npos) e.trialMailDomain = kDefaultMailDomain;
    e.verifyCode = open ? key.GetString("TrialVerifyCode", kDefaultVerifyCode) : kDefaultVerifyCode;
    // The size is tested first, so an empty value is never indexed and simply gets the default.
    bool letter = e.verifyCode.size() == 1 &&
                  ((e.verifyCode[0] >= 'a' && e.verifyCode[0] <= 'z') || (e.verifyCode[0] >= 'A' && e.verifyCode[0] <= 'Z'));
    if (!letter) e.verifyCode = kDefaultVerifyCode;
    return e;
}

std::string MakerPageAddress(const char* page, const std::map<std::string, std::string>& query)
{
    // Always https: the sign-up page receives the chosen user name.
    return URL::Compose("https", "", "", GetServiceEndpoints().webHost, 0, page, query);
}

void OpenMakerPage(const char* page, const std::map<std::string, std::string>& query)
{
    OpenWithShell(MakerPageAddress(page, query).c_str());
}
