// Search and filter expressions typed by the user or kept in files: compiled and matched
// against a subject, and "*"/"?" patterns against a plain reference matcher.
// The input is "expression LF subject"; for the wildcard part, "pattern LF text".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "headers/SearchString.h"
#include "headers/SearchText.h"
#include "headers/WildcardMatch.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The reference: dynamic programming over (text position, pattern position).
bool ReferenceWildcard(const std::string& t, const std::string& p)
{
    std::vector<std::vector<char>> m(t.size() + 1, std::vector<char>(p.size() + 1, 0));
    m[t.size()][p.size()] = 1;
    for (size_t i = t.size() + 1; i-- > 0;)
        for (size_t j = p.size(); j-- > 0;) {
            if (p[j] == '*')
                m[i][j] = m[i][j + 1] || (i < t.size() && m[i + 1][j]);
            else if (i < t.size() && (p[j] == '?' || Lower(p[j]) == Lower(t[i])))
                m[i][j] = m[i + 1][j + 1];
        }
    return m[0][0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string first = std::string(input.substr(0, lf)).c_str();
    const std::string second =
        lf == std::string::npos ? std::string() : std::string(input.substr(lf + 1)).c_str();

    IsValidSearchString(first.c_str());
    SearchString search(first.c_str());
    const bool direct = search.Match(second.c_str());
    SearchText prepared;
    prepared.Set(second.c_str());
    if (search.MatchText(prepared) != direct) {
        std::fprintf(stderr, "Match and MatchText differ: \"%s\" on \"%s\"\n", first.c_str(), second.c_str());
        std::abort();
    }
    prepared.Reset();
    SearchString copy(search);
    if (copy.Match(second.c_str()) != direct) std::abort();

    if (first.size() <= 64 && second.size() <= 256 &&
        WildcardMatch(second.c_str(), first.c_str()) != ReferenceWildcard(second, first)) {
        std::fprintf(stderr, "WildcardMatch differs from the reference: pattern \"%s\" text \"%s\"\n",
                     first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
