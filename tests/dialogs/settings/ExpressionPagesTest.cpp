// The Header Filter and Search Strings pages inside the real sheet: the EDSF bits each
// page owns, every setting's round trip, the expression checks when a page is left, and
// the program-wide expressions recompiled by Apply.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "dialogs/gui/SleepState.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/ExpressionPages.h"
#include "dialogs/settings/SettingsSheet.h"
#include "foundation/settings/Config.h"
#include "headers/GlobalExpressions.h"
#include "headers/SearchExpression.h"
#include "support/dialogs/DialogTest.h"

namespace {

using pwtest::DialogDriver;

// Tests two settings pages that share one EDSF word, first through the pure bit functions and then
// through the real sheet. The page tests set values in memory, let a script edit the controls and
// leave by Apply, OK or Cancel, then compare the getters, the values under key and the compiled
// global expressions. Malformed expressions bring up message boxes whose answer the test chooses
// beforehand through boxes, which decides whether the page may be left. Apply changes program-wide
// objects, so the fixture starts from a fresh configuration and clears the expressions and the
// default operator afterwards.
const int kHeaderFilterTab = 2;
const int kSearchStringsTab = 5;

class ExpressionPagesTest : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        FreshConfig();
    }
    void TearDown() override
    {
        // Apply can change the default operator and compile new expressions into these globals;
        // left as they are, they would alter what later tests match.
        g_ImplicitOperator = kSearchOr;
        for (SearchString* s : {&g_HeaderFilter, &g_GlobalSearch, &g_GlobalFilter, &g_FilenameFilter}) s->SetText(nullptr);
        pwtest::DialogTest::TearDown();
    }
};

// Limits are stored unsigned, so a negative one is its two's complement: -3 becomes 0xFFFFFFFD.
uint32_t Neg(int v) { return static_cast<uint32_t>(v); }

TEST(EdsfBitsTest, EachPageRewritesOnlyItsOwnBits)
{
    struct Case {
        uint32_t old;
        bool headerOn;
        uint32_t searchEnabled;
        uint32_t afterHeader;
        uint32_t afterSearch;
    };
    // The bits are inverted: a set bit means the feature is off. Bit 0x100 belongs to the header
    // filter and 0x2FF to the search page. From 0x400 with only 0x200 enabled, the search page
    // sets the other eight bits and gives 0x4FF, while 0x400 itself passes through. From all ones
    // with everything on, each page clears just its own bits.
    const Case cases[] = {
        {256, false, 0x2FF, 256, 256},           // fresh: header filter off, every expression on
        {256, true, 0x2FF, 0, 256},
        {256, false, 0x2FF & ~0x1u, 256, 257},   // "Main Search" unchecked: bit 1, 256 kept
        {0, false, 0, 256, 0x2FF},
        {0xFFFFFFFF, true, 0x2FF, 0xFFFFFEFF, 0xFFFFFD00},  // bits no page owns stay
        {0x400, true, 0x200, 0x400, 0x400 | 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderFilterEdsf(c.old, c.headerOn), c.afterHeader) << c.old;
        EXPECT_EQ(SearchStringsEdsf(c.old, c.searchEnabled), c.afterSearch) << c.old;
    }
    // The switch table must cover the search page's mask exactly and leave out the header filter's
    // bit. A switch added to the table without widening the mask, or the reverse, fails here.
    uint32_t all = 0;
    for (const EdsfSwitch& s : kSearchStringsSwitches) all |= s.bit;
    EXPECT_EQ(all, kSearchStringsEdsfBits);
    EXPECT_EQ(all & kHeaderFilterEdsfBits, 0u);
}

TEST_F(ExpressionPagesTest, FreshEdsfShowsHeaderFilterOffAndEveryExpressionOn)
{
    EXPECT_EQ(GetEDSF(), 256u);
    OnSettingsPage(kHeaderFilterTab, [](DialogDriver& d) {
        EXPECT_FALSE(d.Checked(IDC_HF_ENABLE));
        d.ShowPage(kSearchStringsTab);
        for (const EdsfSwitch& s : kSearchStringsSwitches) EXPECT_TRUE(d.Checked(s.controlId)) << s.controlId;
        d.Click(IDC_SS_MAINSEARCH);   // unchecked: bit 1
        d.OK();
    });
    // 256 is still there after an OK that passed through both pages: the header filter stays off
    // and the one cleared box adds 1.
    EXPECT_EQ(GetEDSF(), 257u);
    EXPECT_EQ(key.GetDword("EDSF"), 257u);
}

