/*
 * Lets the user view and prune the download history, change how it is kept, and import file names
 * from folders or text files. HistoryDlgProc works on gHistoryDialog, one snapshot of the names
 * from which the list view asks for its row texts; deleting and importing change the real history
 * and then reload the snapshot. Edited options only set a flag until OK checks and saves them.
 * CHistoryImport runs as a second modal dialog on top of the first and reports its counts in a
 * message box. Because the snapshot is global, only one history dialog can be open at a time.
 */
#include "dialogs/lists/HistoryDialogs.h"

#include <commctrl.h>

#include "dialogs/gui/CPWWaitCursor.h"
#include "dialogs/gui/CommonOpen.h"
#include "dialogs/gui/DialogToolTips.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/NumberField.h"
#include "dialogs/res/ListDialogIds.h"
#include "foundation/DialogUtils.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLoadSave.h"
#include "headers/HistoryList.h"

namespace {

// While the dialog is open: a copy of the names, taken under the history's lock, so the
// list view never points into entries the decoders or the autosave change meanwhile.
struct HistoryDialogState {
    // True once FillHistoryDialog has read the settings into the controls. Without it OK must not
    // write the controls back, as they would not hold real settings.
    bool shown = false;
    // Set by an option click, an edit in a number field or a return from the import dialog; OK
    // applies the options only when it is set.
    bool changed = false;
    // Row i of the list view shows items[i], so the control must be told the new count whenever
    // this vector changes.
    std::vector<HistoryItem> items;
};
HistoryDialogState gHistoryDialog;

// When set, LoadFromFiles asks this hook for the paths instead of opening the file dialog; false
// from it acts like a cancelled dialog.
CHistoryImport::PickFilesHook gPickFiles = nullptr;

// Null means there is no text for that control; AnswerToolTip turns it into an empty string.
const char* ToolText(int id)
{
    switch (id) {
    case IDOK: return "Exit";
    case IDC_HIST_ENABLED: return "Don't download the same filename twice.";
    case IDC_HIST_AUTOSAVE: return "Auto save history to disk.";
    case IDC_HIST_DELETE: return "Delete the selected filenames from the history file";
    case IDC_HIST_LIST: return "Select filenames to remove from the list and click on 'Delete'";
    case IDC_HIST_DAYS: return "Number of days to remember each filename.";
    case IDC_HIST_IMPORT: return "Load filenames from an existing folder or disk.";
    case IDC_HIST_MINUTES: return "Minutes between autosaves.";
    case IDC_HIST_MSGID: return "Don't download the same article twice.";
    case IDC_HIST_MSGID_DAYS: return "Number of days to remember each downloaded article.";
    }
    return nullptr;
}

const char* ImportToolText(int id)
{
    switch (id) {
    case IDOK: return "Exit.";
    case IDC_HIMP_SUBFOLDERS: return "Recursively search subfolders.";
    case IDC_HIMP_LOAD_FOLDER: return "Scan folders and load filenames into history.";
    case IDC_HIMP_BROWSE: return "Browse and select a folder.";
    case IDC_HIMP_PATH: return "The directory to load filenames from.";
    case IDC_HIMP_MASK: return "Wildcard pattern to match.";
    case IDC_HIMP_TEXTFILE_BROWSE: return "Find the file to load filenames from.";
    case IDC_HIMP_TEXTFILE:
    case IDC_HIMP_LOAD_FILES: return "Load filenames from file.  One per line.";
    }
    return nullptr;
}

void AnswerToolTip(NMHDR* hdr, const char* (*texts)(int))
{
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
    // With TTF_IDISHWND, idFrom holds the window handle of the tool and not its control id, so it
    // has to be translated before the lookup.
    int id = (info->uFlags & TTF_IDISHWND) ? GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom))
                                           : static_cast<int>(hdr->idFrom);
    const char* text = texts(id);
    // A null hinst marks lpszText as a real string and not a resource id. The pointer may be
    // handed out as it is, because the texts are literals that live as long as the program.
    info->hinst = nullptr;
    info->lpszText = const_cast<char*>(text ? text : "");
}

