// Queueing from a session: the selected rows, every part of their files, every result,
// similar results, a chosen folder, articles for viewing as text, an article typed in by
// hand and whole NZB files; starting and stopping the session's downloader.
#include "app/SessionDownloads.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/SearchSession.h"
#include "app/SessionDialogs.h"
#include "app/SessionRules.h"
#include "app/res/resource.h"
#include "connections/CPWNNTP.h"
#include "connections/QueueAdditional.h"
#include "dialogs/gui/CComboBoxHistory.h"
#include "dialogs/gui/CPWWaitCursor.h"
#include "dialogs/gui/PWProgress.h"
#include "engine/DownloadQueue.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "headers/ArticleInfoList.h"
#include "headers/GroupList.h"
#include "headers/MasterList.h"

// ---- the parts of a file ----

void FilePartsIndex::Build(const CArticleInfoList& list)
{
    // The index starts over on each call. It holds borrowed article pointers, grouped by file ID
    // in list order, so it is valid only while the list keeps these articles; the callers here
    // build one per command and drop it afterwards.
    m_byFile.clear();
    const int n = list.GetArticleCount();
    m_byFile.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (CArticleInfo* a = list.GetArticle(i))
            m_byFile[a->fileId].push_back(a);
    m_built = true;
}

const std::vector<CArticleInfo*>* FilePartsIndex::Find(uint32_t fileId) const
{
    auto it = m_byFile.find(fileId);
    return it == m_byFile.end() ? nullptr : &it->second;
}

namespace {

bool ByPartNumber(const CArticleInfo* a, const CArticleInfo* b) { return a->part < b->part; }

// A file that starts at this result already has its parts linked in part order.
bool TakeChain(const CArticleInfo* result, bool sortParts, std::vector<CArticleInfo*>& out)
{
    // False leaves out untouched, and the caller then collects the parts by file ID. Unsorted
    // queueing wants list order, which the chain does not promise, and a result other than the
    // first part would miss the parts before it.
    if (!sortParts || !result->firstOfFile)
        return false;
    for (CArticleInfo* a = const_cast<CArticleInfo*>(result); a; a = a->nextPart)
        out.push_back(a);
    return true;
}

} // namespace

// Gives the parts in list order, or by part number if sortParts is set: parts standing as 3, 1, 2
// in the list come out as 1, 2, 3. A null result gives an empty vector.
std::vector<CArticleInfo*> PartsOfFile(const CArticleInfoList&, const FilePartsIndex& index,
                                       const CArticleInfo* result, bool sortParts)
{
    std::vector<CArticleInfo*> out;
    if (!result || TakeChain(result, sortParts, out))
        return out;
    if (const std::vector<CArticleInfo*>* parts = index.Find(result->fileId))
        out = *parts;
    if (sortParts)
        std::stable_sort(out.begin(), out.end(), ByPartNumber);
    return out;
}

// Finds the parts as PartsOfFile does but without an index, at the price of a walk over the whole
// list per call; for 500 rows in a list of 100,000 articles that would be 50 million comparisons.
std::vector<CArticleInfo*> PartsOfFileByScan(const CArticleInfoList& list, const CArticleInfo* result, bool sortParts)
{
    std::vector<CArticleInfo*> out;
    if (!result || TakeChain(result, sortParts, out))
        return out;
    for (int i = 0; i < list.GetArticleCount(); ++i) {
        CArticleInfo* a = list.GetArticle(i);
        if (a && a->fileId == result->fileId)
            out.push_back(a);
    }
    if (sortParts)
        std::stable_sort(out.begin(), out.end(), ByPartNumber);
    return out;
}

