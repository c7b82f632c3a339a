#pragma once
// One header cache file, server + "!!" + group + ".txt": the overview headers of a group as
// cache records (headers/XOverItem.h) in ascending article order. Also the temporary file
// of a header download, which collects overview lines and writes them as records.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DataFileStatus.h"
#include "foundation/FastFile.h"
#include "headers/ArticleRange.h"
#include "headers/XOverItem.h"

class CXOverCacheFile : public CFastFile {
public:
    CXOverCacheFile();
    ~CXOverCacheFile() override;
    CXOverCacheFile(const CXOverCacheFile&) = delete;
    CXOverCacheFile& operator=(const CXOverCacheFile&) = delete;

    void SetNames(const std::string& server, const std::string& group);
    std::string GetServer() const { return m_server; }
    std::string GetGroup() const { return m_group; }

    // Takes a copy of an overview line into the pending list.
    bool AddPending(const char* line);
    // A received overview line for the temporary file of a download: pending lines are
    // written as records in batches of kFlushLines, so the parent search of each batch
    // sees its neighbours. False when the line could not be kept or a batch not written.
    enum { kFlushLines = 1280 };
    bool AddLine(const char* line);
    size_t GetPendingCount() const { return m_pendingStarts.size(); }
    // Drops the lines still pending (those a failed write left behind).
    void DiscardPending() { FreePending(); }

    bool GetFirstLast(ArticleNumber& first, ArticleNumber& last);
    bool GetRange(ArticleRange& range);
    bool GetFirstLastOpen(HANDLE file, ArticleNumber& first, ArticleNumber& last);
    bool FindArticle(ArticleNumber number, uint64_t* offset, uint64_t* bestBelow);
    bool FindOffset(ArticleNumber number, uint64_t* offset);
    bool RemoveBefore(ArticleNumber number);
    bool Append(CFastFile& source);
    bool flush_transition();
    bool Merge(CXOverCacheFile& source, ArticleNumber keepFrom, ArticleNumber keepTo,
               bool deleteSource, int maxAgeDays);
    // Adds ranges to this group's entry of the index. Refused (false, nothing recorded)
    // after a merge of this object that did not complete, so the index never claims
    // headers the file does not hold.
    bool UpdateIndexRanges(const ArticleRangeList& ranges);
    bool LoadIndexRanges(ArticleRangeList& ranges);
    static bool DeleteOldCacheFiles(const std::string& folder, int days);

    // The random source of Merge (temporary names and the append-or-rewrite choice);
    // rand() unless a test installs another.
    typedef int (*RandomFn)();
    void SetRandom(RandomFn fn) { m_random = fn ? fn : &rand; }
    // A name for a merge's temporary file in this file's folder, drawn from the random
    // source; the clean-up of old cache files matches it.
    std::string MakeMergeTempName();
    // Whether the last Merge of this object completed (true before any merge).
    bool LastMergeSucceeded() const { return m_mergeOk; }

private:
    // Overview lines waiting to be written: copies side by side in one buffer, which
    // keeps its memory from batch to batch (no allocation per line), and where each starts.
    std::vector<char> m_pendingText;
    std::vector<size_t> m_pendingStarts;
    // The working blocks of flush_transition, kept from batch to batch.
    std::vector<XOverItem> m_flushItems;
    std::vector<const XOverItem*> m_flushParents;
    std::vector<char> m_flushRecords;

    // Offers one line to the rewrite (out: the rewrite's buffered writer).
    bool MergeLine(const char* line, size_t len, void* out);
    // Keeps this group's index entry within what the file now holds; false (entry left
    // alone) when the file exists but cannot be read.
    bool ClipIndexToFile();
    // The ends of the file as GetFirstLast reads them, and whether the file was absent,
    // read, or there but unreadable (held open by someone, a failed read).
    DataFileStatus ReadOwnEnds(ArticleNumber& first, ArticleNumber& last, bool& found);
    bool FileSizeIsZero() const;
    bool OpenSelf(DWORD access, DWORD disposition, HANDLE& h) const;
    void FreePending();

    std::string m_server;
    std::string m_group;
    RandomFn m_random;
    bool m_mergeOk = true;
    // Merge state.
    ArticleNumber m_keepFrom;
    ArticleNumber m_keepTo;
    ArticleNumber m_lastWritten;
    bool m_ageCheck = false;
    uint64_t m_cutoff = 0;
};

// The file's size, 0 when it cannot be read.
uint64_t CacheFileSize(HANDLE file);
// The absolute date of a full record; false for relative records and date offsets.
bool ParseCacheRecordHead(const char* text, char* separator, uint64_t* date);
uint64_t ParseHex64Text(const char*& pos);
