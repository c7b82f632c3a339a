#pragma once
// Decoder lines of "log.txt": written only while the "declog" switch is on.
#include "foundation/Log.h"

#define DECLOG(...)                \
    do {                           \
        if (g_DecLogOn)            \
            DebugLog(__VA_ARGS__); \
    } while (0)
