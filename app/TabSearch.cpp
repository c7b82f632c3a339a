/*
 * Finds rows of an owner-data results list in two ways: by typed prefix, when the list asks
 * through LVN_ODFINDITEMA, and by search expression, through the two menu commands. Both read the
 * rows from m_articles, not from the list window. FindWithin lets a dialog edit m_find and then
 * hands over to FindNext, which searches on from m_find.nextRow and moves it past the row it
 * finds. Init must supply the list before notifications are answered.
 */
#include "app/TabSearch.h"

#include <cstring>
#include <string>

#include "app/SessionDialogs.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"

namespace {

const WPARAM kFindWithin = 40091;
const WPARAM kFindNext = 40093;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return std::strlen(text) >= n && _strnicmp(text, prefix, n) == 0;
}

} // namespace

CTabSearch::~CTabSearch() { Abandon(); }

void CTabSearch::Abandon()
{
    // The dialog lives on FindWithin's stack, so this pointer is only borrowed: it is dropped here
    // and never deleted.
    if (m_findDialog)
        m_findDialog->Abandon();
    m_findDialog = nullptr;
}

void CTabSearch::Init(HWND page, HWND list)
{
    m_page = page;
    m_list = list;
    m_selection.m_hList = list;
}

int CTabSearch::GetSelectedCount() const
{
    return m_list ? static_cast<int>(SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

LRESULT CTabSearch::OnCommand(WPARAM command)
{
    switch (LOWORD(command)) {
    case kFindWithin: return FindWithin();
    case kFindNext: return FindNext();
    default: return 0;
    }
}

LRESULT CTabSearch::OnNotify(NMHDR* h)
{
    // The null test on m_list matters before Init: a header with a null hwndFrom would otherwise
    // match it.
    if (!h || h->hwndFrom != m_list || !m_list)
        return 0;
    if (h->code == LVN_ODFINDITEMA) {
        auto* find = reinterpret_cast<NMLVFINDITEMA*>(h);
        const bool partial = (find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) != 0;
        return OnFindItem(find->iStart, find->lvfi.psz ? find->lvfi.psz : "", partial,
                          (find->lvfi.flags & LVFI_WRAP) != 0);
    }
    // The Left arrow key has no meaning of its own here.
    return 0;
}

int CTabSearch::OnFindItem(int start, const char* text, bool partialOrString, bool wrap) const
{
    if (!partialOrString || !m_articles)
        return -1;
    const int count = m_articles->GetResultCount();
    if (count == 0 || start < 0 || start >= count)
        return -1;
    // With wrap the scan ends on coming back to start: 5 rows from row 3 are tried as 3, 4, 0, 1,
    // 2. Without it the scan ends after the last row.
    const int stop = wrap ? start : count;
    const uint32_t order = GetSortSubjects();
    const bool byName = order == 4 || order == 5;
    int row = start;
    do {
        const CArticleInfo* a = m_articles->GetResult(row);
        if (!a)
            return -1;
        const char* compared = byName ? a->GetFileName() : a->subject.c_str();
        if (StartsWithNoCase(compared ? compared : "", text))
            return row;
        if (++row >= count) {
            if (!wrap)
                return -1;
            row = 0;
        }
    } while (row != stop);
    return -1;
}

int CTabSearch::FindWithin()
{
    if (!m_list || SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0) < 1)
        return 0;
    FindWithinDlg dialog;
    m_findDialog = &dialog;
    // DoModal runs its own message loop, so Abandon can be called before it returns; the test that
    // follows therefore asks the local dialog and not a member.
    INT_PTR answer = dialog.DoModal(m_page, &m_find);
    // A closed session abandons the dialog, and this finder is gone with it.
    if (dialog.WasAbandoned())
        return 0;
    m_findDialog = nullptr;
    if (answer != 1160)
        return 0;
    return FindNext();
}

int CTabSearch::FindNext()
{
    if (!m_articles)
        return -1;
    const int count = m_articles->GetResultCount();
    if (m_find.nextRow < 0 || m_find.nextRow >= count)
        return -1;
    // A miss leaves nextRow as it was. A hit on the last of 10 rows sets it to 10, and the next
    // call then returns -1 at the range check.
    for (int row = m_find.nextRow; row < count; ++row) {
        const CArticleInfo* a = m_articles->GetResult(row);
        if (!a || !a->subject.c_str()[0])
            continue;
        if (!m_find.expression.Match(a->subject.c_str()) && !m_find.expression.Match(a->poster.c_str()))
            continue;
        if (m_list) {
            // Cleared first, so that the found row ends up as the only selected one.
            m_selection.ClearSelection();
            m_selection.ClearFocus();
            ListView_SetItemState(m_list, row, LVIS_SELECTED, LVIS_SELECTED);
            SendMessageA(m_list, LVM_SETSELECTIONMARK, 0, row);
            SendMessageA(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        }
        m_find.nextRow = row + 1;
        return row;
    }
    return -1;
}

bool ListViewSelectFocused(HWND list)
{
    if (!list)
        return false;
    int focused = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused < 0)
        return false;
    ListView_SetItemState(list, focused, LVIS_SELECTED, LVIS_SELECTED);
    return true;
}
