#pragma once
// The pieces of queueing from a session that do not need a window: finding every part of
// the file a result belongs to, the strict article-number reading of Manual Download, and
// the hold a bulk add puts on the queue's list view.
#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "headers/ArticleRange.h"

class CArticleInfo;
class CArticleInfoList;
class CDownloadQueue;

// The whole article list grouped by file id, each group in article-list order. Built once
// per command, so a command that queues every part of many results stays linear.
class FilePartsIndex {
public:
    void Build(const CArticleInfoList& list);
    bool IsBuilt() const { return m_built; }
    // Null when no article has that id.
    const std::vector<CArticleInfo*>* Find(uint32_t fileId) const;

private:
    std::unordered_map<uint32_t, std::vector<CArticleInfo*>> m_byFile;
    bool m_built = false;
};

// Every part of result's file, in the order they are handed to the downloader. With
// sortParts a result that starts its file gives its chain of next parts; otherwise the
// articles with its file id, sorted by part number when sortParts is set.
std::vector<CArticleInfo*> PartsOfFile(const CArticleInfoList& list, const FilePartsIndex& index,
                                       const CArticleInfo* result, bool sortParts);
// The same by walking the whole article list (the reference the index is checked against).
std::vector<CArticleInfo*> PartsOfFileByScan(const CArticleInfoList& list, const CArticleInfo* result,
                                             bool sortParts);

// The article number typed into Manual Download: decimal digits only (empty gives 0). A
// sign, any other character, or a number that reaches the no-number marker is refused.
bool ParseManualArticleNumber(const char* text, ArticleNumber* out);

// Keeps the queue's list view out of a bulk add: the list is detached (so adding tells it
// nothing per item), optionally hidden, and on Release told its count once; the rows that
// were selected stay selected on the same items, wherever the add moved them.
class QueueListHold {
public:
    QueueListHold(CDownloadQueue* queue, bool hide);
    ~QueueListHold() { Release(); }
    QueueListHold(const QueueListHold&) = delete;
    QueueListHold& operator=(const QueueListHold&) = delete;
    void Release();
    // How often the list was told its item count by the holds (benchmarks read it).
    static long CountUpdates();

private:
    CDownloadQueue* m_queue;
    HWND m_list;
    bool m_hidden;
    std::vector<uint32_t> m_selectedIds;
    uint32_t m_focusedId = 0;
};
