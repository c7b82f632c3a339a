#include "engine/DownloadQueue.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <iterator>

#include "foundation/AsciiCase.h"
#include "foundation/DialogUtils.h"
#include "foundation/Log.h"
#include "headers/GroupList.h"

unsigned char g_DownloadQueueLogOn = 0;

namespace {

// A gap of the slot array has no article: every queued item owns one.
bool IsGap(const void* item) { return item == nullptr; }

// What an item adds to the queue's total. Byte counts come from servers and NZB files:
// a negative one counts nothing and one far beyond any article counts as that bound, so
// the total of any queue stays a sane positive sum (and a removal takes off exactly
// what the add put on).
int64_t CountedBytes(const CArticleInfo* article)
{
    const int64_t kMostCounted = int64_t(1) << 40;
    int64_t bytes = article->bytes;
    return bytes < 0 ? 0 : bytes > kMostCounted ? kMostCounted : bytes;
}

} // namespace

// --- similarity -------------------------------------------------------------------------

const char* StripReplyPrefixes(const char* subject)
{
    static const char* const kPrefixes[] = {"Re: ", "SV: ", "FW: ", "REP: ", "REQ: ", "Repost: ", "Request: "};
    if (!subject)
        return "";
    for (bool again = true; again;) {
        again = false;
        for (const char* prefix : kPrefixes) {
            size_t n = std::strlen(prefix);
            if (_strnicmp(subject, prefix, n) == 0) {
                subject += n;
                again = true;
                break;
            }
        }
    }
    return subject;
}

bool CompareIgnoringDigits(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;;) {
        while (*a >= '0' && *a <= '9') ++a;
        while (*b >= '0' && *b <= '9') ++b;
        if (*a != *b)
            return false;
        if (!*a)
            return true;
        ++a;
        ++b;
    }
}

bool IsSimilarSubject(const char* a, const char* b)
{
    a = StripReplyPrefixes(a ? a : "");
    b = StripReplyPrefixes(b ? b : "");
    size_t n = std::strlen(a) / 3;
    // A shorter second subject ends the comparison at its NUL, where the first differs.
    if (_strnicmp(a, b, n) == 0)
        return true;
    return CompareIgnoringDigits(a, b);
}

// --- construction -----------------------------------------------------------------------

CDownloadQueue::CDownloadQueue()
{
    if (g_LogOn)
        g_DownloadQueueLogOn = 1;
}

CDownloadQueue::~CDownloadQueue()
{
    m_hCount = nullptr;
    RemoveAll(true);
}

// --- slot bookkeeping -------------------------------------------------------------------

