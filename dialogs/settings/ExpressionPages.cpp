/*
 * Runs two settings pages, one for the header filter and one for the search strings, driven mostly
 * by tables that pair a control with its getter and setter. Both pages keep their on/off switches
 * in one shared EDSF word where a set bit means off, and each page replaces only its own bits.
 * When the user leaves a page, its expressions are checked and an error can hold the user there.
 * Apply stores the numbers first, then the other settings, hands the new texts to the live
 * expression objects, and saves last.
 */
#include "dialogs/settings/ExpressionPages.h"

#include "dialogs/gui/SleepState.h"
#include "dialogs/res/DialogIds.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "headers/GlobalExpressions.h"
#include "headers/SearchExpression.h"

// InitSearchStringsPage ticks a box when its bit is clear, and ApplySearchStringsPage collects the
// bits of the ticked boxes. A new row also needs its id in kSearchChangeButtons, a larger array
// size and its bit in kSearchStringsEdsfBits.
const EdsfSwitch kSearchStringsSwitches[9] = {
    {0x1, IDC_SS_MAINSEARCH},      {0x2, IDC_SS_GLOBALSEARCH_ON}, {0x4, IDC_SS_GROUPSEARCH},
    {0x8, IDC_SS_LISTSEARCH},      {0x10, IDC_SS_MAINFILTER},     {0x20, IDC_SS_GLOBALFILTER_ON},
    {0x40, IDC_SS_GROUPFILTERS},   {0x80, IDC_SS_LISTFILTER},     {0x200, IDC_SS_FILENAMEFILTER_ON},
};

// Switches all the header filter bits together: on clears them, off sets them. The bits outside
// the mask pass through, so the Search Strings switches keep their state.
uint32_t HeaderFilterEdsf(uint32_t old, bool headerFilterOn)
{
    return headerFilterOn ? (old & ~kHeaderFilterEdsfBits) : (old | kHeaderFilterEdsfBits);
}

// Takes the enabled bits and stores their inverse, limited to this page's mask. With 0x1 and 0x2
// in the mask and enabledBits 0x1, bit 0x1 ends up clear (on) and 0x2 set (off), whatever old held
// for them. Bits outside the mask come from old.
uint32_t SearchStringsEdsf(uint32_t old, uint32_t enabledBits)
{
    return (old & ~kSearchStringsEdsfBits) | (kSearchStringsEdsfBits & ~enabledBits);
}

