// The settings store: inheritance through parents, number conversion, copies, the
// change hook outside the lock, registry import, and two threads on shared stores.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "foundation/Paths.h"
#include "foundation/settings/Settings.h"

namespace {

// One row of the table: what child and parent hold under the same name, whether the parent may be
// asked, and what GetString has to return when its default is "dflt".
struct InheritCase {
    const char* childValue;    // null: the child lacks the name
    const char* parentValue;   // null: the parent lacks the name
    bool inherit;
    const char* expected;
};

class SettingsInherit : public ::testing::TestWithParam<InheritCase> {};

} // namespace

TEST_P(SettingsInherit, ReadsThroughTheParentOnlyForAnAbsentName)
{
    const InheritCase c = GetParam();
    // The parent is declared first, so the child is destroyed before it and never points at a dead
    // store.
    Settings parent, child;
    child.SetParent(&parent);
    if (c.parentValue) parent.Set("Name", c.parentValue);
    if (c.childValue) child.Set("Name", c.childValue);
    EXPECT_EQ(child.GetString("Name", "dflt", c.inherit), c.expected);
}

// An empty value counts as present for the search but not for the result. The child's "" stops the
// climb, so "fromParent" is not reached, and GetString then returns the default instead of the
// empty text. A parent's "" ends as the default in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsInherit,
    ::testing::Values(InheritCase{nullptr, "fromParent", true, "fromParent"},
                      InheritCase{nullptr, "fromParent", false, "dflt"},
                      InheritCase{"", "fromParent", true, "dflt"},
                      InheritCase{"", "fromParent", false, "dflt"},
                      InheritCase{"own", "fromParent", true, "own"},
                      InheritCase{nullptr, nullptr, true, "dflt"},
                      InheritCase{nullptr, "", true, "dflt"}));

TEST(Settings, InheritanceClimbsTheWholeChainAndNamesAreCaseSensitive)
{
    Settings top, middle, bottom;
    middle.SetParent(&top);
    bottom.SetParent(&middle);
    top.Set("Deep", "top");
    EXPECT_EQ(bottom.GetString("Deep", "d", true), "top");
    EXPECT_EQ(bottom.GetString("deep", "d", true), "d");
    // The nearest store that has the name wins, so this value now hides the one in top.
    middle.Set("Deep", "middle");
    EXPECT_EQ(bottom.GetString("Deep", "d", true), "middle");
    // A failed Find also empties the output, which the stale text makes visible.
    std::string v = "stale";
    EXPECT_FALSE(bottom.Find("Deep", v));   // Find looks at the own map only
    EXPECT_EQ(v, "");
}

TEST(Settings, GetIntConvertsSignedDecimalAndSaturates)
{
    // Blanks and a sign may lead, and reading stops at the first character that is not a digit:
    // "12abc" gives 12. A text without a number gives 0, not the default 42. Values out of range
    // are clamped: 2147483648 is one above INT_MAX and becomes INT_MAX, while -2147483648 is
    // INT_MIN itself and fits.
    struct {
        const char* text;
        int expected;
    } cases[] = {
        {"12abc", 12},          {"abc", 0},
        {"4294967295", INT_MAX}, {"-4294967295", INT_MIN},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX}, {"99999999999999999999999", INT_MAX},
        {"  \t-7x", -7},         {"+5", 5},
        {"-", 0},                {"-1", -1},
    };
    Settings s;
    for (const auto& c : cases) {
        s.Set("N", c.text);
        EXPECT_EQ(s.GetInt("N", 42, false), c.expected) << c.text;
    }
    // The default serves a missing name only and comes back unchanged, even INT_MIN. Asking for
    // inheritance without a parent is allowed.
    EXPECT_EQ(s.GetInt("Missing", -5, true), -5);
    EXPECT_EQ(s.GetInt("Missing", INT_MIN, true), INT_MIN);
    s.SetInt("Stored", -123);
    EXPECT_EQ(s.GetString("Stored", "", false), "-123");
}

TEST(Settings, GetPathExpandsFolderMacros)
{
    Settings s;
    s.Set("Folder", "$(ExePath)Logs\\");
    EXPECT_EQ(s.GetPath("Folder", "", false), Paths::GetExePath() + "Logs\\");
    // Macros are expanded in the default as well as in a stored value.
    EXPECT_EQ(s.GetPath("Missing", "$(ExePath)x", false), Paths::GetExePath() + "x");
}

