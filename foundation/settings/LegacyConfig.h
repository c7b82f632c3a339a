#pragma once
// The settings file of old versions, "pellwick.cfg" (read only, never written): magic
// 0x0103061E, a signed version, then length-prefixed strings and 4-byte numbers, more of
// them with each version up to 3. Plain C++ over the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/settings/Config.h"

const uint32_t kLegacyConfigMagic = 0x0103061E;

struct LegacyConfigValue {
    ConfigFieldId id;
    bool isText;
    std::string text;
    uint32_t number;
};

struct LegacyConfig {
    int32_t version = 0;
    // The values the file sets, in file order. A string of length 0 or one cut off by the
    // end of the file sets nothing; a number cut off reads as 0.
    std::vector<LegacyConfigValue> values;
};

// False for a damaged file (wrong magic, or a version below 1), which sets nothing.
bool ParseLegacyConfig(const void* data, size_t size, LegacyConfig& out);

// Lays the values over the settings record.
void ApplyLegacyConfig(const LegacyConfig& legacy);