// Ties a control to its getter, its setter and its value name under key, so one loop can check a
// whole group. Check boxes use the same row, with their flag held as a number.
struct NumberRow {
    int id;
    uint32_t (*get)();
    void (*set)(uint32_t);
    const char* reg;
};
// The round trip numbers these rows by position, giving each field a different value, so two
// fields wired to each other's setting would be noticed.
const NumberRow kHeaderNumbers[] = {
    {IDC_HF_MAXLINES, GetMaxLines, SetMaxLines, "MaxLines"},
    {IDC_HF_MINLINES, GetMinLines, SetMinLines, "MinLines"},
    {IDC_HF_MAXSIZE, GetMaxSize, SetMaxSize, "MaxSize"},
    {IDC_HF_MINSIZE, GetMinSize, SetMinSize, "MinSize"},
    {IDC_HF_MAXPARTS, GetMaxParts, SetMaxParts, "MaxParts"},
    {IDC_HF_CROSSPOSTS, GetMaxCrossposts, SetMaxCrossposts, "MaxCrossposts"},
};
const NumberRow kHeaderFlags[] = {
    {IDC_HF_LONGER, GetLongerThanOption, SetLongerThanOption, "LongerThanOption"},
    {IDC_HF_SHORTER, GetShorterThanOption, SetShorterThanOption, "ShorterThanOption"},
    {IDC_HF_LARGER, GetLargerThanOption, SetLargerThanOption, "LargerThanOption"},
    {IDC_HF_SMALLER, GetSmallerThanOption, SetSmallerThanOption, "SmallerThanOption"},
    {IDC_HF_MULTIPARTS, GetFilterMultipartsOption, SetFilterMultipartsOption, "FilterMultipartsOption"},
    {IDC_HF_INCOMPLETE, GetFilterIncompletes, SetFilterIncompletes, "FilterIncompletes"},
    {IDC_HF_MISSING1, GetFilterMissing1, SetFilterMissing1, "FilterMissing1"},
    {IDC_HF_MAXPARTSOPTION, GetMaxPartsOption, SetMaxPartsOption, "MaxPartsOption"},
    {IDC_HF_CROSSPOSTSOPTION, GetMaxCrosspostsOption, SetMaxCrosspostsOption, "MaxCrosspostsOption"},
};

