#pragma once
// The record of one article header, filled from a header-cache record, an overview line or
// a bare subject line, and the orderings of the result list. Plain C++ over byte buffers
// except GetDateText (ArticleInfoDate.cpp), which needs the user's date format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "headers/ArticleRange.h"

class StringArena;

// A reference-counted text: copies share the same bytes. Used only on the GUI thread, so
// the counts are plain integers. A text is either a heap block of its own, counted by
// itself, or a block inside a StringArena chunk, which counts for all of its texts: a big
// article list then takes one allocation per megabyte of texts instead of one per field,
// and a copy that outlives the list keeps its chunk alive (a queued article, which may
// stay for many refreshes, moves its texts to the heap instead).
class SharedString {
public:
    SharedString() = default;
    SharedString(const char* text, size_t len) { Assign(text, len); }
    SharedString(const SharedString& other) : m_block(other.m_block) { AddRef(); }
    SharedString(SharedString&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    SharedString& operator=(const SharedString& other);
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString() { Release(); }

    // Copies the text; into the arena's current chunk when an arena is given.
    void Assign(const char* text, size_t len, StringArena* arena = nullptr);
    void Clear() { Release(); }

    const char* c_str() const { return m_block ? m_block->text : ""; }
    size_t size() const { return m_block ? m_block->len : 0; }
    bool Equals(const char* text, size_t len) const;
    // The very same shared text (not merely equal bytes).
    bool SharesWith(const SharedString& other) const { return m_block == other.m_block; }
    // Whether the text sits in an arena chunk, and so keeps that whole chunk alive.
    bool InArena() const { return m_block && m_block->refs < 0; }
    void Prefetch() const
    {
        if (m_block)
            __builtin_prefetch(m_block, 1);
    }
    // An arena text becomes a heap block of its own; a heap text stays as it is.
    void MoveToHeap();

private:
    friend class StringArena;
    // refs above 0: a heap block and its count; below 0: an arena block, and minus the
    // distance back to its chunk's count.
    struct Block {
        int32_t refs;
        uint32_t len;
        char text[1];
    };
    void AddRef();
    void Release();
    Block* m_block = nullptr;
};

// Chunks of texts for SharedString. Each chunk counts the texts in it plus one for the
// arena while the arena may still place texts in it; Clear drops the arena's counts, and a
// chunk goes when its last text does.
class StringArena {
public:
    StringArena() = default;
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;
    ~StringArena() { Clear(); }

    void Clear();
    // Bytes taken from the system for chunks still held by the arena.
    uint64_t GetReservedBytes() const { return m_reserved; }

private:
    friend class SharedString;
    struct Chunk {
        int64_t refs;
        uint64_t size;
    };
    static const size_t kChunkSize = 1 << 20;
    // Room for a block of len text bytes, counted in its chunk; null when out of memory.
    SharedString::Block* NewBlock(size_t len);
    static void ReleaseChunk(Chunk* chunk);

    std::vector<Chunk*> m_chunks;
    Chunk* m_current = nullptr;
    char* m_pos = nullptr;
    char* m_end = nullptr;
    uint64_t m_reserved = 0;
};

class CArticleInfo {
public:
    CArticleInfo();
    CArticleInfo(const CArticleInfo& other) = default;
    CArticleInfo& operator=(const CArticleInfo& other) = default;
    ~CArticleInfo();

    void SetNumber(ArticleNumber n) { number = n; }
    ArticleNumber GetNumber() const { return number; }

    // 4 bytes, 5 lines, 6 position; false for any other index.
    bool GetField(int index, uint32_t* value) const;
    bool SetField(int index, uint32_t value);
    // 1 poster, 2 subject, 3 message-id; "" and false for any other index.
    bool GetTextField(int index, std::string& out) const;

