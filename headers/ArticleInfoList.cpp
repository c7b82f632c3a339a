/*
 * Collects article records from header lines, groups them into files and produces the filtered,
 * sorted rows of a result list. AddCacheRecord takes one line at a time. FindCompletes then sets
 * the completeness and size fields that Search tests, so it has to run after the adds and before a
 * search that uses those options. Sort orders the hits and refreshes the list view. The results
 * and the recent queue hold plain pointers to records of the article list, so they are valid only
 * until RemoveAll.
 */
#include "headers/ArticleInfoList.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/SwitchTable.h"
#include "headers/ArticleOrder.h"
#include "headers/SearchString.h"
#include "headers/SearchStringList.h"
#include "headers/SearchText.h"


namespace {

// Parents and recently added articles are looked for only this far back.
const int kRecentWindow = 32;
const size_t kRecentQueueMax = 30;

} // namespace

// The allocation mode is read from the switch once, because records made with new and records from
// the slab are freed in different ways and one list must not mix them.
CArticleInfoList::CArticleInfoList(HWND owner, int listViewId, int countLabelId, bool log)
    : m_owner(owner), m_listViewId(listViewId), m_countLabelId(countLabelId), m_log(log),
      m_oldMem(gSwitches.oldMem != 0)
{
}

// In old-memory mode the vector holds raw pointers from new, which its own destructor would not
// delete.
CArticleInfoList::~CArticleInfoList()
{
    RemoveAll();
}

// Null for an index out of range. The list keeps ownership of the record, and the index shifts
// when FindOrAdd inserts an article before it.
CArticleInfo* CArticleInfoList::GetArticle(int index) const
{
    if (index < 0 || index >= GetArticleCount())
        return nullptr;
    return m_articles[static_cast<size_t>(index)];
}

// The index is a row in the current result order, so the same row can give another article after
// Sort, RemoveResult or RemoveResults.
CArticleInfo* CArticleInfoList::GetResult(int index) const
{
    if (index < 0 || index >= GetResultCount())
        return nullptr;
    return m_results[static_cast<size_t>(index)];
}

// nothrow makes a refused allocation come back as null, which both callers test for before they
// touch the record.
CArticleInfo* CArticleInfoList::NewArticleInfo()
{
    if (m_oldMem)
        return new (std::nothrow) CArticleInfo;
    return m_allocator.Allocate();
}

// Scans from the end and relies on ascending numbers. On a miss, *index is the place where an
// insert keeps that order: with 10, 20, 30 and number 25, the scan passes 30, stops at 20 and
// gives 2. A number below the whole list, or an empty list, gives 0.
bool CArticleInfoList::FindByNumber(ArticleNumber number, int* index) const
{
    for (int i = GetArticleCount(); i-- > 0;) {
        ArticleNumber n = m_articles[static_cast<size_t>(i)]->number;
        if (n == number) {
            *index = i;
            return true;
        }
        if (n < number) {
            *index = i + 1;
            return false;
        }
    }
    *index = 0;
    return false;
}

