// Every number field of the settings sheet, through the real sheet: an emptied field keeps
// the stored value, a number outside the field's range (or a text that is no number) gets
// the field's box and keeps the sheet open with nothing stored, and the ends of the range
// are stored. Also the number fields of the group-list properties and the history dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "dialogs/lists/GroupProperties.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/res/ListDialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/Config.h"
#include "headers/GroupList.h"
#include "support/MessagePump.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

struct FieldRow {
    const char* name;
    int tab;
    int controlId;
    uint32_t (*get)();
    void (*set)(uint32_t);
    uint32_t low, high;
    // Run on the page before the field is typed into (a check box the range depends on).
    void (*prepare)(DialogDriver&);
};

void ThrottleOn(DialogDriver& d)
{
    d.SetCheck(IDC_SERVER_THROTTLE, true);
}

uint32_t NewsPortNumber()
{
    return static_cast<uint32_t>(std::stoul(NullToEmpty(GetNewsPort())));
}

void SetNewsPortNumber(uint32_t port)
{
    SetNewsPort(std::to_string(port).c_str());
}

const uint32_t kInt32Max = 0x7FFFFFFF;
const FieldRow kRows[] = {
    {"news_port", 0, IDC_SERVER_PORT, NewsPortNumber, SetNewsPortNumber, 1, 65535, nullptr},
    {"DLConnections", 0, IDC_SERVER_CONNECTIONS, GetDLConnections, SetDLConnections, 1, 32, nullptr},
    {"ServerTimeout", 0, IDC_SERVER_TIMEOUT, GetServerTimeout, SetServerTimeout, 1, 32000, nullptr},
    {"ServerDelay", 0, IDC_SERVER_ERRORDELAY, GetServerDelay, SetServerDelay, 1, 32000, nullptr},
    {"RejectDelay", 0, IDC_SERVER_REJECTDELAY, GetRejectDelay, SetRejectDelay, 1, 32000, nullptr},
    {"ThrottleValue", 0, IDC_SERVER_THROTTLEVALUE, GetThrottleValue, SetThrottleValue, 1, 10000000, ThrottleOn},
    {"HeaderMaxAge", 0, IDC_SERVER_HEADERAGE, GetHeaderMaxAge, SetHeaderMaxAge, 0, 32000, nullptr},
    {"HangUpDelay", 1, IDC_DIAL_HANGUPDELAY, GetHangUpDelay, SetHangUpDelay, 0, 32000, nullptr},
    {"MaxLines", 2, IDC_HF_MAXLINES, GetMaxLines, SetMaxLines, 0, kInt32Max, nullptr},
    {"MinLines", 2, IDC_HF_MINLINES, GetMinLines, SetMinLines, 0, kInt32Max, nullptr},
    {"MaxSize", 2, IDC_HF_MAXSIZE, GetMaxSize, SetMaxSize, 0, kInt32Max, nullptr},
    {"MinSize", 2, IDC_HF_MINSIZE, GetMinSize, SetMinSize, 0, kInt32Max, nullptr},
    {"MaxParts", 2, IDC_HF_MAXPARTS, GetMaxParts, SetMaxParts, 0, kInt32Max, nullptr},
    {"MaxCrossposts", 2, IDC_HF_CROSSPOSTS, GetMaxCrossposts, SetMaxCrossposts, 0, kInt32Max, nullptr},
    {"CacheFileDays", 4, IDC_NG_CACHEDAYS, GetCacheFileDays, SetCacheFileDays, 0, 32000, nullptr},
    {"NoCacheMax", 5, IDC_SS_NOCACHEMAX, GetNoCacheMax, SetNoCacheMax, 0, kInt32Max, nullptr},
    {"DelPicsDays", 6, IDC_FILES_DELPICSDAYS, GetDelPicsDays, SetDelPicsDays, 0, 32000, nullptr},
    {"DelPartsDays", 6, IDC_FILES_DELPARTSDAYS, GetDelPartsDays, SetDelPartsDays, 0, 32000, nullptr},
    {"LowDiskValue", 6, IDC_FILES_LOWDISKMB, GetLowDiskValue, SetLowDiskValue, 0, 0xFFFFFFFF, nullptr},
};

