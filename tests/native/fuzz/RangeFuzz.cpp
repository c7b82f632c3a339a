// Article range lists ("1-5,7,9-" in the newsrc-like files and the cache index): the text
// must survive a round trip, and adding and subtracting ranges must agree with a plain
// bit set over a window of 128 numbers (at 0, or at the top of the 64-bit space, where
// "last + 1" overflows).
// Input: byte 0 picks the window; then ops of three bytes (op, first, last) up to the first
// LF; the rest is range-list text.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "headers/ArticleRange.h"

namespace {

constexpr size_t kWindow = 128;

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void Compare(const ArticleRangeList& list, const std::bitset<kWindow>& model, uint64_t base, bool counted)
{
    for (size_t i = 0; i < kWindow; ++i)
        if (list.Contains(ArticleNumber(base + i)) != model[i])
            Fail("Contains differs from the model", std::to_string(base + i) + " in " + list.ToString());
    if (counted && list.Count() != model.count())
        Fail("Count differs from the model", std::to_string(model.count()) + " vs " + list.ToString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint64_t base = data[0] & 1 ? ~uint64_t(0) - (kWindow - 1) : 0;
    size_t i = 1;

    ArticleRangeList list, other;
    std::bitset<kWindow> model, otherModel;
    for (; i + 3 <= size && data[i] != '\n'; i += 3) {
        uint64_t a = data[i + 1] % kWindow, b = data[i + 2] % kWindow;
        if (a > b) std::swap(a, b);
        const ArticleRange range(ArticleNumber(base + a), ArticleNumber(base + b));
        switch (data[i] % 6) {
        case 0:
            list.Add(range);
            for (uint64_t n = a; n <= b; ++n) model.set(n);
            break;
        case 1:
            list.Subtract(range);
            for (uint64_t n = a; n <= b; ++n) model.reset(n);
            break;
        case 2:
            list.Normalize();
            Compare(list, model, base, true);
            break;
        case 3:
            other.Add(range);
            for (uint64_t n = a; n <= b; ++n) otherModel.set(n);
            break;
        case 4:
            list.SubtractAll(other);
            model &= ~otherModel;
            break;
        case 5:
            list.Append(other);
            model |= otherModel;
            break;
        }
        Compare(list, model, base, false);
    }
    list.Normalize();
    Compare(list, model, base, true);
    // The text of the list reads back as the same list.
    const std::string text = list.ToString();
    ArticleRangeList again;
    again.FromString(text.c_str());
    again.Normalize();
    if (again.ToString() != text) Fail("range text round trip", text + " -> " + again.ToString());

    // Any text: its list written and read again writes the same text.
    if (i < size) {
        const std::string input = std::string(reinterpret_cast<const char*>(data + i + 1), size - i - 1).c_str();
        ArticleRangeList parsed;
        parsed.FromString(input.c_str());
        const std::string once = parsed.ToString();
        ArticleRangeList reread;
        reread.FromString(once.c_str());
        if (reread.ToString() != once) Fail("text round trip", "\"" + input + "\" -> " + once + " -> " + reread.ToString());
        parsed.Normalize();
        parsed.Count();
    }
    return 0;
}
