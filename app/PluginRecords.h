#pragma once
// The records a plug-in hands to the search sessions with its messages: they are the
// plug-in interface's own (app/plugins/pwplugin.h); the flag names below are the
// sessions' spelling of its PW_SEARCH_* bits.
#include <cstdint>

#include "app/plugins/pwplugin.h"

// Which fields of PWPluginSearchInfo are set.
enum : uint32_t {
    kPluginSearchText = PW_SEARCH_TEXT,
    kPluginFilterText = PW_SEARCH_FILTER,
    kPluginRefreshOnOpen = PW_SEARCH_REFRESHONOPEN,
    kPluginAuto = PW_SEARCH_AUTO,
    kPluginUnattended = PW_SEARCH_UNATTENDED,
    kPluginHangUp = PW_SEARCH_HANGUP,
    kPluginAutoNext = PW_SEARCH_AUTONEXT,
    kPluginTimeLimit = PW_SEARCH_TIMELIMIT,
    kPluginLoop = PW_SEARCH_LOOP,
    kPluginStartFrom = PW_SEARCH_STARTFROM,
    kPluginLastCount = PW_SEARCH_LASTCOUNT,
    kPluginLastNewCount = PW_SEARCH_LASTNEWCOUNT,
};
