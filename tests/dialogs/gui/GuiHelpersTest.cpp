// The small GUI helpers on real windows: the progress bar's redraw rule, dialog tooltips
// through the thread's message hook, the multiple-selection paths, the article-number
// reader and popup menus.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "dialogs/gui/CPWToolTip.h"
#include "dialogs/gui/CommonOpen.h"
#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/Menu.h"
#include "dialogs/gui/PWProgress.h"

namespace {

HWND MakeParent()
{
    HWND w = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    return w;
}

// For a child window the menu argument carries the control id, which is how the tests below find
// controls by number. The id also shifts the control down, so 101 lands at y 11 and 102 at y 12.
HWND MakeChild(HWND parent, const char* cls, int id, const char* text = "")
{
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE, 10, 10 + id % 100, 100, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// A window procedure gets no pointer to the test, so the recorded positions and the replaced
// procedure are kept in globals.
std::vector<int> g_sentPositions;
WNDPROC g_progressProc = nullptr;
LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == PBM_SETPOS) g_sentPositions.push_back(static_cast<int>(w));
    // The message must still reach the original procedure, or the bar would not move and
    // PBM_GETPOS would not return 4.
    return CallWindowProcA(g_progressProc, h, m, w, l);
}

} // namespace

// A position is sent when its whole percent differs from the last one sent. With an upper of 200,
// position 1 is still 0 percent and is held back, while 2 is 1 percent and goes out. With an upper
// of 0 there is no percent, so a change of position decides. With an upper of 3 the steps are 0,
// 33, 66 and 100 percent, and all four are sent.
TEST(PWProgressRule, SendsAtMostOncePerPercent)
{
    struct {
        int upper;
        std::vector<int> positions;
        std::vector<int> sent;
    } cases[] = {
        {200, {0, 1, 2}, {0, 2}},
        {200, {0, 0, 1, 2, 3, 4}, {0, 2, 4}},
        {0, {5, 5, 6, 6, 7}, {5, 6, 7}},
        {100, {0, 100, 100}, {0, 100}},
        {3, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (auto& c : cases) {
        // The rule keeps its state in these two variables, which the caller owns. Starting at -1,
        // which no percent equals, lets the first position through, and each case needs a fresh
        // pair.
        int lastPercent = -1, lastPos = -1;
        std::vector<int> sent;
        for (int p : c.positions)
            if (ProgressShouldSend(c.upper, p, lastPercent, lastPos)) sent.push_back(p);
        EXPECT_EQ(sent, c.sent) << "upper " << c.upper;
    }
    // No overflow near the top of the int range.
    int lastPercent = -1, lastPos = -1;
    // The position times 100 does not fit in 32 bits. The exact quotient is just under 100 and is
    // cut to 99.
    EXPECT_TRUE(ProgressShouldSend(0x7fffffff, 0x7ffffffe, lastPercent, lastPos));
    EXPECT_EQ(lastPercent, 99);
}

TEST(PWProgressControl, SendsTheRuleToARealControl)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    HWND parent = MakeParent();
    ASSERT_NE(parent, nullptr);
    {
        PWProgress progress;
        ASSERT_TRUE(progress.Create(parent, 0, 0, 200, 16, 0, 200));
        ASSERT_NE(progress.GetHwnd(), nullptr);
        EXPECT_EQ(SendMessageA(progress.GetHwnd(), PBM_GETRANGE, FALSE, 0), 200);
        g_sentPositions.clear();
        // The counting procedure goes in after Create, so only messages from the SetPos calls
        // below are recorded.
        g_progressProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(progress.GetHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
        ListProgress* asList = &progress;
        EXPECT_TRUE(asList->SetPos(1));
        EXPECT_TRUE(progress.SetPos(2));
        EXPECT_TRUE(progress.SetPos(3));
        EXPECT_TRUE(progress.SetPos(4));
        // Positions 1 and 3 fall in the same percent as the position before them, 0 and 2, so
        // SetPos returns true for them without sending a message.
        EXPECT_EQ(g_sentPositions, (std::vector<int>{2, 4}));
        EXPECT_EQ(SendMessageA(progress.GetHwnd(), PBM_GETPOS, 0, 0), 4);
    }
    DestroyWindow(parent);
}

// The open dialogs share one message hook and a use count. Each AddDialogToolTips raises the
// count, each matching removal lowers it, and the hook goes when the count reaches 0.
TEST(DialogToolTips, TheHookLivesWhileOneDialogIsOpen)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HWND first = MakeParent(), second = MakeParent();
    HWND button1 = MakeChild(first, "BUTTON", 101, "OK");
    HWND label1 = MakeChild(first, "STATIC", 102, "label");
    HWND edit2 = MakeChild(second, "EDIT", 201);
    ASSERT_TRUE(first && second && button1 && label1 && edit2);

    HWND tip1 = AddDialogToolTips(first);
    ASSERT_NE(tip1, nullptr);
    EXPECT_EQ(DialogToolTipHookUses(), 1);
    HWND tip2 = AddDialogToolTips(second);
    ASSERT_NE(tip2, nullptr);
    EXPECT_EQ(DialogToolTipHookUses(), 2);
    EXPECT_TRUE(DialogToolTipHookInstalled());

    // One tool per control that is not static text.
    EXPECT_EQ(SendMessageA(tip1, TTM_GETTOOLCOUNT, 0, 0), 1);
    TOOLINFOA info = {};
    // The structure size must be set before the message is sent, because the tooltip control uses
    // it to tell which layout the caller has.
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessageA(tip1, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)));
    // The tool is identified by the control's window handle, not by its id 101.
    EXPECT_EQ(reinterpret_cast<HWND>(info.uId), button1);

    // Who would get a relayed mouse message.
    EXPECT_EQ(DialogToolTipTargetFor(button1), tip1);
    EXPECT_EQ(DialogToolTipTargetFor(edit2), tip2);
    EXPECT_EQ(DialogToolTipTargetFor(first), nullptr);   // the dialog itself
    HWND stranger = MakeParent();
    EXPECT_EQ(DialogToolTipTargetFor(stranger), nullptr); // a window of no dialog

    // Closing one of the two keeps the hook for the other.
    RemoveDialogToolTips(first);
    EXPECT_FALSE(IsWindow(tip1));
    EXPECT_EQ(DialogToolTipHookUses(), 1);
    EXPECT_TRUE(DialogToolTipHookInstalled());
    // Once the first dialog's record is gone, its button no longer finds a tooltip, although the
    // button window still exists.
    EXPECT_EQ(DialogToolTipTargetFor(button1), nullptr);
    EXPECT_EQ(DialogToolTipTargetFor(edit2), tip2);
    RemoveDialogToolTips(first); // no record: nothing happens
    EXPECT_EQ(DialogToolTipHookUses(), 1);
    RemoveDialogToolTips(second);
    EXPECT_EQ(DialogToolTipHookUses(), 0);
    EXPECT_FALSE(DialogToolTipHookInstalled());
    DestroyWindow(first);
    DestroyWindow(second);
    DestroyWindow(stranger);
}

