// The maker's web host and the trial service's endpoints come from the product key, a
// place any program of the user can write: only plain host names are taken from it, the
// news host without a port of its own, and the web pages stay https.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/settings/ServiceEndpoints.h"
#include "support/TestConfigKey.h"

namespace {

TEST(ServiceEndpoints, OnlyPlainHostNamesAreTaken)
{
    const std::string tooLong(254, 'a');
    struct Case {
        const char* host;
        bool plain;
    };
    const Case cases[] = {
        {"www.example.com", true},      {"10.0.0.1", true},           {"web-1.example:8443", true},
        {"web.example:65535", true},    {"web.example:0", false},     {"web.example:65536", false},
        {"web.example:99999", false},   {"web.example:", false},      {":443", false},
        {"", false},                    {"user@evil.example", false}, {"evil.example/x", false},
        {"http://evil.example", false}, {"a b", false},               {"evil.example?q=1", false},
        {"evil.example#x", false},      {"evil.example\\x", false},   {tooLong.c_str(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainHostName(c.host), c.plain) << c.host;
}

TEST(ServiceEndpoints, ValuesThatAreNoPlainHostGiveTheBuiltInOnes)
{
    struct Case {
        const char* value;
        const char* expected;  // null: the built-in value
    };
    struct Setting {
        const char* name;
        std::string ServiceEndpoints::*field;
        const char* builtIn;
        Case cases[4];
    };
    const Setting settings[] = {
        {"WebHost", &ServiceEndpoints::webHost, "www.pellwick.example",
         {{"web.example.com", "web.example.com"}, {"web.example.com:8443", "web.example.com:8443"},
          {"http://web.example.com", nullptr}, {"web.example.com:70000", nullptr}}},
        // The news host goes into "news_server" beside a port of its own: no ":port" here.
        {"TrialNewsHost", &ServiceEndpoints::trialNewsHost, "trial.news.pellwick.example",
         {{"news.example.com", "news.example.com"}, {"news.example.com:563", nullptr},
          {"news.example.com/x", nullptr}, {"", nullptr}}},
        {"TrialMailDomain", &ServiceEndpoints::trialMailDomain, "trial.pellwick.example",
         {{"mail.example.com", "mail.example.com"}, {"mail.example.com:25", nullptr},
          {"a@mail.example.com", nullptr}, {"", nullptr}}},
    };
    for (const Setting& s : settings) {
        for (const Case& c : s.cases) {
            pwtest::TestConfigKey key;
            key.SetString(s.name, c.value);
            EXPECT_EQ(GetServiceEndpoints().*s.field, c.expected ? c.expected : s.builtIn) << s.name << " " << c.value;
        }
    }
    pwtest::TestConfigKey key;
    key.SetString("WebHost", "http://web.example.com");
    EXPECT_EQ(MakerPageAddress("usenetlinks.php"), "https://www.pellwick.example/usenetlinks.php");
    key.SetString("WebHost", "web.example.com:8443");
    EXPECT_EQ(MakerPageAddress("usenetlinks.php"), "https://web.example.com:8443/usenetlinks.php");
}

} // namespace
