// The Update page (the update check's option bits both ways, greying, the mailing-list
// links, the proxy values left alone) and the Logging page (the ten flags and the live
// log switches).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/res/UpdateLoggingIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "dialogs/settings/UpdateLoggingPages.h"
#include "dialogs/update/UpdateCheck.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

// Checks both pages by presetting values, opening the sheet on one page, clicking and then reading
// back the key, the getters and the live log switches. For the Update page a test writes
// nUPOptions to the key and calls UPLoadSettings before the sheet opens, since the page shows the
// loaded value. For the Logging page the options are set through their setters, and OK or Apply
// also moves the g_ switches. Those switches are globals that outlive a test, so the fixture
// resets them before and after each one.
const int kUpdateTab = 10;
const int kLoggingTab = 13;

class UpdateLoggingPagesTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
        ResetSwitches();
    }
    // Mirrors SetUp in reverse, so no switch turned on by a test is still on when the base fixture
    // is taken down or the next test starts.
    void TearDown() override
    {
        ResetSwitches();
        pwtest::DialogTest::TearDown();
    }
    // Puts each log switch these tests touch at a known start value. All are off except
    // g_UserLogOn, which starts true, and the two connection switches, which start at -1.
    static void ResetSwitches()
    {
        g_LogOn = g_DLogOn = 0;
        g_DecLogOn = g_ILogOn = 0;
        g_UserLogOn = true;
        g_EngineLogOn = g_EngineDLogOn = g_CacheFileLogOn = g_CacheIndexLogOn = g_SearchSessionLogOn = 0;
        g_DownloaderLogOn = g_DownloadQueueLogOn = g_SlotLogOn = 0;
        // The value -1 is neither on nor off, so a 0 or 1 found later proves that the switch was
        // set after the reset.
        g_ConnectionLogOn = g_ConnectionDetailLogOn = -1;
    }
};

// The whole radio group, so that a test can check that one button is on and the other three are
// off.
const int kRadios[] = {IDC_UP_NEVER, IDC_UP_MAJOR, IDC_UP_MINOR, IDC_UP_EVERY};

// One raw nUPOptions value and the controls it must produce. Bit 0x20 checks "nothing", 0x10 "no
// title" and 0x08 "no news"; the low three bits choose the radio button.
struct InitCase {
    uint32_t options;
    bool nothing, noNews, noTitle;
    int radio;
};

TEST_F(UpdateLoggingPagesTest, UpdatePageShowsTheBits)
{
    // The low bits need not be one of the four values the page stores. 0x0A is 0x08 + 0x02, and
    // 0x02 without 0x04 still shows "major"; 0x25 is 0x20 + 0x04 + 0x01 and shows "minor"; 0x01
    // alone shows "every".
    const InitCase cases[] = {
        {0x00, false, false, false, IDC_UP_EVERY}, {0x04, false, false, false, IDC_UP_MINOR},
        {0x06, false, false, false, IDC_UP_MAJOR}, {0x07, false, false, false, IDC_UP_NEVER},
        {0x1F, false, true, true, IDC_UP_NEVER},   {0x0A, false, true, false, IDC_UP_MAJOR},
        {0x25, true, false, false, IDC_UP_MINOR},  {0x01, false, false, false, IDC_UP_EVERY},
    };
    for (const InitCase& c : cases) {
        key.SetDword("nUPOptions", c.options);
        UPLoadSettings();
        OnSettingsPage(kUpdateTab, [&](DialogDriver& d) {
            EXPECT_EQ(d.Checked(IDC_UP_NOTHING), c.nothing) << c.options;
            EXPECT_EQ(d.Checked(IDC_UP_NONEWS), c.noNews) << c.options;
            EXPECT_EQ(d.Checked(IDC_UP_NOTITLE), c.noTitle) << c.options;
            for (int r : kRadios) EXPECT_EQ(d.Checked(r), r == c.radio) << c.options << " radio " << r;
            // "Nothing" greys the other options but does not clear them: with 0x25 the "minor"
            // button stays checked while disabled.
            for (int id : {IDC_UP_NONEWS, IDC_UP_NOTITLE, IDC_UP_NEVER, IDC_UP_MAJOR, IDC_UP_MINOR, IDC_UP_EVERY})
                EXPECT_EQ(d.Enabled(id), !c.nothing) << c.options << " control " << id;
            EXPECT_FALSE(d.ApplyEnabled());
            d.Cancel();
        });
    }
}

