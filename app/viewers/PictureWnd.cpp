/*
 * Shows picture files in a window of its own, decoding them with GDI+ and stepping through those
 * already shown. CPictureWnd::Create puts the file in m_current and makes the window; WndProc ties
 * window and object together and passes messages to the handlers. OnCreate, Add and the toolbar's
 * move and delete commands show a file through Load, which fills m_picture by way of
 * LoadPictureFile and invalidates m_area for OnPaint to draw. m_history knows the current entry,
 * m_current the file last loaded or tried. OnDestroy cuts the tie and, when m_autoDelete is set,
 * frees the object.
 */
#include "app/viewers/PictureWnd.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "app/res/resource.h"
#include "app/viewers/PictureHeader.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShredderFile.h"
#include "foundation/settings/Config.h"
#include "headers/SearchStringList.h"

PWArray<HWND> g_PictureWindows;

namespace {

const char kClassName[] = "PWPictureWindow";
// Set before the first registration attempt, so a class that failed to register is not tried again
// and its error box appears once.
bool g_classTried = false;
bool g_classOk = false;

// Pictures larger than this are refused rather than decoded into a bitmap of gigabytes:
// a hostile header can claim any size.
const long long kMaxPicturePixels = 200LL * 1000 * 1000;

bool StartGdiPlus()
{
    // The first outcome is kept for the run: a failed start is not retried, and later loads are
    // refused for the same reason.
    static bool started = false;
    static bool ok = false;
    if (!started) {
        started = true;
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        // Kept for the whole run: shutting GDI+ down from a static destructor can hang.
        ok = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }
    return ok;
}

// Why a picture of this size is not held; empty when it may be.
std::string SizeRefusal(unsigned long long w, unsigned long long h)
{
    // After this test both sides are at most 0x7FFFFFFF, so the product below stays under 2^62 and
    // cannot wrap, and both fit the int fields of PictureBitmap.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return "the picture has no size";
    // The limit itself is allowed: 20000 x 10000 is exactly 200,000,000 and passes, while 20001 x
    // 10000 is 200,010,000 and is refused.
    if (w * h > static_cast<unsigned long long>(kMaxPicturePixels))
        return "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return std::string();
}

// The size the file's header claims, read before GDI+ sees the file: GDI+ decodes every
// pixel when it loads a picture, so a hostile header claiming a huge size would cost its
// full decode before the size could be checked.
std::string HeaderRefusal(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();   // GDI+ gives the reason
    PictureReadAt read = [file](uint64_t offset, void* buffer, size_t n) -> size_t {
        // On this synchronous handle the OVERLAPPED carries the read position. Offset 0x100000010
        // splits into Offset 0x10 and OffsetHigh 1. A read that starts past the end fails and
        // becomes 0.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (n > 0x10000000) n = 0x10000000;
        if (!ReadFile(file, buffer, static_cast<DWORD>(n), &got, &at)) return 0;
        return got;
    };
    uint32_t w = 0, h = 0;
    const bool known = ReadPictureSize(read, w, h) == PictureHeaderResult::Known;
    // The callback holds a copy of this handle, so no read may follow. The product below is taken
    // in 64 bits, where two 32-bit sides cannot overflow.
    CloseHandle(file);
    // A header claiming no size is left to GDI+, which may find the size in a frame.
    if (!known || static_cast<unsigned long long>(w) * h <= static_cast<unsigned long long>(kMaxPicturePixels))
        return std::string();
    return SizeRefusal(w, h);
}

void DefaultBeep()
{
    MessageBeep(MB_OK);
}

void RemoveWindowFromList(HWND hWnd)
{
    for (int i = g_PictureWindows.GetCount() - 1; i >= 0; --i)
        if (g_PictureWindows.GetAt(i) == hWnd) g_PictureWindows.RemoveAt(i);
}

} // namespace

void (*CPictureWnd::s_beep)() = DefaultBeep;

void PictureBitmap::Free()
{
    // PictureBitmap has no destructor, so its holder must call this. Nulling the handle lets a
    // second call do nothing.
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    width = height = 0;
}

