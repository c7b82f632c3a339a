/*
 * Cleans a raw file name into a caller's buffer and, separately, tests a finished name without
 * changing it. Cleaning replaces path characters, while the test refuses them.
 */
#include "decode/BeginName.h"

#include <cstring>
#include <strings.h>

bool SanitizeBeginName(const char* raw, char* out)
{
    if (!out)
        return false;
    // Emptied first, so out is a valid string even when raw is null.
    out[0] = 0;
    if (!raw)
        return false;
    size_t n = 0;
    while (n < 256) {
        const unsigned char c = static_cast<unsigned char>(raw[n]);
        if (c < 32 || c == '"')
            break;
        out[n] = strchr("/\\:<>|*?", c) ? '_' : char(c);
        ++n;
    }
    out[n] = 0;
    if (n == 0)
        return false;
    // The underscore replaces the first letter, so "con" becomes "_on" and the length does not
    // grow.
    if (strcasecmp(out, "aux") == 0 || strcasecmp(out, "con") == 0 || strcasecmp(out, "prn") == 0)
        out[0] = '_';
    return true;
}

bool IsContainedFileName(const char* name)
{
    if (!name || !*name)
        return false;
    bool onlyDots = true;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || strchr("/\\:<>|*?\"", c))
            return false;
        if (c != '.')
            onlyDots = false;
    }
    // "." and ".." (and longer runs, which the file system trims to them) name folders.
    return !onlyDots;
}
