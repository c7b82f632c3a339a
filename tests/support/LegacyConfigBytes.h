#pragma once
// Builds the bytes of an old "pellwick.cfg" field by field: 4-byte little-endian numbers and
// strings with a 4-byte length before them; starts with the file's magic.
#include <cstdint>
#include <string>

namespace pwtest {

struct LegacyConfigBytes {
    std::string bytes = std::string("\x1E\x06\x03\x01", 4);
    LegacyConfigBytes& U32(uint32_t value);
    LegacyConfigBytes& Str(const std::string& text);
};

} // namespace pwtest