bool LoadPictureFile(const char* path, PictureBitmap& picture, std::string& reason)
{
    // The old picture goes first, so each failing return below leaves the caller an empty picture
    // and not the previous one.
    picture.Free();
    if (!path || !*path) {
        reason = "no file name";
        return false;
    }
    if (!StartGdiPlus()) {
        reason = "GDI+ did not start";
        return false;
    }
    // A length of -1 makes the count include the terminating null, so a.png needs 6. The first
    // call measures, the second fills a buffer of that size.
    int wideLen = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideLen <= 0) {
        reason = "the file name cannot be converted";
        return false;
    }
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], wideLen);

    reason = HeaderRefusal(path);
    if (!reason.empty()) return false;

    Gdiplus::GpBitmap* image = nullptr;
    Gdiplus::GpStatus status = Gdiplus::DllExports::GdipCreateBitmapFromFile(wide.c_str(), &image);
    if (status != Gdiplus::Ok || !image) {
        reason = "not a readable picture (GDI+ status " + std::to_string(static_cast<int>(status)) + ")";
        return false;
    }
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &w);
    Gdiplus::DllExports::GdipGetImageHeight(image, &h);
    bool ok = false;
    // Checked again on the decoded size, because HeaderRefusal lets through formats it cannot read
    // and headers that claim no size. A failed size query leaves 0 and is refused here too.
    reason = SizeRefusal(w, h);
    if (reason.empty()) {
        HBITMAP bitmap = nullptr;
        // Transparent parts come out black, like the area around the picture.
        status = Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(image, &bitmap, 0xFF000000);
        if (status == Gdiplus::Ok && bitmap) {
            // The HBITMAP belongs to picture from here on and does not depend on the GDI+ image,
            // which is disposed of below either way.
            picture.bitmap = bitmap;
            picture.width = static_cast<int>(w);
            picture.height = static_cast<int>(h);
            ok = true;
        } else {
            reason = "the picture cannot be decoded (GDI+ status " + std::to_string(static_cast<int>(status)) + ")";
        }
    }
    // Disposing of the image releases the file, so Delete can destroy it afterwards.
    Gdiplus::DllExports::GdipDisposeImage(image);
    return ok;
}

CPictureWnd::CPictureWnd(unsigned deleteMethod)
    : m_paintPending(0), m_simpleMode(0), m_deleteMethod(deleteMethod), m_hWnd(nullptr),
      m_hToolbar(nullptr), m_autoDelete(1), m_area{0, 0, 0, 0}, m_tooltip{}
{
}

CPictureWnd::~CPictureWnd()
{
    if (m_hWnd) {
        // The window must not delete this object again while it goes.
        m_autoDelete = 0;
        // DestroyWindow sends WM_DESTROY before it returns, so OnDestroy runs while the members
        // still exist. It frees the picture and nulls m_hWnd; the Free below then finds no bitmap.
        DestroyWindow(m_hWnd);
    }
    m_picture.Free();
}

bool CPictureWnd::CreateClass(HINSTANCE instance)
{
    if (g_classTried) return g_classOk;
    g_classTried = true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_PICTUREWND), IMAGE_ICON, 16, 16, 0));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) {
        DWORD err = GetLastError();
        ErrorLogPrintf("CPictureWnd::CreateClass(): RegisterClassEx() returned error %d.\n", static_cast<int>(err));
        char text[64];
        wsprintfA(text, "Error #%d", static_cast<int>(err));
        PWMessageBox(nullptr, text, "RegisterClass", MB_OK | MB_ICONERROR);
        return false;
    }
    g_classOk = true;
    return true;
}

HWND CPictureWnd::Create(HWND parent, const char* path, const char* poster, bool show, bool autoDelete,
                         int width, int height, bool simpleMode)
{
    if (m_hWnd) {
        ErrorLogPrintf("%T: PictureWnd already created!\n");
        return nullptr;
    }
    // All of this has to be set before CreateWindowExA: WM_CREATE arrives inside that call, and
    // OnCreate already reads the mode, file name and poster.
    m_autoDelete = autoDelete ? 1 : 0;
    m_simpleMode = simpleMode ? 1 : 0;
    m_current.Set("filename", path ? path : "");
    m_current.Set("from", poster ? poster : "");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    CreateClass(instance);
    // The last argument carries this object to WndProc as lpCreateParams. When the call returns,
    // the first picture has been loaded or has failed; a failed picture still leaves an open
    // window.
    HWND hWnd = CreateWindowExA(0, kClassName, "Image", WS_OVERLAPPEDWINDOW, static_cast<int>(GetPicWndX()),
                                static_cast<int>(GetPicWndY()), width, height, parent, nullptr, instance, this);
    if (!hWnd) {
        DWORD err = GetLastError();
        ErrorLogPrintf("CPictureWnd::Load(): CreateWindowEx error %d.\n", static_cast<int>(err));
        char text[64];
        wsprintfA(text, "CreateWindowEx error #%d", static_cast<int>(err));
        PWMessageBox(parent, text, "CreateWindow", MB_OK | MB_ICONERROR);
        return nullptr;
    }
    ShowWindow(hWnd, show ? SW_SHOW : SW_HIDE);
    return hWnd;
}