// The controls as the user leaves them and the value OK must store, for example 0x08 for "no news"
// plus 0x06 for "major" gives 0x0E.
struct ApplyCase {
    bool nothing, noNews, noTitle;
    int radio;
    uint32_t stored;
};

TEST_F(UpdateLoggingPagesTest, UpdatePageStoresTheBitsAndLeavesTheProxyAlone)
{
    // These values belong to the same update check but are not edited in this test, so they are
    // preset to notice an OK that resets them.
    key.SetDword("nUPProxyOption", 1);
    key.SetDword("nUPProxyPort", 3128);
    key.SetString("UPProxyAddress", "proxy.example.test");
    const ApplyCase cases[] = {
        {false, false, false, IDC_UP_EVERY, 0x00}, {false, true, true, IDC_UP_EVERY, 0x18},
        {false, false, true, IDC_UP_MINOR, 0x14},  {false, true, false, IDC_UP_MAJOR, 0x0E},
        {false, false, false, IDC_UP_NEVER, 0x07}, {true, false, false, IDC_UP_MINOR, 0x24},
    };
    bool first = true;
    for (const ApplyCase& c : cases) {
        // Starting with both boxes checked and "never" chosen makes each case clear something: a
        // bit that the page failed to remove would show up in the stored value.
        key.SetDword("nUPOptions", 0x1F);
        UPLoadSettings();
        OnSettingsPage(kUpdateTab, [&](DialogDriver& d) {
            d.SetCheck(IDC_UP_NONEWS, c.noNews);
            d.SetCheck(IDC_UP_NOTITLE, c.noTitle);
            d.Click(c.radio);
            // Clicked last because it greys the other controls. One click is enough to check it,
            // as 0x1F lacks 0x20. The radio choice is stored beneath it, so "nothing" with "minor"
            // gives 0x24.
            if (c.nothing) d.Click(IDC_UP_NOTHING);
            EXPECT_TRUE(d.ApplyEnabled());
            if (first) d.Screenshot("settings_update_page");
            first = false;
            d.OK();
        });
        EXPECT_EQ(key.GetDword("nUPOptions"), c.stored);
        // The running program must use the new options at once, not only after the next load from
        // the key.
        EXPECT_EQ(UPGetOptions(), c.stored);
        EXPECT_EQ(key.GetDword("nUPProxyOption"), 1u);
        EXPECT_EQ(key.GetDword("nUPProxyPort"), 3128u);
        EXPECT_EQ(key.GetString("UPProxyAddress"), "proxy.example.test");
    }
}

TEST_F(UpdateLoggingPagesTest, AnUpdateOptionsSaveThatFailsIsReported)
{
    key.SetDword("nUPOptions", 4);
    UPLoadSettings();
    // A key name longer than the registry takes: the update check's values cannot be written.
    const char* previous = gConfigKeyPath;
    std::string unwritable = key.Path() + "\\" + std::string(300, 'k');
    // The global only points into the local string, so that string must live until the old path is
    // put back.
    gConfigKeyPath = unwritable.c_str();
    OnSettingsPage(kUpdateTab, [&](DialogDriver& d) {
        d.Click(IDC_UP_MAJOR);
        d.OK();
    });
    // Restored before the ASSERT below, which may leave the test early; otherwise the global would
    // be left pointing into a destroyed string.
    gConfigKeyPath = previous;
    // Stops here if no box was shown, since the next lines read the first entry.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Pellwick Settings");
    EXPECT_NE(boxes.Boxes()[0].text.find("could not be saved"), std::string::npos) << boxes.Boxes()[0].text;

    // Written: no box.
    OnSettingsPage(kUpdateTab, [&](DialogDriver& d) {
        EXPECT_TRUE(d.Checked(IDC_UP_MAJOR));   // in effect for this run all the same
        d.Click(IDC_UP_EVERY);
        d.OK();
    });
    // Boxes are counted over the whole test, so a count of 1 means that the second, successful
    // save added none.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(key.GetDword("nUPOptions"), 0u);
}

