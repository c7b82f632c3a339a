/*
 * Appends numbers low byte first and strings behind their byte count, so Str("ab") adds 02 00 00
 * 00 61 62.
 */
#include "LegacyConfigBytes.h"

namespace pwtest {

LegacyConfigBytes& LegacyConfigBytes::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
}

LegacyConfigBytes& LegacyConfigBytes::Str(const std::string& text)
{
    U32(static_cast<uint32_t>(text.size()));
    bytes += text;
    return *this;
}

} // namespace pwtest