TEST_F(ExpressionPagesTest, HeaderFilterRoundTrip)
{
    int n = 0;
    for (const NumberRow& r : kHeaderNumbers) r.set(Neg(-3 - n++));   // -3 ... -8
    for (const NumberRow& r : kHeaderFlags) r.set(7);                 // any non-zero value checks the box
    SetGHeaderFilter("spam | ad");
    // Bit 0x100 is clear, so the filter shows as on; 0x400 belongs to neither page and must still
    // be there after Apply.
    SetEDSF(0x400);
    auto run = OnSettingsPage(kHeaderFilterTab, [&](DialogDriver& d) {
        int m = 0;
        // The unsigned setting is shown as signed: 0xFFFFFFFD appears as "-3" and not as
        // 4294967293.
        for (const NumberRow& r : kHeaderNumbers) EXPECT_EQ(d.Text(r.id), std::to_string(-3 - m++)) << r.reg;
        for (const NumberRow& r : kHeaderFlags) EXPECT_TRUE(d.Checked(r.id)) << r.reg;
        EXPECT_TRUE(d.Checked(IDC_HF_ENABLE));
        EXPECT_EQ(d.Text(IDC_HF_EXPRESSION), "spam | ad");
        EXPECT_FALSE(d.ApplyEnabled());
        d.Screenshot("settings_headerfilter_page");
        // Cancel stores nothing.
        d.SetText(IDC_HF_MAXLINES, "-40");
        EXPECT_TRUE(d.ApplyEnabled());
        d.Cancel();
    });
    EXPECT_TRUE(run.closedByScript);
    // The typed -40 is gone and memory still holds the value set before the sheet opened. Nothing
    // is under key either, since the setters alone do not write there.
    EXPECT_EQ(GetMaxLines(), Neg(-3));
    EXPECT_FALSE(key.Has("MaxLines"));
    EXPECT_FALSE(key.Has("EDSF"));

    OnSettingsPage(kHeaderFilterTab, [&](DialogDriver& d) {
        int m = 0;
        // A stored negative limit is shown as it is; a typed one is refused (NumberFieldsTest).
        for (const NumberRow& r : kHeaderNumbers) d.SetText(r.id, std::to_string(100 + m++));
        // The boxes all start checked because of the 7s, so one click each must clear them and
        // store 0.
        for (const NumberRow& r : kHeaderFlags) {
            d.Click(r.id);
            EXPECT_FALSE(d.Checked(r.id)) << r.reg;
        }
        d.Click(IDC_HF_ENABLE);
        d.SetText(IDC_HF_EXPRESSION, "\"buy now\"");
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
    n = 0;
    for (const NumberRow& r : kHeaderNumbers) {
        EXPECT_EQ(r.get(), 100u + n) << r.reg;
        EXPECT_EQ(key.GetDword(r.reg), 100u + n) << r.reg;
        ++n;
    }
    for (const NumberRow& r : kHeaderFlags) EXPECT_EQ(key.GetDword(r.reg), 0u) << r.reg;
    // Switching the filter off sets its inverted bit: 0x400 | 0x100 = 0x500.
    EXPECT_EQ(key.GetDword("EDSF"), 0x500u);
    EXPECT_EQ(key.GetString("gHeaderFilter"), "\"buy now\"");
    // The download slots' header filter takes the new text without a restart.
    EXPECT_STREQ(g_HeaderFilter.GetText(), "\"buy now\"");
    // The quoted phrase is found although the subject writes it with capitals, so the match
    // ignores case.
    EXPECT_TRUE(g_HeaderFilter.Match("Subject: Buy Now cheap"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ExpressionPagesTest, HeaderFilterClicksMarkThePageChanged)
{
    OnSettingsPage(kHeaderFilterTab, [&](DialogDriver& d) {
        for (int id : {IDC_HF_LONGER, IDC_HF_SHORTER, IDC_HF_LARGER, IDC_HF_SMALLER, IDC_HF_INCOMPLETE, IDC_HF_ENABLE,
                       IDC_HF_MULTIPARTS, IDC_HF_MISSING1, IDC_HF_MAXPARTSOPTION, IDC_HF_CROSSPOSTSOPTION}) {
            // Apply clears the changed mark left by the previous click, so each box has to set it
            // again by itself.
            d.Apply();
            ASSERT_FALSE(d.ApplyEnabled());
            d.Click(id);
            EXPECT_TRUE(d.ApplyEnabled()) << id;
        }
        d.Cancel();
    });
}

TEST_F(ExpressionPagesTest, SearchStringsRadioMapping)
{
    struct Case {
        uint32_t noCache;
        int shown;
        int click;
        uint32_t stored;
    };
    // Each row loads a value, expects one button, clicks another and expects the number stored by
    // OK. The clicks run 0 to 1, 1 to 2 and 2 to 0, so each button is tested both as shown and as
    // chosen. In the last row click is 0, which means no click: OK alone replaces the 9.
    const Case cases[] = {
        {0, IDC_SS_NOCACHE_NEVER, IDC_SS_NOCACHE_ALWAYS, 1},
        {1, IDC_SS_NOCACHE_ALWAYS, IDC_SS_NOCACHE_OVER, 2},
        {2, IDC_SS_NOCACHE_OVER, IDC_SS_NOCACHE_NEVER, 0},
        {9, IDC_SS_NOCACHE_NEVER, 0, 0},   // unknown: "Never", stored as 0 by OK
    };
    for (const Case& c : cases) {
        SetNoCache(c.noCache);
        OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
            for (int id : {IDC_SS_NOCACHE_NEVER, IDC_SS_NOCACHE_ALWAYS, IDC_SS_NOCACHE_OVER})
                EXPECT_EQ(d.Checked(id), id == c.shown) << c.noCache << " " << id;
            if (c.click) d.Click(c.click);
            d.OK();
        });
        EXPECT_EQ(key.GetDword("NoCache"), c.stored) << c.noCache;
    }
}

TEST_F(ExpressionPagesTest, SearchStringsRoundTrip)
{
    SetGSearchString("jpg");
    SetGFilterString("sample");
    SetGFilenameFilter(".exe, .scr");
    SetNoCacheMax(123456);
    SetCheckForLowMemory(0);
    // AND is the default here and is clicked off below, so the later match also proves that Apply
    // changed the operator.
    SetAndByDefault(1);
    // 0x100 keeps the header filter off; the other three bits are set, so exactly their three
    // boxes must appear unchecked.
    SetEDSF(0x100 | 0x1 | 0x20 | 0x200);
    OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_SS_GLOBALSEARCH), "jpg");
        EXPECT_EQ(d.Text(IDC_SS_GLOBALFILTER), "sample");
        EXPECT_EQ(d.Text(IDC_SS_FILENAMEFILTER), ".exe, .scr");
        EXPECT_EQ(d.Text(IDC_SS_NOCACHEMAX), "123456");
        EXPECT_FALSE(d.Checked(IDC_SS_LOWMEMORY));
        EXPECT_TRUE(d.Checked(IDC_SS_ANDDEFAULT));
        for (const EdsfSwitch& s : kSearchStringsSwitches)
            EXPECT_EQ(d.Checked(s.controlId), s.bit != 0x1 && s.bit != 0x20 && s.bit != 0x200) << s.controlId;
        d.Screenshot("settings_searchstrings_page");
        d.SetText(IDC_SS_GLOBALSEARCH, "png dog");
        d.SetText(IDC_SS_GLOBALFILTER, "cat | \"big dog\"");
        d.SetText(IDC_SS_FILENAMEFILTER, ".pif");
        d.SetText(IDC_SS_NOCACHEMAX, "500");
        d.Click(IDC_SS_LOWMEMORY);
        d.Click(IDC_SS_ANDDEFAULT);
        for (const EdsfSwitch& s : kSearchStringsSwitches) d.Click(s.controlId);   // every box flips
        d.Apply();
        EXPECT_FALSE(d.ApplyEnabled());
        d.Cancel();
    });
    EXPECT_EQ(key.GetString("gSearchString"), "png dog");
    EXPECT_EQ(key.GetString("gFilterString"), "cat | \"big dog\"");
    EXPECT_EQ(key.GetString("gFilenameFilter"), ".pif");
    EXPECT_EQ(key.GetDword("NoCacheMax"), 500u);
    EXPECT_EQ(key.GetDword("CheckForLowMemory"), 1u);
    EXPECT_EQ(key.GetDword("AndByDefault"), 0u);
    // After the flip just the three boxes that were off are on, so their bits are clear and the
    // other six are set: 0x2FF without 0x221 is 0xDE, and with the header filter's 0x100 the
    // result is 0x1DE.
    EXPECT_EQ(key.GetDword("EDSF"), 0x100u | (0x2FFu & ~(0x1u | 0x20u | 0x200u)));
    // The searches use the new expressions at once, with OR as the default operator again.
    EXPECT_STREQ(g_GlobalSearch.GetText(), "png dog");
    // The text has "dog" but no "png", so it matches only if the words are joined by OR; under the
    // earlier AND default it would fail.
    EXPECT_TRUE(g_GlobalSearch.Match("a dog picture"));
    EXPECT_TRUE(g_GlobalFilter.Match("the BIG DOG show"));
    // Quoted words count as one phrase: "dog" without "big" before it is not enough, and "cat" is
    // missing too.
    EXPECT_FALSE(g_GlobalFilter.Match("a dog"));
    EXPECT_TRUE(g_FilenameFilter.Match("setup.pif"));
}

