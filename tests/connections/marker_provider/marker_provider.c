/* A stand-in for a planted OpenSSL provider module: it does nothing but leave a mark in
   the process that loads it, so a test can tell whether a configuration file naming it
   was read. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableA("PW_MARKER_PROVIDER_LOADED", "1");
    return TRUE;
}
