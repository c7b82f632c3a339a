// The set-up wizard on a real display: its page flow, Cancel, Finish on the news-server
// page, the terms of service, the trial account's rules and its creation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/res/DialogIds.h"
#include "dialogs/wizard/NewWizard.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlDocument.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;
using pwtest::RunModal;
using pwtest::ServerXmlCount;
using pwtest::ServerXmlValue;

// Runs the set-up wizard as a modal property sheet and works it through scripts that click, type
// and turn pages as a user would. Run opens a CNewWizard and hands its sheet to the script,
// ShownPage tells the script where it is, and the stored settings, server XML, message boxes and
// opened addresses are mostly checked once the wizard has closed. A script has to end with Finish
// or Cancel, because Run reports whether the script itself closed the sheet. The account rules and
// the address building are also tested by direct calls without a window.
class NewWizardTest : public pwtest::DialogTest {
protected:
    // True when the script's own buttons closed the wizard.
    bool Run(const std::function<void(DialogDriver&)>& script)
    {
        return RunModal([] {
                     CNewWizard wizard;
                     return wizard.Run();
                 },
                 [&](HWND sheet) {
                     DialogDriver d(sheet);
                     script(d);
                 })
            .closedByScript;
    }
};

// Which wizard page is showing, by its template's controls.
int ShownPage(DialogDriver& d)
{
    // Each id tested here must belong to one page's template only; giving such a control to a
    // second page would make this name the wrong one. 0 means that none of the five was found.
    if (d.Item(IDC_DIAL_PERMANENT)) return IDD_WIZ_CONNECTION;
    if (d.Item(IDC_WIZ_NOTRIAL)) return IDD_WIZ_FREETRIAL;
    if (d.Item(IDC_SERVER_REQUIRESSL)) return IDD_WIZ_NEWSSERVER;
    if (d.Item(IDC_WIZ_TERMS_TEXT)) return IDD_WIZ_TERMS;
    if (d.Item(IDC_WIZ_TRIAL_USERNAME)) return IDD_WIZ_CREATEACCOUNT;
    return 0;
}

TEST_F(NewWizardTest, CancelStoresNothing)
{
    bool closed = Run([&](DialogDriver& d) {
        EXPECT_EQ(ShownPage(d), IDD_WIZ_CONNECTION);
        // A dial choice here and a server address later give Cancel something to discard.
        d.Click(IDC_DIAL_DONTDIAL);
        d.Next();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_FREETRIAL);
        // The free trial page starts with "no trial" chosen, so Next goes straight to the news
        // server page.
        d.Next();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
        d.SetText(IDC_SERVER_ADDRESS, "news.example.org");
        d.Cancel();
    });
    EXPECT_TRUE(closed);
    EXPECT_STREQ(GetNewsServer(), "");
    EXPECT_FALSE(key.Has("news_server"));
    EXPECT_FALSE(key.Has("DialOption"));
    EXPECT_EQ(ServerXmlCount(), 0);
}

