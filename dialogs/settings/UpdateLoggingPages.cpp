/*
 * Connects the update-check options and the log switches to two pages of the settings sheet. The
 * update page packs its boxes and radio buttons into one options word and unpacks it again on
 * init, so the two directions must agree on the bits. The logging page runs both ways over one
 * table of control ids with getters and setters. Its apply also brings the running program's log
 * globals into line, reading them from the options just stored, so the storing has to come first.
 */
#include "dialogs/settings/UpdateLoggingPages.h"

#include "dialogs/res/DialogIds.h"
#include "dialogs/res/UpdateLoggingIds.h"
#include "dialogs/update/UpdateCheck.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShellUtil.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"

namespace {

const char* const kUpdateLines[] = {"Update 1", "Update 2", "Update 3", nullptr};
const char* const kLogLines[] = {"Log 1", "Log 2", "Log 3", nullptr};

// IDC_UP_NOTHING is left out because UpdateCommand handles its click and marks the page itself.
const int kUpdateChangeButtons[] = {IDC_UP_NONEWS, IDC_UP_NOTITLE, IDC_UP_NEVER, IDC_UP_MAJOR,
                                    IDC_UP_MINOR,  IDC_UP_EVERY,   0};
// Only decides which clicks enable Apply; loading and storing go through kLogSettings.
const int kLoggingChangeButtons[] = {IDC_LOG_MAIN,           IDC_LOG_DECODE, IDC_LOG_STARTUP, IDC_LOG_INTERNET,
                                     IDC_LOG_SUBJECTS,       IDC_LOG_SUBJECTS_AFTER, IDC_LOG_SEARCH,
                                     IDC_LOG_SOURCE,         IDC_LOG_BYTES,  0};

// Takes no log line of its own, so "Update 3" is written by the shared code once this returns.
void UpdateInit(HWND page, PageInitLog&)
{
    InitUpdatePage(page);
}

bool UpdateCommand(HWND page, int id, int code)
{
    // Other notifications go back to the shared handling, as do clicks on the buttons not named
    // below.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_UP_NOTHING:
        // With the box checked PageCheck gives 1, the comparison is false, and the six other
        // controls are greyed at once, before any Apply.
        EnableUpdateControls(page, PageCheck(page, IDC_UP_NOTHING) == 0);
        MarkPageChanged(page);
        return true;
    // Opens the mailing list link straight away; it changes no setting, so the page is not marked.
    case IDC_UP_SUBSCRIBE: OpenWithShell(UPMailingListLink(true).c_str()); return true;
    case IDC_UP_UNSUBSCRIBE: OpenWithShell(UPMailingListLink(false).c_str()); return true;
    default: return false;
    }
}

const char* UpdateTooltip(int id)
{
    switch (id) {
    case IDC_UP_NOTHING: return "Do not retrieve any information at all.";
    case IDC_UP_NONEWS: return "Do not notify me of new news on the Pellwick site.";
    case IDC_UP_NOTITLE: return "Do not update the main window title.";
    case IDC_UP_NEVER: return "Do not notify me of upgrades.";
    case IDC_UP_MAJOR: return "Notify me of major upgrades.";
    case IDC_UP_MINOR: return "Notify me of minor upgrades.";
    case IDC_UP_EVERY: return "Notify me of every beta build.";
    default: return nullptr;
    }
}

void LoggingInit(HWND page, PageInitLog&)
{
    InitLoggingPage(page);
}

const char* LoggingTooltip(int id)
{
    switch (id) {
    case IDC_LOG_MAIN: return "Subjects, search/filter matches, download activity.";
    case IDC_LOG_DECODE: return "UUDecoding, MIME decoding and Dr. Partwell.";
    case IDC_LOG_STARTUP: return "Startup and shutdown steps.";
    case IDC_LOG_INTERNET: return "Low level internet activity.";
    case IDC_LOG_SUBJECTS: return "Raw dump of subjects from the server.";
    case IDC_LOG_SUBJECTS_AFTER: return "Save subjects from memory after refresh.";
    case IDC_LOG_SEARCH: return "Log search/filter results for every subject.";
    case IDC_LOG_SOURCE: return "Record server, newsgroupgroup, article number.";
    case IDC_LOG_BYTES: return "Record total bytes received from each server.";
    default: return nullptr;
    }
}

// Both InitLoggingPage and ApplyLoggingPage walk this table, so one row is enough to load and
// store a box. The setters receive 1 or 0.
const PageSetting kLogSettings[] = {
    {IDC_LOG_WINDOWS, GetLogWindowOption, SetLogWindowOption},
    {IDC_LOG_BYTES, GetByteLogOption, SetByteLogOption},
    {IDC_LOG_MAIN, GetLogOption, SetLogOption},
    {IDC_LOG_DECODE, GetDecLogOption, SetDecLogOption},
    {IDC_LOG_STARTUP, GetDLogOption, SetDLogOption},
    {IDC_LOG_INTERNET, GetILogOption, SetILogOption},
    {IDC_LOG_SUBJECTS, GetSubLogOption, SetSubLogOption},
    {IDC_LOG_SUBJECTS_AFTER, GetSub2LogOption, SetSub2LogOption},
    {IDC_LOG_SEARCH, GetLogSearch, SetLogSearch},
    {IDC_LOG_SOURCE, GetSourceLogOption, SetSourceLogOption},
};

} // namespace

const SettingsPage gUpdatePage = {"Update",      IDD_PAGE_UPDATE, "UpdateTab.html", kUpdateLines,
                                  nullptr,       UpdateInit,      ApplyUpdatePage,  UpdateCommand,
                                  UpdateTooltip, kUpdateChangeButtons, nullptr};

