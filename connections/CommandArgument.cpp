/*
 * Refuses an empty text, then tests each byte as unsigned, so that bytes from 0x80 up pass.
 */
#include "connections/CommandArgument.h"

#include <cstring>

bool IsSafeCommandArgument(const std::string& text, bool allowWildmat)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '<' || c == '>')
            return false;
        if (!allowWildmat && c != 0 && std::strchr("*?[]\\,!", c))
            return false;
    }
    return true;
}
