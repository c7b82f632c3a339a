// Dr. Partwell: part-file names, the Parts-folder walk with its probes, and dialog 170
// driven as a user would (a watcher thread fills it and presses its buttons).
#include "decode/DoctorPartwell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "decode/DoctorPartwellIds.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestSupport.h"

namespace {

// The watcher thread finds the dialog by this title alone, so it must equal the dialog's caption
// to the letter.
const char kCaption[] = "Dr. Partwell - Decode Incomplete PWT Series";

// Being void lets the helper use ASSERT_TRUE; a failed write leaves only this function, and the
// calling test goes on.
void WritePart(const std::string& folder, const std::string& set, int part, int total, const std::string& body)
{
    char name[300];
    // The part number is zero-padded to as many digits as the total has: part 3 of 10 becomes
    // "03.10", part 2 of 3 becomes "2.3". The dialog test names its picked file by this form.
    int width = static_cast<int>(std::to_string(total).size());
    snprintf(name, sizeof name, "%s\\%s.%0*d.%d.PWT", folder.c_str(), set.c_str(), width, part, total);
    ASSERT_TRUE(pwtest::WriteFileBytes(name, "Subject: test\r\nFrom: a@b\r\n\r\n" + body)) << name;
}

const char kUUBody[] = "begin 644 song.mp3\r\nM86)C9&5F9VAI:FML;6YO<'%R<W1U=G=X>7HQ,C,T-38W.#DP86)C9&5F9VAI\r\n";
const char kYEncBody[] = "=ybegin part=2 line=128 size=2000 name=movie.avi\r\n=ypart begin=1001 end=2000\r\nabc\r\n";

} // namespace

