// The road from "refresh this group" to sorted results: the header download (online) or
// the header cache (offline), recording how far the group was read, grouping parts into
// files, the search with every expression and option, and what the automatic options do
// afterwards.
#include "app/SearchSession.h"

#include "app/AppGlobals.h"
#include "app/ConfigWiring.h"
#include "app/SessionFormats.h"
#include "app/SessionRules.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "dialogs/gui/CPWWaitCursor.h"
#include "dialogs/gui/HelpTopic.h"
#include "dialogs/gui/PWProgress.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/SearchExpression.h"
#include "headers/SearchStringList.h"

namespace {

bool SessionLog() { return g_SearchSessionLogOn != 0; }

// The "Remember..." mode that keeps each group's next article number as it was loaded.
bool LeavesNextUnchanged()
{
    return GetRememberHighest() == static_cast<uint32_t>(CGroupList::kCommitLeaveUnchanged);
}

int RefreshModeFromChecksOf(HWND page)
{
    return RefreshModeFromChecks(IsDlgButtonChecked(page, IDC_SS_LASTNEW) == BST_CHECKED,
                                 IsDlgButtonChecked(page, IDC_SS_LAST) == BST_CHECKED,
                                 IsDlgButtonChecked(page, IDC_SS_ALL) == BST_CHECKED);
}

uint64_t NowTicks()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A progress bar in the place of the status label while the list is long enough to be
// worth one, and only in the normal layout (the enlarged one hides the label).
class StatusProgress {
public:
    StatusProgress(HWND page, int statusId, int articleCount)
    {
        int size = static_cast<int>(GetSubjectSize());
        if (!page || statusId == 0 || (size != 0 && size != 1) || articleCount <= 10)
            return;
        m_label = GetDlgItem(page, statusId);
        if (!m_label)
            return;
        RECT rc;
        ClientRectOfChild(page, m_label, &rc);
        m_bar = new PWProgress();
        m_bar->Create(page, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, 100);
        ShowWindow(m_label, SW_HIDE);
    }
    ~StatusProgress()
    {
        delete m_bar;
        if (m_label)
            ShowWindow(m_label, SW_SHOW);
    }
    StatusProgress(const StatusProgress&) = delete;
    StatusProgress& operator=(const StatusProgress&) = delete;
    ListProgress* Get() const { return m_bar; }

private:
    HWND m_label = nullptr;
    PWProgress* m_bar = nullptr;
};

} // namespace

bool CSearchSession::EnsureSubjectConnection()
{
    if (pnntp1)
        return true;
    pnntp1 = new (std::nothrow) CPWNNTP(GetDialPhoneBookEntry(), GetDialUsername(), GetDialPassword(), &m_log);
    if (!pnntp1)
        return false;
    // The connection reports its logon failures and limits to this session only.
    pnntp1->SetSessionWindow(m_hSearchPage);
    return true;
}

void CSearchSession::FillFilterSet(SearchString* set[10])
{
    CGroup* group = m_pGroupList ? m_pGroupList->GetCurrentGroup() : nullptr;
    set[0] = &m_search;
    set[1] = &g_GlobalSearch;
    set[2] = group ? &group->m_search : nullptr;
    set[3] = group ? &m_pGroupList->m_search : nullptr;
    set[4] = &m_filter;
    set[5] = &g_GlobalFilter;
    set[6] = group ? &group->m_filter : nullptr;
    set[7] = group ? &m_pGroupList->m_filter : nullptr;
    set[8] = &g_HeaderFilter;
    set[9] = &g_FilenameFilter;
}

void CSearchSession::OnConnectionDone(uintptr_t session, uintptr_t code)
{
    auto* s = reinterpret_cast<CSearchSession*>(session);
    if (!s || s->m_closing)
        return;
    if (code == 1)
        s->OnRefreshEnd(1);
    else if (code == 3)
        s->OnPostFinished();
}

