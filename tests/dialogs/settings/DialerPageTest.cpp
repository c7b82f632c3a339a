// The Dialer page inside the real sheet: the dial option's radio buttons and the controls
// they enable, the phone book (Wine's dial-up library has no entries; a stand-in library
// gives some), and what Apply stores.
#include <gtest/gtest.h>

#include <windows.h>
#include <ras.h>
#include <raserror.h>

#include <cstring>
#include <string>
#include <vector>

#include "connections/CRas.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/PasswordStore.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;
using pwtest::RunModal;

class DialerPageTest : public pwtest::DialogTest {
protected:
    void TearDown() override
    {
        g_Ras.UseFunctions(nullptr);
        pwtest::DialogTest::TearDown();
    }
    // Opens the sheet on the Dialer page and runs the script there.
    void OnDialerPage(const std::function<void(DialogDriver&)>& script)
    {
        // The first lambda opens the sheet and the second works on its window while it is modal,
        // so code after this call sees the state left once the sheet has closed.
        RunModal([] { return CreatePropertySheet(nullptr); },
                 [&](HWND sheet) {
                     DialogDriver d(sheet);
                     d.ShowPage(1);
                     // A failed ASSERT returns only from this lambda: the script is skipped, but
                     // the test body still goes on to its later checks.
                     ASSERT_NE(d.Item(IDC_DIAL_PERMANENT), nullptr);
                     script(d);
                 });
    }
};

// The labels are listed with their fields because they must turn grey together.
const int kDialControls[] = {IDC_DIAL_PHONEBOOK, IDC_DIAL_USERNAME, IDC_DIAL_PASSWORD,
                             IDC_DIAL_PHONEBOOK_LABEL, IDC_DIAL_USERNAME_LABEL, IDC_DIAL_PASSWORD_LABEL};

TEST_F(DialerPageTest, RadioButtonsFollowTheStoredOption)
{
    struct Case {
        uint32_t option;
        int checked;
        bool dialEnabled;
        uint32_t storedByOk;
    };
    // Option 7 shows that the button and the enabling are decided separately: the third button is
    // checked, yet the dial controls stay off as only 2 turns them on, and a plain OK turns the 7
    // into 2.
    const Case cases[] = {
        {0, IDC_DIAL_PERMANENT, false, 0},
        {1, IDC_DIAL_DONTDIAL, false, 1},
        {2, IDC_DIAL_USEENTRY, true, 2},
        {7, IDC_DIAL_USEENTRY, false, 2},  // unknown: the third button, dial controls off
    };
    for (const Case& c : cases) {
        SetDialOption(c.option);
        OnDialerPage([&](DialogDriver& d) {
            for (int id : {IDC_DIAL_PERMANENT, IDC_DIAL_DONTDIAL, IDC_DIAL_USEENTRY})
                EXPECT_EQ(d.Checked(id), id == c.checked) << c.option << " " << id;
            for (int id : kDialControls) EXPECT_EQ(d.Enabled(id), c.dialEnabled) << c.option << " " << id;
            // Filling the controls must not count as a change, even for 7, where the checked
            // button no longer matches the stored number.
            EXPECT_FALSE(d.ApplyEnabled());
            d.OK();
        });
        EXPECT_EQ(GetDialOption(), c.storedByOk) << c.option;
        // The setter changes only the value in memory, so a value found under key was written by
        // OK, although nothing on the page was touched.
        EXPECT_EQ(key.GetDword("DialOption"), c.storedByOk) << c.option;
    }
}

TEST_F(DialerPageTest, ClickingTheRadioButtonsEnablesTheDialControls)
{
    SetDialOption(0);
    OnDialerPage([&](DialogDriver& d) {
        d.Click(IDC_DIAL_USEENTRY);
        EXPECT_TRUE(d.ApplyEnabled());
        for (int id : kDialControls) EXPECT_TRUE(d.Enabled(id)) << id;
        d.Click(IDC_DIAL_DONTDIAL);
        for (int id : kDialControls) EXPECT_FALSE(d.Enabled(id)) << id;
        // The second click proves that the controls come back after being disabled, and gives the
        // screenshot their enabled look.
        d.Click(IDC_DIAL_USEENTRY);
        d.Screenshot("settings_dialer_page");
        d.Click(IDC_DIAL_PERMANENT);
        for (int id : kDialControls) EXPECT_FALSE(d.Enabled(id)) << id;
        d.Cancel();
    });
    EXPECT_EQ(GetDialOption(), 0u);
    EXPECT_FALSE(key.Has("DialOption"));
}

TEST_F(DialerPageTest, WinePhoneBookIsEmpty)
{
    // Without a loaded library an empty list would prove nothing about the phone book.
    ASSERT_TRUE(g_Ras.LoadDLL());
    SetDialPhoneBookEntry("Work line");
    OnDialerPage([](DialogDriver& d) { EXPECT_TRUE(d.ComboItems(IDC_DIAL_PHONEBOOK).empty()); });
    g_Ras.Unload();
}