TEST(DoctorPartwellNames, PartFileNameTable)
{
    // The expected part and total are checked for refused names too, because the parser may have
    // stored them before it gives up: "x5.12.PWT" fails, yet leaves 5 and 12.
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
        const char* name;
        uint32_t part, total;
    } cases[] = {
        {"starwars.mpg.03.10.PWT", true, "", "starwars.mpg", 3, 10},
        {"starwars.mpg.03.10.pwt", true, "", "starwars.mpg", 3, 10},
        {"C:\\Parts\\x.1.2.PWT", true, "C:\\Parts\\", "x", 1, 2},
        {"C:/Parts/sub/a b.c.7.9.PwT", true, "C:/Parts/sub/", "a b.c", 7, 9},
        {"readme.PWT", false, "", "", 1, 1},
        {"a.1.PWT", false, "", "", 1, 1},       // total read, no part
        {"x.5_12.PWT", true, "", "x", 5, 12},   // the separator is not tested
        {"x5.12.PWT", false, "", "", 5, 12},    // part and total read, no dot before the part
        {"C:\\Parts\\.1.2.PWT", false, "", "", 1, 2},
        {"starwars.mpg.1.10.TXT", false, "", "", 1, 1},
        {"a.1.99999999999.PWT", false, "", "", 1, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string folder, name;
        // Both start at 1, so a refused name that expects 1 and 1, such as readme.PWT, shows the
        // values were left alone.
        uint32_t part = 1, total = 1;
        EXPECT_EQ(c.ok, CDoctorPartwell::ParsePartFileName(c.path, &folder, &name, &part, &total));
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.part, part);
        EXPECT_EQ(c.total, total);
    }
    // A name of 260 characters is too long.
    std::string longName(260, 'n');
    // The limit lies between 260 and 259 characters: the next check drops one character and
    // passes. Both calls also show that null is accepted for the four outputs.
    EXPECT_FALSE(CDoctorPartwell::ParsePartFileName((longName + ".1.2.PWT").c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(CDoctorPartwell::ParsePartFileName((longName.substr(1) + ".1.2.PWT").c_str(), nullptr, nullptr,
                                                   nullptr, nullptr));
}

TEST(DoctorPartwellWalk, OneJobPerSetAndFolder)
{
    pwtest::TempDir parts;
    std::string sub1 = parts / "sub1", sub2 = parts / "sub2";
    CreateDirectoryA(sub1.c_str(), nullptr);
    CreateDirectoryA(sub2.c_str(), nullptr);
    // Ten parts must fold into one job. Parts 2 to 10 hold a data line without a name, so song.mp3
    // can only come from part 1.
    for (int p = 1; p <= 10; ++p) WritePart(parts.Path(), "starwars.mpg", p, 10, p == 1 ? kUUBody : "M86)C\r\n");
    // Part 1 of this set is absent, so the probe has to take its name from part 2.
    WritePart(sub1, "movie.avi", 2, 3, kYEncBody);
    // This has the same set name and total as the set in sub1 but lies in another folder, so it
    // must become a job of its own.
    WritePart(sub2, "movie.avi", 3, 3, "=ybegin part=3 line=128 size=2000 name=other.avi\r\n");
    WritePart(sub2, "plain", 1, 2, "nothing to see\r\n");
    // The name has no part or total, so it must add no job; the four expected are one in the top
    // folder, one in sub1 and two in sub2.
    pwtest::WriteFileBytes(parts / "readme.PWT", "not a part");

    std::vector<PartSetJob> jobs;
    int n = CDoctorPartwell::ProcessPartsFolder(parts.Path().c_str(), "C:\\Attach", jobs, 3);
    ASSERT_EQ(4, n);
    ASSERT_EQ(4u, jobs.size());
    // Subfolders first (in listing order); in a folder by total, then name.
    EXPECT_EQ("starwars.mpg", jobs[3].Name);
    EXPECT_EQ(10u, jobs[3].Total);
    EXPECT_EQ("song.mp3", jobs[3].DestFile);   // the UU begin line of part 1
    EXPECT_EQ(parts.Path() + "\\", jobs[3].PartsFolder);
    // The listing order of the two subfolders is not fixed. With sub1 first its job is 0 and those
    // of sub2 are 1 and 2; with sub2 first they are 0 and 1, and sub1 has 2.
    size_t s1 = jobs[0].PartsFolder == sub1 + "\\" ? 0 : 2;
    size_t s2 = s1 == 0 ? 1 : 0;
    ASSERT_EQ(sub1 + "\\", jobs[s1].PartsFolder);
    EXPECT_EQ("movie.avi", jobs[s1].Name);
    EXPECT_EQ("movie.avi", jobs[s1].DestFile);  // yEnc on the lowest part present
    ASSERT_EQ(sub2 + "\\", jobs[s2].PartsFolder);
    // "plain" has total 2 and "movie.avi" total 3, so the total decides the order here; by name
    // alone they would stand the other way round.
    EXPECT_EQ("plain", jobs[s2].Name);
    EXPECT_EQ(2u, jobs[s2].Total);
    EXPECT_EQ("plain", jobs[s2].DestFile);      // nothing matched: the set name
    EXPECT_EQ("movie.avi", jobs[s2 + 1].Name);
    EXPECT_EQ("other.avi", jobs[s2 + 1].DestFile);
    for (auto& j : jobs) {
        EXPECT_EQ("C:\\Attach", j.DestFolder);
        EXPECT_EQ(0x4u, j.Flags);
        EXPECT_TRUE(j.KeepParts);
        EXPECT_FALSE(j.OfferDelete);
        EXPECT_EQ(3u, j.DeleteMethod);
        EXPECT_EQ("", j.Newsgroup);
    }
}

TEST(DoctorPartwellWalk, MissingFoldersAreReported)
{
    pwtest::MessageBoxRecorder boxes;
    std::vector<PartSetJob> jobs;
    EXPECT_EQ(0, CDoctorPartwell::ProcessPartsFolder("", "C:\\Attach", jobs, 1));
    EXPECT_EQ(0, CDoctorPartwell::ProcessPartsFolder("C:\\Parts", "", jobs, 1));
    EXPECT_TRUE(jobs.empty());
    auto shown = boxes.Boxes();
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("No Parts folder given.  Enter the Parts folder name on the Files tab in the settings.", shown[0].text);
    EXPECT_EQ("No Attachments folder given.  Enter the Attachments folder name on the Files tab in the settings.",
              shown[1].text);
    EXPECT_EQ("Dr. Partwell", shown[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), shown[1].type);
}

namespace {

// Pick takes no context argument, so the test passes the path through this global. Empty stands
// for a cancelled file dialog.
std::string g_pick;
bool Pick(HWND, const char*, std::string& path)
{
    path = g_pick;
    return !path.empty();
}

// The watcher fills this while the test is inside DoModal. The test sets press before starting the
// thread and reads the rest only after waiting for it.
struct DialogSeen {
    std::string setName, total, destFolder, destFile;
    bool fill = false, offer = false;
    bool found = false;
    UINT press = IDOK;
};

// DoModal does not return while its dialog is open, so a second thread has to work the controls.
// It looks for the window up to 300 times, 100 ms apart, about 30 seconds, and leaves found false
// if none appears.
DWORD WINAPI DriveDialog(LPVOID param)
{
    DialogSeen& seen = *static_cast<DialogSeen*>(param);
    for (int i = 0; i < 300; ++i) {
        HWND w = FindWindowA(nullptr, kCaption);
        if (!w) {
            Sleep(100);
            continue;
        }
        seen.found = true;
        // Time for a screenshot when PW_DP_DIALOG_PAUSE is set.
        Sleep(GetEnvironmentVariableA("PW_DP_DIALOG_PAUSE", nullptr, 0) ? 6000 : 200);
        char text[300];
        GetDlgItemTextA(w, IDC_DP_SETNAME, text, sizeof text);
        seen.setName = text;
        GetDlgItemTextA(w, IDC_DP_TOTAL, text, sizeof text);
        seen.total = text;
        GetDlgItemTextA(w, IDC_DP_DESTFOLDER, text, sizeof text);
        seen.destFolder = text;
        GetDlgItemTextA(w, IDC_DP_DESTFILE, text, sizeof text);
        seen.destFile = text;
        seen.fill = IsDlgButtonChecked(w, IDC_DP_FILLMISSING) == BST_CHECKED;
        seen.offer = IsDlgButtonChecked(w, IDC_DP_OFFERDELETE) == BST_CHECKED;
        // What a user changes before pressing Decode.
        SetDlgItemTextA(w, IDC_DP_TOTAL, "12");
        // A click toggles the box, so the result depends on its initial state: fill goes from
        // checked to 0, offer from unchecked to 1. SendDlgItemMessageA returns after the click is
        // handled, so both changes are in place before the button command.
        SendDlgItemMessageA(w, IDC_DP_FILLMISSING, BM_CLICK, 0, 0);
        SendDlgItemMessageA(w, IDC_DP_OFFERDELETE, BM_CLICK, 0, 0);
        // Posting returns at once, so the watcher does not depend on how the dialog handles its
        // own closing.
        PostMessageA(w, WM_COMMAND, seen.press, 0);
        return 0;
    }
    return 0;
}

} // namespace

TEST(DoctorPartwellDialog, ShowsTheProbedSetAndReturnsTheUsersChanges)
{
    pwtest::TempDir parts;
    for (int p = 2; p <= 10; ++p) WritePart(parts.Path(), "starwars.mpg", p, 10, p == 1 ? kUUBody : "M86)C\r\n");
    WritePart(parts.Path(), "starwars.mpg", 1, 10, kUUBody);
    // Part 3 holds no begin line, so the song.mp3 expected below shows that the probe looks beyond
    // the picked file to part 1.
    g_pick = parts / "starwars.mpg.03.10.PWT";
    // The earlier picker is kept and put back at the end, so later tests do not run with Pick.
    auto before = CDoctorPartwell::SetPartFilePicker(Pick);

    DialogSeen seen;
    // The thread must be running before DoModal is entered, since nothing after that call runs
    // until the dialog closes.
    HANDLE watcher = CreateThread(nullptr, 0, DriveDialog, &seen, 0, nullptr);
    CDoctorPartwell doctor;
    EXPECT_TRUE(doctor.DoModal(nullptr, parts.Path().c_str(), "C:\\Attach\\"));
    // The thread writes into seen, a local, so it must have ended before the checks read it. 40
    // seconds covers 30 of searching plus the 6-second pause.
    WaitForSingleObject(watcher, 40000);
    CloseHandle(watcher);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ("starwars.mpg", seen.setName);
    EXPECT_EQ("10", seen.total);
    EXPECT_EQ("C:\\Attach\\", seen.destFolder);
    EXPECT_EQ("song.mp3", seen.destFile);
    EXPECT_TRUE(seen.fill);
    EXPECT_FALSE(seen.offer);
    EXPECT_EQ("starwars.mpg", doctor.SetName);
    EXPECT_EQ(3u, doctor.Part);
    // The typed 12 wins over the 10 in the file name, while Part stays the 3 of the picked file.
    EXPECT_EQ(12u, doctor.Total);
    EXPECT_EQ(0, doctor.FillMissing);
    EXPECT_EQ(1, doctor.OfferDelete);
    EXPECT_EQ(parts.Path() + "\\", doctor.SetFolder);
    EXPECT_EQ(g_pick, doctor.ChosenPart);

    // Close: nothing to decode.
    DialogSeen closed;
    closed.press = IDCANCEL;
    watcher = CreateThread(nullptr, 0, DriveDialog, &closed, 0, nullptr);
    CDoctorPartwell second;
    EXPECT_FALSE(second.DoModal(nullptr, parts.Path().c_str(), "C:\\Attach\\"));
    WaitForSingleObject(watcher, 40000);
    CloseHandle(watcher);
    EXPECT_TRUE(closed.found);

    // The file dialog cancelled: no dialog at all.
    g_pick.clear();
    CDoctorPartwell third;
    EXPECT_FALSE(third.DoModal(nullptr, parts.Path().c_str(), "C:\\Attach\\"));
    CDoctorPartwell::SetPartFilePicker(before);
}
