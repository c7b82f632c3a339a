/*
 * Holds the header data of Usenet articles: reference-counted texts with an optional arena behind
 * them, parsers that fill an article from an overview line or a cache record, and the orderings
 * used to sort articles. A parser cuts tab-separated fields out of the line, stores the texts
 * through SharedString::Assign and takes part, total and file name from the subject. Where the
 * previous or parent article already holds an equal poster, subject or id domain, its block is
 * shared instead of copied. Texts placed in an arena keep their whole chunk alive, so they are
 * either released or moved to the heap before that memory can go. Comparators work on arrays of
 * article pointers and are picked by number.
 */
#include "headers/ArticleInfo.h"

#include <cstdlib>
#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/CRC.h"
#include "headers/SubjectParser.h"
#include "headers/XOverItem.h"

// ---------------------------------------------------------------------------------------
// SharedString

SharedString& SharedString::operator=(const SharedString& other)
{
    // Two strings on the same block need no work, which also covers self-assignment: releasing
    // first could free the very block about to be taken.
    if (m_block != other.m_block) {
        Release();
        m_block = other.m_block;
        AddRef();
    }
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept
{
    // The count moves along with the pointer, so neither AddRef nor a second Release is due; other
    // is left unset.
    if (this != &other) {
        Release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

void SharedString::AddRef()
{
    if (m_block == nullptr)
        return;
    // The sign of refs tells the two kinds of block apart. A positive value is the block's own
    // count on the heap; a negative one is the distance back to the head of its chunk, where the
    // count for all texts of that chunk is kept.
    if (m_block->refs > 0)
        ++m_block->refs;
    else
        ++reinterpret_cast<StringArena::Chunk*>(reinterpret_cast<char*>(m_block) + m_block->refs)->refs;
}

void SharedString::Release()
{
    // The member is cleared before the count drops, so this string is already unset when the block
    // or chunk is freed.
    Block* b = m_block;
    m_block = nullptr;
    if (b == nullptr)
        return;
    if (b->refs > 0) {
        if (--b->refs == 0)
            free(b);
        return;
    }
    // An arena block is not freed by itself; its space returns only when the last reference to the
    // whole chunk goes.
    StringArena::ReleaseChunk(reinterpret_cast<StringArena::Chunk*>(reinterpret_cast<char*>(b) + b->refs));
}

// Replaces the text with a terminated copy, from the arena when one is given and from the heap
// otherwise. The old block is released first, so text must not point into this string's own block.
// A null text gives an empty string.
void SharedString::Assign(const char* text, size_t len, StringArena* arena)
{
    Release();
    if (text == nullptr)
        len = 0;
    Block* b = arena ? arena->NewBlock(len) : static_cast<Block*>(malloc(offsetof(Block, text) + len + 1));
    if (b == nullptr)
        return;  // an unset string reads as ""
    // Only a heap block starts with a count of 1. NewBlock has already stored the negative chunk
    // distance in refs, and overwriting it would make Release pass a pointer into the middle of a
    // chunk to free.
    if (!arena)
        b->refs = 1;
    b->len = static_cast<uint32_t>(len);
    if (len)
        memcpy(b->text, text, len);
    b->text[len] = '\0';
    m_block = b;
}

void SharedString::MoveToHeap()
{
    if (!InArena())
        return;
    // The heap copy is complete before the assignment releases the arena block it was read from.
    SharedString heap(c_str(), size());
    *this = std::move(heap);
}

// ---------------------------------------------------------------------------------------
// StringArena

SharedString::Block* StringArena::NewBlock(size_t len)
{
    // Blocks start on 4 bytes, as their counts need.
    size_t need = (offsetof(SharedString::Block, text) + len + 1 + 3) & ~static_cast<size_t>(3);
    // Since larger texts go elsewhere, a shared chunk is only given up when less than a quarter of
    // kChunkSize is left in it, which bounds the unused tail.
    if (need > kChunkSize / 4) {
        // A long text gets a chunk of its own, which the arena places nothing else in.
        size_t size = sizeof(Chunk) + need;
        // The limit keeps the length within the 32-bit len field. Returning null makes Assign
        // leave the string unset.
        if (size > 0x7FFFFFF0u)
            return nullptr;
        Chunk* chunk = static_cast<Chunk*>(malloc(size));
        if (chunk == nullptr)
            return nullptr;
        chunk->refs = 2;  // the arena's and the text's
        chunk->size = size;
        m_reserved += size;
        m_chunks.push_back(chunk);
        // m_current, m_pos and m_end stay as they are, so the following short texts go on filling
        // the shared chunk.
        auto* b = reinterpret_cast<SharedString::Block*>(chunk + 1);
        b->refs = -static_cast<int32_t>(sizeof(Chunk));
        return b;
    }
    // Starts a new shared chunk when there is none or the rest is too short. The previous one
    // stays in m_chunks and lives on through the arena's reference and its texts.
    if (m_current == nullptr || static_cast<size_t>(m_end - m_pos) < need) {
        size_t size = sizeof(Chunk) + kChunkSize;
        Chunk* chunk = static_cast<Chunk*>(malloc(size));
        if (chunk == nullptr)
            return nullptr;
        chunk->refs = 1;  // the arena's
        chunk->size = size;
        m_reserved += size;
        m_chunks.push_back(chunk);
        m_current = chunk;
        m_pos = reinterpret_cast<char*>(chunk + 1);
        m_end = reinterpret_cast<char*>(chunk) + size;
    }
    auto* b = reinterpret_cast<SharedString::Block*>(m_pos);
    // The distance is at least sizeof(Chunk), because blocks begin behind the chunk head. So refs
    // is never 0 here and always reads as an arena block.
    b->refs = -static_cast<int32_t>(m_pos - reinterpret_cast<char*>(m_current));
    // This is the new text's own reference; the Release of the string that takes the block gives
    // it back.
    ++m_current->refs;
    m_pos += need;
    return b;
}

void StringArena::ReleaseChunk(Chunk* chunk)
{
    if (--chunk->refs == 0)
        free(chunk);
}

// Gives up the arena's reference on each chunk. A chunk still used by some string outlives this
// call and is freed by that string's Release, though m_reserved no longer counts it.
void StringArena::Clear()
{
    for (Chunk* chunk : m_chunks)
        ReleaseChunk(chunk);
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_current = nullptr;
    m_pos = m_end = nullptr;
    m_reserved = 0;
}

bool SharedString::Equals(const char* text, size_t len) const
{
    // Sizes are compared first, so memcmp reads no further than both texts reach, and an empty
    // text may come with a null pointer.
    return size() == len && (len == 0 || memcmp(c_str(), text, len) == 0);
}

// ---------------------------------------------------------------------------------------
// Small readers

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// End of a text field of a cache line: TAB, CR, LF or the end.
inline const char* FieldEnd(const char* p)
{
    while (*p && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

} // namespace

uint32_t ParseHex32(const char*& pos)
{
    // Consumes the whole run of hex digits but keeps the low 32 bits, so "1FFFFFFFF" gives
    // FFFFFFFF and pos stands behind all nine digits.
    return static_cast<uint32_t>(ParseHex64(pos));
}

// Reads hex digits of either case and stops at the first other character. Without any digit the
// result is 0 and pos does not move; beyond 16 digits the leading ones are shifted out.
uint64_t ParseHex64(const char*& pos)
{
    uint64_t v = 0;
    int d;
    while ((d = HexValue(*pos)) >= 0) {
        v = (v << 4) | static_cast<uint64_t>(d);
        ++pos;
    }
    return v;
}

uint64_t ParseDecimal64(const char*& pos)
{
    uint64_t v = 0;
    while (IsDigit(*pos)) {
        v = v * 10 + static_cast<uint64_t>(*pos - '0');
        ++pos;
    }
    return v;
}

bool ReadTabField(const char*& pos, const char** start, size_t* len)
{
    *start = pos;
    *len = 0;
    // An empty field gives false with a zero length, but start is still valid. The closing tab is
    // left for the caller to pass, and unlike FieldEnd this does not stop at CR or LF.
    if (*pos == '\t' || *pos == '\0')
        return false;
    const char* p = pos;
    while (*p && *p != '\t')
        ++p;
    *len = static_cast<size_t>(p - pos);
    pos = p;
    return true;
}

// Reads just the head of a cache record, so that a caller can find the parent before
// ParseCacheRecord needs it. The article number is decimal and the parent number hex: "120-1f"
// gives 120 and 31, while "120+" gives 120 and parent 0. On failure pos may already have moved
// past the digits.
bool ParseCacheRecordKey(const char*& pos, ArticleNumber* number, ArticleNumber* parent)
{
    if (!IsDigit(*pos))
        return false;
    *number = ArticleNumber(ParseDecimal64(pos));
    if (*pos == '-') {
        ++pos;
        *parent = ArticleNumber(ParseHex64(pos));
        return true;
    }
    if (*pos == '+' || *pos == '\t' || *pos == ' ') {
        ++pos;
        *parent = ArticleNumber(0);
        return true;
    }
    return false;
}

// Passes an opening bracket, the part number and the slash, but leaves the total: "(03/20)" moves
// pos to "20)". Anything that does not match leaves pos untouched.
bool SkipPartCounter(const char*& pos)
{
    const char* p = pos;
    if (*p != '(' && *p != '[')
        return false;
    ++p;
    if (!IsDigit(*p))
        return false;
    while (IsDigit(*p))
        ++p;
    if (*p != '/' || !IsDigit(p[1]))
        return false;
    pos = p + 1;
    return true;
}

int CompareSubjectsIgnoringCounters(const char* a, const char* b, int* numberA, int* numberB)
{
    if (a == nullptr || b == nullptr)
        return -1;
    bool dotSeen = false;
    for (;;) {
        if (*a == '.')
            dotSeen = true;
        if (*a == '(') {
            if (numberA)
                *numberA = atoi(a + 1);
            while (SkipPartCounter(a)) {
            }
        }
        if (*b == '(') {
            if (numberB)
                *numberB = atoi(b + 1);
            while (SkipPartCounter(b)) {
            }
        }
        // Square-bracket counters are skipped only once a dot has been passed in the first
        // subject. One standing earlier, as in "[01/12] x.rar", is compared in full and keeps
        // those subjects apart.
        if (dotSeen) {
            if (*a == '[')
                while (SkipPartCounter(a)) {
                }
            if (*b == '[')
                while (SkipPartCounter(b)) {
                }
        }
        // Bytes are compared as signed values, so those from 0x80 up sort before ASCII.
        signed char ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        ++a;
        ++b;
    }
}

// ---------------------------------------------------------------------------------------
// CArticleInfo

CArticleInfo::CArticleInfo()
    : number(0), bytes(-1), fileSize(0), lines(-1), crossposts(0), date(0), subjectKey(0),
      part(1), total(1), complete(false), hasPart1(false), firstOfFile(false), partsFound(0),
      position(0), fileId(0), nextPart(nullptr)
{
}

CArticleInfo::~CArticleInfo() = default;

// Reads a numeric field through a 32-bit value. Unknown bytes (-1) and sizes too large for 32 bits
// both come out as 0xFFFFFFFF, so a size of 5000000000 passed on to SetField turns into -1.
// Another index gives false and leaves value alone.
bool CArticleInfo::GetField(int index, uint32_t* value) const
{
    switch (index) {
    case 4:
        *value = bytes > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
        return true;
    case 5:
        *value = static_cast<uint32_t>(lines);
        return true;
    case 6:
        *value = position;
        return true;
    default:
        return false;
    }
}

bool CArticleInfo::SetField(int index, uint32_t value)
{
    switch (index) {
    case 4:
        // All ones is the 32-bit face of "not known yet".
        bytes = value == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(value);
        return true;
    case 5:
        lines = static_cast<int32_t>(value);
        return true;
    case 6:
        position = value;
        return true;
    default:
        return false;
    }
}

bool CArticleInfo::GetTextField(int index, std::string& out) const
{
    switch (index) {
    case 1:
        out.assign(poster.c_str(), poster.size());
        return true;
    case 2:
        out.assign(subject.c_str(), subject.size());
        return true;
    case 3:
        out = GetMessageId();
        return true;
    default:
        out.clear();
        return false;
    }
}

void CArticleInfo::SetFileName(const char* name)
{
    if (name == nullptr)
        name = "";
    fileName.Assign(name, strlen(name));
}

// The domain half keeps its "@", so joining the halves needs no separator.
std::string CArticleInfo::GetMessageId() const
{
    std::string id;
    id.reserve(msgIdLocal.size() + msgIdDomain.size());
    id.append(msgIdLocal.c_str(), msgIdLocal.size());
    id.append(msgIdDomain.c_str(), msgIdDomain.size());
    return id;
}

// Splits at the last "@": "a@b@host" becomes "a@b" and "@host". Without one the whole id is the
// local half and the domain is empty. Keeping the domain apart lets articles share it.
void CArticleInfo::SplitMessageId(const char* id, size_t len, StringArena* arena)
{
    size_t at = len;
    for (size_t i = len; i > 0; --i) {
        if (id[i - 1] == '@') {
            at = i - 1;
            break;
        }
    }
    msgIdLocal.Assign(id, at, arena);
    msgIdDomain.Assign(id + at, len - at, arena);
}

// A single text left behind would hold its whole chunk in memory, so all five are moved. Each gets
// a copy of its own, which ends the sharing with other articles for texts that were in an arena.
void CArticleInfo::MoveTextsToHeap()
{
    subject.MoveToHeap();
    fileName.MoveToHeap();
    poster.MoveToHeap();
    msgIdLocal.MoveToHeap();
    msgIdDomain.MoveToHeap();
}

void CArticleInfo::SplitMessageId(const char* id)
{
    SplitMessageId(id ? id : "", id ? strlen(id) : 0);
}

// Takes over what the parts of one file have in common, sharing the text blocks. Number, part,
// date, sizes and the local half of the message-id belong to the single article and are left
// alone.
void CArticleInfo::InheritFrom(const CArticleInfo& other)
{
    subject = other.subject;
    poster = other.poster;
    fileName = other.fileName;
    total = other.total;
    subjectKey = other.subjectKey;
    msgIdDomain = other.msgIdDomain;
}

const char* CArticleInfo::SetSubject(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t len = 0;
    // The subject ends at the line break, so a pointer into a longer buffer may be passed.
    while (text[len] && text[len] != '\r' && text[len] != '\n')
        ++len;
    return SetSubject(text, len);
}

const char* CArticleInfo::SetSubject(const char* text, size_t len)
{
    if (text == nullptr)
        return nullptr;
    // The searches below run on the stored copy because it is terminated, while text may be a
    // slice of a longer line.
    subject.Assign(text, len);
    uint32_t p = 1, t = 1;
    // A subject without a counter stands for part 1 of 1. An earlier file name stays when the new
    // subject yields none, and subjectKey is not updated here; ComputeSubjectKey does that.
    if (!FindPartCounter(subject.c_str(), &p, &t)) {
        p = 1;
        t = 1;
    }
    part = p;
    total = t;
    char name[128];
    if (ExtractFileNameWithBlanks(subject.c_str(), name, sizeof(name), false) > 0)
        fileName.Assign(name, strlen(name));
    return subject.c_str();
}

namespace {

// Poster from a field, shared with the previous record's when the bytes are equal.
void SetPosterShared(CArticleInfo& a, const char* text, size_t len, const CArticleInfo* prev)
{
    if (prev && prev->poster.Equals(text, len))
        a.poster = prev->poster;
    else
        a.poster.Assign(text, len);
}

// Stores the id without its angle brackets, split at the first "@": "<p1@host>" becomes "p1" and
// "@host". Without "<" nothing changes. If "@" or ">" is missing the result is false, but the
// local half has already been replaced.
bool SetMessageIdField(CArticleInfo& a, const char* text, size_t len, const CArticleInfo* prev)
{
    const char* end = text + len;
    const char* lt = static_cast<const char*>(memchr(text, '<', len));
    if (lt == nullptr)
        return false;
    const char* local = lt + 1;
    const char* at = static_cast<const char*>(memchr(local, '@', static_cast<size_t>(end - local)));
    a.msgIdLocal.Assign(local, static_cast<size_t>((at ? at : end) - local));
    if (at == nullptr)
        return false;
    const char* gt = static_cast<const char*>(memchr(at, '>', static_cast<size_t>(end - at)));
    if (gt == nullptr)
        return false;
    size_t domainLen = static_cast<size_t>(gt - at);
    if (prev && prev->msgIdDomain.Equals(at, domainLen))
        a.msgIdDomain = prev->msgIdDomain;
    else
        a.msgIdDomain.Assign(at, domainLen);
    return true;
}

// Stops at the first non-digit and gives 0 when there is no leading digit, so an empty text reads
// as zero and not as unknown.
int64_t LeadingDecimal(const char* text, size_t len)
{
    int64_t v = 0;
    for (size_t i = 0; i < len && IsDigit(text[i]); ++i)
        v = v * 10 + (text[i] - '0');
    return v;
}

} // namespace

// Field numbers match GetTextField and GetField for 1 to 5, and 7 takes a complete overview line.
// An absent previous article only means that nothing is shared.
bool CArticleInfo::SetOverviewField(int field, const char* text, const CArticleInfo* previous)
{
    if (text == nullptr)
        text = "";
    switch (field) {
    case 1:
        SetPosterShared(*this, text, strlen(text), previous);
        return true;
    case 2:
        SetSubject(text);
        return true;
    case 3:
        return SetMessageIdField(*this, text, strlen(text), previous);
    case 4:
        bytes = LeadingDecimal(text, strlen(text));
        return true;
    case 5:
        lines = static_cast<int32_t>(LeadingDecimal(text, strlen(text)));
        return true;
    case 7:
        return ParseOverviewLine(text, previous);
    default:
        return false;
    }
}

bool CArticleInfo::ParseOverviewLine(const char* text, const CArticleInfo* previous)
{
    const char* pos = text ? text : "";
    const char* f;
    size_t n;
    // Each call moves on by one field, empty ones included, so the calls below must keep the
    // column order. At the end of the text it keeps returning false, and a short line leaves the
    // later members as they were.
    auto next = [&]() {
        bool got = ReadTabField(pos, &f, &n);
        if (*pos == '\t')
            ++pos;
        return got;
    };
    // 1 subject
    next();
    SetSubject(f, n);
    // 2 poster
    next();
    SetPosterShared(*this, f, n, previous);
    // 3 date
    if (next()) {
        uint64_t ft = 0;
        // A date that cannot be read leaves the earlier value in place.
        if (ReadXoverDate(f, n, ft))
            date = ft;
    }
    // 4 message-id
    if (next())
        SetMessageIdField(*this, f, n, previous);
    // 5 references
    next();
    // 6 bytes, 7 lines
    if (next())
        bytes = LeadingDecimal(f, n);
    if (next())
        lines = static_cast<int32_t>(LeadingDecimal(f, n));
    // 8 Xref
    if (next() && n >= 5 && AsciiLower(static_cast<unsigned char>(f[0])) == 'x' &&
        AsciiLower(static_cast<unsigned char>(f[1])) == 'r' && AsciiLower(static_cast<unsigned char>(f[2])) == 'e' &&
        AsciiLower(static_cast<unsigned char>(f[3])) == 'f' && f[4] == ':') {
        // Each group entry has one colon before its article number, so "Xref: host a.b:12 c.d:34"
        // counts 2. Counting starts behind the colon of the "Xref:" label itself.
        int32_t colons = 0;
        for (size_t i = 5; i < n; ++i)
            if (f[i] == ':')
                ++colons;
        crossposts = colons;
    }
    return true;
}

// Reads number, "+" or "-" with the parent number, then part, date, lines, bytes and crossposts in
// hex, followed optionally by message-id, subject and poster. Work is done on a copy of pos, which
// moves only on success; the article itself may be partly filled after a failure.
bool CArticleInfo::ParseCacheRecord(const char*& pos, const CArticleInfo* parent, StringArena* arena)
{
    const char* p = pos;
    if (!IsDigit(*p))
        return false;
    // The parent's texts are the starting values; a record that ends early keeps them, and later
    // fields replace them.
    if (parent) {
        subject = parent->subject;
        poster = parent->poster;
        fileName = parent->fileName;
        total = parent->total;
        subjectKey = parent->subjectKey;
    }
    number = ArticleNumber(ParseDecimal64(p));
    if (*p == '-') {
        // A relative record takes its texts, date and message-id from its parent: without
        // one it would come out as an empty article dated 1980.
        if (!parent)
            return false;
        ++p;
        // The parent number is only passed over: the caller must already have looked it up and
        // handed in the matching article.
        ParseHex64(p);
        if (*p == '\t')
            ++p;
    } else if (*p == '+') {
        ++p;
    } else {
        return false;
    }
    part = ParseHex32(p);
    if (*p == '\t')
        ++p;
    uint64_t dateField = ParseHex64(p);
    // With a parent, a small value is a number of seconds after the parent's date; from the limit
    // up, or without a parent, it is an absolute time in cache seconds.
    if (parent && dateField < kCacheRelativeDateLimit)
        date = parent->date + dateField * kCacheTicksPerSecond;
    else
        date = FileTimeFromCacheSeconds(dateField);
    if (*p == '\t')
        ++p;
    // The 32-bit value is taken as signed, so ffffffff comes back as -1, the mark for an unknown
    // line count.
    lines = static_cast<int32_t>(ParseHex32(p));
    if (*p == '\t')
        ++p;
    bytes = static_cast<int64_t>(ParseHex64(p));
    if (*p == '\t')
        ++p;
    crossposts = static_cast<int32_t>(ParseHex32(p));
    // A record may end after the numbers, and that counts as success.
    if (*p != '\t' && *p != ' ') {
        pos = p;
        return true;
    }
    ++p;
    // "+" marks a message-id written in full. Otherwise two bytes give the lengths shared with the
    // start and end of the parent's id, followed by the differing middle.
    if (*p == '+') {
        ++p;
        const char* end = FieldEnd(p);
        SplitMessageId(p, static_cast<size_t>(end - p), arena);
        p = end;
    } else if (parent) {
        unsigned char pre = static_cast<unsigned char>(p[0]);
        // Below the bias no length can be meant, and the unsigned subtraction further down would
        // wrap to a huge number.
        if (pre < kCacheSpanBias)
            return false;
        unsigned char suf = static_cast<unsigned char>(p[1]);
        if (suf < kCacheSpanBias)
            return false;
        p += 2;
        const char* end = FieldEnd(p);
        // The parent's message-id is its two halves: the shared prefix and suffix are taken
        // from them in place, and the id is put together on the stack unless it is long.
        const char* pl = parent->msgIdLocal.c_str();
        const char* pd = parent->msgIdDomain.c_str();
        size_t plLen = parent->msgIdLocal.size(), pdLen = parent->msgIdDomain.size();
        size_t pidLen = plLen + pdLen;
        auto pidAt = [&](size_t i) { return i < plLen ? pl[i] : pd[i - plLen]; };
        size_t prefix = pre - kCacheSpanBias, suffix = suf - kCacheSpanBias;
        // Both lengths are cut to the parent's id, so pidAt never indexes outside its two halves.
        if (prefix > pidLen)
            prefix = pidLen;
        if (suffix > pidLen)
            suffix = pidLen;
        size_t middle = static_cast<size_t>(end - p);
        size_t idLen = prefix + middle + suffix;
        char small[512];
        std::string big;
        char* id = small;
        if (idLen > sizeof(small)) {
            big.resize(idLen);
            id = &big[0];
        }
        // With the parent id "p01@host", prefix 2, suffix 5 and the middle "2", the pieces "p0",
        // "2" and "@host" make "p02@host". No terminator is needed, since Assign gets the length.
        for (size_t i = 0; i < prefix; ++i)
            id[i] = pidAt(i);
        memcpy(id + prefix, p, middle);
        for (size_t i = 0; i < suffix; ++i)
            id[prefix + middle + i] = pidAt(pidLen - suffix + i);
        // Consecutive parts mostly share the domain: keep one copy of it.
        size_t at = idLen;
        for (size_t i = idLen; i > 0; --i) {
            if (id[i - 1] == '@') {
                at = i - 1;
                break;
            }
        }
        msgIdLocal.Assign(id, at, arena);
        if (parent->msgIdDomain.Equals(id + at, idLen - at))
            msgIdDomain = parent->msgIdDomain;
        else
            msgIdDomain.Assign(id + at, idLen - at, arena);
        p = end;
    } else {
        // Without a parent the shared lengths have nothing to refer to, so the record ends here
        // with its numbers only and pos at the unread rest.
        pos = p;
        return true;
    }
    // Without a subject the inherited subject, total and subjectKey stay, and part keeps the value
    // of the hex field.
    if (*p != '\t') {
        pos = p;
        return true;
    }
    ++p;
    Crc64 crc;
    const char* s = p;
    uint32_t pt = 1, tt = 1;
    const char* hashed = s;
    HashSubject(crc, &pt, &tt, hashed);
    const char* send = FieldEnd(s);
    // From here the counter found in the subject text decides: it replaces both the part read in
    // hex and the inherited total.
    part = pt;
    total = tt;
    size_t subjectLen = static_cast<size_t>(send - s);
    // Texts equal to the parent's share its copies.
    if (!(parent && parent->subject.Equals(s, subjectLen)))
        subject.Assign(s, subjectLen, arena);
    char name[261];
    size_t nameLen = ExtractFileNameWithBlanks(subject.c_str(), name, sizeof(name), false);
    if (nameLen > 0) {
        // The return value is used only to see whether a name was found; the length is measured in
        // the buffer. Without a name the inherited one stays.
        nameLen = strlen(name);
        if (!(parent && parent->fileName.Equals(name, nameLen)))
            fileName.Assign(name, nameLen, arena);
    }
    p = send;
    if (*p == '\t') {
        ++p;
        const char* pend = FieldEnd(p);
        size_t posterLen = static_cast<size_t>(pend - p);
        if (!(parent && parent->poster.Equals(p, posterLen)))
            poster.Assign(p, posterLen, arena);
        // The poster goes into the checksum after the subject, in the same order as in
        // ComputeSubjectKey, since a different order would give different keys.
        crc.Update(p, posterLen);
        p = pend;
    }
    subjectKey = crc.GetValue();
    pos = p;
    return true;
}

// Combines subject and poster into one key. The counter values HashSubject reports are dropped
// here, so part and total do not change.
void CArticleInfo::ComputeSubjectKey()
{
    Crc64 crc;
    uint32_t p = 1, t = 1;
    const char* s = subject.c_str();
    HashSubject(crc, &p, &t, s);
    crc.Update(poster.c_str(), poster.size());
    subjectKey = crc.GetValue();
}

// Rewrites the number behind the last "(" with this article's part: "x.rar (03/20)" with part 7
// becomes "x.rar (7/20)", without the leading zero. A subject with no such number, or with that
// bracket as its first or last character, is copied unchanged.
void CArticleInfo::GetPartSubject(std::string& out) const
{
    const char* s = subject.c_str();
    size_t len = subject.size();
    const char* open = strrchr(s, '(');
    if (open == nullptr || open == s || static_cast<size_t>(open - s) >= len - 1 ||
        !IsDigit(open[1])) {
        out.assign(s, len);
        return;
    }
    const char* after = open + 1;
    while (IsDigit(*after))
        ++after;
    out.assign(s, static_cast<size_t>(open - s) + 1);
    out += std::to_string(part);
    out.append(after);
}

int CArticleInfo::PercentFound() const
{
    if (partsFound <= 0)
        return 0;
    if (total < 1)
        return 100;
    // Rounds down, so 199 of 200 gives 99500 / 1000 = 99 and not 100. The 64-bit product cannot
    // overflow, and more found parts than the total give over 100.
    return static_cast<int>(static_cast<int64_t>(partsFound) * 100000 / total / 1000);
}

// ---------------------------------------------------------------------------------------
// Orderings

namespace {

// Sort callbacks receive the address of an array slot, and the slot holds a pointer to the
// article, hence the two dereferences.
inline const CArticleInfo& A(const void* p) { return **static_cast<CArticleInfo* const*>(p); }

// Tie-breaker that stays ascending in the descending orders too, so the parts of a file remain in
// sequence.
inline int ThenTotalPart(const CArticleInfo& x, const CArticleInfo& y)
{
    if (x.total != y.total)
        return x.total < y.total ? -1 : 1;
    if (x.part != y.part)
        return x.part < y.part ? -1 : 1;
    return 0;
}

// Compares instead of subtracting, because a 64-bit difference cut to int could get the wrong
// sign. The type needs nothing but operator<.
template <typename T>
inline int Cmp(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Passes a leading "re:" (any case) and one blank after it.
const char* WithoutRe(const char* s, bool* prefixed)
{
    *prefixed = AsciiLower(static_cast<unsigned char>(s[0])) == 'r' &&
                AsciiLower(static_cast<unsigned char>(s[1])) == 'e' && s[2] == ':';
    if (!*prefixed)
        return s;
    // Only one prefix is removed: "Re: Re: x" leaves "Re: x".
    s += 3;
    if (*s == ' ')
        ++s;
    return s;
}

int SubjectOrder(const CArticleInfo& x, const CArticleInfo& y, bool descending)
{
    bool px, py;
    const char* sx = WithoutRe(x.subject.c_str(), &px);
    const char* sy = WithoutRe(y.subject.c_str(), &py);
    int c = CompareNoCase(sx, sy);
    if (c != 0)
        return descending ? -c : c;
    // For equal texts the one with "re:" follows the one without, in both directions, as this
    // comes after the reversal.
    if (px != py)
        return px ? 1 : -1;
    return ThenTotalPart(x, y);
}

} // namespace

int CompareByFileNameAsc(const void* a, const void* b)
{
    int c = CompareNoCase(A(a).fileName.c_str(), A(b).fileName.c_str());
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareByFileNameDesc(const void* a, const void* b)
{
    int c = CompareNoCase(A(b).fileName.c_str(), A(a).fileName.c_str());
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

// Equal numbers fall back to ascending file name, whatever the direction; the percent and parts
// orders do the same.
int CompareByNumberDesc(const void* a, const void* b)
{
    int c = Cmp(A(b).number, A(a).number);
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

int CompareByNumberAsc(const void* a, const void* b)
{
    int c = Cmp(A(a).number, A(b).number);
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

// Whole percents are compared, so 991 and 999 parts of 1000 both count as 99 and are ordered by
// file name.
int CompareByPercentAsc(const void* a, const void* b)
{
    int c = Cmp(A(a).PercentFound(), A(b).PercentFound());
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

int CompareByPercentDesc(const void* a, const void* b)
{
    int c = Cmp(A(b).PercentFound(), A(a).PercentFound());
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

int CompareBySubjectAsc(const void* a, const void* b) { return SubjectOrder(A(a), A(b), false); }
int CompareBySubjectDesc(const void* a, const void* b) { return SubjectOrder(A(a), A(b), true); }

// Sorts by the announced total, not by the number of parts found.
int CompareByPartsAsc(const void* a, const void* b)
{
    int c = Cmp(A(a).total, A(b).total);
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

int CompareByPartsDesc(const void* a, const void* b)
{
    int c = Cmp(A(b).total, A(a).total);
    return c != 0 ? c : CompareByFileNameAsc(a, b);
}

int CompareBySizeAsc(const void* a, const void* b)
{
    int c = Cmp(A(a).fileSize, A(b).fileSize);
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareBySizeDesc(const void* a, const void* b)
{
    int c = Cmp(A(b).fileSize, A(a).fileSize);
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareByDateAsc(const void* a, const void* b)
{
    int c = Cmp(A(a).date, A(b).date);
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareByDateDesc(const void* a, const void* b)
{
    int c = Cmp(A(b).date, A(a).date);
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareByPosterAsc(const void* a, const void* b)
{
    int c = CompareNoCase(A(a).poster.c_str(), A(b).poster.c_str());
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

int CompareByPosterDesc(const void* a, const void* b)
{
    int c = CompareNoCase(A(b).poster.c_str(), A(a).poster.c_str());
    return c != 0 ? c : ThenTotalPart(A(a), A(b));
}

// Brings articles with the same subject and poster key next to each other, in part order. It is
// not among the orders GetArticleComparator hands out.
int CompareByKeyAndPart(const void* a, const void* b)
{
    int c = Cmp(A(a).subjectKey, A(b).subjectKey);
    return c != 0 ? c : Cmp(A(a).part, A(b).part);
}

// Methods 2 to 17 index the table from 0, so 2 is number descending and 17 poster descending.
// Order and bounds belong together: inserting an entry shifts the methods behind it. Other values
// give null, which the caller has to check.
ArticleComparator GetArticleComparator(int method)
{
    static const ArticleComparator kTable[] = {
        CompareByNumberDesc,  CompareByNumberAsc,   CompareByFileNameAsc, CompareByFileNameDesc,
        CompareByPercentAsc,  CompareByPercentDesc, CompareBySubjectAsc,  CompareBySubjectDesc,
        CompareByPartsAsc,    CompareByPartsDesc,   CompareBySizeAsc,     CompareBySizeDesc,
        CompareByDateAsc,     CompareByDateDesc,    CompareByPosterAsc,   CompareByPosterDesc,
    };
    if (method < 2 || method > 17)
        return nullptr;
    return kTable[method - 2];
}
