// The Server page: its exchange with the server list of "pellwk.xml" (on a page made from
// its template, no sheet), and the page inside the real sheet: defaults, choosing and
// creating servers, the values without controls, Delete, the TLS libraries' box.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "connections/OpenSSLLoader.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/ServerPage.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/xml/XmlNode.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;
using pwtest::RunModal;
using pwtest::ServerXmlCount;
using pwtest::ServerXmlValue;

class ServerPageTest : public pwtest::DialogTest {
protected:
    // Puts a server into the settings document in memory; nothing is written to the file here. The
    // element is found by its name, so a second call with the same name changes the first server.
    // Values that are not passed stay absent, and the page shows its defaults for them.
    void AddServer(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values)
    {
        XmlNode* servers = gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", true);
        XmlNode* server = servers->FindOrCreate("Server", "Name", name, true);
        server->SetChildText("Address", name);
        for (const auto& v : values) server->SetChildText(v.first, v.second);
    }
};

// The page's template as a plain dialog inside a hidden window: the exchange needs only
// its controls.
class BarePage {
public:
    BarePage()
    {
        // Created without WS_VISIBLE, so neither it nor the page inside it appears on the screen.
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
        // The dialog procedure handles no message at all. Whatever changes in the controls is
        // therefore the work of the exchange function or of the test, not of the page's own code.
        m_page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PAGE_SERVER), m_parent,
                                    [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    }
    ~BarePage()
    {
        // The page may be null if the template could not be loaded. It goes before its parent,
        // which would otherwise destroy it and leave a stale handle here.
        if (m_page) DestroyWindow(m_page);
        DestroyWindow(m_parent);
    }
    HWND Get() const { return m_page; }
    std::string Text(int id) const
    {
        // Room for 299 characters and the end mark; a longer text would be cut short.
        char text[300] = {};
        GetDlgItemTextA(m_page, id, text, sizeof text);
        return text;
    }
    bool Checked(int id) const { return IsDlgButtonChecked(m_page, id) == BST_CHECKED; }

private:
    HWND m_parent;
    HWND m_page;
};

// Takes two functions instead of a page, so the same list of defaults serves both the bare
// template and the page inside the real sheet.
void ExpectDefaults(const std::function<std::string(int)>& text, const std::function<bool(int)>& checked)
{
    EXPECT_EQ(text(IDC_SERVER_PORT), "119");
    EXPECT_EQ(text(IDC_SERVER_USERNAME), "");
    EXPECT_EQ(text(IDC_SERVER_PASSWORD), "");
    EXPECT_EQ(text(IDC_SERVER_CONNECTIONS), "1");
    EXPECT_EQ(text(IDC_SERVER_TIMEOUT), "60");
    EXPECT_EQ(text(IDC_SERVER_ERRORDELAY), "10");
    EXPECT_EQ(text(IDC_SERVER_REJECTDELAY), "180");
    EXPECT_EQ(text(IDC_SERVER_THROTTLEVALUE), "56");
    EXPECT_FALSE(checked(IDC_SERVER_THROTTLE));
    EXPECT_TRUE(checked(IDC_SERVER_HEADERDELETE));
    EXPECT_EQ(text(IDC_SERVER_HEADERAGE), "180");
    EXPECT_FALSE(checked(IDC_SERVER_REMEMBERIP));
    EXPECT_FALSE(checked(IDC_SERVER_FORCEAUTH));
    EXPECT_FALSE(checked(IDC_SERVER_REQUIRESSL));
}

TEST_F(ServerPageTest, ExchangeLoadsDefaultsWithoutAName)
{
    BarePage page;
    ASSERT_NE(page.Get(), nullptr);
    // A value that differs from the default, so the "119" expected below shows that loading really
    // writes the field and does not just leave it as it was.
    SetDlgItemTextA(page.Get(), IDC_SERVER_PORT, "999");
    // The second argument gives the direction: false fills the controls, true stores them. Without
    // a name there is no element to return, and none may be created.
    EXPECT_EQ(ExchangeServerXml(page.Get(), false, ""), nullptr);
    ExpectDefaults([&](int id) { return page.Text(id); }, [&](int id) { return page.Checked(id); });
    EXPECT_EQ(ServerXmlCount(), 0);
}

