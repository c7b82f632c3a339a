#include "headers/ArticleOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "headers/ArticleInfo.h"

namespace {

const uint64_t kHigh = 0x8080808080808080ULL;
const uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

// "A" to "Z" become "a" to "z" in all eight bytes at once; every other byte stays.
inline uint64_t FoldEight(uint64_t x)
{
    uint64_t t = x & kLow7;
    uint64_t atLeastA = t + 0x3F3F3F3F3F3F3F3FULL;  // high bit set where t >= 'A'
    uint64_t pastZ = t + 0x2525252525252525ULL;     // high bit set where t > 'Z'
    uint64_t upper = atLeastA & ~pastZ & ~x & kHigh;
    return x | (upper >> 2);
}

inline uint64_t LoadEight(const unsigned char* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Byte 0 most significant, so that integers compare as the bytes do one by one.
inline uint64_t ByteOrder(uint64_t v)
{
    return __builtin_bswap64(v);
}

template <typename T>
inline int Cmp(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// A text up to its first NUL, as CompareNoCase reads it.
inline uint32_t TextLength(const SharedString& s)
{
    const char* nul = static_cast<const char*>(memchr(s.c_str(), 0, s.size()));
    return static_cast<uint32_t>(nul ? static_cast<size_t>(nul - s.c_str()) : s.size());
}

struct SortKey {
    uint64_t num;         // the first field, made to compare ascending as an unsigned value
    uint64_t head[2];     // the text's first 16 folded bytes, zeros past its end
    const unsigned char* text;
    uint32_t len;
    uint32_t reply;       // a subject that began with "re:"
    uint64_t totalPart;   // total, then part
    CArticleInfo* article;
};

void SetText(SortKey& k, const unsigned char* text, uint32_t len)
{
    unsigned char first[16] = {};
    memcpy(first, text, len < 16 ? len : 16);
    k.head[0] = ByteOrder(FoldEight(LoadEight(first)));
    k.head[1] = ByteOrder(FoldEight(LoadEight(first + 8)));
    k.text = text;
    k.len = len;
}

inline int CompareText(const SortKey& x, const SortKey& y)
{
    if (x.head[0] != y.head[0])
        return x.head[0] < y.head[0] ? -1 : 1;
    if (x.head[1] != y.head[1])
        return x.head[1] < y.head[1] ? -1 : 1;
    // Equal first 16 bytes: a text that ends within them ends the comparison, and the
    // parts of one file mostly share one copy of its name.
    if (x.len <= 16 || y.len <= 16 || (x.text == y.text && x.len == y.len))
        return Cmp(x.len, y.len);
    return CompareFoldedBytes(x.text + 16, x.len - 16, y.text + 16, y.len - 16);
}

// The comparator of a method as the keys answer it: an optional first number, an optional
// text (descending for some methods), the "re:" mark of subjects, then total and part.
template <bool kNum, bool kText, bool kDescText, bool kSubject>
struct KeyLess {
    bool operator()(const SortKey& x, const SortKey& y) const
    {
        if (kNum && x.num != y.num)
            return x.num < y.num;
        if (kText) {
            int c = CompareText(x, y);
            if (c != 0)
                return kDescText ? c > 0 : c < 0;
        }
        if (kSubject && x.reply != y.reply)
            return y.reply != 0;
        return x.totalPart < y.totalPart;
    }
};

enum TextField { kNoText, kFileName, kSubjectText, kPoster };

template <bool kNum, bool kText, bool kDescText, bool kSubject>
void SortKeys(SortKey* keys, size_t n)
{
    std::sort(keys, keys + n, KeyLess<kNum, kText, kDescText, kSubject>());
}

inline uint64_t Signed(int64_t v)
{
    return static_cast<uint64_t>(v) ^ (uint64_t(1) << 63);
}

} // namespace

int CompareFoldedBytes(const unsigned char* a, size_t aLen, const unsigned char* b, size_t bLen)
{
    size_t n = aLen < bLen ? aLen : bLen;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x = LoadEight(a + i), y = LoadEight(b + i);
        if (x == y)
            continue;
        x = FoldEight(x);
        y = FoldEight(y);
        if (x == y)
            continue;
        return ByteOrder(x) < ByteOrder(y) ? -1 : 1;
    }
    for (; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Cmp(aLen, bLen);
}

void* SortScratch::Get(size_t bytes)
{
    if (bytes <= m_bytes)
        return m_block.get();
    Release();
    size_t words = (bytes + 7) / 8;
    m_block.reset(new (std::nothrow) uint64_t[words ? words : 1]);
    if (!m_block)
        return nullptr;
    m_bytes = words * 8;
    return m_block.get();
}

void SortScratch::Release()
{
    m_block.reset();
    m_bytes = 0;
}

bool SortArticles(std::vector<CArticleInfo*>& articles, int method, SortScratch* scratch)
{
    if (method < 2 || method > 17)
        return true;
    const size_t n = articles.size();
    if (n < 2)
        return true;
    // Which fields the method compares (see the comparators in ArticleInfo.cpp).
    const bool desc = (method & 1) != 0 ? method != 3 : method == 2;
    TextField field = kFileName;
    bool hasNum = true;
    switch (method) {
    case 4: case 5: hasNum = false; break;
    case 8: case 9: hasNum = false; field = kSubjectText; break;
    case 12: case 13: case 14: case 15: field = kNoText; break;
    case 16: case 17: hasNum = false; field = kPoster; break;
    default: break;
    }
    SortScratch own;
    SortScratch& memory = scratch ? *scratch : own;
    SortKey* keys = static_cast<SortKey*>(memory.Get(n * sizeof(SortKey)));
    if (keys == nullptr)
        return false;
    // The records and their texts lie anywhere in the list: ask for them ahead of use,
    // the record first and its text once the record is there.
    auto textOf = [field](const CArticleInfo* a) {
        return field == kSubjectText ? a->subject.c_str() : field == kPoster ? a->poster.c_str() : a->fileName.c_str();
    };
    const size_t kRecordAhead = 16, kTextAhead = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i + kRecordAhead < n)
            __builtin_prefetch(articles[i + kRecordAhead]);
        if (field != kNoText && i + kTextAhead < n)
            __builtin_prefetch(textOf(articles[i + kTextAhead]));
        CArticleInfo* a = articles[i];
        SortKey& k = keys[i];
        k.article = a;
        k.totalPart = (static_cast<uint64_t>(a->total) << 32) | a->part;
        k.reply = 0;
        uint64_t num = 0;
        switch (method) {
        case 2: case 3: num = a->number.Value(); break;
        case 6: case 7: num = Signed(a->PercentFound()); break;
        case 10: case 11: num = a->total; break;
        case 12: case 13: num = Signed(a->fileSize); break;
        case 14: case 15: num = a->date; break;
        default: break;
        }
        // A descending first field compares ascending on its complement.
        k.num = hasNum && desc ? ~num : num;
        switch (field) {
        case kNoText:
            k.text = nullptr;
            k.len = 0;
            k.head[0] = k.head[1] = 0;
            break;
        case kFileName:
            SetText(k, reinterpret_cast<const unsigned char*>(a->fileName.c_str()), TextLength(a->fileName));
            break;
        case kPoster:
            SetText(k, reinterpret_cast<const unsigned char*>(a->poster.c_str()), TextLength(a->poster));
            break;
        case kSubjectText: {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(a->subject.c_str());
            uint32_t len = TextLength(a->subject);
            uint32_t skip = 0;
            // A leading "re:" (any case) and one blank after it are passed over.
            if (len >= 3 && (s[0] | 0x20) == 'r' && (s[1] | 0x20) == 'e' && s[2] == ':') {
                k.reply = 1;
                skip = 3;
                if (len > 3 && s[3] == ' ')
                    skip = 4;
            }
            SetText(k, s + skip, len - skip);
            break;
        }
        }
    }
    SortKey* p = keys;
    switch (method) {
    case 2: case 3: case 6: case 7: case 10: case 11: SortKeys<true, true, false, false>(p, n); break;
    case 4: case 16: SortKeys<false, true, false, false>(p, n); break;
    case 5: case 17: SortKeys<false, true, true, false>(p, n); break;
    case 8: SortKeys<false, true, false, true>(p, n); break;
    case 9: SortKeys<false, true, true, true>(p, n); break;
    default: SortKeys<true, false, false, false>(p, n); break;
    }
    for (size_t i = 0; i < n; ++i)
        articles[i] = keys[i].article;
    return true;
}

const FileOrderKey* SortByKeyAndPart(const std::vector<CArticleInfo*>& articles, SortScratch& scratch)
{
    const size_t n = articles.size();
    if (n == 0)
        return nullptr;
    FileOrderKey* out = static_cast<FileOrderKey*>(scratch.Get(n * sizeof(FileOrderKey)));
    if (out == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        const CArticleInfo* a = articles[i];
        out[i] = FileOrderKey{a->subjectKey, a->part, static_cast<uint32_t>(i)};
    }
    std::sort(out, out + n, [](const FileOrderKey& x, const FileOrderKey& y) {
        if (x.subjectKey != y.subjectKey)
            return x.subjectKey < y.subjectKey;
        return x.part < y.part;
    });
    return out;
}
