// The Newsgroups and Files pages inside the real sheet: every setting's round trip, the
// radio mappings, the Files page's strict flags, "Watch" and the Browse buttons.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

// Positions in the sheet, counted from 0; they must follow its page order.
const int kNewsgroupsTab = 4;
const int kFilesTab = 6;

class NewsgroupsFilesPagesTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
    }
};

// The setters take unsigned values, while a day count may be negative: -2 is stored as 0xFFFFFFFE
// and the page has to show it as "-2" again.
uint32_t Neg(int v) { return static_cast<uint32_t>(v); }

TEST_F(NewsgroupsFilesPagesTest, NewsgroupsRadioMapping)
{
    // One round: the type stored beforehand, the button that must be checked, the button to click
    // (0 for none) and the type stored after OK. The row with type 5 clicks nothing: an unknown
    // type shows as "all", and OK then replaces it with 0.
    struct Case {
        uint32_t type;
        int shown;
        int click;
        uint32_t stored;
    };
    const Case cases[] = {
        {0, IDC_NG_MASK_ALL, IDC_NG_MASK_MATCH, 1},
        {1, IDC_NG_MASK_MATCH, IDC_NG_MASK_WILDMAT, 2},
        {2, IDC_NG_MASK_WILDMAT, IDC_NG_MASK_ALL, 0},
        {5, IDC_NG_MASK_ALL, 0, 0},
    };
    for (const Case& c : cases) {
        SetNewsgroupMaskType(c.type);
        OnSettingsPage(kNewsgroupsTab, [&](DialogDriver& d) {
            // Each button is checked, not just the expected one, so two buttons on at once would
            // fail as well.
            for (int id : {IDC_NG_MASK_ALL, IDC_NG_MASK_MATCH, IDC_NG_MASK_WILDMAT})
                EXPECT_EQ(d.Checked(id), id == c.shown) << c.type << " " << id;
            if (c.click) {
                d.Click(c.click);
                EXPECT_TRUE(d.ApplyEnabled());
            }
            d.OK();
        });
        EXPECT_EQ(key.GetDword("NewsgroupMaskType"), c.stored) << c.type;
    }
}

// The same edits run twice, ended first by Cancel and then by OK. The second run can start from
// the same state only because the first one left the settings alone.
TEST_F(NewsgroupsFilesPagesTest, NewsgroupsRoundTripAndWatch)
{
    SetNewsgroupSearchMask("pictures");
    SetNewsgroupFilterMask("d");
    SetNewsgroupWildmatMask("alt.bin*");
    SetUseCacheFile(0);
    SetCacheFileDelete(0);
    SetUseXover(0);
    SetCacheFileDays(Neg(-2));
    OnSettingsPage(kNewsgroupsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_NG_SEARCH), "pictures");
        EXPECT_EQ(d.Text(IDC_NG_FILTER), "d");
        EXPECT_EQ(d.Text(IDC_NG_WILDMAT), "alt.bin*");
        for (int id : {IDC_NG_USECACHE, IDC_NG_CACHEDELETE, IDC_NG_USEXOVER}) EXPECT_FALSE(d.Checked(id)) << id;
        EXPECT_EQ(d.Text(IDC_NG_CACHEDAYS), "-2");
        // The link opens at once and does not depend on how the sheet is closed, so it is still
        // recorded after Cancel.
        d.Click(IDC_NG_WATCH);
        d.Screenshot("settings_newsgroups_page");
        d.SetText(IDC_NG_SEARCH, "");
        d.SetText(IDC_NG_FILTER, "xxx");
        d.SetText(IDC_NG_WILDMAT, "a.b.*");
        for (int id : {IDC_NG_USECACHE, IDC_NG_CACHEDELETE, IDC_NG_USEXOVER}) d.Click(id);
        d.SetText(IDC_NG_CACHEDAYS, "14");
        d.Cancel();
    });
    // The setters above change the values in memory only. A value missing from the registry
    // therefore shows that Cancel wrote nothing.
    for (const char* v : {"NewsgroupSearchMask", "UseCacheFile", "CacheFileDays"}) EXPECT_FALSE(key.Has(v)) << v;
    ASSERT_EQ(shell.Targets().size(), 1u);
    EXPECT_NE(shell.Targets()[0].find("tutorial.php?a=pwdlnewsgroups"), std::string::npos) << shell.Targets()[0];

    OnSettingsPage(kNewsgroupsTab, [&](DialogDriver& d) {
        d.SetText(IDC_NG_SEARCH, "");
        d.SetText(IDC_NG_FILTER, "xxx");
        d.SetText(IDC_NG_WILDMAT, "a.b.*");
        // The boxes are still off, as set at the top, so one click each turns them on and 1 is
        // stored.
        for (int id : {IDC_NG_USECACHE, IDC_NG_CACHEDELETE, IDC_NG_USEXOVER}) d.Click(id);
        d.SetText(IDC_NG_CACHEDAYS, "14");
        d.OK();
    });
    EXPECT_EQ(key.GetString("NewsgroupSearchMask"), "");
    EXPECT_EQ(key.GetString("NewsgroupFilterMask"), "xxx");
    EXPECT_EQ(key.GetString("NewsgroupWildmatMask"), "a.b.*");
    for (const char* v : {"UseCacheFile", "CacheFileDelete", "UseXover"}) EXPECT_EQ(key.GetDword(v), 1u) << v;
    EXPECT_EQ(key.GetDword("CacheFileDays"), 14u);
}