void FillHistoryDialog(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_HIST_LIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // A width of 0 means that the column does not exist yet. The function runs again after an
    // import, and without this test it would insert the column a second time.
    if (SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 200;
        col.pszText = const_cast<char*>("Filename");
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    }
    HistorySettings s;
    if (GetHistorySettings(s)) {
        SetDlgItemInt(dialog, IDC_HIST_DAYS, s.maxAgeDays, FALSE);
        SetDlgItemInt(dialog, IDC_HIST_MSGID_DAYS, GetMsgIdDays(), FALSE);
        CheckDlgButton(dialog, IDC_HIST_SKIPNUMERIC, s.skipNumeric ? BST_CHECKED : BST_UNCHECKED);
        // The checkbox says the opposite of the stored flag: disabled = true shows it unchecked,
        // and ApplyOptions turns it round again.
        CheckDlgButton(dialog, IDC_HIST_ENABLED, s.disabled ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, IDC_HIST_MSGID, GetMsgIdSkip() ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_HIST_AUTOSAVE, s.autoSave ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemInt(dialog, IDC_HIST_MINUTES, s.autoSaveMinutes, FALSE);
        gHistoryDialog.shown = true;
    } else {
        SetDlgItemInt(dialog, IDC_HIST_DAYS, 0, FALSE);
        gHistoryDialog.shown = false;
    }
    gHistoryDialog.items.clear();
    GetHistoryItems(gHistoryDialog.items);
    // The names are replaced as a whole, so the count passes through 0 to drop the old rows before
    // the new ones are announced.
    SendMessageA(list, LVM_SETITEMCOUNT, 0, 0);
    SendMessageA(list, LVM_SETITEMCOUNT, gHistoryDialog.items.size(), 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Gathers the selected names first and removes them afterwards by name. Row numbers fit only the
// snapshot, while the live history may have changed since it was taken.
void DeleteSelectedNames(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_HIST_LIST);
    std::vector<std::string> names;
    int i = -1;
    // Starting from -1 makes LVM_GETNEXTITEM begin at the first row, and each hit is the start of
    // the next search. With rows 2 and 5 selected, i runs through 2, 5 and then -1, which ends the
    // loop.
    while ((i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0) {
        if (static_cast<size_t>(i) < gHistoryDialog.items.size())
            names.push_back(gHistoryDialog.items[static_cast<size_t>(i)].name);
    }
    for (const std::string& name : names)
        RemoveFromGlobalHistoryList(name.c_str());
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    // Index -1 applies the cleared state to all rows. The selection belongs to row numbers, so
    // without this the names that move up into the deleted rows would appear selected.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    gHistoryDialog.items.clear();
    GetHistoryItems(gHistoryDialog.items);
    SendMessageA(list, LVM_SETITEMCOUNT, gHistoryDialog.items.size(), 0);
    InvalidateRect(list, nullptr, TRUE);
}

// A field left empty keeps the value it had: an empty days field read as 0 would expire
// every name at the next save. A text that is no number in range keeps the dialog open.
bool ApplyOptions(HWND dialog)
{
    HistorySettings s;
    // Loaded first so that an empty field has its current value to fall back on.
    GetHistorySettings(s);
    uint32_t msgIdDays = GetMsgIdDays();
    // The three fields are read into local copies and checking stops at the first bad one, so a
    // refusal leaves the stored settings as they were. Days may be 0, but the autosave interval
    // starts at 1 minute.
    if (!ReadNumberField(dialog, IDC_HIST_DAYS, 0u, 32000u, s.maxAgeDays) ||
        !ReadNumberField(dialog, IDC_HIST_MINUTES, 1u, 32000u, s.autoSaveMinutes) ||
        !ReadNumberField(dialog, IDC_HIST_MSGID_DAYS, 0u, 32000u, msgIdDays))
        return false;
    s.skipNumeric = IsDlgButtonChecked(dialog, IDC_HIST_SKIPNUMERIC) == BST_CHECKED;
    s.disabled = IsDlgButtonChecked(dialog, IDC_HIST_ENABLED) != BST_CHECKED;
    s.autoSave = IsDlgButtonChecked(dialog, IDC_HIST_AUTOSAVE) == BST_CHECKED;
    SetHistorySettings(s);
    SetMsgIdDays(msgIdDays);
    SetMsgIdSkip(IsDlgButtonChecked(dialog, IDC_HIST_MSGID) == BST_CHECKED ? 1 : 0);
    // Comes after the setters so that one save covers all the options.
    SaveConfig();
    return true;
}

} // namespace

INT_PTR CALLBACK HistoryDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        gHistoryDialog.changed = false;
        FillHistoryDialog(dialog);
        CenterChildWindow(GetParent(dialog) ? GetParent(dialog) : GetDesktopWindow(), dialog);
        AddDialogToolTips(dialog);
        return TRUE;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TTN_GETDISPINFOA) {
            AnswerToolTip(hdr, ToolText);
            return TRUE;
        }
        if (hdr->code == LVN_GETDISPINFOA && hdr->idFrom == IDC_HIST_LIST) {
            auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
            if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
                int i = info->item.iItem;
                // The index comes from the control, so it is checked against the snapshot before
                // use.
                const char* text = i >= 0 && static_cast<size_t>(i) < gHistoryDialog.items.size()
                                       ? gHistoryDialog.items[static_cast<size_t>(i)].name.c_str()
                                       : "INVALID ITEM NUMBER";
                // The size passed includes the terminator, so a longer name is cut to fit the
                // control's buffer: with cchTextMax = 260, at most 259 characters are shown.
                lstrcpynA(info->item.pszText, text, info->item.cchTextMax);
            }
            return TRUE;
        }
        break;
    }
    case WM_HELP:
        ShowHelpTopic(dialog, "HistoryOverview.html");
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Only a refused field keeps the dialog open. If the settings could not be read or
            // nothing was marked as changed, they are left alone and the dialog closes.
            if (gHistoryDialog.shown && gHistoryDialog.changed && !ApplyOptions(dialog))
                return TRUE;
            EndDialog(dialog, IDOK);
            return TRUE;
        // Cancel drops only the pending option edits. Names already deleted or imported stay so,
        // because those commands act on the history at once.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_HIST_SKIPNUMERIC:
        case IDC_HIST_ENABLED:
        case IDC_HIST_AUTOSAVE:
        case IDC_HIST_MSGID:
            gHistoryDialog.changed = true;
            return TRUE;
        case IDC_HIST_DAYS:
        case IDC_HIST_MINUTES:
        case IDC_HIST_MSGID_DAYS:
            // Edit controls also send notifications such as EN_SETFOCUS; only EN_CHANGE reports a
            // changed text.
            if (HIWORD(wParam) == EN_CHANGE)
                gHistoryDialog.changed = true;
            return TRUE;
        case IDC_HIST_DELETE:
            DeleteSelectedNames(dialog);
            return TRUE;
        case IDC_HIST_IMPORT: {
            CHistoryImport import;
            import.DoModal(dialog);
            // The import may have added names, so the snapshot and the row count have to be
            // rebuilt.
            FillHistoryDialog(dialog);
            gHistoryDialog.changed = true;
            return TRUE;
        }
        }
        break;
    case WM_DESTROY:
        // Frees the copied names and resets both flags, so nothing carries over to the next
        // dialog.
        gHistoryDialog = HistoryDialogState();
        RemoveDialogToolTips(dialog);
        break;
    }
    return FALSE;
}