namespace {

int BitCount(uint64_t w) { return __builtin_popcountll(w); }

// Slot of the n-th (from 0) set bit of a word that has more than n.
unsigned NthSetBit(uint64_t w, int n)
{
    for (; n > 0; --n)
        w &= w - 1;
    return static_cast<unsigned>(__builtin_ctzll(w));
}

// Room for n elements, grown by half at least: a large buffer that grew a little at a
// time would be new memory, and so page faults, at every step.
template <class Vector>
void ReserveGrowing(Vector& v, size_t n)
{
    if (v.capacity() < n)
        v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}

// Sorts order keys (least significant byte first, eight passes at most; a byte all keys
// share is skipped). spare is working room, kept for the next sort.
void SortKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& spare)
{
    size_t n = keys.size();
    if (n < 256) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    if (spare.size() < n) {
        ReserveGrowing(spare, n);
        spare.resize(n);
    }
    uint64_t* from = keys.data();
    uint64_t* to = spare.data();
    for (unsigned shift = 0; shift < 64; shift += 8) {
        size_t counts[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++counts[(from[i] >> shift) & 0xFF];
        if (counts[(from[0] >> shift) & 0xFF] == n)
            continue;
        size_t sum = 0;
        for (size_t& c : counts) {
            size_t k = c;
            c = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; ++i)
            to[counts[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys.data())
        std::memcpy(keys.data(), from, n * sizeof(uint64_t));
}

} // namespace

void CDownloadQueue::SetLive(size_t slot, bool live)
{
    uint64_t bit = uint64_t(1) << (slot & (kBlockSlots - 1));
    uint64_t& word = m_bits[slot >> kBlockBits].live;
    word = live ? word | bit : word & ~bit;
    int delta = live ? 1 : -1;
    for (size_t i = (slot >> kBlockBits) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

int CDownloadQueue::PosOfSlot(size_t slot) const
{
    size_t block = slot >> kBlockBits;
    int32_t sum = 0;
    for (size_t i = block; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    uint64_t below = (uint64_t(1) << (slot & (kBlockSlots - 1))) - 1;
    return sum + BitCount(m_bits[block].live & below);
}

size_t CDownloadQueue::SlotOf(int pos) const
{
    size_t n = m_tree.size() - 1;
    size_t mask = 1;
    while (mask * 2 <= n)
        mask *= 2;
    size_t idx = 0;
    int32_t rem = pos;
    for (; mask; mask >>= 1) {
        size_t t = idx + mask;
        if (t <= n && m_tree[t] <= rem) {
            idx = t;
            rem -= m_tree[t];
        }
    }
    // idx: the blocks wholly before the item; rem: the live slots of its block before it.
    return (idx << kBlockBits) + NthSetBit(m_bits[idx].live, rem);
}

void CDownloadQueue::UpdateAvailable(size_t slot)
{
    const Item* item = m_slots[slot].item;
    SetKey(slot, item && item->state == StateAvailable ? AgeKey(item, slot) : NoAgeKey());
}

void CDownloadQueue::SetKey(size_t slot, uint64_t key)
{
    uint64_t old = m_slots[slot].key;
    if (key == old)
        return;   // the key holds the slot, so the same key is the same item in the same state
    if (key != NoAgeKey())
        m_added.push_back(key);   // first, as it may need memory: out of it, nothing changed
    m_slots[slot].key = key;
    if (old == NoAgeKey())
        ++m_availCount;
    else if (key == NoAgeKey())
        --m_availCount;
    size_t block = slot >> kBlockBits;
    uint64_t bit = uint64_t(1) << (slot & (kBlockSlots - 1));
    uint64_t& avail = m_bits[block].avail;
    bool had = avail != 0;
    avail = key != NoAgeKey() ? avail | bit : avail & ~bit;
    if (had != (avail != 0)) {
        if (avail)
            m_availBlocks.Insert(block);
        else
            m_availBlocks.Erase(block);
    }
    if (key != NoAgeKey()) {
        std::push_heap(m_added.begin(), m_added.end(), std::greater<uint64_t>());
        // A step reaches the heap's items without reading ahead, so the heap is kept to
        // 1/64 of the run: merging it costs the run's length, which makes an add pay for
        // some 64 entry moves (a sequential copy), and a step rarely waits for memory.
        if (m_added.size() > std::max<size_t>(64, (m_run.size() - m_runPos) / 64))
            MergeAdded();
    }
}

size_t CDownloadQueue::FirstAvailableSlot() const
{
    size_t block = m_availBlocks.First();
    if (block == BlockSet::kNone)
        return BlockSet::kNone;
    return (block << kBlockBits) + static_cast<unsigned>(__builtin_ctzll(m_bits[block].avail));
}

// --- block set -----------------------------------------------------------------------------

void CDownloadQueue::BlockSet::Reset(size_t blocks)
{
    m_levels.clear();
    size_t words = (blocks + 63) / 64;
    do {
        words = words ? words : 1;
        m_levels.emplace_back(words, 0);
        words = words > 1 ? (words + 63) / 64 : 0;
    } while (words);
}

void CDownloadQueue::BlockSet::Insert(size_t block)
{
    for (auto& level : m_levels) {
        uint64_t& word = level[block >> 6];
        bool had = word != 0;
        word |= uint64_t(1) << (block & 63);
        if (had)
            return;   // the levels above have it already
        block >>= 6;
    }
}

void CDownloadQueue::BlockSet::Erase(size_t block)
{
    for (auto& level : m_levels) {
        uint64_t& word = level[block >> 6];
        word &= ~(uint64_t(1) << (block & 63));
        if (word)
            return;   // the levels above keep their bit
        block >>= 6;
    }
}

size_t CDownloadQueue::BlockSet::First() const
{
    if (m_levels.empty() || m_levels.back()[0] == 0)
        return kNone;
    size_t index = 0;
    for (size_t l = m_levels.size(); l-- > 0;)
        index = (index << 6) + static_cast<unsigned>(__builtin_ctzll(m_levels[l][index]));
    return index;
}

void CDownloadQueue::PrefetchFirst() const
{
    // First available hands out slots in increasing order, so the items a few dozen slots
    // past the head are asked for now: their records lie anywhere in the queue's memory.
    size_t head = FirstAvailableSlot();
    if (head == BlockSet::kNone)
        return;
    enum { kAheadSlots = 48 };
    size_t end = std::min(m_end, head + kAheadSlots);
    size_t from = std::max(m_firstFetched, head + 1);
    if (from > head + kAheadSlots)
        from = head + 1;   // the cursor is from before a relayout: start again
    for (size_t s = from; s < end; ++s)
        if (const Item* item = m_slots[s].item)
            PrefetchRecord(item);
    m_firstFetched = std::max(from, end);
}

void CDownloadQueue::PrefetchRecord(const Item* item)
{
    // The item, and the article's text handles that its release reads.
    const char* record = reinterpret_cast<const char*>(item);
    __builtin_prefetch(record);
    __builtin_prefetch(record + 64);
}

// --- oldest-first order ------------------------------------------------------------------

void CDownloadQueue::ClearOrder() const
{
    m_run.clear();
    m_added.clear();
    m_runPos = m_runFetched = m_runFetched2 = 0;
}

void CDownloadQueue::BuildOrder() const
{
    // The room first: out of memory, the order stays as it was.
    ReserveGrowing(m_run, m_availCount);
    ReserveGrowing(m_spare, m_availCount);
    ClearOrder();
    for (size_t s = m_begin; s < m_end; ++s)
        if (m_slots[s].key != NoAgeKey())
            m_run.push_back(m_slots[s].key);
    SortKeys(m_run, m_spare);
}

void CDownloadQueue::MergeAdded() const
{
    // Entries left by items that went another way (taken first available, removed) are
    // skipped when met; once they outnumber the current ones, the order is built anew
    // instead, so it stays proportional to the queue however it is used.
    if (m_run.size() - m_runPos + m_added.size() > 2 * m_availCount + 1024) {
        BuildOrder();
        return;
    }
    ReserveGrowing(m_spare, m_run.size() - m_runPos + m_added.size());
    SortKeys(m_added, m_spare);
    m_spare.clear();
    std::merge(m_run.begin() + static_cast<std::ptrdiff_t>(m_runPos), m_run.end(), m_added.begin(), m_added.end(),
               std::back_inserter(m_spare));
    m_run.swap(m_spare);
    m_added.clear();
    m_runPos = m_runFetched = m_runFetched2 = 0;
}

void CDownloadQueue::PrefetchRun() const
{
    // Two stages, as a step reads the item through its slot entry: the slot's entry
    // kAhead entries early, the item's record half as early. Entries whose item is no
    // longer available are passed over.
    enum { kAhead = 32 };
    size_t end = std::min(m_run.size(), m_runPos + kAhead);
    for (size_t i = std::max(m_runFetched, m_runPos); i < end; ++i) {
        size_t slot = static_cast<size_t>(m_run[i] & kKeySlotMask);
        if (MayBeAvailable(slot))
            __builtin_prefetch(&m_slots[slot]);
    }
    m_runFetched = std::max(m_runFetched, end);
    end = std::min(m_run.size(), m_runPos + kAhead / 2);
    for (size_t i = std::max(m_runFetched2, m_runPos); i < end; ++i) {
        size_t slot = static_cast<size_t>(m_run[i] & kKeySlotMask);
        if (MayBeAvailable(slot))
            PrefetchRecord(m_slots[slot].item);
    }
    m_runFetched2 = std::max(m_runFetched2, end);
}

size_t CDownloadQueue::OldestSlot() const
{
    if (m_run.size() - m_runPos + m_added.size() > 2 * m_availCount + 1024)
        BuildOrder();
    while (m_runPos < m_run.size() && !KeyIsCurrent(m_run[m_runPos]))
        ++m_runPos;
    while (!m_added.empty() && !KeyIsCurrent(m_added.front())) {
        std::pop_heap(m_added.begin(), m_added.end(), std::greater<uint64_t>());
        m_added.pop_back();
    }
    PrefetchRun();
    uint64_t key = NoAgeKey();
    if (m_runPos < m_run.size())
        key = m_run[m_runPos];
    if (!m_added.empty())
        key = std::min(key, m_added.front());
    if (key == NoAgeKey()) {
        // An available item with its key in neither: only after memory ran out while
        // the order was changed. The order is built again from the slots.
        BuildOrder();
        return m_run.empty() ? FirstAvailableSlot() : static_cast<size_t>(m_run[0] & kKeySlotMask);
    }
    return static_cast<size_t>(key & kKeySlotMask);
}

void CDownloadQueue::CollectInOrder(std::vector<Item*>& out) const
{
    out.clear();
    out.reserve(m_count);
    for (size_t s = m_begin; s < m_end; ++s)
        if (!IsGap(m_slots[s].item))
            out.push_back(m_slots[s].item);
}

size_t CDownloadQueue::LayoutCapacity(size_t n, size_t frontRoom) const
{
    size_t capacity = frontRoom + n + std::max<size_t>(n, 64);
    return (capacity + kBlockSlots - 1) & ~size_t(kBlockSlots - 1);
}

void CDownloadQueue::Rebuild(std::vector<Item*>& ordered, size_t frontRoom)
{
    size_t n = ordered.size();
    size_t capacity = LayoutCapacity(n, frontRoom);
    m_slots.assign(capacity, SlotEntry());
    for (size_t i = 0; i < n; ++i) {
        size_t slot = frontRoom + i;
        Item* item = ordered[i];
        m_slots[slot].item = item;
        if (item->state == StateAvailable)
            m_slots[slot].key = AgeKey(item, slot);
    }
    IndexSlots(frontRoom, n);
    BuildOrder();
}

void CDownloadQueue::Relayout(size_t frontRoom)
{
    size_t n = m_count;
    size_t capacity = LayoutCapacity(n, frontRoom);
    // The memory first: out of it, nothing has changed.
    std::vector<SlotEntry> slots(capacity);
    std::vector<uint32_t> blockStart(m_bits.size());
    {
        // Each slot moves to frontRoom plus the number of items before it, so the order
        // keys keep their order: the entries of the order get their new slots in place
        // (those of slots left empty are dropped), found through the old live bits.
        uint32_t next = static_cast<uint32_t>(frontRoom);
        for (size_t b = 0; b < m_bits.size(); ++b) {
            blockStart[b] = next;
            next += static_cast<uint32_t>(BitCount(m_bits[b].live));
        }
        auto moved = [&](uint64_t& key) {
            size_t slot = static_cast<size_t>(key & kKeySlotMask);
            size_t b = slot >> kBlockBits;
            uint64_t bit = uint64_t(1) << (slot & (kBlockSlots - 1));
            if (b >= m_bits.size() || !(m_bits[b].live & bit))
                return false;
            key = (key & ~uint64_t(kKeySlotMask)) | (blockStart[b] + BitCount(m_bits[b].live & (bit - 1)));
            return true;
        };
        size_t kept = 0;
        for (size_t i = m_runPos; i < m_run.size(); ++i) {
            uint64_t key = m_run[i];
            if (moved(key))
                m_run[kept++] = key;
        }
        m_run.resize(kept);
        kept = 0;
        for (size_t i = 0; i < m_added.size(); ++i) {
            uint64_t key = m_added[i];
            if (moved(key))
                m_added[kept++] = key;
        }
        m_added.resize(kept);
        std::make_heap(m_added.begin(), m_added.end(), std::greater<uint64_t>());
        m_runPos = m_runFetched = m_runFetched2 = 0;
    }
    size_t slot = frontRoom;
    size_t handed = m_handedSlot;
    for (size_t s = m_begin; s < m_end; ++s) {
        if (IsGap(m_slots[s].item))
            continue;
        if (s == handed)
            m_handedSlot = slot;
        slots[slot].item = m_slots[s].item;
        uint64_t key = m_slots[s].key;
        slots[slot].key = key == NoAgeKey() ? key : (key & ~uint64_t(kKeySlotMask)) | slot;
        ++slot;
    }
    m_slots.swap(slots);
    IndexSlots(frontRoom, n);
}

void CDownloadQueue::IndexSlots(size_t frontRoom, size_t n)
{
    size_t capacity = m_slots.size();
    size_t blocks = capacity >> kBlockBits;
    m_bits.assign(blocks, BlockBits());
    m_tree.assign(blocks + 1, 0);
    m_ids.Clear(n);
    m_availBlocks.Reset(blocks);
    m_availCount = 0;
    m_firstFetched = 0;
    m_begin = frontRoom;
    m_end = frontRoom + n;
    m_count = n;
    for (size_t slot = frontRoom; slot < frontRoom + n; ++slot) {
        uint64_t bit = uint64_t(1) << (slot & (kBlockSlots - 1));
        m_bits[slot >> kBlockBits].live |= bit;
        ++m_tree[(slot >> kBlockBits) + 1];
        m_ids.Set(m_slots[slot].item->id, static_cast<uint32_t>(slot));
        if (m_slots[slot].key != NoAgeKey()) {
            m_bits[slot >> kBlockBits].avail |= bit;
            ++m_availCount;
        }
    }
    for (size_t b = 0; b < blocks; ++b)
        if (m_bits[b].avail)
            m_availBlocks.Insert(b);
    // Linear build of the tree: each node passes its sum on to its parent.
    for (size_t i = 1; i <= blocks; ++i) {
        size_t parent = i + (i & (~i + 1));
        if (parent <= blocks)
            m_tree[parent] += m_tree[i];
    }
}

// --- id index --------------------------------------------------------------------------

// Robin Hood order: along a run, entries sit no nearer their home bucket than the entry
// before them is to its own. Queue ids are consecutive, so most entries are at home, and
// a look-up of an id that is not there stops at the first entry nearer its home.

const uint32_t* CDownloadQueue::IdIndex::Find(uint32_t id) const
{
    if (m_table.empty() || id == 0)
        return nullptr;
    size_t mask = m_table.size() - 1;
    for (size_t i = Home(id), dist = 0;; i = (i + 1) & mask, ++dist) {
        const Entry& e = m_table[i];
        if (e.key == id)
            return &e.slot;
        // Past an empty bucket, or an entry nearer home than the id would be here.
        if (e.key == 0 || ((i - Home(e.key)) & mask) < dist)
            return nullptr;
    }
}

void CDownloadQueue::IdIndex::Set(uint32_t id, uint32_t slot)
{
    if (const uint32_t* found = Find(id)) {
        const_cast<uint32_t&>(*found) = slot;
        return;
    }
    if ((m_count + 1) * 2 > m_table.size())
        Grow();
    size_t mask = m_table.size() - 1;
    Entry placing;
    placing.key = id;
    placing.slot = slot;
    for (size_t i = Home(id), dist = 0;; i = (i + 1) & mask, ++dist) {
        Entry& e = m_table[i];
        if (e.key == 0) {
            e = placing;
            break;
        }
        size_t theirs = (i - Home(e.key)) & mask;
        if (theirs < dist) {
            // The entry here is nearer home than the one being placed: it moves on instead.
            std::swap(e, placing);
            dist = theirs;
        }
    }
    ++m_count;
}

void CDownloadQueue::IdIndex::Clear(size_t expected)
{
    size_t size = 16;
    while (size < expected * 2 + 2)
        size *= 2;
    m_table.assign(expected ? size : 0, Entry());
    m_hashShift = HashShift(size);
    m_count = 0;
}

void CDownloadQueue::IdIndex::Grow()
{
    std::vector<Entry> old;
    old.swap(m_table);
    size_t size = old.empty() ? 16 : old.size() * 2;
    m_table.assign(size, Entry());
    m_hashShift = HashShift(size);
    m_count = 0;
    for (const Entry& e : old)
        if (e.key)
            Set(e.key, e.slot);
}

void CDownloadQueue::ReindexIds()
{
    m_ids.Clear(2 * m_count + 64);
    for (size_t s = m_begin; s < m_end; ++s)
        if (!IsGap(m_slots[s].item))
            m_ids.Set(m_slots[s].item->id, static_cast<uint32_t>(s));
}

// --- item records ----------------------------------------------------------------------

CDownloadQueue::Item* CDownloadQueue::NewItem(const CArticleInfo* article)
{
    Record* record;
    if (!m_freeRecords.empty()) {
        record = m_freeRecords.back();
        m_freeRecords.pop_back();
    } else {
        if (m_slabUsed == kSlabRecords) {
            // Freeing a record must not need memory: room for every record is made first.
            ReserveGrowing(m_freeRecords, (m_slabs.size() + 1) * kSlabRecords);
            ReserveGrowing(m_slabs, m_slabs.size() + 1);
            Record* slab = static_cast<Record*>(
                ::operator new(sizeof(Record) * kSlabRecords, std::align_val_t(alignof(Record))));
            m_slabs.push_back(slab);
            m_slabUsed = 0;
        }
        record = m_slabs.back() + m_slabUsed++;
    }
    Item* item = new (&record->item) Item();
    try {
        if (article)
            item->article = new (&record->article) CArticleInfo(*article);
        else
            item->article = new (&record->article) CArticleInfo();
    } catch (...) {
        m_freeRecords.push_back(record);
        throw;
    }
    return item;
}

void CDownloadQueue::FreeItem(Item* item)
{
    // The item is the record's first member.
    Record* record = reinterpret_cast<Record*>(item);
    record->article.~CArticleInfo();
    m_freeRecords.push_back(record);
}

void CDownloadQueue::FreeAllItems()
{
    for (Record* slab : m_slabs)
        ::operator delete(slab, std::align_val_t(alignof(Record)));
    m_slabs.clear();
    m_slabs.shrink_to_fit();
    m_freeRecords.clear();
    m_freeRecords.shrink_to_fit();
    m_slabUsed = kSlabRecords;
}

// --- adding and reading -----------------------------------------------------------------

bool CDownloadQueue::Add(const CArticleInfo* article, CQueueAdditional* additional, CGroup* group,
                         ArticleNumber number, const char* /*subject*/, int32_t age, int32_t xover,
                         int32_t state, bool atFront, int32_t purpose, bool redraw)
{
    Item* item = NewItem(article);
    // The item may stay queued through many refreshes of the list the article came from:
    // its texts must not keep the list's text chunks alive.
    item->article->MoveTextsToHeap();
    item->number = number;
    item->group = group;
    item->additional = additional;
    item->purpose = purpose;
    item->state = state;
    item->age = age;
    item->xover = xover;
    // After a wrap-around an id may still belong to a queued item: never hand it out twice.
    size_t taken = 0;
    do {
        if (++m_lastId == 0)
            m_lastId = 1;
    } while (FindSlot(m_lastId, &taken));
    item->id = m_lastId;
    item->counted = CountedBytes(item->article);
    m_totalSize += item->counted;
    if (additional)
        additional->AddRef();

    if (atFront ? m_begin == 0 : m_end >= m_slots.size())
        Relayout(atFront ? std::max<size_t>(64, m_count) : std::min<size_t>(m_begin, 64));
    size_t slot = atFront ? --m_begin : m_end++;
    m_slots[slot].item = item;
    SetLive(slot, true);
    ++m_count;
    // Entries of removed items are dropped once they are as many as the queued ones, so
    // the table stays proportional to the queue at a constant cost per add.
    if (m_ids.Full() && m_ids.Count() > 2 * m_count + 64)
        ReindexIds();
    m_ids.Set(item->id, static_cast<uint32_t>(slot));
    UpdateAvailable(slot);

    if (m_hList) {
        if (atFront) {
            LVITEMA lvi = {};
            lvi.iItem = 0;
            SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lvi));
            ListView_SetItemState(m_hList, 0, 0, LVIS_SELECTED | LVIS_FOCUSED);
        } else {
            SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_count), LVSICF_NOSCROLL);
        }
        if (redraw)
            RedrawList();
    }
    return true;
}

#define PW_QUEUE_AT(pos, field, none)                                              \
    if (pos < 0 || static_cast<size_t>(pos) >= m_count)                            \
        return none;                                                               \
    return m_slots[SlotOf(pos)].item->field;

ArticleNumber CDownloadQueue::GetArticleNumber(int pos) const { PW_QUEUE_AT(pos, number, ArticleNumber(0)) }
CArticleInfo* CDownloadQueue::GetArticleInfo(int pos) const { PW_QUEUE_AT(pos, article, nullptr) }
CGroup* CDownloadQueue::GetGroup(int pos) const { PW_QUEUE_AT(pos, group, nullptr) }
int32_t CDownloadQueue::GetPurpose(int pos) const { PW_QUEUE_AT(pos, purpose, 0) }
int32_t CDownloadQueue::GetXover(int pos) const { PW_QUEUE_AT(pos, xover, 0) }
int32_t CDownloadQueue::GetState(int pos) const { PW_QUEUE_AT(pos, state, 0) }
int32_t CDownloadQueue::GetAge(int pos) const { PW_QUEUE_AT(pos, age, 0) }
CQueueAdditional* CDownloadQueue::GetAdditional(int pos) const { PW_QUEUE_AT(pos, additional, nullptr) }
uint32_t CDownloadQueue::GetId(int pos) const { PW_QUEUE_AT(pos, id, 0u) }

#undef PW_QUEUE_AT

int CDownloadQueue::IdToPos(uint32_t id) const
{
    size_t slot;
    if (!FindSlot(id, &slot)) {
        ErrorLogPrintf("CDownloadQueue::IdToPos(): Error: Id %d not found.\n", static_cast<int>(id));
        if (g_DownloadQueueLogOn)
            DebugLog("IdToPos: Id %d not found.\n", static_cast<int>(id));
        return -1;
    }
    return PosOfSlot(slot);
}

CArticleInfo* CDownloadQueue::GetArticle(uint32_t id) const
{
    size_t slot;
    if (!FindSlot(id, &slot)) {
        ErrorLogPrintf("CDownloadQueue::GetArticle(): Error: Id not found: %d.\n", static_cast<int>(id));
        if (g_DownloadQueueLogOn)
            DebugLog("CDownloadQueue::GetArticle(): Error: Id not found: %d.\n", static_cast<int>(id));
        return nullptr;
    }
    return m_slots[slot].item->article;
}

uint32_t CDownloadQueue::GetNextAvailable(int* pos, int order) const
{
    size_t slot = FirstAvailableSlot();
    if (slot == BlockSet::kNone)
        return 0;
    if (order != OrderOldestFirst) {
        PrefetchFirst();
    } else {
        slot = OldestSlot();
    }
    if (pos)
        *pos = PosOfSlot(slot);
    m_handedSlot = slot;
    m_handedId = m_slots[slot].item->id;
    return m_handedId;
}

bool CDownloadQueue::FindSlot(uint32_t id, size_t* slot) const
{
    if (id != 0 && id == m_handedId && m_handedSlot < m_slots.size() && m_slots[m_handedSlot].item &&
        m_slots[m_handedSlot].item->id == id) {
        *slot = m_handedSlot;
        return true;
    }
    // A removed id keeps its entry until the table is cleaned (see ReindexIds): its slot
    // then holds another id or none.
    const uint32_t* found = m_ids.Find(id);
    if (!found || *found >= m_slots.size() || !m_slots[*found].item || m_slots[*found].item->id != id)
        return false;
    *slot = *found;
    return true;
}

// --- changing ---------------------------------------------------------------------------

bool CDownloadQueue::SetState(uint32_t id, int32_t state)
{
    size_t slot;
    if (!FindSlot(id, &slot)) {
        ErrorLogPrintf("CDownloadQueue::SetState(): Error: Id not found: %d.\n", static_cast<int>(id));
        if (g_DownloadQueueLogOn)
            DebugLog("CDownloadQueue::SetState(): Error: Id not found: %d.\n", static_cast<int>(id));
        return false;
    }
    Item* item = m_slots[slot].item;
    if (state == StateFinished && item->group && item->group->m_highestDownloaded < item->number)
        item->group->m_highestDownloaded = item->number;
    item->state = state;
    // Only an available item's key needs the item's fields (it may still be on its way in).
    SetKey(slot, state == StateAvailable ? AgeKey(item, slot) : NoAgeKey());
    RedrawList();
    return true;
}

void CDownloadQueue::ReleaseItem(size_t slot)
{
    Item* item = m_slots[slot].item;
    m_totalSize -= item->counted;
    if (item->additional)
        item->additional->Release();
    item->additional = nullptr;
    m_removed.push_back(item);
    m_slots[slot].item = nullptr;
    SetKey(slot, NoAgeKey());
    SetLive(slot, false);
    --m_count;
}

void CDownloadQueue::FreeRemoved(size_t keep)
{
    if (m_removed.size() <= keep)
        return;
    // Ask for the texts' blocks first (the records were asked for before their items
    // were handed out), so their misses overlap, then free.
    for (const Item* item : m_removed)
        item->article->PrefetchTexts();
    for (Item* item : m_removed)
        FreeItem(item);
    m_removed.clear();
}

bool CDownloadQueue::RemoveSlot(size_t slot)
{
    // Only a list view needs the position: without one the walk up the tree is saved.
    int pos = m_hList ? PosOfSlot(slot) : -1;
    ReleaseItem(slot);
    FreeRemoved(31);
    while (m_end > m_begin && IsGap(m_slots[m_end - 1].item))
        --m_end;
    while (m_begin < m_end && IsGap(m_slots[m_begin].item))
        ++m_begin;
    if (m_count == 0)
        m_begin = m_end = std::min<size_t>(64, m_slots.size());
    // Gaps are closed once they outnumber the items, so the walk over the slots stays
    // proportional to the queue.
    if (m_end - m_begin > 2 * m_count + 1024)
        Relayout(64);
    if (m_hList)
        SendMessageA(m_hList, LVM_DELETEITEM, static_cast<WPARAM>(pos), 0);
    UpdateCountLabel();
    return true;
}

bool CDownloadQueue::DeleteId(uint32_t id)
{
    size_t slot;
    if (!FindSlot(id, &slot)) {
        ErrorLogPrintf("CDownloadQueue::DeleteId(): Error: Id %d not found\n", static_cast<int>(id));
        if (g_DownloadQueueLogOn)
            DebugLog("CDownloadQueue::DeleteId(): Error: Id %d not found\n", static_cast<int>(id));
        return false;
    }
    return RemoveSlot(slot);
}

bool CDownloadQueue::RemoveAt(int pos)
{
    if (pos < 0 || static_cast<size_t>(pos) >= m_count) {
        ErrorLogPrintf("CDownloadQueue::RemoveAt(): Error: nPos out of range.  Not 0 < %d < %d\n", pos,
                       static_cast<int>(m_count));
        if (g_DownloadQueueLogOn)
            DebugLog("CDownloadQueue::RemoveAt(): Error: nPos out of range.  Not 0 < %d < %d\n", pos,
                     static_cast<int>(m_count));
        return false;
    }
    return RemoveSlot(SlotOf(pos));
}

void CDownloadQueue::RemoveAll(bool redraw)
{
    FreeRemoved(0);
    for (size_t s = m_end; s > m_begin; --s) {
        Item* item = m_slots[s - 1].item;
        if (IsGap(item))
            continue;
        if (item->additional)
            item->additional->Release();
        FreeItem(item);
    }
    FreeAllItems();
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_tree.clear();
    m_tree.shrink_to_fit();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_ids.Clear(0);
    m_availBlocks.Reset(0);
    m_availCount = 0;
    ClearOrder();
    m_run.shrink_to_fit();
    m_added.shrink_to_fit();
    m_spare.clear();
    m_spare.shrink_to_fit();
    m_begin = m_end = m_count = 0;
    m_totalSize = 0;
    if (m_hList) {
        SendMessageA(m_hList, LVM_SETITEMCOUNT, 0, 0);
        if (redraw)
            RedrawList();
    }
    UpdateCountLabel();
}

bool CDownloadQueue::RemoveSelected(const std::vector<int>& positions)
{
    if (positions.empty())
        return true;
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    size_t removed = 0;
    for (int p : positions) {
        if (p < 0 || static_cast<size_t>(p) >= ordered.size() || !ordered[static_cast<size_t>(p)])
            continue;
        Item* item = ordered[static_cast<size_t>(p)];
        m_totalSize -= item->counted;
        if (item->additional)
            item->additional->Release();
        FreeItem(item);
        ordered[static_cast<size_t>(p)] = nullptr;
        ++removed;
    }
    ordered.erase(std::remove(ordered.begin(), ordered.end(), nullptr), ordered.end());
    Rebuild(ordered, 64);

    if (m_hList) {
        int focused = ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED);
        if (focused >= 0)
            ListView_SetItemState(m_hList, focused, 0, LVIS_FOCUSED);
        int next = positions.back() + 1 - static_cast<int>(removed);
        if (next < 0)
            next = 0;
        int top = ListView_GetTopIndex(m_hList);
        if (top > next)
            top = next;
        int offset = top > 0 ? top * RowHeight() : 0;
        SendMessageA(m_hList, LVM_SETITEMCOUNT, 0, 0);
        SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_count), LVSICF_NOSCROLL);
        if (offset)
            ListView_Scroll(m_hList, 0, offset);
        if (static_cast<size_t>(next) < m_count)
            ListView_SetItemState(m_hList, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    UpdateCountLabel();
    return true;
}