    const char* GetFileName() const { return fileName.c_str(); }
    void SetFileName(const char* name);
    std::string GetMessageId() const;
    void SplitMessageId(const char* id, size_t len, StringArena* arena = nullptr);
    void SplitMessageId(const char* id);
    void InheritFrom(const CArticleInfo& other);
    // Every text out of its arena: for a copy kept long after its list (a queued article).
    void MoveTextsToHeap();
    // Asks the processor for the blocks of the texts, which a release writes to.
    void PrefetchTexts() const
    {
        subject.Prefetch();
        fileName.Prefetch();
        poster.Prefetch();
        msgIdLocal.Prefetch();
        msgIdDomain.Prefetch();
    }

    // Sets the subject (up to its first CR or LF), part and total, and the file name when
    // the subject names one. Returns the subject, null for a null text.
    const char* SetSubject(const char* text);
    const char* SetSubject(const char* text, size_t len);
    bool SetOverviewField(int field, const char* text, const CArticleInfo* previous);
    bool ParseOverviewLine(const char* text, const CArticleInfo* previous);
    // Texts go into the arena when one is given (an article list's), else to the heap.
    bool ParseCacheRecord(const char*& pos, const CArticleInfo* parent, StringArena* arena = nullptr);
    void ComputeSubjectKey();
    bool GetDateText(char* buffer, size_t size) const;
    void GetPartSubject(std::string& out) const;

    // Percent of its file's parts found (see the orderings).
    int PercentFound() const;

    ArticleNumber number;
    SharedString subject;
    SharedString fileName;
    SharedString poster;
    SharedString msgIdLocal;   // up to the "@", without "<"
    SharedString msgIdDomain;  // from the "@" on, without ">"
    int64_t bytes;             // -1 until a header gives it
    int64_t fileSize;          // sum of the distinct parts of its file
    int32_t lines;             // -1 until a header gives it
    int32_t crossposts;
    uint64_t date;             // FILETIME, UTC
    uint64_t subjectKey;
    uint32_t part;
    uint32_t total;
    bool complete;
    bool hasPart1;
    bool firstOfFile;
    int32_t partsFound;
    uint32_t position;         // millionths, for the session client
    uint32_t fileId;
    CArticleInfo* nextPart;
};

// Small readers of the cache and overview texts; each moves the position past what it read.
uint32_t ParseHex32(const char*& pos);
uint64_t ParseHex64(const char*& pos);
uint64_t ParseDecimal64(const char*& pos);
bool ReadTabField(const char*& pos, const char** start, size_t* len);
bool ParseCacheRecordKey(const char*& pos, ArticleNumber* number, ArticleNumber* parent);
bool SkipPartCounter(const char*& pos);
int CompareSubjectsIgnoringCounters(const char* a, const char* b, int* numberA, int* numberB);

// The orderings of the result list: arguments are pointers to record pointers (qsort form).
int CompareByNumberDesc(const void* a, const void* b);
int CompareByNumberAsc(const void* a, const void* b);
int CompareByFileNameAsc(const void* a, const void* b);
int CompareByFileNameDesc(const void* a, const void* b);
int CompareByPercentAsc(const void* a, const void* b);
int CompareByPercentDesc(const void* a, const void* b);
int CompareBySubjectAsc(const void* a, const void* b);
int CompareBySubjectDesc(const void* a, const void* b);
int CompareByPartsAsc(const void* a, const void* b);
int CompareByPartsDesc(const void* a, const void* b);
int CompareBySizeAsc(const void* a, const void* b);
int CompareBySizeDesc(const void* a, const void* b);
int CompareByDateAsc(const void* a, const void* b);
int CompareByDateDesc(const void* a, const void* b);
int CompareByPosterAsc(const void* a, const void* b);
int CompareByPosterDesc(const void* a, const void* b);
int CompareByKeyAndPart(const void* a, const void* b);

typedef int (*ArticleComparator)(const void*, const void*);
// The comparator of a sort method 2 to 17; null for any other.
ArticleComparator GetArticleComparator(int method);
