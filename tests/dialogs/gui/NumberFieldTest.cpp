// The shared number-field reader: the text rule over a table of texts and ranges, and on a
// real edit field the kept value for an emptied field and the box and focus for a refused one.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dialogs/gui/NumberField.h"
#include "support/MessageBoxRecorder.h"

// Checks the number-field reader on two levels. The first two tests run the text rule alone over
// tables of text, range, expected outcome and value; the other two put text into a real edit
// control and read it back through the parent window and control id. The output variable starts
// from a known value, so a write on an empty or refused text shows up. In the window tests the
// message box recorder has to exist before the first refused read, because its count and texts are
// what the tests compare.
TEST(FieldNumberRule, UnsignedTexts)
{
    struct {
        const char* text;
        // Both limits belong to the range: with 1 to 65535, "65535" is a number while "0" and
        // "65536" are refused.
        uint64_t low, high;
        FieldNumberText expected;
        // Compared for Number rows only; the 0 in the other rows is a filler.
        uint64_t value;
    } cases[] = {
        {"", 1, 65535, FieldNumberText::Empty, 0},
        {"   ", 1, 65535, FieldNumberText::Empty, 0},
        {"119", 1, 65535, FieldNumberText::Number, 119},
        {" 42 ", 0, 100, FieldNumberText::Number, 42},
        {"0", 0, 100, FieldNumberText::Number, 0},
        {"-0", 0, 100, FieldNumberText::Number, 0},
        {"0", 1, 65535, FieldNumberText::Refused, 0},
        {"65536", 1, 65535, FieldNumberText::Refused, 0},
        {"65535", 1, 65535, FieldNumberText::Number, 65535},
        {"-1", 0, 100, FieldNumberText::Refused, 0},
        {"12a", 0, 100, FieldNumberText::Refused, 0},
        {"1 2", 0, 100, FieldNumberText::Refused, 0},
        {"-", 0, 100, FieldNumberText::Refused, 0},
        {"+5", 0, 100, FieldNumberText::Refused, 0},
        {"18446744073709551615", 0, UINT64_MAX, FieldNumberText::Number, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, FieldNumberText::Refused, 0},
        {"4294967296", 0, UINT32_MAX, FieldNumberText::Refused, 0},
        {"000000000000000000000000007", 0, 10, FieldNumberText::Number, 7},
    };
    for (const auto& c : cases) {
        // No row expects 999, so finding it afterwards proves that the call left the output alone.
        uint64_t out = 999;
        EXPECT_EQ(ParseFieldNumber(c.text, c.low, c.high, out), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(out, c.expected == FieldNumberText::Number ? c.value : 999u) << '"' << c.text << '"';
    }
}

// The two texts just past the 64-bit limits must be refused, not wrapped: 9223372036854775808
// would otherwise turn into INT64_MIN and pass the range check.
TEST(FieldNumberRule, SignedTexts)
{
    struct {
        const char* text;
        int64_t low, high;
        FieldNumberText expected;
        int64_t value;
    } cases[] = {
        {"", -1, 100, FieldNumberText::Empty, 0},
        {"-1", -1, 100, FieldNumberText::Number, -1},
        {"-2", -1, 100, FieldNumberText::Refused, 0},
        {"-5", 0, 100, FieldNumberText::Refused, 0},
        {"101", -1, 100, FieldNumberText::Refused, 0},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, FieldNumberText::Number, INT64_MIN},
        {"9223372036854775808", INT64_MIN, INT64_MAX, FieldNumberText::Refused, 0},
        {"-9223372036854775809", INT64_MIN, INT64_MAX, FieldNumberText::Refused, 0},
        {"--1", -10, 10, FieldNumberText::Refused, 0},
    };
    for (const auto& c : cases) {
        int64_t out = 999;
        EXPECT_EQ(ParseSignedFieldNumber(c.text, c.low, c.high, out), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(out, c.expected == FieldNumberText::Number ? c.value : 999) << '"' << c.text << '"';
    }
}

namespace {

struct FieldWindow {
    FieldWindow()
    {
        parent = CreateWindowExA(0, "STATIC", "Field Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // For a child window the menu argument carries the control id, which is how the reader
        // finds this field from the parent.
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), GetModuleHandleA(nullptr),
                               nullptr);
        // A second field to hold the focus, so that a later move to the first one can be seen.
        other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId + 1)), GetModuleHandleA(nullptr),
                                nullptr);
    }
    // Destroying the parent also destroys its two child fields.
    ~FieldWindow() { DestroyWindow(parent); }
    static constexpr int kId = 1001;
    HWND parent, edit, other;
};

} // namespace

TEST(ReadNumberField, EmptyKeepsTheStoredValueAndRefusalShowsTheFieldsBox)
{
    FieldWindow w;
    pwtest::MessageBoxRecorder boxes;
    // 4294967415 is 2^32 + 119. Cut to 32 bits it would be 119, a number in range, so the row
    // proves that the range is checked before the value is narrowed.
    struct {
        const char* text;
        bool ok;
        uint32_t value;  // from a stored 119
    } cases[] = {
        {"", true, 119},
        {"563", true, 563},
        {"0", false, 119},
        {"70000", false, 119},
        {"4294967415", false, 119},
        {"x", false, 119},
    };
    for (const auto& c : cases) {
        boxes.Clear();
        SetWindowTextA(w.edit, c.text);
        // Focus starts on the other field; the check at the end of the loop then proves that the
        // refusal moved it.
        SetFocus(w.other);
        uint32_t value = 119;
        EXPECT_EQ(ReadNumberField(w.parent, FieldWindow::kId, 1u, 65535u, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.ok) {
            EXPECT_EQ(boxes.Count(), 0u) << c.text;
            continue;
        }
        // Stops here if no box was shown, since the next lines index the first one.
        ASSERT_EQ(boxes.Count(), 1u) << c.text;
        EXPECT_EQ(boxes.Boxes()[0].text, "Please enter a number from 1 to 65535.");
        EXPECT_EQ(boxes.Boxes()[0].caption, "Field Owner");
        EXPECT_EQ(GetFocus(), w.edit) << c.text;
    }
}

TEST(ReadNumberField, SignedBitsKeepTheirSign)
{
    FieldWindow w;
    pwtest::MessageBoxRecorder boxes;
    // The signed value travels in an unsigned variable: -1 is stored as 0xFFFFFFFF.
    uint32_t bits = static_cast<uint32_t>(-1);
    SetWindowTextA(w.edit, "");
    EXPECT_TRUE(ReadSignedField(w.parent, FieldWindow::kId, -1, 1000, bits));
    EXPECT_EQ(bits, static_cast<uint32_t>(-1));
    SetWindowTextA(w.edit, "-1");
    // Overwritten so that the -1 expected next can come only from the text.
    bits = 5;
    EXPECT_TRUE(ReadSignedField(w.parent, FieldWindow::kId, -1, 1000, bits));
    EXPECT_EQ(bits, static_cast<uint32_t>(-1));
    SetWindowTextA(w.edit, "-2");
    EXPECT_FALSE(ReadSignedField(w.parent, FieldWindow::kId, -1, 1000, bits));
    EXPECT_EQ(bits, static_cast<uint32_t>(-1));
    // One box for three reads: the empty text and "-1" showed none.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please enter a number from -1 to 1000.");
}
