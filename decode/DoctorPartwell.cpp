/*
 * Turns stored part files into descriptions of decode jobs, either for one set picked by the user
 * or for every set below a folder. Both routes split a part's file name into folder, set name,
 * part and total, then probe the set's contents for an output name and fall back to the set name.
 * The dialog route keeps its state in the object's fields, copied to and from the controls; the
 * folder route fills a list of jobs and shows no dialog for the sets. The picker, help viewer and
 * MIME probe are file-wide pointers that can be replaced.
 */
#include "decode/DoctorPartwell.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "decode/DoctorPartwellIds.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "foundation/DialogUtils.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"

namespace {

// False covers both a cancelled dialog and one that failed to open; path is then left unchanged.
bool OpenPartFileDialog(HWND owner, const char* startFolder, std::string& path)
{
    // Must start out empty, because the dialog takes any text in this buffer as the file name to
    // show first.
    char buffer[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The filter is a list of label and pattern pairs ended by an empty string: the written \0
    // ends the pattern and the literal's own terminator ends the list.
    ofn.lpstrFilter = "Pellwick Parts\0*.PWT\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = sizeof buffer;
    ofn.lpstrInitialDir = startFolder;
    ofn.lpstrTitle = "Select One Part From the Set";
    ofn.lpstrDefExt = "PWT";
    ofn.Flags = OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn)) return false;
    path = buffer;
    return true;
}

// Never null, since SetPartFilePicker puts the default back for a null argument; the callers
// therefore call it without a test. The two pointers below may be null and are tested before use.
CDoctorPartwell::PartFilePicker g_picker = &OpenPartFileDialog;
CDoctorPartwell::HelpViewer g_help = nullptr;
MimeSetProbe g_mimeProbe = nullptr;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits that end at end (exclusive) and their value; at most nine digits, so a
// number from a file name cannot overflow.
bool DigitsBefore(const std::string& text, size_t end, size_t& start, uint32_t& value)
{
    start = end;
    while (start > 0 && IsDigit(text[start - 1])) --start;
    // The limit counts leading zeros too: 999999999 fits in 32 bits, but any run of ten digits is
    // refused, even 0000000001.
    if (start == end || end - start > 9) return false;
    value = static_cast<uint32_t>(strtoul(text.substr(start, end - start).c_str(), nullptr, 10));
    return true;
}

// 259 characters plus the terminator fill a MAX_PATH buffer.
bool NameFits(const std::string& name) { return !name.empty() && name.size() <= 259; }

// Identifies a set by its name and total, without the part number. Both operators compare the same
// two fields, which sort followed by unique relies on to bring equal entries together and drop the
// repeats.
struct PartEntry {
    std::string name;
    uint32_t total;
    bool operator<(const PartEntry& o) const { return total != o.total ? total < o.total : name < o.name; }
    bool operator==(const PartEntry& o) const { return total == o.total && name == o.name; }
};

// An empty folder stays empty, so a pattern appended to it searches the current directory and not
// the root of the drive.
std::string WithSeparator(const std::string& folder)
{
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
    return folder + "\\";
}

