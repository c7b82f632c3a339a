#include <windows.h>

#include "app/StartUp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    // The program-wide objects are built before this point and destroyed after it returns.
    return RunPellwick(instance, commandLine);
}
