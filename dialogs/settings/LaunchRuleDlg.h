#pragma once
// The "Launch Rule" dialog: edits one launch rule (description, match expression,
// application, command line and its two options) with a live preview of the command
// line as it would read for an example file. GUI thread.
#include <windows.h>

#include <string>

#include "decode/Launcher.h"
#include "dialogs/gui/CPWToolTip.h"

class LaunchRuleDlg {
public:
    // The rule is not owned; OK writes the fields into it, Cancel leaves it alone.
    explicit LaunchRuleDlg(LaunchRule* rule) : m_rule(rule) {}
    virtual ~LaunchRuleDlg();
    LaunchRuleDlg(const LaunchRuleDlg&) = delete;
    LaunchRuleDlg& operator=(const LaunchRuleDlg&) = delete;

    // 1 for OK, 2 for Cancel.
    INT_PTR DoModal(HWND owner);

    // The command line as the preview shows it: the folder macros and the example file's
    // $(Dir), $(Path) and $(FileName) expanded.
    static std::string PreviewCommandLine(const std::string& commandLine);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnInit();
    // Loads the rule into the controls (store false) or the controls into the rule.
    void Exchange(bool store);
    void RefreshPreview();
    void Browse();

    LaunchRule* m_rule;
    HWND m_hWnd = nullptr;
    CPWToolTip m_toolTip;
};