std::string CPictureWnd::CurrentValue(const char* name) const
{
    std::string value;
    m_current.Find(name, value);
    return value;
}

bool CPictureWnd::Add(const char* path, const char* poster)
{
    if (g_VLogOn) DebugLog("%T CPictureWnd::Add(): \"%s\"\n", path ? path : "");
    Settings entry;
    entry.Set("filename", path ? path : "");
    entry.Set("from", poster ? poster : "");
    bool shown = false;
    // When the history's Add answers false, the picture on screen stays. The result is false then,
    // and also when the load itself fails.
    if (m_history.Add(entry)) shown = Load(path, poster);
    if (g_VLogOn) DebugLog("%T CPictureWnd::Add(): %s\n", shown ? "shown" : "kept in the history");
    return shown;
}

bool CPictureWnd::Load(const char* path, const char* poster)
{
    if (!m_hWnd) {
        if (g_VLogOn) DebugLog("%T CPictureWnd::Load(): no window\n");
        ErrorLogPrintf("%T: CPictureWnd::Load(): Window handle is NULL.\n");
        return false;
    }
    std::string reason;
    bool ok = LoadPictureFile(path, m_picture, reason);
    // Set whether or not the load worked: after a failure the title and the delete command refer
    // to the file that failed, above an empty black area.
    m_current.Set("filename", path ? path : "");
    m_current.Set("from", poster ? poster : "");
    if (ok) {
        m_paintPending = 1;
        // No erase is asked for, since OnPaint fills the whole of m_area before it draws the
        // picture.
        InvalidateRect(m_hWnd, &m_area, FALSE);
        SetTitle();
        return true;
    }
    if (g_VLogOn) DebugLog("%T CPictureWnd::Load(): \"%s\": %s\n", path ? path : "", reason.c_str());
    ErrorLogPrintf("CPictureWnd::Load(): Picture.Load \"%s\" failed.\n", path ? path : "");
    ClearPicture();
    return false;
}