TEST_F(ServerPageTest, ExchangeStoresANewElementWithEveryValue)
{
    BarePage page;
    // Loads the defaults first, so the fields that are not typed into below hold known values when
    // the page is stored.
    ExchangeServerXml(page.Get(), false, "");
    SetDlgItemTextA(page.Get(), IDC_SERVER_ADDRESS, "news.example.net");
    SetDlgItemTextA(page.Get(), IDC_SERVER_PORT, "563");
    SetDlgItemTextA(page.Get(), IDC_SERVER_PASSWORD, "s3cret");
    CheckDlgButton(page.Get(), IDC_SERVER_FORCEAUTH, BST_CHECKED);
    XmlNode* server = ExchangeServerXml(page.Get(), true, "");
    ASSERT_NE(server, nullptr);
    // Storing also makes the address on the page the current server.
    EXPECT_STREQ(GetNewsServer(), "news.example.net");
    // RetryPassword and SPA have no control on the page, yet a new element gets them as "0". The
    // password is missing from this list because its stored form is sealed and can't be compared
    // as plain text.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Name", "news.example.net"}, {"Address", "news.example.net"}, {"Port", "563"}, {"Username", ""},
        {"ThrottleOption", "0"}, {"ThrottleValue", "56"}, {"HeaderDeleteOption", "1"}, {"HeaderMaxAge", "180"},
        {"Connections", "1"}, {"Timeout", "60"}, {"ErrorDelay", "10"}, {"RejectDelay", "180"}, {"RememberIP", "0"},
        {"RetryPassword", "0"}, {"ForceAuth", "1"}, {"RequiresSSL", "0"}, {"SPA", "0"}};
    for (const auto& e : expected) EXPECT_EQ(ServerXmlValue("news.example.net", e.first), e.second) << e.first;
    // Checked from three sides: the text is marked as sealed, it does not contain the password,
    // and it opens to the password again.
    std::string stored = ServerXmlValue("news.example.net", "Password");
    EXPECT_TRUE(IsProtectedPassword(stored.c_str())) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(UnprotectPassword(stored.c_str()), "s3cret");
    // The document reached its file.
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.xml", file));
    EXPECT_NE(file.find("news.example.net"), std::string::npos);
    // The same holds for the file on disk, where the plain password must not appear either.
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
}

TEST_F(ServerPageTest, ExchangeKeepsTheValuesWithoutControls)
{
    // Both are "1" because a new element gets "0": a store that wrote its defaults over an
    // existing server would be noticed.
    AddServer("old.example", {{"RetryPassword", "1"}, {"SPA", "1"}});
    BarePage page;
    SetDlgItemTextA(page.Get(), IDC_SERVER_ADDRESS, "old.example");
    ExchangeServerXml(page.Get(), false, "");
    ExchangeServerXml(page.Get(), true, "");
    EXPECT_EQ(ServerXmlValue("old.example", "RetryPassword"), "1");
    EXPECT_EQ(ServerXmlValue("old.example", "SPA"), "1");
}

// An emptied address means that no server is current. It must neither add an element without a
// name nor remove the server that was current before.
TEST_F(ServerPageTest, ExchangeWithAnEmptyAddressStoresNoElement)
{
    AddServer("a.example", {});
    BarePage page;
    SetNewsServer("a.example");
    EXPECT_EQ(ExchangeServerXml(page.Get(), true, ""), nullptr);
    EXPECT_STREQ(GetNewsServer(), "");
    EXPECT_EQ(ServerXmlCount(), 1);
}

// Asking for a name that isn't in the list adds an element with nothing but that name. The port
// stays absent from it, while the page shows 119: defaults go to the controls and reach the
// element only when the page is stored.
TEST_F(ServerPageTest, LoadingAnUnknownServerMakesAnEmptyElementInMemory)
{
    BarePage page;
    ASSERT_NE(ExchangeServerXml(page.Get(), false, "fresh.example"), nullptr);
    EXPECT_EQ(ServerXmlCount(), 1);
    EXPECT_EQ(ServerXmlValue("fresh.example", "Port"), "<absent>");
    ExpectDefaults([&](int id) { return page.Text(id); }, [&](int id) { return page.Checked(id); });
}

