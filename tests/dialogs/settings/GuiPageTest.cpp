// The GUI page inside the real sheet: its flags and font size, the splash value it has no
// box for, and the ".nzb" association its button writes for the current user.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/GuiPage.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

// Each test that opens the sheet passes this index, and the control ids used there belong to the
// GUI page, so it has to follow the page if the tabs are reordered.
const int kGuiTab = 8;

class GuiPageTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
    }
    // The deletes use fixed paths, not gFileClassesKeyPath, because a test may have pointed that
    // elsewhere. Their results are ignored: tests that register nothing leave no key to delete.
    void TearDown() override
    {
        // The association lives in the user's classes key: take it away again.
        for (const char* k : {"Software\\Classes\\.nzb", "Software\\Classes\\Pellwick.nzb"})
            RegDeleteTreeA(HKEY_CURRENT_USER, k);
        // Reset here and not in the test that changes it, so it also happens when a failed ASSERT
        // leaves the test body early.
        gFileClassesKeyPath = "Software\\Classes";
        pwtest::DialogTest::TearDown();
    }
};

// Ties a check box to its setting and registry value name. The accessors carry uint32_t and not
// bool, which lets the test store a value other than 0 and 1.
struct FlagRow {
    int id;
    uint32_t (*get)();
    void (*set)(uint32_t);
    const char* reg;
};
const FlagRow kFlags[] = {
    {IDC_GUI_TRAY, GetMinimizeToTray, SetMinimizeToTray, "MinimizeToTray"},
    {IDC_GUI_SOUND, GetSoundOption, SetSoundOption, "SoundOption"},
    {IDC_GUI_SINGLEROW, GetSettingsSingleRow, SetSettingsSingleRow, "SettingsSingleRow"},
    {IDC_GUI_EXPLORE, GetExploreFolders, SetExploreFolders, "ExploreFolders"},
    {IDC_GUI_SPEEDINK, GetSpeedInK, SetSpeedInK, "SpeedInK"},
    {IDC_GUI_SHOWPICTURES, GetShowPictures, SetShowPictures, "ShowPictures"},
    {IDC_GUI_SLEEPPICTURE, GetSleepPicture, SetSleepPicture, "SleepPicture"},
    {IDC_GUI_THROTTLE, GetGUIThrottle, SetGUIThrottle, "GUIThrottle"},
    {IDC_GUI_CONFIRMEXIT, GetConfirmExit, SetConfirmExit, "ConfirmExit"},
    {IDC_GUI_SLEEPMIN, GetSleepOnMinimize, SetSleepOnMinimize, "SleepOnMinimize"},
    {IDC_GUI_TIPS, GetShowTips, SetShowTips, "ShowTips"},
    {IDC_GUI_ACTIVETOP, GetActiveToTop, SetActiveToTop, "ActiveToTop"},
};

TEST_F(GuiPageTest, FlagsFontSizeAndSplashRoundTrip)
{
    // A flag that is on becomes 0 and one that is off becomes 5. The 5 checks that the page treats
    // a nonzero value as ticked, not just 1.
    for (const FlagRow& r : kFlags) r.set(r.get() ? 0 : 5);   // every one away from its default
    SetFontSize(16);
    SetNoSplash(1);
    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        for (const FlagRow& r : kFlags) EXPECT_EQ(d.Checked(r.id), r.get() != 0) << r.reg;
        EXPECT_EQ(d.ComboItems(IDC_GUI_FONTSIZE), (std::vector<std::string>{"10", "12", "14", "16", "18", "20"}));
        EXPECT_EQ(d.Text(IDC_GUI_FONTSIZE), "16");
        d.Click(IDC_GUI_TRAY);
        d.Cancel();
    });
    // Holds only if neither SetMinimizeToTray above nor the cancelled click reached the registry.
    EXPECT_FALSE(key.Has("MinimizeToTray"));
    EXPECT_EQ(GetNoSplash(), 1u);

    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        // Inverts each box: a flag at 5 shows ticked and ends as 0, a flag at 0 ends as 1.
        for (const FlagRow& r : kFlags) d.Click(r.id);
        ASSERT_TRUE(d.ChooseComboItem(IDC_GUI_FONTSIZE, "20"));
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_gui_page");
        d.OK();
    });
    // Compares the registry with the setting in memory, so OK has to update both alike.
    for (const FlagRow& r : kFlags) EXPECT_EQ(key.GetDword(r.reg), r.get() ? 1u : 0u) << r.reg;
    for (const FlagRow& r : kFlags) EXPECT_LE(r.get(), 1u) << r.reg;
    EXPECT_EQ(key.GetDword("FontSize"), 20u);
    // The page has no box for the splash screen: Apply stores 0.
    EXPECT_EQ(key.GetDword("NoSplash"), 0u);
}

