#pragma once
// Writes what the display shows of a window as "<build>\screenshots\<name>.bmp", for the
// window tests' screenshots (a window's own printing comes out blank under Wine).
#include <windows.h>

#include <string>

namespace pwtest {

bool SaveWindowShot(HWND window, const std::string& name);

} // namespace pwtest
