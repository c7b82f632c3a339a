// The Schedule Editor on a real display: an empty schedule, adding, the 12-hour clock,
// emptied fields, refused numbers, switching and deleting rows, the group-list warning, Save
// (the file's bytes against ones built from the layout), a failed Save, Cancel, the minute
// spin, tooltips and the Watch button.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dialogs/res/SchedulerIds.h"
#include "dialogs/scheduler/Schedule.h"
#include "dialogs/scheduler/SchedulerDlg.h"
#include "foundation/settings/Config.h"
#include "support/ScheduleBytes.h"
#include "support/MessagePump.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogTest.h"
#include "support/PlainServerList.h"

namespace {

using pwtest::DialogDriver;
using pwtest::ScheduleBytes;

// The time the editor takes for "now". SetUp sets it to Tuesday, 10 June 2025, 14:05:33, and the
// defaults of an added event are checked against it: June, 10, 2, 05 and PM. It is global because
// FixedClock is installed as a plain function.
ScheduleTime gNow;
void FixedClock(ScheduleTime* now)
{
    *now = gNow;
}

class SchedulerDlgTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        FreeScheduleEventList(g_Schedule);
        g_Schedule = nullptr;
        SetScheduleFolder(dir.Path().c_str());
        // The group list folder has to exist with its files before an editor opens. default.lst is
        // the list an added event starts with, and a.lst is the one the save test enters.
        CreateDirectoryA((dir / "lists").c_str(), nullptr);
        pwtest::WriteFileBytes(dir / "lists\\default.lst", "");
        pwtest::WriteFileBytes(dir / "lists\\a.lst", "");
        SetGroupListFolder((dir / "lists").c_str());
        // The continuous setting is global and one test leaves it at 1, so each test starts from
        // 0.
        SetSchedLoop(0);
        gNow = ScheduleTime{};
        gNow.wYear = 2025;
        gNow.wMonth = 6;
        // Counted from Sunday as 0, so 2 is Tuesday. A new event keeps this weekday even when its
        // date is changed, as the expected bytes in the save test show.
        gNow.wDayOfWeek = 2;
        gNow.wDay = 10;
        gNow.wHour = 14;
        gNow.wMinute = 5;
        gNow.wSecond = 33;
        previousClock = SetScheduleClock(FixedClock);
    }
    void TearDown() override
    {
        FreeScheduleEventList(g_Schedule);
        g_Schedule = nullptr;
        SetScheduleClock(previousClock);
        DialogTest::TearDown();
    }
    std::string SchedPath() const { return dir / "pellwk.sch"; }
    std::string FileText() const
    {
        std::string text;
        pwtest::ReadFileBytes(SchedPath(), text);
        return text;
    }
    // Opens the editor and runs the script while it is up. The call returns when the dialog has
    // closed, so a script has to end with Save or Cancel. An ASSERT that fails inside a script
    // leaves just the script, not the test around it.
    pwtest::ModalOutcome Run(const std::function<void(DialogDriver&)>& script)
    {
        pwtest::ModalOutcome outcome = pwtest::RunModal([] { return ShowScheduleEditor(nullptr); },
                                                        [&](HWND w) {
                                                            DialogDriver d(w);
                                                            script(d);
                                                        });
        // The driver's left-open check of this run (a 500 ms thread timer) must fire while no
        // dialog is up, or it cancels the next test's editor.
        pwtest::PumpFor(700);
        return outcome;
    }
    // Reads a cell of the list as shown. In these tests column 0 is the time, 1 the kind of event
    // and 3 the search text.
    static std::string RowText(DialogDriver& d, int row, int column)
    {
        char buf[256] = {};
        ListView_GetItemText(d.Item(IDC_SCHED_LIST), row, column, buf, sizeof buf);
        return buf;
    }
    // The button's command as its click sends it (radio buttons checked within their group
    // first), without depending on which window has the focus.
    static void Press(DialogDriver& d, int id)
    {
        const int groups[][2] = {{IDC_SCHED_ONCE, IDC_SCHED_DAILY}, {IDC_SCHED_AM, IDC_SCHED_PM}};
        // Tests the id against the ends of a group, as CheckRadioButton itself does, so the ids of
        // a group must follow one another.
        for (const auto& g : groups)
            if (id >= g[0] && id <= g[1])
                CheckRadioButton(d.Window(), g[0], g[1], id);
        // These four exclude one another too, but are set one by one, which does not depend on
        // their ids being consecutive.
        if (id == IDC_SCHED_NEW || id == IDC_SCHED_ALL || id == IDC_SCHED_LAST || id == IDC_SCHED_LASTNEW) {
            for (int r : {IDC_SCHED_NEW, IDC_SCHED_ALL, IDC_SCHED_LAST, IDC_SCHED_LASTNEW})
                CheckDlgButton(d.Window(), r, r == id ? BST_CHECKED : BST_UNCHECKED);
        }
        // The message goes straight to the dialog, so its handler has finished on return. The
        // button's own enabled state plays no part in this.
        SendMessageA(d.Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(d.Item(id)));
        d.Pump(5);
    }
    static int Rows(DialogDriver& d) { return ListView_GetItemCount(d.Item(IDC_SCHED_LIST)); }
    static void SelectRow(DialogDriver& d, int row)
    {
        // Changing the state makes the list view notify the dialog, as a user's choice of a row
        // does; this is what starts the switch to another event.
        ListView_SetItemState(d.Item(IDC_SCHED_LIST), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        d.Pump(20);
    }
    // The file most tests start from. The first event is daily, with counts 10 and 20, no limit
    // and hang-up on. The second runs once, searches all articles, has a limit of 5400 seconds (1
    // hour 30 minutes), and has loop on and hang-up off.
    static std::string TwoEvents()
    {
        return ScheduleBytes()
            .Header(6, 2)
            .Common(9, "a.lst").V6Tail(0, "10", "20", 0, 0, 1)
            .Common(8, "b.lst").V6Tail(1, "30", "40", 5400, 1, 0)
            .Text();
    }
    ScheduleClock previousClock = nullptr;
};