INT_PTR OpenHistoryDialog(HWND owner)
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_HISTORY), owner, HistoryDlgProc, 0);
}

// ---- Load Existing Filenames From Folders ----

CHistoryImport::PickFilesHook CHistoryImport::SetPickFilesHook(PickFilesHook hook)
{
    // The previous hook is returned so that the caller can put it back afterwards.
    PickFilesHook previous = gPickFiles;
    gPickFiles = hook;
    return previous;
}

INT_PTR CHistoryImport::DoModal(HWND parent)
{
    // Takes the module that created the parent window, so the template is looked up where the
    // parent comes from; without a parent it is the program itself.
    HINSTANCE instance = parent ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE))
                                : GetModuleHandleA(nullptr);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_HISTORY_IMPORT), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CHistoryImport::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CHistoryImport*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->m_hWnd = dialog;
        CenterChildWindow(GetDesktopWindow(), dialog);
        CheckDlgButton(dialog, IDC_HIMP_SUBFOLDERS, GetHistoryImportSubfolders() ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, IDC_HIMP_PATH, GetHistoryImportPath() ? GetHistoryImportPath() : "");
        SetDlgItemTextA(dialog, IDC_HIMP_MASK, GetHistoryImportMask() ? GetHistoryImportMask() : "");
        SetDlgItemTextA(dialog, IDC_HIMP_TEXTFILE, GetHistoryImportTextFile() ? GetHistoryImportTextFile() : "");
        AddDialogToolTips(dialog);
        return TRUE;
    }
    // Null before WM_INITDIALOG has stored the object and after WM_DESTROY has cleared it.
    auto* self = reinterpret_cast<CHistoryImport*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!self)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // OK keeps the fields for the next time the dialog opens, even if nothing was
            // imported. Cancel does not store them, but a folder import has already done so by
            // then.
            self->StoreFields();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_HIMP_BROWSE: {
            std::string folder = ExpandPathMacros(DialogItemToString(dialog, IDC_HIMP_PATH).c_str());
            if (BrowseForFolder(dialog, folder, "Import from..."))
                SetDlgItemTextA(dialog, IDC_HIMP_PATH, folder.c_str());
            return TRUE;
        }
        case IDC_HIMP_LOAD_FOLDER:
            self->LoadFromFolder();
            return TRUE;
        case IDC_HIMP_LOAD_FILES:
            self->LoadFromFiles();
            return TRUE;
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TTN_GETDISPINFOA) {
            AnswerToolTip(hdr, ImportToolText);
            return TRUE;
        }
        break;
    }
    // Ends F1 here. Left unhandled, WM_HELP would be passed on to the owner window, and the
    // history dialog would open its own topic.
    case WM_HELP:
        return TRUE;
    case WM_DESTROY:
        RemoveDialogToolTips(dialog);
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        break;
    }
    return FALSE;
}

