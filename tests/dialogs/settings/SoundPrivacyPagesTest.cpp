// The Sound and Privacy pages inside the real sheet: the sound files stored as typed, and
// the deletion methods shown and stored by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/Config.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

// Opens the sheet on the Sound or the Privacy page through OnSettingsPage, works its controls and
// then checks what reached the getters and the stored key. Cancel, Apply and OK are told apart by
// what is stored after each. The configuration is renewed before each test, but runs within one
// test share it, so a later run starts from what an earlier one left.
const int kSoundTab = 9;
const int kPrivacyTab = 12;

class SoundPrivacyPagesTest : public pwtest::DialogTest {
protected:
    // The override replaces the base fixture's SetUp, so that one has to be called explicitly; it
    // comes before the configuration is renewed.
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
    }
};

// The order is that of the drop-down lists, not of the stored ids: "Random Data (2 passes)" stands
// fourth but is stored as 64, while "NATO Standard (7 passes)" stands seventh and is stored as 16.
const std::vector<std::string> kMethods = {
    "Recycle (0 passes)",      "Delete (0 passes)",        "Random Data (1 pass)", "Random Data (2 passes)",
    "DoD Quick (3 passes)",    "DoD Standard (7 passes)",  "NATO Standard (7 passes)", "Gutmann (35 passes)"};

TEST_F(SoundPrivacyPagesTest, SoundFilesStoredAsTyped)
{
    SetSoundOpen("C:\\Media\\open.wav");
    OnSettingsPage(kSoundTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SOUND_OPEN), "C:\\Media\\open.wav");
        EXPECT_EQ(d.Text(IDC_SOUND_CLOSE), "");
        d.SetText(IDC_SOUND_CLOSE, "C:\\no such folder\\close.wav");
        d.Cancel();
    });
    // Cancel must drop the typed path, so the value is not even created. NullToEmpty below lets an
    // unset path, whether null or empty, compare as "".
    EXPECT_FALSE(key.Has("SoundClose"));
    EXPECT_STREQ(NullToEmpty(GetSoundClose()), "");

    OnSettingsPage(kSoundTab, [&](DialogDriver& d) {
        // Emptying the field has to replace the path set earlier, and a path in a folder that does
        // not exist has to be kept without complaint.
        d.SetText(IDC_SOUND_OPEN, "");
        d.SetText(IDC_SOUND_CLOSE, "C:\\no such folder\\close.wav");
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_sound_page");
        d.OK();
    });
    EXPECT_EQ(key.GetString("SoundOpen"), "");
    EXPECT_EQ(key.GetString("SoundClose"), "C:\\no such folder\\close.wav");
}

TEST_F(SoundPrivacyPagesTest, PrivacyListsShowTheStoredMethods)
{
    struct Case {
        uint32_t attachments, parts;
        const char* shownAttachments;
        const char* shownParts;
    };
    // Ids are matched whole, not as a mix of bits: 3 selects neither method 1 nor method 2 but
    // leaves the list without a choice.
    const Case cases[] = {
        {1, 2, "Recycle (0 passes)", "Delete (0 passes)"},   // the defaults
        {4, 32, "Random Data (1 pass)", "Gutmann (35 passes)"},
        {128, 64, "DoD Standard (7 passes)", "Random Data (2 passes)"},
        {3, 0, "", ""},   // ids that name no method: nothing chosen
    };
    for (const Case& c : cases) {
        SetDelMethodAttachments(c.attachments);
        SetDelMethodParts(c.parts);
        OnSettingsPage(kPrivacyTab, [&](DialogDriver& d) {
            EXPECT_EQ(d.ComboItems(IDC_PRIVACY_ATTACHMENTS), kMethods);
            EXPECT_EQ(d.ComboItems(IDC_PRIVACY_PARTS), kMethods);
            EXPECT_EQ(d.Text(IDC_PRIVACY_ATTACHMENTS), c.shownAttachments) << c.attachments;
            EXPECT_EQ(d.Text(IDC_PRIVACY_PARTS), c.shownParts) << c.parts;
            // Filling the lists while the page loads must not count as a change by the user.
            EXPECT_FALSE(d.ApplyEnabled());
            d.OK();
        });
        // OK applies the page as shown: every stored id survives, named or not.
        EXPECT_EQ(key.GetDword("DelMethodAttachments"), c.attachments);
        EXPECT_EQ(key.GetDword("DelMethodParts"), c.parts);
    }
}

TEST_F(SoundPrivacyPagesTest, ChosenMethodsStoredByIdAndAnUnnamedOneKept)
{
    // Only the other list is changed below, so applying the page has to carry this id through
    // although its list shows no choice.
    SetDelMethodAttachments(3);   // names no method
    OnSettingsPage(kPrivacyTab, [&](DialogDriver& d) {
        ASSERT_TRUE(d.ChooseComboItem(IDC_PRIVACY_PARTS, "NATO Standard (7 passes)"));
        EXPECT_TRUE(d.ApplyEnabled());
        d.Screenshot("settings_privacy_page");
        // Apply stores at once, and the Cancel after it must not take that back: 16 is expected in
        // the key.
        d.Apply();
        d.Cancel();
    });
    EXPECT_EQ(GetDelMethodAttachments(), 3u);
    EXPECT_EQ(key.GetDword("DelMethodAttachments"), 3u);
    EXPECT_EQ(key.GetDword("DelMethodParts"), 16u);

    // A choice followed by Cancel leaves the 3 in place; the same choice followed by OK, in the
    // next run, replaces it with 32.
    OnSettingsPage(kPrivacyTab, [&](DialogDriver& d) {
        ASSERT_TRUE(d.ChooseComboItem(IDC_PRIVACY_ATTACHMENTS, "Gutmann (35 passes)"));
        d.Cancel();
    });
    EXPECT_EQ(key.GetDword("DelMethodAttachments"), 3u);

    OnSettingsPage(kPrivacyTab, [&](DialogDriver& d) {
        ASSERT_TRUE(d.ChooseComboItem(IDC_PRIVACY_ATTACHMENTS, "Gutmann (35 passes)"));
        d.OK();
    });
    EXPECT_EQ(key.GetDword("DelMethodAttachments"), 32u);
}

} // namespace
