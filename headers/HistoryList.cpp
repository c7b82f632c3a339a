#include "headers/HistoryList.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/FileBuf.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/SafeSave.h"
#include "foundation/StreamRecords.h"
#include "headers/SubjectParser.h"
#include "foundation/AsciiCase.h"
#include "foundation/DataFileStatus.h"
#include "foundation/Paths.h"
#include "headers/UnreadableFile.h"

HistoryList* gHistoryList = nullptr;

// Open addressing with linear probing, at most half full; a name may be there more than
// once (forced adds), and a removal takes out the very entry given.
struct HistoryIndex {
    struct Slot {
        uint64_t key = 0;
        HistoryEntry* entry = nullptr;
    };
    std::vector<Slot> slots;
    size_t count = 0;

    // The name with "A"-"Z" folded, as the name order compares it; null counts as "".
    static uint64_t KeyOf(const char* name)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : "");
        uint64_t h = 0xCBF29CE484222325ULL;
        for (; *p; ++p)
            h = (h ^ AsciiLower(*p)) * 0x100000001B3ULL;
        h ^= h >> 29;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 32;
        return h;
    }
    void Clear()
    {
        std::vector<Slot>().swap(slots);
        count = 0;
    }
    // May throw std::bad_alloc while growing; the index is then unchanged.
    void Add(HistoryEntry* entry)
    {
        if (2 * (count + 1) > slots.size()) {
            std::vector<Slot> grown(slots.empty() ? 64 : 2 * slots.size());
            size_t mask = grown.size() - 1;
            for (const Slot& s : slots) {
                if (!s.entry)
                    continue;
                size_t at = static_cast<size_t>(s.key) & mask;
                while (grown[at].entry)
                    at = (at + 1) & mask;
                grown[at] = s;
            }
            slots.swap(grown);
        }
        uint64_t key = KeyOf(entry->name);
        size_t mask = slots.size() - 1;
        size_t at = static_cast<size_t>(key) & mask;
        while (slots[at].entry)
            at = (at + 1) & mask;
        slots[at].key = key;
        slots[at].entry = entry;
        ++count;
    }
    HistoryEntry* Find(const char* name) const
    {
        if (slots.empty())
            return nullptr;
        uint64_t key = KeyOf(name);
        size_t mask = slots.size() - 1;
        for (size_t at = static_cast<size_t>(key) & mask; slots[at].entry; at = (at + 1) & mask)
            if (slots[at].key == key && CompareNoCase(slots[at].entry->name, name) == 0)
                return slots[at].entry;
        return nullptr;
    }
    // False when the entry is not in the index.
    bool Remove(HistoryEntry* entry)
    {
        if (slots.empty())
            return false;
        size_t mask = slots.size() - 1;
        size_t at = static_cast<size_t>(KeyOf(entry->name)) & mask;
        for (; slots[at].entry != entry; at = (at + 1) & mask)
            if (!slots[at].entry)
                return false;
        // Backward shift: later slots of the probe run move up, so no run is broken.
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; slots[next].entry; next = (next + 1) & mask) {
            size_t home = static_cast<size_t>(slots[next].key) & mask;
            // The entry at next may fill the hole when its home is not inside (hole, next].
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot();
        --count;
        return true;
    }
};

namespace {

const uint64_t kTicksPerDay = 864000000000ULL;
const uint64_t kTicksPerMinute = 600000000ULL;

uint64_t NowTicks()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool NameLess(const HistoryEntry* a, const HistoryEntry* b)
{
    return CompareHistoryNames(a->name, b->name) < 0;
}

void DropIndex(HistoryList* list)
{
    if (list->index)
        list->index->Clear();
    list->indexValid = 0;
}

// Marks a change: unsorted and dirty. The index is kept by the callers that can keep it.
void Changed(HistoryList* list)
{
    list->dirty = 1;
    list->sorted = 0;
}

void Unlink(HistoryList* list, HistoryEntry* entry)
{
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        list->head = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        list->tail = entry->previous;
    entry->next = entry->previous = nullptr;
    --list->count;
}

// Removes one entry from a valid index.
void RemoveFromIndex(HistoryList* list, HistoryEntry* entry)
{
    if (!list->indexValid)
        return;
    if (!list->index->Remove(entry))
        DropIndex(list);   // not found: rebuild at the next lookup
}

// Age in whole days; a stamp later than now counts as age 0.
uint64_t AgeInDays(uint64_t added, uint64_t now)
{
    return now >= added ? (now - added) / kTicksPerDay : 0;
}

bool IsNumericName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// Removes the entries for which drop says so, without keeping the index up (one rebuild
// afterwards is cheaper than an erase per entry).
template <class Pred>
int RemoveWhere(HistoryList* list, Pred drop)
{
    int removed = 0;
    HistoryEntry* e = list->head;
    while (e) {
        HistoryEntry* next = e->next;
        if (drop(e)) {
            if (removed == 0)
                DropIndex(list);
            Unlink(list, e);
            FreeHistoryEntry(e);
            ++removed;
        }
        e = next;
    }
    if (removed)
        Changed(list);
    return removed;
}

bool ReadU32Exact(FILE* stream, uint32_t& value)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, stream) != 4)
        return false;
    value = GetU32LE(b);
    return true;
}

} // namespace

