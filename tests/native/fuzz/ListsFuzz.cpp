// The group master list ("masterlist.txt", from the server's LIST) and a search-string
// list file ("twits.txt"): both read from bytes as their files are read. Every group read
// is found again by Contains; every rule read keeps its line's text; filtering and
// matching take any expression.
// Input: the first line is an expression, the rest the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/TextLines.h"
#include "headers/MasterList.h"
#include "headers/SearchStringList.h"

namespace {

[[noreturn]] void Fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, detail);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', size));
    const std::string expression = std::string(bytes, lf ? static_cast<size_t>(lf - bytes) : size).c_str();
    const char* file = lf ? lf + 1 : bytes + size;
    const size_t fileSize = size - static_cast<size_t>(file - bytes);

    MasterList groups;
    groups.SetText(file, fileSize);
    int names = 0;
    ForEachCrLfLine(file, fileSize, [&](const char*, size_t length) { names += length != 0; });
    if (groups.GetCount() != names) Fail("group count differs from the lines", expression.c_str());
    for (int i = 0; i < groups.GetCount(); ++i) {
        const char* name = groups.GetName(i);
        if (std::strchr(name, ' ')) Fail("a group name holds a blank", name);
        if (!groups.Contains(name)) Fail("a group read is not found", name);
    }
    if (groups.Filter(expression.c_str()) && expression.empty() && groups.GetFilteredCount() != groups.GetCount())
        Fail("an empty filter dropped groups", "");

    SearchStringList rules;
    rules.LoadText(file, fileSize);
    int lines = 0;
    // A bare CR or LF inside a CR LF line ends a rule too: every piece between them that is
    // not empty is one rule.
    ForEachCrLfLine(file, fileSize, [&](const char* line, size_t length) {
        size_t start = 0;
        while (start <= length) {
            size_t end = start;
            while (end < length && line[end] != '\r' && line[end] != '\n') ++end;
            if (end > start) {
                const std::string text(line + start, end - start);
                if (lines < rules.GetCount() && text.c_str() != std::string(rules.GetAt(lines)->GetText()) &&
                    !rules.GetAt(lines)->IsEmpty())
                    Fail("a rule lost its text", text.c_str());
                ++lines;
            }
            start = end + 1;
        }
    });
    if (lines != rules.GetCount()) Fail("rule count differs from the lines", expression.c_str());
    int index = -1;
    rules.FindMatch(expression.c_str(), &index);
    if (index >= rules.GetCount()) Fail("match index out of range", expression.c_str());
    return 0;
}