TEST(Settings, ACopyHasTheValuesAndParentButNoChildrenAndIsIndependent)
{
    Settings parent, source;
    source.SetParent(&parent);
    source.Set("A", "1");
    source.children.Add(new Settings);
    Settings copy(source);
    EXPECT_EQ(copy.GetParent(), &parent);
    EXPECT_EQ(copy.GetString("A", "", false), "1");
    EXPECT_EQ(copy.children.GetCount(), 0);
    // One write goes to a name both stores have and one to a new name. Neither may reach the
    // source: the parent pointer is shared, the values are not.
    copy.Set("A", "2");
    copy.Set("B", "3");
    EXPECT_EQ(source.GetString("A", "", false), "1");
    EXPECT_EQ(source.GetString("B", "none", false), "none");

    Settings assigned;
    // Assignment replaces the values instead of merging them, so a name that only the target had
    // must vanish.
    assigned.Set("Old", "x");
    assigned = source;
    EXPECT_EQ(assigned.GetString("Old", "gone", false), "gone");
    EXPECT_EQ(assigned.GetParent(), &parent);
    assigned = assigned;   // self-assignment changes nothing
    EXPECT_EQ(assigned.GetString("A", "", false), "1");

    source.Clear();
    EXPECT_EQ(source.children.GetCount(), 0);
    EXPECT_EQ(source.GetString("A", "gone", false), "gone");
}

namespace {
// Its hook reads the store from another thread: that works only while Set does not hold
// the lock any more.
class HookedSettings : public Settings {
public:
    // Set calls this once the value is stored. A second thread reads the same name while this one
    // waits up to 200 * 10 ms, about 2 seconds. If Set still held the lock, the reader would be
    // stuck and lockFree would stay false. Reading on this thread would prove nothing with a lock
    // that lets its owner in again.
    bool OnChange(const std::string& name, const std::string& value) override
    {
        lastName = name;
        lastValue = value;
        std::atomic<bool> done{false};
        std::string seen;
        std::thread reader([&] {
            // The text is written before the flag and is read by the hook only after the join, so
            // the two threads do not touch it at once.
            seen = GetString(name, "", false);
            done = true;
        });
        for (int i = 0; i < 200 && !done; ++i) Sleep(10);
        lockFree = done.load();
        // Joining while this thread still held the lock would wait forever, as the reader could
        // never get in.
        if (!done) gSettingsLock.Leave();   // let the reader finish (the test fails anyway)
        reader.join();
        if (!lockFree) gSettingsLock.Enter();
        seenByOtherThread = seen;
        return false;   // ignored
    }
    std::string lastName, lastValue, seenByOtherThread;
    bool lockFree = false;
};
} // namespace

TEST(Settings, TheChangeHookRunsAfterTheStoreOutsideTheLock)
{
    HookedSettings s;
    EXPECT_TRUE(s.Set("Key", "Value"));
    EXPECT_EQ(s.lastName, "Key");
    EXPECT_EQ(s.lastValue, "Value");
    EXPECT_TRUE(s.lockFree);
    EXPECT_EQ(s.seenByOtherThread, "Value");
    // SetInt reaches the same hook, which gets the number as text.
    s.SetInt("Num", 7);
    EXPECT_EQ(s.lastValue, "7");
    // Emptied first, so that a hook call made by Assign would show.
    s.lastName.clear();
    Settings other;
    other.Set("X", "1");
    s.Assign(other);   // no hook
    EXPECT_EQ(s.lastName, "");
}

namespace {
// A key of its own under HKCU of the test prefix, removed afterwards.
class RegistryKeyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char path[128];
        // The process id keeps test programs that run at the same time out of each other's keys.
        snprintf(path, sizeof(path), "Software\\PellwickTest\\Settings-%lu",
                 (unsigned long)GetCurrentProcessId());
        m_path = path;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Closed first, because Windows keeps a deleted key around until its last handle is
        // closed.
        RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    }
    // Data and size are stored just as given, which lets a test write texts with no closing zero
    // or with one in the middle. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    void SetRaw(const std::string& name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExA(m_key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetText(const std::string& name, const std::string& text)
    {
        // The extra byte is the closing zero, which belongs to the stored data of a REG_SZ value.
        SetRaw(name, REG_SZ, text.c_str(), (DWORD)text.size() + 1);
    }
    void SetDword(const std::string& name, DWORD v) { SetRaw(name, REG_DWORD, &v, sizeof(v)); }
    std::string m_path;
    HKEY m_key = nullptr;
};
} // namespace

