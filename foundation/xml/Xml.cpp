/*
 * Trims blanks and escapes text for the XML writer. The string trims all rest on TrimSpan, which
 * only moves a pointer and a length; XmlEscapeText walks the bytes and appends either the byte
 * itself or a reference to the output.
 */
#include "foundation/xml/Xml.h"

void Xml::TrimSpan(const char*& text, size_t& length)
{
    size_t first = 0;
    while (first < length && IsXmlWhitespace(text[first])) ++first;
    if (first == length) return; // all blanks (or empty): left as it is
    // A non-blank byte is known to exist, so the backward scan needs no lower bound. For "  ab "
    // first is 2 and last is 3, giving length 2.
    size_t last = length - 1;
    while (IsXmlWhitespace(text[last])) --last;
    text += first;
    length = last + 1 - first;
}

std::string Xml::Trim(const std::string& text)
{
    std::string out = text;
    TrimInPlace(out);
    return out;
}

void Xml::TrimInPlace(std::string& text)
{
    const char* start = text.data();
    size_t length = text.size();
    TrimSpan(start, length);
    // Taken as an offset before erasing, which may invalidate start. The tail goes first so that
    // this offset still holds.
    size_t first = static_cast<size_t>(start - text.data());
    if (first + length < text.size()) text.erase(first + length);
    if (first > 0) text.erase(0, first);
}

std::string Xml::CharRef(uint16_t code)
{
    return "&#" + std::to_string(static_cast<unsigned>(code)) + ";";
}

std::string Xml::EntityRef(char c)
{
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    default: return std::string();
    }
}

std::string Xml::EscapeChar(uint16_t code)
{
    if (code == '<' || code == '>' || code == '&' || code == '\'' || code == '"')
        return EntityRef(static_cast<char>(code));
    if (IsXmlChar(code)) return std::string(1, static_cast<char>(code & 0xFF));
    return CharRef(code);
}

void XmlEscapeText(std::string& stream, const std::string& text, char quote)
{
    XmlEscapeText(stream, text.data(), text.size(), quote);
}

void XmlEscapeText(std::string& stream, const char* text, size_t length, char quote)
{
    // Stops at the first NUL too, as the file format cannot hold one.
    const char* p = text;
    const char* end = text + length;
    while (p < end && *p) {
        char c = *p;
        // A lone '>' stays as it is; only the sequence "]]>" is escaped, so "a]]>b" becomes
        // "a]]&gt;b".
        if (c == '<' || c == '&' || (quote != 0 && c == quote)) {
            stream += Xml::EscapeChar(static_cast<unsigned char>(c));
            ++p;
        } else if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>') {
            stream += "]]&gt;";
            p += 3;
        } else {
            // Byte 0xE9 widens to 0xFFE9 and is kept, 0x01 becomes "&#1;", and 0xFE widens to
            // 0xFFFE and becomes "&#65534;".
            uint16_t code = XmlWiden(c);
            if (!IsXmlChar(code))
                stream += Xml::CharRef(code);
            else
                stream += c;
            ++p;
        }
    }
}
