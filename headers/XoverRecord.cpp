#include "headers/XoverRecord.h"

#include <cstring>

#include "foundation/AsciiCase.h"
#include "foundation/CRC.h"
#include "foundation/Rfc822Date.h"
#include "headers/SubjectParser.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field ends at TAB, and the line at NUL, CR or LF: a short line that still carries its
// CR LF must not take them into its last field (they would land inside a cache record and
// in the subject key, which the cache's reader computes without them).
bool EndsField(char c) { return c == '\0' || c == '\t' || c == '\r' || c == '\n'; }

const char* FieldEnd(const char* p)
{
    while (!EndsField(*p))
        ++p;
    return p;
}

uint32_t LeadingU32(const char* p)
{
    uint32_t v = 0;
    while (IsDigit(*p))
        v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    return v;
}

} // namespace

bool ReadXoverDate(const char* field, size_t length, uint64_t& fileTime)
{
    if (field == nullptr)
        return false;
    // The parser reads up to a NUL and steps over TABs as blanks, so the field is cut out
    // first: a short or broken date must not run on into the message-id.
    char text[1024];
    const size_t n = length < sizeof(text) - 1 ? length : sizeof(text) - 1;
    memcpy(text, field, n);
    text[n] = '\0';
    const char* d = text;
    return ParseRfc822Date(d, fileTime);
}

bool XoverRecord::Parse(XoverRecord& record, const char* line, XoverSpans& spans)
{
    record = XoverRecord();
    spans = XoverSpans();
    if (line == nullptr || !IsDigit(*line))
        return false;
    const char* p = line;
    uint64_t number = 0;
    while (IsDigit(*p))
        number = number * 10 + static_cast<uint64_t>(*p++ - '0');
    if (*p != ' ' && *p != '\t')
        return false;
    ++p;
    record.articleNumber = number;

    // Subject.
    const char* subject = p;
    record.subjectOffset = static_cast<uint32_t>(subject - line);
    Crc64 crc;
    HashSubject(crc, &record.part, &record.total, p);
    spans.subject = subject;
    spans.subjectLen = static_cast<size_t>(p - subject);
    record.subjectLength = static_cast<uint16_t>(spans.subjectLen > 0xFFFF ? 0xFFFF : spans.subjectLen);
    // The subject may have ended at a CR or LF: nothing after it belongs to this line.
    if (*p != '\t') {
        record.subjectKey = crc.GetValue();
        return true;
    }

    // Poster.
    const char* poster = ++p;
    p = FieldEnd(p);
    crc.Update(poster, static_cast<size_t>(p - poster));
    record.subjectKey = crc.GetValue();
    spans.poster = poster;
    spans.posterLen = static_cast<size_t>(p - poster);
    if (*p != '\t')
        return true;

    // Date.
    const char* date = ++p;
    p = FieldEnd(p);
    uint64_t ft = 0;
    if (ReadXoverDate(date, static_cast<size_t>(p - date), ft))
        record.date = ft;
    if (*p != '\t')
        return true;

    // Message-id.
    ++p;
    if (*p == '<')
        ++p;
    const char* id = p;
    while (!EndsField(*p) && *p != '>')
        ++p;
    Crc64 idCrc;
    idCrc.Update(id, static_cast<size_t>(p - id));
    record.messageIdHash = idCrc.GetValue();
    spans.msgId = id;
    spans.msgIdLen = static_cast<size_t>(p - id);
    if (*p == '>')
        ++p;

    // References, bytes, lines, Xref.
    if (*p != '\t')
        return true;
    p = FieldEnd(p + 1);
    if (*p != '\t')
        return true;
    ++p;
    record.bytes = LeadingU32(p);
    p = FieldEnd(p);
    if (*p != '\t')
        return true;
    ++p;
    record.lines = LeadingU32(p);
    p = FieldEnd(p);
    if (*p != '\t')
        return true;
    ++p;
    if (StartsWithNoCase(p, "xref: ")) {
        p += 6;
        uint32_t blanks = 0;
        for (; !EndsField(*p); ++p)
            if (*p == ' ')
                ++blanks;
        record.crosspostCount = static_cast<uint16_t>(blanks > 0xFFFF ? 0xFFFF : blanks);
    }
    return true;
}