namespace {

// ---- Header Filter ----

const PageSetting kHeaderFlags[] = {
    {IDC_HF_LONGER, GetLongerThanOption, SetLongerThanOption},
    {IDC_HF_SHORTER, GetShorterThanOption, SetShorterThanOption},
    {IDC_HF_LARGER, GetLargerThanOption, SetLargerThanOption},
    {IDC_HF_SMALLER, GetSmallerThanOption, SetSmallerThanOption},
    {IDC_HF_MULTIPARTS, GetFilterMultipartsOption, SetFilterMultipartsOption},
    {IDC_HF_INCOMPLETE, GetFilterIncompletes, SetFilterIncompletes},
    {IDC_HF_MISSING1, GetFilterMissing1, SetFilterMissing1},
    {IDC_HF_MAXPARTSOPTION, GetMaxPartsOption, SetMaxPartsOption},
    {IDC_HF_CROSSPOSTSOPTION, GetMaxCrosspostsOption, SetMaxCrosspostsOption},
};

// The six numbers may be typed with a minus sign and are kept as signed values.
// The filter compares them as signed 32-bit numbers: a negative limit would refuse every
// article.
constexpr uint32_t kLimitMax = 0x7FFFFFFF;
// The upper bound is the largest positive signed 32-bit number; one more, 0x80000000, would be
// compared as -2147483648. The same rows fill the fields in InitHeaderFilterPage and store them in
// ApplyHeaderFilterPage, so the two cannot drift apart.
const PageNumber kHeaderNumbers[] = {
    {IDC_HF_MAXLINES, GetMaxLines, SetMaxLines, 0, kLimitMax},
    {IDC_HF_MINLINES, GetMinLines, SetMinLines, 0, kLimitMax},
    {IDC_HF_MAXSIZE, GetMaxSize, SetMaxSize, 0, kLimitMax},
    {IDC_HF_MINSIZE, GetMinSize, SetMinSize, 0, kLimitMax},
    {IDC_HF_MAXPARTS, GetMaxParts, SetMaxParts, 0, kLimitMax},
    {IDC_HF_CROSSPOSTS, GetMaxCrossposts, SetMaxCrossposts, 0, kLimitMax},
};

// A table of one row, so that this limit goes through the same range check as the header limits.
const PageNumber kSearchNumbers[] = {{IDC_SS_NOCACHEMAX, GetNoCacheMax, SetNoCacheMax, 0, kLimitMax}};

const char* const kFilterLines[] = {"Init Filter page", "Filter reset", "End filter init", nullptr};

// Ends with 0. It holds the id of every row in kHeaderFlags plus the enable box, so a new flag
// must be added in both places.
const int kHeaderChangeButtons[] = {IDC_HF_LONGER,    IDC_HF_SHORTER,        IDC_HF_LARGER,
                                    IDC_HF_SMALLER,   IDC_HF_INCOMPLETE,     IDC_HF_ENABLE,
                                    IDC_HF_MULTIPARTS, IDC_HF_MISSING1,      IDC_HF_MAXPARTSOPTION,
                                    IDC_HF_CROSSPOSTSOPTION, 0};

void HeaderFilterInit(HWND page, PageInitLog&)
{
    InitHeaderFilterPage(page);
}

// Checks one expression field; false keeps the user on the page with the caret at the
// error. OK in the box lets the malformed text through (it is stored as typed).
bool ExpressionMayLeave(HWND page, int controlId, const char* caption)
{
    // Only IDCANCEL holds the user here; any other result, whether the text is fine or the user
    // accepted the error, lets the page go.
    if (CheckSearchDlgItem(page, controlId, caption) != IDCANCEL) return true;
    HWND field = GetDlgItem(page, controlId);
    // Asleep, the program takes the focus from nobody; the caret still marks the error.
    if (!ProgramAsleep()) SetFocus(field);
    // The position belongs to the check just made, so it is read before another expression is
    // checked. Equal start and end values place the caret without selecting text.
    WPARAM at = static_cast<WPARAM>(GetSearchErrorPosition());
    SendMessageA(field, EM_SETSEL, at, static_cast<LPARAM>(at));
    return false;
}

// The text is checked even when the enable box is off, so a malformed filter is reported before it
// is ever switched on.
bool HeaderFilterCanLeave(HWND page)
{
    return ExpressionMayLeave(page, IDC_HF_EXPRESSION, "Error in \"Header Filter\" String");
}

const char* HeaderFilterTooltip(int id)
{
    switch (id) {
    case IDC_HF_LONGER: return "Don't download long articles";
    case IDC_HF_SHORTER: return "Don't download short articles";
    case IDC_HF_LARGER: return "Don't download large files";
    case IDC_HF_SMALLER: return "Don't download small files";
    case IDC_HF_INCOMPLETE: return "Don't download if parts are missing";
    case IDC_HF_MAXLINES: return "Length in lines of longest acceptable article";
    case IDC_HF_MINLINES: return "Length in lines of shortest acceptable article";
    case IDC_HF_ENABLE: return "Enable header filter";
    case IDC_HF_MULTIPARTS: return "Don't download split files";
    case IDC_HF_EXPRESSION: return "Don't download articles whose header matches this string";
    case IDC_HF_MAXSIZE: return "Approximate size in K of largest acceptable file";
    case IDC_HF_MINSIZE: return "Approximate size in K of smallest acceptable file";
    case IDC_HF_MISSING1: return "Don't download if the file is missing part 1";
    case IDC_HF_MAXPARTSOPTION: return "Don't download files split into too many parts.";
    case IDC_HF_MAXPARTS: return "Highest number of parts a file may have.";
    case IDC_HF_CROSSPOSTSOPTION:
    case IDC_HF_CROSSPOSTS: return "Don't download articles posted to too many groups.";
    default: return nullptr;
    }
}

// ---- Search Strings ----

const char* const kSearchLines[] = {"Search 1", "Search 2", "Search 3", nullptr};

// Ends with 0. It covers the nine switches of kSearchStringsSwitches, the three cache radio
// buttons and the two separate check boxes.
const int kSearchChangeButtons[] = {IDC_SS_MAINFILTER,      IDC_SS_GLOBALFILTER_ON, IDC_SS_LISTFILTER,
                                    IDC_SS_GROUPFILTERS,    IDC_SS_LOWMEMORY,       IDC_SS_MAINSEARCH,
                                    IDC_SS_GLOBALSEARCH_ON, IDC_SS_LISTSEARCH,      IDC_SS_GROUPSEARCH,
                                    IDC_SS_NOCACHE_NEVER,   IDC_SS_NOCACHE_ALWAYS,  IDC_SS_NOCACHE_OVER,
                                    IDC_SS_FILENAMEFILTER_ON, IDC_SS_ANDDEFAULT,    0};

void SearchInit(HWND page, PageInitLog&)
{
    InitSearchStringsPage(page);
}

// The global filter first, then the global search; the file-name filter is not checked.
bool SearchCanLeave(HWND page)
{
    // The second check runs only if the first lets the user go. Staying to correct the filter
    // therefore brings up no second message about the search string, while accepting a bad filter
    // still leads on to the search check.
    return ExpressionMayLeave(page, IDC_SS_GLOBALFILTER, "Error in \"Always Filter\" String") &&
           ExpressionMayLeave(page, IDC_SS_GLOBALSEARCH, "Error in \"Always Search\" String");
}

// The field for the cache limit has no case of its own and so gets null; its radio button carries
// the tip.
const char* SearchTooltip(int id)
{
    switch (id) {
    case IDC_SS_MAINFILTER: return "Enable main filter.";
    case IDC_SS_GLOBALFILTER_ON: return "Enable global filter.";
    case IDC_SS_LISTFILTER: return "Enable group list filter.";
    case IDC_SS_GROUPFILTERS: return "Enable newsgroup filters.";
    case IDC_SS_LOWMEMORY: return "Stop searching if memory runs low.";
    case IDC_SS_MAINSEARCH: return "Enable main search string.";
    case IDC_SS_GLOBALSEARCH: return "Search string compared to every subject in every search.";
    case IDC_SS_GLOBALFILTER: return "Filter string compared to every subject in every search.";
    case IDC_SS_GLOBALSEARCH_ON: return "Enable global search string.";
    case IDC_SS_LISTSEARCH: return "Enable group list search string.";
    case IDC_SS_GROUPSEARCH: return "Enable newsgroup search strings.";
    case IDC_SS_NOCACHE_NEVER: return "Always keep all subjects in memory.";
    case IDC_SS_NOCACHE_ALWAYS: return "Use less memory by discarding unwanted subjects immediately.";
    case IDC_SS_NOCACHE_OVER: return "Keep only small subject lists in memory.";
    case IDC_SS_FILENAMEFILTER_ON: return "Enable filename filter.";
    case IDC_SS_FILENAMEFILTER: return "Filter on the final decoded filename. Example: .exe";
    case IDC_SS_ANDDEFAULT: return "Use AND between words instead of OR.";
    default: return nullptr;
    }
}

} // namespace

