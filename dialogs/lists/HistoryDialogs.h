#pragma once
// The downloaded-file history dialogs: "History" (dialog 161), which shows the remembered
// names, deletes them and edits the history's options, and "Load Existing Filenames From
// Folders" (dialog 199, CHistoryImport), which adds names of existing files. GUI thread.
#include <windows.h>

#include <string>
#include <vector>

INT_PTR CALLBACK HistoryDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Opens the history dialog modally over the owner; its result.
INT_PTR OpenHistoryDialog(HWND owner);

class CHistoryImport {
public:
    CHistoryImport() = default;
    virtual ~CHistoryImport() = default;
    INT_PTR DoModal(HWND parent);
    HWND GetHwnd() const { return m_hWnd; }

    // Replaces the open dialog of "Load From File(s)..." (tests choose the files); null
    // restores it. Returns whether files were chosen.
    using PickFilesHook = bool (*)(std::vector<std::string>& paths);
    static PickFilesHook SetPickFilesHook(PickFilesHook hook);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void StoreFields();
    void LoadFromFolder();
    void LoadFromFiles();

    HWND m_hWnd = nullptr;
};
