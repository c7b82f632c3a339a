#include "headers/MsgIdManager.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>

#include "foundation/FileBuf.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/SafeSave.h"
#include "foundation/DataFileStatus.h"
#include "headers/UnreadableFile.h"

uint32_t gMsgIdBucketCount = CMsgIdManager::kBuckets;
CMsgIdManager gMsgIdManager;

namespace {

const uint64_t kTicksPerDay = 864000000000ULL;

uint64_t NowTicks()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Whole days from stamp to now. A stamp in the future (a clock set back, a file from
// another machine) counts as age 0 rather than as older than any limit.
uint64_t AgeInDays(uint64_t stamp, uint64_t now)
{
    return now >= stamp ? (now - stamp) / kTicksPerDay : 0;
}

} // namespace

uint32_t MsgIdHashN(const char* text, size_t length)
{
    if (!text)
        return 0;
    // Each byte's term is doubled once per byte after it, so with a power-of-two bucket
    // count (1024) a byte more than log2(count) bytes from the end has shifted out of the
    // remainder: only the last few bytes need reading.
    uint32_t count = gMsgIdBucketCount;
    size_t from = 0;
    if (count && (count & (count - 1)) == 0) {
        size_t bits = 0;
        while ((1u << bits) < count)
            ++bits;
        if (length > bits)
            from = length - bits;
    }
    uint32_t h = 0;
    for (size_t i = from; i < length; ++i)
        h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))) + 2 * h;
    return h % count;
}

uint32_t MsgIdHash(const char* text)
{
    return text ? MsgIdHashN(text, std::strlen(text)) : 0;
}

// ---- CMsgId ----

namespace {

// Hands out CMsgId-sized pieces of large blocks, and takes freed ones back for the next
// entry. The blocks are kept for the life of the program (a purged history fills up again).
// Locked, though the history lives on the GUI thread, so an entry made anywhere is safe.
// Each piece starts on a 128-byte boundary (the entries are 128 bytes apart), so that a
// look-up finds the entry's text pointer, flags and text in the pair of cache lines the
// processor fetches together.
class EntryPool {
public:
    void* Get()
    {
        AcquireSRWLockExclusive(&m_lock);
        void* p = m_free;
        if (p) {
            std::memcpy(&m_free, p, sizeof m_free);
        } else {
            if (m_left == 0) {
                char* raw = static_cast<char*>(std::malloc(kPerBlock * kStride + kLine));
                m_block = raw ? raw + (kLine - reinterpret_cast<uintptr_t>(raw) % kLine) % kLine : nullptr;
                m_left = m_block ? kPerBlock : 0;
            }
            if (m_left) {
                p = m_block;
                m_block += kStride;
                --m_left;
            }
        }
        ReleaseSRWLockExclusive(&m_lock);
        return p;
    }
    void Put(void* p)
    {
        AcquireSRWLockExclusive(&m_lock);
        std::memcpy(p, &m_free, sizeof m_free);
        m_free = p;
        ReleaseSRWLockExclusive(&m_lock);
    }

private:
    static const size_t kPerBlock = 4096;
    static const size_t kLine = 128;
    static const size_t kStride = (sizeof(CMsgId) + kLine - 1) / kLine * kLine;
    SRWLOCK m_lock = SRWLOCK_INIT;
    void* m_free = nullptr;
    char* m_block = nullptr;
    size_t m_left = 0;
};

// Never destroyed: the global history frees its entries at process end, after other
// statics may be gone.
EntryPool& Pool()
{
    static EntryPool* pool = new EntryPool;
    return *pool;
}

} // namespace

void* CMsgId::operator new(std::size_t size)
{
    void* p = operator new(size, std::nothrow);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* CMsgId::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A derived class's larger objects go to the heap.
    if (size != sizeof(CMsgId))
        return ::operator new(size, std::nothrow);
    return Pool().Get();
}

void CMsgId::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (size != sizeof(CMsgId))
        ::operator delete(p);
    else
        Pool().Put(p);
}

CMsgId::CMsgId()
{
    m_inline[0] = 0;
}

