/*
 * Defines two pages of the settings sheet as SettingsPage records whose callbacks move values
 * between dialog controls and stored settings. On opening, the Init functions read each setting
 * through its getter and fill the controls; on Apply the same rows run backwards through the
 * setters. The flag and number tables tie a control to its getter and setter, so both directions
 * share one list. Apply checks the number fields first, stores the rest only if they are accepted,
 * then saves the settings and marks the page unchanged.
 */
#include "dialogs/settings/NewsgroupsFilesPages.h"

#include <string>

#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/ServiceEndpoints.h"
#include "foundation/DialogUtils.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"

namespace {

// ---- Newsgroups ----

const char* const kNewsgroupsLines[] = {"Refresh 1", "Refresh 2", "Refresh 3", nullptr};

// Ends with 0, which therefore can't stand for a control. The watch button is left out, since
// clicking it alters no setting.
const int kNewsgroupsChangeButtons[] = {IDC_NG_USECACHE,  IDC_NG_CACHEDELETE, IDC_NG_USEXOVER, IDC_NG_MASK_ALL,
                                        IDC_NG_MASK_MATCH, IDC_NG_MASK_WILDMAT, 0};

// InitNewsgroupsPage and ApplyNewsgroupsPage both walk this table, so a new row is loaded and
// stored with no further code. Its id must also go into kNewsgroupsChangeButtons for a click to
// mark the page changed.
const PageSetting kNewsgroupsFlags[] = {
    {IDC_NG_USECACHE, GetUseCacheFile, SetUseCacheFile},
    {IDC_NG_CACHEDELETE, GetCacheFileDelete, SetCacheFileDelete},
    {IDC_NG_USEXOVER, GetUseXover, SetUseXover},
};

// Adapts InitNewsgroupsPage to the record's callback signature. The log parameter stays unnamed
// because this page reports no steps through it.
void NewsgroupsInit(HWND page, PageInitLog&)
{
    InitNewsgroupsPage(page);
}

// True means the notification was handled here; anything but a click on the watch button is left
// to the caller.
bool NewsgroupsCommand(HWND, int id, int code)
{
    if (id != IDC_NG_WATCH || code != BN_CLICKED) return false;
    // A demonstration of fetching the newsgroup list, on the maker's tutorial pages.
    OpenMakerPage("tutorial.php", {{"a", "pwdlnewsgroups"}});
    return true;
}

// Returns string literals, so the caller must not free them, and null for a control without a
// tooltip.
const char* NewsgroupsTooltip(int id)
{
    switch (id) {
    case IDC_NG_USECACHE: return "Store subjects on disk for faster refreshes.";
    case IDC_NG_CACHEDELETE: return "Auto delete old cache files.";
    case IDC_NG_USEXOVER: return "Download article sizes and other info.";
    case IDC_NG_MASK_ALL: return "Download The Entire Newsgroup List From the Server";
    case IDC_NG_MASK_MATCH: return "Keep Only The Newsgroup Names Containing The Search Text";
    case IDC_NG_MASK_WILDMAT: return "(Fastest) Have The Server Filter Names Using * And ? Wildcards";
    case IDC_NG_SEARCH: return "Search For Newsgroup Names Containing This Text";
    case IDC_NG_FILTER: return "Discard Newsgroup Names Containing This Text";
    case IDC_NG_WILDMAT: return "Text For Wildmat Search. Use * And ? To Match Names";
    case IDC_NG_WATCH: return "Watch a flash demo";
    case IDC_NG_CACHEDAYS: return "Number of days to keep unused cache files.";
    default: return nullptr;
    }
}

// ---- Files ----

const char* const kFilesLines[] = {"Files 1", "Files 2", "Files 3", nullptr};

// A click on "Save subject to description file." does not mark the page changed; its
// value is still stored by Apply.
const int kFilesChangeButtons[] = {IDC_FILES_DELPICS,   IDC_FILES_DELPARTS,    IDC_FILES_PARTSSUBFOLDERS,
                                   IDC_FILES_NODELPWT,  IDC_FILES_LOWDISK,     IDC_FILES_RENAME,
                                   IDC_FILES_REPLACE,   IDC_FILES_DISCARD,     IDC_FILES_NODELSPLITS,
                                   IDC_FILES_DELPICSSUB, IDC_FILES_AUTOUNRAR,  0};

// Shown checked only when exactly 1: another stored value shows an unchecked box (and
// Apply then stores 0).
const PageSetting kFilesStrictFlags[] = {
    {IDC_FILES_DELPICS, GetDelPicsOption, SetDelPicsOption},
    {IDC_FILES_DELPICSSUB, GetDelPicsSubfoldersOption, SetDelPicsSubfoldersOption},
    {IDC_FILES_DELPARTS, GetDelPartsOption, SetDelPartsOption},
    {IDC_FILES_PARTSSUBFOLDERS, GetPartsInSubfolders, SetPartsInSubfolders},
    {IDC_FILES_AUTOUNRAR, GetAutoUnrar, SetAutoUnrar},
};

// Unlike the strict flags, these hand the stored value to SetPageCheck as it is, with no
// comparison to 1.
const PageSetting kFilesFlags[] = {
    {IDC_FILES_LOWDISK, GetLowDiskOption, SetLowDiskOption},
    {IDC_FILES_SAVEDESC, GetSaveDescOption, SetSaveDescOption},
    {IDC_FILES_NODELPWT, GetNoDelPWT, SetNoDelPWT},
    {IDC_FILES_NODELSPLITS, GetNoDelSplits, SetNoDelSplits},
};

// Day counts: an emptied one keeps the stored count (read as 0 days, the clean-up at exit
// would take every file), and a negative one would do the same.
constexpr uint32_t kMaxDays = 32000;
// Each row gives control, getter, setter, lowest and highest value. The megabyte field takes the
// whole 32-bit range, which is why InitFilesPage treats it apart from the two day counts.
const PageNumber kFilesNumbers[] = {
    {IDC_FILES_DELPICSDAYS, GetDelPicsDays, SetDelPicsDays, 0, kMaxDays},
    {IDC_FILES_DELPARTSDAYS, GetDelPartsDays, SetDelPartsDays, 0, kMaxDays},
    {IDC_FILES_LOWDISKMB, GetLowDiskValue, SetLowDiskValue, 0, 0xFFFFFFFF},
};
const PageNumber kNewsgroupsNumbers[] = {{IDC_NG_CACHEDAYS, GetCacheFileDays, SetCacheFileDays, 0, kMaxDays}};

void FilesInit(HWND page, PageInitLog&)
{
    InitFilesPage(page);
}

// The chooser opens at the field's folder with its macros expanded; a chosen folder
// replaces the field as a full path.
void BrowseInto(HWND page, int fieldId)
{
    // The string serves both ways: it carries the starting folder into the chooser and the chosen
    // one out.
    std::string folder = ExpandPathMacros(PageItemText(page, fieldId).c_str());
    // A false result leaves the field, with any macros typed in it, untouched.
    if (!BrowseForFolder(page, folder, "")) return;
    SetDlgItemTextA(page, fieldId, folder.c_str());
    // The choice lives only in the field so far; ApplyFilesPage is what stores it.
    MarkPageChanged(page);
}

// Claims clicks on the two browse buttons only. Clicks on check boxes and radio buttons return
// false here and are read later, when the page is applied.
bool FilesCommand(HWND page, int id, int code)
{
    if (code != BN_CLICKED) return false;
    if (id == IDC_FILES_BROWSEPICS) {
        BrowseInto(page, IDC_FILES_PICDIR);
        return true;
    }
    if (id == IDC_FILES_BROWSEPARTS) {
        BrowseInto(page, IDC_FILES_PARTSDIR);
        return true;
    }
    return false;
}

const char* FilesTooltip(int id)
{
    switch (id) {
    case IDC_FILES_DELPICS: return "Delete attachments after set number days";
    case IDC_FILES_DELPARTS: return "Delete unassembled attachments after set number days";
    case IDC_FILES_SAVEDESC: return "Saves subject to ACDSee descript.ion file.";
    case IDC_FILES_PARTSSUBFOLDERS: return "Store parts from each newsgroup in a separate subfolder.";
    case IDC_FILES_NODELPWT: return "Leave parts (.PWT files) in Parts folder after successfully decoding.";
    case IDC_FILES_LOWDISK:
    case IDC_FILES_LOWDISKMB: return "Stop downloads if free space drops below the specified number of megabytes.";
    case IDC_FILES_DELPICSDAYS: return "Number of days to keep attachments before deleting";
    case IDC_FILES_DELPARTSDAYS: return "Number of days to keep unassembled attachments";
    case IDC_FILES_BROWSEPICS: return "Find a folder to store downloaded files";
    case IDC_FILES_PICDIR: return "The folder where downloaded files are stored";
    case IDC_FILES_PARTSDIR: return "The folder where incomplete files are temporarily stored";
    case IDC_FILES_BROWSEPARTS: return "Find a folder to store incomplete files";
    case IDC_FILES_RENAME: return "Keep the existing file and rename the new one.";
    case IDC_FILES_REPLACE: return "Delete the existing file and replace with the new one.";
    case IDC_FILES_DISCARD: return "Keep the existing file and don't decode the new one.";
    case IDC_FILES_NODELSPLITS:
        return "Leave split parts (.000,.001...) in Attachments folder after successfully assembling.";
    case IDC_FILES_DELPICSSUB: return "Also delete old files from subfolders.";
    case IDC_FILES_AUTOUNRAR: return "Automatically extract files from RAR archives.";
    default: return nullptr;
    }
}

} // namespace

