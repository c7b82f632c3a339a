#pragma once
// Character classes and escaping shared by the XML parser and writer. Every class test
// works on a 16-bit code made by widening a byte as a signed 8-bit value, so bytes from
// 0x80 up become 0xFF80..0xFFFF: they pass as text (except 0xFE, 0xFF) but never as names.
#include <cstdint>
#include <string>

inline uint16_t XmlWiden(char byte) { return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(byte))); }

inline bool IsXmlChar(uint16_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}
inline bool IsBaseChar(uint16_t c)
{
    return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFF);
}
inline bool IsLetter(uint16_t c)
{
    return IsBaseChar(c) || (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007 || (c >= 0x3021 && c <= 0x3029);
}
inline bool IsDigitChar(uint16_t c) { return c >= '0' && c <= '9'; }
inline bool IsNameStartChar(uint16_t c) { return IsLetter(c) || c == '_' || c == ':'; }
inline bool IsNameChar(uint16_t c)
{
    return IsLetter(c) || IsDigitChar(c) || c == '.' || c == '-' || c == '_' || c == ':';
}
inline bool IsAsciiLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsVersionNumChar(uint16_t c)
{
    return IsAsciiLetter(c) || IsDigitChar(c) || c == '_' || c == '.' || c == ':' || c == '-';
}
inline bool IsEncNameChar(uint16_t c) { return IsAsciiLetter(c) || IsDigitChar(c) || c == '.' || c == '_' || c == '-'; }
inline bool IsXmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsHexDigit(uint16_t c) { return IsDigitChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int HexDigitValue(uint16_t c)
{
    if (IsDigitChar(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Static text utilities; never instantiated.
class Xml {
public:
    virtual ~Xml() = default;
    // Keeps the bytes between the first and last that are not space, CR, LF or tab;
    // a text without such a byte comes back unchanged.
    static std::string Trim(const std::string& text);
    // The same trimming done in place.
    static void TrimInPlace(std::string& text);
    // The same trimming of a span of bytes: moves text and shortens length.
    static void TrimSpan(const char*& text, size_t& length);
    static std::string CharRef(uint16_t code);
    static std::string EntityRef(char c);
    static std::string EscapeChar(uint16_t code);
};

// Appends text (up to its first NUL) escaped for element text (quote 0) or for an
// attribute value between the given quote character.
void XmlEscapeText(std::string& stream, const std::string& text, char quote);
// The same for length bytes at text (they need no terminating NUL).
void XmlEscapeText(std::string& stream, const char* text, size_t length, char quote);