CMsgId::CMsgId(const char* id)
{
    m_inline[0] = 0;
    m_stamp = NowTicks();
    SetId(id);
}

CMsgId::~CMsgId()
{
    FreeHeap();
}

void CMsgId::FreeHeap()
{
    delete[] m_heap;
    m_heap = nullptr;
    m_heapSize = 0;
}

bool CMsgId::SetId(const char* id)
{
    if (!id)
        id = "";
    return SetIdN(id, std::strlen(id));
}

bool CMsgId::SetIdN(const char* bytes, size_t length)
{
    if (!bytes)
        length = 0;
    char* target;
    if (length < kInlineSize) {
        target = m_inline;
    } else if (length >= 0xFFFFFFFFu) {
        // Longer than the file's length field can say.
        FreeHeap();
        m_id = nullptr;
        m_length = 0;
        m_hash = 0;
        return false;
    } else if (m_heap && m_heapSize > length) {
        target = m_heap;
    } else {
        FreeHeap();
        m_heap = new (std::nothrow) char[length + 1];
        if (!m_heap) {
            m_id = nullptr;
            m_length = 0;
            m_hash = 0;
            return false;
        }
        m_heapSize = static_cast<uint32_t>(length + 1);
        target = m_heap;
    }
    if (length)
        std::memmove(target, bytes, length);
    target[length] = 0;
    m_id = target;
    m_length = static_cast<uint32_t>(length);
    m_hash = MsgIdHashN(target, length);
    return true;
}

bool CMsgId::Compare(const CMsgId* a, const CMsgId* b)
{
    if (a->m_hash != b->m_hash)
        return a->m_hash < b->m_hash;
    return std::strcmp(a->GetId(), b->GetId()) < 0;
}

void CMsgId::AppendRecord(std::vector<char>& out) const
{
    auto u32 = [&out](uint32_t v) {
        char b[4];
        PutU32LE(b, v);
        out.insert(out.end(), b, b + 4);
    };
    u32(static_cast<uint32_t>(m_length));
    out.insert(out.end(), GetId(), GetId() + m_length);
    u32(m_flags);
    u32(static_cast<uint32_t>(m_stamp));
    u32(static_cast<uint32_t>(m_stamp >> 32));
}

bool CMsgId::Write(FileBuf& file) const
{
    std::vector<char> record;
    AppendRecord(record);
    return file.Write(record.data(), record.size());
}