bool CDownloadQueue::Swap(int a, int b, bool redraw)
{
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= m_count || static_cast<size_t>(b) >= m_count)
        return false;
    if (a != b) {
        size_t sa = SlotOf(a), sb = SlotOf(b);
        std::swap(m_slots[sa].item, m_slots[sb].item);
        m_ids.Set(m_slots[sa].item->id, static_cast<uint32_t>(sa));
        m_ids.Set(m_slots[sb].item->id, static_cast<uint32_t>(sb));
        UpdateAvailable(sa);
        UpdateAvailable(sb);
        if (m_hList) {
            ListViewMoveItem(m_hList, b, a);
            if (a + 1 != b)
                ListViewMoveItem(m_hList, a + 1, b);
        }
    }
    if (redraw)
        RedrawList();
    return true;
}

bool CDownloadQueue::Move(int from, int to, bool redraw)
{
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= m_count || static_cast<size_t>(to) >= m_count)
        return false;
    if (from == to)
        return true;
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    Item* item = ordered[static_cast<size_t>(from)];
    ordered.erase(ordered.begin() + from);
    ordered.insert(ordered.begin() + to, item);
    Rebuild(ordered, 64);
    if (m_hList)
        ListViewMoveItem(m_hList, from, to);
    if (redraw)
        RedrawList();
    return true;
}