int CompareHistoryNames(const char* a, const char* b)
{
    return CompareNoCase(a, b);
}

// ---- primitives ----

HistoryList* CreateHistoryList()
{
    HistoryList* list = new (std::nothrow) HistoryList();
    HistoryIndex* index = list ? new (std::nothrow) HistoryIndex() : nullptr;
    if (!list || !index) {
        delete list;
        ErrorLog("Could not allocate list", "CreateHistoryList()");
        return nullptr;
    }
    list->maxAgeDays = 15;
    list->autoSaveMinutes = 15;
    list->lastSave = NowTicks();
    list->index = index;
    list->indexValid = 1;   // an empty list's index is the empty table
    list->sorted = 1;
    return list;
}

void FreeHistoryList(HistoryList* list)
{
    if (!list)
        return;
    HistoryEntry* e = list->head;
    while (e) {
        HistoryEntry* next = e->next;
        FreeHistoryEntry(e);
        e = next;
    }
    delete list->index;
    delete list;
}

HistoryEntry* CreateHistoryEntry()
{
    HistoryEntry* entry = new (std::nothrow) HistoryEntry();
    if (!entry)
        ErrorLog("Could not allocate list entry", "CreateHistoryEntry()");
    return entry;
}

void FreeHistoryEntry(HistoryEntry* entry)
{
    if (!entry)
        return;
    delete[] entry->name;
    delete entry;
}

int AppendHistoryEntry(HistoryList* list, HistoryEntry* entry)
{
    if (!list || !entry)
        return 0;
    CriticalSectionLock hold(gHistoryLock);
    entry->next = nullptr;
    entry->previous = list->tail;
    if (list->tail)
        list->tail->next = entry;
    else
        list->head = entry;
    list->tail = entry;
    ++list->count;
    Changed(list);
    if (list->indexValid) {
        try {
            list->index->Add(entry);
        } catch (const std::bad_alloc&) {
            DropIndex(list);   // the next lookup builds it again, or reports the failure
        }
    }
    return 1;
}

HistoryEntry* RemoveHistoryEntry(HistoryList* list, HistoryEntry* entry)
{
    if (!list || !entry)
        return nullptr;
    CriticalSectionLock hold(gHistoryLock);
    HistoryEntry* next = entry->next;
    RemoveFromIndex(list, entry);
    Unlink(list, entry);
    FreeHistoryEntry(entry);
    Changed(list);
    return next;
}

void SortHistoryList(HistoryList* list)
{
    if (!list)
        return;
    CriticalSectionLock hold(gHistoryLock);
    if (list->count == 0) {
        list->sorted = 1;
        return;
    }
    HistoryEntry** all = new (std::nothrow) HistoryEntry*[list->count];
    if (!all) {
        ErrorBox("Could not allocate memory", "SortHistoryList");
        return;
    }
    uint32_t n = 0;
    for (HistoryEntry* e = list->head; e && n < list->count; e = e->next)
        all[n++] = e;
    std::sort(all, all + n, NameLess);
    list->head = all[0];
    list->tail = all[n - 1];
    for (uint32_t i = 0; i < n; ++i) {
        all[i]->previous = i ? all[i - 1] : nullptr;
        all[i]->next = i + 1 < n ? all[i + 1] : nullptr;
    }
    delete[] all;
    list->sorted = 1;
    // The index does not depend on the order: only a dropped one is built again.
    if (!list->indexValid)
        CreateHistoryIndex(list);
}