bool CMsgId::Read(FileBuf& file)
{
    const char* text = nullptr;
    uint32_t length = 0, flags = 0, low = 0, high = 0;
    if (!file.ReadString(text, length))
        return false;
    if (!SetIdN(text, length))
        return false;
    if (!file.ReadU32(flags) || !file.ReadU32(low) || !file.ReadU32(high))
        return false;
    m_flags = flags;
    m_stamp = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

// ---- CMsgIdList ----

CMsgIdList::~CMsgIdList()
{
    Clear();
}

uint64_t CMsgIdList::KeyOf(const char* text, size_t length)
{
    const uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    uint64_t h = length * kMul;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    if (i < length) {
        uint64_t w = 0;
        std::memcpy(&w, text + i, length - i);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 32;
    return h;
}

static_assert(sizeof(void*) == 8, "the index slots hold 48-bit addresses");

CMsgIdList::IndexSlot CMsgIdList::MakeSlot(const CMsgId* entry, uint64_t key)
{
    return (key >> kPointerBits << kPointerBits) | reinterpret_cast<uintptr_t>(entry);
}

CMsgId* CMsgIdList::SlotEntry(IndexSlot slot)
{
    return reinterpret_cast<CMsgId*>(static_cast<uintptr_t>(slot & ((1ULL << kPointerBits) - 1)));
}

void CMsgIdList::IndexClear()
{
    std::vector<IndexSlot>().swap(m_index);
    m_indexCount = 0;
}

void CMsgIdList::IndexGrow()
{
    if (2 * (m_indexCount + 1) <= m_index.size())
        return;
    std::vector<IndexSlot> old;
    old.swap(m_index);
    m_index.assign(old.empty() ? 16 : 2 * old.size(), 0);
    size_t mask = m_index.size() - 1;
    // The entries' places come from the key halves they keep, so the texts are not hashed
    // again; the old table is read in order.
    for (IndexSlot slot : old) {
        if (!slot)
            continue;
        size_t at = SlotEntry(slot)->m_indexKey & mask;
        while (m_index[at])
            at = (at + 1) & mask;
        m_index[at] = slot;
    }
}

bool CMsgIdList::IndexAdd(CMsgId* entry, bool replace)
{
    IndexGrow();
    const char* text = entry->GetId();
    uint64_t key = KeyOf(text, std::strlen(text));
    entry->m_indexKey = static_cast<uint32_t>(key);
    uint16_t print = static_cast<uint16_t>(key >> kPointerBits);
    size_t mask = m_index.size() - 1;
    size_t at = static_cast<uint32_t>(key) & mask;
    for (; m_index[at]; at = (at + 1) & mask) {
        if (SlotPrint(m_index[at]) != print)
            continue;
        const CMsgId* there = SlotEntry(m_index[at]);
        if (there->m_indexKey == static_cast<uint32_t>(key) && there->m_hash == entry->m_hash &&
            std::strcmp(there->GetId(), text) == 0) {
            if (replace)
                m_index[at] = MakeSlot(entry, key);
            return false;
        }
    }
    m_index[at] = MakeSlot(entry, key);
    ++m_indexCount;
    return true;
}

bool CMsgIdList::IndexBuild(bool stopOnDuplicate)
{
    IndexClear();
    Merge();
    for (CMsgId* e : m_entries)
        if (e && !IndexAdd(e, false) && stopOnDuplicate)
            return false;
    return true;
}

bool CMsgIdList::Insert(CMsgId* entry)
{
    if (!entry)
        return false;
    if (!m_sorted) {
        m_entries.push_back(entry);
        return true;
    }
    // Its place in the order (before any equal entry) is found when the order is needed;
    // a look-up finds it from now on, ahead of older entries of the same text.
    m_recent.push_back(entry);
    IndexAdd(entry, true);
    return true;
}

namespace {

// An entry with the first 16 bytes of its text as two big-endian numbers (zero after the
// text's end), so that most comparisons of a sort need not reach the entries themselves:
// the numbers order as strcmp orders those bytes, and only equal ones look further.
struct SortKey {
    uint32_t hash;
    uint64_t k0, k1;
    CMsgId* entry;
};

uint64_t BigEndianPrefix(const char* text, size_t from)
{
    uint64_t v = 0;
    bool ended = false;
    for (size_t i = 0; i < 8; ++i) {
        unsigned char c = ended ? 0 : static_cast<unsigned char>(text[from + i]);
        if (!c)
            ended = true;
        v = (v << 8) | c;
    }
    return v;
}

// Sorts by CMsgId::Compare (stable when asked), through the keys.
void SortEntries(std::vector<CMsgId*>& v, bool stable)
{
    std::vector<SortKey> keys(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const char* t = v[i]->GetId();
        size_t len = std::strlen(t);
        keys[i] = SortKey{v[i]->m_hash, BigEndianPrefix(t, 0), len >= 8 ? BigEndianPrefix(t, 8) : 0, v[i]};
    }
    auto less = [](const SortKey& a, const SortKey& b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        if (a.k0 != b.k0)
            return a.k0 < b.k0;
        if (a.k1 != b.k1)
            return a.k1 < b.k1;
        return std::strcmp(a.entry->GetId(), b.entry->GetId()) < 0;
    };
    if (stable)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::sort(keys.begin(), keys.end(), less);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = keys[i].entry;
}

} // namespace

void CMsgIdList::Merge() const
{
    if (m_sortPending) {
        // The sort the first look-up owed. It is only left pending while no two entries
        // share a text, so any sort gives the order it would have given then.
        SortEntries(m_entries, false);
        m_sortPending = false;
    }
    if (m_recent.empty())
        return;
    // Each recent entry goes at its lower bound: among equal entries the later insert
    // comes first, and recent entries come before equal older ones.
    std::reverse(m_recent.begin(), m_recent.end());
    SortEntries(m_recent, true);
    // Merged in place from the back: an older entry not below a recent one goes behind it.
    size_t i = m_entries.size(), j = m_recent.size();
    m_entries.resize(i + j);
    size_t out = i + j;
    while (j > 0) {
        if (i > 0 && !CMsgId::Compare(m_entries[i - 1], m_recent[j - 1]))
            m_entries[--out] = m_entries[--i];
        else
            m_entries[--out] = m_recent[--j];
    }
    std::vector<CMsgId*>().swap(m_recent);
}

CMsgId* CMsgIdList::GetAt(size_t i) const
{
    Merge();
    return i < m_entries.size() ? m_entries[i] : nullptr;
}

void CMsgIdList::Append(CMsgId* entry)
{
    Merge();
    m_entries.push_back(entry);
    m_sorted = false;
    IndexClear();
}

bool CMsgIdList::Find(const char* id, CMsgId** found)
{
    if (found)
        *found = nullptr;
    if (!id)
        return false;
    return FindHashed(id, std::strlen(id), MsgIdHash(id), found);
}

bool CMsgIdList::FindHashed(const char* id, size_t length, uint32_t hash, CMsgId** found)
{
    if (found)
        *found = nullptr;
    if (!id)
        return false;
    if (!m_sorted) {
        // The first look-up since loading. While no text comes twice the index alone answers
        // and the sort waits until the order is needed; with twins the sort decides which
        // one a look-up finds, so it runs now.
        m_sorted = true;
        if (IndexBuild(true)) {
            m_sortPending = true;
        } else {
            std::sort(m_entries.begin(), m_entries.end(), CMsgId::Compare);
            IndexBuild(false);
        }
    }
    if (m_index.empty())
        return false;
    uint64_t key = KeyOf(id, length);
    uint16_t print = static_cast<uint16_t>(key >> kPointerBits);
    size_t mask = m_index.size() - 1;
    // Only a slot whose key bits match sends the look-up to the entry (about one in 65,536
    // of the others), so a miss reads the index alone and a hit one entry.
    for (size_t at = static_cast<uint32_t>(key) & mask; m_index[at]; at = (at + 1) & mask) {
        if (SlotPrint(m_index[at]) != print)
            continue;
        CMsgId* e = SlotEntry(m_index[at]);
        if (e->m_hash == hash && std::strcmp(e->GetId(), id) == 0) {
            if (found)
                *found = e;
            return true;
        }
    }
    return false;
}

void CMsgIdList::Sort()
{
    Merge();
    std::sort(m_entries.begin(), m_entries.end(), CMsgId::Compare);
    m_sorted = true;
    IndexBuild(false);
}

size_t CMsgIdList::PurgeOlderThan(uint32_t days)
{
    return PurgeOlderThanAt(days, NowTicks());
}

size_t CMsgIdList::PurgeOlderThanAt(uint32_t days, uint64_t now)
{
    Merge();
    size_t deleted = 0;
    for (CMsgId*& e : m_entries) {
        if (!e)
            continue;
        uint64_t age = AgeInDays(e->m_stamp, now);
        if (age <= 0xFFFFFFFFULL && age < days)
            continue;
        delete e;
        e = nullptr;
        ++deleted;
    }
    size_t kept = Compact();
    // A deleted entry may have been the one a look-up found for its text.
    if (deleted && m_sorted)
        IndexBuild(false);
    return kept;
}

size_t CMsgIdList::Compact()
{
    Merge();
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), nullptr), m_entries.end());
    m_entries.shrink_to_fit();
    return m_entries.size();
}

