// XmlXchg both ways: real dialog controls (under the test display) and registry values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/settings/PasswordStore.h"
#include "foundation/settings/Scramble.h"
#include "foundation/settings/XmlXchg.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlParser.h"

#include <windows.h>

namespace {

enum { IdEdit = 101, IdPassword = 102, IdCheck = 103, IdCombo = 104 };

// A plain window with real child controls stands in for a dialog. That is enough because
// GetDlgItem finds children by id under any parent window, not only under a dialog.
class XmlXchgDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dialog = CreateWindowExA(0, "STATIC", "XmlXchg", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 420, 220,
                                   nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, m_dialog);
        Child("EDIT", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 300, 24, IdEdit);
        Child("EDIT", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER, 10, 40, 300, 24, IdPassword);
        // Three states are needed, since a two-state box cannot hold the indeterminate state that
        // is stored as 2.
        Child("BUTTON", BS_AUTO3STATE, 10, 70, 300, 24, IdCheck);
        Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 100, 300, 200, IdCombo);
    }
    void TearDown() override
    {
        // Destroying the parent also destroys its child controls, so they are not kept or freed
        // one by one.
        if (m_dialog) DestroyWindow(m_dialog);
    }
    void Child(const char* cls, DWORD style, int x, int y, int w, int h, int id)
    {
        // For a child window the menu argument carries the control id, which is what GetDlgItem
        // looks for later.
        HWND c = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, m_dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, c) << cls;
    }
    std::string Text(int id)
    {
        // Room for 511 characters and the zero, so a longer text comes back cut. The 700-character
        // check relies on this.
        char buf[512] = {0};
        GetWindowTextA(GetDlgItem(m_dialog, id), buf, sizeof buf);
        return buf;
    }
    HWND m_dialog = nullptr;
};

TEST_F(XmlXchgDialog, EditTextAndPasswordBothWays)
{
    // The last constructor argument gives the direction: true fills the control from the node,
    // false stores the control in the node. Without a node a load shows the default, and a save
    // succeeds without storing anything.
    XmlXchg nullLoad(nullptr, m_dialog, true);
    EXPECT_TRUE(nullLoad.EditText("Host", IdEdit, "news.example", false));
    EXPECT_EQ("news.example", Text(IdEdit));
    XmlXchg nullSave(nullptr, m_dialog, false);
    EXPECT_TRUE(nullSave.EditText("Host", IdEdit, "", false));

    XmlDocument doc;
    XmlNode* server = doc.FindOrCreate("Settings/Servers/NNTP/Server", "", "", true);
    // Longer than a usual fixed buffer, so the save has to ask the control for its length to store
    // all 700 characters.
    const std::string longText(700, 'h');
    SetWindowTextA(GetDlgItem(m_dialog, IdEdit), longText.c_str());
    SetWindowTextA(GetDlgItem(m_dialog, IdPassword), "s3cret pass");
    XmlXchg save(server, m_dialog, false);
    EXPECT_TRUE(save.EditText("Host", IdEdit, "", false));
    EXPECT_TRUE(save.EditText("Password", IdPassword, "", true));
    EXPECT_EQ(longText, server->GetChildText("Host", ""));
    const std::string stored = server->GetChildText("Password", "");
    // The last argument of EditText marks a password, and its text must not appear readable in the
    // node.
    EXPECT_EQ(std::string::npos, stored.find("s3cret"));
    EXPECT_FALSE(stored.empty());

    // Both controls are emptied, so what they show after the load can only come from the node.
    SetWindowTextA(GetDlgItem(m_dialog, IdEdit), "");
    SetWindowTextA(GetDlgItem(m_dialog, IdPassword), "");
    XmlXchg load(server, m_dialog, true);
    EXPECT_TRUE(load.EditText("Host", IdEdit, "d", false));
    EXPECT_TRUE(load.EditText("Password", IdPassword, "", true));
    EXPECT_EQ(longText.substr(0, 511), Text(IdEdit));
    EXPECT_EQ("s3cret pass", Text(IdPassword));
    std::string whole;
    // The control does hold all 700 characters; the 511 above come from the test's own short
    // buffer.
    GetWindowString(GetDlgItem(m_dialog, IdEdit), whole);
    EXPECT_EQ(longText, whole);
    GetWindowStringAny(GetDlgItem(m_dialog, IdPassword), whole);
    EXPECT_EQ("s3cret pass", whole);

    // An older file's scrambled password still loads.
    char* scrambled = ScrambleString("old pass");
    // ScrambleString returns a malloc'ed string that the caller has to free, which is done only
    // after the node has been given the text.
    server->SetChildText("Password", scrambled);
    std::free(scrambled);
    EXPECT_TRUE(load.EditText("Password", IdPassword, "", true));
    EXPECT_EQ("old pass", Text(IdPassword));
    EXPECT_TRUE(load.EditText("Missing", IdEdit, "dflt", false));
    EXPECT_EQ("dflt", Text(IdEdit));
}

