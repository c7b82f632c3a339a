// The uninstaller's entry point: no window, no arguments, exit code 0 on every path.
#include <windows.h>

#include "uninstaller/Uninstall.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return PWUninstallerMain();
}