TEST_F(SchedulerDlgTest, EmptyScheduleDisablesTheEditorAndAddShowsTheDefaults)
{
    auto run = Run([&](DialogDriver& d) {
        EXPECT_EQ(Rows(d), 0);
        // A sample of the controls: without a current event there is nothing for them to edit.
        for (int id : {IDC_SCHED_SEARCH, IDC_SCHED_ONCE, IDC_SCHED_HOUR, IDC_SCHED_SAVEEVENT, IDC_SCHED_GROUPLIST})
            EXPECT_FALSE(d.Enabled(id)) << id;
        EXPECT_EQ(d.Text(IDC_SCHED_SEARCH), "");
        d.Screenshot("scheduler_empty");
        Press(d, IDC_SCHED_ADD);
        EXPECT_EQ(Rows(d), 1);
        EXPECT_TRUE(d.Enabled(IDC_SCHED_SEARCH));
        EXPECT_EQ(d.Text(IDC_SCHED_SEARCH), "(.jpg | .gif)");
        EXPECT_EQ(d.Text(IDC_SCHED_LASTCOUNT), "300");
        EXPECT_EQ(d.Text(IDC_SCHED_LASTNEWCOUNT), "300");
        EXPECT_TRUE(d.Checked(IDC_SCHED_NEW));
        EXPECT_TRUE(d.Checked(IDC_SCHED_HANGUP));
        EXPECT_FALSE(d.Checked(IDC_SCHED_LOOP));
        EXPECT_TRUE(d.Checked(IDC_SCHED_ONCE));
        EXPECT_TRUE(d.Enabled(IDC_SCHED_MONTH));
        EXPECT_EQ(d.Text(IDC_SCHED_MONTH), "June");
        EXPECT_EQ(d.Text(IDC_SCHED_DAY), "10");
        // 14:05 on the fixed clock is shown as 2, 05 and PM. The minute has two digits, and the
        // row pads the hour with a blank to keep the times in line.
        EXPECT_EQ(d.Text(IDC_SCHED_HOUR), "2");
        EXPECT_EQ(d.Text(IDC_SCHED_MINUTE), "05");
        EXPECT_TRUE(d.Checked(IDC_SCHED_PM));
        EXPECT_EQ(d.Text(IDC_SCHED_GROUPLIST), "default.lst");
        EXPECT_EQ(RowText(d, 0, 0), "Jun 10,  2:05pm");
        EXPECT_EQ(RowText(d, 0, 1), "Once");
        EXPECT_EQ(RowText(d, 0, 3), "(.jpg | .gif)");
        Press(d, IDC_SCHED_DAILY);
        // A daily event has no date, so just its time of day stays in use.
        EXPECT_FALSE(d.Enabled(IDC_SCHED_MONTH));
        EXPECT_FALSE(d.Enabled(IDC_SCHED_DAY));
        d.Screenshot("scheduler_added");
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    // Cancel reads the (missing) file again: the added event is gone and nothing was written.
    ASSERT_NE(g_Schedule, nullptr);
    EXPECT_EQ(g_Schedule->count, 0);
    EXPECT_EQ(GetFileAttributesA(SchedPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SchedulerDlgTest, TwelveHourClockRangeEndsAndEmptiedFields)
{
    Run([&](DialogDriver& d) {
        Press(d, IDC_SCHED_ADD);
        // Points into the loaded schedule, so it is good until Cancel reads the file again.
        ScheduleEvent* e = g_CurrentScheduleEvent;
        ASSERT_NE(e, nullptr);
        struct Case {
            const char* hour;
            int am;
            int stored;
            const char* row;
        };
        // Run in this order on one event. 12 am is stored as 0 and 12 pm as 12, while 1 pm is 1 +
        // 12 = 13. The last row depends on the one before it: an emptied hour keeps the stored 13.
        const Case cases[] = {
            {"12", IDC_SCHED_AM, 0, "Jun 10, 12:05am"}, {"12", IDC_SCHED_PM, 12, "Jun 10, 12:05pm"},
            {"1", IDC_SCHED_PM, 13, "Jun 10,  1:05pm"},  {"", IDC_SCHED_PM, 13, "Jun 10,  1:05pm"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.hour) + (c.am == IDC_SCHED_AM ? " am" : " pm"));
            d.SetText(IDC_SCHED_HOUR, c.hour);
            Press(d, c.am);
            Press(d, IDC_SCHED_SAVEEVENT);
            EXPECT_EQ(e->scheduledTime.wHour, c.stored);
            EXPECT_EQ(RowText(d, 0, 0), c.row);
        }
        // Emptied counts keep what the event held; day and minute at their ends.
        d.SetText(IDC_SCHED_LASTCOUNT, "");
        // A single blank counts as emptied, just like no text at all.
        d.SetText(IDC_SCHED_LASTNEWCOUNT, " ");
        d.SetText(IDC_SCHED_DAY, "31");
        d.SetText(IDC_SCHED_MINUTE, "59");
        d.SetText(IDC_SCHED_LIMITHOURS, "2");
        d.SetText(IDC_SCHED_LIMITMINUTES, "30");
        // An index of -1 clears the choice in the combo box, a state the user can't easily produce
        // but the save must still handle.
        SendMessageA(d.Item(IDC_SCHED_MONTH), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        Press(d, IDC_SCHED_SAVEEVENT);
        EXPECT_EQ(d.Text(IDC_SCHED_LASTCOUNT), "300");
        EXPECT_EQ(d.Text(IDC_SCHED_LASTNEWCOUNT), "300");
        EXPECT_EQ(e->lastCount, 300);
        EXPECT_EQ(e->lastNewCount, 300);
        EXPECT_EQ(e->scheduledTime.wDay, 31);
        EXPECT_EQ(e->scheduledTime.wMinute, 59);
        EXPECT_EQ(e->scheduledTime.wMonth, 1); // no month chosen reads as January
        EXPECT_EQ(d.Text(IDC_SCHED_MONTH), "January");
        // 2 hours and 30 minutes: 2 * 3600 + 30 * 60 = 9000 seconds.
        EXPECT_EQ(e->timeLimit, 9000u);
        EXPECT_EQ(e->lastRun.wMonth, 0); // saved: counts as not run today
        // At the largest hour the minutes stop where the limit in seconds still fits 32 bits:
        // one more is refused with the minutes' box, not stored as a shorter limit.
        d.SetText(IDC_SCHED_LIMITHOURS, "1193046");
        d.SetText(IDC_SCHED_LIMITMINUTES, "29");
        Press(d, IDC_SCHED_SAVEEVENT);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Please enter a number from 0 to 28.");
        // The refused value must leave the earlier limit in place, not a partly computed one.
        EXPECT_EQ(e->timeLimit, 9000u);
        boxes.Clear();
        d.SetText(IDC_SCHED_LIMITMINUTES, "28");
        Press(d, IDC_SCHED_SAVEEVENT);
        EXPECT_EQ(e->timeLimit, 1193046u * 3600 + 28 * 60);
        EXPECT_EQ(d.Text(IDC_SCHED_LIMITMINUTES), "28");
        EXPECT_TRUE(boxes.Boxes().empty());
        Press(d, IDCANCEL);
    });
}

// The event's stored values, to show that a refused field stored nothing.
std::string EventState(const ScheduleEvent& e)
{
    // Takes in the scheduled date and time, the kind, both counts, the limit and the search text.
    // A null search text is written like an empty one.
    const ScheduleTime& t = e.scheduledTime;
    return std::to_string(t.wMonth) + "/" + std::to_string(t.wDay) + " " + std::to_string(t.wHour) + ":" +
           std::to_string(t.wMinute) + " type " + std::to_string(e.type) + " counts " + std::to_string(e.lastCount) +
           "," + std::to_string(e.lastNewCount) + " limit " + std::to_string(e.timeLimit) + " search " +
           (e.searchText ? e.searchText : "");
}

// Every number field refuses a number past its range (20 digits and more included) with the
// field's box, wherever a refusal can keep the user on it: Save Event, OK (the editor stays
// open, the file is not written) and picking another row (the selection comes back). The
// ends of each range are taken.
TEST_F(SchedulerDlgTest, OutOfRangeNumbersAreRefusedWithTheFieldsBox)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), TwoEvents()));
    const char* const k21Digits = "123456789012345678901";
    // 2 to the power of 64: it would wrap to 0 in 64-bit arithmetic and then look like a valid
    // entry in a range that starts at 0.
    const char* const kPast64Bits = "18446744073709551616";
    // One number field with the exact box text for its range. The refused values lie outside the
    // range or are not numbers; the taken values are its two ends.
    struct Field {
        int id;
        const char* box;
        std::vector<const char*> refused;
        std::vector<const char*> taken;
    };
    // The order matters, because accepted values stay in the event. The limit hours end with 0, so
    // that the minutes tested next have their full range of 0 to 59; after 1193046 the box would
    // say 0 to 28. 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits.
    const std::vector<Field> fields = {
        {IDC_SCHED_DAY, "Please enter a number from 1 to 31.", {"0", "32", "-1", k21Digits}, {"1", "31"}},
        {IDC_SCHED_HOUR, "Please enter a number from 1 to 12.", {"0", "13", "x", k21Digits}, {"1", "12"}},
        {IDC_SCHED_MINUTE, "Please enter a number from 0 to 59.", {"60", "-1", k21Digits}, {"0", "59"}},
        {IDC_SCHED_LIMITHOURS, "Please enter a number from 0 to 1193046.", {"1193047", "4294967296", k21Digits},
         {"1193046", "0"}},
        {IDC_SCHED_LIMITMINUTES, "Please enter a number from 0 to 59.", {"60", kPast64Bits, k21Digits}, {"0", "59"}},
        {IDC_SCHED_LASTCOUNT, "Please enter a number from 0 to 9223372036854775807.",
         {"9223372036854775808", kPast64Bits, k21Digits, "-1"}, {"0", "9223372036854775807"}},
        {IDC_SCHED_LASTNEWCOUNT, "Please enter a number from 0 to 9223372036854775807.",
         {"9223372036854775808", kPast64Bits, k21Digits, "abc"}, {"0", "9223372036854775807"}},
    };
    // The three ways out of an edited event that store it first and can therefore be held up by a
    // wrong number.
    enum Action { kSaveEvent, kOk, kOtherRow };
    Run([&](DialogDriver& d) {
        ASSERT_EQ(Rows(d), 2);
        SelectRow(d, 1); // the "Once" event: its day field is in use
        // Stays the same object through the loops, since nothing in them deletes an event or
        // reloads the schedule.
        ScheduleEvent* edited = g_Schedule->last;
        ASSERT_EQ(g_CurrentScheduleEvent, edited);
        for (const Field& f : fields) {
            for (const char* value : f.refused) {
                for (Action action : {kSaveEvent, kOk, kOtherRow}) {
                    SCOPED_TRACE(std::to_string(f.id) + " \"" + value + "\" action " + std::to_string(action));
                    const std::string before = EventState(*edited);
                    boxes.Clear();
                    // A valid change in another field goes along with the wrong number. The state
                    // compared below includes the search text, so a save that stored some fields
                    // before it met the bad one would show.
                    d.SetText(IDC_SCHED_SEARCH, "not stored");
                    d.SetText(f.id, value);
                    if (action == kSaveEvent)
                        Press(d, IDC_SCHED_SAVEEVENT);
                    else if (action == kOk)
                        Press(d, IDOK);
                    else
                        SelectRow(d, 0);
                    d.Pump(20);
                    // One box and not two: moving the selection back to the refused row must not
                    // start a second check of the same field.
                    ASSERT_EQ(boxes.Count(), 1u);
                    EXPECT_EQ(boxes.Boxes()[0].text, f.box);
                    EXPECT_EQ(EventState(*edited), before);
                    EXPECT_TRUE(d.IsOpen());
                    EXPECT_EQ(FileText(), TwoEvents());
                    EXPECT_EQ(g_CurrentScheduleEvent, edited);
                    // For the other-row action this shows that the selection has come back to row
                    // 1; for the other two, that it did not move.
                    EXPECT_EQ(ListView_GetNextItem(d.Item(IDC_SCHED_LIST), -1, LVNI_SELECTED), 1);
                    EXPECT_EQ(d.Text(f.id), value); // still there to correct
                    // Puts the stored values back into the fields, so that the next round starts
                    // without this round's wrong number.
                    Press(d, IDC_SCHED_CANCELEVENT);
                }
            }
            for (const char* value : f.taken) {
                SCOPED_TRACE(std::to_string(f.id) + " \"" + value + "\" taken");
                boxes.Clear();
                if (f.id == IDC_SCHED_LIMITHOURS) // the event's 30 minutes do not fit the largest hour
                    d.SetText(IDC_SCHED_LIMITMINUTES, "28");
                d.SetText(f.id, value);
                Press(d, IDC_SCHED_SAVEEVENT);
                EXPECT_EQ(boxes.Count(), 0u);
                // Shown again from the stored event: the minute with two digits.
                std::string shown = d.Text(f.id);
                // Compared as numbers, because the minute 0 is shown as "00".
                EXPECT_EQ(std::stoull(shown), std::stoull(value));
            }
        }
        Press(d, IDCANCEL);
    });
    // Save Event changes the schedule in memory. The accepted values were not written by OK, so
    // after Cancel the file still has its first bytes.
    EXPECT_EQ(FileText(), TwoEvents());
}