uint32_t CreateHistoryIndex(HistoryList* list)
{
    if (!list)
        return 0;
    CriticalSectionLock hold(gHistoryLock);
    DropIndex(list);
    HistoryIndex& ix = *list->index;
    uint32_t n = 0;
    try {
        for (HistoryEntry* e = list->head; e && n < list->count; e = e->next, ++n)
            ix.Add(e);
    } catch (const std::bad_alloc&) {
        ix.Clear();
        ErrorBox("Could not allocate memory", "CreateHistoryIndex");
        return 0;
    }
    list->indexValid = 1;
    return n;
}

HistoryEntry* FindHistoryEntry(HistoryList* list, const char* name)
{
    if (!list || !name || !*name)
        return nullptr;
    CriticalSectionLock hold(gHistoryLock);
    if (list->count == 0 || list->disabled)
        return nullptr;
    if (!list->indexValid && CreateHistoryIndex(list) == 0)
        return nullptr;
    return list->index->Find(name);
}

void ExpireHistoryList(HistoryList* list, uint64_t now)
{
    if (!list)
        return;
    CriticalSectionLock hold(gHistoryLock);
    uint32_t maxAge = list->maxAgeDays;
    RemoveWhere(list, [now, maxAge](const HistoryEntry* e) {
        uint64_t age = AgeInDays(e->added, now);
        return !(age <= 0xFFFFFFFFULL && age < maxAge);
    });
}

HistoryEntry* ReadHistoryEntry(FILE* stream)
{
    if (!stream)
        return nullptr;
    HistoryEntry* entry = new (std::nothrow) HistoryEntry();
    if (!entry) {
        ErrorLog("Not enough memory to read file", "ReadHistoryEntry()");
        return nullptr;
    }
    uint32_t length = 0;
    if (!ReadU32Exact(stream, length) || length > kMaxHistoryName) {
        delete entry;
        return nullptr;
    }
    if (length) {
        entry->name = new (std::nothrow) char[length + 1];
        if (!entry->name || std::fread(entry->name, 1, length, stream) != length) {
            FreeHistoryEntry(entry);
            return nullptr;
        }
        entry->name[length] = 0;
    }
    unsigned char t[8];
    if (std::fread(t, 1, 8, stream) == 8)
        entry->added = (static_cast<uint64_t>(GetU32LE(t + 4)) << 32) | GetU32LE(t);
    return entry;
}

int WriteHistoryEntry(FILE* stream, const HistoryEntry* entry)
{
    if (!stream || !entry)
        return 0;
    size_t length = entry->name ? std::strlen(entry->name) : 0;
    unsigned char b[4];
    PutU32LE(b, static_cast<uint32_t>(length));
    bool ok = std::fwrite(b, 1, 4, stream) == 4;
    if (length)
        ok = ok && std::fwrite(entry->name, 1, length, stream) == length;
    unsigned char t[8];
    PutU32LE(t, static_cast<uint32_t>(entry->added));
    PutU32LE(t + 4, static_cast<uint32_t>(entry->added >> 32));
    ok = ok && std::fwrite(t, 1, 8, stream) == 8;
    return ok ? 1 : 0;
}

