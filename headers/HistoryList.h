#pragma once
// The downloaded-file history: the names the program has produced or been told about,
// each with the time it was added, and the history's own settings; saved to
// "pellwk.hst". The decoders (worker thread) and the GUI share the one global list, so
// every global operation holds gHistoryLock for its whole run and hands out copies,
// never pointers into the list.
//
// Lookups ignore ASCII case and go through a hash index of the entries (keyed by the name
// with "A"-"Z" folded) that adds and removals keep up to date, so a lookup after each add
// costs a hash and a probe rather than a full sort.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/DataFileStatus.h"

struct HistoryEntry {
    char* name;
    HistoryEntry* next;
    HistoryEntry* previous;
    uint64_t added;   // FILETIME ticks, UTC
};

// The lookup index of a list (defined with the list code).
struct HistoryIndex;

struct HistoryList {
    HistoryEntry* head;
    HistoryEntry* tail;
    int dirty;
    int sorted;                 // the linked order is the name order
    uint32_t maxAgeDays;        // default 15
    int skipNumeric;            // default off
    uint32_t count;
    int disabled;               // default off (recording on)
    uint32_t autoSaveMinutes;   // default 15
    int autoSave;               // default off
    uint64_t lastSave;          // FILETIME ticks
    // Every entry by its name ignoring case; valid only when indexValid.
    HistoryIndex* index;
    int indexValid;
    // The history file exists but could not be read when this list was made: the list is
    // never saved, so the user's file survives a lock held by another program.
    int fileUnreadable;
};

// The longest name the history stores; the reader accepts exactly the same.
const size_t kMaxHistoryName = 256;
const uint32_t kHistoryMagic = 0x2ACF853D;
const uint32_t kHistoryVersion = 4;

extern HistoryList* gHistoryList;
// gHistoryLock and gHistoryFilePath live with the program-wide globals (foundation/Globals.h).

// Name order: "A"-"Z" folded to "a"-"z", other bytes unsigned; null counts as "".
int CompareHistoryNames(const char* a, const char* b);

// ---- list primitives ----
// Each takes gHistoryLock itself (it is re-entrant), so a caller that walks the global
// list or reads its fields needs to hold it only across its own steps.
HistoryList* CreateHistoryList();
void FreeHistoryList(HistoryList* list);
HistoryEntry* CreateHistoryEntry();
void FreeHistoryEntry(HistoryEntry* entry);
int AppendHistoryEntry(HistoryList* list, HistoryEntry* entry);
HistoryEntry* RemoveHistoryEntry(HistoryList* list, HistoryEntry* entry);
void SortHistoryList(HistoryList* list);
uint32_t CreateHistoryIndex(HistoryList* list);
HistoryEntry* FindHistoryEntry(HistoryList* list, const char* name);
// Expiry at a given moment (ExpireHistory uses now).
void ExpireHistoryList(HistoryList* list, uint64_t now);
// None unless status is Read or Damaged (a damaged file was moved aside; the entries before
// the damage are in the list).
HistoryList* LoadHistoryList(const char* path, bool sort, DataFileStatus* status = nullptr);
// 1 when written; 0 when the file could not be written completely (the old file stays).
int SaveHistoryList(HistoryList* list, const char* path);
HistoryEntry* ReadHistoryEntry(FILE* stream);
int WriteHistoryEntry(FILE* stream, const HistoryEntry* entry);

// ---- the global history (each holds gHistoryLock) ----
std::string GetHistoryPath();
// The file InitHistoryList loads and the saves write.
void SetHistoryFilePath(const std::string& path);
// Loads the history file into gHistoryList; any status but Read or Damaged leaves an empty
// list, which after Unreadable is never saved over the file.
DataFileStatus InitHistoryList();
int AddTimeStampedFileToGlobalHistoryList(const char* name, bool force);
// Found or not; no pointer into the list leaves the lock.
bool FindInGlobalHistoryList(const char* name);
bool EnableHistory(bool enable);
bool IsHistoryEnabled();
bool AutoSaveHistory();
bool AutoSaveHistoryAt(uint64_t now);
void ExpireHistory();
void ClearHistoryEntries();
int RemoveDuplicateHistoryEntries();
// True when nothing needed writing or the file was written; dirty stays set otherwise.
bool SaveHistory();
bool ClearHistory();
void CloseHistory();
bool ImportHistoryFromFolder(const char* folder, const char* mask, int* count, int* duplicates, bool subfolders);
bool ImportHistoryFromTextFile(const char* path, int* count, int* duplicates);

// For the history dialog: the settings and a copy of the entries, taken and changed under
// the lock.
struct HistorySettings {
    uint32_t maxAgeDays = 15;
    bool skipNumeric = false;
    bool disabled = false;
    uint32_t autoSaveMinutes = 15;
    bool autoSave = false;
};
struct HistoryItem {
    std::string name;
    uint64_t added = 0;
};
bool GetHistorySettings(HistorySettings& out);
// Marks the list dirty when anything differs.
bool SetHistorySettings(const HistorySettings& in);
bool GetHistoryItems(std::vector<HistoryItem>& out);
// Removes the entries of that name (ignoring case); returns how many.
int RemoveFromGlobalHistoryList(const char* name);
int GetHistoryCount();
