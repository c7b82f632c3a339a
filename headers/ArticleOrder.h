#pragma once
// Sorting article records by the result list's orderings and by file (subject key and
// part) over compact keys: each record's sort fields and the first bytes of its folded
// text are copied once into an array that is sorted in place, so a comparison reads two
// neighbouring keys instead of two records and two texts. Plain C++.
//
// The orders are exactly those of std::sort with the qsort-form comparators in
// ArticleInfo.h, records that compare equal included: the keys compare as the
// comparators do on every pair, so std::sort makes the very same moves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CArticleInfo;

// Memory for the keys, kept from one sort to the next: the first touch of fresh memory
// costs more here than the sort itself, and a list is grouped and sorted again and again.
class SortScratch {
public:
    // At least bytes of 8-byte aligned memory (its contents undefined); null when out of
    // memory.
    void* Get(size_t bytes);
    void Release();
    size_t GetBytes() const { return m_bytes; }

private:
    std::unique_ptr<uint64_t[]> m_block;
    size_t m_bytes = 0;
};

// Sorts by a result-list ordering, methods 2 to 17 (GetArticleComparator); any other
// method leaves the records as they are. The keys go into the scratch memory when one is
// given; false (records unsorted) only when memory runs out.
bool SortArticles(std::vector<CArticleInfo*>& articles, int method, SortScratch* scratch = nullptr);

// One record in the order of files: subject key, then part.
struct FileOrderKey {
    uint64_t subjectKey;
    uint32_t part;
    uint32_t index;  // of the record in the list that was sorted
};
// The records' keys, in the scratch memory, in the order std::sort with
// CompareByKeyAndPart gives them; null when memory runs out (or there are no records).
const FileOrderKey* SortByKeyAndPart(const std::vector<CArticleInfo*>& articles, SortScratch& scratch);

// strcmp order of two texts folded as CompareNoCase folds them ("A" to "Z" as "a" to "z",
// bytes unsigned), each given with its length up to its first NUL: below 0, 0, above 0.
// Compares eight bytes at a time.
int CompareFoldedBytes(const unsigned char* a, size_t aLen, const unsigned char* b, size_t bLen);