void CPictureWnd::ClearPicture()
{
    m_picture.Free();
    SetTitle();
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPictureWnd::SetTitle()
{
    if (m_hWnd) SetWindowTextA(m_hWnd, PictureTitle(CurrentValue("filename")).c_str());
}

void CPictureWnd::LoadCurrent()
{
    std::string path, poster;
    // With no current entry, the file name, poster and picture are emptied together, so the delete
    // and wallpaper commands find an empty path and do nothing.
    if (!m_history.GetCurrentValue("filename", path)) {
        m_current.Set("filename", "");
        m_current.Set("from", "");
        ClearPicture();
        return;
    }
    m_history.GetCurrentValue("from", poster);
    Load(path.c_str(), poster.c_str());
}

LRESULT CPictureWnd::OnCreate()
{
    if (!m_simpleMode) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        m_hToolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                                     WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VIEWERTOOLBAR)), instance,
                                     nullptr);
        if (m_hToolbar) {
            // Must precede the bitmap and the buttons: it tells the control which TBBUTTON layout
            // to expect.
            SendMessageA(m_hToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
            SendMessageA(m_hToolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
            TBADDBITMAP bitmap = {instance, IDB_VIEWERTOOLBAR};
            SendMessageA(m_hToolbar, TB_ADDBITMAP, 6, reinterpret_cast<LPARAM>(&bitmap));
            TBBUTTON buttons[8] = {};
            // Entry i of both arrays describes button i. Image numbers follow the bitmap strip,
            // not the button order: button 2 takes image 3 and button 4 takes image 2. A -1 marks
            // a separator, which gets command 0.
            const int images[8] = {0, 1, 3, -1, 2, 4, -1, 5};
            const int commands[8] = {IDM_VIEWER_PREV, IDM_VIEWER_NEXT, IDM_VIEWER_FIRST, 0,
                                     IDM_VIEWER_DELETE, IDM_VIEWER_TWIT, 0, IDM_VIEWER_WALLPAPER};
            for (int i = 0; i < 8; ++i) {
                buttons[i].iBitmap = images[i] < 0 ? 0 : images[i];
                buttons[i].idCommand = commands[i];
                buttons[i].fsState = TBSTATE_ENABLED;
                buttons[i].fsStyle = images[i] < 0 ? BTNS_SEP : BTNS_BUTTON;
            }
            SendMessageA(m_hToolbar, TB_ADDBUTTONSA, 8, reinterpret_cast<LPARAM>(buttons));
            SendMessageA(m_hToolbar, TB_AUTOSIZE, 0, 0);
            ShowWindow(m_hToolbar, SW_SHOW);
        }
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    m_area = client;
    if (m_hToolbar) {
        RECT bar;
        GetWindowRect(m_hToolbar, &bar);
        // The bar sits at the top of the client area, so its height is where the picture starts: a
        // bar from 100 to 128 on the screen gives 28. This comes before Load, which invalidates
        // m_area.
        m_area.top = bar.bottom - bar.top;
    }
    std::string path = CurrentValue("filename");
    std::string poster = CurrentValue("from");
    // The file is tried first, so one that cannot be shown is not added to the history here.
    // Returning 0 in both cases lets the window open; -1 would cancel its creation.
    if (!Load(path.c_str(), poster.c_str()))
        ErrorLogPrintf("CPictureWnd::OnCreate(): File \"%s\" failed to load.\n", path.c_str());
    else
        Add(path.c_str(), poster.c_str());
    return 0;
}

void CPictureWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    m_paintPending = 0;
    FillRect(dc, &m_area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (!CurrentValue("filename").empty() && m_picture.bitmap) {
        PictureRect r = FitPicture(m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top,
                                   m_picture.width, m_picture.height);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m_picture.bitmap);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, r.left, r.top, r.width, r.height, mem, 0, 0, m_picture.width, m_picture.height, SRCCOPY);
        // The bitmap has to leave the memory DC, because DeleteObject fails on a bitmap that is
        // still selected and PictureBitmap::Free could not release it.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(m_hWnd, &ps);
}

