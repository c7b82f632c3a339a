#pragma once
// The session's small modal dialogs: Download To (217), Find in Results (232), Manual
// Article Download (187) and NZB Search (233). Each object lives on its caller's stack for
// the time of the dialog.
#include <windows.h>

#include <string>

#include "dialogs/gui/CComboBoxHistory.h"
#include "dialogs/gui/CPWToolTip.h"

struct FindState;

class CDLTo {
public:
    virtual ~CDLTo() = default;
    // 0 without showing anything for a null folder; else 1 (OK, folder set) or 2.
    INT_PTR DoModal(std::string* folder, HWND parent);
    static INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_hWnd = nullptr;
    CComboBoxHistory m_history;
    CPWToolTip m_tips;
    std::string* m_folder = nullptr;
};

class FindWithinDlg {
public:
    virtual ~FindWithinDlg() = default;
    // 1160 (Find), 1 (OK) or 2.
    INT_PTR DoModal(HWND parent, FindState* state);
    static INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The state's owner is going away: the dialog ends with 2 and touches nothing.
    void Abandon();
    bool WasAbandoned() const { return m_abandoned; }

private:
    CPWToolTip m_tips;
    HWND m_hWnd = nullptr;
    FindState* m_state = nullptr;
    bool m_abandoned = false;
};

class CManualArticle {
public:
    virtual ~CManualArticle() = default;
    // 1 (OK) or 2; after OK the three texts hold what was typed.
    INT_PTR DoModal(HWND parent, const char* newsgroup, const char* caption);
    static INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::string m_newsgroup;
    std::string m_number;
    std::string m_subject;
    std::string m_caption;

private:
    HWND m_hWnd = nullptr;
};

// The address the NZB Search sends: the host of the setting "NZBSearchHost" (the maker's
// site when unset), "nzbsearch.php" and the four keys in order; every byte of the text
// outside letters, digits and "-._~" is escaped, so nothing in it can end the value or
// reach the shell unescaped.
std::string NZBSearchAddress(const std::string& text);

class NZBSearchDlg {
public:
    virtual ~NZBSearchDlg() = default;
    // 0 after a search (the address opened with the shell), 2 after Cancel.
    INT_PTR DoModal(HWND parent);
    static INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    CPWToolTip m_tips;
    HWND m_hWnd = nullptr;
    std::string m_text;
};
