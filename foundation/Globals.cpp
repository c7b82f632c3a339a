// One unit, so the order below is the order of construction (and the reverse that of
// destruction). Globals of this layer that live with their own code (the log folder,
// gShredMethods, the Kernel32 wrappers, gExePathOverride, gPaths, gSettingsXml) need no other global to
// be built or destroyed, so their place relative to these does not matter.
#include "foundation/Globals.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Plain integers: constant-initialised before any constructor runs and never destroyed.
int g_constructed = 0;
int g_destroyed = 0;
const int kGlobalCount = 12;

// Built before and destroyed after every global below. When the environment names a
// trace file, it records there how many globals were built and destroyed, which is how
// a test sees a clean start and exit of a whole program.
struct GlobalsTrace {
    GlobalsTrace() = default;
    ~GlobalsTrace()
    {
        const char* path = getenv("PW_GLOBALS_TRACE");
        if (!path || !*path) return;
        FILE* f = fopen(path, "wb");
        if (!f) return;
        fprintf(f, "globals %d constructed %d destroyed %d\n", kGlobalCount, g_constructed,
                g_destroyed);
        fclose(f);
    }
} s_globalsTrace;

// Placed after each global: built right after it, destroyed right before it.
struct LifeMark {
    LifeMark() { ++g_constructed; }
    ~LifeMark() { ++g_destroyed; }
};
} // namespace

CPWMutex gCacheMutex(nullptr, FALSE, PW_CACHE_MUTEX_NAME);
static LifeMark s_markCacheMutex;
StaticCriticalSection gSettingsLock;
static LifeMark s_markSettingsLock;
Settings gMimeDecoderSettings;
static LifeMark s_markMimeDecoderSettings;
StaticCriticalSection gHistoryLock;
static LifeMark s_markHistoryLock;
std::string gHistoryFilePath;
static LifeMark s_markHistoryFilePath;
Settings gUUDecoderSettings;
static LifeMark s_markUUDecoderSettings;
Settings gFilenameCheckerSettings;
static LifeMark s_markFilenameCheckerSettings;
Settings gJoinerSettings;
static LifeMark s_markJoinerSettings;
std::string g_ProxyPassword;
static LifeMark s_markProxyPassword;
Settings gCommandLineSettings;
static LifeMark s_markCommandLineSettings;
Settings gFolderDialogSettings;
static LifeMark s_markFolderDialogSettings;
Settings gSettings;
static LifeMark s_markSettings;

int GlobalsCount() { return kGlobalCount; }
int GlobalsConstructed() { return g_constructed; }
int GlobalsDestroyed() { return g_destroyed; }