TEST_F(SchedulerDlgTest, SwitchingRowsKeepsTheEditsAndDeletingMovesToTheNeighbour)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), TwoEvents()));
    Run([&](DialogDriver& d) {
        ASSERT_EQ(Rows(d), 2);
        // Both are taken before any deletion. The second is not used again once its row has been
        // deleted below.
        ScheduleEvent* first = g_Schedule->first;
        ScheduleEvent* second = g_Schedule->last;
        EXPECT_EQ(g_CurrentScheduleEvent, first);
        EXPECT_EQ(d.Text(IDC_SCHED_LASTCOUNT), "10");
        // A daily event shows its time alone; the one that runs once, in the next row, shows its
        // date as well.
        EXPECT_EQ(RowText(d, 0, 0), "10:15pm");
        EXPECT_EQ(RowText(d, 0, 1), "Daily");
        EXPECT_EQ(RowText(d, 1, 0), "Jun 7, 10:15pm");
        d.SetText(IDC_SCHED_SEARCH, "edited");
        // Save Event is not pressed here: leaving the row stores the edit and refreshes the row's
        // text.
        SelectRow(d, 1);
        EXPECT_STREQ(first->searchText, "edited");
        EXPECT_EQ(RowText(d, 0, 3), "edited");
        EXPECT_EQ(g_CurrentScheduleEvent, second);
        EXPECT_TRUE(d.Checked(IDC_SCHED_ALL));
        EXPECT_EQ(d.Text(IDC_SCHED_LIMITHOURS), "1");
        EXPECT_EQ(d.Text(IDC_SCHED_LIMITMINUTES), "30");
        EXPECT_TRUE(d.Checked(IDC_SCHED_LOOP));
        EXPECT_FALSE(d.Checked(IDC_SCHED_HANGUP));
        d.Screenshot("scheduler_two_events");
        // Cancel Event Changes shows the stored event again.
        d.SetText(IDC_SCHED_FILTER, "dropped");
        Press(d, IDC_SCHED_CANCELEVENT);
        EXPECT_EQ(d.Text(IDC_SCHED_FILTER), "");

        Press(d, IDC_SCHED_DELETE); // the last: the one before it becomes current
        EXPECT_EQ(Rows(d), 1);
        EXPECT_EQ(g_Schedule->count, 1);
        EXPECT_EQ(g_CurrentScheduleEvent, first);
        EXPECT_EQ(d.Text(IDC_SCHED_SEARCH), "edited");
        EXPECT_TRUE(d.Enabled(IDC_SCHED_SEARCH));
        Press(d, IDC_SCHED_DELETE); // the only one: the editor is empty and disabled
        EXPECT_EQ(Rows(d), 0);
        EXPECT_EQ(g_Schedule->count, 0);
        EXPECT_EQ(g_CurrentScheduleEvent, nullptr);
        EXPECT_FALSE(d.Enabled(IDC_SCHED_SEARCH));
        EXPECT_EQ(d.Text(IDC_SCHED_SEARCH), "");
        // With no current event the command has to return without touching the list.
        Press(d, IDC_SCHED_DELETE); // nothing left: nothing happens
        Press(d, IDCANCEL);
    });
    // Cancel restores the file's state.
    EXPECT_EQ(g_Schedule->count, 2);
    EXPECT_EQ(FileText(), TwoEvents());
}

