// The combo-box history: order, limit, case, the stored value's splitting and joining,
// and a round trip through the registry and a real combo box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/gui/CComboBoxHistory.h"
#include "support/TestConfigKey.h"

using Entries = std::vector<std::string>;

// Add compares texts with case, so "A" does not replace "a", and it removes every equal entry
// before putting the text in front: adding "a" to a, a leaves one. An empty text is stored like
// any other. The limit of 100 is far above these sizes, so nothing is cut here.
TEST(ComboBoxHistory, AddMovesToTheFront)
{
    struct {
        Entries before;
        const char* text;
        Entries after;
    } cases[] = {
        {{"a", "b", "c"}, "b", {"b", "a", "c"}},
        {{"a"}, "A", {"A", "a"}},
        {{}, "", {""}},
        {{"a", "a"}, "a", {"a"}},
    };
    for (auto& c : cases) {
        Entries e = c.before;
        ComboHistory::Add(e, c.text, 100);
        EXPECT_EQ(e, c.after) << c.text;
    }
}

TEST(ComboBoxHistory, The101stTextDropsTheOldest)
{
    CComboBoxHistory history;
    // The texts "0" to "100" are 101 different entries, so the last Add pushes out "0" and "1"
    // becomes the oldest.
    for (int i = 0; i < 101; ++i) history.Add(std::to_string(i).c_str());
    ASSERT_EQ(history.Entries().size(), 100u);
    EXPECT_EQ(history.Entries().front(), "100");
    EXPECT_EQ(history.Entries().back(), "1");
    history.SetMaxEntries(0);
    EXPECT_EQ(history.GetMaxEntries(), 100);
    history.SetMaxEntries(-4);
    EXPECT_EQ(history.GetMaxEntries(), 100);
}

TEST(ComboBoxHistory, SplitAndJoin)
{
    // An empty piece between two newlines is dropped, but a piece of blanks alone stays as an
    // empty entry. Leading blanks are cut, while trailing blanks and a carriage return are kept.
    struct {
        const char* text;
        Entries entries;
    } cases[] = {
        {"x\n\ny", {"x", "y"}},
        {"x\n  ", {"x", ""}},
        {"", {}},
        {"  a b \nc", {"a b ", "c"}},
        {"x\r\ny", {"x\r", "y"}},
    };
    for (auto& c : cases) {
        Entries e;
        EXPECT_TRUE(ComboHistory::Split(c.text, e));
        EXPECT_EQ(e, c.entries) << c.text;
    }
    // A null text returns false, unlike the empty string, which succeeds with no entries.
    Entries none;
    EXPECT_FALSE(ComboHistory::Split(nullptr, none));
    EXPECT_EQ(ComboHistory::Join({"a", "b", "c"}), "a\nb\nc");
    EXPECT_EQ(ComboHistory::Join({}), "");
}

TEST(ComboBoxHistory, RegistryRoundTripAndCombo)
{
    pwtest::TestConfigKey key;
    SetComboHistoryKey(HKEY_CURRENT_USER, key.Path().c_str());
    {
        CComboBoxHistory empty;
        // Load succeeds with no entries for a value this test has not written, and Save then
        // stores an empty string.
        ASSERT_TRUE(empty.Load("combosearch"));
        EXPECT_TRUE(empty.Entries().empty());
        ASSERT_TRUE(empty.Save());
        EXPECT_EQ(key.Type("combosearch"), static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(key.GetString("combosearch"), "");
    }
    key.SetString("combofilter", "x\n\ny");
    CComboBoxHistory history;
    ASSERT_TRUE(history.Load("combofilter"));
    EXPECT_EQ(history.Entries(), (Entries{"x", "y"}));

    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWN, 0, 0, 200, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(combo, nullptr);
    history.SetCombo(combo);
    history.FillCombo();
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char text[64] = {};
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "x");
    // The typed text is not in the list yet. AddFromCombo takes it from the edit part, and Save
    // writes under the name given to Load.
    SetWindowTextA(combo, "new words");
    ASSERT_TRUE(history.AddFromCombo());
    ASSERT_TRUE(history.Save());
    EXPECT_EQ(key.GetString("combofilter"), "new words\nx\ny");
    DestroyWindow(combo);

    // A key that cannot be opened fails the load and leaves the entries.
    SetComboHistoryKey(HKEY_CURRENT_USER, (key.Path() + "\\missing").c_str());
    EXPECT_FALSE(history.Load("combofilter"));
    EXPECT_EQ(history.Entries().size(), 3u);
    // The key setting outlives the history objects, so it is moved off the test key at the end.
    SetComboHistoryKey(HKEY_CURRENT_USER, "SOFTWARE\\Kestov\\Pellwick\\1.00");
}
