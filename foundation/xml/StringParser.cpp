/*
 * Splits, trims and joins header-style text without keeping state; splitting and joining stop at
 * the first NUL.
 */
#include "foundation/xml/StringParser.h"

#include <cstring>

#include "foundation/xml/Xml.h"

bool StringParser::SplitAtChar(const std::string& text, char separator, std::string& before, std::string& after)
{
    const char* s = text.c_str();
    // strchr would match the terminator for a zero separator, and hit + 1 would then lie past the
    // string.
    const char* hit = separator ? std::strchr(s, separator) : nullptr;
    if (!hit) return false;
    before.assign(s, hit);
    after.assign(hit + 1);
    return true;
}

std::string StringParser::TrimWhitespace(const std::string& text) { return Xml::Trim(text); }

std::string StringParser::ReflowLines(const std::string& text)
{
    std::string out;
    for (const char* p = text.c_str(); *p; ++p)
        if (*p != '\r' && *p != '\n') out += *p;
    return out;
}