bool CMsgIdList::WriteAll(FileBuf& file) const
{
    Merge();
    for (const CMsgId* e : m_entries)
        if (e && !e->Write(file))
            return false;
    return true;
}

bool CMsgIdList::Clear()
{
    m_sortPending = false;
    for (CMsgId* e : m_entries)
        delete e;
    for (CMsgId* e : m_recent)
        delete e;
    std::vector<CMsgId*>().swap(m_entries);
    std::vector<CMsgId*>().swap(m_recent);
    m_sorted = true;
    IndexClear();
    return true;
}

// ---- CMsgIdManager ----

CMsgIdManager::CMsgIdManager()
{
    gMsgIdBucketCount = kBuckets;
}

CMsgIdManager::~CMsgIdManager() = default;

bool CMsgIdManager::Add(const char* id, CMsgId** added)
{
    if (added)
        *added = nullptr;
    if (!id || !*id)
        return false;
    CMsgId* entry = new (std::nothrow) CMsgId(id);
    if (!entry)
        return false;
    if (!*entry->GetId()) {   // the text could not be copied
        delete entry;
        return false;
    }
    if (!m_buckets[entry->m_hash].Insert(entry)) {
        delete entry;
        return false;
    }
    if (added)
        *added = entry;
    return true;
}

bool CMsgIdManager::Find(const char* id, CMsgId** found)
{
    if (found)
        *found = nullptr;
    if (!id || !*id)
        return false;
    size_t length = std::strlen(id);
    uint32_t hash = MsgIdHashN(id, length);
    return m_buckets[hash].FindHashed(id, length, hash, found);
}