HistoryList* LoadHistoryList(const char* path, bool sort, DataFileStatus* status)
{
    DataFileStatus dummy;
    DataFileStatus& result = status ? *status : dummy;
    result = DataFileStatus::Absent;
    if (!path || !*path)
        return nullptr;
    FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        result = StatusOfFailedOpen(path);
        if (result == DataFileStatus::Unreadable)
            ErrorLogPrintf("%T LoadHistoryList(): \"%s\" exists but cannot be read; it is left alone and the "
                           "history will not be saved over it\n",
                           path);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 17);
    uint32_t magic = ReadU32FromStream(stream);
    const char* why = nullptr;
    if (magic != kHistoryMagic) {
        ErrorLog("History file is corrupted.", "LoadHistoryList()");
        why = "is not a history file";
    } else {
        uint32_t version = ReadU32FromStream(stream);
        if (static_cast<int32_t>(version) >= 5) {
            ErrorLog("The History file was created by a newer version. Time to upgrade.", "LoadHistoryList()");
            why = "was written by a newer version";
        } else {
            uint32_t count = ReadU32FromStream(stream);
            HistoryList* list = CreateHistoryList();
            if (!list) {
                std::fclose(stream);
                result = DataFileStatus::Unreadable;
                return nullptr;
            }
            list->maxAgeDays = ReadU32FromStream(stream);
            if (static_cast<int32_t>(version) >= 2)
                list->skipNumeric = ReadU32FromStream(stream) ? 1 : 0;
            if (static_cast<int32_t>(version) >= 3)
                list->disabled = ReadU32FromStream(stream) ? 1 : 0;
            if (static_cast<int32_t>(version) >= 4) {
                list->autoSave = ReadU32FromStream(stream) ? 1 : 0;
                list->autoSaveMinutes = ReadU32FromStream(stream);
            }
            // Entries go in unindexed; one sort at the end instead of an insert each.
            DropIndex(list);
            bool damaged = false;
            for (uint32_t i = 0; i < count; ++i) {
                HistoryEntry* entry = ReadHistoryEntry(stream);
                if (!entry) {
                    damaged = true;
                    break;
                }
                AppendHistoryEntry(list, entry);
            }
            // Records beyond the count mean the count is wrong: the next save would
            // otherwise drop them for good.
            if (!damaged && std::fgetc(stream) != EOF)
                damaged = true;
            bool readError = std::ferror(stream) != 0;
            std::fclose(stream);
            if (readError) {
                // A read that failed (rather than ended) says nothing about the content.
                FreeHistoryList(list);
                ErrorLogPrintf("%T LoadHistoryList(): reading \"%s\" failed; it is left alone and the history "
                               "will not be saved over it\n",
                               path);
                result = DataFileStatus::Unreadable;
                return nullptr;
            }
            // A damaged file that cannot be moved aside must not be saved over either.
            if (damaged && !MoveUnreadableFileAside(path, "is damaged (the entries before the damage were kept)",
                                                    "LoadHistoryList()"))
                list->fileUnreadable = 1;
            list->dirty = damaged ? 1 : 0;
            if (sort)
                SortHistoryList(list);
            result = damaged ? DataFileStatus::Damaged : DataFileStatus::Read;
            return list;
        }
    }
    std::fclose(stream);
    result = MoveUnreadableFileAside(path, why, "LoadHistoryList()") ? DataFileStatus::Damaged
                                                                     : DataFileStatus::Unreadable;
    return nullptr;
}

int SaveHistoryList(HistoryList* list, const char* path)
{
    if (!list || !path || !*path)
        return 0;
    CriticalSectionLock hold(gHistoryLock);
    if (list->fileUnreadable)
        return 0;
    return SafeSave(path, [list](FILE* stream) {
               std::setvbuf(stream, nullptr, _IOFBF, 1 << 17);
               const uint32_t header[] = {kHistoryMagic,
                                          kHistoryVersion,
                                          list->count,
                                          list->maxAgeDays,
                                          static_cast<uint32_t>(list->skipNumeric ? 1 : 0),
                                          static_cast<uint32_t>(list->disabled ? 1 : 0),
                                          static_cast<uint32_t>(list->autoSave ? 1 : 0),
                                          list->autoSaveMinutes};
               for (uint32_t v : header) {
                   unsigned char b[4];
                   PutU32LE(b, v);
                   if (std::fwrite(b, 1, 4, stream) != 4)
                       return false;
               }
               for (const HistoryEntry* e = list->head; e; e = e->next)
                   if (!WriteHistoryEntry(stream, e))
                       return false;
               return true;
           })
               ? 1
               : 0;
}

// ---- the global history ----

std::string GetHistoryPath()
{
    CriticalSectionLock hold(gHistoryLock);
    return gHistoryFilePath;
}

void SetHistoryFilePath(const std::string& path)
{
    CriticalSectionLock hold(gHistoryLock);
    gHistoryFilePath = path;
}

DataFileStatus InitHistoryList()
{
    CriticalSectionLock hold(gHistoryLock);
    if (gHistoryList)
        FreeHistoryList(gHistoryList);
    DataFileStatus status = DataFileStatus::Absent;
    gHistoryList = LoadHistoryList(gHistoryFilePath.c_str(), true, &status);
    if (!gHistoryList) {
        gHistoryList = CreateHistoryList();
        // The user's file is still there: this run keeps its history in memory only.
        if (gHistoryList && status == DataFileStatus::Unreadable)
            gHistoryList->fileUnreadable = 1;
    }
    return status;
}