const SettingsPage gLoggingPage = {"Logging",      IDD_PAGE_LOGGING, "LogTab1.html",  kLogLines,
                                   nullptr,        LoggingInit,      ApplyLoggingPage, nullptr,
                                   LoggingTooltip, kLoggingChangeButtons, nullptr};

// Greys the controls without changing their checks, so the choices are still there when they are
// enabled again, and ApplyUpdatePage still reads them.
void EnableUpdateControls(HWND page, bool enable)
{
    for (int id : {IDC_UP_NONEWS, IDC_UP_NOTITLE, IDC_UP_NEVER, IDC_UP_MAJOR, IDC_UP_MINOR, IDC_UP_EVERY})
        EnableWindow(GetDlgItem(page, id), enable ? TRUE : FALSE);
}

void InitUpdatePage(HWND page)
{
    uint32_t options = UPGetOptions();
    // The masked bit is passed as it is; SetPageCheck takes any non-zero value as checked.
    SetPageCheck(page, IDC_UP_NOTHING, options & kUPNothing);
    EnableUpdateControls(page, !(options & kUPNothing));
    SetPageCheck(page, IDC_UP_NONEWS, options & kUPNoNews);
    SetPageCheck(page, IDC_UP_NOTITLE, options & kUPNoTitle);
    // Minor remains when kUPNoBuild is set but kUPNoMinor is not.
    int radio = IDC_UP_MINOR;
    // The low three bits hold the notification level. All three set means Never and is tested
    // before the single bits: 7 selects Never, while 0 passes both earlier tests and selects
    // Every.
    if ((options & 7u) == 7u)
        radio = IDC_UP_NEVER;
    else if (options & kUPNoMinor)
        radio = IDC_UP_MAJOR;
    else if (!(options & kUPNoBuild))
        radio = IDC_UP_EVERY;
    // Clears every button with an id from IDC_UP_NEVER to IDC_UP_EVERY and checks one, so the ids
    // of the four radio buttons must stay within that range.
    CheckRadioButton(page, IDC_UP_NEVER, IDC_UP_EVERY, radio);
    MarkPageUnchanged(page);
}

bool ApplyUpdatePage(HWND page)
{
    // Built up from zero out of the controls alone, so an option bit without a control on this
    // page is not carried over.
    uint32_t options = 0;
    if (PageCheck(page, IDC_UP_NOTHING)) options |= kUPNothing;
    if (PageCheck(page, IDC_UP_NOTITLE)) options |= kUPNoTitle;
    if (PageCheck(page, IDC_UP_NONEWS)) options |= kUPNoNews;
    // Writes the level that InitUpdatePage reads back: 7 for Never, 6 for Major, 4 for Minor.
    // Every, or no button checked, adds nothing and leaves the low bits 0.
    if (IsDlgButtonChecked(page, IDC_UP_NEVER) == BST_CHECKED)
        options |= 7;
    else if (IsDlgButtonChecked(page, IDC_UP_MAJOR) == BST_CHECKED)
        options |= 6;
    else if (IsDlgButtonChecked(page, IDC_UP_MINOR) == BST_CHECKED)
        options |= 4;
    // The proxy values have no controls here: they stay as stored.
    UPSetOptions(options);
    // The options are in effect for this run either way; a save that failed is said, so
    // nobody takes them for kept at the next start.
    if (!UPSaveSettings())
        SaySettingsNotSaved(page,
                            "The update check settings could not be saved to the registry; they apply until the "
                            "program ends. The error log has the details.");
    // Saves the general settings record, a separate step from UPSaveSettings. If this fails too,
    // the box shown above is the only one.
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

void InitLoggingPage(HWND page)
{
    for (const PageSetting& s : kLogSettings) SetPageCheck(page, s.controlId, s.get());
    MarkPageUnchanged(page);
}

// Carries the stored options over to the global switches the running program tests. It reads the
// getters and not the page, so it must run after the setters.
void ApplyLiveLogSwitches()
{
    // Follows the option both ways, whereas the four tests below only switch a log on: clearing
    // one of those boxes does not stop its log here.
    g_UserLogOn = GetLogWindowOption() != 0;
    if (GetLogOption()) g_LogOn = 1;
    if (GetDLogOption()) g_DLogOn = 1;
    if (GetDecLogOption()) g_DecLogOn = 1;
    if (GetILogOption()) g_ILogOn = 1;
    // Tests the global and not the option, so it also applies when internet logging was already on
    // before this Apply.
    if (g_ILogOn) g_ConnectionDetailLogOn = 1;
    // The main log's module lines follow the box, even while "log" itself stays on until
    // the next start.
    const unsigned char modules = GetLogOption() ? 1 : 0;
    g_ConnectionLogOn = static_cast<signed char>(modules);
    g_DownloaderLogOn = g_DownloadQueueLogOn = g_SlotLogOn = g_SearchSessionLogOn = modules;
    if (modules) {
        // Raised together with the main log but, unlike the module switches above, not lowered
        // when its box is cleared.
        g_EngineLogOn = g_CacheFileLogOn = g_CacheIndexLogOn = 1;
        // Needs both the main log option and g_DLogOn, which may have been set a few lines up;
        // keep this after that step.
        if (g_DLogOn) g_EngineDLogOn = 1;
    }
}

bool ApplyLoggingPage(HWND page)
{
    // Every row is stored, changed or not, before the live switches are worked out from the
    // options.
    for (const PageSetting& s : kLogSettings) s.set(PageCheck(page, s.controlId));
    ApplyLiveLogSwitches();
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}
