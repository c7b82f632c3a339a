#pragma once
// The list of articles one search session wants downloaded. The session's queue tab shows
// it in an owner-data list view, the session adds to it, and the session's downloader takes
// items one by one, marks them while they are fetched and deletes them when done. GUI
// thread only; nothing is locked.
//
// Items are addressed by position (what the list view shows) and by queue id (what a
// connection keeps while the list is reordered under it). A queue filled from a large NZB
// holds hundreds of thousands of items and the downloader asks for one per article, so
// every per-item operation (id to position, next available, state change, removal) costs
// O(log n) at most: items live in a slot array with gaps, cut into blocks of 64 slots. A
// bit per slot marks the live ones and a Fenwick tree over the blocks counts them, for
// position <-> slot; a second bit per slot marks the available ones, and levels of bits
// over the blocks find the first available item. Oldest first is a sorted order of keys
// read by a cursor, so the items of the next steps are asked for from memory while the
// earlier ones are handled: a large queue's items lie anywhere in memory, and a step that
// waited for each of them would cost several times a small queue's.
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
        int64_t counted;   // what the item adds to m_totalSize
    };
    // An item and its copy of the article, kept together on whole cache lines: a step of
    // the download touches the item (the first line) and the article's text handles (the
    // next), and they are asked for together.
    struct alignas(64) Record {
        Item item;
        CArticleInfo article;
    };
    // Items come from slabs of records the queue keeps until it is emptied: freeing one
    // only remembers it, where the heap would touch its own lists at random places of a
    // large queue's memory.
    Item* NewItem(const CArticleInfo* article);
    void FreeItem(Item* item);
    void FreeAllItems();
    enum { kSlabRecords = 256 };
    std::vector<Record*> m_slabs;
    std::vector<Record*> m_freeRecords;
    size_t m_slabUsed = kSlabRecords;   // records handed out of the last slab

    // Slot index <-> position.
    size_t SlotOf(int pos) const;
    int PosOfSlot(size_t slot) const;
    void SetLive(size_t slot, bool live);
    // Lays every live item out again, in the given order, with room for front inserts.
    void Rebuild(std::vector<Item*>& ordered, size_t frontRoom);
    // The same with the items' order kept: read from the slot arrays, not the items, and
    // the oldest-first order carried over instead of dropped.
    void Relayout(size_t frontRoom);
    // Slot arrays sized for n items after frontRoom free slots at the front.
    size_t LayoutCapacity(size_t n, size_t frontRoom) const;
    // Derives the bits, trees, id table and available count from the slot arrays.
    void IndexSlots(size_t frontRoom, size_t n);
    void CollectInOrder(std::vector<Item*>& out) const;
    // Recomputes the slot's order key from its item (a gap or an item not available has
    // none); SetKey also keeps the available bits and the oldest-first order.
    void UpdateAvailable(size_t slot);
    void SetKey(size_t slot, uint64_t key);
    // The slot of a queued id (the one handed out last without a look-up); false if none.
    bool FindSlot(uint32_t id, size_t* slot) const;
    // Frees the items taken out by DeleteId and RemoveAt, several at a time.
    void FreeRemoved(size_t keep);
    // Asks the processor for the records of the items first available will hand out
    // next, several steps early.
    void PrefetchFirst() const;
    static void PrefetchRecord(const Item* item);
    // Oldest-first order: the slot of the oldest available item (there is one).
    size_t OldestSlot() const;
    // The order afresh from the slots' keys.
    void BuildOrder() const;
    // The heap's keys into the run (or the order afresh, when stale entries abound).
    void MergeAdded() const;
    void ClearOrder() const;
    bool KeyIsCurrent(uint64_t key) const
    {
        size_t slot = static_cast<size_t>(key & kKeySlotMask);
        return MayBeAvailable(slot) && m_slots[slot].key == key;
    }
    // The slot's bit in the per-block words, which stay in the cache: an entry whose item
    // went (or is being fetched) is told without reading its slot.
    bool MayBeAvailable(size_t slot) const
    {
        return slot < m_slots.size() && ((m_bits[slot >> kBlockBits].avail >> (slot & (kBlockSlots - 1))) & 1);
    }
    // Asks for what the steps of the next run entries will touch, several steps early.
    void PrefetchRun() const;
    // Oldest-first order in one number: priority items first (top bit clear), then the
    // age biased to unsigned, then the slot (31 bits) for the first of equal ages.
    static uint64_t AgeKey(const Item* item, size_t slot)
    {
        uint64_t key = IsPriority(item) ? 0 : (uint64_t(1) << 63) |
                                                  (uint64_t(static_cast<uint32_t>(item->age) ^ 0x80000000u) << 31);
        return key | slot;
    }
    static uint64_t NoAgeKey() { return ~uint64_t(0); }
    enum : uint64_t { kKeySlotMask = 0x7FFFFFFFu };
    static bool IsPriority(const Item* item) { return (item->purpose & (1 | 4)) != 0; }
    // Frees what the item owns (article, reference) and forgets its slot.
    void ReleaseItem(size_t slot);
    bool RemoveSlot(size_t slot);
    void ResetListView(int focus, bool keepTop);
    // The selected items to the top (or bottom), in selection order; the rest keep theirs.
    bool MoveSelectedToEnd(const std::vector<int>& positions, bool top);
    int RowHeight() const;

    enum { kBlockBits = 6, kBlockSlots = 1 << kBlockBits };
    // Per slot: its item (null: a gap) and, for an available item, its oldest-first order
    // key (NoAgeKey() otherwise), side by side: a step reads both, so one line is fetched.
    struct SlotEntry {
        Item* item = nullptr;
        uint64_t key = NoAgeKey();
    };
    std::vector<SlotEntry> m_slots;    // the size is a multiple of kBlockSlots
    struct BlockBits {
        uint64_t live = 0;    // slot holds an item
        uint64_t avail = 0;   // slot holds an available item
    };
    std::vector<BlockBits> m_bits;     // per block
    std::vector<int32_t> m_tree;       // Fenwick tree over the blocks' live counts (1-based)
    size_t m_begin = 0;                // first slot in use (room before it for front adds)
    size_t m_end = 0;                  // one past the last slot in use
    size_t m_count = 0;
    // Queue id -> slot. Ids are handed out one after the other, so an open-addressing
    // table indexed by the id itself keeps neighbouring ids in neighbouring buckets
    // (Robin Hood linear probing). A removed item's entry stays (its slot then holds
    // another id or none, which FindSlot checks): taking it out would cost a removal a
    // random read of the table. Such entries are dropped when the table would grow.
    class IdIndex {
    public:
        const uint32_t* Find(uint32_t id) const;
        void Set(uint32_t id, uint32_t slot);
        void Clear(size_t expected);
        size_t Count() const { return m_count; }
        // The next Set of a new id makes the table grow.
        bool Full() const { return (m_count + 1) * 2 > m_table.size(); }

    private:
        void Grow();
        // Key and slot side by side: a look-up of a cold id touches one cache line.
        struct Entry {
            uint32_t key = 0;   // 0: empty (no item has id 0)
            uint32_t slot = 0;
        };
        // Runs of kGroup consecutive ids share neighbouring buckets (a cache line), and the
        // runs are spread by a multiplicative hash: ids left behind by a download in
        // oldest-first order then meet later ids at random buckets, not at the start of
        // every later run.
        enum { kGroupBits = 3 };
        size_t Home(uint32_t id) const
        {
            uint64_t group = (uint64_t(id >> kGroupBits) * 0x9E3779B97F4A7C15ull) >> m_hashShift;
            return static_cast<size_t>((group << kGroupBits) | (id & ((1u << kGroupBits) - 1)));
        }
        static unsigned HashShift(size_t size)
        {
            unsigned bits = 0;
            while ((size_t(1) << bits) < size)
                ++bits;
            return 64 - (bits > kGroupBits ? bits - kGroupBits : 0);
        }
        std::vector<Entry> m_table;
        unsigned m_hashShift = 64;
        size_t m_count = 0;
    };
    IdIndex m_ids;
    // Enters every queued item's id afresh, dropping the entries of removed items.
    void ReindexIds();
    // The blocks with an available item, as levels of bits: a bit per block, then a bit
    // per word of the level below, up to a single word. The first member is found, and
    // a member added or taken out, in a step per level: two levels up to 4,096 blocks
    // (262,144 slots), three up to 262,144 blocks, so the cost hardly grows with the queue.
    class BlockSet {
    public:
        enum : size_t { kNone = ~size_t(0) };
        void Reset(size_t blocks);
        void Insert(size_t block);
        void Erase(size_t block);
        size_t First() const;

    private:
        std::vector<std::vector<uint64_t>> m_levels;   // the last has one word
    };
    BlockSet m_availBlocks;
    // The first slot holding an available item, BlockSet::kNone when none does.
    size_t FirstAvailableSlot() const;
    size_t m_availCount = 0;              // items available
    // Oldest-first order, readable ahead of its head, so that what the next steps touch
    // can be asked for several steps early (a head found by a tree is known only one step
    // ahead, and each step's entries are random reads). A sorted run of order keys read
    // by a cursor, and a heap of the keys that became current since (added items, items
    // made available again, items moved). An entry whose key is no longer its slot's key
    // is skipped when met: every current key is in one of the two, so the smallest
    // current entry is the oldest available item, exactly. Built anew when the items are
    // reordered, carried over when they are only laid out again.
    mutable std::vector<uint64_t> m_run;
    mutable size_t m_runPos = 0;
    mutable size_t m_runFetched = 0;   // run entries asked for: their slot entries
    mutable size_t m_runFetched2 = 0;  // their item records
    mutable std::vector<uint64_t> m_added;   // a min-heap
    mutable std::vector<uint64_t> m_spare;
    // The item GetNextAvailable handed out last: the downloader marks it at once.
    mutable uint32_t m_handedId = 0;
    mutable size_t m_handedSlot = 0;
    // Items out of the queue, not yet freed: freeing them in a batch lets their cache
    // misses overlap.
    std::vector<Item*> m_removed;
    mutable size_t m_firstFetched = 0;   // slots before this were asked for by PrefetchFirst

    HWND m_hList = nullptr;
    HWND m_hCount = nullptr;
    std::string m_folder;
    std::string m_fileName;
    // A damaged queue file that could not be moved aside when it was loaded: a save to
    // that path moves it first, and writes nothing while it cannot.
    std::string m_damagedInPlace;
    int64_t m_totalSize = 0;
    uint32_t m_lastId = 0;
};