// The arguments are the position of the deleted server and the number of servers left; the result
// is the position of the new current one, or -1 for none. Deleting position 1 with 3 left gives 1,
// the server that moved up. Deleting position 4 with 4 left gives 3, as position 4 no longer
// exists.
TEST(ServerDeleteRule, NextCurrentServer)
{
    struct Case {
        int deleted, remaining, expected;
    };
    const Case cases[] = {
        {0, 0, -1},                         // none left: none
        {0, 2, 0},  {1, 2, 1},  {1, 3, 1},  // the one that moved into its place
        {1, 1, 0},  {2, 2, 1},  {4, 4, 3},  // the last: the one before it
    };
    for (const Case& c : cases) EXPECT_EQ(NextCurrentServer(c.deleted, c.remaining), c.expected) << c.deleted;
}

TEST_F(ServerPageTest, OpensWithDefaultsWhenNoServerIsSet)
{
    SetNewsServer("");
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "");
                 ExpectDefaults([&](int id) { return d.Text(id); }, [&](int id) { return d.Checked(id); });
                 // Filling in the defaults must not look like an edit.
                 EXPECT_FALSE(d.ApplyEnabled());
                 for (int id : {IDC_SERVER_PASSWORD}) EXPECT_TRUE(d.Style(id) & ES_PASSWORD);
                 int low = 0, high = 0;
                 // The up-down control writes its limits through the two pointers. They match the
                 // range of 1 to 32 that the field accepts when it is typed into.
                 SendMessageA(d.Item(IDC_SERVER_CONNECTIONS_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                              reinterpret_cast<LPARAM>(&high));
                 EXPECT_EQ(low, 1);
                 EXPECT_EQ(high, 32);
                 // The most characters the port field lets the user type.
                 EXPECT_EQ(SendMessageA(d.Item(IDC_SERVER_PORT), EM_GETLIMITTEXT, 0, 0), 254);
                 d.Screenshot("settings_server_page");
                 d.Cancel();
             });
    // Opening the page and closing it with Cancel leaves no trace, neither in the registry nor in
    // the list of servers.
    EXPECT_FALSE(key.Has("news_server"));
    EXPECT_EQ(ServerXmlCount(), 0);
}

TEST_F(ServerPageTest, ChoosingAServerShowsItsValues)
{
    AddServer("a.example", {{"Port", "119"}});
    // Each value differs from the default, so a field that was not refilled after the choice would
    // be noticed. The password is stored sealed, and the page has to open it before showing it.
    AddServer("b.example", {{"Port", "563"}, {"Username", "bob"}, {"RequiresSSL", "1"}, {"Connections", "4"},
                            {"Password", ProtectPassword("pw-b")}});
    SetNewsServer("a.example");
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 EXPECT_EQ(d.ComboItems(IDC_SERVER_ADDRESS), (std::vector<std::string>{"a.example", "b.example"}));
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "a.example");
                 EXPECT_FALSE(d.ApplyEnabled());
                 ASSERT_TRUE(d.ChooseComboItem(IDC_SERVER_ADDRESS, "b.example"));
                 EXPECT_EQ(d.Text(IDC_SERVER_PORT), "563");
                 EXPECT_EQ(d.Text(IDC_SERVER_USERNAME), "bob");
                 EXPECT_EQ(d.Text(IDC_SERVER_PASSWORD), "pw-b");
                 EXPECT_EQ(d.Text(IDC_SERVER_CONNECTIONS), "4");
                 EXPECT_TRUE(d.Checked(IDC_SERVER_REQUIRESSL));
                 // Choosing another server changes the current one, so it counts as an edit even
                 // though nothing was typed.
                 EXPECT_TRUE(d.ApplyEnabled());
                 d.Cancel();
             });
}