bool CMsgIdManager::AddLoaded(CMsgId* entry)
{
    if (!entry || !*entry->GetId())
        return false;
    m_buckets[entry->m_hash % kBuckets].Append(entry);
    return true;
}

bool CMsgIdManager::Clear()
{
    for (CMsgIdList& b : m_buckets)
        b.Clear();
    return true;
}

bool CMsgIdManager::Purge(uint32_t days)
{
    return PurgeAt(days, NowTicks());
}

bool CMsgIdManager::PurgeAt(uint32_t days, uint64_t now)
{
    for (CMsgIdList& b : m_buckets)
        b.PurgeOlderThanAt(days, now);
    return true;
}

size_t CMsgIdManager::GetCount() const
{
    size_t total = 0;
    for (const CMsgIdList& b : m_buckets)
        total += b.GetCount();
    return total;
}

std::string CMsgIdManager::GetFileName()
{
    m_work = Paths::AppendPath(m_folder, m_fileName);
    return m_work;
}

std::string CMsgIdManager::GetBackupFileName()
{
    std::string path = GetFileName();
    PathParts parts(path.c_str());
    return parts.GetDrive() + parts.GetDir() + parts.GetFname() + ".backup" + parts.GetExt();
}

DataFileStatus CMsgIdManager::Read()
{
    std::string path = GetFileName();
    if (g_LogOn)
        DebugLog("%T message-id filename is \"%s\"\n", path.c_str());
    Clear();
    m_fileUnreadable = false;
    FileBuf file;
    if (!file.Load(path.c_str())) {
        unsigned long err = GetLastError();
        DataFileStatus status = StatusOfOpenError(err);
        if (status == DataFileStatus::Unreadable) {
            // Locked or not ours to read: an empty history must not replace it, nor its
            // backup copy at the second save.
            m_fileUnreadable = true;
            ErrorLogPrintf("%T CMsgIdManager::Read: \"%s\" exists but cannot be read (error %d); it is left "
                           "alone and the history will not be saved over it\n",
                           path.c_str(), static_cast<int>(err));
        }
        return status;
    }
    const char* why = nullptr;
    uint32_t magic = 0, version = 0, count = 0;
    if (!file.ReadU32(magic) || magic != kMagic) {
        why = "is not a message-id history";
    } else if (!file.ReadU32(version) || static_cast<int32_t>(version) > static_cast<int32_t>(kVersion)) {
        why = "was written by a newer version";
    } else if (!file.ReadU32(count) || static_cast<int32_t>(count) < 0) {
        why = "is damaged";
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            CMsgId* entry = new (std::nothrow) CMsgId();
            if (!entry || !entry->Read(file) || !AddLoaded(entry)) {
                delete entry;
                why = "is damaged";
                break;
            }
        }
        // Records beyond the count: the count is wrong, and the next save would drop them.
        if (!why && file.GetRemaining() != 0)
            why = "is damaged";
    }
    file.FreeBuffer();
    if (!why)
        return DataFileStatus::Read;
    // What was read stays in memory and goes into the next save; the file itself is kept
    // under a free name so that save cannot destroy what could not be read.
    if (!MoveUnreadableFileAside(path, why, "CMsgIdManager::Read")) {
        m_fileUnreadable = true;
        return DataFileStatus::Unreadable;
    }
    return DataFileStatus::Damaged;
}

