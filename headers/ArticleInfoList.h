#pragma once
// Every article header of one search session's group, and the results of its last search:
// filled from the header cache, grouped into files, searched, filtered and sorted.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "headers/ArticleInfo.h"
#include "headers/ArticleOrder.h"
#include "headers/ArticleRange.h"

class SearchString;
class SearchStringList;
class SearchText;

// Whatever shows the progress of a long grouping or search; the session's progress bar
// implements it. Positions are percentages from 0 to 100.
class ListProgress {
public:
    virtual ~ListProgress() {}
    virtual bool SetPos(int percent) = 0;
};

// Records handed out from slabs of N constructed records, freed only all at once.
template <typename T, int N>
class CFastAllocator {
public:
    CFastAllocator() = default;
    CFastAllocator(const CFastAllocator&) = delete;
    CFastAllocator& operator=(const CFastAllocator&) = delete;
    virtual ~CFastAllocator() { Clear(); }

    T* Allocate()
    {
        if (m_slabs.empty() || m_slabs.back()->count >= N) {
            Slab* slab = new (std::nothrow) Slab;
            if (slab == nullptr)
                return nullptr;
            m_slabs.push_back(slab);
        }
        Slab* slab = m_slabs.back();
        return &slab->records[slab->count++];
    }
    void Clear()
    {
        for (Slab* slab : m_slabs)
            delete slab;
        m_slabs.clear();
    }
    size_t GetSlabCount() const { return m_slabs.size(); }

private:
    struct Slab {
        T records[N];
        int32_t count = 0;
    };
    std::vector<Slab*> m_slabs;
};

// Search flags.
enum : uint32_t {
    kSkipSearchNow = 0x1,
    kSkipSearchAlways = 0x2,
    kSkipSearchGroup = 0x4,
    kSkipSearchGroupList = 0x8,
    kSkipFilterNow = 0x10,
    kSkipFilterAlways = 0x20,
    kSkipFilterGroup = 0x40,
    kSkipFilterGroupList = 0x80,
    kSkipHeaderFilter = 0x100,
    kSkipFileNameFilter = 0x200,
    kOnlyFirstOfFile = 0x400,
    kUseMinLines = 0x800,
    kUseMaxLines = 0x1000,
    kUseMinSize = 0x2000,
    kUseMaxSize = 0x4000,
    kUseMaxCrossposts = 0x8000,
    kUseMaxParts = 0x10000,
    kOnlyWithPart1 = 0x20000,
    kOnlySinglePart = 0x40000,
    kOnlyComplete = 0x80000,
};

struct SearchOptions {
    uint32_t flags = 0;
    int32_t minLines = 0;
    int32_t maxLines = 0;
    int32_t minSize = 0;  // KB
    int32_t maxSize = 0;  // KB
    int32_t maxParts = 0;
    int32_t maxCrossposts = 0;
    SearchString* searchNow = nullptr;
    SearchString* filterNow = nullptr;
    SearchString* searchAlways = nullptr;
    SearchString* filterAlways = nullptr;
    SearchString* searchGroup = nullptr;
    SearchString* filterGroup = nullptr;
    SearchString* searchGroupList = nullptr;
    SearchString* filterGroupList = nullptr;
    SearchString* headerFilter = nullptr;
    SearchString* fileNameFilter = nullptr;
    SearchStringList* twitList = nullptr;
};

// The switch "oldmem" (gSwitches.oldMem): every article allocated and deleted on its own.
// A list records the mode while it is empty and frees its articles by that record.

class CArticleInfoList {
public:
    static const int kSlabSize = 5000;

    CArticleInfoList(HWND owner, int listViewId, int countLabelId, bool log);
    virtual ~CArticleInfoList();
    CArticleInfoList(const CArticleInfoList&) = delete;
    CArticleInfoList& operator=(const CArticleInfoList&) = delete;

    int GetArticleCount() const { return static_cast<int>(m_articles.size()); }
    CArticleInfo* GetArticle(int index) const;
    int GetResultCount() const { return static_cast<int>(m_results.size()); }
    CArticleInfo* GetResult(int index) const;
    CArticleInfo* GetResultAt(int index) const { return GetResult(index); }

    CArticleInfo* NewArticleInfo();
    bool FindByNumber(ArticleNumber number, int* index) const;
    bool FindRecent(ArticleNumber number, int* index) const;
    bool FindOrAdd(ArticleNumber number, const char* text, int field);
    bool FindParentRecord(const char*& pos, ArticleNumber* number, CArticleInfo** parent);
    CArticleInfo* AddCacheRecord(const char* line, CArticleInfo* parent);
    void FindCompletes(ListProgress* progress);
    int Search(const SearchOptions& options, ListProgress* progress);
    void Sort(int method);
    void RemoveAll();
    // Takes results out of the result list (the articles stay loaded, so a later search
    // shows them again). rows must be ascending; rows outside the results are skipped.
    // One pass over the results however many rows go; the number removed.
    int RemoveResults(const std::vector<int>& rows);
    // One result out; false for an index outside the results.
    bool RemoveResult(int index);

    // Bytes held for the texts of cache records (chunks of many texts each).
    uint64_t GetTextBytes() const { return m_strings.GetReservedBytes(); }

    // The last file id given out.
    uint32_t GetFileCounter() const { return m_fileCounter; }

private:
    HWND m_owner;
    int m_listViewId;
    int m_countLabelId;
    std::vector<CArticleInfo*> m_articles;
    std::vector<CArticleInfo*> m_results;
    std::deque<CArticleInfo*> m_recent;
    CFastAllocator<CArticleInfo, kSlabSize> m_allocator;
    // The texts of the slab records read from the cache.
    StringArena m_strings;
    // This list's grouping and ordering log lines (a flag of every list alike would be
    // switched by whichever list was made last).
    bool m_log;
    // How this list's articles were allocated: one by one (oldmem) or from slabs.
    bool m_oldMem;
    uint32_t m_fileCounter = 0;
    // The keys of the last grouping or sort, kept for the next (see SortScratch).
    SortScratch m_sortScratch;
};

bool MatchSearchStrings(const SearchText& text, const SearchOptions& options);
bool MatchFilters(const CArticleInfo& article, const SearchText& text, const SearchOptions& options);
bool MatchArticle(const CArticleInfo& article, const char* subject, const char* poster,
                  const SearchOptions& options);
