/*
 * Copies a window's pixels into a 24-bit memory bitmap and writes it out as a BMP file. Both
 * public functions share SaveWindowBitmap and differ only in the fill step: one copies from the
 * screen, the other asks the window to print itself.
 */
#include "support/Screenshot.h"

#include "support/MessagePump.h"
#include "support/TestSupport.h"

namespace pwtest {

namespace {

// The window's rectangle as a 24-bit BMP under screenshots\<name>.bmp; fill draws it
// into the memory DC.
template <typename Fill>
bool SaveWindowBitmap(HWND window, const std::string& name, Fill fill)
{
    RECT rc;
    if (!GetWindowRect(window, &rc)) return false;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A positive height stores the rows bottom-up, the order a BMP file uses, so the bits can be
    // written unchanged.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        fill(mem, screen, rc);
        SelectObject(mem, old);
        // Rows are padded to a multiple of four bytes: 101 pixels need 303 bytes and take 304.
        const int stride = (w * 3 + 3) & ~3;
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
        std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
        bytes.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
        // The pixels belong to the bitmap, so they are copied before DeleteObject releases it.
        bytes.append(static_cast<const char*>(bits), static_cast<size_t>(stride * h));
        std::string folder = BinaryDir() + "\\screenshots";
        CreateDirectoryA(folder.c_str(), nullptr);
        ok = WriteFileBytes(folder + "\\" + name + ".bmp", bytes);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace

bool SaveWindowScreenshot(HWND window, const std::string& name)
{
    // The copy reads the screen, so any window lying above this one would end up in the picture.
    // Topmost keeps ordinary windows below it, without moving or resizing it.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    const bool ok = SaveWindowBitmap(window, name, [](HDC mem, HDC screen, const RECT& rc) {
        BitBlt(mem, 0, 0, rc.right - rc.left, rc.bottom - rc.top, screen, rc.left, rc.top, SRCCOPY);
    });
    // Later checks of the same test must not find the window still above everything.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return ok;
}

bool SavePrintedWindow(HWND window, const std::string& name)
{
    return SaveWindowBitmap(window, name, [window](HDC mem, HDC, const RECT&) { PrintWindow(window, mem, 0); });
}

} // namespace pwtest