// The initializer is positional, so entries must keep SettingsPage's member order. The null after
// the log lines is the hook that runs before the tooltips, which this page doesn't need.
const SettingsPage gNewsgroupsPage = {"Newsgroups",        IDD_PAGE_NEWSGROUPS, "NewsgroupsTab.html",
                                      kNewsgroupsLines,    nullptr,             NewsgroupsInit,
                                      ApplyNewsgroupsPage, NewsgroupsCommand,   NewsgroupsTooltip,
                                      kNewsgroupsChangeButtons, nullptr};

const SettingsPage gFilesPage = {"Files",        IDD_PAGE_FILES, "FilesTab.html", kFilesLines,         nullptr,
                                 FilesInit,      ApplyFilesPage, FilesCommand,    FilesTooltip,        kFilesChangeButtons,
                                 nullptr};

void InitNewsgroupsPage(HWND page)
{
    SetDlgItemTextA(page, IDC_NG_SEARCH, NullToEmpty(GetNewsgroupSearchMask()));
    SetDlgItemTextA(page, IDC_NG_FILTER, NullToEmpty(GetNewsgroupFilterMask()));
    SetDlgItemTextA(page, IDC_NG_WILDMAT, NullToEmpty(GetNewsgroupWildmatMask()));
    const uint32_t type = GetNewsgroupMaskType();
    // A stored type other than 1 or 2 selects the "all" button: a 7 is shown as "all", and the
    // next Apply stores 0.
    int radio = type == 1 ? IDC_NG_MASK_MATCH : type == 2 ? IDC_NG_MASK_WILDMAT : IDC_NG_MASK_ALL;
    // CheckRadioButton clears every button whose id lies between the first and last given, so the
    // three ids must stay consecutive, with "all" lowest and "wildmat" highest.
    CheckRadioButton(page, IDC_NG_MASK_ALL, IDC_NG_MASK_WILDMAT, radio);
    for (const PageSetting& f : kNewsgroupsFlags) SetPageCheck(page, f.controlId, f.get());
    SetPageItemSigned(page, IDC_NG_CACHEDAYS, GetCacheFileDays());
    // Comes last, so a changed mark set while the fields were being filled doesn't remain.
    MarkPageUnchanged(page);
}