TEST_F(UpdateLoggingPagesTest, NothingGreysTheOtherOptionsAndLinksOpenMail)
{
    key.SetDword("nUPOptions", 4);
    // Only the subscribe address is preset, which is why its target is compared in full and the
    // unsubscribe target only by its prefix.
    key.SetString("NewsListSubscribe", "join@lists.pellwick.test");
    UPLoadSettings();
    OnSettingsPage(kUpdateTab, [&](DialogDriver& d) {
        d.Click(IDC_UP_NOTHING);
        EXPECT_TRUE(d.ApplyEnabled());
        for (int id : {IDC_UP_NONEWS, IDC_UP_NOTITLE, IDC_UP_NEVER, IDC_UP_MAJOR, IDC_UP_MINOR, IDC_UP_EVERY})
            EXPECT_FALSE(d.Enabled(id)) << id;
        // The mailing-list links are not options of the update check, so they stay usable while
        // the rest is greyed.
        EXPECT_TRUE(d.Enabled(IDC_UP_SUBSCRIBE));
        d.Screenshot("settings_update_page_nothing");
        // The second click undoes the first, and the other options must become available again
        // without reopening the page.
        d.Click(IDC_UP_NOTHING);
        for (int id : {IDC_UP_NONEWS, IDC_UP_NOTITLE, IDC_UP_NEVER, IDC_UP_MAJOR, IDC_UP_MINOR, IDC_UP_EVERY})
            EXPECT_TRUE(d.Enabled(id)) << id;
        d.Click(IDC_UP_SUBSCRIBE);
        d.Click(IDC_UP_UNSUBSCRIBE);
        d.Cancel();
    });
    std::vector<std::string> targets = shell.Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "mailto:join@lists.pellwick.test");
    EXPECT_EQ(targets[1].rfind("mailto:", 0), 0u);
    // The clicks are cancelled, so the preset 4 remains.
    EXPECT_EQ(key.GetDword("nUPOptions"), 4u);
}

// Ties a check box to the getter and setter of its option and to the name under which the option
// is stored, so one loop can test them all.
struct LogFlag {
    int id;
    uint32_t (*get)();
    void (*set)(uint32_t);
    const char* reg;
};

// The position in the table matters to LoggingFlagsRoundTrip, which presets neighbouring rows to
// opposite states by index.
const LogFlag kLogFlags[] = {
    {IDC_LOG_WINDOWS, GetLogWindowOption, SetLogWindowOption, "LogWindowOption"},
    {IDC_LOG_BYTES, GetByteLogOption, SetByteLogOption, "ByteLogOption"},
    {IDC_LOG_MAIN, GetLogOption, SetLogOption, "LogOption"},
    {IDC_LOG_DECODE, GetDecLogOption, SetDecLogOption, "DecLogOption"},
    {IDC_LOG_STARTUP, GetDLogOption, SetDLogOption, "DLogOption"},
    {IDC_LOG_INTERNET, GetILogOption, SetILogOption, "ILogOption"},
    {IDC_LOG_SUBJECTS, GetSubLogOption, SetSubLogOption, "SubLogOption"},
    {IDC_LOG_SUBJECTS_AFTER, GetSub2LogOption, SetSub2LogOption, "Sub2LogOption"},
    {IDC_LOG_SEARCH, GetLogSearch, SetLogSearch, "LogSearch"},
    {IDC_LOG_SOURCE, GetSourceLogOption, SetSourceLogOption, "SourceLogOption"},
};

