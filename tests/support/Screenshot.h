#pragma once
// Saves what the display shows of a window (a window's own printing comes out blank under
// Wine) as a 24-bit BMP under the build folder's "screenshots", for a person to look at.
#include <windows.h>

#include <string>

namespace pwtest {

// Brings the window to the top, repaints it, runs messages a moment and copies its
// rectangle from the screen into screenshots\<name>.bmp. False when nothing was written.
bool SaveWindowScreenshot(HWND window, const std::string& name);
// The same file from the window's own printing (PrintWindow), to compare with the screen
// copy; under Wine it comes out blank.
bool SavePrintedWindow(HWND window, const std::string& name);

} // namespace pwtest