// Ties a check box to its setting, so that one loop can prepare, click and check a whole group.
// The name in reg is the registry value that OK writes.
struct FlagRow {
    int id;
    uint32_t (*get)();
    void (*set)(uint32_t);
    const char* reg;
};

// These flags count as on only when the stored value is exactly 1. A 7 shows as unchecked, and OK
// without any edit then stores 0 in its place; the flags of the next test behave differently.
TEST_F(NewsgroupsFilesPagesTest, FilesStrictFlagsShowOnlyOneChecked)
{
    const FlagRow strict[] = {
        {IDC_FILES_DELPICS, GetDelPicsOption, SetDelPicsOption, "DelPicsOption"},
        {IDC_FILES_DELPICSSUB, GetDelPicsSubfoldersOption, SetDelPicsSubfoldersOption, "DelPicsSubfoldersOption"},
        {IDC_FILES_DELPARTS, GetDelPartsOption, SetDelPartsOption, "DelPartsOption"},
        {IDC_FILES_PARTSSUBFOLDERS, GetPartsInSubfolders, SetPartsInSubfolders, "PartsInSubfolders"},
        {IDC_FILES_AUTOUNRAR, GetAutoUnrar, SetAutoUnrar, "AutoUnrar"},
    };
    for (uint32_t value : {0u, 1u, 7u}) {
        for (const FlagRow& r : strict) r.set(value);
        OnSettingsPage(kFilesTab, [&](DialogDriver& d) {
            for (const FlagRow& r : strict) EXPECT_EQ(d.Checked(r.id), value == 1) << r.reg << " " << value;
            d.OK();
        });
        for (const FlagRow& r : strict) EXPECT_EQ(key.GetDword(r.reg), value == 1 ? 1u : 0u) << r.reg << " " << value;
    }
}

