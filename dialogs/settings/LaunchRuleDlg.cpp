/*
 * Runs a modal dialog that edits a launch rule in place. DoModal hands the object to the dialog
 * procedure, which keeps the pointer in the window and routes messages to the members. Opening
 * copies the rule into the controls, OK copies the controls back, and in between the rule is
 * untouched. The preview is worked out from the text in the control, so it follows the typing
 * before anything is stored.
 */
#include "dialogs/settings/LaunchRuleDlg.h"

#include <commctrl.h>

#include "dialogs/gui/CommonOpen.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/res/LauncherIds.h"
#include "foundation/DialogUtils.h"
#include "foundation/Paths.h"

namespace {

struct RuleTip {
    int id;
    const char* text;
};

const RuleTip kRuleTips[] = {
    {IDC_RULE_DESCRIPTION, "A description for display on the Launch tab."},
    {IDC_RULE_SEARCH, "Launch application when downloaded filename matches."},
    {IDC_RULE_APPLICATION, "Path and filename of application to execute."},
    {IDC_RULE_BROWSE, "Find a program."},
    {IDC_RULE_PREVIEW, ""},
    {IDC_RULE_COMMANDLINE, "The command line passed to the application."},
    {IDC_RULE_WAIT, "Wait until finished or continue immediately."},
};

// The folder part of a path: everything up to and including its last separator.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

LaunchRuleDlg::~LaunchRuleDlg() {}

std::string LaunchRuleDlg::PreviewCommandLine(const std::string& commandLine)
{
    // Dir ends with a backslash, so $(Dir)$(FileName) reads the same as $(Path):
    // c:\example\filename.mpg.
    const PathMacroTable example = {
        {"Dir", "c:\\example\\"},
        {"Path", "c:\\example\\filename.mpg"},
        {"FileName", "filename.mpg"},
    };
    return gPaths.ExpandMacros(commandLine.c_str(), &example);
}

// Blocks until EndDialog, so the object and its rule must outlive the call. The template is looked
// up in the module that made the owner, or in the program itself without one. A dialog that can't
// be created returns neither IDOK nor IDCANCEL, so callers should test for IDOK.
INT_PTR LaunchRuleDlg::DoModal(HWND owner)
{
    HINSTANCE instance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE))
                               : GetModuleHandleA(nullptr);
    if (!instance) instance = GetModuleHandleA(nullptr);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_LAUNCH_RULE), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void LaunchRuleDlg::OnInit()
{
    CenterWindowOver(m_hWnd, GetDesktopWindow());
    m_toolTip.Create(m_hWnd, TTS_ALWAYSTIP | TTS_NOPREFIX);
    for (const RuleTip& tip : kRuleTips) m_toolTip.AddTool(tip.id, tip.text);
    // The controls are filled before the preview is drawn, because RefreshPreview reads the
    // command line from its control and not from the rule.
    Exchange(false);
    RefreshPreview();
}

// A field added to the dialog needs a line in both halves. The texts are stored as typed, with no
// check here.
void LaunchRuleDlg::Exchange(bool store)
{
    if (!store) {
        SetDlgItemTextA(m_hWnd, IDC_RULE_DESCRIPTION, m_rule->Description.c_str());
        SetDlgItemTextA(m_hWnd, IDC_RULE_APPLICATION, m_rule->Application.c_str());
        SetDlgItemTextA(m_hWnd, IDC_RULE_COMMANDLINE, m_rule->CommandLine.c_str());
        m_rule->Search.ToDlgItem(m_hWnd, IDC_RULE_SEARCH);
        CheckDlgButton(m_hWnd, IDC_RULE_COMPLETERARS, m_rule->CompleteRARsOnly ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_hWnd, IDC_RULE_WAIT, m_rule->Wait ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    m_rule->Description = DialogItemToString(m_hWnd, IDC_RULE_DESCRIPTION);
    m_rule->Application = DialogItemToString(m_hWnd, IDC_RULE_APPLICATION);
    m_rule->CommandLine = DialogItemToString(m_hWnd, IDC_RULE_COMMANDLINE);
    m_rule->Search.SetFromDlgItem(m_hWnd, IDC_RULE_SEARCH);
    m_rule->Wait = IsDlgButtonChecked(m_hWnd, IDC_RULE_WAIT) == BST_CHECKED;
    m_rule->CompleteRARsOnly = IsDlgButtonChecked(m_hWnd, IDC_RULE_COMPLETERARS) == BST_CHECKED;
}

void LaunchRuleDlg::RefreshPreview()
{
    std::string preview = PreviewCommandLine(DialogItemToString(m_hWnd, IDC_RULE_COMMANDLINE));
    SetDlgItemTextA(m_hWnd, IDC_RULE_PREVIEW, preview.c_str());
}

void LaunchRuleDlg::Browse()
{
    std::string application = DialogItemToString(m_hWnd, IDC_RULE_APPLICATION);
    std::string folder = FolderOf(application);
    if (folder.empty()) folder = ExpandPathMacros("$(ProgramFiles)");
    std::string chosen;
    CommonOpen open;
    // The filter list must end with two nulls: one is written out, the literal's own terminator is
    // the other.
    static const char kFilter[] = "Applications\0*.exe\0";
    // A cancelled file dialog leaves the application box as it was.
    if (!open.Show(chosen, folder.c_str(), m_hWnd, kFilter, true)) return;
    SetDlgItemTextA(m_hWnd, IDC_RULE_APPLICATION, chosen.c_str());
}

INT_PTR CALLBACK LaunchRuleDlg::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LaunchRuleDlg* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<LaunchRuleDlg*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Set before OnInit, which reaches the controls through m_hWnd.
        self->m_hWnd = dialog;
        self->OnInit();
        return TRUE;
    }
    self = reinterpret_cast<LaunchRuleDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, when no pointer is
    // stored yet.
    if (!self) return FALSE;
    switch (msg) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            self->Exchange(true);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        if (id == IDC_RULE_BROWSE) {
            if (HIWORD(wParam) == BN_CLICKED) self->Browse();
            return TRUE;
        }
        // The preview's own change is excluded: RefreshPreview sets that text, and answering its
        // notification would call RefreshPreview again without end.
        if (HIWORD(wParam) == EN_CHANGE && id != IDC_RULE_PREVIEW) self->RefreshPreview();
        return FALSE;
    }
    case WM_HELP:
        ShowHelpTopic(dialog, "LaunchRuleEditor.html");
        return TRUE;
    case WM_DESTROY:
        // The window is going away; with the pointer cleared, later messages stop at the null test
        // above.
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}
