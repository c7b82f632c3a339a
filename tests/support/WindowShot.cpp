/*
 * Copies a window's rectangle from the screen into a 24-bit bitmap and writes it as a BMP file.
 * Because the pixels come from the screen, the window is first raised, repainted and given time to
 * show; afterwards it is made non-topmost.
 */
#include "support/WindowShot.h"

#include "support/MessagePump.h"
#include "support/TestSupport.h"

namespace pwtest {

bool SaveWindowShot(HWND window, const std::string& name)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(300);
    RECT rc;
    GetWindowRect(window, &rc);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A positive height stores the rows bottom-up, the order a BMP file has, so the bits can be
    // written unchanged.
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
        // DeleteObject fails on a bitmap still selected into a DC.
        SelectObject(mem, old);
        std::string folder = BinaryDir() + "\\screenshots";
        CreateDirectoryA(folder.c_str(), nullptr);
        // Rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes 304.
        int stride = (width * 3 + 3) & ~3;
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * height);
        std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
        bytes.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
        bytes.append(static_cast<const char*>(bits), static_cast<size_t>(stride * height));
        ok = WriteFileBytes(folder + "\\" + name + ".bmp", bytes);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return ok;
}

} // namespace pwtest