TEST_F(XmlXchgDialog, CheckBoxStates)
{
    HWND check = GetDlgItem(m_dialog, IdCheck);
    XmlDocument doc;
    XmlNode* node = doc.FindOrCreate("S", "", "", true);
    // Only 1 and 2 have a meaning. Other numbers and text without a number leave the box
    // unchecked.
    struct { const char* text; LRESULT state; } cases[] = {
        {"1", BST_CHECKED}, {"2", BST_INDETERMINATE}, {"3", BST_UNCHECKED}, {"-1", BST_UNCHECKED}, {"x", BST_UNCHECKED}};
    XmlXchg load(node, m_dialog, true);
    for (auto& c : cases) {
        node->SetChildText("Flag", c.text);
        // The box is first put into a state other than the expected one, so a load that does
        // nothing cannot pass.
        SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
        if (c.state == BST_CHECKED) SendMessageA(check, BM_SETCHECK, BST_UNCHECKED, 0);
        EXPECT_TRUE(load.CheckBox("Flag", IdCheck, "0"));
        EXPECT_EQ(c.state, SendMessageA(check, BM_GETCHECK, 0, 0)) << c.text;
    }
    SendMessageA(check, BM_SETCHECK, BST_INDETERMINATE, 0);
    XmlXchg save(node, m_dialog, false);
    EXPECT_TRUE(save.CheckBox("Other", IdCheck, "0"));
    EXPECT_EQ("2", node->GetChildText("Other", ""));
    XmlXchg nullLoad(nullptr, m_dialog, true);
    // Without a node the default "1" is used. The box was indeterminate until now, so the change
    // can be seen.
    EXPECT_TRUE(nullLoad.CheckBox("Flag", IdCheck, "1"));
    EXPECT_EQ(BST_CHECKED, SendMessageA(check, BM_GETCHECK, 0, 0));
}

TEST_F(XmlXchgDialog, ComboListsKeyTexts)
{
    HWND combo = GetDlgItem(m_dialog, IdCombo);
    // An entry from before that the fill has to remove; otherwise the count would be 3.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    XmlDocument doc;
    XmlParser parser;
    // Three servers but two entries: the middle one has no Name and is skipped, as is the comment
    // node.
    ASSERT_TRUE(parser.Parse(&doc, "<Settings><Servers><NNTP>"
                                   "<Server><Name>alpha</Name></Server><!-- c --><Server><Host>x</Host></Server>"
                                   "<Server><Name>beta</Name></Server></NNTP></Servers></Settings>"));
    XmlNode* nntp = doc.FindOrCreate("Settings/Servers/NNTP", "", "", false);
    XmlXchg x(nntp, m_dialog, true);
    // An empty path means the children of the node itself are listed.
    ASSERT_TRUE(x.ComboList("", "Name", IdCombo));
    ASSERT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
    std::string item;
    GetComboItemText(combo, 0, item);
    EXPECT_EQ("alpha", item);
    GetComboItemText(combo, 1, item);
    EXPECT_EQ("beta", item);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    UpdateWindow(m_dialog);

    XmlXchg fromDoc(&doc, m_dialog, false);
    // A path that does not exist gives false, but the list is cleared first, so no old names can
    // be chosen.
    EXPECT_FALSE(fromDoc.ComboList("Settings/Missing", "Name", IdCombo));
    EXPECT_EQ(0, SendMessageA(combo, CB_GETCOUNT, 0, 0)); // emptied even so
    XmlXchg none(nullptr, m_dialog, true);
    EXPECT_FALSE(none.ComboList("", "Name", IdCombo));
}

// Each test gets a registry key under the current user that is made before it and deleted after
// it.
class XmlXchgRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &m_key, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }
    static constexpr const char* kKey = "Software\\PellwickTests\\XmlXchg";
    HKEY m_key = nullptr;
};

TEST_F(XmlXchgRegistry, ValuesByType)
{
    // A DWORD is written as a signed number, so 0xFFFFFFFF becomes "-1" while 56 stays "56".
    DWORD fiftySix = 56, minusOne = 0xFFFFFFFFu;
    RegSetValueExA(m_key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fiftySix), sizeof fiftySix);
    RegSetValueExA(m_key, "Neg", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minusOne), sizeof minusOne);
    // Long enough to show that a string value is not cut to a small fixed buffer.
    const std::string longText(3000, 'L');
    RegSetValueExA(m_key, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                   static_cast<DWORD>(longText.size() + 1));
    // "news.example" has 12 characters, and the terminating zero makes 13.
    RegSetValueExA(m_key, "Host", 0, REG_SZ, reinterpret_cast<const BYTE*>("news.example"), 13);
    const BYTE blob[3] = {1, 2, 3};
    RegSetValueExA(m_key, "Blob", 0, REG_BINARY, blob, sizeof blob);

    XmlDocument doc;
    XmlNode* server = doc.FindOrCreate("Server", "", "", true);
    // Given a registry key instead of a window, the same class copies values into the node.
    XmlXchg x(server, m_key, false);
    EXPECT_TRUE(x.RegValue("Port", "Port", "119"));
    EXPECT_TRUE(x.RegValue("Neg", "Neg", "0"));
    EXPECT_TRUE(x.RegValue("Long", "Long", ""));
    EXPECT_TRUE(x.RegValue("Host", "Host", ""));
    // A binary value has no text form here, so the default is stored, just as for a value that
    // does not exist.
    EXPECT_TRUE(x.RegValue("Blob", "Blob", "dflt"));
    EXPECT_TRUE(x.RegValue("Missing", "NoSuchValue", "d2"));
    EXPECT_EQ("56", server->GetChildText("Port", ""));
    EXPECT_EQ("-1", server->GetChildText("Neg", ""));
    EXPECT_EQ(longText, server->GetChildText("Long", ""));
    EXPECT_EQ("news.example", server->GetChildText("Host", ""));
    EXPECT_EQ("dflt", server->GetChildText("Blob", ""));
    EXPECT_EQ("d2", server->GetChildText("Missing", ""));

    XmlXchg loading(server, m_key, true);
    // Values only go from the registry to the XML. In the load direction the call refuses and does
    // not even create the child element.
    EXPECT_FALSE(loading.RegValue("Other", "Port", "1"));
    EXPECT_EQ(nullptr, server->FindOrCreate("Other", "", "", false));
    XmlXchg none(nullptr, m_key, false);
    EXPECT_FALSE(none.RegValue("Port", "Port", "1"));
}

} // namespace