// AddTool looks the control up by its id in the dialog. Id 7 exists and takes a text of 300
// characters; id 8 does not, so the call fails and the tool count stays at 1.
TEST(CPWToolTip, AddsAToolByControlId)
{
    HWND dialog = MakeParent();
    MakeChild(dialog, "BUTTON", 7, "Go");
    CPWToolTip tip;
    ASSERT_TRUE(tip.Create(dialog, TTS_ALWAYSTIP));
    EXPECT_TRUE(tip.AddTool(7, std::string(300, 'x').c_str()));
    EXPECT_FALSE(tip.AddTool(8, "no such control"));
    EXPECT_EQ(SendMessageA(tip.GetHwnd(), TTM_GETTOOLCOUNT, 0, 0), 1);
    DestroyWindow(dialog);
}

// The buffer holds the folder, then each name, all ended by a null, with one more null after the
// last. The third argument is the offset of the first name: "C:\Files" has 8 characters and a
// null, so names start at 9. A root folder already ends in a backslash and must not get a second
// one.
TEST(CommonOpen, MultipleSelectionPaths)
{
    const char root[] = "C:\\\0a\0b\0c\0";
    EXPECT_EQ(SplitMultiSelection(root, sizeof root, 4), (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\c"}));
    const char sub[] = "C:\\Files\0x.nzb\0y.nzb\0";
    EXPECT_EQ(SplitMultiSelection(sub, sizeof sub, 9),
              (std::vector<std::string>{"C:\\Files\\x.nzb", "C:\\Files\\y.nzb"}));
    // For a single file the buffer is one full path. Offset 9 is again where the name starts, but
    // a backslash comes before it instead of a null.
    const char one[] = "C:\\Files\\one.nzb\0";
    EXPECT_EQ(SplitMultiSelection(one, sizeof one, 9), (std::vector<std::string>{"C:\\Files\\one.nzb"}));
    EXPECT_TRUE(SplitMultiSelection(nullptr, 0, 0).empty());
}

TEST(DlgItemArticleNumber, ReadsLeadingDigits)
{
    HWND dialog = MakeParent();
    HWND edit = MakeChild(dialog, "EDIT", 5);
    SendMessageA(edit, EM_SETLIMITTEXT, 1000, 0);
    // Reading stops at the first character that is not a digit, so "12abc" gives 12. The largest
    // 64-bit value is still accepted; one more gives 0 with the flag false, just like a text
    // without digits.
    struct {
        std::string text;
        uint64_t number;
        bool digit;
    } cases[] = {{"12abc", 12, true},          {"abc", 0, false},
                 {"", 0, false},               {"18446744073709551615", 18446744073709551615ull, true},
                 {std::string(255, '9'), 0, false}, {"007", 7, true},
                 // Past 64 bits: no number, where it once wrapped (2^64 read as 0).
                 {"18446744073709551616", 0, false}, {std::string(40, '9'), 0, false}};
    for (auto& c : cases) {
        SetWindowTextA(edit, c.text.c_str());
        // The flag starts as the opposite of the expected value, so the check fails if the
        // function leaves it unwritten.
        bool digit = !c.digit;
        EXPECT_EQ(GetDlgItemArticleNumber(dialog, 5, &digit).Value(), c.number) << c.text;
        EXPECT_EQ(digit, c.digit) << c.text;
    }
    SetWindowTextA(edit, "");
    // The flag pointer may be left out.
    EXPECT_EQ(GetDlgItemArticleNumber(dialog, 5).Value(), 0u);
    // A count field keeps the count it holds when the digits run past 64 bits.
    struct {
        const char* text;
        uint64_t count;
    } counts[] = {{"250", 250}, {"x", 0}, {"", 0}, {"18446744073709551616", 42}, {"99999999999999999999999", 42}};
    for (auto& c : counts) {
        SetWindowTextA(edit, c.text);
        // The held count of 42 comes back only for numbers too large to fit. Text without digits,
        // or an empty field, gives 0 instead.
        EXPECT_EQ(GetDlgItemCount(dialog, 5, ArticleNumber(42)).Value(), c.count) << c.text;
    }
    DestroyWindow(dialog);
}

TEST(PopupMenu, CreateAppendDestroy)
{
    Menu menu;
    // Before Create there is no menu handle, so Track returns 0, the same value as when nothing is
    // chosen, and Append fails.
    EXPECT_EQ(menu.Track(nullptr, 0, 0, TPM_RETURNCMD), 0u);
    EXPECT_FALSE(menu.Append("x", 1));
    ASSERT_TRUE(menu.Create());
    // A second Create is refused while a menu exists, whereas Destroy may be repeated and still
    // returns true.
    EXPECT_FALSE(menu.Create());
    EXPECT_TRUE(menu.Append("First", 1));
    EXPECT_TRUE(menu.Append("Second", 2));
    EXPECT_EQ(GetMenuItemCount(menu.GetHandle()), 2);
    EXPECT_TRUE(menu.Destroy());
    EXPECT_TRUE(menu.Destroy());
    EXPECT_EQ(menu.GetHandle(), nullptr);
}

TEST(HelpTopic, TheHelpFileIsTheProgramPathWithChm)
{
    std::string help = GetHelpFilePath();
    // The size must be checked first, because the subtraction below would wrap around for a path
    // shorter than 4 characters.
    ASSERT_GT(help.size(), 4u);
    EXPECT_EQ(help.substr(help.size() - 4), ".chm");
    // The extension is replaced, not added to, so a name ending in .exe.chm would fail here.
    EXPECT_EQ(help.find(".exe"), std::string::npos);
}
