// The web update reply as received bytes: gathered into lines (in reads split at the
// first byte's choice) and each line parsed. Lines never pass the limit, titles stay
// printable and short, and the button choice on what was read always has a text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/UpdateCheckRules.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    size_t split = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    if (split > n) split = n;
    UPLineGatherer g;
    UPVersion latest;
    uint32_t news = 0;
    auto onLine = [&](const char* line, size_t length) {
        if (length > kUPMaxLine) Fail("line longer than the limit");
        UPReplyLine r = UPParseReplyLine(line, length);
        if (r.title.size() > kUPMaxTitle) Fail("title longer than the limit");
        for (char c : r.title)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) Fail("unprintable title");
        if (r.kind == UPLineKind::Patch) latest = r.patch;
        if (r.kind == UPLineKind::News) news = r.number;
    };
    g.Feed(text, split, onLine);
    g.Feed(text + split, n - split, onLine);
    if (g.Pending() > kUPMaxLine) Fail("pending line longer than the limit");
    for (uint32_t options : {0u, 4u, 7u, 8u, 0x20u}) {
        UPButtonDecision d = UPDecideButton({2, 1, 197}, latest, 0, news, options);
        if (UPButtonText(d).empty() || d.log.empty()) Fail("button without text");
    }
    return 0;
}