int CSearchSession::OnRefresh(bool online)
{
    if (m_closing)
        return 0;
    if (SessionLog()) DebugLog("%T: CSearchSession::OnRefresh(): online: %d\n", online ? 1 : 0);
    // Posts waiting in the OutBox go first; the refresh comes back when they are sent.
    if (online) {
        // A post under way is not cut off (the server may take it with nobody to file it
        // as sent): its end sends the rest of the OutBox and then refreshes.
        if (pnntp1 && pnntp1->IsJobActive() && pnntp1->GetJobType() == CPWNNTP::JobPost)
            return 0;
        if (SendOutbox() == 1)
            return 0;
        // Nothing more to send: this pass over the OutBox is over.
        m_postsThisPass.clear();
    }
    if (!m_pGroupList || m_pGroupList->GetCount() == 0) {
        ErrorLogPrintf("%T: OnRefresh(): Warning. Group list is empty.\n");
        if (SessionLog()) DebugLog("%T: OnRefresh(): Warning. Group list is empty.\n");
        SessionHold hold(this);
        PWMessageBox(m_hSearchPage, "Group list is empty.", "Pellwick", MB_ICONEXCLAMATION);
        return 0;
    }
    DestroyContextMenu();
    FromDlg();
    FocusResultList();
    if (online && !pnntp1 && !EnsureSubjectConnection())
        return 0;
    if (!m_pArticleInfoList)
        m_pArticleInfoList = new (std::nothrow) CArticleInfoList(m_hSearchPage, IDC_SS_RESULTS, IDC_SS_STATUS,
                                                                 SessionLog());
    if (!m_pArticleInfoList)
        return 0;
    m_pArticleInfoList->RemoveAll();
    m_pArticleInfoList->Sort(static_cast<int>(GetSortSubjects()));
    UpdateStatus();
    if (online && pnntp1->IsJobActive())
        pnntp1->CloseHandle();

    std::string server = !m_pGroupList->m_server.empty() ? m_pGroupList->m_server : std::string(GetNewsServer());
    std::string user = !m_pGroupList->m_user.empty() ? m_pGroupList->m_user : std::string(GetUsername());
    std::string password = !m_pGroupList->m_password.empty() ? m_pGroupList->m_password : std::string(GetPassword());
    int port = m_pGroupList->m_port != 0 ? static_cast<int>(m_pGroupList->m_port)
                                        : static_cast<int>(strtoul(GetNewsPort(), nullptr, 10));
    ArticleNumber count = m_nRefreshMode == 2 ? m_nLastCount : m_nRefreshMode == 3 ? m_nLastNewCount : ArticleNumber(0);
    CGroup* group = m_pGroupList->GetCurrentGroup();
    const char* groupName = group ? group->GetName() : "";
    if (online)
        m_log.AddLine("Downloading subjects from %s on %s.", groupName, server.c_str());
    else
        m_log.AddLine("Loading subjects from cache group %s server %s.", groupName, server.c_str());
    SearchString* set[10];
    FillFilterSet(set);
    HWND status = m_hSearchPage ? GetDlgItem(m_hSearchPage, IDC_SS_STATUS) : nullptr;

    if (online) {
        m_onlineRefresh = true;
        pnntp1->GetSubjects(server.c_str(), user.c_str(), password.c_str(), groupName, m_nRefreshMode,
                            m_pGroupList->GetCurrentNext(), count, m_pArticleInfoList, status, OnConnectionDone,
                            reinterpret_cast<uintptr_t>(this), 1, port, set);
        return 1;
    }
    ArticleRange range(m_pGroupList->GetCurrentNext(), count);
    ArticleNumber highest = 0;
    CPWNNTP::LoadSubjectsFromCache(server.c_str(), groupName, m_nRefreshMode, &range, m_pArticleInfoList, set,
                                   &highest, status);
    if (group && group->m_nextArticle < highest) {
        if (SessionLog())
            DebugLog("%T: Current next: %s, highest scanned: %s\n", group->m_nextArticle.ToString().c_str(),
                     highest.ToString().c_str());
        if (!LeavesNextUnchanged())
            group->m_nextArticle = highest;
        group->m_highestScanned = highest;
    }
    OnRefreshEnd(0);
    return 1;
}

