/*
 * Readers for the small pieces of a MIME or mail date header. The parsers take the caller's
 * position by reference and step over blanks and nested comments through SkipBlanksAndComments,
 * which leaves each comment to SkipComment. ParseZoneName and ParseZoneOffset work on a copy and
 * move the caller's position only on success, so ParseZone can try one after the other at the same
 * place. The text must end in NUL, since that is what stops the loops.
 */
#include "foundation/MimeText.h"

#include <cstring>
#include <strings.h>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

int32_t LookupNameValue(const NameValue* table, const char* name)
{
    if (!table || !name)
        return -1;
    // The table must end with a row of value -1, or the loop runs past it. Rows with a null name
    // are passed over.
    for (; table->value != -1; ++table)
        if (table->name && strcasecmp(table->name, name) == 0)
            return table->value;
    return -1;
}

void CrLfToBlanks(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        if (*text == '\r' || *text == '\n')
            *text = ' ';
}

bool IsMimeTokenChar(int c)
{
    // The cast brings 233 and -23 to the same value, so an 8-bit character gets the same answer
    // whether the caller widened it signed or unsigned.
    const signed char sc = static_cast<signed char>(c);
    if (sc >= 0 && sc <= 32)
        return false;
    return strchr("()<>@,;:\\\"/[]?=", sc) == nullptr || sc < 0;
}

void SkipComment(const char*& position)
{
    const char* p = position;
    if (!p || *p != '(')
        return;
    ++p;
    // Nested comments are counted, not recursed into: a header line from an article can
    // open hundreds of thousands of them.
    size_t depth = 1;
    // In "(a(b)c)d" the depth goes 1, 2, 1, 0 and the position ends on "d". An unclosed comment
    // ends at CR, LF or NUL, which stays unread.
    for (;;) {
        const char c = *p;
        if (c == '(') {
            ++depth;
            ++p;
        } else if (c == '\\') {
            // A backslash quotes the next character, so "\)" closes nothing. One right before the
            // NUL must stop the loop, as a step of two would jump over the terminator.
            if (p[1] == 0)
                break;
            p += 2;
        } else if (c == ')') {
            ++p;
            if (--depth == 0)
                break;
        } else if (c == '\r' || c == '\n' || c == 0) {
            break;
        } else {
            ++p;
        }
    }
    position = p;
}

void SkipBlanksAndComments(const char*& position)
{
    if (!position || !*position)
        return;
    // SkipComment moves at least past the "(", so every round advances and the loop ends.
    for (;;) {
        if (*position == ' ' || *position == '\t')
            ++position;
        else if (*position == '(')
            SkipComment(position);
        else
            break;
    }
}

bool ParseMimeNumber(const char*& position, uint32_t& value)
{
    // Blanks and comments stay consumed even when no digit follows and the result is false.
    SkipBlanksAndComments(position);
    value = 0;
    if (!position || !IsDigit(*position))
        return false;
    while (IsDigit(*position))
        value = value * 10u + uint32_t(*position++ - '0');
    return true;
}

bool ParseZoneName(const char*& position, int32_t& minutes)
{
    if (!position)
        return false;
    const char* p = position;
    SkipBlanksAndComments(p);
    if (!IsLetter(*p))
        return false;
    int32_t value = 0;
    // A lone letter is a military zone: "A" gives -60, "M" gives -720, "N" gives 60 and "Y" gives
    // 720.
    if (!IsLetter(p[1])) {
        // Setting bit 0x20 turns an ASCII capital into its small letter.
        const char c = char(*p | 0x20);
        if (c >= 'a' && c <= 'i')
            value = -60 * (c - 'a' + 1);
        else if (c >= 'k' && c <= 'm')
            value = -60 * (c - 'k' + 10);
        else if (c >= 'n' && c <= 'y')
            value = 60 * (c - 'n' + 1);
        else if (c == 'z')
            value = 0;
        else
            return false;  // J is no zone
        ++p;
    } else {
        static const NameValue kZones[] = {
            {"UT", 0},     {"GMT", 0},    {"EST", -300}, {"EDT", -240}, {"CST", -360},
            {"CDT", -300}, {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420},
        };
        bool found = false;
        for (const NameValue& z : kZones) {
            const size_t n = strlen(z.name);
            if (strncasecmp(p, z.name, n) == 0) {
                value = z.value;
                p += n;
                found = true;
                break;
            }
        }
        // An unknown name is still accepted: its letters are skipped and the zone counts as UTC,
        // value 0.
        if (!found)
            while (IsLetter(*p))
                ++p;
    }
    SkipBlanksAndComments(p);
    position = p;
    minutes = value;
    return true;
}

bool ParseZoneOffset(const char*& position, int32_t& minutes)
{
    if (!position)
        return false;
    const char* p = position;
    SkipBlanksAndComments(p);
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    // The check stops at the first character that is no digit, so a short text is not read past
    // its NUL.
    for (int i = 0; i < 4; ++i)
        if (!IsDigit(p[i]))
            return false;
    const int32_t hours = (p[0] - '0') * 10 + (p[1] - '0');
    const int32_t mins = (p[2] - '0') * 10 + (p[3] - '0');
    p += 4;
    SkipBlanksAndComments(p);
    position = p;
    // "-0530" gives -(5 * 60 + 30) = -330.
    minutes = negative ? -(hours * 60 + mins) : hours * 60 + mins;
    return true;
}

bool ParseZone(const char*& position, int32_t& minutes)
{
    minutes = 0;
    int32_t byName = 0, byOffset = 0;
    // The order handles both spellings: "GMT+0100" reads the name, then the offset, and gives 60.
    // In "-0500 EST" the first name try fails without moving, the offset gives -300, and the
    // second try consumes "EST".
    const bool name = ParseZoneName(position, byName);
    const bool offset = ParseZoneOffset(position, byOffset);
    bool nameLater = false;
    if (!name)
        nameLater = ParseZoneName(position, byName);
    if (offset)
        minutes = byOffset;
    else if (name || nameLater)
        minutes = byName;
    return name || offset || nameLater;
}