// Works depth first: the jobs of all subfolders are appended before those of the folder itself.
// The result counts the jobs added by this call and its recursion, not what the list already held.
// A folder that cannot be listed adds nothing.
int WalkFolder(const std::string& folder, const char* attachmentsFolder, std::vector<PartSetJob>& jobs,
               uint32_t deleteMethod)
{
    std::string base = WithSeparator(folder);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((base + "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // Collected first and walked after FindClose, so no search handle stays open while the
    // recursion goes deeper.
    std::vector<std::string> subfolders;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) continue;  // no loops
        if (strcmp(fd.cFileName, ".") == 0 || strcmp(fd.cFileName, "..") == 0) continue;
        subfolders.push_back(base + fd.cFileName);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    for (const std::string& sub : subfolders) count += WalkFolder(sub, attachmentsFolder, jobs, deleteMethod);

    std::vector<PartEntry> entries;
    find = FindFirstFileA((base + "*.PWT").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::string name;
            // Declared inside the loop because the parser may store numbers before it rejects a
            // name; nothing carries over to the next file.
            uint32_t part = 1, total = 1;
            // A name that is not a part-file name names no set: nothing to queue for it.
            if (!CDoctorPartwell::ParsePartFileName(fd.cFileName, nullptr, &name, &part, &total)) continue;
            entries.push_back({name, total});
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    std::sort(entries.begin(), entries.end());
    // Ten files of a ten-part set give ten equal entries and leave one job. Files with the same
    // name but another total stay a separate set.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

    for (const PartEntry& e : entries) {
        int total = static_cast<int>(e.total);
        int lowest = PWTFile::FindLowestPart(base.c_str(), e.name.c_str(), total);
        UUDecoder probe;
        std::string output;
        // The first test that succeeds supplies the name and the rest are skipped. The set name is
        // used only when all three decline, and a set name that does not fit leaves the output
        // name empty.
        if (!probe.IsUUEncoded(output, base.c_str(), e.name.c_str(), total) &&
            !probe.IsYEncEncoded(output, base.c_str(), e.name.c_str(), lowest, total) &&
            !probe.IsBommaEncoded(output, base.c_str(), e.name.c_str(), lowest, total))
            output = NameFits(e.name) ? e.name : std::string();
        PartSetJob job;
        job.Name = e.name;
        job.Total = e.total;
        job.PartsFolder = base;
        // The folder is passed on as given, while PartsFolder always carries its closing separator
        // unless it is empty.
        job.DestFolder = attachmentsFolder;
        job.DestFile = output;
        job.Flags = 0x4;
        job.KeepParts = true;
        job.OfferDelete = false;
        job.DeleteMethod = deleteMethod;
        jobs.push_back(job);
        ++count;
    }
    return count;
}

} // namespace

CDoctorPartwell::PartFilePicker CDoctorPartwell::SetPartFilePicker(PartFilePicker picker)
{
    PartFilePicker before = g_picker;
    g_picker = picker ? picker : &OpenPartFileDialog;
    return before;
}

CDoctorPartwell::HelpViewer CDoctorPartwell::SetHelpViewer(HelpViewer viewer)
{
    HelpViewer before = g_help;
    g_help = viewer;
    return before;
}

MimeSetProbe SetMimeSetProbe(MimeSetProbe probe)
{
    MimeSetProbe before = g_mimeProbe;
    g_mimeProbe = probe;
    return before;
}

// Reads the name from its end, because the set name may itself contain dots and digits. For
// "a.02.10.PWT" the total is the "10" at offset 5, the part is the "02" at offset 2, and the dot
// at offset 1 ends the name "a". Any output pointer may be null; folder and name are written only
// on success.
bool CDoctorPartwell::ParsePartFileName(const char* path, std::string* folder, std::string* name, uint32_t* part,
                                        uint32_t* total)
{
    if (!path) return false;
    std::string p = path;
    size_t len = p.size();
    if (len < 8 || _stricmp(p.c_str() + len - 4, ".PWT") != 0) return false;
    size_t totalStart = 0;
    uint32_t value = 0;
    if (!DigitsBefore(p, len - 4, totalStart, value) || totalStart < 2) return false;
    if (total) *total = value;
    size_t partStart = 0;
    if (!DigitsBefore(p, totalStart - 1, partStart, value)) return false;
    if (part) *part = value;
    if (partStart < 2 || p[partStart - 1] != '.') return false;
    size_t dot = partStart - 1;
    // The search starts at the dot and runs backwards, so the separator found lies before the set
    // name. Without one, the name starts at 0 and the folder is empty.
    size_t sep = p.find_last_of("\\/", dot);
    size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    std::string setName = p.substr(nameStart, dot - nameStart);
    if (!NameFits(setName)) return false;
    // Limits the folder, with its separator, to 259 characters.
    if (sep != std::string::npos && sep + 1 >= 260) return false;
    if (name) *name = setName;
    if (folder) *folder = sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
    return true;
}

// The probes run in order of precedence and the MIME probe comes last, only when installed and
// nothing else matched. When no test matches and the set name does not fit, DestFile keeps its
// earlier value.
void CDoctorPartwell::ProposeDestFile()
{
    int total = static_cast<int>(Total);
    int lowest = PWTFile::FindLowestPart(SetFolder.c_str(), SetName.c_str(), total);
    UUDecoder probe;
    std::string name;
    bool matched = false;
    if (probe.IsUUEncoded(name, SetFolder.c_str(), SetName.c_str(), total)) {
        DestFile = name;
        matched = true;
    }
    // The Bomma header wins over a UU begin line.
    if (probe.IsBommaEncoded(name, SetFolder.c_str(), SetName.c_str(), lowest, total)) {
        DestFile = name;
        matched = true;
    }
    if (!matched && probe.IsYEncEncoded(name, SetFolder.c_str(), SetName.c_str(), lowest, total)) {
        DestFile = name;
        matched = true;
    }
    if (!matched && g_mimeProbe &&
        g_mimeProbe(name, SetFolder.c_str(), SetName.c_str(), Total, DestFolder.c_str())) {
        DestFile = SetName;
        matched = true;
    }
    if (!matched && NameFits(SetName)) DestFile = SetName;
}

// Blocks until the dialog closes. The fields are changed even when the result is false: the
// folders are stored before the picker opens, and the browse buttons store edits before a cancel.
// Callers should use them only after true.
bool CDoctorPartwell::DoModal(HWND owner, const char* partsFolder, const char* destFolder)
{
    SetFolder = partsFolder ? partsFolder : "";
    DestFolder = destFolder ? destFolder : "";
    std::string chosen;
    if (!g_picker(owner, SetFolder.c_str(), chosen)) return false;
    ChosenPart = chosen;
    ParsePartFileName(ChosenPart.c_str(), &SetFolder, &SetName, &Part, &Total);
    ProposeDestFile();
    // The object travels as the creation parameter, which DialogProc stores in the window. A
    // dialog that cannot be created gives -1, which counts as not confirmed.
    INT_PTR r = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DOCTORPARTWELL), owner,
                                &CDoctorPartwell::DialogProc, reinterpret_cast<LPARAM>(this));
    Dialog = nullptr;
    return r == IDOK;
}