TEST_F(GuiPageTest, FontSizeNotInTheListIsKept)
{
    // 11 is not among the sizes 10 to 20 in the list, so the combo has no text to show. OK must
    // then leave the size alone instead of storing an empty choice.
    SetFontSize(11);
    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_GUI_FONTSIZE), "");
        d.OK();
    });
    EXPECT_EQ(key.GetDword("FontSize"), 11u);
}

TEST_F(GuiPageTest, HandlerButtonRegistersForTheUserAndSurvivesCancel)
{
    // The button acts at once and outside the sheet's Apply cycle: Apply stays disabled and Cancel
    // does not take the keys back.
    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        d.Click(IDC_GUI_NZBHANDLER);
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
    EXPECT_TRUE(boxes.Boxes().empty());
    // The file name follows the macro directly, so the macro's value has to end in a backslash.
    const std::string exe = ExpandPathMacros("$(ExePath)pellwk.exe");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\.nzb", 0, KEY_READ, &k), ERROR_SUCCESS);
    char value[512] = "";
    DWORD size = sizeof value;
    // A null value name reads the key's default value, which for an extension key names the class
    // that handles it.
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "Pellwick.nzb");
    RegCloseKey(k);
    // Windows shows these keys merged into HKEY_CLASSES_ROOT, where the shell looks; the
    // Wine the tests run on does not merge them, so the keys are read where they are written.
    char command[1024] = "";
    LONG commandSize = sizeof command;
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Classes\\Pellwick.nzb\\shell\\Open\\command", command,
                             &commandSize),
              ERROR_SUCCESS);
    // Both parts are quoted so that spaces in the program's folder or in the opened file's name do
    // not split the command.
    EXPECT_EQ(std::string(command), "\"" + exe + "\" \"%1\"");
    // The previous call overwrote the size with the length it returned, so the full buffer size is
    // set again.
    commandSize = sizeof command;
    // The default value of "shell" names the verb a double click runs; it has to match the "Open"
    // subkey read above.
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Classes\\Pellwick.nzb\\shell", command, &commandSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(command, "Open");
}

TEST_F(GuiPageTest, RefusedRegistrationShowsTheMessage)
{
    // A registry key name holds at most 255 characters, so creating this one fails. The string is
    // static because the global keeps a bare pointer into it until TearDown.
    static const std::string tooLong = "Software\\" + std::string(300, 'x');   // no such key name can exist
    gFileClassesKeyPath = tooLong.c_str();
    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        d.Click(IDC_GUI_NZBHANDLER);
        d.Cancel();
    });
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Set Pellwick as NZB Handler");
}

TEST(GuiPageProgramPath, OnlyAnAbsolutePathWithoutQuoteOrPercentIsRegistered)
{
    struct Case {
        const char* path;
        bool safe;
    };
    // Relative, drive-relative and rooted paths depend on the current folder or drive. A quote
    // would end the quoted program name early: the sixth path, once wrapped in quotes, would run
    // C:\a. A percent sign could be expanded as a variable.
    const Case cases[] = {
        {"C:\\Program Files\\Pellwick\\pellwk.exe", true},
        {"\\\\server\\share\\pellwk.exe", true},
        {"Pellwick\\pellwk.exe", false},
        {"\\Pellwick\\pellwk.exe", false},
        {"C:pellwk.exe", false},
        {"C:\\a\" \"evil.exe\\pellwk.exe", false},
        {"C:\\%TEMP%\\pellwk.exe", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeProgramPath(c.path), c.safe) << c.path;
}

TEST_F(GuiPageTest, AnUnsafeProgramFolderRegistersNothing)
{
    const std::string saved = gExePathOverride;
    gExePathOverride = "relative\\folder\\";
    OnSettingsPage(kGuiTab, [&](DialogDriver& d) {
        d.Click(IDC_GUI_NZBHANDLER);
        d.Cancel();
    });
    // Restored before the ASSERT below, which would otherwise return on failure and leave the
    // override to later tests.
    gExePathOverride = saved;
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Set Pellwick as NZB Handler");
    // The refusal has to come before the first write, so not even one of the two keys appears.
    // This relies on TearDown having removed them after earlier tests.
    EXPECT_FALSE(Registry::KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\.nzb"));
    EXPECT_FALSE(Registry::KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\Pellwick.nzb"));
}

} // namespace
