#include "foundation/BaseWnd.h"

#include <cstdio>

#include "foundation/MessageBoxHook.h"

namespace {
// Registered once and never unregistered. No lock: the first hidden windows are made
// while the other thread is blocked in BaseThread::Start or does not exist yet.
bool g_classRegistered = false;

HINSTANCE ModuleInstance()
{
    return GetModuleHandleA(nullptr);
}
} // namespace

BaseWnd::BaseWnd() : m_hWnd(nullptr), m_bAutoDelete(true) {}

BaseWnd::~BaseWnd()
{
    m_bAutoDelete = false;
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

LRESULT BaseWnd::OnDestroy(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT BaseWnd::OnCreate(HWND, WPARAM, LPARAM)
{
    return 0;
}

LRESULT BaseWnd::OnCommand(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WORD id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) {
        // With auto-delete on, this deletes the object: touch no member afterwards.
        DestroyWindow(hWnd);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT BaseWnd::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

HWND BaseWnd::Create(const char* className, const char* windowName, DWORD style,
                     const RECT& rect, HWND parent, HMENU idOrMenu)
{
    return CreateEx(0, className, windowName, style, rect, parent, idOrMenu);
}

HWND BaseWnd::CreateEx(DWORD exStyle, const char*, const char* windowName, DWORD style,
                       const RECT& rect, HWND parent, HMENU idOrMenu)
{
    RegisterWndClass();
    // A creation that fails after WM_CREATE (OnCreate refusing with -1) destroys the window
    // inside CreateWindowEx; with auto-delete on, that would delete this object under our
    // feet. The caller keeps its object, without a window, instead.
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false;
    // A window with no parent is a message-only window: no other program finds it among
    // the top-level windows, and no broadcast reaches it.
    if (!parent && !(style & WS_CHILD))
        parent = HWND_MESSAGE;
    HWND hWnd = CreateWindowExA(exStyle, PW_BASEWND_CLASS, windowName, style, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                parent, idOrMenu, ModuleInstance(), this);
    m_bAutoDelete = autoDelete;
    m_hWnd = hWnd;
    if (!m_hWnd) {
        char text[128];
        snprintf(text, sizeof(text), "CreateWindowEx error #%d", (int)GetLastError());
        PWMessageBox(parent == HWND_MESSAGE ? nullptr : parent, text, "CreateWindow", MB_OK);
    }
    return m_hWnd;
}

bool BaseWnd::RegisterWndClass()
{
    if (g_classRegistered) return true;
    WNDCLASSEXA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = &BaseWnd::StaticWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = ModuleInstance();
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = PW_BASEWND_CLASS;
    wc.hIconSm = nullptr;
    if (!RegisterClassExA(&wc)) {
        char text[128];
        snprintf(text, sizeof(text), "Error #%d", (int)GetLastError());
        PWMessageBox(nullptr, text, "RegisterClass", MB_OK);
        return false;
    }
    g_classRegistered = true;
    return true;
}

LRESULT CALLBACK BaseWnd::StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        BaseWnd* creator = static_cast<BaseWnd*>(cs->lpCreateParams);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
        if (creator) creator->m_hWnd = hWnd;
    }
    BaseWnd* self = reinterpret_cast<BaseWnd*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hWnd, msg, wParam, lParam);

    switch (msg) {
    case WM_CREATE:
        return self->OnCreate(hWnd, wParam, lParam);
    case WM_COMMAND:
        return self->OnCommand(hWnd, msg, wParam, lParam);
    case WM_CLOSE:
        // These windows end with their objects, never at a close request, which any
        // program may send: destroying one here would delete (or orphan) an object that
        // its owner still uses.
        return 0;
    case WM_DESTROY: {
        LRESULT result = self->OnDestroy(hWnd, wParam, lParam);
        self->m_hWnd = nullptr;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        if (self->m_bAutoDelete) delete self;
        return result;
    }
    default:
        return self->WindowProc(hWnd, msg, wParam, lParam);
    }
}
