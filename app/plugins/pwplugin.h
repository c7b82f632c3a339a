/* pwplugin.h - everything a Pellwick plug-in needs: its exports, the records it gets and
 * gives, and the messages it may send to the program. C and C++.
 *
 * WHAT A PLUG-IN IS
 *   A DLL whose file name ends in ".pwplugin", placed in one of these folders:
 *     %APPDATA%\Pellwick\Plugins\        (looked at first)
 *     %LOCALAPPDATA%\Pellwick\Plugins\
 *     <program folder>\Plugins\
 *   A file name found in an earlier folder is not loaded again from a later one. At most
 *   100 plug-ins are loaded; they get the ids 100, 101, ... in load order.
 *
 * EXPORTS (all optional; look-up by these exact, undecorated names: export them with a
 * .def file or extern "C" __declspec(dllexport)). Each returns a one-byte bool.
 *     bool OnInit(void)            right after the DLL is loaded, before any window exists.
 *     bool OnStart(PWPluginStartInfo* info)
 *                                  once, when the program has loaded its data files. Check
 *                                  info->size and info->magic, keep info->mainWindow and
 *                                  info->id, and copy the two folder texts: they are valid
 *                                  only during this call. To get an item in the Plugins
 *                                  menu, send PW_PLUGIN_SETNAME from here.
 *     bool OnExit(void)            once, first thing at shut-down.
 *     bool OnSettings(void)        the user chose the plug-in's item in the Plugins menu.
 *     bool OnViewFile(const char* fileName, const char* outputFolder, const char* firstPart)
 *                                  a decoded file is about to be shown (setting "Show
 *                                  pictures" on). Return true when you showed it: no later
 *                                  plug-in and no built-in viewer is asked. (For a single
 *                                  MIME article decoded as it arrives, the second text is
 *                                  the article's "From" value instead of the folder.)
 *     bool OnFileDecoded(const char* fileName, const char* outputFolder, const char* firstPart)
 *                                  a download was decoded; every plug-in is told.
 *   All calls come on the program's GUI thread; while one runs the program waits. An
 *   exception (C++ throw) that leaves an export is caught and counts as false. A hardware
 *   fault (access violation, illegal instruction, division by zero) inside an export or
 *   your group-list callback is caught too: the call counts as false, your plug-in gets
 *   no further calls for the rest of the run (not even OnExit), and the error log says why.
 *
 * MESSAGES
 *   Send them with SendMessage to info->mainWindow, from inside one of your exports (that
 *   is, from the program's GUI thread). Messages that carry a pointer (SETNAME,
 *   STARTSEARCH, SETOPTIONS, ADDTWIT, LISTGROUPLISTS, GETGROUP) and those that drive the
 *   sessions (STOPALL, GO, CLOSEALL, REFRESH) are refused with result 0 when they come
 *   from any other thread or process, and messages POSTED in the range
 *   PW_PLUGIN_FIRST..PW_PLUGIN_LAST are dropped unread. Where wParam is "id", pass your
 *   own id from PWPluginStartInfo: failures are then reported in your status value
 *   (PW_PLUGIN_GETSTATUS).
 *
 *   Message                  wParam  lParam                          result
 *   PW_PLUGIN_SETNAME        id      const char* menu text           1, 0 unknown id / null
 *   PW_PLUGIN_STARTSEARCH    -       PWPluginSearchInfo*             1 session opened, else 0
 *   PW_PLUGIN_STOPALL        -       -                               1 (all sessions stop)
 *   PW_PLUGIN_SETOPTIONS     id      PWPluginSearchInfo*             1; 0 + status 3 no session,
 *                                                                    0 + status 1 null record
 *   PW_PLUGIN_GETQUEUED      -       -                               articles queued, all sessions
 *   PW_PLUGIN_ISIDLE         -       -                               1 when nothing is queued
 *   PW_PLUGIN_GO             -       -                               1 (all sessions resume)
 *   PW_PLUGIN_CLOSEALL       -       -                               1 (all sessions close)
 *   PW_PLUGIN_REFRESH        id      0 from server, else cache only  session's result;
 *                                                                    0 + status 3 no session
 *   PW_PLUGIN_ADDTWIT        -       const char* twit expression     1; 0 when lParam is null
 *   PW_PLUGIN_GETSTATUS      id      -                               your status, 0 unknown id
 *   PW_PLUGIN_SETSTATUS      id      new status value                1, 0 unknown id
 *   PW_PLUGIN_LISTGROUPLISTS id      PWPluginListGroupListsInfo*     1; 0 + status 1 when null
 *   PW_PLUGIN_GETGROUP       id (!0) PWPluginTextBuffer*             1 copied; 0 + status 1 (no
 *                                                                    record/buffer), 2 (size not
 *                                                                    larger than the name), 3 (no
 *                                                                    session); 0 when id is 0
 *   STARTSEARCH opens a session only while none is open. SETOPTIONS, REFRESH and GETGROUP
 *   act on the first open session.
 *
 * LAYOUT
 *   The records are plain C structs with the compiler's natural alignment: every pointer
 *   and handle is pointer-sized. A 32-bit build has the classic 44-byte records; this
 *   64-bit program uses the offsets checked by the static_asserts at the end of this file.
 *   Fill "size" with sizeof, never with a number.
 */