int AddTimeStampedFileToGlobalHistoryList(const char* name, bool force)
{
    CriticalSectionLock hold(gHistoryLock);
    HistoryList* list = gHistoryList;
    if (!name || !*name || !list)
        return 0;
    if (list->disabled && !force)
        return 0;
    size_t length = std::strlen(name);
    // The reader's bound: a longer name would be written but never read back.
    if (length > kMaxHistoryName)
        return 0;
    if (list->skipNumeric && IsNumericName(name))
        return 0;
    if (!force && FindHistoryEntry(list, name))
        return 0;
    HistoryEntry* entry = CreateHistoryEntry();
    char* copy = entry ? new (std::nothrow) char[length + 1] : nullptr;
    if (!copy) {
        FreeHistoryEntry(entry);
        ErrorLog("Not enough memory to append history list", "AddTimeStampedFileToGlobalHistoryList()");
        return 0;
    }
    std::memcpy(copy, name, length + 1);
    entry->name = copy;
    entry->added = NowTicks();
    return AppendHistoryEntry(list, entry);
}

bool FindInGlobalHistoryList(const char* name)
{
    CriticalSectionLock hold(gHistoryLock);
    return FindHistoryEntry(gHistoryList, name) != nullptr;
}

bool EnableHistory(bool enable)
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return false;
    bool wasOn = !gHistoryList->disabled;
    gHistoryList->disabled = enable ? 0 : 1;
    gHistoryList->dirty = 1;
    return wasOn;
}

bool IsHistoryEnabled()
{
    CriticalSectionLock hold(gHistoryLock);
    return gHistoryList && !gHistoryList->disabled;
}

bool AutoSaveHistory()
{
    return AutoSaveHistoryAt(NowTicks());
}

bool AutoSaveHistoryAt(uint64_t now)
{
    CriticalSectionLock hold(gHistoryLock);
    HistoryList* list = gHistoryList;
    if (!list || list->autoSaveMinutes == 0 || !list->autoSave)
        return false;
    if (now < list->lastSave + static_cast<uint64_t>(list->autoSaveMinutes) * kTicksPerMinute)
        return false;
    list->lastSave = now;
    ExpireHistoryList(list, now);
    if (list->dirty && SaveHistoryList(list, gHistoryFilePath.c_str()))
        list->dirty = 0;
    return true;
}

void ExpireHistory()
{
    CriticalSectionLock hold(gHistoryLock);
    ExpireHistoryList(gHistoryList, NowTicks());
}

void ClearHistoryEntries()
{
    CriticalSectionLock hold(gHistoryLock);
    if (gHistoryList)
        RemoveWhere(gHistoryList, [](const HistoryEntry*) { return true; });
}

int RemoveDuplicateHistoryEntries()
{
    CriticalSectionLock hold(gHistoryLock);
    HistoryList* list = gHistoryList;
    if (!list)
        return 0;
    SortHistoryList(list);
    // The last of each run of equal names stays.
    int removed = RemoveWhere(list, [](const HistoryEntry* e) {
        return e->next && CompareHistoryNames(e->name, e->next->name) == 0;
    });
    if (removed)
        list->sorted = 1;   // removing from a sorted list keeps it sorted
    return removed;
}

bool SaveHistory()
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return true;
    ExpireHistoryList(gHistoryList, NowTicks());
    if (!gHistoryList->dirty)
        return true;
    if (gHistoryList->fileUnreadable) {
        ErrorLogPrintf("%T SaveHistory: \"%s\" could not be read at start; it is not replaced and the history "
                       "stays in memory\n",
                       gHistoryFilePath.c_str());
        return false;
    }
    if (!SaveHistoryList(gHistoryList, gHistoryFilePath.c_str())) {
        ErrorLogPrintf("%T SaveHistory: could not write \"%s\"; the history stays in memory\n",
                       gHistoryFilePath.c_str());
        return false;
    }
    gHistoryList->dirty = 0;
    return true;
}

bool ClearHistory()
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return false;
    ClearHistoryEntries();
    gHistoryList->dirty = 1;
    return SaveHistory();
}

