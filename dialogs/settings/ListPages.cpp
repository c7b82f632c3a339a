#include "dialogs/settings/ListPages.h"

#include <string>

#include "decode/NameChecks.h"
#include "dialogs/res/DialogIds.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "headers/SearchStringList.h"

namespace {

const char* const kTwitsLines[] = {"Twitfilter 1", "Twitfilter 2", "Twitfilter 3", nullptr};
const char* const kFoldersLines[] = {"Folders 1", "Folders 2", "Folders 3", nullptr};

void TwitsInit(HWND page, PageInitLog&)
{
    InitTwitsPage(page);
}

const char* TwitsTooltip(int id)
{
    return id == IDC_TWITS_LIST ? "List of email addresses or names to filter." : nullptr;
}

// The typed text is not lost: it stays in the field, and the list in memory acts for
// this run.
void ReportListNotSaved(HWND page, const char* what, const std::string& file)
{
    std::string text = std::string("The ") + what + " could not be saved to \"" + file +
                       "\". The file may be open in another program, or it could not be read when the "
                       "program started; it has been left as it was.";
    SaySettingsNotSaved(page, text.c_str());
}

void FoldersInit(HWND page, PageInitLog&)
{
    InitFoldersPage(page);
}

const char* FoldersTooltip(int id)
{
    return id == IDC_FOLDERS_LIST ? "List of folders to check for existing filenames." : nullptr;
}

} // namespace

const SettingsPage gTwitsPage = {"Twits",      IDD_PAGE_TWITS, "TwitsTab.html", kTwitsLines, nullptr, TwitsInit,
                                 ApplyTwitsPage, nullptr, TwitsTooltip,    nullptr,     nullptr};

const SettingsPage gFoldersPage = {"Folders",        IDD_PAGE_FOLDERS, "FoldersTab.html", kFoldersLines, nullptr,
                                   FoldersInit,      ApplyFoldersPage, nullptr,           FoldersTooltip, nullptr,
                                   nullptr};

void InitTwitsPage(HWND page)
{
    // The list is written out first, so rules added elsewhere since it was loaded show.
    // Without a file name nothing is shown (and Apply saves nothing either).
    gTwitList.LoadIntoDlgItem(page, IDC_TWITS_LIST);
}

bool ApplyTwitsPage(HWND page)
{
    // The file takes the field's text byte for byte and the list is read back from it, so
    // the next search filters with the new rules. A failed write leaves the list as it was.
    if (!gTwitList.SaveFromDlgItem(page, IDC_TWITS_LIST) && !gTwitList.GetFileName().empty())
        ReportListNotSaved(page, "twit list", gTwitList.GetFileName());
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

void InitFoldersPage(HWND page)
{
    g_DirChecker.ToDialog(page, IDC_FOLDERS_LIST);
}

bool ApplyFoldersPage(HWND page)
{
    // Written here rather than left to SaveConfig, so a failure can be shown (once: the
    // save of the rest then finds it again).
    g_DirChecker.FromDialog(page, IDC_FOLDERS_LIST);
    if (!g_DirChecker.SaveToFile()) ReportListNotSaved(page, "folder list", "folders.txt");
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}