void CSearchSession::OnRefreshEnd(int)
{
    if (SessionLog()) {
        DebugLog("%T: CSearchSession: OnRefreshEnd() called\n");
        DebugLog("%T: OnRefreshEnd(): Counts retrieved\n");
    }
    int loaded = m_pArticleInfoList ? m_pArticleInfoList->GetArticleCount() : 0;
    if (g_PLogOn)
        DebugLog("OnRefresh(): %d total subjects, %d allocations, %d%% fixed buffers.\n", loaded, 0,
                 loaded ? 100 : 0);
    // Only the connection's own header job knows how far the group was read: after a load
    // from the cache its number is from some earlier refresh, perhaps of another group.
    CGroup* group = m_pGroupList ? m_pGroupList->GetCurrentGroup() : nullptr;
    if (pnntp1 && group && m_onlineRefresh) {
        ArticleNumber next = pnntp1->GetNextArticleOut();
        // "Leave New pointer unchanged": the scan is recorded, but the group's next number,
        // which the next refresh starts from and a save writes, stays.
        if (!LeavesNextUnchanged()) {
            if (SessionLog())
                DebugLog("%T: OnRefreshEnd: Updating next from %s to %s\n", group->m_nextArticle.ToString().c_str(),
                         next.ToString().c_str());
            group->m_nextArticle = next;
        }
        // Saving the list with "Highest Scanned" commits this number as the next one: left
        // at its loaded value, every save would put the group back where it started.
        group->m_highestScanned = next;
    }
    m_onlineRefresh = false;
    if (pnntp1) {
        pnntp1->CloseHandle();
        if (gSwitches.closeSubjects) {
            if (SessionLog()) DebugLog("%T: OnRefreshEnd(): -CloseSubjects closing connection.\n");
            pnntp1->CloseSocket();
        }
    }
    if (m_pArticleInfoList) {
        StatusProgress progress(m_hSearchPage, IDC_SS_STATUS, loaded);
        CPWWaitCursor wait;
        if (m_hSearchPage)
            SetDlgItemTextA(m_hSearchPage, IDC_SS_STATUS, "...Collating...");
        m_pArticleInfoList->FindCompletes(progress.Get());
    }
    OnSearch(m_hSearchPage, IDC_SS_STATUS);
    int results = m_pArticleInfoList ? m_pArticleInfoList->GetResultCount() : 0;
    switch (RuleAfterSearch(m_bStopping != 0, m_bAutoNext != 0, results != 0, m_bAuto != 0)) {
    case AfterSearchAction::NextGroup:
        if (SessionLog())
            DebugLog("%T: OnRefreshENd(): Not stopping, auto enabled and no results found.  Moving to next group.\n");
        OnNextGroup();
        break;
    case AfterSearchAction::QueueAll:
        OnDownloadAll(GetTextArticleFlag());
        break;
    case AfterSearchAction::Nothing:
        break;
    }
}

