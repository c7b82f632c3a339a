/*
 * Reads whole numbers from dialog fields and checks them against a range. The text goes from
 * FieldText to a parse function, which uses SplitNumber and Magnitude and answers Empty, Number or
 * Refused. The Read functions keep the caller's value for Empty, replace it for Number, and for
 * Refused show a message and return false. The 32-bit overloads pass through the 64-bit ones.
 */
#include "dialogs/gui/NumberField.h"

#include "foundation/MessageBoxHook.h"

namespace {

// The digits between the spaces, with a leading minus sign taken off (negative set).
// False when anything but digits is left, or no digit at all.
bool SplitNumber(const std::string& text, bool& negative, std::string& digits, bool& empty)
{
    // Spaces and tabs are trimmed at the ends only: "  -5 " gives a minus and "5", while "- 5" and
    // "+5" fail the digit check.
    size_t begin = text.find_first_not_of(" \t");
    empty = begin == std::string::npos;
    if (empty) return false;
    size_t end = text.find_last_not_of(" \t") + 1;
    negative = text[begin] == '-';
    if (negative) ++begin;
    digits = text.substr(begin, end - begin);
    // A lone "-" is refused, not treated as empty.
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// The digits as a magnitude; false when it does not fit in 64 bits.
bool Magnitude(const std::string& digits, uint64_t& value)
{
    value = 0;
    for (char c : digits) {
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap unnoticed. At
        // 1844674407370955161 a next digit of 5 still fits and gives the 64-bit maximum; a 6 is
        // refused.
        if (value > (UINT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

std::string FieldText(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    // A missing control has length 0 and so reads like an empty field.
    int length = GetWindowTextLengthA(control);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(control, &text[0], static_cast<int>(text.size()));
    // The reported length can exceed what is copied, so the string is cut to the real count, which
    // also drops the NUL.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

} // namespace

FieldNumberText ParseFieldNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& out)
{
    bool negative = false, empty = false;
    std::string digits;
    if (!SplitNumber(text, negative, digits, empty)) return empty ? FieldNumberText::Empty : FieldNumberText::Refused;
    uint64_t value = 0;
    if (!Magnitude(digits, value)) return FieldNumberText::Refused;
    // "-0" is still 0; any other negative number is below an unsigned range.
    if (negative && value != 0) return FieldNumberText::Refused;
    if (value < low || value > high) return FieldNumberText::Refused;
    out = value;
    return FieldNumberText::Number;
}

FieldNumberText ParseSignedFieldNumber(const std::string& text, int64_t low, int64_t high, int64_t& out)
{
    bool negative = false, empty = false;
    std::string digits;
    if (!SplitNumber(text, negative, digits, empty)) return empty ? FieldNumberText::Empty : FieldNumberText::Refused;
    // A range starting at 0 or above takes no minus sign, not even in "-0".
    if (negative && low >= 0) return FieldNumberText::Refused;
    uint64_t magnitude = 0;
    if (!Magnitude(digits, magnitude)) return FieldNumberText::Refused;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (magnitude > limit) return FieldNumberText::Refused;
    // Negating while still unsigned avoids signed overflow for the lowest value, whose magnitude
    // has no positive int64_t form.
    int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < low || value > high) return FieldNumberText::Refused;
    out = value;
    return FieldNumberText::Number;
}

void RefuseNumberField(HWND dialog, int controlId, const std::string& low, const std::string& high)
{
    // The dialog may be a child page, so the caption is taken from its top-level window.
    HWND root = GetAncestor(dialog, GA_ROOT);
    char caption[256] = {};
    GetWindowTextA(root ? root : dialog, caption, sizeof caption);
    std::string text = "Please enter a number from " + low + " to " + high + ".";
    PWMessageBox(dialog, text.c_str(), caption[0] ? caption : "Pellwick", MB_OK | MB_ICONWARNING);
    HWND control = GetDlgItem(dialog, controlId);
    if (control) {
        SetFocus(control);
        // Selects the whole text, so that typing replaces the refused number.
        SendMessageA(control, EM_SETSEL, 0, -1);
    }
}

bool ReadNumberField(HWND dialog, int controlId, uint64_t low, uint64_t high, uint64_t& value)
{
    uint64_t read = 0;
    switch (ParseFieldNumber(FieldText(dialog, controlId), low, high, read)) {
    case FieldNumberText::Empty:
        // The range is not applied here: an empty field succeeds with whatever value the caller
        // already had.
        return true;
    case FieldNumberText::Number:
        value = read;
        return true;
    case FieldNumberText::Refused:
        break;
    }
    RefuseNumberField(dialog, controlId, std::to_string(low), std::to_string(high));
    return false;
}

bool ReadNumberField(HWND dialog, int controlId, uint32_t low, uint32_t high, uint32_t& value)
{
    // Starts as the current value, so an empty field hands it back unchanged.
    uint64_t wide = value;
    if (!ReadNumberField(dialog, controlId, uint64_t(low), uint64_t(high), wide)) return false;
    // Nothing is lost in narrowing: wide is either the old 32-bit value or a number no greater
    // than high.
    value = static_cast<uint32_t>(wide);
    return true;
}

bool ReadSignedField(HWND dialog, int controlId, int64_t low, int64_t high, int64_t& value)
{
    int64_t read = 0;
    switch (ParseSignedFieldNumber(FieldText(dialog, controlId), low, high, read)) {
    case FieldNumberText::Empty:
        return true;
    case FieldNumberText::Number:
        value = read;
        return true;
    case FieldNumberText::Refused:
        break;
    }
    RefuseNumberField(dialog, controlId, std::to_string(low), std::to_string(high));
    return false;
}

bool ReadSignedField(HWND dialog, int controlId, int32_t low, int32_t high, uint32_t& bits)
{
    // The cast to int32_t restores the sign before widening: 0xFFFFFFFF becomes -1, not
    // 4294967295. An empty field then turns -1 back into the same bits.
    int64_t wide = static_cast<int32_t>(bits);
    if (!ReadSignedField(dialog, controlId, int64_t(low), int64_t(high), wide)) return false;
    bits = static_cast<uint32_t>(static_cast<int32_t>(wide));
    return true;
}