// Looks at no more than the last 32 articles and needs no ordering among them. With 100 articles
// it starts at index 68. On a miss *index is left as it was.
bool CArticleInfoList::FindRecent(ArticleNumber number, int* index) const
{
    int count = GetArticleCount();
    int start = count > kRecentWindow ? count - kRecentWindow : 0;
    for (int i = start; i < count; ++i) {
        if (m_articles[static_cast<size_t>(i)]->number == number) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Applies one overview field to the article of this number, making the article first when it is
// new. False means that memory ran out or that the field was refused; in the second case a newly
// made article stays in the list.
bool CArticleInfoList::FindOrAdd(ArticleNumber number, const char* text, int field)
{
    int index = 0;
    if (!FindByNumber(number, &index)) {
        CArticleInfo* a = NewArticleInfo();
        if (a == nullptr)
            return false;
        a->SetNumber(number);
        // Inserting at the index from FindByNumber keeps the numbers ascending, which the next
        // FindByNumber depends on.
        m_articles.insert(m_articles.begin() + index, a);
    }
    // The neighbour with the next lower number is handed to the field parser; the first article
    // has none and passes null.
    const CArticleInfo* previous = index > 0 ? m_articles[static_cast<size_t>(index - 1)] : nullptr;
    return m_articles[static_cast<size_t>(index)]->SetOverviewField(field, text, previous);
}

// Reads the key at the start of a cache record and looks up the parent it names. True with *parent
// untouched means that the record has no parent, so the caller must set *parent to null
// beforehand. A parent further back than the last 32 articles gives false, with *number already
// filled.
bool CArticleInfoList::FindParentRecord(const char*& pos, ArticleNumber* number, CArticleInfo** parent)
{
    ArticleNumber parentNumber;
    if (!ParseCacheRecordKey(pos, number, &parentNumber))
        return false;
    if (parentNumber == ArticleNumber(0))
        return true;
    int index = 0;
    if (!FindRecent(parentNumber, &index))
        return false;
    *parent = m_articles[static_cast<size_t>(index)];
    return true;
}

// Takes one line in any of three forms, told apart by the character after the leading digits: "-"
// or "+" for a cache record, a tab for an overview line, a blank for a bare subject. Another
// character, or a null line, gives null.
CArticleInfo* CArticleInfoList::AddCacheRecord(const char* line, CArticleInfo* parent)
{
    if (line == nullptr)
        return nullptr;
    ArticleNumber number;
    number.Parse(line);
    const char* p = line;
    while (*p >= '0' && *p <= '9')
        ++p;
    // A number that is not above the last one is only logged; a cache record is still appended at
    // the end, so the ascending order rests on the order of the input.
    if (m_log && !m_articles.empty() && !(m_articles.back()->number < number))
        DebugLog("%T: Add: %I64d > %I64d\n", static_cast<long long>(number.Value()),
                 static_cast<long long>(m_articles.back()->number.Value()));
    if (*p == '-' || *p == '+') {
        // Texts follow their record's mode: a slab record puts them in the arena, a record from
        // new puts them on the heap.
        bool fromSlab = !m_oldMem;
        CArticleInfo* a = NewArticleInfo();
        if (a == nullptr)
            return nullptr;
        // Parsing starts again at the beginning of the line, since the number is part of the
        // record's key.
        const char* pos = line;
        if (!a->ParseCacheRecord(pos, parent, fromSlab ? &m_strings : nullptr)) {
            // A slab record stays used and unlinked until RemoveAll.
            if (!fromSlab)
                delete a;
            return nullptr;
        }
        // Posters and domains repeat from record to record: keep one copy of each run.
        if (!m_articles.empty()) {
            const CArticleInfo* prev = m_articles.back();
            // SharesWith comes first to skip the byte comparison when the text is already shared.
            // Assigning the previous text makes both records point at one block, so a run of equal
            // posters ends up on a single copy.
            if (!a->poster.SharesWith(prev->poster) && prev->poster.Equals(a->poster.c_str(), a->poster.size()))
                a->poster = prev->poster;
            if (!a->msgIdDomain.SharesWith(prev->msgIdDomain) &&
                prev->msgIdDomain.Equals(a->msgIdDomain.c_str(), a->msgIdDomain.size()))
                a->msgIdDomain = prev->msgIdDomain;
        }
        m_articles.push_back(a);
        return a;
    }
    // The value is the field index for SetOverviewField: "120<tab>..." goes in as 7, "120 ..." as
    // 2. The text starts just past the separator.
    int field;
    if (*p == '\t')
        field = 7;
    else if (*p == ' ')
        field = 2;
    else
        return nullptr;
    // A refused subject ends the call, but a refused overview line goes on with whatever the
    // article already holds.
    if (!FindOrAdd(number, p + 1, field) && field == 2)
        return nullptr;
    int index = 0;
    // FindOrAdd gives back no index, so the article is looked up again; it has to lie within the
    // last 32 to get a key and enter the recent queue.
    if (!FindRecent(number, &index))
        return nullptr;
    CArticleInfo* a = m_articles[static_cast<size_t>(index)];
    // The key must be computed before the queue is searched, as it is what the loop compares.
    a->ComputeSubjectKey();
    // Newest first, so the article inherits from the latest one with the same subject key.
    for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) {
        if ((*it)->subjectKey == a->subjectKey) {
            a->InheritFrom(**it);
            break;
        }
    }
    // The test comes before the push, so the queue grows to 31 entries and then stays there,
    // dropping the oldest each time.
    if (m_recent.size() > kRecentQueueMax)
        m_recent.pop_front();
    m_recent.push_back(a);
    return a;
}

// Groups the articles into files and writes the result into each record: the chain of parts, file
// id, parts found, size and completeness. It overwrites an earlier grouping, so it can run again
// after more articles were added. Throws std::bad_alloc when there is no memory for the keys.
void CArticleInfoList::FindCompletes(ListProgress* progress)
{
    if (m_articles.empty())
        return;
    if (m_log)
        DebugLog("\nCArticleInfoList::FindCompletes(): %t ----- BEGIN Collating / Marking completes ----\n");
    // The records in file order as compact keys (subject key, part, index), sorted as
    // std::sort with CompareByKeyAndPart sorts the records themselves.
    const FileOrderKey* keys = SortByKeyAndPart(m_articles, m_sortScratch);
    // Without key memory nothing is grouped: say so as a refused allocation would, instead
    // of leaving the last grouping in place as if this one had been made.
    if (keys == nullptr)
        throw std::bad_alloc();
    const std::vector<CArticleInfo*>& all = m_articles;
    auto at = [&](size_t k) { return all[keys[k].index]; };
    if (GetSub2LogOption() != 0) {
        DebugLog("\n--Begin qsorted list\n");
        for (size_t k = 0; k < m_articles.size(); ++k)
            DebugLog("%d/%d %s\n", static_cast<int>(at(k)->part), static_cast<int>(at(k)->total), at(k)->subject.c_str());
        DebugLog("--End qsorted list\n\n");
    }
    size_t count = m_articles.size();
    // The records are visited in file order, which jumps about the list: ask for them a
    // few steps ahead.
    const size_t kAhead = 12;
    for (size_t k = 0; k < count && k < kAhead; ++k)
        __builtin_prefetch(at(k), 1);
    size_t prefetched = count < kAhead ? count : kAhead;
    // Keeps the requests 12 records ahead of the given end. The shared counter only moves forward,
    // so a record is not asked for twice.
    auto prefetchTo = [&](size_t end) {
        end = end + kAhead < count ? end + kAhead : count;
        for (; prefetched < end; ++prefetched)
            __builtin_prefetch(at(prefetched), 1);
    };
    size_t i = 0;
    while (i < count) {
        if (progress)
            progress->SetPos(static_cast<int>(static_cast<uint64_t>(i) * 100 / count));
        // File ids carry on from one call to the next, and 0 is skipped when the counter wraps.
        if (++m_fileCounter == 0)
            m_fileCounter = 1;
        uint32_t id = m_fileCounter;
        prefetchTo(i + 1);
        CArticleInfo* head = at(i);
        head->nextPart = nullptr;
        head->partsFound = 1;
        head->complete = false;
        head->hasPart1 = false;
        head->firstOfFile = true;
        // A part 1 of 1 is a whole file by itself. It does not look at its neighbours, so two such
        // articles with the same subject key become two files.
        if (head->total == 1 && head->part == 1) {
            head->fileSize = head->bytes;
            head->complete = true;
            head->hasPart1 = true;
            head->fileId = id;
            ++i;
            continue;
        }
        // A file is a run of equal subject keys with equal totals. The key is compared first
        // because it sits in the sorted array; the record is read only when the key fits.
        size_t end = i + 1;
        while (end < count && keys[end].subjectKey == head->subjectKey) {
            prefetchTo(end + 1);
            if (at(end)->total != head->total)
                break;
            ++end;
        }
        bool hasPart1 = false;
        int32_t found = 0;
        int64_t size = 0;
        uint32_t consecutive = 0;
        // Parts come in ascending order here. For parts 1, 2, 2, 3 of 3, the second 2 adds neither
        // to found nor to size, and consecutive reaches 3, so the file is complete. For 1, 3 of 3,
        // consecutive stops at 1 while found is 2.
        for (size_t k = i; k < end; ++k) {
            CArticleInfo* a = at(k);
            if (a->part == 1)
                hasPart1 = true;
            // The k == i test keeps the first part from being compared with the last key of the
            // file before, or with an index before the array.
            if (k == i || a->part != keys[k - 1].part) {
                ++found;
                // Bytes are -1 until a header gives them; adding that would make the sum too
                // small.
                if (a->bytes > 0)
                    size += a->bytes;
            }
            if (a->part == consecutive + 1)
                ++consecutive;
        }
        bool complete = consecutive == head->total;
        // A second pass is needed because the totals are known only after the whole run was read.
        // Duplicates stay in the chain and get the same values as the rest.
        for (size_t k = i; k < end; ++k) {
            CArticleInfo* a = at(k);
            a->nextPart = k + 1 < end ? at(k + 1) : nullptr;
            a->fileId = id;
            a->partsFound = found;
            a->hasPart1 = hasPart1;
            a->complete = complete;
            a->fileSize = size;
            if (k != i)
                a->firstOfFile = false;
        }
        i = end;
    }
    if (m_log)
        DebugLog("CArticleInfoList::FindCompletes(): %t ----- END Collating / Marking completes ----\n");
}

// One matching expression is enough, and the first hit ends the loop. Null expressions and those
// switched off by their skip flag are passed over; with none left the answer is false, so the
// article is not found.
bool MatchSearchStrings(const SearchText& text, const SearchOptions& o)
{
    struct Entry {
        SearchString* expr;
        uint32_t skip;
        const char* label;
    };
    const Entry entries[] = {
        {o.searchNow, kSkipSearchNow, "SEARCH_NOW "},
        {o.searchAlways, kSkipSearchAlways, "SEARCH_ALWAYS "},
        {o.searchGroup, kSkipSearchGroup, "SEARCH_GROUP "},
        {o.searchGroupList, kSkipSearchGroupList, "SEARCH_GROUPLIST "},
    };
    for (const Entry& e : entries) {
        if (e.expr && !(o.flags & e.skip) && e.expr->MatchText(text)) {
            if (GetLogSearch())
                DebugLog("%s", e.label);
            return true;
        }
    }
    return false;
}

// True means that the article is to be dropped. The expressions see the prepared text, while the
// twit list is tried last and on the poster alone.
bool MatchFilters(const CArticleInfo& article, const SearchText& text, const SearchOptions& o)
{
    struct Entry {
        SearchString* expr;
        uint32_t skip;
        const char* label;
    };
    const Entry entries[] = {
        {o.filterNow, kSkipFilterNow, "FILTER_NOW "},
        {o.filterAlways, kSkipFilterAlways, "FILTER_ALWAYS "},
        {o.filterGroup, kSkipFilterGroup, "FILTER_GROUP "},
        {o.filterGroupList, kSkipFilterGroupList, "FILTER_GROUPLIST "},
        {o.headerFilter, kSkipHeaderFilter, "HEADER_FILTER "},
        {o.fileNameFilter, kSkipFileNameFilter, "FILENAME_FILTER "},
    };
    for (const Entry& e : entries) {
        if (e.expr && !(o.flags & e.skip) && e.expr->MatchText(text)) {
            if (GetLogSearch())
                DebugLog("%s", e.label);
            return true;
        }
    }
    // lines is -1 while no header has given it; the twit list is not applied to such an article.
    if (o.twitList && article.lines != -1) {
        int rule = -1;
        if (o.twitList->FindMatch(article.poster.c_str(), &rule)) {
            if (GetLogSearch())
                DebugLog("TWITFILTER%d ", rule);
            return true;
        }
    }
    return false;
}

namespace {

// The one text every expression of an article is tried on: the subject, a blank and the
// poster, or the subject alone. The lengths are the texts' own, up to their first NUL.
void PrepareArticleText(SearchText& text, const char* subject, size_t subjectLen, const char* poster,
                        size_t posterLen)
{
    if (subject == nullptr) {
        subject = "";
        subjectLen = 0;
    }
    if (poster == nullptr || *poster == '\0') {
        text.Set(subject);
        return;
    }
    // One more for the blank: subject "abc" and poster "joe" need 7. Reserve is called only when
    // that exceeds both the default and the present capacity, so a buffer grown for one article
    // serves the later ones.
    size_t need = subjectLen + 1 + posterLen;
    if (need > static_cast<size_t>(SearchText::kDefaultCapacity) &&
        need > static_cast<size_t>(text.GetCapacity()))
        text.Reserve(static_cast<int>(need));
    text.Reset();
    text.Append(subject, subjectLen);
    text.AppendChar(' ');
    text.Append(poster, posterLen);
}

// A filter hit overrules a search hit, and the filters are not tried when no search string
// matched.
bool MatchPrepared(SearchText& text, const CArticleInfo& article, const char* subject, size_t subjectLen,
                   const char* poster, size_t posterLen, const SearchOptions& options)
{
    PrepareArticleText(text, subject, subjectLen, poster, posterLen);
    bool result = false;
    if (MatchSearchStrings(text, options)) {
        result = !MatchFilters(article, text, options);
    } else if (GetLogSearch()) {
        DebugLog("No search strings matched: ");
    }
    if (GetLogSearch())
        DebugLog("%s\n", subject ? subject : "");
    return result;
}

} // namespace

// Tries just the expressions and the twit list on one article; the limits on parts, lines and
// sizes belong to Search. A null subject counts as empty, and a null poster leaves the subject
// alone as the text.
bool MatchArticle(const CArticleInfo& article, const char* subject, const char* poster,
                  const SearchOptions& options)
{
    SearchText text;
    return MatchPrepared(text, article, subject, subject ? strlen(subject) : 0, poster, poster ? strlen(poster) : 0,
                         options);
}

// Replaces the results with the matching articles, in list order, and returns their count. The
// cheap field tests come first, so the text is built and matched only for articles that pass them.
int CArticleInfoList::Search(const SearchOptions& o, ListProgress* progress)
{
    m_results.clear();
    m_results.shrink_to_fit();
    if (GetLogSearch())
        DebugLog("\nCArticleInfoList::Search() %t ----- START SEARCH ----\n");
    const uint32_t f = o.flags;
    size_t count = m_articles.size();
    // One text for the whole loop, so that its buffer is reused from article to article.
    SearchText text;
    for (size_t i = 0; i < count; ++i) {
        if (progress)
            progress->SetPos(static_cast<int>(static_cast<uint64_t>(i) * 100 / count));
        const CArticleInfo* a = m_articles[i];
        if ((f & kOnlyComplete) && !a->complete)
            continue;
        if ((f & kOnlyWithPart1) && !a->hasPart1)
            continue;
        if ((f & kUseMaxParts) && static_cast<int64_t>(a->total) > o.maxParts)
            continue;
        if ((f & kOnlyFirstOfFile) && !a->firstOfFile)
            continue;
        if ((f & kOnlySinglePart) && a->total > 1)
            continue;
        // With lines still at -1 these limits are skipped and the article goes straight to the
        // text match.
        if (a->lines != -1) {
            // The minimum spares the last part, which may be short, and single-part articles: part
            // 3 of 3 with 5 lines passes a minimum of 100, part 2 of 3 does not.
            if ((f & kUseMinLines) && a->total > 1 && a->part != a->total && a->lines < o.minLines)
                continue;
            if ((f & kUseMaxLines) && a->lines > o.maxLines)
                continue;
            // Sizes in 64 bits: files past 2 GiB compare right.
            if ((f & kUseMinSize) && a->fileSize < static_cast<int64_t>(o.minSize) * 1024)
                continue;
            if ((f & kUseMaxSize) && a->fileSize > static_cast<int64_t>(o.maxSize) * 1024)
                continue;
            if ((f & kUseMaxCrossposts) && a->crossposts > o.maxCrossposts)
                continue;
        }
        // Subjects and posters hold no NUL: their sizes are their lengths.
        if (MatchPrepared(text, *a, a->subject.c_str(), a->subject.size(), a->poster.c_str(), a->poster.size(), o))
            m_results.push_back(m_articles[i]);
    }
    if (GetLogSearch())
        DebugLog("CArticleInfoList::Search() %t ----- END SEARCH ----\n\n");
    return GetResultCount();
}

// Without an owner window or a list view id it returns before sorting, so the results keep their
// order. With fewer than two results the sort is skipped, but the label and the view are still
// refreshed.
void CArticleInfoList::Sort(int method)
{
    if (m_owner == nullptr || m_listViewId == 0)
        return;
    if (m_countLabelId != 0) {
        char label[128];
        snprintf(label, sizeof(label), "Found: %d", GetResultCount());
        SetDlgItemTextA(m_owner, m_countLabelId, label);
    }
    if (m_results.size() >= 2) {
        if (g_PLogOn)
            DebugLog("%T: Begin sorting subjects. Method: %d\n", method);
        // The order of GetArticleComparator(method), over compact keys; without memory for
        // the keys, the same order in place through the comparator.
        if (!SortArticles(m_results, method, &m_sortScratch)) {
            // The comparators take pointers to record pointers, hence the addresses of x and y. A
            // method without a comparator leaves the order alone.
            ArticleComparator cmp = GetArticleComparator(method);
            if (cmp)
                std::sort(m_results.begin(), m_results.end(),
                          [cmp](const CArticleInfo* x, const CArticleInfo* y) { return cmp(&x, &y) < 0; });
        }
        if (g_PLogOn)
            DebugLog("%T: End sorting subjects.\n");
    }
    HWND view = GetDlgItem(m_owner, m_listViewId);
    if (g_PLogOn)
        DebugLog("%T: Begin delete items from list control.\n");
    if (view) {
        // The view is sent just the new row count, not the rows' texts.
        SendMessageA(view, LVM_DELETEALLITEMS, 0, 0);
        SendMessageA(view, LVM_SETITEMCOUNT, static_cast<WPARAM>(GetResultCount()), 0);
    }
    if (g_PLogOn)
        DebugLog("%T: End delete items from list control.\n");
    // RDW_UPDATENOW paints before the call returns, so the results have to be in their final order
    // by now.
    if (view)
        RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Drops the given rows in one pass by moving the kept ones forward. The rows must be ascending:
// with A, B, C, D and rows 1, 3 it leaves A, C and returns 2. Negative, repeated and too large
// rows are ignored and not counted. The articles themselves stay in the list.
int CArticleInfoList::RemoveResults(const std::vector<int>& rows)
{
    size_t count = m_results.size();
    size_t write = 0;
    size_t next = 0;
    int removed = 0;
    for (size_t read = 0; read < count; ++read) {
        // Passing negative rows here also keeps the cast in the next test from turning them into
        // huge indexes.
        while (next < rows.size() && (rows[next] < 0 || static_cast<size_t>(rows[next]) < read))
            ++next;
        if (next < rows.size() && static_cast<size_t>(rows[next]) == read) {
            ++removed;
            ++next;
            continue;
        }
        m_results[write++] = m_results[read];
    }
    m_results.resize(write);
    return removed;
}

bool CArticleInfoList::RemoveResult(int index)
{
    if (index < 0 || index >= GetResultCount())
        return false;
    m_results.erase(m_results.begin() + index);
    return true;
}

// Empties the list for reuse. Results and recent queue go first, since they point into the records
// freed below; pointers handed out earlier are invalid afterwards.
void CArticleInfoList::RemoveAll()
{
    if (g_PLogOn)
        DebugLog("%T: Begin removing items from results list.\n");
    m_results.clear();
    m_results.shrink_to_fit();
    if (g_PLogOn)
        DebugLog("%T: End removing items from results list.\n");
    m_recent.clear();
    if (g_PLogOn)
        DebugLog("%T: Begin deleting all article info.\n");
    // The articles go the way they came: the mode this list recorded, not whatever the
    // switch says now.
    if (m_oldMem) {
        for (CArticleInfo* a : m_articles)
            delete a;
    }
    // For slab records this drops just the pointers; the records themselves are left to the
    // allocator's Clear.
    m_articles.clear();
    m_articles.shrink_to_fit();
    m_allocator.Clear();
    m_sortScratch.Release();
    // Texts still shared by copies elsewhere (queued articles) keep their chunks.
    m_strings.Clear();
    // Empty again: the next articles may follow the switch as it stands now.
    m_oldMem = gSwitches.oldMem != 0;
    if (g_PLogOn)
        DebugLog("%T: End deleting all article info.\n");
}