TEST_F(RegistryKeyFixture, ImportTakesTextsAndNumbersAndSkipsTheRest)
{
    SetDword("AllBits", 0xFFFFFFFFu);
    SetDword("Small", 17);
    SetText("Text", "hello");
    SetText("EmptyText", "");
    // Three bytes without a closing zero: the import has to end the text by the data size.
    SetRaw("NoNul", REG_SZ, "abc", 3);
    // The six bytes are "ab", a zero, "cd" and the literal's own zero. The text ends at the first
    // zero, so "ab" is expected.
    SetRaw("TwoParts", REG_SZ, "ab\0cd", 6);
    SetRaw("Binary", REG_BINARY, "\x01\x02", 2);
    SetRaw("Expand", REG_EXPAND_SZ, "%TEMP%", 7);
    SetRaw("Multi", REG_MULTI_SZ, "a\0b\0", 5);
    // The registry accepts a name of 300 characters, but the import passes over it.
    SetText(std::string(300, 'L'), "too long a name");

    Settings s;
    s.Set("Stale", "x");
    ASSERT_TRUE(s.ImportRegistryKey(HKEY_CURRENT_USER, m_path.c_str()));
    std::string v;
    EXPECT_TRUE(s.Find("AllBits", v));
    // The DWORD is taken as a signed 32-bit number, so 0xFFFFFFFF is stored as the text "-1".
    EXPECT_EQ(v, "-1");
    EXPECT_EQ(s.GetInt("AllBits", 0, false), -1);
    EXPECT_EQ(s.GetInt("Small", 0, false), 17);
    EXPECT_EQ(s.GetString("Text", "", false), "hello");
    EXPECT_TRUE(s.Find("EmptyText", v));
    EXPECT_EQ(v, "");
    EXPECT_EQ(s.GetString("NoNul", "", false), "abc");
    EXPECT_EQ(s.GetString("TwoParts", "", false), "ab");
    EXPECT_FALSE(s.Find("Binary", v));
    EXPECT_FALSE(s.Find("Expand", v));
    EXPECT_FALSE(s.Find("Multi", v));
    EXPECT_FALSE(s.Find(std::string(300, 'L'), v));
    EXPECT_FALSE(s.Find("Stale", v));
    // Of the ten values written, the two numbers and four REG_SZ texts remain. The three other
    // types and the long name are left out.
    EXPECT_EQ(s.values.size(), 6u);

    // A second import drops what was deleted from the key meanwhile.
    ASSERT_EQ(RegDeleteValueA(m_key, "Text"), ERROR_SUCCESS);
    ASSERT_TRUE(s.ImportRegistryKey(HKEY_CURRENT_USER, m_path.c_str()));
    EXPECT_FALSE(s.Find("Text", v));
    EXPECT_TRUE(s.Find("Small", v));
}

TEST_F(RegistryKeyFixture, ImportOfAMissingKeyFailsAndLeavesTheStoreEmpty)
{
    Settings s;
    // A failed import still changes the store: this value has to be gone afterwards, so old
    // settings do not pass for freshly read ones.
    s.Set("Old", "1");
    EXPECT_FALSE(s.ImportRegistryKey(HKEY_CURRENT_USER, (m_path + "\\Missing").c_str()));
    EXPECT_TRUE(s.values.empty());
}

// The worker reads through a store that inherits from a program-wide one while the GUI
// thread re-imports that one from the registry, writes it and swaps parents.
TEST_F(RegistryKeyFixture, TwoThreadsReadAndRewriteSharedStores)
{
    SetText("Shared", "registry");
    SetDword("Number", 1234);
    Settings programWide, other, worker;
    other.Set("Shared", "other");
    other.Set("Number", "99");
    worker.SetParent(&programWide);
    // The first import is done before the reader starts, so neither name is ever absent while it
    // runs.
    programWide.ImportRegistryKey(HKEY_CURRENT_USER, m_path.c_str());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            // The import swaps the whole store at once: a reader never finds the values
            // missing, as it would between emptying the store and refilling it.
            std::string s = worker.GetString("Shared", "absent", true);
            // Just three texts can be in place: "registry" from the import, "written" from the
            // loop below and "other" from the second parent. The default "absent" would mean that
            // a reader saw the store half replaced. The numbers follow the same scheme, with -1 as
            // the default.
            if (s != "registry" && s != "written" && s != "other") ++bad;
            int n = worker.GetInt("Number", -1, true);
            if (n != 1234 && n != 5678 && n != 99) ++bad;
            // The copy is taken while the parent may be changing. Either parent is right,
            // depending on which side of the swap it falls, but nothing else is.
            Settings snapshot(worker);
            if (snapshot.GetParent() != &programWide && snapshot.GetParent() != &other) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 400; ++i) {
        programWide.ImportRegistryKey(HKEY_CURRENT_USER, m_path.c_str());
        programWide.Set("Shared", "written");
        programWide.SetInt("Number", 5678);
        // Passes 0, 3, 6 and so on point the worker at the other store, and those between point it
        // back, so the parent changes while the reader climbs through it.
        worker.SetParent((i % 3 == 0) ? &other : &programWide);
    }
    stop = true;
    // The reader uses the local stores and counters by reference, so it has to end before they are
    // checked and destroyed.
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // Without one finished pass of the reader, a count of zero bad reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    worker.SetParent(nullptr);
}