TEST_F(NewsgroupsFilesPagesTest, FilesRoundTrip)
{
    const FlagRow flags[] = {
        {IDC_FILES_LOWDISK, GetLowDiskOption, SetLowDiskOption, "LowDiskOption"},
        {IDC_FILES_SAVEDESC, GetSaveDescOption, SetSaveDescOption, "SaveDescOption"},
        {IDC_FILES_NODELPWT, GetNoDelPWT, SetNoDelPWT, "NoDelPWT"},
        {IDC_FILES_NODELSPLITS, GetNoDelSplits, SetNoDelSplits, "NoDelSplits"},
    };
    // Here any value used that isn't 0 shows as checked, so 3 does, where a strict flag would stay
    // off.
    for (const FlagRow& r : flags) r.set(3);
    // Above 2147483647, the largest signed 32-bit number, so the field has to be shown as
    // unsigned. The day count below it is the opposite case and has to be shown as signed.
    SetLowDiskValue(4000000000u);
    SetDelPicsDays(Neg(-1));
    SetDelPartsDays(99);
    SetPicDir("$(MyDocuments)Pics");
    SetPartsDir("D:\\parts");
    SetOverwriteOption(2);
    OnSettingsPage(kFilesTab, [&](DialogDriver& d) {
        for (const FlagRow& r : flags) EXPECT_TRUE(d.Checked(r.id)) << r.reg;
        EXPECT_EQ(d.Text(IDC_FILES_LOWDISKMB), "4000000000");
        EXPECT_EQ(d.Text(IDC_FILES_DELPICSDAYS), "-1");
        EXPECT_EQ(d.Text(IDC_FILES_DELPARTSDAYS), "99");
        // The macro is shown as stored, not expanded, so that OK does not turn it into a fixed
        // path.
        EXPECT_EQ(d.Text(IDC_FILES_PICDIR), "$(MyDocuments)Pics");
        EXPECT_EQ(d.Text(IDC_FILES_PARTSDIR), "D:\\parts");
        EXPECT_TRUE(d.Checked(IDC_FILES_DISCARD));
        EXPECT_FALSE(d.Checked(IDC_FILES_REPLACE));
        // "Save subject" alone does not mark the page changed.
        d.Click(IDC_FILES_SAVEDESC);
        EXPECT_FALSE(d.ApplyEnabled());
        d.Screenshot("settings_files_page");
        // "Save subject" was clicked above already. A second click would turn it on again, and the
        // check after OK expects all four flags to be 0.
        for (const FlagRow& r : flags)
            if (r.id != IDC_FILES_SAVEDESC) d.Click(r.id);
        d.Click(IDC_FILES_RENAME);
        d.SetText(IDC_FILES_LOWDISKMB, "75");
        d.SetText(IDC_FILES_DELPICSDAYS, "10");
        d.SetText(IDC_FILES_PICDIR, "");
        d.SetText(IDC_FILES_PARTSDIR, "$(MyDocuments)Parts2");
        d.OK();
    });
    for (const FlagRow& r : flags) EXPECT_EQ(key.GetDword(r.reg), 0u) << r.reg;
    EXPECT_EQ(key.GetDword("LowDiskValue"), 75u);
    EXPECT_EQ(key.GetDword("DelPicsDays"), 10u);
    // This field was not edited, so OK has to write back what was loaded.
    EXPECT_EQ(key.GetDword("DelPartsDays"), 99u);
    EXPECT_EQ(key.GetString("PicDir"), "");
    EXPECT_EQ(key.GetString("PartsDir"), "$(MyDocuments)Parts2");
    EXPECT_EQ(key.GetDword("OverwriteOption"), 0u);
}

// The values 0, 1 and 2 stand for rename, replace and discard. Any other value falls back to
// rename: a stored 9 shows that button and becomes 0 after OK.
TEST_F(NewsgroupsFilesPagesTest, FilesOverwriteMapping)
{
    const struct {
        uint32_t stored;
        int shown;
    } cases[] = {{0, IDC_FILES_RENAME}, {1, IDC_FILES_REPLACE}, {2, IDC_FILES_DISCARD}, {9, IDC_FILES_RENAME}};
    for (const auto& c : cases) {
        SetOverwriteOption(c.stored);
        OnSettingsPage(kFilesTab, [&](DialogDriver& d) {
            for (int id : {IDC_FILES_RENAME, IDC_FILES_REPLACE, IDC_FILES_DISCARD})
                EXPECT_EQ(d.Checked(id), id == c.shown) << c.stored << " " << id;
            d.OK();
        });
        EXPECT_EQ(key.GetDword("OverwriteOption"), c.stored == 9 ? 0u : c.stored);
    }
}

// Answers the folder chooser once it shows by pressing a button; OK gives the folder the
// chooser opened at.
struct ChooserDriver {
    WORD button;
    // Set by the callback once it has pressed the button. It ends Run's loop, and the test reads
    // it after joining the thread to see whether a chooser came up at all.
    std::atomic<bool> found{false};
    // Called for each top-level window: TRUE goes on to the next one, FALSE ends the search.
    // EnumWindows takes a plain function, so the driver itself travels in the LPARAM.
    static BOOL CALLBACK FindDialog(HWND h, LPARAM p)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        char cls[16] = "";
        GetClassNameA(h, cls, sizeof cls);
        // "#32770" is the window class of standard dialogs. Other programs have such windows too,
        // hence the check of the process.
        if (pid != GetCurrentProcessId() || std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(h)) return TRUE;
        char title[64] = "";
        GetWindowTextA(h, title, sizeof title);
        // The settings sheet is a dialog of the same class in the same process. Without this test
        // the button would be pressed on the sheet instead of the chooser.
        if (std::strcmp(title, "Pellwick Settings") == 0) return TRUE;
        auto* self = reinterpret_cast<ChooserDriver*>(p);
        // A dialog can be visible before it has finished setting itself up, so it gets a moment
        // before the button is pressed.
        Sleep(300);
        self->found = true;
        // Posted rather than sent, so this thread does not wait for the chooser to deal with it.
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(self->button, BN_CLICKED), 0);
        return FALSE;
    }
    void Run()
    {
        // Up to 200 tries, 50 ms apart, so about 10 seconds. After that the loop gives up with
        // found still false, and the join in the test can return.
        for (int i = 0; i < 200 && !found; ++i) {
            Sleep(50);
            EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(this));
        }
    }
};