TEST_F(ExpressionPagesTest, CancelOnTheSearchPageStoresNothing)
{
    OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
        d.SetText(IDC_SS_GLOBALSEARCH, "x");
        d.Click(IDC_SS_MAINSEARCH);
        d.Click(IDC_SS_NOCACHE_OVER);
        d.Cancel();
    });
    // One text field, one check box and one radio button were changed, so Cancel is tested for
    // each kind of control.
    for (const char* v : {"gSearchString", "EDSF", "NoCache"}) EXPECT_FALSE(key.Has(v)) << v;
    EXPECT_EQ(GetEDSF(), 256u);
}

// Returns the caret's position in an edit control, or 0xFFFFFFFF if a range of text is selected,
// so comparing with a position also proves that nothing is selected. The limits are fetched
// through pointers because the packed return value has only 16 bits for each.
DWORD Selection(DialogDriver& d, int id)
{
    DWORD start = 0, end = 0;
    SendMessageA(d.Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == end ? start : 0xFFFFFFFF;
}

TEST_F(ExpressionPagesTest, MalformedGlobalFilterKeepsThePageUntilOk)
{
    // The answer is set in advance because the box comes up while the sheet is handling OK; Cancel
    // means going back to correct the text.
    boxes.SetAnswer(IDCANCEL);
    auto run = OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
        d.SetText(IDC_SS_GLOBALFILTER, "cat & (dog");
        d.SetText(IDC_SS_GLOBALSEARCH, "AND x");   // also malformed: checked only after the filter
        d.OK();
        d.Pump();
        // One box, although both fields are malformed: refusing the filter ends the check before
        // the search is looked at.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error in \"Always Filter\" String");
        EXPECT_EQ(boxes.Boxes()[0].text, "Opening '(' found without a closing ')'");
        EXPECT_TRUE(d.IsOpen());
        EXPECT_EQ(d.PageIndex(), kSearchStringsTab);
        EXPECT_EQ(GetFocus(), d.Item(IDC_SS_GLOBALFILTER));
        // "cat & (dog" has ten characters, so position 10 is its end, where the closing
        // parenthesis was still being awaited.
        EXPECT_EQ(Selection(d, IDC_SS_GLOBALFILTER), 10u);
        // Leaving for another tab is refused the same way.
        d.ShowPage(0);
        EXPECT_EQ(d.PageIndex(), kSearchStringsTab);
        ASSERT_EQ(boxes.Count(), 2u);
        // The filter passes with OK; then the search is checked.
        d.SetText(IDC_SS_GLOBALFILTER, "cat & (dog");
        // Drops the two earlier boxes, so the count after the run covers the final OK alone.
        boxes.Clear();
        boxes.SetAnswer(IDOK);
        d.OK();
    });
    EXPECT_TRUE(run.closedByScript);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error in \"Always Filter\" String");
    EXPECT_EQ(boxes.Boxes()[1].caption, "Error in \"Always Search\" String");
    EXPECT_EQ(boxes.Boxes()[1].text, "Missing text before AND");
    // Answering OK accepts the text as typed: both malformed expressions are stored unchanged.
    EXPECT_EQ(key.GetString("gFilterString"), "cat & (dog");
    EXPECT_EQ(key.GetString("gSearchString"), "AND x");
}