void CSearchSession::OnSearch(HWND statusWindow, int statusId)
{
    if (SessionLog()) DebugLog("%T: OnSearch\n");
    uint64_t start = NowTicks();
    CPWWaitCursor wait;
    FocusResultList();
    {
        StatusProgress progress(statusWindow, statusId,
                                m_pArticleInfoList ? m_pArticleInfoList->GetArticleCount() : 0);
        if (statusWindow && statusId)
            SetDlgItemTextA(statusWindow, statusId, "...Searching...");
        FromDlg();
        SearchOptions o;
        o.flags = GetEDSF();
        if (GetFilterMissing1()) o.flags |= kOnlyWithPart1;
        if (GetFilterIncompletes()) o.flags |= kOnlyComplete;
        if (GetFilterMultipartsOption()) o.flags |= kOnlySinglePart;
        if (GetShowLowestPartOnly()) o.flags |= kOnlyFirstOfFile;
        if (GetMaxPartsOption()) { o.flags |= kUseMaxParts; o.maxParts = static_cast<int32_t>(GetMaxParts()); }
        if (GetShorterThanOption()) { o.flags |= kUseMinLines; o.minLines = static_cast<int32_t>(GetMinLines()); }
        if (GetLongerThanOption()) { o.flags |= kUseMaxLines; o.maxLines = static_cast<int32_t>(GetMaxLines()); }
        if (GetSmallerThanOption()) { o.flags |= kUseMinSize; o.minSize = static_cast<int32_t>(GetMinSize()); }
        if (GetLargerThanOption()) { o.flags |= kUseMaxSize; o.maxSize = static_cast<int32_t>(GetMaxSize()); }
        if (GetMaxCrosspostsOption()) {
            o.flags |= kUseMaxCrossposts;
            o.maxCrossposts = static_cast<int32_t>(GetMaxCrossposts());
        }
        CGroup* group = m_pGroupList ? m_pGroupList->GetCurrentGroup() : nullptr;
        o.searchNow = &m_search;
        o.filterNow = &m_filter;
        o.searchAlways = &g_GlobalSearch;
        o.filterAlways = &g_GlobalFilter;
        o.searchGroup = group ? &group->m_search : nullptr;
        o.filterGroup = group ? &group->m_filter : nullptr;
        o.searchGroupList = group ? &m_pGroupList->m_search : nullptr;
        o.filterGroupList = group ? &m_pGroupList->m_filter : nullptr;
        o.headerFilter = &g_HeaderFilter;
        o.fileNameFilter = &g_FilenameFilter;
        o.twitList = &gTwitList;
        // An NZB session has no group: its results stay as they are and are only sorted.
        if (group && m_pArticleInfoList) {
            m_log.AddLine("Searching and filtering subjects.");
            m_pArticleInfoList->Search(o, progress.Get());
        }
    }
    if (m_pArticleInfoList)
        m_pArticleInfoList->Sort(static_cast<int>(GetSortSubjects()));
    UpdateStatus();
    if (m_nCurrentTab == 0 && !g_Sleeping && GetResultList())
        SetFocus(GetResultList());
    if (SessionLog())
        DebugLog("%T: End OnSearch: %I64dms\n", static_cast<long long>((NowTicks() - start) / 10000));
}

namespace {

// False when the user chose to correct the expression: the caret is then at the error.
bool CheckExpression(HWND page, int id, const char* caption)
{
    if (CheckSearchDlgItem(page, id, caption) != IDCANCEL)
        return true;
    HWND combo = GetDlgItem(page, id);
    if (!g_Sleeping && IsWindowVisible(page))
        SetFocus(combo);
    int at = GetSearchErrorPosition();
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(at, at));
    return false;
}

} // namespace

bool CSearchSession::ValidateExpressions()
{
    if (!m_hSearchPage)
        return true;
    // The error box may see the session close: then nothing follows.
    SessionHold hold(this);
    if (!CheckExpression(m_hSearchPage, IDC_SS_SEARCH, "Error in \"Search String\"") || hold.Closed())
        return false;
    return CheckExpression(m_hSearchPage, IDC_SS_FILTER, "Error in \"Filter String\"") && !hold.Closed();
}

void CSearchSession::OnSearchButton(HWND statusWindow, int statusId)
{
    if (!ValidateExpressions())
        return;
    OnSearch(statusWindow, statusId);
    if (m_bAutoNext && (!m_pArticleInfoList || m_pArticleInfoList->GetResultCount() == 0))
        OnNextGroup();
}

void CSearchSession::FromDlg()
{
    HWND page = m_hSearchPage;
    if (!page || !IsWindow(page))
        return;
    m_searchHistory.AddFromCombo();
    m_search.SetFromDlgItem(page, IDC_SS_SEARCH);
    m_filterHistory.AddFromCombo();
    m_filter.SetFromDlgItem(page, IDC_SS_FILTER);
    m_bAuto = IsDlgButtonChecked(page, IDC_SS_AUTO) == BST_CHECKED;
    m_bAutoNext = IsDlgButtonChecked(page, IDC_SS_AUTONEXT) == BST_CHECKED;
    m_bLoop = IsDlgButtonChecked(page, IDC_SS_LOOP) == BST_CHECKED;
    if (m_pGroupList)
        m_pGroupList->m_loop = m_bLoop != 0;
    m_nRefreshMode = RefreshModeFromChecksOf(page);
    m_nLastCount = GetDlgItemCount(page, IDC_SS_LASTCOUNT, m_nLastCount);
    m_nLastNewCount = GetDlgItemCount(page, IDC_SS_LASTNEWCOUNT, m_nLastNewCount);
}
