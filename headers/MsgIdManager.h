#pragma once
// The message-id history: ids of articles whose headers were fetched or whose bodies
// were stored, each with the time it was first remembered, so that nothing is fetched
// twice. 1024 hash buckets, each a vector kept sorted lazily (loading only appends; from the
// first lookup in a bucket on it is in sorted order, inserts keeping it) and a hash index
// over its texts for look-ups. Saved whole to "pellwk.mdx", bucket by bucket in that order.
// Used by the GUI thread only, so it has no lock.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "foundation/DataFileStatus.h"

class FileBuf;

// The bucket count shared by MsgIdHash and every CMsgId; the manager sets it to 1024.
extern uint32_t gMsgIdBucketCount;

// The bucket of an id text: h = c + 2h over its bytes taken as signed, modulo the bucket
// count; 0 for a null text.
uint32_t MsgIdHash(const char* text);
uint32_t MsgIdHashN(const char* text, size_t length);

class CMsgId {
public:
    enum { kInlineSize = 64 };
    // Flag bits the callers set.
    enum { kFlagHead = 2, kFlagBody = 4 };

    CMsgId();
    // Stamped with the current system time.
    explicit CMsgId(const char* id);
    virtual ~CMsgId();
    CMsgId(const CMsgId&) = delete;
    CMsgId& operator=(const CMsgId&) = delete;

    // Entries come from blocks of many at once and freed ones are used again: the history
    // holds up to millions of them, and a heap allocation each cost more than the whole
    // rest of an add.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    bool SetId(const char* id);
    bool SetIdN(const char* bytes, size_t length);
    const char* GetId() const { return m_id ? m_id : ""; }
    size_t GetLength() const { return m_length; }
    bool IsInline() const { return m_id == m_inline; }

    // True when a orders before b: smaller hash first, then strcmp order.
    static bool Compare(const CMsgId* a, const CMsgId* b);

    bool Write(FileBuf& file) const;
    bool Read(FileBuf& file);
    // The record as the file holds it (length, id text, flags, stamp low then high),
    // appended to a buffer: the one place the record's layout is written.
    void AppendRecord(std::vector<char>& out) const;

private:
    // Laid out for the look-ups: a hit reads the text pointer, the flags the caller wants
    // next and (for ids of up to about 90 bytes) the whole text from one 128-byte piece, which
    // the entry pool starts on a 128-byte boundary (a pair of cache lines the processor
    // fetches together).
    char* m_id = nullptr;          // m_inline or m_heap
    uint32_t m_length = 0;

public:
    uint32_t m_hash = 0;
    uint32_t m_flags = 0;

private:
    friend class CMsgIdList;
    // The low half of the entry's key in its bucket's hash index (CMsgIdList::KeyOf), kept
    // so that growing the index need not hash the text again.
    uint32_t m_indexKey = 0;
    char m_inline[kInlineSize];

public:
    uint64_t m_stamp = 0;   // FILETIME ticks, UTC

private:
    void FreeHeap();

    uint32_t m_heapSize = 0;
    char* m_heap = nullptr;
};

class CMsgIdList {
public:
    CMsgIdList() = default;
    virtual ~CMsgIdList();
    CMsgIdList(const CMsgIdList&) = delete;
    CMsgIdList& operator=(const CMsgIdList&) = delete;

    size_t GetCount() const { return m_entries.size() + m_recent.size(); }
    bool IsSorted() const { return m_sorted; }
    bool Insert(CMsgId* entry);
    // Appends without keeping the order (loading).
    void Append(CMsgId* entry);
    bool Find(const char* id, CMsgId** found);
    // The same with the id's length and bucket hash already known.
    bool FindHashed(const char* id, size_t length, uint32_t hash, CMsgId** found);
    void Sort();
    // Keeps the entries younger than the given number of days, at the time given or now.
    size_t PurgeOlderThan(uint32_t days);
    size_t PurgeOlderThanAt(uint32_t days, uint64_t now);
    size_t Compact();
    bool WriteAll(FileBuf& file) const;
    bool Clear();
    CMsgId* GetAt(size_t i) const;

