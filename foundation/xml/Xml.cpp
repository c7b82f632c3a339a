#include "foundation/xml/Xml.h"

std::string Xml::Trim(const std::string& text)
{
    size_t first = 0;
    size_t n = text.size();
    while (first < n && IsXmlWhitespace(text[first])) ++first;
    if (first == n) return text;
    size_t last = n - 1;
    while (IsXmlWhitespace(text[last])) --last;
    return text.substr(first, last - first + 1);
}

void Xml::TrimInPlace(std::string& text)
{
    size_t first = 0;
    size_t n = text.size();
    while (first < n && IsXmlWhitespace(text[first])) ++first;
    if (first == n) return;
    size_t last = n - 1;
    while (IsXmlWhitespace(text[last])) --last;
    if (last + 1 < n) text.erase(last + 1);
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
        if (c == '<' || c == '&' || (quote != 0 && c == quote)) {
            stream += Xml::EscapeChar(static_cast<unsigned char>(c));
            ++p;
        } else if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>') {
            stream += "]]&gt;";
            p += 3;
        } else {
            uint16_t code = XmlWiden(c);
            if (!IsXmlChar(code))
                stream += Xml::CharRef(code);
            else
                stream += c;
            ++p;
        }
    }
}