// The null before the tooltip function is the command slot: this page needs no handler of its own,
// as its buttons are covered by the change list. The last slot holds the check made on leaving.
const SettingsPage gHeaderFilterPage = {"Header Filter",       IDD_PAGE_HEADERFILTER, "HeaderFilterTab.html",
                                        kFilterLines,          nullptr,               HeaderFilterInit,
                                        ApplyHeaderFilterPage, nullptr,               HeaderFilterTooltip,
                                        kHeaderChangeButtons,  HeaderFilterCanLeave};

const SettingsPage gSearchStringsPage = {"Search Strings",       IDD_PAGE_SEARCHSTRINGS, "SearchStringsTab.html",
                                         kSearchLines,           nullptr,                SearchInit,
                                         ApplySearchStringsPage, nullptr,                SearchTooltip,
                                         kSearchChangeButtons,   SearchCanLeave};

void InitHeaderFilterPage(HWND page)
{
    // Shown as signed, to match the way the limits are kept and compared.
    for (const PageNumber& n : kHeaderNumbers) SetPageItemSigned(page, n.controlId, n.get());
    SetDlgItemTextA(page, IDC_HF_EXPRESSION, NullToEmpty(GetGHeaderFilter()));
    for (const PageSetting& f : kHeaderFlags) SetPageCheck(page, f.controlId, f.get());
    // The box is ticked only when every header filter bit is clear. If just some are set it shows
    // as off, and applying the page then sets them all.
    SetPageCheck(page, IDC_HF_ENABLE, (GetEDSF() & kHeaderFilterEdsfBits) == 0);
}

