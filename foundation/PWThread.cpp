/*
 * Runs the engine's thread: Winsock first, then the engine object, then a message loop until the
 * thread is told to end. ExitInstance undoes InitInstance in reverse, the engine before Winsock.
 * The engine is made and deleted through two process-wide function pointers, which must be set
 * before the thread reaches InitInstance; with no create function, the thread runs without an
 * engine.
 */
#include "foundation/PWThread.h"

#include <winsock2.h>

#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"

namespace {
PWEngineCreateFn g_createEngine = nullptr;
PWEngineDeleteFn g_deleteEngine = nullptr;
} // namespace

bool StartWinsock()
{
    WSADATA data;
    // Winsock counts successful startups, so each true result needs one WSACleanup; ExitInstance
    // makes the one for this thread.
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) return true;
    ErrorLogPrintf("%T: Error: Unable to initialize WINSOCK 2.2\n");
    if (WSAStartup(MAKEWORD(2, 0), &data) == 0) return true;
    ErrorLogPrintf("%T: Error: Unable to initialize WINSOCK 2.0\n");
    if (WSAStartup(MAKEWORD(1, 1), &data) == 0) return true;
    return false;
}

PWThread::PWThread() : m_pEngine(nullptr) {}

PWThread::~PWThread() = default;

void PWThread::SetEngineFactory(PWEngineCreateFn create, PWEngineDeleteFn destroy)
{
    g_createEngine = create;
    g_deleteEngine = destroy;
}

bool PWThread::InitInstance()
{
    if (!StartWinsock()) {
        PWMessageBox(nullptr, "Could not initialize WINSOCK 1.1.  Exiting.", "Pellwick - Error",
                     MB_OK);
        return false;
    }
    // A refused priority is only logged; the thread goes on.
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL))
        ErrorLogPrintf("%T: PW thread: SetThreadPriority failed with error %d\n",
                       (int)GetLastError());
    if (g_createEngine) m_pEngine = g_createEngine();
    return true;
}

DWORD PWThread::Run()
{
    MSG msg;
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop, as msg holds nothing to dispatch
        // after an error.
        if (got == 0 || got == -1) break;
        // Only a WM_CLOSE posted to the thread itself has no window. One meant for a window is
        // dispatched and leaves the loop running.
        if (msg.hwnd == nullptr && msg.message == WM_CLOSE) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

bool PWThread::ExitInstance()
{
    if (m_pEngine) {
        if (g_deleteEngine) g_deleteEngine(m_pEngine);
        m_pEngine = nullptr;
    }
    WSACleanup();
    return true;
}