// Covers the whole way of a new server: what is typed goes into the list under the typed address,
// and also into the program's own settings and their registry values, since the new server becomes
// the current one.
TEST_F(ServerPageTest, TypedAddressAndOkCreatesItsServer)
{
    pwtest::ModalOutcome outcome = RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 d.SetText(IDC_SERVER_ADDRESS, "news.new.example");
                 EXPECT_TRUE(d.ApplyEnabled());
                 d.SetText(IDC_SERVER_PORT, "563");
                 d.SetText(IDC_SERVER_USERNAME, "alice");
                 d.SetText(IDC_SERVER_PASSWORD, "open sesame");
                 d.SetText(IDC_SERVER_CONNECTIONS, "8");
                 // Emptied on purpose; the checks below show which value is used instead.
                 d.SetText(IDC_SERVER_TIMEOUT, "");
                 // Throttling is off by default, so a single click turns it on.
                 d.Click(IDC_SERVER_THROTTLE);
                 d.OK();
             });
    EXPECT_TRUE(outcome.closedByScript);
    EXPECT_EQ(ServerXmlValue("news.new.example", "Port"), "563");
    EXPECT_EQ(ServerXmlValue("news.new.example", "Username"), "alice");
    EXPECT_EQ(ServerXmlValue("news.new.example", "RetryPassword"), "0");
    EXPECT_EQ(ServerXmlValue("news.new.example", "SPA"), "0");
    EXPECT_EQ(key.GetString("news_server"), "news.new.example");
    EXPECT_EQ(key.GetString("news_port"), "563");
    EXPECT_EQ(key.GetString("username"), "alice");
    EXPECT_EQ(key.GetDword("DLConnections"), 8u);
    // An emptied field keeps the stored value, and the server's element gets it too.
    EXPECT_EQ(key.GetDword("ServerTimeout"), 60u);
    EXPECT_EQ(ServerXmlValue("news.new.example", "Timeout"), "60");
    EXPECT_EQ(key.GetDword("ThrottleOption"), 1u);
    // In memory the password is available in plain form.
    EXPECT_STREQ(GetPassword(), "open sesame");
    // The password reaches the registry and the file only sealed.
    EXPECT_TRUE(IsProtectedPassword(key.GetString("NNTPp").c_str()));
    // No value named "password" may exist next to the sealed one.
    EXPECT_FALSE(key.Has("password"));
    EXPECT_TRUE(IsProtectedPassword(ServerXmlValue("news.new.example", "Password").c_str()));
}

TEST_F(ServerPageTest, ValuesWithoutControlsStayAsStored)
{
    AddServer("keep.example", {{"RetryPassword", "1"}, {"SPA", "1"}});
    SetNewsServer("keep.example");
    // OK without a single edit still stores the page, which is the moment when values without a
    // control could get lost.
    RunModal([] { return CreatePropertySheet(nullptr); }, [](HWND sheet) { DialogDriver(sheet).OK(); });
    EXPECT_EQ(ServerXmlValue("keep.example", "RetryPassword"), "1");
    EXPECT_EQ(ServerXmlValue("keep.example", "SPA"), "1");
    // The server's two values also become the program's current settings, and from there they
    // reach the registry.
    EXPECT_EQ(GetRetryPassword(), 1u);
    EXPECT_EQ(GetSPA(), 1u);
    EXPECT_EQ(key.GetDword("RetryPassword"), 1u);
    EXPECT_EQ(key.GetDword("SPA"), 1u);
}

TEST_F(ServerPageTest, DeletingTheOnlyServerEmptiesTheCurrentOne)
{
    // Not the default port, so the 119 seen after the deletion shows that the page was filled
    // again.
    AddServer("only.example", {{"Port", "8119"}});
    SetNewsServer("only.example");
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 d.Click(IDC_SERVER_DELETE);
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "");
                 EXPECT_EQ(d.Text(IDC_SERVER_PORT), "119");
                 EXPECT_TRUE(d.ComboItems(IDC_SERVER_ADDRESS).empty());
                 d.Cancel();  // a deletion is done at once; Cancel does not bring it back
             });
    // These checks run after Cancel, so they cover the list, the current server, the registry and
    // the file as the deletion left them.
    EXPECT_EQ(ServerXmlCount(), 0);
    EXPECT_STREQ(GetNewsServer(), "");
    EXPECT_EQ(key.GetString("news_server"), "");
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.xml", file));
    EXPECT_EQ(file.find("only.example"), std::string::npos);
}

