#pragma once
// The records a plug-in hands to the search sessions with its messages. Pointers are
// the process's own width, so the records are laid out as the compiler lays out C.
#include <windows.h>

#include <cstdint>

#define PW_PLUGIN_STOPALL (WM_APP + 102)
#define PW_PLUGIN_SETOPTIONS (WM_APP + 103)
#define PW_PLUGIN_GO (WM_APP + 106)
#define PW_PLUGIN_CLOSEALL (WM_APP + 107)
#define PW_PLUGIN_REFRESH (WM_APP + 108)
#define PW_PLUGIN_GETGROUP (WM_APP + 113)

// Which fields of PWPluginSearchInfo are set.
enum : uint32_t {
    kPluginSearchText = 0x2,
    kPluginFilterText = 0x4,
    kPluginRefreshOnOpen = 0x8,
    kPluginAuto = 0x10,
    kPluginUnattended = 0x20,
    kPluginHangUp = 0x40,
    kPluginAutoNext = 0x80,
    kPluginTimeLimit = 0x100,
    kPluginLoop = 0x200,
    kPluginStartFrom = 0x400,
    kPluginLastCount = 0x800,
    kPluginLastNewCount = 0x1000,
};

struct PWPluginSearchInfo {
    uint32_t flags;
    const char* groupList;
    const char* search;
    const char* filter;
    uint8_t refreshOnOpen;
    uint8_t autoSearch;
    uint8_t unattended;
    uint8_t hangUp;
    uint8_t autoNext;
    uint8_t reserved1[3];
    uint32_t timeLimit;
    uint8_t loop;
    uint8_t reserved2[3];
    uint32_t startFrom;
    int32_t lastCount;
    int32_t lastNewCount;
};

struct PWPluginTextBuffer {
    uint32_t size;
    char* buffer;
};
