#pragma once
// The list of articles one search session wants downloaded. The session's queue tab shows
// it in an owner-data list view, the session adds to it, and the session's downloader takes
// items one by one, marks them while they are fetched and deletes them when done. GUI
// thread only; nothing is locked.
//
// Items are addressed by position (what the list view shows) and by queue id (what a
// connection keeps while the list is reordered under it). A queue filled from a large NZB
// holds hundreds of thousands of items and the downloader asks for one per article, so
// every per-item operation (id to position, next available, state change, removal) is
// O(log n): items live in a slot array with gaps, a Fenwick tree counts the live slots
// for position <-> slot, and two array-based minimum trees over the slots find the first
// available item and the oldest (priority first) available item.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "connections/QueueAdditional.h"
#include "headers/ArticleInfo.h"
#include "headers/ArticleKey.h"
#include "headers/ArticleRange.h"

class CGroup;
class CGroupList;
class MasterList;

// Program-wide: the queue writes its debug lines while this is non-zero.
extern unsigned char g_DownloadQueueLogOn;

// Similar subjects for the Download Similar and Remove/Move Similar commands.
bool IsSimilarSubject(const char* a, const char* b);
// Skips leading reply prefixes ("Re: ", "SV: ", "FW: ", "REP: ", "REQ: ", "Repost: ",
// "Request: "), ASCII case ignored, repeatedly.
const char* StripReplyPrefixes(const char* subject);
// Equal once every ASCII digit is skipped in both (case counts).
bool CompareIgnoringDigits(const char* a, const char* b);

class CDownloadQueue {
public:
    enum State { StateAvailable = 0, StateDownloading = 1, StateFinished = 2, StateRejected = 4, StateFailed = 5 };
    // "DownloadBy" orders.
    enum Order { OrderNoPreference = 0, OrderOldestFirst = 1 };
    enum { kVersion = 5 };

    CDownloadQueue();
    virtual ~CDownloadQueue();
    CDownloadQueue(const CDownloadQueue&) = delete;
    CDownloadQueue& operator=(const CDownloadQueue&) = delete;

    // Copies the header; takes a reference on additional. The subject argument is unused
    // (the header's own subject is kept). Always true.
    bool Add(const CArticleInfo* article, CQueueAdditional* additional, CGroup* group, ArticleNumber number,
             const char* subject, int32_t age, int32_t xover, int32_t state, bool atFront, int32_t purpose,
             bool redraw);
    int GetCount() const { return static_cast<int>(m_count); }

    // Position accessors: 0 or null outside the queue (the article number then 0, not
    // the unset value).
    ArticleNumber GetArticleNumber(int pos) const;
    CArticleInfo* GetArticleInfo(int pos) const;
    CGroup* GetGroup(int pos) const;
    int32_t GetPurpose(int pos) const;
    int32_t GetXover(int pos) const;
    int32_t GetState(int pos) const;
    int32_t GetAge(int pos) const;
    CQueueAdditional* GetAdditional(int pos) const;
    uint32_t GetId(int pos) const;

    // -1 (logged) for an unknown id.
    int IdToPos(uint32_t id) const;
    CArticleInfo* GetArticle(uint32_t id) const;
    // Id (0 when none) and position of the item a free connection should fetch next.
    uint32_t GetNextAvailable(int* pos, int order) const;

    bool SetState(uint32_t id, int32_t state);
    bool DeleteId(uint32_t id);
    bool RemoveAt(int pos);
    void RemoveAll(bool redraw);
    // positions: ascending, as the list view reports the selection.
    bool RemoveSelected(const std::vector<int>& positions);
    bool Swap(int a, int b, bool redraw);
    bool Move(int from, int to, bool redraw);
    bool MoveSelectedUp(const std::vector<int>& positions);
    bool MoveSelectedDown(const std::vector<int>& positions);
    bool MoveSelectedToTop(const std::vector<int>& positions);
    bool MoveSelectedToBottom(const std::vector<int>& positions);
    // 1 ascending, 2 descending by subject with part counters ignored; others do nothing.
    bool Sort(int mode);
    // Puts the items from oldCount to count first (their order kept), then the others.
    bool RefreshList(int ignored, int oldCount, int count);
    bool SelectSimilar(const std::vector<int>& selected, std::vector<int>& out) const;

    void SetListView(HWND listView) { m_hList = listView; }
    HWND GetListView() const { return m_hList; }
    void SetCountLabel(HWND label) { m_hCount = label; }
    bool ShowList(int show);
    bool RedrawList();
    bool UpdateCountLabel();