// Servers remain, so one of them stays current: with none, the next start would take the
// user through the first-run wizard again.
TEST_F(ServerPageTest, DeletingTheFirstServerKeepsAnotherOneCurrent)
{
    AddServer("one.example", {});
    AddServer("two.example", {{"Port", "2119"}});
    SetNewsServer("one.example");
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 d.Click(IDC_SERVER_DELETE);
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "two.example");
                 // The port shows that the page took over the values of the remaining server and
                 // not just its name.
                 EXPECT_EQ(d.Text(IDC_SERVER_PORT), "2119");
                 d.Cancel();
             });
    EXPECT_EQ(ServerXmlCount(), 1);
    EXPECT_STREQ(GetNewsServer(), "two.example");
    EXPECT_EQ(key.GetString("news_server"), "two.example");
}

// The current server is the middle one of three. It has position 1, and with 2 servers left
// position 1 is now "three.example", which becomes the current one.
TEST_F(ServerPageTest, DeletingTheCurrentServerChoosesTheNextOne)
{
    AddServer("one.example", {});
    AddServer("two.example", {});
    AddServer("three.example", {{"Port", "3119"}});
    SetNewsServer("two.example");
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 // A name that matches no server: nothing happens.
                 d.SetText(IDC_SERVER_ADDRESS, "nowhere.example");
                 d.Click(IDC_SERVER_DELETE);
                 EXPECT_EQ(ServerXmlCount(), 3);
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "nowhere.example");
                 // Typing the name is enough for Delete; the server need not be chosen from the
                 // list.
                 d.SetText(IDC_SERVER_ADDRESS, "two.example");
                 d.Click(IDC_SERVER_DELETE);
                 EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "three.example");
                 EXPECT_EQ(d.Text(IDC_SERVER_PORT), "3119");
                 d.Cancel();
             });
    EXPECT_EQ(ServerXmlCount(), 2);
    EXPECT_STREQ(GetNewsServer(), "three.example");
}

// A server page whose server list did not reach pellwk.xml (held by another program here)
// says so and stays open; once the file is free, OK saves and closes. Values the product
// key did not take are said once, and hold for the run.
TEST_F(ServerPageTest, ASaveThatFailedIsSaidAndKeepsTheSheetOpen)
{
    // Puts the file on disk first, so there is something to hold open and to read afterwards.
    ASSERT_TRUE(gSettingsXml.Save());
    {
        // Lives only for this block. The two later runs of the sheet find the file free.
        pwtest::HeldOpenFile held(dir / "pellwk.xml");
        ASSERT_TRUE(held.IsHeld());
        pwtest::ModalOutcome run = RunModal([] { return CreatePropertySheet(nullptr); }, [&](HWND sheet) {
            DialogDriver d(sheet);
            d.SetText(IDC_SERVER_ADDRESS, "news.held.example");
            d.OK();
        });
        // The script pressed OK, but the sheet refused to close because the list was not saved.
        EXPECT_FALSE(run.closedByScript);
    }
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("server list could not be saved to pellwk.xml"), std::string::npos)
        << boxes.Boxes()[0].text;
    EXPECT_EQ(ServerXmlCount(), 1);   // in memory, for the next save
    std::string file;
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.xml", file));
    // The file still has its old contents, with no trace of the new server.
    EXPECT_EQ(file.find("news.held.example"), std::string::npos);

    const char* previous = gConfigKeyPath;
    // A registry key name may have at most 255 characters, so a key with 300 can't be created and
    // every write to it fails. The string has to outlive the run, because gConfigKeyPath only
    // points at its characters.
    const std::string unwritable = key.Path() + "\\" + std::string(300, 'k');
    gConfigKeyPath = unwritable.c_str();
    boxes.Clear();
    pwtest::ModalOutcome run = RunModal([] { return CreatePropertySheet(nullptr); }, [&](HWND sheet) {
        DialogDriver d(sheet);
        d.SetText(IDC_SERVER_PORT, "563");
        d.OK();
    });
    // Put back before the checks, so the following run and the later tests use the test's own key
    // again.
    gConfigKeyPath = previous;
    // A failed registry write is treated differently from a failed file: the sheet still closes
    // after the message.
    EXPECT_TRUE(run.closedByScript);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("could not be saved to the registry"), std::string::npos)
        << boxes.Boxes()[0].text;
    // The new port is in force although the registry did not take it.
    EXPECT_STREQ(GetNewsPort(), "563");

    boxes.Clear();
    run = RunModal([] { return CreatePropertySheet(nullptr); }, [&](HWND sheet) {
        DialogDriver d(sheet);
        d.OK();
    });
    EXPECT_TRUE(run.closedByScript);
    // With the file free and the key valid again, the third run has nothing to report.
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_TRUE(pwtest::ReadFileBytes(dir / "pellwk.xml", file));
    // The server that stayed in memory after the first failure has reached the file by now.
    EXPECT_NE(file.find("news.held.example"), std::string::npos);
}