TEST_F(SchedulerDlgTest, EmptyGroupListWarnsAndIsSavedAsNone)
{
    Run([&](DialogDriver& d) {
        Press(d, IDC_SCHED_ADD);
        d.SetText(IDC_SCHED_GROUPLIST, "");
        Press(d, IDC_SCHED_SAVEEVENT);
        // The local copy hides the fixture's recorder of the same name, so the recorder has to be
        // reached through this.
        auto boxes = this->boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "There is no group list selected.  The event won't execute without a group list.");
        EXPECT_EQ(boxes[0].caption, "Warning");
        // The box is a warning and not a refusal: the event is stored, and an empty list name is
        // kept as null rather than as an empty string.
        EXPECT_EQ(g_CurrentScheduleEvent->groupList, nullptr);
        Press(d, IDCANCEL);
    });
}

TEST_F(SchedulerDlgTest, SaveWritesTheScheduleAndContinuous)
{
    auto run = Run([&](DialogDriver& d) {
        Press(d, IDC_SCHED_ADD);
        d.ChooseComboItem(IDC_SCHED_MONTH, "March");
        d.SetText(IDC_SCHED_DAY, "5");
        d.SetText(IDC_SCHED_HOUR, "10");
        Press(d, IDC_SCHED_AM);
        d.SetText(IDC_SCHED_MINUTE, "0");
        d.SetText(IDC_SCHED_GROUPLIST, "a.lst");
        d.SetText(IDC_SCHED_FILTER, "sample");
        Press(d, IDC_SCHED_LASTNEW);
        d.SetText(IDC_SCHED_LASTNEWCOUNT, "1500");
        CheckDlgButton(d.Window(), IDC_SCHED_CONTINUOUS, BST_CHECKED);
        // Pressed without Save Event before it: Save itself stores the fields of the current event
        // first and then writes the file.
        Press(d, IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    // Continuous belongs to the whole schedule and is read back from the settings; the loop value
    // in the event's record stays 0.
    EXPECT_EQ(GetSchedLoop(), 1u);
    // Built from the file layout and not read back through the program, so an error made alike in
    // writing and reading would still show. The 3 in the tail is the choice of recent unread
    // articles, and 1500 is its count.
    std::string expected = ScheduleBytes()
                               .Header(6, 1)
                               .U32(0x7E5F892E).U32(8).U32(1)
                               .Time(1900, 0, 1, 1, 0)     // last run with its month cleared
                               .Time(2025, 3, 5, 10, 0, 2) // year and weekday of the day it was added
                               .Str("a.lst").Str("(.jpg | .gif)").Str("sample")
                               .V6Tail(3, "300", "1500", 0, 0, 1)
                               .Text();
    EXPECT_EQ(FileText(), expected);
}

TEST_F(SchedulerDlgTest, FailedSaveShowsAMessageAndStaysOpen)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), TwoEvents()));
    auto run = Run([&](DialogDriver& d) {
        Press(d, IDC_SCHED_ADD);
        {
            // The hold ends with this block, so the second Save below finds the file free.
            pwtest::HeldOpenFile held(SchedPath(), 0);
            ASSERT_TRUE(held.IsHeld());
            Press(d, IDOK);
            d.Pump(50);
            EXPECT_TRUE(d.IsOpen());
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_NE(boxes.Boxes()[0].text.find("could not be saved"), std::string::npos);
        }
        // The failed write must not have cut or emptied the file: it still holds two events while
        // the editor has three.
        EXPECT_EQ(FileText(), TwoEvents());
        Press(d, IDOK); // the file is free again
    });
    EXPECT_EQ(run.result, IDOK);
    DataFileStatus status;
    // Read from the disk into a list of its own, which the test has to free. 2 events from the
    // file and 1 added make 3.
    ScheduleEventList* back = ReadSchedEventList(SchedPath(), &status);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 3);
    FreeScheduleEventList(back);
}