int CDownloadQueue::RowHeight() const
{
    RECT r = {};
    r.left = LVIR_BOUNDS;
    int top = ListView_GetTopIndex(m_hList);
    if (!SendMessageA(m_hList, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&r)))
        return 0;
    return r.bottom - r.top;
}

// Item count to 0 and back, keeping the scroll position; the focus goes back to a row.
void CDownloadQueue::ResetListView(int focus, bool keepTop)
{
    if (!m_hList)
        return;
    int top = ListView_GetTopIndex(m_hList);
    int offset = keepTop && top > 0 ? top * RowHeight() : 0;
    SendMessageA(m_hList, LVM_SETITEMCOUNT, 0, 0);
    SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_count), LVSICF_NOSCROLL);
    if (offset)
        ListView_Scroll(m_hList, 0, offset);
    if (focus >= 0 && static_cast<size_t>(focus) < m_count)
        ListView_SetItemState(m_hList, focus, LVIS_FOCUSED, LVIS_FOCUSED);
}

bool CDownloadQueue::MoveSelectedUp(const std::vector<int>& positions)
{
    if (positions.empty() || m_count < 2 || positions.front() <= 0)
        return false;
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    for (int p : positions)
        if (p > 0 && static_cast<size_t>(p) < ordered.size())
            std::swap(ordered[static_cast<size_t>(p)], ordered[static_cast<size_t>(p) - 1]);
    Rebuild(ordered, 64);
    if (m_hList) {
        int top = ListView_GetTopIndex(m_hList);
        int focus = ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED);
        if (positions.front() - 1 < top)
            --top;
        int offset = top > 0 ? top * RowHeight() : 0;
        SendMessageA(m_hList, LVM_SETITEMCOUNT, 0, 0);
        SendMessageA(m_hList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_count), LVSICF_NOSCROLL);
        if (offset)
            ListView_Scroll(m_hList, 0, offset);
        for (int p : positions)
            ListView_SetItemState(m_hList, p - 1, LVIS_SELECTED, LVIS_SELECTED);
        if (focus >= 0)
            ListView_SetItemState(m_hList, focus, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return true;
}