#ifndef PWPLUGIN_H
#define PWPLUGIN_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#define PW_PLUGIN_MAGIC 0xCA0CA0CAu

/* ---- Messages (to PWPluginStartInfo.mainWindow) ---- */
#define PW_PLUGIN_FIRST (WM_APP + 100)
#define PW_PLUGIN_SETNAME (WM_APP + 100)
#define PW_PLUGIN_STARTSEARCH (WM_APP + 101)
#define PW_PLUGIN_STOPALL (WM_APP + 102)
#define PW_PLUGIN_SETOPTIONS (WM_APP + 103)
#define PW_PLUGIN_GETQUEUED (WM_APP + 104)
#define PW_PLUGIN_ISIDLE (WM_APP + 105)
#define PW_PLUGIN_GO (WM_APP + 106)
#define PW_PLUGIN_CLOSEALL (WM_APP + 107)
#define PW_PLUGIN_REFRESH (WM_APP + 108)
#define PW_PLUGIN_ADDTWIT (WM_APP + 109)
#define PW_PLUGIN_GETSTATUS (WM_APP + 110)
#define PW_PLUGIN_SETSTATUS (WM_APP + 111)
#define PW_PLUGIN_LISTGROUPLISTS (WM_APP + 112)
#define PW_PLUGIN_GETGROUP (WM_APP + 113)
#define PW_PLUGIN_LAST (WM_APP + 113)

/* ---- Status values the program sets when a message fails ---- */
#define PW_PLUGIN_STATUS_NORECORD 1     /* no record or no buffer was given */
#define PW_PLUGIN_STATUS_TOOSMALL 2     /* the buffer is too small (the NUL needs a byte) */
#define PW_PLUGIN_STATUS_NOSESSION 3    /* no search session is open */

/* ---- Given to OnStart: your own copy, valid during the call ---- */
typedef struct PWPluginStartInfo {
    uint32_t size;              /* sizeof(PWPluginStartInfo) */
    uint32_t magic;             /* PW_PLUGIN_MAGIC */
    uint32_t majorVersion;      /* program version, from its version resource */
    uint32_t minorVersion;
    uint32_t buildNumber;
    HWND mainWindow;            /* send the plug-in messages here */
    HMENU mainMenu;             /* the main window's menu bar */
    const char* programFolder;  /* the program's folder, ends in "\" (valid during OnStart) */
    const char* pluginFolder;   /* this DLL's folder, ends in "\" (valid during OnStart) */
    HWND statusBar;             /* the main window's status bar */
    uint32_t id;                /* this plug-in's id (100-199): wParam of its messages */
} PWPluginStartInfo;

/* ---- PWPluginSearchInfo.flags: a field is read only when its bit is set ---- */
#define PW_SEARCH_TEXT 0x2u          /* search */
#define PW_SEARCH_FILTER 0x4u        /* filter */
#define PW_SEARCH_REFRESHONOPEN 0x8u /* refreshOnOpen (only when a session opens) */
#define PW_SEARCH_AUTO 0x10u         /* autoSearch; off -> on refreshes at once */
#define PW_SEARCH_UNATTENDED 0x20u   /* unattended, as scheduled sessions */
#define PW_SEARCH_HANGUP 0x40u       /* hangUp after the last group */
#define PW_SEARCH_AUTONEXT 0x80u     /* autoNext */
#define PW_SEARCH_TIMELIMIT 0x100u   /* timeLimit, seconds, 0 = none */
#define PW_SEARCH_LOOP 0x200u        /* loop */
#define PW_SEARCH_STARTFROM 0x400u   /* startFrom: 0 New, 1 All, 2 Last N, 3 Last N new */
#define PW_SEARCH_LASTCOUNT 0x800u   /* lastCount (N of Last N); default 1000 */
#define PW_SEARCH_LASTNEWCOUNT 0x1000u /* lastNewCount (N of Last N new); default 1000 */