bool CMsgIdManager::Write()
{
    std::string path = GetFileName();
    std::string backup = GetBackupFileName();
    if (m_fileUnreadable) {
        ErrorLogPrintf("%T CMsgIdManager::Write: \"%s\" could not be read at start; it is not replaced\n",
                       path.c_str());
        return false;
    }
    // The backup is a copy: the current file stays in place until the new one has been
    // written completely, so there is always one good copy on disk.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (g_LogOn)
            DebugLog("%T Copying \"%s\" to \"%s\"\n", path.c_str(), backup.c_str());
        if (!CopyFileA(path.c_str(), backup.c_str(), FALSE)) {
            int err = static_cast<int>(GetLastError());
            ErrorLogPrintf("%T CMsgIdManager::Write: CopyFile \"%s\" \"%s\" failed with error %d\n", path.c_str(),
                           backup.c_str(), err);
            if (g_LogOn)
                DebugLog("%T CMsgIdManager::Write: CopyFile \"%s\" \"%s\" failed with error %d\n", path.c_str(),
                         backup.c_str(), err);
        }
    }
    if (g_LogOn)
        DebugLog("%T Attempting to create message-id file \"%s\"\n", path.c_str());
    uint32_t total = static_cast<uint32_t>(GetCount());
    bool ok = SafeSave(path, [this, total](FILE* stream) {
        // One write buffer of a few megabytes keeps a million records quick.
        std::vector<char> out;
        out.reserve(1 << 22);
        auto flush = [&]() {
            bool good = out.empty() || std::fwrite(out.data(), 1, out.size(), stream) == out.size();
            out.clear();
            return good;
        };
        auto u32 = [&](uint32_t v) {
            char b[4];
            PutU32LE(b, v);
            out.insert(out.end(), b, b + 4);
        };
        u32(kMagic);
        u32(kVersion);
        u32(total);
        for (uint32_t i = 0; i < kBuckets; ++i) {
            for (size_t j = 0; j < m_buckets[i].GetCount(); ++j) {
                const CMsgId* e = m_buckets[i].GetAt(j);
                if (!e)
                    continue;
                e->AppendRecord(out);
                if (out.size() >= (1 << 22) && !flush())
                    return false;
            }
        }
        return flush();
    });
    if (!ok) {
        int err = static_cast<int>(GetLastError());
        ErrorLogPrintf("%T Error %d while writing message-id file: \"%s\"\n", err, path.c_str());
        if (g_LogOn)
            DebugLog("%T Error %d while writing message-id file: \"%s\"\n", err, path.c_str());
        return false;
    }
    if (g_LogOn)
        DebugLog("%T pellwk.mdx written.\n");
    return true;
}

void CMsgIdManager::GetStatistics()
{
    std::map<std::string, int> byDate;
    for (CMsgIdList& b : m_buckets) {
        for (size_t j = 0; j < b.GetCount(); ++j) {
            const CMsgId* e = b.GetAt(j);
            if (!e)
                continue;
            FILETIME utc, local;
            utc.dwLowDateTime = static_cast<DWORD>(e->m_stamp);
            utc.dwHighDateTime = static_cast<DWORD>(e->m_stamp >> 32);
            SYSTEMTIME st = {};
            if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
                continue;
            char key[32];
            std::snprintf(key, sizeof key, "%04d/%02d/%02d", st.wYear, st.wMonth, st.wDay);
            ++byDate[key];
        }
    }
    DebugLog("Distribution of message-ids by year/month/day\n");
    DebugLog("---------------------------------------------\n");
    for (const auto& kv : byDate)
        DebugLog("%s: %d\n", kv.first.c_str(), kv.second);
    DebugLog("Total message-ids: %d\n", static_cast<int>(GetCount()));
}