// Accepts digits only, no sign or space, and writes to out only on success. The largest
// ArticleNumber value is kept apart as a marker and is refused as well.
bool ParseManualArticleNumber(const char* text, ArticleNumber* out)
{
    uint64_t value = 0;
    const uint64_t marker = ArticleNumber::Max().Value();
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, so the value can't wrap. With a marker of 100, value 9 and
        // digit 9 give (100 - 1 - 9) / 10 = 9, which lets 99 pass; value 10 and digit 0 give 9,
        // and 100 is refused.
        if (value > (marker - 1 - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = ArticleNumber(value);
    return true;
}

// ---- the list view's hold ----

namespace {
long gCountUpdates = 0;
}

long QueueListHold::CountUpdates() { return gCountUpdates; }

// Takes the list view away from the queue for a batch of additions, after noting selection and
// focus. IDs are noted, not rows, because entries moved to the front shift the rows of the others.
// Without a list view the hold does nothing.
QueueListHold::QueueListHold(CDownloadQueue* queue, bool hide)
    : m_queue(queue), m_list(queue ? queue->GetListView() : nullptr), m_hidden(false)
{
    if (!m_list)
        return;
    for (int pos = -1; (pos = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(pos),
                                                            LVNI_SELECTED))) >= 0;)
        m_selectedIds.push_back(m_queue->GetId(pos));
    int focused = static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused >= 0)
        m_focusedId = m_queue->GetId(focused);
    // Only a visible list is hidden, and m_hidden makes Release show only what was hidden here.
    if (hide && IsWindowVisible(m_list)) {
        m_queue->ShowList(SW_HIDE);
        m_hidden = true;
    }
    m_queue->SetListView(nullptr);
}

