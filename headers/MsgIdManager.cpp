#include "headers/MsgIdManager.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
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
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))) + 2 * h;
    return h % gMsgIdBucketCount;
}

uint32_t MsgIdHash(const char* text)
{
    return text ? MsgIdHashN(text, std::strlen(text)) : 0;
}

// ---- CMsgId ----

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
        m_heapSize = length + 1;
        target = m_heap;
    }
    if (length)
        std::memmove(target, bytes, length);
    target[length] = 0;
    m_id = target;
    m_length = length;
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

bool CMsgIdList::Insert(CMsgId* entry)
{
    if (!entry)
        return false;
    if (!m_sorted) {
        m_entries.push_back(entry);
        return true;
    }
    // At the lower bound of the whole order: before any equal entry (the side vector's
    // entries come first among equals when merged).
    m_recent.insert(std::lower_bound(m_recent.begin(), m_recent.end(), entry, CMsgId::Compare), entry);
    size_t limit = 256;
    while (limit * limit < 4 * m_entries.size())
        limit *= 2;
    if (m_recent.size() > limit)
        Merge();
    return true;
}

void CMsgIdList::Merge() const
{
    if (m_recent.empty())
        return;
    // Each recent entry goes at its lower bound in the main vector (before equal ones);
    // the positions come from binary searches, and the main vector's pieces move in place
    // from the back, so a merge costs a few comparisons per recent entry and one pass of
    // pointer moves.
    size_t n = m_entries.size(), r = m_recent.size();
    std::vector<size_t> pos(r);
    auto from = m_entries.begin();
    for (size_t k = 0; k < r; ++k) {
        from = std::lower_bound(from, m_entries.begin() + static_cast<std::ptrdiff_t>(n), m_recent[k],
                                CMsgId::Compare);
        pos[k] = static_cast<size_t>(from - m_entries.begin());
    }
    m_entries.resize(n + r);
    CMsgId** m = m_entries.data();
    size_t end = n;
    for (size_t k = r; k-- > 0;) {
        size_t count = end - pos[k];
        if (count)
            std::memmove(m + pos[k] + k + 1, m + pos[k], count * sizeof(CMsgId*));
        m[pos[k] + k] = m_recent[k];
        end = pos[k];
    }
    m_recent.clear();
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
}

bool CMsgIdList::Find(const char* id, CMsgId** found)
{
    if (found)
        *found = nullptr;
    if (!id)
        return false;
    if (!m_sorted)
        Sort();
    // Compares hash and text directly, in the order of CMsgId::Compare, without making a
    // temporary entry.
    uint32_t hash = MsgIdHash(id);
    auto before = [hash](const CMsgId* e, const char* probe) {
        if (e->m_hash != hash)
            return e->m_hash < hash;
        return std::strcmp(e->GetId(), probe) < 0;
    };
    for (std::vector<CMsgId*>* v : {&m_recent, &m_entries}) {
        auto at = std::lower_bound(v->begin(), v->end(), id, before);
        if (at != v->end() && (*at)->m_hash == hash && std::strcmp((*at)->GetId(), id) == 0) {
            if (found)
                *found = *at;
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
}

size_t CMsgIdList::PurgeOlderThan(uint32_t days)
{
    return PurgeOlderThanAt(days, NowTicks());
}

size_t CMsgIdList::PurgeOlderThanAt(uint32_t days, uint64_t now)
{
    Merge();
    for (CMsgId*& e : m_entries) {
        if (!e)
            continue;
        uint64_t age = AgeInDays(e->m_stamp, now);
        if (age <= 0xFFFFFFFFULL && age < days)
            continue;
        delete e;
        e = nullptr;
    }
    return Compact();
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
    Merge();
    for (CMsgId* e : m_entries)
        delete e;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_sorted = true;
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
    return m_buckets[MsgIdHash(id)].Find(id, found);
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