TEST_F(NewsgroupsFilesPagesTest, BrowseOpensAtTheExpandedFolder)
{
    // The shell's folder chooser relies on COM, so it stays initialised for as long as the sheet
    // is open.
    CoInitialize(nullptr);
    // The chooser opens at the field's folder with its macro expanded; OK gives that
    // folder as an absolute path.
    std::string expanded = ExpandPathMacros("$(ProgramFiles)");
    while (!expanded.empty() && expanded.back() == '\\') expanded.pop_back();
    // The trailing backslashes are gone because the path is compared with the chooser's answer,
    // which is expected without one.
    ASSERT_FALSE(expanded.empty());
    SetPartsDir("$(ProgramFiles)");
    SetPicDir("$(ProgramFiles)");
    OnSettingsPage(kFilesTab, [&](DialogDriver& d) {
        ChooserDriver cancel{IDCANCEL};
        // The click below does not return while the chooser is open, so the thread that answers it
        // has to be running first.
        std::thread t1([&] { cancel.Run(); });
        d.Click(IDC_FILES_BROWSEPICS);
        t1.join();
        EXPECT_TRUE(cancel.found);
        // Cancel must leave the macro in the field and not put the expanded path in its place.
        EXPECT_EQ(d.Text(IDC_FILES_PICDIR), "$(ProgramFiles)");
        EXPECT_FALSE(d.ApplyEnabled());

        ChooserDriver ok{IDOK};
        std::thread t2([&] { ok.Run(); });
        d.Click(IDC_FILES_BROWSEPARTS);
        t2.join();
        EXPECT_TRUE(ok.found);
        // Windows paths ignore case, and the chooser may spell the folder differently from the
        // macro.
        EXPECT_EQ(_stricmp(d.Text(IDC_FILES_PARTSDIR).c_str(), expanded.c_str()), 0) << d.Text(IDC_FILES_PARTSDIR);
        EXPECT_TRUE(d.ApplyEnabled());
        d.Cancel();
    });
    CoUninitialize();
}

} // namespace

namespace {

// A day count left empty (or holding no number) would read as 0 days, and the clean-up at
// exit would then take every attachment, part or cache file: the stored count stays.
TEST_F(NewsgroupsFilesPagesTest, AnEmptyOrMistypedDayCountKeepsTheStoredOne)
{
    // The two texts take different ways: an empty field keeps the stored value and lets the sheet
    // close, while "abc" is refused with a message box. Neither may change the count.
    for (const char* typed : {"", "abc"}) {
        // Set anew for each text, and never to 0, so a count that was wrongly read as 0 would be
        // noticed.
        SetDelPicsDays(30);
        SetDelPartsDays(7);
        SetCacheFileDays(10);
        OnSettingsPage(kFilesTab, [&](DialogDriver& d) {
            d.SetText(IDC_FILES_DELPICSDAYS, typed);
            d.SetText(IDC_FILES_DELPARTSDAYS, typed);
            d.OK();
        });
        EXPECT_EQ(GetDelPicsDays(), 30u) << "\"" << typed << "\"";
        EXPECT_EQ(GetDelPartsDays(), 7u) << "\"" << typed << "\"";
        // The cache file's day count is on another page, so it needs a run of the sheet of its
        // own.
        OnSettingsPage(kNewsgroupsTab, [&](DialogDriver& d) {
            d.SetText(IDC_NG_CACHEDAYS, typed);
            d.OK();
        });
        EXPECT_EQ(GetCacheFileDays(), 10u) << "\"" << typed << "\"";
    }
}

} // namespace