TEST_F(ServerPageTest, MissingTlsLibrariesShowTheBoxAndTheSheetCloses)
{
    // Libraries that an earlier test may have loaded would do for this one as well, so they are
    // unloaded before the search is pointed at a folder without them.
    UnloadSSLLibraries();
    SetSSLLibraryFolder(dir.Path());  // holds no DLLs
    pwtest::ModalOutcome outcome = RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 d.SetText(IDC_SERVER_ADDRESS, "tls.example");
                 d.Click(IDC_SERVER_REQUIRESSL);
                 d.OK();
             });
    // The missing libraries are a warning only: the sheet closes and, as the last two checks show,
    // the SSL choice is stored all the same.
    EXPECT_TRUE(outcome.closedByScript);
    // Reset before the next ASSERT, which would leave the test on failure and keep the empty
    // folder in use for later tests.
    SetSSLLibraryFolder("");
    ASSERT_EQ(boxes.Count(), 1u);
    pwtest::RecordedBox box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "SSL DLLs Required");
    EXPECT_NE(box.text.find("libssl-3-x64.dll"), std::string::npos);
    EXPECT_NE(box.text.find("libcrypto-3-x64.dll"), std::string::npos);
    // The low four bits hold the set of buttons. The mask leaves out the icon and other flags, so
    // only the single OK button is checked.
    EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_EQ(GetRequiresSSL(), 1u);
    EXPECT_EQ(ServerXmlValue("tls.example", "RequiresSSL"), "1");
}

TEST_F(ServerPageTest, GetAServerTooltipsAndHelp)
{
    RunModal([] { return CreatePropertySheet(nullptr); },
             [&](HWND sheet) {
                 DialogDriver d(sheet);
                 // Opens a web page through the shell, which the test records instead of starting
                 // a browser; the target is checked after the sheet has closed.
                 d.Click(IDC_SERVER_GETSERVER);
                 struct Tip {
                     int id;
                     const char* text;
                 };
                 const Tip tips[] = {{IDC_SERVER_ADDRESS, "Internet address of your news server"},
                                     {IDC_SERVER_REJECTDELAY, "Seconds to wait after the server rejects a new connection."},
                                     {IDC_SERVER_REQUIRESSL, "Server requires an SSL connection."},
                                     {IDC_SERVER_DELETE, ""}};
                 for (const Tip& t : tips) {
                     // Asks for the texts the way a tooltip control does, so no mouse has to hover
                     // over anything. With TTF_IDISHWND, idFrom holds the control's window handle
                     // and not its number, and the page has to find the text from that.
                     NMTTDISPINFOA info = {};
                     info.hdr.hwndFrom = nullptr;
                     info.hdr.idFrom = reinterpret_cast<UINT_PTR>(d.Item(t.id));
                     info.hdr.code = TTN_GETDISPINFOA;
                     info.uFlags = TTF_IDISHWND;
                     SendMessageA(d.Page(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
                     // The structure starts out zeroed, so the page must have set the pointer
                     // itself. That also goes for Delete, which has no tip and gets an empty text
                     // rather than a null pointer.
                     ASSERT_NE(info.lpszText, nullptr);
                     EXPECT_STREQ(info.lpszText, t.text) << t.id;
                 }
                 d.Cancel();
             });
    EXPECT_EQ(shell.Targets(), (std::vector<std::string>{"https://www.pellwick.example/usenetlinks.php"}));
}

} // namespace
