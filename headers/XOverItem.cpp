#include "headers/XOverItem.h"

#include <cstring>

namespace {

// Number formatting of the record heads; hand-made because a refresh writes millions of
// them and the figures are all unsigned.
size_t DecimalDigits(uint64_t v)
{
    size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

size_t HexDigits(uint64_t v)
{
    size_t n = 1;
    while (v >= 16) {
        v >>= 4;
        ++n;
    }
    return n;
}

void PutDecimal(char*& pos, uint64_t v)
{
    size_t n = DecimalDigits(v);
    char* end = pos + n;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    pos = end;
}

void PutHex(char*& pos, uint64_t v)
{
    static const char kDigits[] = "0123456789abcdef";
    size_t n = HexDigits(v);
    char* end = pos + n;
    char* p = end;
    do {
        *--p = kDigits[v & 15];
        v >>= 4;
    } while (v != 0);
    pos = end;
}

void PutBytes(char*& pos, const char* bytes, size_t n)
{
    if (n != 0) {
        memcpy(pos, bytes, n);
        pos += n;
    }
}

} // namespace

size_t FindChangedSpan(const char** middle, size_t* suffixLen,
                       const char* a, size_t aLen, const char* b, size_t bLen)
{
    *suffixLen = 0;
    *middle = a;
    if (a == nullptr || aLen == 0)
        return 0;
    if (b == nullptr || bLen == 0)
        return aLen;
    size_t shorter = aLen < bLen ? aLen : bLen;
    size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    // The suffix never reaches back into the prefix of either text.
    size_t suffix = 0;
    while (suffix < aLen - prefix && suffix < bLen - prefix &&
           a[aLen - 1 - suffix] == b[bLen - 1 - suffix])
        ++suffix;
    *middle = a + prefix;
    *suffixLen = suffix;
    return aLen - prefix - suffix;
}

XOverItem::XOverItem(const char* line)
{
    XoverSpans spans;
    m_valid = line != nullptr && XoverRecord::Parse(record, line, spans);
    if (!m_valid)
        return;
    subject = spans.subject;
    subjectLen = spans.subjectLen;
    poster = spans.poster;
    posterLen = spans.posterLen;
    msgId = spans.msgId;
    msgIdLen = spans.msgIdLen;
}

XOverItem::Shape XOverItem::Choose(const XOverItem* parent) const
{
    Shape s{};
    uint64_t seconds = CacheSecondsFromFileTime(record.date);
    s.dateField = seconds;
    if (parent == nullptr || !parent->m_valid || !m_valid ||
        parent->record.subjectKey != record.subjectKey)
        return s;
    size_t suffix = 0;
    const char* middle = nullptr;
    size_t middleLen = FindChangedSpan(&middle, &suffix, msgId, msgIdLen,
                                       parent->msgId, parent->msgIdLen);
    size_t prefix = static_cast<size_t>(middle - msgId);
    if (msgId == nullptr)
        prefix = 0;
    // A message-id that shares more than a byte can say goes out in full, never clipped.
    if (prefix > kCacheMaxSharedSpan || suffix > kCacheMaxSharedSpan)
        return s;
    // A prefix byte of "+" would read back as the start of a full message-id: share one
    // byte less and carry it in the middle instead.
    if (prefix + kCacheSpanBias == '+') {
        --prefix;
        --middle;
        ++middleLen;
    }
    uint64_t parentSeconds = CacheSecondsFromFileTime(parent->record.date);
    const bool relativeDate = seconds > parentSeconds && seconds - parentSeconds < kCacheRelativeDateLimit;
    // A relative record's date field below the limit reads back as an offset from the
    // parent: an absolute date that small (the first day of the cache's era) would come
    // back wrong, so such an article goes out in full.
    if (!relativeDate && seconds < kCacheRelativeDateLimit)
        return s;
    s.relative = true;
    s.middle = middle;
    s.middleLen = middleLen;
    s.prefixLen = prefix;
    s.suffixLen = suffix;
    if (relativeDate)
        s.dateField = seconds - parentSeconds;
    return s;
}

bool XOverItem::UsesParent(const XOverItem* parent) const
{
    return Choose(parent).relative;
}

size_t XOverItem::calc_transition(const XOverItem* parent) const
{
    if (!m_valid)
        return 0;
    Shape s = Choose(parent);
    // number, separator, part, TAB date, TAB lines, TAB bytes, TAB crossposts; then
    // relative: parent, TAB, and TAB prefix suffix middle CR LF;
    // full: TAB "+" message-id TAB subject TAB poster CR LF.
    size_t n = DecimalDigits(record.articleNumber) + 1 + HexDigits(record.part) + 1 +
               HexDigits(s.dateField) + 1 + HexDigits(record.lines) + 1 +
               HexDigits(record.bytes) + 1 + HexDigits(record.crosspostCount);
    if (s.relative)
        return n + HexDigits(parent->record.articleNumber) + 1 + 5 + s.middleLen;
    return n + 6 + msgIdLen + subjectLen + posterLen;
}

bool XOverItem::to_transition(char*& pos, const XOverItem* parent) const
{
    if (!m_valid)
        return true;
    Shape s = Choose(parent);
    char* p = pos;
    PutDecimal(p, record.articleNumber);
    if (s.relative) {
        *p++ = '-';
        PutHex(p, parent->record.articleNumber);
        *p++ = '\t';
    } else {
        *p++ = '+';
    }
    PutHex(p, record.part);
    *p++ = '\t';
    PutHex(p, s.dateField);
    *p++ = '\t';
    PutHex(p, record.lines);
    *p++ = '\t';
    PutHex(p, record.bytes);
    *p++ = '\t';
    PutHex(p, record.crosspostCount);
    *p++ = '\t';
    if (s.relative) {
        *p++ = static_cast<char>(s.prefixLen + kCacheSpanBias);
        *p++ = static_cast<char>(s.suffixLen + kCacheSpanBias);
        PutBytes(p, s.middle, s.middleLen);
    } else {
        *p++ = '+';
        PutBytes(p, msgId, msgIdLen);
        *p++ = '\t';
        PutBytes(p, subject, subjectLen);
        *p++ = '\t';
        PutBytes(p, poster, posterLen);
    }
    *p++ = '\r';
    *p++ = '\n';
    pos = p;
    return true;
}
