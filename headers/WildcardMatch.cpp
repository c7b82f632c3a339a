#include "headers/WildcardMatch.h"

namespace {

inline bool SameLetter(unsigned char a, unsigned char b)
{
    if (a == b)
        return true;
    if (a >= 'A' && a <= 'Z')
        a += 32;
    if (b >= 'A' && b <= 'Z')
        b += 32;
    return a == b;
}

} // namespace

bool WildcardMatch(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr)
        return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    // After a "*", only the latest one matters: whatever an earlier "*" would swallow
    // more, the latest can swallow instead, so retrying earlier ones finds nothing new.
    const unsigned char* starP = nullptr;
    const unsigned char* starT = nullptr;
    while (*t != '\0') {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == '\0')
                return true;
            starP = p;
            starT = t;
        } else if (*p != '\0' && (*p == '?' || SameLetter(*p, *t))) {
            ++p;
            ++t;
        } else if (starP != nullptr) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}