void CPictureWnd::OnSize()
{
    // A minimized window's rectangle is no size to restore. The stored sizes include the frame,
    // the same measure CreateWindowExA takes when the viewer opens its next window.
    if (!m_simpleMode && !IsIconic(m_hWnd)) {
        RECT window;
        GetWindowRect(m_hWnd, &window);
        SetPicWndW(static_cast<uint32_t>(window.right - window.left));
        SetPicWndH(static_cast<uint32_t>(window.bottom - window.top));
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    m_area = client;
    if (m_hToolbar) {
        SendMessageA(m_hToolbar, WM_SIZE, 0, 0);
        RECT bar;
        GetWindowRect(m_hToolbar, &bar);
        m_area.top = bar.bottom - bar.top;
    }
    m_paintPending = 1;
    InvalidateRect(m_hWnd, &m_area, FALSE);
    SetTitle();
}

void CPictureWnd::OnCommand(UINT id)
{
    switch (id) {
    case IDM_VIEWER_PREV:
        // At the oldest picture the current one stays and a beep says so; Next at the newest stays
        // silent.
        if (!m_history.MovePrev()) {
            if (GetSoundOption()) s_beep();
            return;
        }
        LoadCurrent();
        return;
    case IDM_VIEWER_NEXT:
        if (m_history.MoveNext()) LoadCurrent();
        return;
    case IDM_VIEWER_FIRST:
        m_history.MoveLast();
        LoadCurrent();
        return;
    case IDM_VIEWER_DELETE: {
        std::string path = CurrentValue("filename");
        if (path.empty()) return;
        ShredderFile(path.c_str()).Shred(m_deleteMethod);   // a failure is not reported
        // The order matters: the current file and picture are emptied, the entry leaves the
        // history, and LoadCurrent then shows the entry the history now stands at, or clears the
        // window when there is none.
        m_current.Set("filename", "");
        m_current.Set("from", "");
        ClearPicture();
        m_history.RemoveCurrent();
        LoadCurrent();
        return;
    }
    case IDM_VIEWER_TWIT: {
        std::string rule = PosterTwitRule(CurrentValue("from"));
        if (!rule.empty()) gTwitList.Add(rule.c_str());
        return;
    }
    case IDM_VIEWER_WALLPAPER: {
        std::string path = CurrentValue("filename");
        if (path.empty()) return;
        if (!SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, &path[0], SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
            ErrorLogPrintf("%T: CPictureWnd: the wallpaper \"%s\" was not set, error %d.\n", path.c_str(),
                           static_cast<int>(GetLastError()));
        return;
    }
    default:
        return;
    }
}

LRESULT CPictureWnd::OnNotify(NMHDR* header)
{
    if (!header) return 0;
    if (header->code != TTN_GETDISPINFOA && header->code != TTN_GETDISPINFOW) return 0;
    UINT id = static_cast<UINT>(header->idFrom);
    std::string text;
    if (id == IDM_VIEWER_TWIT) {
        text = PosterTooltip(CurrentValue("from"));
    } else {
        char buffer[128];
        int n = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
        text.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // The tooltip control uses the text after this handler returns, so it is kept in a member and
    // not in the local string. lstrcpynA cuts it to 127 bytes plus a null.
    lstrcpynA(m_tooltip, text.c_str(), sizeof m_tooltip);
    if (header->code == TTN_GETDISPINFOA) {
        reinterpret_cast<NMTTDISPINFOA*>(header)->lpszText = m_tooltip;
    } else {
        // One buffer serves all picture windows, which works because they share the GUI thread. At
        // most 127 bytes widen to at most 127 units, so 128 hold the null too.
        static wchar_t wide[128];
        MultiByteToWideChar(CP_ACP, 0, m_tooltip, -1, wide, static_cast<int>(sizeof wide / sizeof wide[0]));
        reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = wide;
    }
    return 0;
}

void CPictureWnd::OnDestroy()
{
    RemoveWindowFromList(m_hWnd);
    if (!m_simpleMode && !IsZoomed(m_hWnd) && !IsIconic(m_hWnd)) {
        RECT window;
        GetWindowRect(m_hWnd, &window);
        // A position left of the main monitor survives the casts: -8 is stored as 0xFFFFFFF8, and
        // Create casts it back to -8.
        SetPicWndX(static_cast<uint32_t>(window.left));
        SetPicWndY(static_cast<uint32_t>(window.top));
    }
    m_picture.Free();
    // Messages that still follow, such as WM_NCDESTROY, then find no object and get default
    // handling.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    m_hToolbar = nullptr;
    // Must stay last, as no member may be touched afterwards. m_hWnd is already null, so the
    // destructor does not destroy the window again.
    if (m_autoDelete) delete this;
}

LRESULT CALLBACK CPictureWnd::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* self = static_cast<CPictureWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hWnd;
        g_PictureWindows.Add(hWnd);
        return self->OnCreate();
    }
    auto* self = reinterpret_cast<CPictureWnd*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    // Messages sent before WM_CREATE, such as WM_NCCREATE, arrive here without an object.
    if (!self) return DefWindowProcA(hWnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        if (GetUpdateRect(hWnd, nullptr, FALSE)) {
            self->OnPaint();
            return 0;
        }
        break;
    case WM_SIZE:
        self->OnSize();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) SetFocus(hWnd);
        return 0;
    case WM_NOTIFY:
        return self->OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        self->OnDestroy();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

void DestroyAllPictureWindows()
{
    // The count is read anew on each turn, because DestroyWindow runs OnDestroy, which shortens
    // the list itself.
    while (g_PictureWindows.GetCount() > 0) {
        HWND hWnd = g_PictureWindows.GetAt(g_PictureWindows.GetCount() - 1);
        if (IsWindow(hWnd)) DestroyWindow(hWnd);
        RemoveWindowFromList(hWnd);   // a window already gone must not stop the loop
    }
}