bool CDownloadQueue::MoveSelectedDown(const std::vector<int>& positions)
{
    if (positions.empty() || m_count < 2 || positions.back() < 0 ||
        static_cast<size_t>(positions.back()) + 1 >= m_count)
        return false;
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    for (size_t i = positions.size(); i-- > 0;) {
        int p = positions[i];
        if (p >= 0 && static_cast<size_t>(p) + 1 < ordered.size())
            std::swap(ordered[static_cast<size_t>(p)], ordered[static_cast<size_t>(p) + 1]);
    }
    Rebuild(ordered, 64);
    if (m_hList) {
        int focus = ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED);
        ResetListView(-1, true);
        for (int p : positions)
            ListView_SetItemState(m_hList, p + 1, LVIS_SELECTED, LVIS_SELECTED);
        if (focus >= 0)
            ListView_SetItemState(m_hList, focus, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return true;
}

bool CDownloadQueue::MoveSelectedToEnd(const std::vector<int>& positions, bool top)
{
    if (positions.empty() || m_count < 2)
        return false;
    std::vector<Item*> ordered, picked, rest;
    CollectInOrder(ordered);
    std::vector<char> chosen(ordered.size(), 0);
    // The selected items in selection order, each once.
    for (int p : positions)
        if (p >= 0 && static_cast<size_t>(p) < ordered.size() && !chosen[static_cast<size_t>(p)]) {
            chosen[static_cast<size_t>(p)] = 1;
            picked.push_back(ordered[static_cast<size_t>(p)]);
        }
    if (picked.empty())
        return false;
    for (size_t i = 0; i < ordered.size(); ++i)
        if (!chosen[i])
            rest.push_back(ordered[i]);
    std::vector<Item*>& first = top ? picked : rest;
    std::vector<Item*>& second = top ? rest : picked;
    first.insert(first.end(), second.begin(), second.end());
    Rebuild(first, 64);
    if (m_hList) {
        int focus = ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED);
        ListView_SetItemState(m_hList, -1, 0, LVIS_SELECTED);
        ResetListView(focus, true);
    }
    return true;
}