TEST_F(UpdateLoggingPagesTest, LoggingFlagsRoundTrip)
{
    // The second pass swaps the starting states, so each flag is tested going from off to on and
    // from on to off.
    for (int pattern = 0; pattern < 2; ++pattern) {
        // The 5 shows that any value but zero counts as checked. In pass 0 row 1 starts at 5 and
        // is unchecked to 0, while row 0 starts at 0 and is checked to 1.
        for (size_t i = 0; i < 10; ++i) kLogFlags[i].set((i + pattern) % 2 ? 5 : 0);
        OnSettingsPage(kLoggingTab, [&](DialogDriver& d) {
            for (const LogFlag& f : kLogFlags) EXPECT_EQ(d.Checked(f.id), f.get() != 0) << f.reg;
            // "Enable Log Windows" alone does not mark the page changed.
            d.Click(IDC_LOG_WINDOWS);
            EXPECT_FALSE(d.ApplyEnabled());
            // Puts the box back, so that the loop below flips it once like the others.
            d.Click(IDC_LOG_WINDOWS);
            for (const LogFlag& f : kLogFlags) d.Click(f.id);
            EXPECT_TRUE(d.ApplyEnabled());
            if (pattern == 0) d.Screenshot("settings_logging_page");
            d.OK();
        });
        for (size_t i = 0; i < 10; ++i) {
            uint32_t expected = (i + pattern) % 2 ? 0u : 1u;
            EXPECT_EQ(kLogFlags[i].get(), expected) << kLogFlags[i].reg;
            // The getter has been checked for each flag; the stored value is compared only where
            // one exists.
            if (key.Has(kLogFlags[i].reg)) {
                EXPECT_EQ(key.GetDword(kLogFlags[i].reg), expected) << kLogFlags[i].reg;
            }
        }
        // The live switch has to follow the box after OK: on in pass 0, where row 0 ends at 1, and
        // off in pass 1.
        EXPECT_EQ(g_UserLogOn, GetLogWindowOption() != 0);
    }
}

TEST_F(UpdateLoggingPagesTest, InternetLogStartsConnectionDetailAtOnce)
{
    OnSettingsPage(kLoggingTab, [&](DialogDriver& d) {
        d.SetCheck(IDC_LOG_INTERNET, true);
        // Checked while the sheet is still open, to show that Apply alone starts the log.
        d.Apply();
        EXPECT_EQ(g_ILogOn, 1);
        EXPECT_EQ(g_ConnectionDetailLogOn, 1);
        // Unchecking never turns a switch off.
        d.SetCheck(IDC_LOG_INTERNET, false);
        d.OK();
    });
    EXPECT_EQ(g_ILogOn, 1);
    EXPECT_EQ(g_ConnectionDetailLogOn, 1);
    // The internet box must not turn on the main log. The connection switch reads 0 and not the -1
    // from the reset, so it was set to off rather than left untouched.
    EXPECT_EQ(g_LogOn, 0);
    EXPECT_EQ(g_ConnectionLogOn, 0);
}

TEST_F(UpdateLoggingPagesTest, MainLogBoxSwitchesTheModuleLines)
{
    // Set before the page opens: g_DLogOn starts at 0 and is expected to be 1 after OK, although
    // only the main box is changed.
    SetDLogOption(1);
    OnSettingsPage(kLoggingTab, [&](DialogDriver& d) {
        d.SetCheck(IDC_LOG_MAIN, true);
        d.OK();
    });
    EXPECT_EQ(g_LogOn, 1);
    EXPECT_EQ(g_DLogOn, 1);
    for (unsigned char flag : {g_DownloaderLogOn, g_DownloadQueueLogOn, g_SlotLogOn, g_SearchSessionLogOn,
                               g_EngineLogOn, g_CacheFileLogOn, g_CacheIndexLogOn, g_EngineDLogOn})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(g_ConnectionLogOn, 1);

    // Continues from the state of the first run, so the switches checked for 0 below were 1 until
    // this OK.
    OnSettingsPage(kLoggingTab, [&](DialogDriver& d) {
        d.SetCheck(IDC_LOG_MAIN, false);
        d.OK();
    });
    // "log" itself stays on until the next start; its module lines stop now.
    EXPECT_EQ(g_LogOn, 1);
    for (unsigned char flag : {g_DownloaderLogOn, g_DownloadQueueLogOn, g_SlotLogOn, g_SearchSessionLogOn})
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(g_ConnectionLogOn, 0);
}

} // namespace
