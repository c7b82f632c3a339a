/*
 * Loads and stores the options of one settings page and, from a button on it, makes the program
 * the handler of .nzb files. A table of getters and setters joins the check boxes to the settings,
 * and the same table serves loading and applying; the font size goes its own way through a combo
 * box. The sheet reaches the code through the page record, whose small callbacks forward to the
 * public functions. The file association is separate from Apply: it builds its command from the
 * program's folder, tests that path, then writes the current user's registry.
 */
#include "dialogs/settings/GuiPage.h"

#include <shlobj.h>

#include <cctype>
#include <string>

#include "dialogs/res/DialogIds.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/Registry.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"

// Relative to HKEY_CURRENT_USER. The pointer itself is not const and is read at the time of each
// registration, so a new value acts from the next call.
const char* gFileClassesKeyPath = "Software\\Classes";

namespace {

const char* const kGuiLines[] = {"GUI 1", "GUI 2", "GUI 3", nullptr};

// A row here is enough to have its box loaded by InitGUIPage and stored by ApplyGUIPage. The
// change list and the tooltips are separate and need their own entry.
const PageSetting kGuiFlags[] = {
    {IDC_GUI_TRAY, GetMinimizeToTray, SetMinimizeToTray},
    {IDC_GUI_SOUND, GetSoundOption, SetSoundOption},
    {IDC_GUI_SINGLEROW, GetSettingsSingleRow, SetSettingsSingleRow},
    {IDC_GUI_EXPLORE, GetExploreFolders, SetExploreFolders},
    {IDC_GUI_SPEEDINK, GetSpeedInK, SetSpeedInK},
    {IDC_GUI_SHOWPICTURES, GetShowPictures, SetShowPictures},
    {IDC_GUI_SLEEPPICTURE, GetSleepPicture, SetSleepPicture},
    {IDC_GUI_THROTTLE, GetGUIThrottle, SetGUIThrottle},
    {IDC_GUI_CONFIRMEXIT, GetConfirmExit, SetConfirmExit},
    {IDC_GUI_SLEEPMIN, GetSleepOnMinimize, SetSleepOnMinimize},
    {IDC_GUI_TIPS, GetShowTips, SetShowTips},
    {IDC_GUI_ACTIVETOP, GetActiveToTop, SetActiveToTop},
};

// ApplyGUIPage stores sizes from 8 to 20, so an entry added outside that range could be chosen but
// would not be kept.
const char* const kFontSizes[] = {"10", "12", "14", "16", "18", "20"};

// Ends with 0. The NZB handler button is left out because its effect does not wait for Apply.
const int kGuiChangeButtons[] = {IDC_GUI_TRAY,     IDC_GUI_SOUND,     IDC_GUI_SHOWPICTURES, IDC_GUI_SLEEPPICTURE,
                                 IDC_GUI_SINGLEROW, IDC_GUI_EXPLORE,  IDC_GUI_SPEEDINK,     IDC_GUI_THROTTLE,
                                 IDC_GUI_CONFIRMEXIT, IDC_GUI_SLEEPMIN, IDC_GUI_FONTSIZE,   IDC_GUI_TIPS,
                                 IDC_GUI_ACTIVETOP, 0};

void GuiInit(HWND page, PageInitLog&)
{
    InitGUIPage(page);
}

// True means the command was dealt with here. Everything the font list sends is claimed, but just
// a new choice marks the page, so opening and closing the list does not count as a change.
bool GuiCommand(HWND page, int id, int code)
{
    if (id == IDC_GUI_FONTSIZE) {
        if (code == CBN_SELCHANGE) MarkPageChanged(page);
        return true;
    }
    if (id != IDC_GUI_NZBHANDLER || code != BN_CLICKED) return false;
    // At once, not on Apply; Cancel does not undo it.
    RegisterNZBFileType(page);
    // Also true after a refused registration: the user has already been told in a box.
    return true;
}

const char* GuiTooltip(int id)
{
    switch (id) {
    case IDC_GUI_TRAY: return "Minimize to system tray rather than to taskbar.";
    case IDC_GUI_SOUND: return "Enable sound.";
    case IDC_GUI_SHOWPICTURES: return "Display the downloaded picture.";
    case IDC_GUI_SLEEPPICTURE: return "Hide picture window when sleeping.";
    case IDC_GUI_SINGLEROW: return "Displays a single row of tabs in the settings.";
    case IDC_GUI_EXPLORE: return "Open Explorer rather than open folder.";
    case IDC_GUI_NZBHANDLER: return "Run Pellwick after double-clicking an NZB file.";
    case IDC_GUI_SPEEDINK: return "Display bandwidth speed in kilobytes per second.";
    case IDC_GUI_THROTTLE: return "Makes GUI more responsive during downloads.";
    case IDC_GUI_CONFIRMEXIT: return "Confirm before exiting Pellwick";
    case IDC_GUI_SLEEPMIN: return "Enter sleep mode when minimized";
    case IDC_GUI_FONTSIZE: return "Change the font size of the main windows.";
    case IDC_GUI_TIPS: return "Show tip of the day on startup.";
    case IDC_GUI_ACTIVETOP: return "Move active downloads to top of queue.";
    default: return nullptr;
    }
}

} // namespace