// Reads straight from the controls, so it needs the live window; m_hWnd is null once WM_DESTROY
// has run.
void CHistoryImport::StoreFields()
{
    SetHistoryImportSubfolders(IsDlgButtonChecked(m_hWnd, IDC_HIMP_SUBFOLDERS) == BST_CHECKED ? 1 : 0);
    SetHistoryImportPath(DialogItemToString(m_hWnd, IDC_HIMP_PATH).c_str());
    SetHistoryImportMask(DialogItemToString(m_hWnd, IDC_HIMP_MASK).c_str());
    SetHistoryImportTextFile(DialogItemToString(m_hWnd, IDC_HIMP_TEXTFILE).c_str());
}

void CHistoryImport::LoadFromFolder()
{
    int found = 0;
    int duplicates = 0;
    bool imported = false;
    std::string folder = DialogItemToString(m_hWnd, IDC_HIMP_PATH);
    {
        // The block limits the wait cursor to the import, so it is gone before a message box waits
        // for the user.
        CPWWaitCursor wait;
        // Done before the folder is looked at, so the entries are kept even when the import fails.
        StoreFields();
        // A folder that is not there is no empty folder: "0 filenames found" would hide a
        // mistyped path.
        DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            imported = ImportHistoryFromFolder(folder.c_str(), DialogItemToString(m_hWnd, IDC_HIMP_MASK).c_str(),
                                               &found, &duplicates,
                                               IsDlgButtonChecked(m_hWnd, IDC_HIMP_SUBFOLDERS) == BST_CHECKED);
    }
    // Still false for a path that does not exist, a path that names a file and an import that
    // failed, so all three share one message.
    if (!imported) {
        std::string text = "The folder \"" + folder + "\" could not be read. No filenames were added.";
        PWMessageBox(m_hWnd, text.c_str(), "History Import", MB_OK | MB_ICONERROR);
        return;
    }
    // The number found includes the duplicates: 120 found with 20 duplicates gives 100 net added.
    std::string text = std::to_string(found) + " filenames found\n" + std::to_string(duplicates) +
                       " duplicates removed\n" + std::to_string(found - duplicates) + " net added";
    PWMessageBox(m_hWnd, text.c_str(), "History Import", MB_OK | MB_ICONINFORMATION);
}

void CHistoryImport::LoadFromFiles()
{
    std::vector<std::string> paths;
    if (gPickFiles) {
        if (!gPickFiles(paths))
            return;
    } else {
        char module[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, module, MAX_PATH);
        std::string folder = module;
        // Cuts the program's file name off its path, so the file dialog starts in the program's
        // folder: C:\Tools\app.exe becomes C:\Tools.
        size_t cut = folder.find_last_of("\\/");
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        CommonOpen open;
        // The filter is a label and a pattern, separated by a null character. The literal's own
        // terminator supplies the second null that ends the list.
        if (!open.ShowMulti(m_hWnd, nullptr, folder.c_str(), "txt", "Text Files\0*.txt\0", 0))
            return;
        paths = open.Paths();
    }
    int found = 0;
    int duplicates = 0;
    std::vector<std::string> unreadable;
    {
        CPWWaitCursor wait;
        for (const std::string& path : paths) {
            // Both counts start at 0 for each file, since they are added to the totals below.
            int count = 0;
            int removed = 0;
            // A file that cannot be read is named in the result, never counted as empty.
            if (!ImportHistoryFromTextFile(path.c_str(), &count, &removed)) {
                unreadable.push_back(path);
                continue;
            }
            found += count;
            duplicates += removed;
        }
    }
    // The files counted are the files the names came from; the unread ones are listed below.
    size_t read = paths.size() - unreadable.size();
    // With 3 paths of which 1 could not be read, the text says 2 files and the totals cover just
    // those 2.
    std::string text = std::to_string(found) + " filenames found in " + std::to_string(read) + " files \n" +
                       std::to_string(duplicates) + " duplicates removed\n" + std::to_string(found - duplicates) +
                       " net added";
    UINT icon = MB_ICONINFORMATION;
    // One unreadable file is enough to turn the result into a warning, but the counts of the
    // others still stand, as their names are already imported.
    if (!unreadable.empty()) {
        text += "\n\nThese files could not be read:";
        for (const std::string& path : unreadable)
            text += "\n" + path;
        icon = MB_ICONWARNING;
    }
    PWMessageBox(m_hWnd, text.c_str(), "History Import", MB_OK | icon);
}
