#pragma once
// The lexical layer of RFC 822 / RFC 2045 header values: blanks, comments, tokens, quoted
// strings, ";"-parameters and the e-mail address of a From value. Tolerant by design: a
// malformed value is read as far as it goes and nothing is ever reported beyond a false
// result. Every reader works on a cursor into a NUL-terminated text and moves it past what
// it consumed; it never reads past the terminator. Plain C++ (no Win32 here), no state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/FlexiString.h"

class MIME {
public:
    virtual ~MIME() {}

    // Not a blank, control character, NUL or tspecial; "." , DEL and 8-bit bytes are.
    static bool IsTokenChar(char c);
    // Blanks, TABs and (nested) comments.
    static void SkipSpace(const char*& cursor);
    // One comment when the cursor stands on "(".
    static void SkipComment(const char*& cursor);
    // Blanks and comments, then at least one digit (the value wraps in 32 bits).
    static bool GetNumber(const char*& cursor, uint32_t& value);

    // One token; false (output untouched) when none starts here, or for an empty text
    // (output cleared).
    static bool GetToken(CFlexiStringBase& out, const char*& cursor);
    // The name of a parameter: exactly a token.
    static bool GetAttribute(CFlexiStringBase& out, const char*& cursor);
    // One quoted string without its quotes and escapes; an unterminated one counts.
    static bool GetQuotedString(CFlexiStringBase& out, const char*& cursor);
    // A quoted string when a double quote comes next, else a token.
    static bool GetWordOrQuoted(CFlexiStringBase& out, const char*& cursor);
    // ";" name ["=" value]. True with an empty value for a parameter without one.
    static bool GetParameter(const char*& cursor, CFlexiStringBase& name, CFlexiStringBase& value);
    // The address around the first "@" of the text; "" when there is none.
    static std::string ExtractAddress(const char* text);
};

// Case-insensitive substring search: the needle's first position in the text, or null.
// An empty needle is found at the start; a null text or needle gives null.
const char* FindNoCase(const char* text, const char* needle);