// A Save that could not write changes nothing: Cancel afterwards leaves the "Continuous"
// setting as it was, like the schedule itself.
TEST_F(SchedulerDlgTest, FailedSaveThenCancelKeepsTheContinuousSetting)
{
    ASSERT_TRUE(pwtest::WriteFileBytes(SchedPath(), TwoEvents()));
    auto run = Run([&](DialogDriver& d) {
        // Set directly, as no command is needed: the dialog reads the box when it saves.
        CheckDlgButton(d.Window(), IDC_SCHED_CONTINUOUS, BST_CHECKED);
        {
            pwtest::HeldOpenFile held(SchedPath(), 0);
            ASSERT_TRUE(held.IsHeld());
            Press(d, IDOK);
            EXPECT_TRUE(d.IsOpen());
        }
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(run.result, IDCANCEL);
    // The setting must not be stored ahead of the file. If it were, it would survive the Cancel
    // although the schedule did not change.
    EXPECT_EQ(GetSchedLoop(), 0u);
    EXPECT_EQ(FileText(), TwoEvents());
}

TEST_F(SchedulerDlgTest, MinuteSpinTooltipsWatchAndHelp)
{
    Run([&](DialogDriver& d) {
        Press(d, IDC_SCHED_ADD);
        // The message an up-down control sends to its parent, with the new position 7 in the high
        // word and the control's handle in lParam. The handler writes the minute with two digits.
        SendMessageA(d.Window(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7),
                     reinterpret_cast<LPARAM>(d.Item(IDC_SCHED_MINUTESPIN)));
        EXPECT_EQ(d.Text(IDC_SCHED_MINUTE), "07");
        Press(d, IDC_SCHED_WATCH);
        // The page to open is caught by the fixture's shell recorder, so its address can be
        // checked here.
        ASSERT_EQ(shell.Targets().size(), 1u);
        EXPECT_NE(shell.Targets()[0].find("tutorial.php?a=pwscheduler"), std::string::npos);
        d.F1();
        ASSERT_FALSE(help.Pages().empty());
        EXPECT_EQ(help.Pages().back(), "SchedulerOverview.html");
        Press(d, IDCANCEL);
    });
    // The two blanks inside the text are part of what is compared.
    EXPECT_STREQ(ScheduleToolTipText(IDC_SCHED_CONTINUOUS), "Ignore start times  Run events repeatedly.");
    EXPECT_STREQ(ScheduleToolTipText(IDC_SCHED_LASTNEWSPIN), "Search Recent Unread Articles");
    EXPECT_STREQ(ScheduleToolTipText(IDOK), "Save Changes to the Schedule and Exit");
    // A control without a tooltip gives null, not an empty string.
    EXPECT_EQ(ScheduleToolTipText(IDC_SCHED_TYPEBOX), nullptr);
}

} // namespace