bool CDownloadQueue::MoveSelectedToTop(const std::vector<int>& positions) { return MoveSelectedToEnd(positions, true); }

bool CDownloadQueue::MoveSelectedToBottom(const std::vector<int>& positions)
{
    return MoveSelectedToEnd(positions, false);
}

namespace {

// The subject an item sorts by: an NZB item's key without its id and group fields.
const char* SortSubject(ArticleNumber number, const CArticleInfo* article)
{
    const char* s = article->subject.c_str();
    return number == ArticleNumber::Max() ? SkipArticleKeyFields(s) : s;
}

int NumberAfterParen(const char* s)
{
    const char* p = std::strchr(s, '(');
    return p ? std::atoi(p + 1) : 0;
}

} // namespace

bool CDownloadQueue::Sort(int mode)
{
    if (mode != 1 && mode != 2)
        return false;
    std::vector<Item*> ordered;
    CollectInOrder(ordered);
    auto ascending = [](const Item* x, const Item* y) {
        const char* a = SortSubject(x->number, x->article);
        const char* b = SortSubject(y->number, y->article);
        int na = 0, nb = 0;
        int c = CompareSubjectsIgnoringCounters(a, b, &na, &nb);
        if (c != 0)
            return c < 0;
        return NumberAfterParen(a) < NumberAfterParen(b);
    };
    if (mode == 1)
        std::stable_sort(ordered.begin(), ordered.end(), ascending);
    else
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const Item* x, const Item* y) { return ascending(y, x); });
    Rebuild(ordered, 64);
    return true;
}

