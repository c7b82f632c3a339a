/*
 * Supplies the rows, callbacks and tooltips for two pages of the settings sheet, one for the sound
 * files and one for the deletion methods. Init copies the stored settings into the controls, and
 * apply writes them back and saves the whole record. Deletion methods are stored as ids but shown
 * by name, so they are translated through ShredderFile both ways. The method lists must be filled
 * before a stored method can be selected in them.
 */
#include "dialogs/settings/SoundPrivacyPages.h"

#include <string>

#include "dialogs/res/DialogIds.h"
#include "foundation/ShredderFile.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"

namespace {

const char* const kSoundLines[] = {"Sound 1", "Sound 2", "Sound 3", nullptr};
const char* const kPrivacyLines[] = {"Privacy 1", "Privacy 2", "Privacy 3", "Privacy 4", nullptr};

void SoundInit(HWND page, PageInitLog&)
{
    InitSoundPage(page);
}

const char* SoundTooltip(int id)
{
    switch (id) {
    case IDC_SOUND_OPEN: return "Pellwick startup sound.";
    case IDC_SOUND_CLOSE: return "Pellwick closing sound.";
    default: return nullptr;
    }
}

void PrivacyInit(HWND page, PageInitLog& log)
{
    FillShredMethodCombos(page);
    // Writes "Privacy 3" between filling the lists and selecting in them: the shared code has
    // written the first two lines by now and writes the fourth afterwards.
    log.Next();
    InitPrivacyPage(page);
}

bool PrivacyCommand(HWND page, int id, int code)
{
    // Every other notification of the two lists is also taken, without marking the page.
    if (id != IDC_PRIVACY_ATTACHMENTS && id != IDC_PRIVACY_PARTS) return false;
    if (code == CBN_SELENDOK || code == CBN_EDITCHANGE) MarkPageChanged(page);
    return true;
}

const char* PrivacyTooltip(int id)
{
    return id == IDC_PRIVACY_ATTACHMENTS || id == IDC_PRIVACY_PARTS ? "Method used to delete attachments." : nullptr;
}

void SelectMethod(HWND page, int listId, unsigned id)
{
    HWND list = GetDlgItem(page, listId);
    const char* name = ShredderFile::GetMethodName(id);
    // Looked up by name, not by table position, so a list that sorts its entries still works. The
    // -1 starts the search at the top, and an empty name is not searched for at all.
    LRESULT index = *name ? SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(name))
                          : CB_ERR;
    // An id that names no method shows no choice, so Apply keeps it as stored.
    SendMessageA(list, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index), 0);
}

// The chosen method's id; the stored one when nothing is chosen (0 would delete nothing,
// leaving files behind for ever).
unsigned ChosenMethod(HWND page, int listId, unsigned stored)
{
    // No selection is the state SelectMethod leaves for an unknown id, so an Apply that touches
    // nothing writes the same id back.
    if (SendDlgItemMessageA(page, listId, CB_GETCURSEL, 0, 0) == CB_ERR) return stored;
    std::string text = PageItemText(page, listId);
    if (text.size() > 1023) text.resize(1023);
    unsigned id = ShredderFile::GetMethodId(text.c_str());
    return id ? id : stored;
}

} // namespace

// The fields are filled by position, so a member added to the middle of SettingsPage shifts them
// here. The nulls are steps this page does without.
const SettingsPage gSoundPage = {"Sound",        IDD_PAGE_SOUND, "SoundTab.html", kSoundLines, nullptr, SoundInit,
                                 ApplySoundPage, nullptr,        SoundTooltip,    nullptr,     nullptr};

const SettingsPage gPrivacyPage = {"Privacy",        IDD_PAGE_PRIVACY, "PrivacyTab.html", kPrivacyLines, nullptr,
                                   PrivacyInit,      ApplyPrivacyPage, PrivacyCommand,    PrivacyTooltip, nullptr,
                                   nullptr};

void InitSoundPage(HWND page)
{
    SetDlgItemTextA(page, IDC_SOUND_OPEN, NullToEmpty(GetSoundOpen()));
    SetDlgItemTextA(page, IDC_SOUND_CLOSE, NullToEmpty(GetSoundClose()));
    MarkPageUnchanged(page);
}

bool ApplySoundPage(HWND page)
{
    // Stored as typed: whether the file exists is found out when it is played.
    SetSoundOpen(PageItemText(page, IDC_SOUND_OPEN).c_str());
    SetSoundClose(PageItemText(page, IDC_SOUND_CLOSE).c_str());
    SavePageSettings(page);
    MarkPageUnchanged(page);
    return true;
}

// Adds to the lists without emptying them, so a second call on the same page would show every
// method twice.
void FillShredMethodCombos(HWND page)
{
    for (const ShredMethod* m = ShredderFile::GetMethodTable(); m != ShredderFile::GetMethodTableEnd(); ++m)
        for (int listId : {IDC_PRIVACY_ATTACHMENTS, IDC_PRIVACY_PARTS})
            SendDlgItemMessageA(page, listId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m->displayName));
    // Only a first choice: InitPrivacyPage replaces it with the stored method.
    SendDlgItemMessageA(page, IDC_PRIVACY_ATTACHMENTS, CB_SETCURSEL, 0, 0);
}

void InitPrivacyPage(HWND page)
{
    SelectMethod(page, IDC_PRIVACY_ATTACHMENTS, GetDelMethodAttachments());
    SelectMethod(page, IDC_PRIVACY_PARTS, GetDelMethodParts());
    MarkPageUnchanged(page);
}

bool ApplyPrivacyPage(HWND page)
{
    // The stored id is read before the setter runs and serves as the fallback.
    SetDelMethodAttachments(ChosenMethod(page, IDC_PRIVACY_ATTACHMENTS, GetDelMethodAttachments()));
    SetDelMethodParts(ChosenMethod(page, IDC_PRIVACY_PARTS, GetDelMethodParts()));
    // The result is not used: a failed save is reported in a box, and the Apply still counts as
    // done because the values hold for this run. The shared procedure then marks the page
    // unchanged.
    SavePageSettings(page);
    return true;
}
