#pragma once
// What the settings loader and saver hand to, and take from, the parts of the program
// above the foundation (session client, engine, expressions, launcher, dialogs), which
// keep their own copies of some options. Those parts fill in their entries at start-up;
// an entry left null is skipped, which is also what the headless tests rely on.
#include <cstdint>

#include <windows.h>

// The engine window's message that makes it read the server list of "pellwk.xml" again;
// lParam is the file's path (a NUL-terminated text), sent so that the sender waits, or 0,
// posted, for the file it read last.
const UINT kEngineLoadSettingsMessage = WM_APP + 11;   // PW_ENGINE_LOADSETTINGS

struct ConfigLinks {
    // Session client: the bandwidth-limit switch and its limit in kilobits per second.
    void (*setBandwidth)(bool on, uint32_t kilobits) = nullptr;
    void (*getBandwidth)(bool* on, uint32_t* kilobits) = nullptr;
    // Dial-up: its copy of the dial option.
    void (*setDialOption)(uint32_t option) = nullptr;
    // The switch "log" is on: turn on the session client's, download queue's, downloader's,
    // slots' and search sessions' own log flags.
    void (*turnOnModuleLogs)() = nullptr;
    // The switch "ilog" is on: turn on the session client's connection-detail log.
    void (*turnOnConnectionDetailLog)() = nullptr;
    // Expressions: the implicit operator (AND when true) and the program-wide header
    // filter, global search and global filter expressions.
    void (*setImplicitOperatorAnd)(bool andByDefault) = nullptr;
    void (*compileGlobalExpressions)(const char* headerFilter, const char* search, const char* filter) = nullptr;
    // The user log list on or off.
    void (*setUserLogOn)(bool on) = nullptr;
    // The decoders' folder list "folders.txt".
    bool (*loadFolderList)(const char* path) = nullptr;
    bool (*saveFolderList)() = nullptr;
    // The Search dialog's two start values (the last N, the last N new).
    void (*setStartValues)(uint64_t startFrom, uint64_t startFromLastNew) = nullptr;
    void (*getStartValues)(uint64_t* startFrom, uint64_t* startFromLastNew) = nullptr;
    // The worker engine's window; null while no engine runs.
    HWND (*engineWindow)() = nullptr;
    // The update check reads its values again.
    void (*reloadUpdateSettings)() = nullptr;
};

extern ConfigLinks gConfigLinks;