// Follows the two-call protocol of RasEnumEntries: a buffer too small for both entries gets the
// needed size back and an error, so the caller can retry. With room for one entry, size becomes
// that of two, count is 0 and the buffer is left untouched.
DWORD WINAPI FakeEnumEntries(LPCSTR, LPCSTR, LPRASENTRYNAMEA entries, LPDWORD size, LPDWORD count)
{
    const char* names[] = {"Home", "Work line"};
    DWORD need = static_cast<DWORD>(sizeof(RASENTRYNAMEA) * 2);
    if (*size < need) {
        *size = need;
        *count = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (int i = 0; i < 2; ++i) {
        entries[i].dwSize = sizeof(RASENTRYNAMEA);
        std::strcpy(entries[i].szEntryName, names[i]);
    }
    *count = 2;
    return 0;
}

// Reports success with no entries, so the page sees an empty phone book and not a failed call.
DWORD WINAPI FakeNoEntries(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD count)
{
    *count = 0;
    return 0;
}

// A phone book that lists no entry (a stand-in one, and the system's, empty under Wine)
// shows no choice; OK keeps the stored entry, and a choice from a listing replaces it.
TEST_F(DialerPageTest, AStoredEntryThePhoneBookDoesNotListIsKept)
{
    RasFunctions none = {};
    none.EnumEntries = FakeNoEntries;
    // The cast gives both list elements one type; a bare nullptr beside &none would not compile.
    for (RasFunctions* functions : {&none, static_cast<RasFunctions*>(nullptr)}) {
        g_Ras.UseFunctions(functions);
        SetDialOption(2);
        SetDialPhoneBookEntry("Old line");
        OnDialerPage([&](DialogDriver& d) {
            EXPECT_EQ(d.Text(IDC_DIAL_PHONEBOOK), "");
            // Editing another field gives OK a real change to store, so the entry has to survive
            // an actual save.
            d.SetText(IDC_DIAL_USERNAME, "someone");
            d.OK();
        });
        EXPECT_STREQ(GetDialPhoneBookEntry(), "Old line") << (functions ? "stand-in" : "system");
        EXPECT_EQ(key.GetString("DialPhoneBookEntry"), "Old line");
        EXPECT_STREQ(GetDialUsername(), "someone");
    }
    // The option is still 2 from the last pass, so the dial controls are enabled and "Home" can be
    // chosen.
    RasFunctions listing = {};
    listing.EnumEntries = FakeEnumEntries;
    g_Ras.UseFunctions(&listing);
    OnDialerPage([&](DialogDriver& d) {
        ASSERT_TRUE(d.ChooseComboItem(IDC_DIAL_PHONEBOOK, "Home"));
        d.OK();
    });
    EXPECT_STREQ(GetDialPhoneBookEntry(), "Home");
}

TEST_F(DialerPageTest, StoredEntryIsChosenAndApplyStoresEverything)
{
    RasFunctions fake = {};
    fake.EnumEntries = FakeEnumEntries;
    g_Ras.UseFunctions(&fake);
    SetDialOption(2);
    SetDialPhoneBookEntry("Work line");
    SetDialUsername("dialer");
    SetDialPassword("dial-pw");
    SetHangUpDelay(5);
    OnDialerPage([&](DialogDriver& d) {
        EXPECT_EQ(d.ComboItems(IDC_DIAL_PHONEBOOK), (std::vector<std::string>{"Home", "Work line"}));
        EXPECT_EQ(d.Text(IDC_DIAL_PHONEBOOK), "Work line");
        EXPECT_EQ(d.Text(IDC_DIAL_USERNAME), "dialer");
        EXPECT_EQ(d.Text(IDC_DIAL_PASSWORD), "dial-pw");
        EXPECT_TRUE(d.Style(IDC_DIAL_PASSWORD) & ES_PASSWORD);
        EXPECT_EQ(d.Text(IDC_DIAL_HANGUPDELAY), "5");
        ASSERT_TRUE(d.ChooseComboItem(IDC_DIAL_PHONEBOOK, "Home"));
        // Checked before any other edit, so the choice in the list alone must have enabled Apply.
        EXPECT_TRUE(d.ApplyEnabled());
        d.SetText(IDC_DIAL_PASSWORD, "new-dial-pw");
        d.SetText(IDC_DIAL_HANGUPDELAY, "30");
        d.Click(IDC_DIAL_HANGUPONERROR);
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        // Closing with Cancel after Apply means that the values checked below were stored by Apply
        // and not by closing the sheet.
        d.Cancel();
    });
    EXPECT_STREQ(GetDialPhoneBookEntry(), "Home");
    EXPECT_EQ(key.GetString("DialPhoneBookEntry"), "Home");
    EXPECT_EQ(key.GetDword("HangUpDelay"), 30u);
    EXPECT_EQ(key.GetDword("HangUpOnError"), 1u);
    EXPECT_STREQ(GetDialPassword(), "new-dial-pw");
    // The password is kept in protected form under "Dialp", and no value named "DialPassword" may
    // appear beside it.
    EXPECT_TRUE(IsProtectedPassword(key.GetString("Dialp").c_str()));
    EXPECT_FALSE(key.Has("DialPassword"));
}

} // namespace
