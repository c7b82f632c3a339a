#pragma once
// Reading a number the user typed into a dialog's edit field, against the range the value
// may take. An emptied field keeps the value stored before (an empty field is no request to
// change it, and 0 is rarely a harmless value); a text that is no number, or a number
// outside the range, is refused with a box naming the range, and the field gets the focus
// with its text selected so the user can correct it. GUI thread only.
#include <windows.h>

#include <cstdint>
#include <string>

enum class FieldNumberText {
    Empty,    // nothing but spaces: keep the stored value
    Number,   // a number inside the range, in the out value
    Refused,  // not a number, or outside the range (too many digits included)
};

// The rule over a text already read: leading and trailing spaces allowed, digits only, a
// minus sign only when low is below 0. Nothing is shown.
FieldNumberText ParseFieldNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& out);
FieldNumberText ParseSignedFieldNumber(const std::string& text, int64_t low, int64_t high, int64_t& out);

// The field's number into value (left as it is when the field is empty); false, with the box
// shown and the field focused, when the field's text is refused (value left as it is).
bool ReadNumberField(HWND dialog, int controlId, uint64_t low, uint64_t high, uint64_t& value);
bool ReadNumberField(HWND dialog, int controlId, uint32_t low, uint32_t high, uint32_t& value);
bool ReadSignedField(HWND dialog, int controlId, int64_t low, int64_t high, int64_t& value);
// For the 32-bit fields of the settings record that hold a signed number as their bits.
bool ReadSignedField(HWND dialog, int controlId, int32_t low, int32_t high, uint32_t& bits);

// The refusal alone (the box and the focus), for a caller that checks a field itself.
void RefuseNumberField(HWND dialog, int controlId, const std::string& low, const std::string& high);