void CDoctorPartwell::FillControls()
{
    SetDlgItemTextA(Dialog, IDC_DP_SETNAME, SetName.c_str());
    SetDlgItemInt(Dialog, IDC_DP_TOTAL, Total, FALSE);
    SetDlgItemTextA(Dialog, IDC_DP_DESTFOLDER, DestFolder.c_str());
    SetDlgItemTextA(Dialog, IDC_DP_DESTFILE, DestFile.c_str());
    CheckDlgButton(Dialog, IDC_DP_FILLMISSING, FillMissing ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(Dialog, IDC_DP_OFFERDELETE, OfferDelete ? BST_CHECKED : BST_UNCHECKED);
}

void CDoctorPartwell::ReadControls()
{
    SetName = DialogItemToString(Dialog, IDC_DP_SETNAME);
    // Without a success flag, text that is not a number reads as 0.
    Total = GetDlgItemInt(Dialog, IDC_DP_TOTAL, nullptr, FALSE);
    DestFolder = DialogItemToString(Dialog, IDC_DP_DESTFOLDER);
    DestFile = DialogItemToString(Dialog, IDC_DP_DESTFILE);
    FillMissing = IsDlgButtonChecked(Dialog, IDC_DP_FILLMISSING) == BST_CHECKED ? 1 : 0;
    OfferDelete = IsDlgButtonChecked(Dialog, IDC_DP_OFFERDELETE) == BST_CHECKED ? 1 : 0;
}

void CDoctorPartwell::OnBrowsePart()
{
    // Saves what the user has typed, since FillControls later rewrites every control from the
    // fields and would otherwise undo those edits.
    ReadControls();
    std::string chosen;
    if (!g_picker(Dialog, SetFolder.c_str(), chosen)) return;
    ChosenPart = chosen;
    ParsePartFileName(ChosenPart.c_str(), &SetFolder, &SetName, &Part, &Total);
    UUDecoder probe;
    std::string name;
    if (probe.IsUUEncoded(name, SetFolder.c_str(), SetName.c_str(), static_cast<int>(Total)))
        DestFile = name;
    else if (NameFits(SetName))
        DestFile = SetName;
    FillControls();
}

void CDoctorPartwell::OnBrowseFolder()
{
    ReadControls();
    // The field may hold path macros, so they are expanded for the folder dialog only. A cancel
    // keeps the text as typed; a choice replaces it with the plain path.
    std::string folder = ExpandPathMacros(DestFolder.c_str());
    if (BrowseForFolder(Dialog, folder, "Select a Destination Folder")) {
        DestFolder = folder;
        FillControls();
    }
}

INT_PTR CALLBACK CDoctorPartwell::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; some messages arrive before that, hence the
    // test under WM_COMMAND.
    CDoctorPartwell* self = reinterpret_cast<CDoctorPartwell*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<CDoctorPartwell*>(lParam);
        // The pointer and the window handle must be in place before FillControls, which uses
        // Dialog and whose text changes send WM_COMMAND back to this procedure.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->Dialog = dialog;
        CenterWindowOver(dialog, GetDesktopWindow());
        self->FillControls();
        return TRUE;
    case WM_COMMAND:
        if (!self) break;
        switch (LOWORD(wParam)) {
        case IDC_DP_BROWSEPART:
            self->OnBrowsePart();
            return TRUE;
        case IDC_DP_BROWSEFOLDER:
            self->OnBrowseFolder();
            return TRUE;
        case IDOK:
            // Must come before EndDialog, as the caller reads the fields once the dialog and its
            // controls are gone.
            self->ReadControls();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_HELP:
        if (g_help) g_help(dialog, "DoctorPartwellOverview.html");
        return TRUE;
    }
    return FALSE;
}

// Both folders are checked before the walk starts, so a missing one leaves the job list untouched.
// Jobs already in the list are kept and new ones go behind them.
int CDoctorPartwell::ProcessPartsFolder(const char* partsFolder, const char* attachmentsFolder,
                                        std::vector<PartSetJob>& jobs, uint32_t deleteMethod)
{
    if (!partsFolder || !*partsFolder) {
        PWMessageBox(nullptr, "No Parts folder given.  Enter the Parts folder name on the Files tab in the settings.",
                     "Dr. Partwell", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (!attachmentsFolder || !*attachmentsFolder) {
        PWMessageBox(nullptr,
                     "No Attachments folder given.  Enter the Attachments folder name on the Files tab in the settings.",
                     "Dr. Partwell", MB_OK | MB_ICONERROR);
        return 0;
    }
    return WalkFolder(partsFolder, attachmentsFolder, jobs, deleteMethod);
}