bool CDownloadQueue::RefreshList(int /*ignored*/, int oldCount, int count)
{
    if (m_count < 2)
        return false;
    if (oldCount > 0 && oldCount < count && static_cast<size_t>(count) <= m_count) {
        std::vector<Item*> ordered;
        CollectInOrder(ordered);
        std::rotate(ordered.begin(), ordered.begin() + oldCount, ordered.begin() + count);
        Rebuild(ordered, 64);
    }
    ResetListView(-1, true);
    return true;
}

bool CDownloadQueue::SelectSimilar(const std::vector<int>& selected, std::vector<int>& out) const
{
    if (selected.empty())
        return true;
    try {
        std::vector<const char*> subjects;
        std::vector<Item*> ordered;
        CollectInOrder(ordered);
        for (const Item* item : ordered)
            subjects.push_back(item->article->subject.c_str());
        std::vector<char> marked(ordered.size(), 0);
        for (int p : selected)
            if (p >= 0 && static_cast<size_t>(p) < ordered.size())
                marked[static_cast<size_t>(p)] = 1;
        for (int p : selected) {
            if (p < 0 || static_cast<size_t>(p) >= ordered.size())
                continue;
            for (size_t i = 0; i < ordered.size(); ++i)
                if (!marked[i] && IsSimilarSubject(subjects[static_cast<size_t>(p)], subjects[i]))
                    marked[i] = 1;
        }
        for (size_t i = 0; i < ordered.size(); ++i)
            if (marked[i])
                out.push_back(static_cast<int>(i));
        std::sort(out.begin(), out.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// --- view and path ----------------------------------------------------------------------

bool CDownloadQueue::ShowList(int show)
{
    if (!m_hList)
        return false;
    ShowWindow(m_hList, show);
    return true;
}

bool CDownloadQueue::RedrawList()
{
    if (!m_hList)
        return false;
    InvalidateRect(m_hList, nullptr, FALSE);
    UpdateWindow(m_hList);
    return true;
}

bool CDownloadQueue::UpdateCountLabel()
{
    if (!m_hCount)
        return false;
    char text[16];
    wsprintfA(text, "%d", static_cast<int>(m_count));
    SetWindowTextA(m_hCount, text);
    return true;
}

std::string CDownloadQueue::GetPath() const
{
    if (m_folder.empty())
        return m_fileName;
    char last = m_folder.back();
    return m_folder + (last == '\\' || last == '/' ? "" : "\\") + m_fileName;
}