bool ApplyNewsgroupsPage(HWND page)
{
    // Must stay ahead of the other setters: a refused number returns false with nothing stored.
    if (!StorePageNumbers(page, kNewsgroupsNumbers)) return false;
    // Reverses the mapping in InitNewsgroupsPage: match is 1, wildmat 2, and neither checked gives
    // 0.
    SetNewsgroupMaskType(PageCheck(page, IDC_NG_MASK_MATCH) ? 1 : PageCheck(page, IDC_NG_MASK_WILDMAT) ? 2 : 0);
    for (const PageSetting& f : kNewsgroupsFlags) f.set(PageCheck(page, f.controlId));
    SetNewsgroupSearchMask(PageItemText(page, IDC_NG_SEARCH).c_str());
    SetNewsgroupFilterMask(PageItemText(page, IDC_NG_FILTER).c_str());
    SetNewsgroupWildmatMask(PageItemText(page, IDC_NG_WILDMAT).c_str());
    // Follows all the setters, so the save includes every value of this page.
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

void InitFilesPage(HWND page)
{
    for (const PageSetting& f : kFilesStrictFlags) SetPageCheck(page, f.controlId, f.get() == 1);
    for (const PageSetting& f : kFilesFlags) SetPageCheck(page, f.controlId, f.get());
    // Written as unsigned (FALSE): 3000000000 would otherwise appear as -1294967296.
    SetDlgItemInt(page, IDC_FILES_LOWDISKMB, GetLowDiskValue(), FALSE);
    const uint32_t overwrite = GetOverwriteOption();
    // 2 is discard, 1 is replace, and everything else falls back to rename, so a stored 5 shows
    // rename and Apply turns it into 0.
    int radio = overwrite == 2 ? IDC_FILES_DISCARD : overwrite == 1 ? IDC_FILES_REPLACE : IDC_FILES_RENAME;
    CheckRadioButton(page, IDC_FILES_RENAME, IDC_FILES_DISCARD, radio);
    // Skips the megabyte field, already filled above, so the signed form doesn't overwrite it.
    for (const PageNumber& d : kFilesNumbers)
        if (d.controlId != IDC_FILES_LOWDISKMB) SetPageItemSigned(page, d.controlId, d.get());
    SetDlgItemTextA(page, IDC_FILES_PICDIR, NullToEmpty(GetPicDir()));
    SetDlgItemTextA(page, IDC_FILES_PARTSDIR, NullToEmpty(GetPartsDir()));
}

bool ApplyFilesPage(HWND page)
{
    // Checks both day counts and the megabyte limit before any flag, folder or overwrite rule is
    // stored.
    if (!StorePageNumbers(page, kFilesNumbers)) return false;
    for (const PageSetting& f : kFilesStrictFlags) f.set(PageCheck(page, f.controlId));
    // Stored as typed: the macros are expanded where the folders are used.
    SetPicDir(PageItemText(page, IDC_FILES_PICDIR).c_str());
    SetPartsDir(PageItemText(page, IDC_FILES_PARTSDIR).c_str());
    // The numbers must match those InitFilesPage decodes; with neither discard nor replace
    // checked, 0 keeps both files by renaming the new one.
    SetOverwriteOption(PageCheck(page, IDC_FILES_DISCARD) ? 2 : PageCheck(page, IDC_FILES_REPLACE) ? 1 : 0);
    for (const PageSetting& f : kFilesFlags) f.set(PageCheck(page, f.controlId));
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}