TEST_F(NewWizardTest, FinishOnTheNewsServerPageStoresTheFourFields)
{
    // A value other than the usual 0, so that a Finish that reset it would be noticed below.
    SetSPA(1);
    bool closed = Run([&](DialogDriver& d) {
        d.Screenshot("wizard_178_connection");
        d.Click(IDC_DIAL_USEENTRY);
        EXPECT_TRUE(d.Enabled(IDC_DIAL_USERNAME));
        d.SetText(IDC_DIAL_USERNAME, "dialme");
        d.SetText(IDC_DIAL_PASSWORD, "dial-secret");
        // Going back to "don't dial" disables the name field but does not empty it: "dialme" is
        // still expected in the settings after Finish.
        d.Click(IDC_DIAL_DONTDIAL);
        EXPECT_FALSE(d.Enabled(IDC_DIAL_USERNAME));
        d.Next();
        EXPECT_TRUE(d.Checked(IDC_WIZ_NOTRIAL));
        d.Screenshot("wizard_219_free_trial");
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
        EXPECT_EQ(d.Text(IDC_SERVER_PORT), "119");
        // ES_PASSWORD is the edit style that shows typed characters masked.
        EXPECT_TRUE(d.Style(IDC_SERVER_PASSWORD) & ES_PASSWORD);
        d.SetText(IDC_SERVER_ADDRESS, "news.example.org");
        d.SetText(IDC_SERVER_PORT, "8119");
        d.SetText(IDC_SERVER_USERNAME, "reader");
        d.SetText(IDC_SERVER_PASSWORD, "reader-pw");
        d.Screenshot("wizard_179_news_server");
        d.Finish();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(key.GetString("news_server"), "news.example.org");
    EXPECT_EQ(key.GetString("news_port"), "8119");
    EXPECT_EQ(key.GetString("username"), "reader");
    EXPECT_STREQ(GetPassword(), "reader-pw");
    // The password is stored only in protected form under NNTPp; no plain "password" value may
    // appear beside it.
    EXPECT_TRUE(IsProtectedPassword(key.GetString("NNTPp").c_str()));
    EXPECT_FALSE(key.Has("password"));
    EXPECT_EQ(key.GetDword("RequiresSSL"), 0u);
    EXPECT_EQ(GetSPA(), 1u);  // no box for it: left as it was
    EXPECT_EQ(key.GetDword("DialOption"), 1u);
    EXPECT_EQ(key.GetString("DialUsername"), "dialme");
    EXPECT_TRUE(IsProtectedPassword(key.GetString("Dialp").c_str()));
    // Finishing on this page fills the main server settings alone. The trial account is the path
    // that adds an entry to the server XML.
    EXPECT_EQ(ServerXmlCount(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Page 178 shows the phone book's entries (none under Wine); a stored entry it does not
// list stays stored through Finish.
TEST_F(NewWizardTest, AStoredPhoneBookEntryThePhoneBookDoesNotListIsKept)
{
    SetDialOption(2);
    SetDialPhoneBookEntry("Work line");
    bool closed = Run([&](DialogDriver& d) {
        ASSERT_EQ(ShownPage(d), IDD_WIZ_CONNECTION);
        // The list cannot show "Work line", so the field is blank. Finish must not take that blank
        // for the user's choice and overwrite the stored entry.
        EXPECT_EQ(d.Text(IDC_DIAL_PHONEBOOK), "");
        d.Next();
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
        d.SetText(IDC_SERVER_ADDRESS, "news.example.org");
        d.Finish();
    });
    EXPECT_TRUE(closed);
    EXPECT_STREQ(GetDialPhoneBookEntry(), "Work line");
    EXPECT_EQ(key.GetString("DialPhoneBookEntry"), "Work line");
}

// The port field of page 179: an emptied one keeps the stored port, one that is no port
// 1-65535 keeps the wizard open with the field's box.
TEST_F(NewWizardTest, NewsServerPortKeepsAnEmptiedOneAndRefusesNoPort)
{
    // The rows sit on the limits: 65535 is the highest port and is stored, 65536 and 0 lie just
    // outside and are refused, and an empty field leaves 563 in place.
    const struct {
        const char* typed;
        bool closes;
        const char* stored;
    } cases[] = {{"", true, "563"}, {"65536", false, "563"}, {"0", false, "563"}, {"65535", true, "65535"}};
    for (const auto& c : cases) {
        // Port and recorded boxes are reset so that each row starts alike, whatever the row before
        // it stored or showed.
        SetNewsPort("563");
        boxes.Clear();
        bool closed = Run([&](DialogDriver& d) {
            d.Next();
            d.Next();
            ASSERT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
            d.SetText(IDC_SERVER_ADDRESS, "news.example.org");
            d.SetText(IDC_SERVER_PORT, c.typed);
            d.Finish();
            // A refused port leaves the wizard open, so the script has to cancel it. That is why
            // closed is expected to be true for each row.
            if (!c.closes) {
                d.Pump();
                EXPECT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER) << c.typed;
                d.Cancel();
            }
        });
        EXPECT_TRUE(closed) << c.typed;
        EXPECT_STREQ(GetNewsPort(), c.stored) << c.typed;
        // A refusal shows exactly one box, an accepted or emptied port none.
        EXPECT_EQ(boxes.Count(), c.closes ? 0u : 1u) << c.typed;
    }
}

TEST_F(NewWizardTest, FinishWithoutANewsServerAddressIsRefused)
{
    bool closed = Run([&](DialogDriver& d) {
        d.Next();
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
        // An address of spaces only must be refused just like an empty one.
        for (const char* blank : {"", "   "}) {
            d.SetText(IDC_SERVER_ADDRESS, blank);
            d.SetText(IDC_SERVER_USERNAME, "reader");
            d.Finish();
            ASSERT_TRUE(d.IsOpen()) << "\"" << blank << "\"";
            EXPECT_EQ(ShownPage(d), IDD_WIZ_NEWSSERVER);
        }
        d.Screenshot("wizard_179_no_address_refused");
        d.SetText(IDC_SERVER_ADDRESS, "news.example.org");
        d.Finish();
    });
    EXPECT_TRUE(closed);
    // One box for each of the two blank attempts; the final Finish with a real address adds none.
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "News Server");
    EXPECT_EQ(boxes.Boxes()[0].text, "Please enter the address of your news server.");
    // The wizard can still be completed after the refusals, and the user name typed during them is
    // kept.
    EXPECT_EQ(key.GetString("news_server"), "news.example.org");
    EXPECT_EQ(key.GetString("username"), "reader");
}

TEST_F(NewWizardTest, TermsMustBeAgreedAndBackReturns)
{
    Run([&](DialogDriver& d) {
        d.Next();
        d.Click(IDC_WIZ_TRIAL);
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_TERMS);
        EXPECT_FALSE(d.Text(IDC_WIZ_TERMS_TEXT).empty());
        d.Screenshot("wizard_220_terms");
        // Going back keeps the trial choice, so the next Next leads to the terms again and not to
        // the news server page.
        d.Back();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_FREETRIAL);
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_TERMS);
        // Next without the agreement must stay on the page and show one box.
        d.Next();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_TERMS);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "TOS");
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "You must agree to the Terms of Service in order to create a free trial account.");
        // The mask leaves only the icon bits, so the box's button flags do not matter to the
        // comparison.
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        d.Click(IDC_WIZ_AGREE);
        d.Next();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_CREATEACCOUNT);
        // Back from the account page returns to the terms, one page at a time.
        d.Back();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_TERMS);
        d.Cancel();
    });
    EXPECT_FALSE(key.Has("news_server"));
}

