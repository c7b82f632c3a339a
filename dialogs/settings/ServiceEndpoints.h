#pragma once
// Where the maker's web pages and the trial news service live. They are settings (values
// under the product key) so that a moved web site or news service needs no new build:
// "WebHost" (the maker's web site), "TrialNewsHost" (the trial service's news server),
// "TrialMailDomain" (appended to trial user names after an "@") and "TrialVerifyCode"
// (the one-letter code the sign-up page expects). A value that is missing, or that is
// not a plain host name (or a single letter for the code), gives the built-in one; the
// trial news host and the mail domain take no ":port".
#include <map>
#include <string>

struct ServiceEndpoints {
    std::string webHost;
    std::string trialNewsHost;
    std::string trialMailDomain;
    std::string verifyCode;
};

ServiceEndpoints GetServiceEndpoints();

// The built-in maker endpoints, the one place every maker address defaults from: names
// under the reserved ".example" domain, so that a program nobody configured never reaches
// (or trusts) a host that someone else may hold.
extern const char kMakerWebHost[];
extern const char kMakerListSubscribe[];
extern const char kMakerListUnsubscribe[];

// True for a host name made only of letters, digits, dots and dashes (an optional ":port"
// after it, 1 to 65535), neither empty nor longer than 253 characters.
bool IsPlainHostName(const std::string& host);

// An https address of a page of the maker's web site, with the query values encoded.
std::string MakerPageAddress(const char* page, const std::map<std::string, std::string>& query = {});

// Opens a page of the maker's web site in the browser (the shell's open verb).
void OpenMakerPage(const char* page, const std::map<std::string, std::string>& query = {});