    void SetFolder(const char* folder) { m_folder = folder ? folder : ""; }
    void SetFileName(const char* name) { m_fileName = name ? name : ""; }
    std::string GetPath() const;
    // Sum of the known byte counts of the queued articles.
    int64_t GetTotalSize() const { return m_totalSize; }
    uint32_t GetLastId() const { return m_lastId; }
    // For tests of the wrap-around: the id the next Add counts up from.
    void SetLastId(uint32_t id) { m_lastId = id; }

    // Queue files (".pwq") and NZB import.
    bool Save();
    bool Load(CGroupList* groups);
    bool Load(CGroupList* groups, const char* path);
    bool LoadNZB(const char* path, const MasterList* master, int32_t purpose);

private:
    struct Item {
        ArticleNumber number;
        CArticleInfo* article;
        CGroup* group;
        CQueueAdditional* additional;
        int32_t purpose;
        int32_t state;
        int32_t age;
        int32_t xover;
        uint32_t id;
    };

    // Slot index <-> position.
    size_t SlotOf(int pos) const;
    int PosOfSlot(size_t slot) const;
    void FenwickAdd(size_t slot, int delta);
    // Lays every live item out again, in the given order, with room for front inserts.
    void Rebuild(std::vector<Item*>& ordered, size_t frontRoom);
    void CollectInOrder(std::vector<Item*>& out) const;
    // Recomputes the slot's leaves of the two minimum trees from its item (a gap or an
    // item not available is "none") and the path up to the root.
    void UpdateAvailable(size_t slot);
    // Oldest-first order in one number: priority items first (top bit clear), then the
    // age biased to unsigned, then the slot (31 bits) for the first of equal ages.
    static uint64_t AgeKey(const Item* item, size_t slot)
    {
        uint64_t key = IsPriority(item) ? 0 : (uint64_t(1) << 63) |
                                                  (uint64_t(static_cast<uint32_t>(item->age) ^ 0x80000000u) << 31);
        return key | slot;
    }
    static uint64_t NoAgeKey() { return ~uint64_t(0); }
    static bool IsPriority(const Item* item) { return (item->purpose & (1 | 4)) != 0; }
    // Frees what the item owns (article, reference) and forgets its slot.
    void ReleaseItem(size_t slot);
    bool RemoveSlot(size_t slot);
    void ResetListView(int focus, bool keepTop);
    // The selected items to the top (or bottom), in selection order; the rest keep theirs.
    bool MoveSelectedToEnd(const std::vector<int>& positions, bool top);
    int RowHeight() const;

    std::vector<Item*> m_slots;        // null: a gap
    std::vector<int32_t> m_tree;       // Fenwick tree over live slots (1-based)
    size_t m_begin = 0;                // first slot in use (room before it for front adds)
    size_t m_end = 0;                  // one past the last slot in use
    size_t m_count = 0;
    // Queue id -> slot. Ids are handed out one after the other, so an open-addressing
    // table indexed by the id itself keeps neighbouring ids in neighbouring buckets.
    class IdIndex {
    public:
        const uint32_t* Find(uint32_t id) const;
        void Set(uint32_t id, uint32_t slot);
        void Erase(uint32_t id);
        void Clear(size_t expected);

    private:
        void Grow();
        // Key and slot side by side: a look-up of a cold id touches one cache line.
        struct Entry {
            uint32_t key = 0;   // 0: empty (no item has id 0)
            uint32_t slot = 0;
        };
        std::vector<Entry> m_table;
        size_t m_count = 0;
        // The most buckets any entry was placed past its home bucket since the last
        // Clear or Grow (removals only move entries closer to home).
        size_t m_farthest = 0;
    };
    IdIndex m_ids;
    // The two minimum trees share their nodes, so a state change walks one path of cache
    // lines instead of two.
    struct AvailNode {
        uint64_t age = NoAgeKey();       // the oldest available item below it
        uint32_t first = ~uint32_t(0);   // the smallest available slot below it
        static AvailNode Min(const AvailNode& a, const AvailNode& b)
        {
            return AvailNode{std::min(a.age, b.age), std::min(a.first, b.first)};
        }
    };
    size_t m_leaves = 0;                  // leaves of the minimum trees: a power of two
    std::vector<AvailNode> m_avail;

    HWND m_hList = nullptr;
    HWND m_hCount = nullptr;
    std::string m_folder;
    std::string m_fileName;
    int64_t m_totalSize = 0;
    uint32_t m_lastId = 0;
};
