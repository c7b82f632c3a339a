/*
 * Routes both ways of opening something through one atomic function pointer, which starts as
 * ShellExecuteA and can be swapped at run time.
 */
#include "foundation/ShellUtil.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>

namespace {

intptr_t RealShellExecute(const char* verb, const char* target)
{
    HINSTANCE h = ShellExecuteA(nullptr, verb, target, nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<intptr_t>(h);
}

std::atomic<ShellLauncher> g_launcher{&RealShellExecute};

intptr_t Launch(const char* verb, const char* target)
{
    // Loaded once, so the test and the call see the same pointer while another thread swaps it.
    ShellLauncher launcher = g_launcher.load();
    return launcher ? launcher(verb, target) : RealShellExecute(verb, target);
}

} // namespace

ShellLauncher SetShellLauncher(ShellLauncher launcher)
{
    // Null is stored as the real launcher, so the value returned here can be passed back later to
    // restore the earlier state.
    return g_launcher.exchange(launcher ? launcher : &RealShellExecute);
}

bool OpenWithShell(const char* target)
{
    Launch("open", target);
    return true;
}

intptr_t ExploreFolder(const char* folder, bool explore)
{
    if (explore) {
        intptr_t rc = Launch("explore", folder);
        if (rc > 32) return rc;
    }
    return Launch("open", folder);
}
