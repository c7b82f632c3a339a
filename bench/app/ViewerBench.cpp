// The picture viewer with a 24-megapixel JPEG (made here by GDI+'s own encoder): ShowFile
// to painted beside GDI+ loading the file alone, a repaint after a resize, and 100,000
// pictures added to the history (the cost per add should stay flat: the first and last
// 10,000 adds side by side). Prints figures and ratios only.
// Usage: bench_ViewerBench.exe [width height]   (default 6000 4000)
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/viewers/ComboHistory.h"
#include "app/viewers/PictureWnd.h"
#include "app/viewers/Viewer.h"
#include "foundation/settings/Config.h"

namespace {

// Seconds from a clock that never runs backwards. Its zero point is arbitrary, so only the
// difference between two calls means anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Handles the messages already waiting and returns once the queue is empty, so a timed step does
// not include waiting for new input.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. The vector
// must not be empty. With an even count the upper of the two middle values is returned: ten resize
// samples give index 5, the sixth smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Widens byte by byte with no code page conversion, so the path must be plain ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool MakeJpeg(const std::string& path, int w, int h)
{
    // GDI+ wants each row to fill a multiple of four bytes. A width of 5 needs 15 bytes and gets
    // 16; 6000 needs 18000 and gets no padding.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h);
    // The fixed seed makes the picture the same on each run with the same size.
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = &pixels[static_cast<size_t>(stride) * y];
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 20 of the generator, giving 0 to 31; the lowest bits of such a generator
            // repeat after very few steps. The noise gives the encoder detail that a smooth
            // gradient would lack.
            const int noise = static_cast<int>((seed >> 16) & 31);
            // The gradient reaches at most 254, so adding noise can pass 255 and the mask wraps
            // it: 254 + 31 = 285 becomes 29.
            row[3 * x] = static_cast<unsigned char>((x * 255 / w + noise) & 255);
            row[3 * x + 1] = static_cast<unsigned char>((y * 255 / h + noise) & 255);
            row[3 * x + 2] = static_cast<unsigned char>(((x + y) * 127 / (w + h)) & 255);
        }
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The bitmap uses this pixel buffer without copying it, so the vector must outlive the bitmap;
    // it is disposed of below before the function returns.
    if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(w, h, stride, PixelFormat24bppRGB, pixels.data(), &bitmap) !=
        Gdiplus::Ok)
        return false;
    // GDI+'s JPEG encoder.
    CLSID jpeg = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    const bool ok = Gdiplus::DllExports::GdipSaveImageToFile(bitmap, Wide(path).c_str(), &jpeg, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int w = argc >= 3 ? std::atoi(argv[1]) : 6000;
    const int h = argc >= 3 ? std::atoi(argv[2]) : 4000;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    SetPicWndX(20);
    SetPicWndY(20);
    SetPicWndW(1024);
    SetPicWndH(768);

    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "\\viewer_bench.jpg";
    double t0 = Now();
    if (!MakeJpeg(path, w, h)) {
        std::printf("could not make the %dx%d JPEG\n", w, h);
        return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    std::printf("picture: %d x %d (%.1f megapixels), JPEG of %.1f MB, made in %.2f s\n", w, h, w * (double)h / 1e6,
                data.nFileSizeLow / 1e6, Now() - t0);

    const int runs = 5;
    // GDI+ loading the file alone, and with the bitmap the viewer draws from.
    std::vector<double> gdiLoad, gdiBitmap, show, resize;
    for (int i = 0; i < runs; ++i) {
        double a = Now();
        Gdiplus::GpBitmap* image = nullptr;
        Gdiplus::DllExports::GdipCreateBitmapFromFile(Wide(path).c_str(), &image);
        double b = Now();
        HBITMAP hb = nullptr;
        // The clock is not restarted here, so the second figure includes the load as well as the
        // conversion.
        if (image) Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(image, &hb, 0xFF000000);
        // Read before the handles are freed, which keeps the clean-up out of both figures.
        double c = Now();
        if (hb) DeleteObject(hb);
        if (image) Gdiplus::DllExports::GdipDisposeImage(image);
        gdiLoad.push_back(b - a);
        gdiBitmap.push_back(c - a);
    }
    // ShowFile to painted: the first opens the window; later ones are new pictures in it.
    for (int i = 0; i < runs + 1; ++i) {
        double a = Now();
        g_Viewer.ShowFile(path.c_str(), "Poster <p@example.com>", 0);
        HWND wnd = g_Viewer.GetWindow();
        Pump();
        // Sends any paint still due straight to the window instead of leaving it for a later
        // message.
        if (wnd) UpdateWindow(wnd);
        // GDI may batch drawing calls; flushing them first keeps their cost inside the measured
        // time.
        GdiFlush();
        double b = Now();
        if (i > 0) show.push_back(b - a);   // the first also creates the window
    }
    HWND wnd = g_Viewer.GetWindow();
    for (int i = 0; i < runs * 2; ++i) {
        // Sizes alternate between 800x600 for even passes and 1024x768 for odd ones, so each pass
        // after the first changes the size from the one before.
        const int cw = (i % 2) ? 1024 : 800, ch = (i % 2) ? 768 : 600;
        double a = Now();
        SetWindowPos(wnd, nullptr, 0, 0, cw, ch, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
        UpdateWindow(wnd);
        GdiFlush();
        resize.push_back(Now() - a);
    }
    const double load = Median(gdiLoad), loadBmp = Median(gdiBitmap), shown = Median(show), rs = Median(resize);
    std::printf("GDI+ load alone (median of %d):            %8.1f ms\n", runs, load * 1e3);
    std::printf("GDI+ load + HBITMAP (median of %d):        %8.1f ms\n", runs, loadBmp * 1e3);
    std::printf("ShowFile to painted (median of %d):        %8.1f ms   ratio to GDI+ load alone %.2f, to load+HBITMAP %.2f\n",
                runs, shown * 1e3, shown / load, shown / loadBmp);
    std::printf("repaint after a resize (median of %d):    %8.1f ms   ratio to ShowFile %.3f\n", runs * 2, rs * 1e3,
                rs / shown);
    g_Viewer.Close();
    Pump();

    // The history alone: 100,000 pictures, timed in blocks of 10,000.
    CComboHistory history;
    std::vector<double> blocks;
    char name[64];
    for (int block = 0; block < 10; ++block) {
        double a = Now();
        for (int i = 0; i < 10000; ++i) {
            Settings entry;
            // The number runs on across blocks, so no name repeats: block 3, entry 42 gives
            // picture030042.jpg.
            snprintf(name, sizeof name, "C:\\Pictures\\picture%06d.jpg", block * 10000 + i);
            entry.Set("filename", name);
            entry.Set("from", "Poster <p@example.com>");
            history.Add(entry);
        }
        // The time includes formatting the name and filling the entry. That work is alike in each
        // block, so a rise from first to last points to the history itself.
        blocks.push_back(Now() - a);
    }
    std::printf("history adds, per add in each block of 10,000:");
    for (double b : blocks) std::printf(" %.2f", b / 10000 * 1e6);
    std::printf(" us\nhistory: last block / first block %.2f; %d entries kept\n", blocks.back() / blocks.front(),
                history.GetCount());
    DeleteFileA(path.c_str());
    return 0;
}
