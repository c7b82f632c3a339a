#pragma once
// "Master Reset": the dialog of the six reset choices (kept as settings) and the resets.
// GUI thread.
#include <windows.h>

#include <string>

class CMasterReset {
public:
    CMasterReset() = default;
    virtual ~CMasterReset() {}
    CMasterReset(const CMasterReset&) = delete;
    CMasterReset& operator=(const CMasterReset&) = delete;
    // 1 for OK (the choices are stored), 2 for Cancel.
    INT_PTR DoModal(HWND owner);
    HWND m_hDlg = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Runs the dialog and, on OK, the resets it chose.
void OnMasterReset(HWND mainWnd);
// Carries the chosen resets out, in order: parts, history, next pointers, message-ids,
// cache files, log files.
void MasterResetApply(bool next, bool parts, bool history, bool msgId, bool cache, bool logs);
// Deletes the files of the folder (not its subfolders) whose whole name matches the
// pattern; returns how many went.
int DeleteMatchingFiles(const std::string& folder, const char* pattern);