void CloseHistory()
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return;
    SaveHistory();
    FreeHistoryList(gHistoryList);
    gHistoryList = nullptr;
}

namespace {

void ScanFolder(const std::string& folder, const char* mask, bool subfolders, int& count)
{
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(Paths::AppendPath(folder, mask).c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM))
                continue;
            AddTimeStampedFileToGlobalHistoryList(fd.cFileName, true);
            ++count;
        } while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    if (!subfolders)
        return;
    find = FindFirstFileA(Paths::AppendPath(folder, "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM))
            continue;
        // A junction or link may lead back up the tree: the scan would never end.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, ".."))
            continue;
        ScanFolder(Paths::AppendPath(folder, fd.cFileName), mask, true, count);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
}

} // namespace

bool ImportHistoryFromFolder(const char* folder, const char* mask, int* count, int* duplicates, bool subfolders)
{
    int added = 0;
    if (count)
        *count = 0;
    if (duplicates)
        *duplicates = 0;
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return false;
    ScanFolder(folder ? folder : "", mask ? mask : "*", subfolders, added);
    int removed = RemoveDuplicateHistoryEntries();
    if (count)
        *count = added;
    if (duplicates)
        *duplicates = removed;
    return true;
}

bool ImportHistoryFromTextFile(const char* path, int* count, int* duplicates)
{
    int added = 0;
    if (count)
        *count = 0;
    if (duplicates)
        *duplicates = 0;
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList || !path)
        return false;
    FileBuf file;
    if (!file.Load(path))
        return false;
    const char* line = nullptr;
    size_t length = 0;
    std::string text;
    while (file.ReadLine(line, length)) {
        text.assign(line, std::min<size_t>(length, 65535));
        char name[261];
        if (ExtractFileNameNoBlanks(text.c_str(), name, sizeof name, false) == 0)
            continue;
        AddTimeStampedFileToGlobalHistoryList(name, true);
        ++added;
    }
    file.FreeBuffer();
    int removed = RemoveDuplicateHistoryEntries();
    if (count)
        *count = added;
    if (duplicates)
        *duplicates = removed;
    return true;
}

bool GetHistorySettings(HistorySettings& out)
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return false;
    out.maxAgeDays = gHistoryList->maxAgeDays;
    out.skipNumeric = gHistoryList->skipNumeric != 0;
    out.disabled = gHistoryList->disabled != 0;
    out.autoSaveMinutes = gHistoryList->autoSaveMinutes;
    out.autoSave = gHistoryList->autoSave != 0;
    return true;
}

bool SetHistorySettings(const HistorySettings& in)
{
    CriticalSectionLock hold(gHistoryLock);
    HistoryList* l = gHistoryList;
    if (!l)
        return false;
    bool differs = l->maxAgeDays != in.maxAgeDays || (l->skipNumeric != 0) != in.skipNumeric ||
                   (l->disabled != 0) != in.disabled || l->autoSaveMinutes != in.autoSaveMinutes ||
                   (l->autoSave != 0) != in.autoSave;
    l->maxAgeDays = in.maxAgeDays;
    l->skipNumeric = in.skipNumeric ? 1 : 0;
    l->disabled = in.disabled ? 1 : 0;
    l->autoSaveMinutes = in.autoSaveMinutes;
    l->autoSave = in.autoSave ? 1 : 0;
    if (differs)
        l->dirty = 1;
    return true;
}

bool GetHistoryItems(std::vector<HistoryItem>& out)
{
    out.clear();
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList)
        return false;
    out.reserve(gHistoryList->count);
    for (const HistoryEntry* e = gHistoryList->head; e; e = e->next)
        out.push_back(HistoryItem{e->name ? e->name : "", e->added});
    return true;
}

int RemoveFromGlobalHistoryList(const char* name)
{
    CriticalSectionLock hold(gHistoryLock);
    if (!gHistoryList || !name)
        return 0;
    int removed = 0;
    for (HistoryEntry* e = gHistoryList->head; e;) {
        if (CompareHistoryNames(e->name, name) == 0) {
            e = RemoveHistoryEntry(gHistoryList, e);
            ++removed;
        } else {
            e = e->next;
        }
    }
    return removed;
}

int GetHistoryCount()
{
    CriticalSectionLock hold(gHistoryLock);
    return gHistoryList ? static_cast<int>(gHistoryList->count) : 0;
}
