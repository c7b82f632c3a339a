#include <windows.h>

#include "foundation/Globals.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The program-wide objects are built before this point and destroyed after it returns.
    return GlobalsConstructed() == GlobalsCount() ? 0 : 1;
}