// Filled by position, so the order must follow the fields of SettingsPage.
const SettingsPage gGuiPage = {"GUI",        IDD_PAGE_GUI, "GUITab.html", kGuiLines,         nullptr, GuiInit,
                               ApplyGUIPage, GuiCommand,   GuiTooltip,    kGuiChangeButtons, nullptr};

void InitGUIPage(HWND page)
{
    for (const PageSetting& f : kGuiFlags) SetPageCheck(page, f.controlId, f.get());
    HWND list = GetDlgItem(page, IDC_GUI_FONTSIZE);
    // Emptied first, so a repeated call does not list the sizes twice.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (const char* size : kFontSizes) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
    // A size not in the list shows no choice.
    const std::string stored = std::to_string(GetFontSize());
    // The -1 searches from the top. The match must be exact: a prefix search for 1 would find 10.
    // A stored 12 gives index 1; a stored 11 gives CB_ERR, and the -1 passed on clears the choice.
    LRESULT index = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(stored.c_str()));
    SendMessageA(list, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index), 0);
    MarkPageUnchanged(page);
}

bool ApplyGUIPage(HWND page)
{
    for (const PageSetting& f : kGuiFlags) f.set(PageCheck(page, f.controlId));
    // The page has no box for the splash screen; its value is stored as 0.
    SetNoSplash(0);
    const unsigned size = PageItemNumber(page, IDC_GUI_FONTSIZE);
    // A number outside the range leaves the stored size as it was: 12 is taken, 24 is ignored.
    if (size >= 8 && size <= 20) SetFontSize(size);
    // Comes after the setters, so the save works on the new values.
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

// C:\Apps\pellwk.exe passes. C:pellwk.exe fails, as its third character is no separator and the
// path would depend on the drive's current folder. The length is tested before the characters are
// indexed.
bool IsSafeProgramPath(const std::string& path)
{
    // The shell runs the command for every .nzb the user opens: a relative path would be
    // looked up wherever the shell happens to be, and a quote or a % could end the quoted
    // program name or bring in the shell's own variables.
    const bool driveRoot = path.size() >= 3 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                           (path[2] == '\\' || path[2] == '/');
    // The third character must not be another backslash: \\server\share passes, \\\share does not.
    const bool unc = path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
    return (driveRoot || unc) && path.find_first_of("\"%") == std::string::npos;
}

bool RegisterNZBFileType(HWND owner)
{
    // The macro is joined to the file name without a separator, so its value has to end with one.
    const std::string program = ExpandPathMacros("$(ExePath)pellwk.exe");
    if (!IsSafeProgramPath(program)) {
        PWMessageBox(owner, "Pellwick could not be registered as the program that opens .nzb files.",
                     "Set Pellwick as NZB Handler", MB_OK | MB_ICONWARNING);
        return false;
    }
    FileTypeInfo info;
    info.extension = ".nzb";
    info.progId = "Pellwick.nzb";
    info.contentType = "text/xml";
    info.perceivedType = "text";
    // By the shell's convention a negative number after the comma is a resource id, not a position
    // in the file.
    info.defaultIcon = program + ",-154";
    info.description = "NZB Message-IDs";
    info.defaultVerb = "Open";
    // Both parts are quoted so that spaces do not split them: C:\My Files\a.nzb arrives as one
    // argument. The verb's name has to equal defaultVerb.
    info.verbs.push_back({"Open", "\"" + program + "\" \"%1\""});
    Registry classes;
    // The file type is written only once the classes key is open, since GetKey is its parent.
    bool ok = classes.Create(HKEY_CURRENT_USER, gFileClassesKeyPath) &&
              Registry::RegisterFileType(info, classes.GetKey());
    if (ok) {
        // The shell reads associations once; tell it they changed.
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
        return true;
    }
    PWMessageBox(owner, "Pellwick could not be registered as the program that opens .nzb files.",
                 "Set Pellwick as NZB Handler", MB_OK | MB_ICONWARNING);
    return false;
}