// The first broken rule decides the answer: user name characters, user name length, password
// characters, password length. "a b" with "x" breaks the first and the last and is reported as a
// character error. The lengths are tried on both sides of the limits: names of 0 and 16 characters
// fail and 15 passes, passwords of 4 and 16 fail and 5 passes.
TEST(TrialAccountRules, CheckedInOrder)
{
    struct Case {
        const char* user;
        const char* password;
        TrialAccountCheck expected;
        const char* text;
        const char* caption;
    };
    const char* chars = "Only letters, digits, underscores, dashes and dots allowed.";
    const Case cases[] = {
        {"a b", "abcde", kTrialUserCharacters, chars, "Invalid Username"},
        {"a b", "x", kTrialUserCharacters, chars, "Invalid Username"},  // the character rule first
        {"abcdefghijklmnopqrstuvwxyz", "a b", kTrialUserCharacters, nullptr, nullptr},
        {"abcdefghijklmnop", "abcde", kTrialUserLength, "Username must be between 1 and 15 characters.",
         "Invalid Username"},
        {"", "abcde", kTrialUserLength, "Username must be between 1 and 15 characters.", "Invalid Username"},
        {"Joe_1-2.3", "pa ss", kTrialPasswordCharacters, chars, "Invalid Password"},
        {"joe", "abcd", kTrialPasswordLength, "Password must be between 5 and 15 characters.", "Invalid Password"},
        {"joe", "abcdefghijklmnop", kTrialPasswordLength, "Password must be between 5 and 15 characters.",
         "Invalid Password"},
        {"abcdefghijklmno", "abcde", kTrialOK, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both start as null because an accepted account must leave them so; EXPECT_STREQ treats
        // two null pointers as equal.
        const char* text = nullptr;
        const char* caption = nullptr;
        TrialAccountCheck r = CheckTrialAccount(c.user, c.password, &text, &caption);
        // Picks out the row of 26 letters, marked by its null text. Its password "a b" breaks a
        // rule too, so the length answer shows that the user name is judged completely before the
        // password.
        if (c.expected == kTrialUserCharacters && !c.text) {
            EXPECT_EQ(r, kTrialUserLength) << c.user;  // 26 allowed characters: only too long
            continue;
        }
        EXPECT_EQ(r, c.expected) << c.user << " / " << c.password;
        EXPECT_STREQ(text, c.text) << c.user;
        EXPECT_STREQ(caption, c.caption) << c.user;
    }
}

TEST_F(NewWizardTest, TrialAccountIsCreatedWithoutThePasswordInTheAddress)
{
    // Set to 6 so that the 1 expected afterwards can only come from creating the trial account.
    SetDLConnections(6);
    bool closed = Run([&](DialogDriver& d) {
        d.Next();
        d.Click(IDC_WIZ_TRIAL);
        d.Next();
        d.Click(IDC_WIZ_AGREE);
        d.Next();
        ASSERT_EQ(ShownPage(d), IDD_WIZ_CREATEACCOUNT);
        EXPECT_EQ(d.Text(IDC_WIZ_TRIAL_DOMAIN), "@trial.pellwick.example");
        EXPECT_TRUE(d.Style(IDC_WIZ_TRIAL_PASSWORD) & ES_PASSWORD);
        // A refused account keeps the wizard on the page.
        d.SetText(IDC_WIZ_TRIAL_USERNAME, "tester 1");
        // Both fields are wrong here, a space in the name and only 3 characters in the password;
        // the box must speak of the name, which is checked first.
        d.SetText(IDC_WIZ_TRIAL_PASSWORD, "abc");
        d.Finish();
        EXPECT_EQ(ShownPage(d), IDD_WIZ_CREATEACCOUNT);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Invalid Username");
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        // A refused account must not open the sign-up page.
        EXPECT_TRUE(shell.Targets().empty());
        d.SetText(IDC_WIZ_TRIAL_USERNAME, "tester_1");
        d.SetText(IDC_WIZ_TRIAL_PASSWORD, "abc12345");
        d.Screenshot("wizard_221_create_account");
        d.Finish();
    });
    EXPECT_TRUE(closed);
    const std::string host = "trial.pellwick.example";
    const std::string trialServer = "trial.news.pellwick.example";
    EXPECT_EQ(key.GetString("news_server"), trialServer);
    EXPECT_EQ(key.GetString("news_port"), "119");
    // The stored login is the typed name with the domain shown beside the field, while the sign-up
    // address further down carries the bare "tester_1".
    EXPECT_EQ(key.GetString("username"), "tester_1@" + host);
    EXPECT_EQ(key.GetDword("DLConnections"), 1u);
    EXPECT_STREQ(GetPassword(), "abc12345");
    EXPECT_TRUE(IsProtectedPassword(key.GetString("NNTPp").c_str()));
    // The values a new trial server must have in the server XML, as pairs of setting name and
    // expected text.
    const std::vector<std::pair<const char*, const char*>> defaults = {
        {"Port", "119"},        {"ThrottleOption", "0"}, {"ThrottleValue", "56"},     {"Connections", "1"},
        {"Timeout", "60"},      {"ErrorDelay", "10"},    {"RejectDelay", "180"},      {"RememberIP", "0"},
        {"RetryPassword", "0"}, {"ForceAuth", "0"},      {"HeaderDeleteOption", "1"}, {"HeaderMaxAge", "180"},
        {"SPA", "0"},           {"RequiresSSL", "0"}};
    for (const auto& v : defaults) EXPECT_EQ(ServerXmlValue(trialServer, v.first), v.second) << v.first;
    EXPECT_EQ(ServerXmlValue(trialServer, "Address"), trialServer);
    EXPECT_EQ(ServerXmlValue(trialServer, "Username"), "tester_1@" + host);
    // The sealed text must open to the typed password again, so that the account can log in later.
    std::string sealed = ServerXmlValue(trialServer, "Password");
    EXPECT_TRUE(IsProtectedPassword(sealed.c_str()));
    EXPECT_EQ(UnprotectPassword(sealed.c_str()), "abc12345");
    ASSERT_EQ(shell.Targets().size(), 1u);
    const std::string address = shell.Targets()[0];
    EXPECT_EQ(address, "https://www.pellwick.example/server2.php?item_number=1009&os0=tester_1&ref2=1&verify=p");
    // The password goes neither into the opened address nor, in readable form, into the settings
    // file on disk.
    EXPECT_EQ(address.find("abc12345"), std::string::npos);
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.xml", file));
    EXPECT_EQ(file.find("abc12345"), std::string::npos);
}

TEST_F(NewWizardTest, WatchAndGetAServerOpenTheMakersPages)
{
    // The tutorial button is pressed on the first page and again on the news server page. Each
    // press opens its address anew, so the tutorial appears twice with the server list between, in
    // the order of the clicks.
    Run([&](DialogDriver& d) {
        d.Click(IDC_WIZ_WATCH);
        d.Next();
        d.Next();
        d.Click(IDC_SERVER_GETSERVER);
        d.Click(IDC_WIZ_WATCH);
        d.Cancel();
    });
    EXPECT_EQ(shell.Targets(), (std::vector<std::string>{"https://www.pellwick.example/tutorial.php?a=pwsettingup",
                                                         "https://www.pellwick.example/usenetlinks.php",
                                                         "https://www.pellwick.example/tutorial.php?a=pwsettingup"}));
}

TEST_F(NewWizardTest, EndpointsComeFromTheSettings)
{
    key.SetString("WebHost", "web.example.com");
    key.SetString("TrialNewsHost", "bad host/with path");  // not a host name: the built-in one
    key.SetString("TrialVerifyCode", "q");
    EXPECT_EQ(TrialSignUpAddress("me"), "https://web.example.com/server2.php?item_number=1009&os0=me&ref2=1&verify=q");
    // Called directly, without a wizard run; afterwards GetNewsServer is expected to name this
    // server.
    XmlNode* server = AddTrialServerXml("trial.news.pellwick.example", "me@x", "pw-12345");
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(GetNewsServer(), "trial.news.pellwick.example");
}

} // namespace
