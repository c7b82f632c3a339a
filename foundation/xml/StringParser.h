#pragma once
// Small static text helpers for header-style lines; never instantiated.
#include <string>

class StringParser {
public:
    virtual ~StringParser() = default;
    // Splits at the first separator: true with before/after set; false leaves both alone.
    static bool SplitAtChar(const std::string& text, char separator, std::string& before, std::string& after);
    static std::string TrimWhitespace(const std::string& text);
    // Removes every CR and LF, joining the lines with nothing between them.
    static std::string ReflowLines(const std::string& text);
};
