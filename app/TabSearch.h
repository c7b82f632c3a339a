#pragma once
// The results list's finder: type-ahead over the owner-data rows, Find in Results and
// Next Result, the count of selected rows. GUI thread only.
#include <windows.h>
#include <commctrl.h>

#include "dialogs/gui/ListViewHelper.h"
#include "dialogs/gui/Menu.h"
#include "headers/SearchString.h"

class CArticleInfoList;
class FindWithinDlg;

// What the Find in Results dialog edits: the expression and the row to search on from.
struct FindState {
    SearchString expression;
    int nextRow = 0;
};

class CTabSearch {
public:
    CTabSearch() = default;
    // Ends a Find in Results dialog still open (it is owned by the top-level window).
    virtual ~CTabSearch();
    CTabSearch(const CTabSearch&) = delete;
    CTabSearch& operator=(const CTabSearch&) = delete;

    void Init(HWND page, HWND list);
    void SetArticleList(CArticleInfoList* list) { m_articles = list; }
    int GetSelectedCount() const;
    // 40091 Find in Results, 40093 Next Result; 0 for other ids.
    LRESULT OnCommand(WPARAM command);
    LRESULT OnNotify(NMHDR* header);
    // The type-ahead: the row whose compared text starts with text (case ignored), -1 none.
    int OnFindItem(int start, const char* text, bool partialOrString, bool wrap) const;
    // The row found (selected and shown), -1 when none.
    int FindWithin();
    // Ends the open Find Within dialog (the session is closing).
    void Abandon();
    int FindNext();
    FindState& State() { return m_find; }

private:
    Menu m_menu;
    ListViewHelper m_selection;
    HWND m_page = nullptr;
    HWND m_list = nullptr;
    CArticleInfoList* m_articles = nullptr;
    FindState m_find;
    FindWithinDlg* m_findDialog = nullptr;
};

// Selects the focused row of a list view; false when no row has the focus.
bool ListViewSelectFocused(HWND list);