void QueueListHold::Release()
{
    if (!m_list)
        return;
    // Clearing m_list first makes a second call return at once. The queue gets its list view back
    // even if that window has since been destroyed; only the window messages below are skipped
    // then.
    HWND list = m_list;
    m_list = nullptr;
    m_queue->SetListView(list);
    if (!IsWindow(list))
        return;
    ++gCountUpdates;
    SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_queue->GetCount()), LVSICF_NOSCROLL);
    LVITEMA clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 addresses all rows. The old states belong to row numbers that may now show other
    // entries, so they are cleared before being set again by ID: a selected entry from row 2 is
    // found at row 5 after three were put in front.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (uint32_t id : m_selectedIds) {
        // ID 0 stands for no entry, and an entry that has left the queue meanwhile gives no row;
        // both are passed over.
        int pos = id ? m_queue->IdToPos(id) : -1;
        if (pos >= 0)
            ListView_SetItemState(list, pos, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (m_focusedId) {
        int pos = m_queue->IdToPos(m_focusedId);
        if (pos >= 0)
            ListView_SetItemState(list, pos, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    if (m_hidden)
        m_queue->ShowList(SW_SHOW);
    m_queue->RedrawList();
}

// ---- the progress bar over the status label ----

namespace {

// Puts a progress bar in the place of the status label for as long as the object lives, and gives
// the label back in the destructor on each way out. If no bar is wanted, the page or label is
// missing or the layout value is above 1, Step and the destructor do nothing.
class AddProgress {
public:
    AddProgress(CSearchSession* session, HWND page, bool wanted, int range) : m_page(page)
    {
        uint32_t layout = GetSubjectSize();
        if (!wanted || !page || layout > 1)
            return;
        HWND label = GetDlgItem(page, IDC_SS_STATUS);
        if (!label)
            return;
        RECT rc;
        ClientRectOfChild(page, label, &rc);
        m_bar = std::make_unique<PWProgress>();
        m_bar->Create(page, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, range);
        ShowWindow(label, SW_HIDE);
        ++session->m_progressBarsShown;
    }
    ~AddProgress()
    {
        if (!m_bar)
            return;
        if (m_bar->GetHwnd())
            DestroyWindow(m_bar->GetHwnd());
        m_bar.reset();
        if (HWND label = GetDlgItem(m_page, IDC_SS_STATUS))
            ShowWindow(label, SW_SHOW);
    }
    AddProgress(const AddProgress&) = delete;
    AddProgress& operator=(const AddProgress&) = delete;
    void Step(int done)
    {
        // Every hundredth step moves the bar: 250 rows set it at 0, 100 and 200.
        if (m_bar && done % 100 == 0)
            m_bar->SetPos(done);
    }

private:
    HWND m_page;
    std::unique_ptr<PWProgress> m_bar;
};

} // namespace

// ---- queueing ----

CGroup* CSearchSession::CurrentGroup() const
{
    return m_pGroupList ? m_pGroupList->GetCurrentGroup() : nullptr;
}

// Entries from oldCount to the end go to the head in one rotation, keeping their order: A, B with
// C, D added behind them becomes C, D, A, B for oldCount 2. Putting each at the head in turn would
// give D, C, A, B.
void CSearchSession::MoveBlockToFront(int oldCount)
{
    if (m_pQueue)
        m_pQueue->RefreshList(0, oldCount, m_pQueue->GetCount());
}

int CSearchSession::AddSelected(bool front, int flags, CQueueAdditional* additional)
{
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::AddSelected(%d,%d)\n", front ? 1 : 0, flags);
    if (!m_pDownloader || !m_pQueue || !m_pArticleInfoList)
        return 0;
    const int before = m_pQueue->GetCount();
    std::vector<int> rows = SelectedRows();
    {
        // The inner block lets the hold go only after the move to the front, so the list view is
        // updated once, with the final order.
        QueueListHold hold(m_pQueue, false);
        AddProgress progress(this, m_hSearchPage, rows.size() > 10, static_cast<int>(rows.size()));
        int done = 0;
        for (int row : rows) {
            progress.Step(done++);
            if (CArticleInfo* a = m_pArticleInfoList->GetResult(row))
                m_pDownloader->AddArticle(additional, CurrentGroup(), a, false, flags);
        }
        if (front)
            MoveBlockToFront(before);
    }
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::AddSelected added\n");
    // The number of selected rows, which can be above the number of entries added; OnDownload and
    // OnViewText use it only to see whether anything was selected.
    return static_cast<int>(rows.size());
}

int CSearchSession::AddAllPartsOf(int index, bool front, int flags, CQueueAdditional* additional,
                                  FilePartsIndex* parts)
{
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::AddAllPartsOf(bHead == %d)\n", front ? 1 : 0);
    if (!m_pDownloader || !m_pQueue || !m_pArticleInfoList)
        return 0;
    const int before = m_pQueue->GetCount();
    CArticleInfo* result = m_pArticleInfoList->GetResult(index);
    if (index < 0 || index >= m_pArticleInfoList->GetResultCount() || !result)
        return 0;
    // A caller that goes through many rows passes its own index, so the article list is walked
    // once for the command; a single call uses this local one.
    FilePartsIndex own;
    if (!parts)
        parts = &own;
    const bool sortParts = GetSortPartsBeforeQueuing() != 0;
    // The chain of a first part needs no index; everything else does, once per command.
    if (!parts->IsBuilt() && !(sortParts && result->firstOfFile))
        parts->Build(*m_pArticleInfoList);
    int added = 0;
    for (CArticleInfo* a : PartsOfFile(*m_pArticleInfoList, *parts, result, sortParts)) {
        m_pDownloader->AddArticle(additional, CurrentGroup(), a, false, flags);
        ++added;
    }
    if (front)
        MoveBlockToFront(before);
    return added;
}

int CSearchSession::AddAllPartsOfSelected(bool front, int flags, bool noGo, CQueueAdditional* additional)
{
    if (!m_pDownloader || !m_pQueue || !m_pArticleInfoList)
        return 0;
    HWND list = GetResultList();
    std::vector<int> rows;
    const int count = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i)
        if (SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(i);
    const int before = m_pQueue->GetCount();
    FilePartsIndex parts;
    {
        AddProgress progress(this, m_hSearchPage, m_pArticleInfoList->GetArticleCount() > 10,
                             static_cast<int>(rows.size()));
        // Hidden before the hold takes the list view away, and shown again only after the block
        // has given it back.
        m_pDownloader->ShowList(SW_HIDE);
        QueueListHold hold(m_pQueue, false);
        int done = 0;
        for (int row : rows) {
            progress.Step(done++);
            CPWWaitCursor wait;
            // Unless noGo is set, the downloader is started after each row that added something,
            // so the first file need not wait for the rest. OnDownload passes noGo and starts it
            // once at the end.
            if (AddAllPartsOf(row, false, flags, additional, &parts) > 0 && !noGo)
                m_pDownloader->Go();
        }
        if (front)
            MoveBlockToFront(before);
    }
    m_pDownloader->ShowList(SW_SHOW);
    UpdateStatus();
    return static_cast<int>(rows.size());
}

void CSearchSession::QueueAllPartsOf(int row, bool front, int flags, bool start, bool updateStatus,
                                     CQueueAdditional* additional)
{
    Record("QueueAllPartsOf");
    CPWWaitCursor wait;
    if (!m_pArticleInfoList || AddAllPartsOf(row, front, flags, additional) <= 0)
        return;
    if (updateStatus)
        UpdateStatus();
    if (start && m_pDownloader)
        m_pDownloader->Go();
}

void CSearchSession::OnDownload(bool front, int flags, bool start, CQueueAdditional* additional)
{
    Record("OnDownload");
    if (!m_pArticleInfoList || !m_pDownloader)
        return;
    // With only the lowest part of a file shown, one row stands for the whole file, so all its
    // parts are queued. Flag 1, viewing as text, takes just the selected articles.
    if (GetShowLowestPartOnly() && !(flags & 1)) {
        AddAllPartsOfSelected(front, flags, true, additional);
    } else if (AddSelected(front, flags, additional) == 0) {
        return;
    }
    UpdateStatus();
    if (start) {
        if (g_SearchSessionLogOn) DebugLog("%T: OnDownload(): m_pDownloader->Go()\n");
        m_pDownloader->Go();
    }
}

void CSearchSession::OnDownloadAll(int flags)
{
    Record("OnDownloadAll");
    if (!m_pArticleInfoList || !m_pGroupList || !m_pDownloader || !m_pQueue)
        return;
    const int results = m_pArticleInfoList->GetResultCount();
    // Without results nothing would start and no finished queue would move an automatic run on, so
    // it steps to the next group here.
    if (results == 0) {
        if (m_bAuto)
            OnNextGroup();
        return;
    }
    m_log.AddLine("Adding all articles to download queue.");
    if (g_SearchSessionLogOn) DebugLog("%T: OnDownloadAll(): Adding all articles to download queue.\n");
    const bool lowestOnly = GetShowLowestPartOnly() != 0;
    {
        QueueListHold hold(m_pQueue, true);
        AddProgress progress(this, m_hSearchPage, m_pArticleInfoList->GetArticleCount() > 10, results);
        FilePartsIndex parts;
        for (int i = 0; i < results; ++i) {
            progress.Step(i);
            if (lowestOnly)
                AddAllPartsOf(i, false, flags, nullptr, &parts);
            else if (CArticleInfo* a = m_pArticleInfoList->GetResult(i))
                m_pDownloader->AddArticle(nullptr, CurrentGroup(), a, false, flags);
        }
    }
    UpdateStatus();
    // In an automatic run a downloader that did not start must not end the work on the list, so
    // the next group follows at once.
    if (!m_pDownloader->Go() && m_bAuto)
        OnNextGroup();
}

void CSearchSession::OnDownloadSimilar(int row, bool front, int flags, bool start, CQueueAdditional* additional)
{
    Record("OnDownloadSimilar");
    if (!m_pArticleInfoList || !m_pGroupList || !m_pDownloader || !m_pQueue)
        return;
    const int results = m_pArticleInfoList->GetResultCount();
    CArticleInfo* chosen = m_pArticleInfoList->GetResult(row);
    if (row < 0 || row >= results || !chosen)
        return;
    m_log.AddLine("Adding similar articles to download queue.");
    const std::string pattern = chosen->subject.c_str();
    const bool lowestOnly = GetShowLowestPartOnly() != 0;
    {
        QueueListHold hold(m_pQueue, true);
        FilePartsIndex parts;
        for (int i = 0; i < results; ++i) {
            CArticleInfo* a = m_pArticleInfoList->GetResult(i);
            if (!a || !IsSimilarSubject(pattern.c_str(), a->subject.c_str()))
                continue;
            if (lowestOnly)
                AddAllPartsOf(i, front, flags, additional, &parts);
            else
                m_pDownloader->AddArticle(additional, CurrentGroup(), a, front, flags);
        }
    }
    UpdateStatus();
    if (start) {
        if (g_SearchSessionLogOn) DebugLog("%T: OnDownloadSimilar(): m_pDownloader->Go()\n");
        m_pDownloader->Go();
    }
}

void CSearchSession::OnDownloadTo(bool front, int flags, bool start, CQueueAdditional* additional)
{
    Record("OnDownloadTo");
    // This method holds one reference of its own, added to the caller's object or coming with the
    // new one, and gives it back on each way out after this.
    if (additional) {
        additional->AddRef();
    } else {
        additional = new (std::nothrow) CQueueAdditional();
        if (!additional) {
            ErrorLogPrintf("OnDownloadTo: %T: Failed to allocate additional info.\n");
            if (g_SearchSessionLogOn) DebugLog("OnDownloadTo: %T: Failed to allocate additional info.\n");
            return;
        }
    }
    CComboBoxHistory history;
    history.Load("combodlto");
    // An empty history is seeded with the attachment folder and saved before the dialog opens,
    // because the dialog loads the history of the same name itself.
    if (history.Entries().empty()) {
        history.Add(AttachmentsDir(nullptr, nullptr).c_str());
        history.Save();
    }
    SessionHold hold(this);
    HWND page = m_hSearchPage;
    CDLTo dialog;
    INT_PTR answer = dialog.DoModal(&additional->Folder, page);
    if (hold.Closed()) {
        additional->Release();
        return;
    }
    if (answer == IDOK) {
        if (additional->Folder.empty())
            PWMessageBox(page, "You did not enter a folder name.", "Blank Folder Name", MB_ICONSTOP);
        else
            OnDownload(front, flags, start, additional);
    }
    additional->Release();
}

bool CSearchSession::OnViewText()
{
    Record("OnViewText");
    int selected = m_resultFinder.GetSelectedCount();
    // One article opens without a question. No is the default button, so a stray Enter does not
    // open a row of windows.
    if (selected > 1) {
        char question[96];
        snprintf(question, sizeof question, "Do you really want to open %d article windows?", selected);
        SessionHold hold(this);
        int answer = PWMessageBox(m_hSearchPage, question, "Confirm", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
        if (hold.Closed() || answer != IDYES)
            return false;
    }
    m_log.AddLine("OnViewText(): Downloading %d articles for viewing", selected);
    if (g_SearchSessionLogOn) DebugLog("%T: OnViewText(): Downloading %d articles for viewing\n", selected);
    if (AddSelected(true, 3, nullptr) > 0 && m_pDownloader) {
        UpdateStatus();
        m_pDownloader->Go();
    }
    return true;
}

int CSearchSession::OnManualDownload(bool front)
{
    Record("OnManualDownload");
    HWND page = m_hSearchPage;
    const char* refusal = !m_pDownloader ? "There is no downloader."
                          : !m_pGroupList ? "You must have a group list loaded."
                          : !CurrentGroup() ? "No newsgroup is selected." : nullptr;
    if (refusal) {
        PWMessageBox(page, refusal, "Pellwick Error", MB_ICONSTOP);
        return 0;
    }
    SessionHold hold(this);
    CManualArticle dialog;
    INT_PTR answer = dialog.DoModal(page, CurrentGroup()->GetName(), nullptr);
    if (hold.Closed())
        return 0;
    if (answer != IDOK)
        return 2;
    // The name typed may differ from the current group, but it must be in the session's list,
    // because the entry is queued with a CGroup.
    CGroup* group = m_pGroupList->Find(dialog.m_newsgroup.c_str());
    if (!group) {
        PWMessageBox(page, "That newsgroup doesn't exist in your list.", "Unknown newsgroup", MB_ICONSTOP);
        return 0;
    }
    ArticleNumber number;
    if (!ParseManualArticleNumber(dialog.m_number.c_str(), &number)) {
        PWMessageBox(page, "The article number must be a decimal number.", "Pellwick Error", MB_ICONSTOP);
        return 0;
    }
    // The article is built on the stack from the number and the typed subject alone, and flag 2
    // below asks for force.
    CArticleInfo article;
    article.SetNumber(number);
    article.SetOverviewField(2, dialog.m_subject.c_str(), nullptr);
    m_pDownloader->AddArticle(nullptr, group, &article, front, 2);
    m_pDownloader->Go();
    return 1;
}

bool CSearchSession::LoadNZB(const char* path)
{
    Record("LoadNZB");
    MasterList master;
    master.Load(Paths::AppendPath(ExpandPathMacros(GetMasterListFolder()), "masterlist.txt").c_str());
    if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::LoadNZB: Loading NZB %s\n", path ? path : "");
    m_log.AddLine("Loading NZB file: %s", path ? path : "");
    // A broken file shows the parser's box, in which the session may close.
    SessionHold hold(this);
    // The order of the tests counts: the file is loaded first, and only then is the hold asked,
    // since the closing can happen during the load. After a closing m_pDownloader is not touched.
    if (!m_pQueue || !m_pQueue->LoadNZB(path, &master, 0) || hold.Closed())
        return false;
    if (m_pDownloader)
        m_pDownloader->Go();
    return true;
}

bool CSearchSession::OnGo()
{
    Record("OnGo");
    if (!m_pDownloader)
        return false;
    bool started = m_pDownloader->Go();
    if (started)
        return started;
    // The downloader started nothing. Whether to step on, refresh or rest depends on the automatic
    // flag and on there being results; the return value still says false, even if a refresh was
    // started.
    switch (RuleNothingStarted(m_bAuto != 0, m_pArticleInfoList && m_pArticleInfoList->GetResultCount() > 0)) {
    case NothingStartedAction::NextGroup:
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::OnGo(): Moving to next group.\n");
        OnNextGroup();
        break;
    case NothingStartedAction::Refresh:
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::OnGo(): Restarting refresh.\n");
        OnRefresh(true);
        break;
    case NothingStartedAction::Nothing:
        break;
    }
    return started;
}

void CSearchSession::OnGoFromAll()
{
    if (g_SearchSessionLogOn) DebugLog("OnGo: Restarting downloads if necessary.\n");
    m_log.AddLine("Restarting downloads if necessary.");
    if (m_pDownloader) {
        m_pDownloader->m_Paused = 0;
        m_queueTab.UpdateStartLabel();
    }
    OnGo();
}

void CSearchSession::OnStop()
{
    Record("OnStop");
    if (g_SearchSessionLogOn) DebugLog("OnStop: Shutting down jobs.\n");
    m_log.AddLine("Stopping all jobs for this session.");
    // Set for the whole method, so that OnRefreshEnd, called below, can see that this end comes
    // from a stop; cleared as the last step.
    m_bStopping = 1;
    // What was loaded so far is collated and shown; nothing automatic follows.
    if (pnntp1 && pnntp1->IsJobActive()) {
        pnntp1->CloseHandle();
        OnRefreshEnd(0);
    }
    if (m_pArticleInfoList) {
        m_pArticleInfoList->Sort(static_cast<int>(GetSortSubjects()));
        UpdateStatus();
    }
    if (!m_pDownloader) {
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::OnStop(): Can't stop downloader.  It doesn't exist!\n");
    } else {
        if (g_SearchSessionLogOn) DebugLog("%T: CSearchSession::OnStop(): Stopping downloader object\n");
        m_pDownloader->StopAll();
    }
    UpdateStatus();
    m_bStopping = 0;
}