bool ApplyHeaderFilterPage(HWND page)
{
    // An emptied limit keeps the stored one: read as 0 it would refuse every article.
    if (!StorePageNumbers(page, kHeaderNumbers)) return false;
    SetGHeaderFilter(PageItemText(page, IDC_HF_EXPRESSION).c_str());
    // The setter must come first, because the live filter is loaded from the config and not from
    // the field.
    g_HeaderFilter.SetText(GetGHeaderFilter());
    // The EDSF word is read again at this moment, so switches that the Search Strings page has
    // stored since this page was filled are kept.
    SetEDSF(HeaderFilterEdsf(GetEDSF(), PageCheck(page, IDC_HF_ENABLE) != 0));
    // Unlike the EDSF switches, these flags are stored directly: ticked means the option is on.
    for (const PageSetting& f : kHeaderFlags) f.set(PageCheck(page, f.controlId));
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

void InitSearchStringsPage(HWND page)
{
    SetDlgItemTextA(page, IDC_SS_GLOBALSEARCH, NullToEmpty(GetGSearchString()));
    SetDlgItemTextA(page, IDC_SS_GLOBALFILTER, NullToEmpty(GetGFilterString()));
    SetDlgItemTextA(page, IDC_SS_FILENAMEFILTER, NullToEmpty(GetGFilenameFilter()));
    const uint32_t edsf = GetEDSF();
    // The test is inverted because a set bit means off. An EDSF value of 0x5, for example, leaves
    // the main search and group search boxes empty and ticks the other seven.
    for (const EdsfSwitch& s : kSearchStringsSwitches) SetPageCheck(page, s.controlId, (edsf & s.bit) == 0);
    const uint32_t noCache = GetNoCache();
    // Any value other than 1 or 2 shows the "never" button, so an unknown 5 is replaced by 0 at
    // the next apply.
    int radio = noCache == 2 ? IDC_SS_NOCACHE_OVER : noCache == 1 ? IDC_SS_NOCACHE_ALWAYS : IDC_SS_NOCACHE_NEVER;
    CheckRadioButton(page, IDC_SS_NOCACHE_NEVER, IDC_SS_NOCACHE_OVER, radio);
    SetDlgItemInt(page, IDC_SS_NOCACHEMAX, GetNoCacheMax(), FALSE);
    SetPageCheck(page, IDC_SS_LOWMEMORY, GetCheckForLowMemory());
    SetPageCheck(page, IDC_SS_ANDDEFAULT, GetAndByDefault());
}

bool ApplySearchStringsPage(HWND page)
{
    // Done before anything else, so a refused number leaves the texts, the switches and the live
    // expressions as they were.
    if (!StorePageNumbers(page, kSearchNumbers)) return false;
    SetGSearchString(PageItemText(page, IDC_SS_GLOBALSEARCH).c_str());
    SetGFilterString(PageItemText(page, IDC_SS_GLOBALFILTER).c_str());
    SetGFilenameFilter(PageItemText(page, IDC_SS_FILENAMEFILTER).c_str());
    // The reverse of the mapping in InitSearchStringsPage; if no button is checked, the result is
    // 0.
    const uint32_t noCache = PageCheck(page, IDC_SS_NOCACHE_OVER)     ? 2
                             : PageCheck(page, IDC_SS_NOCACHE_ALWAYS) ? 1
                                                                      : 0;
    SetNoCache(noCache);
    // Gathers the boxes that are on, the opposite of the stored sense; SearchStringsEdsf does the
    // inversion. With only main search and group search ticked, this gives 0x1 | 0x4 = 0x5, and
    // those two bits are then cleared in the stored word.
    uint32_t enabled = 0;
    for (const EdsfSwitch& s : kSearchStringsSwitches)
        if (PageCheck(page, s.controlId)) enabled |= s.bit;
    SetEDSF(SearchStringsEdsf(GetEDSF(), enabled));
    SetCheckForLowMemory(PageCheck(page, IDC_SS_LOWMEMORY));
    SetAndByDefault(PageCheck(page, IDC_SS_ANDDEFAULT));
    // The default operator is part of how the expressions compile, so it changes first.
    g_ImplicitOperator = GetAndByDefault() ? kSearchAnd : kSearchOr;
    // All three are set again even if their texts did not change, because a new default operator
    // alone can change what they match. They read the config, so the setters above must already
    // have run.
    g_GlobalSearch.SetText(GetGSearchString());
    g_GlobalFilter.SetText(GetGFilterString());
    g_FilenameFilter.SetText(GetGFilenameFilter());
    // Saves only after every setter has run, so that one save covers the whole page.
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}