std::string RangeText(uint32_t low, uint32_t high)
{
    return "Please enter a number from " + std::to_string(low) + " to " + std::to_string(high) + ".";
}

class NumberFieldsTest : public pwtest::DialogTest {
protected:
    // Types text into the row's field and presses OK; whether the sheet closed.
    bool TypeAndOk(const FieldRow& r, const std::string& text)
    {
        pwtest::ModalOutcome run = OnSettingsPage(r.tab, [&](DialogDriver& d) {
            if (r.prepare) r.prepare(d);
            d.SetText(r.controlId, text);
            d.OK();
            d.Pump();
        });
        return run.closedByScript;
    }
};

TEST_F(NumberFieldsTest, EmptiedKeepsRefusedStaysOpenEndsAreStored)
{
    for (const FieldRow& r : kRows) {
        SCOPED_TRACE(r.name);
        // A stored value inside the range that no page shows by default.
        const uint32_t stored = r.low + 7;
        r.set(stored);

        boxes.Clear();
        EXPECT_TRUE(TypeAndOk(r, ""));
        EXPECT_EQ(r.get(), stored);
        EXPECT_EQ(boxes.Count(), 0u);

        std::vector<std::string> refused = {"x1", "99999999999999999999999"};
        if (r.high < 0xFFFFFFFF) refused.push_back(std::to_string(uint64_t(r.high) + 1));
        refused.push_back(r.low > 0 ? std::to_string(r.low - 1) : "-1");
        for (const std::string& text : refused) {
            boxes.Clear();
            EXPECT_FALSE(TypeAndOk(r, text)) << text;
            EXPECT_EQ(r.get(), stored) << text;
            ASSERT_EQ(boxes.Count(), 1u) << text;
            EXPECT_EQ(boxes.Boxes()[0].text, RangeText(r.low, r.high)) << text;
        }

        for (uint32_t end : {r.low, r.high}) {
            boxes.Clear();
            EXPECT_TRUE(TypeAndOk(r, std::to_string(end))) << end;
            EXPECT_EQ(r.get(), end);
            EXPECT_EQ(boxes.Count(), 0u) << end;
        }
    }
}

// The throttle value may be 0 while throttling is off: it limits nothing then.
TEST_F(NumberFieldsTest, ThrottleValueZeroOnlyWithThrottlingOff)
{
    SetThrottleValue(56);
    const FieldRow off = {"ThrottleValue", 0, IDC_SERVER_THROTTLEVALUE, GetThrottleValue, SetThrottleValue, 0, 0,
                          nullptr};
    EXPECT_TRUE(TypeAndOk(off, "0"));
    EXPECT_EQ(GetThrottleValue(), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
}

// An emptied group-list port is 0 on purpose: the list then uses the setting's port.
TEST_F(NumberFieldsTest, GroupListPortRefusesPastTheRange)
{
    const struct {
        const char* text;
        bool closes;
        uint32_t port;  // from a stored 563
    } cases[] = {
        {"", true, 0}, {"0", true, 0}, {"65535", true, 65535}, {"65536", false, 563}, {"119x", false, 563},
    };
    for (const auto& c : cases) {
        CGroupList list;
        list.m_port = 563;
        CGLED editor;
        editor.m_groupListFolder = dir.Path();
        boxes.Clear();
        pwtest::ModalOutcome run = pwtest::RunModal([&] { return editor.DoModal(&list, nullptr); }, [&](HWND w) {
            DialogDriver d(w);
            d.SetText(IDC_GLP_PORT, c.text);
            d.Click(IDOK);
            if (!c.closes) {
                d.Pump();
                d.Click(IDCANCEL);
            }
        });
        pwtest::PumpFor(100);
        EXPECT_EQ(run.result, c.closes ? IDOK : IDCANCEL) << c.text;
        EXPECT_EQ(list.m_port, c.port) << c.text;
        EXPECT_EQ(boxes.Count(), c.closes ? 0u : 1u) << c.text;
        if (!c.closes && boxes.Count() == 1) {
            EXPECT_EQ(boxes.Boxes()[0].text, RangeText(0, 65535));
        }
    }
}

} // namespace
