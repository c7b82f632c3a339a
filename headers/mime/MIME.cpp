/*
 * Breaks a header value into its pieces through a shared cursor, so the readers are called in the
 * order of the text. GetParameter joins them: it takes one ";", a name through GetAttribute, then
 * a token or quoted string through GetWordOrQuoted, and its false result ends a caller's loop over
 * the parameters. ExtractAddress stands apart, searching a whole text without a cursor.
 */
#include "headers/mime/MIME.h"

#include <cstring>

#include "foundation/MimeText.h"
#include "foundation/Paths.h"

namespace {

bool IsControl(char c)
{
    // Bytes from 0x80 up turn negative here, so 8-bit characters do not count as controls; NUL
    // does.
    const signed char s = static_cast<signed char>(c);
    return s >= 0 && s < 32;
}

// "." counts as an address character even though it is one of the address specials, so
// a dotted run on either side of "@" stays whole.
bool IsAddressChar(char c)
{
    if (c == '.') return true;
    if (c == ' ' || IsControl(c)) return false;
    return std::strchr("()<>@,;:\\\".[]", c) == nullptr;
}

} // namespace

bool MIME::IsTokenChar(char c)
{
    // NUL is refused before the table is asked, because GetToken's loop has no other stop at the
    // end of the text.
    return c != 0 && IsMimeTokenChar(c);
}

void MIME::SkipSpace(const char*& cursor)
{
    SkipBlanksAndComments(cursor);
}

// The "::" is needed: the bare name would find this member again and recurse without end.
void MIME::SkipComment(const char*& cursor)
{
    ::SkipComment(cursor);
}

bool MIME::GetNumber(const char*& cursor, uint32_t& value)
{
    return ParseMimeNumber(cursor, value);
}

bool MIME::GetToken(CFlexiStringBase& out, const char*& cursor)
{
    if (!cursor || !*cursor) {
        out.Free();
        return false;
    }
    SkipSpace(cursor);
    const char* start = cursor;
    const char* p = start;
    while (IsTokenChar(*p)) ++p;
    if (p == start) return false;
    out.SetN(start, static_cast<uint32_t>(p - start));
    cursor = p;
    return true;
}

bool MIME::GetAttribute(CFlexiStringBase& out, const char*& cursor)
{
    return GetToken(out, cursor);
}

bool MIME::GetQuotedString(CFlexiStringBase& out, const char*& cursor)
{
    if (!cursor || !*cursor) {
        out.Free();
        return false;
    }
    SkipSpace(cursor);
    if (*cursor != '"') {
        out.Free();
        return false;
    }
    const char* p = cursor + 1;
    std::string text;
    for (;;) {
        const char c = *p;
        if (c == 0 || c == '\r' || c == '\n') break;  // the cursor stays on the line end
        if (c == '"') {
            ++p;
            break;
        }
        if (c == '\\') {
            // A backslash as the last character is kept as text; stepping two places there would
            // jump over the terminator.
            if (p[1] != 0) {
                text += p[1];
                p += 2;
            } else {
                text += c;
                ++p;
            }
            continue;
        }
        text += c;
        ++p;
    }
    out.Set(text.c_str());
    cursor = p;
    return true;
}

bool MIME::GetWordOrQuoted(CFlexiStringBase& out, const char*& cursor)
{
    if (!cursor || !*cursor) {
        out.Free();
        return false;
    }
    SkipSpace(cursor);
    if (*cursor == '"') return GetQuotedString(out, cursor);
    return GetToken(out, cursor);
}

bool MIME::GetParameter(const char*& cursor, CFlexiStringBase& name, CFlexiStringBase& value)
{
    if (!cursor || !*cursor) {
        name.Free();
        value.Free();
        return false;
    }
    SkipSpace(cursor);
    if (*cursor != ';') {
        name.Free();
        value.Free();
        return false;
    }
    ++cursor;
    // On failure the cursor is already past the ";", so a stray one at the end of a value simply
    // ends the parameters.
    if (!GetAttribute(name, cursor)) {
        value.Free();
        return false;
    }
    SkipSpace(cursor);
    if (*cursor == '=') {
        ++cursor;
        value.Free();  // a missing value reads as empty, not as the previous one
        GetWordOrQuoted(value, cursor);
        return true;
    }
    value.Free();
    return true;
}

std::string MIME::ExtractAddress(const char* text)
{
    if (!text) return std::string();
    const char* at = FindNoCase(text, "@");
    if (!at || at == text || at[1] == 0) return std::string();
    const char* start = at;
    while (start > text && IsAddressChar(start[-1])) --start;
    const char* end = at + 1;
    while (*end && IsAddressChar(*end)) ++end;
    return std::string(start, end);
}

const char* FindNoCase(const char* text, const char* needle)
{
    return Paths::StrStrNoCase(text, needle);
}