/* lParam of PW_PLUGIN_STARTSEARCH and PW_PLUGIN_SETOPTIONS. */
typedef struct PWPluginSearchInfo {
    uint32_t flags;
    const char* groupList;      /* STARTSEARCH: the group list's file name (in the group-list
                                   folder), required; SETOPTIONS ignores it */
    const char* search;
    const char* filter;
    uint8_t refreshOnOpen;      /* 0 or 1, as the other byte options */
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
} PWPluginSearchInfo;

/* The PW_PLUGIN_LISTGROUPLISTS callback: one group-list file name (no folder) and your
   context. Return true to go on, false to stop. */
typedef bool(WINAPI* PWGroupListCallback)(const char* fileName, LPARAM context);

/* lParam of PW_PLUGIN_LISTGROUPLISTS. */
typedef struct PWPluginListGroupListsInfo {
    PWGroupListCallback callback;
    LPARAM context;             /* passed back unchanged; pointer-sized */
} PWPluginListGroupListsInfo;

/* lParam of PW_PLUGIN_GETGROUP: the name and its NUL are copied into buffer. */
typedef struct PWPluginTextBuffer {
    uint32_t size;              /* bytes at buffer: must be larger than the name's length */
    char* buffer;
} PWPluginTextBuffer;

/* ---- The exports' types ---- */
typedef bool (*PWPluginFunction0)(void);
typedef bool (*PWPluginStartFunction)(PWPluginStartInfo* info);
typedef bool (*PWPluginFileFunction)(const char* fileName, const char* outputFolder, const char* firstPart);

/* ---- The layout, checked ---- */
#ifdef __cplusplus
#define PWPLUGIN_ASSERT(c, m) static_assert(c, m)
#else
#define PWPLUGIN_ASSERT(c, m) _Static_assert(c, m)
#endif
#ifdef _WIN64
PWPLUGIN_ASSERT(sizeof(void*) == 8, "64-bit layout");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, buildNumber) == 16, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, mainWindow) == 24, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, mainMenu) == 32, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, programFolder) == 40, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, pluginFolder) == 48, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, statusBar) == 56, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, id) == 64, "start record");
PWPLUGIN_ASSERT(sizeof(PWPluginStartInfo) == 72, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, groupList) == 8, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, search) == 16, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, filter) == 24, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, refreshOnOpen) == 32, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, autoNext) == 36, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, timeLimit) == 40, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, loop) == 44, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, startFrom) == 48, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, lastCount) == 52, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, lastNewCount) == 56, "search record");
PWPLUGIN_ASSERT(sizeof(PWPluginSearchInfo) == 64, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginListGroupListsInfo, context) == 8, "list record");
PWPLUGIN_ASSERT(sizeof(PWPluginListGroupListsInfo) == 16, "list record");
PWPLUGIN_ASSERT(offsetof(PWPluginTextBuffer, buffer) == 8, "buffer record");
PWPLUGIN_ASSERT(sizeof(PWPluginTextBuffer) == 16, "buffer record");
#else
/* The classic 32-bit form: 4-byte fields throughout. */
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, mainWindow) == 20, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, pluginFolder) == 32, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginStartInfo, id) == 40, "start record");
PWPLUGIN_ASSERT(sizeof(PWPluginStartInfo) == 44, "start record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, refreshOnOpen) == 16, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, timeLimit) == 24, "search record");
PWPLUGIN_ASSERT(offsetof(PWPluginSearchInfo, lastNewCount) == 40, "search record");
PWPLUGIN_ASSERT(sizeof(PWPluginSearchInfo) == 44, "search record");
PWPLUGIN_ASSERT(sizeof(PWPluginListGroupListsInfo) == 8, "list record");
PWPLUGIN_ASSERT(sizeof(PWPluginTextBuffer) == 8, "buffer record");
#endif
#undef PWPLUGIN_ASSERT

#endif /* PWPLUGIN_H */