TEST_F(ExpressionPagesTest, MalformedGlobalSearchPutsTheCaretAtItsError)
{
    boxes.SetAnswer(IDCANCEL);
    OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
        d.SetText(IDC_SS_GLOBALSEARCH, "a & | b");
        // Changing tabs is enough to run the check, without OK or Apply.
        d.ShowPage(0);
        EXPECT_EQ(d.PageIndex(), kSearchStringsTab);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error in \"Always Search\" String");
        EXPECT_EQ(GetFocus(), d.Item(IDC_SS_GLOBALSEARCH));
        // Counting from 0, the '|' in "a & | b" is at 4: it follows '&' directly where an operand
        // is needed.
        EXPECT_EQ(Selection(d, IDC_SS_GLOBALSEARCH), 4u);
        d.Screenshot("settings_searchstrings_error");
        d.Cancel();
    });
    EXPECT_FALSE(key.Has("gSearchString"));
}

TEST_F(ExpressionPagesTest, MalformedHeaderFilterShowsItsBox)
{
    boxes.SetAnswer(IDCANCEL);
    auto run = OnSettingsPage(kHeaderFilterTab, [&](DialogDriver& d) {
        d.SetText(IDC_HF_EXPRESSION, "((a)");
        d.ShowPage(0);
        EXPECT_EQ(d.PageIndex(), kHeaderFilterTab);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error in \"Header Filter\" String");
        EXPECT_EQ(GetFocus(), d.Item(IDC_HF_EXPRESSION));
        // The inner pair is closed but the outer one is not, so the error is at the end of the
        // four characters.
        EXPECT_EQ(Selection(d, IDC_HF_EXPRESSION), 4u);
        // The same text now gets the other answer, so the move that was just refused goes through;
        // the final OK is then pressed from another page and must still store the filter.
        boxes.SetAnswer(IDOK);
        d.ShowPage(0);
        EXPECT_EQ(d.PageIndex(), 0);
        d.OK();
    });
    EXPECT_TRUE(run.closedByScript);
    EXPECT_EQ(key.GetString("gHeaderFilter"), "((a)");
}

TEST_F(ExpressionPagesTest, AsleepTheCaretMarksTheErrorButTheFocusStays)
{
    boxes.SetAnswer(IDCANCEL);
    int asleep = 1;
    // The flag is handed over as a pointer to a local variable, so it has to be withdrawn before
    // the test returns.
    SetSleepFlag(&asleep);
    OnSettingsPage(kSearchStringsTab, [&](DialogDriver& d) {
        SetFocus(d.Item(IDC_SS_GLOBALSEARCH));
        d.SetText(IDC_SS_GLOBALFILTER, "cat & (dog");
        // The focus is read back, not assumed, so the check below compares with the window that
        // really had it before the error.
        HWND before = GetFocus();
        d.ShowPage(0);
        EXPECT_EQ(d.PageIndex(), kSearchStringsTab);
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(GetFocus(), before);
        EXPECT_NE(GetFocus(), d.Item(IDC_SS_GLOBALFILTER));
        // The caret moves to the end of the malformed text even though the field never receives
        // the focus.
        EXPECT_EQ(Selection(d, IDC_SS_GLOBALFILTER), 10u);
        d.Cancel();
    });
    SetSleepFlag(nullptr);
}

} // namespace