    // The key of a text in the hash index: its low 32 bits place it in the table, its top
    // 16 bits go into the slot so that a look-up passes other texts without reading them.
    static uint64_t KeyOf(const char* text, size_t length);

private:
    // A slot: the entry's address in its low 48 bits (every user-mode address of a 64-bit
    // Windows process fits) and the top 16 bits of its key above; 0 when empty. Eight bytes
    // rather than a key and a pointer apart: the index of a million ids is half the memory
    // to touch when it grows and half the pages a look-up can miss.
    using IndexSlot = uint64_t;
    static const int kPointerBits = 48;
    static IndexSlot MakeSlot(const CMsgId* entry, uint64_t key);
    static CMsgId* SlotEntry(IndexSlot slot);
    static uint16_t SlotPrint(IndexSlot slot) { return static_cast<uint16_t>(slot >> kPointerBits); }
    // Makes room for one more entry (at most half full, so a probe meets an empty slot
    // within a few steps), moving the entries to a table twice the size when needed.
    void IndexGrow();

    // Puts the entries in their order: the pending sort of a bucket sorted since its last
    // load, then the recent inserts at their places.
    void Merge() const;
    // The index: a hash table over the texts, holding for each text the entry a look-up
    // must hand out (the first of the bucket's order among entries of that text).
    void IndexClear();
    // Adds the entry under its text; an entry already there for the text stays unless
    // replace is set. False when one was there.
    bool IndexAdd(CMsgId* entry, bool replace);
    // Fills the index from the entries in their order; false (index left partial) when
    // stopOnDuplicate is set and two entries share a text.
    bool IndexBuild(bool stopOnDuplicate);

    // The order the bucket is in when read in full (the order the file gets): sorted by
    // CMsgId::Compare from the first look-up on, each insert before the entries equal to it;
    // before that, the order of arrival.
    bool m_sorted = true;
    // m_entries is still in arrival order and owes the one sort of the first look-up; it is
    // done when the order is first needed (saving, purging, reading by position). Only set
    // while no two entries share a text, as then that sort decides nothing a look-up sees.
    mutable bool m_sortPending = false;
    mutable std::vector<CMsgId*> m_entries;
    // Inserts into a sorted bucket since the last Merge, in arrival order.
    mutable std::vector<CMsgId*> m_recent;
    // Valid while m_sorted; empty slots have a null entry. Look-ups and inserts go through
    // it, so they cost a hash and a probe however large the bucket (real message-ids share
    // their domain, and the bucket hash looks at the last bytes only, so one bucket can
    // hold nearly the whole history).
    std::vector<IndexSlot> m_index;
    size_t m_indexCount = 0;
};

class CMsgIdManager {
public:
    enum { kBuckets = 1024 };
    static const uint32_t kMagic = 0x36519861;
    static const uint32_t kVersion = 1;

    CMsgIdManager();
    virtual ~CMsgIdManager();
    CMsgIdManager(const CMsgIdManager&) = delete;
    CMsgIdManager& operator=(const CMsgIdManager&) = delete;

    void SetFolder(const char* folder) { m_folder = folder ? folder : ""; }
    void SetFileName(const char* name) { m_fileName = name ? name : ""; }

    // The entry stays owned by its bucket; callers set its flags through the pointer.
    bool Add(const char* id, CMsgId** added);
    bool Find(const char* id, CMsgId** found);
    bool AddLoaded(CMsgId* entry);
    bool Clear();
    bool Purge(uint32_t days);
    bool PurgeAt(uint32_t days, uint64_t now);
    std::string GetFileName();
    // The backup kept beside the file: base name + ".backup" + extension.
    std::string GetBackupFileName();
    // Absent leaves an empty history; Unreadable too, and then Write refuses to replace the
    // file until the next Read; Damaged keeps what was read before the damage (the file was
    // moved aside).
    DataFileStatus Read();
    bool Write();
    void GetStatistics();

    size_t GetCount() const;
    CMsgIdList& Bucket(uint32_t i) { return m_buckets[i % kBuckets]; }

private:
    std::string m_folder;
    std::string m_fileName;
    std::string m_work;
    CMsgIdList m_buckets[kBuckets];
    bool m_fileUnreadable = false;
};

// The program's one message-id history.
extern CMsgIdManager gMsgIdManager;
