// The worker thread: start handshake, Winsock and the engine's hidden windows on the
// worker, messages sent and posted across threads, cooperative stop and the forced stop.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <string>

#include "support/TestSupport.h"
#include "foundation/BaseWnd.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"

namespace {

const RECT kNoRect = {0, 0, 0, 0};
const UINT WM_WHO = WM_APP + 10;       // returns the handling thread's id
const UINT WM_PING = WM_APP + 11;      // posted; sets the event in lParam
const UINT WM_BUSY = WM_APP + 12;      // posted; long work that polls the stop request
const UINT WM_STUCK = WM_APP + 13;     // posted; long work that ignores the stop request
const UINT WM_CALLBACK = WM_APP + 14;  // posted; sends WM_WHO to the window in lParam
const UINT WM_BLOCKED = WM_APP + 15;   // posted; waits for the event in lParam

PWThread* g_thread = nullptr;
std::atomic<int> g_engineDeleted{0};
std::atomic<DWORD> g_pingThread{0};
std::atomic<int> g_busyReturnedEarly{0};

} // namespace

// Stand-in for the engine of the layer above: one hidden window made on the worker.
class CPW : public BaseWnd {
public:
    CPW()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        winsockReady = (s != INVALID_SOCKET);
        if (s != INVALID_SOCKET) closesocket(s);
        m_bAutoDelete = false;
        Create("", "PWClass", 0, kNoRect, nullptr, nullptr);
    }
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_WHO:
            return (LRESULT)GetCurrentThreadId();
        case WM_PING:
            g_pingThread = GetCurrentThreadId();
            SetEvent((HANDLE)lParam);
            return 0;
        case WM_BUSY:
            for (int i = 0; i < 1000; ++i) {
                if (g_thread->StopRequested()) {
                    g_busyReturnedEarly = 1;
                    break;
                }
                Sleep(20);
            }
            return 0;
        case WM_STUCK:
            for (;;) Sleep(50);
        case WM_BLOCKED:
            WaitForSingleObject((HANDLE)lParam, INFINITE);
            return 0;
        case WM_CALLBACK:
            Sleep(200);   // the starter is inside Stop by now
            return SendMessageA((HWND)lParam, WM_WHO, 0, 0);
        }
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
    bool winsockReady = false;
};

namespace {

CPW* MakeEngine() { return new CPW; }
void DeleteEngine(CPW* e)
{
    delete e;
    ++g_engineDeleted;
}

class GuiWnd : public BaseWnd {
public:
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_WHO) {
            ++calls;
            return (LRESULT)GetCurrentThreadId();
        }
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
    std::atomic<int> calls{0};
};

class WorkerThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogFolder(m_dir.Path().c_str());
        PWThread::SetEngineFactory(&MakeEngine, &DeleteEngine);
        g_engineDeleted = 0;
        g_busyReturnedEarly = 0;
        g_thread = &m_thread;
    }
    void TearDown() override
    {
        m_thread.Stop();
        g_thread = nullptr;
        PWThread::SetEngineFactory(nullptr, nullptr);
        SetLogFolder("");
    }
    std::string ErrorLogText()
    {
        std::string text;
        pwtest::ReadFileBytes(m_dir / "errorlog.txt", text);
        return text;
    }
    pwtest::TempDir m_dir;
    PWThread m_thread;
};

} // namespace

TEST(BaseThread, StopWithoutAThreadDoesNothingEvenTwice)
{
    PWThread t;
    t.Stop();
    t.Stop();
    EXPECT_EQ(t.m_hThread, INVALID_HANDLE_VALUE);
    EXPECT_EQ(t.m_pEngine, nullptr);
}

TEST_F(WorkerThread, StartReturnsWithTheEngineAndItsWindowOnTheWorker)
{
    ASSERT_TRUE(m_thread.Start());
    ASSERT_NE(m_thread.m_hThread, INVALID_HANDLE_VALUE);
    ASSERT_NE(m_thread.m_pEngine, nullptr);
    CPW* engine = m_thread.m_pEngine;
    EXPECT_TRUE(engine->winsockReady);
    HWND h = engine->m_hWnd;
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), m_thread.m_threadId);
    EXPECT_NE(m_thread.m_threadId, GetCurrentThreadId());

    // Sent: the caller waits for the handler, which runs on the worker.
    EXPECT_EQ((DWORD)SendMessageA(h, WM_WHO, 0, 0), m_thread.m_threadId);

    // Posted: the worker's loop dispatches it.
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(PostMessageA(h, WM_PING, 0, (LPARAM)done));
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(g_pingThread.load(), m_thread.m_threadId);
    CloseHandle(done);

    m_thread.Stop();
    EXPECT_EQ(m_thread.m_hThread, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_thread.m_pEngine, nullptr);   // ExitInstance ran
    EXPECT_EQ(g_engineDeleted.load(), 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(ErrorLogText().find("terminating"), std::string::npos);
    m_thread.Stop();   // second stop: nothing
}

TEST_F(WorkerThread, WithoutAnEngineFactoryTheStarterSeesNoEngine)
{
    PWThread::SetEngineFactory(nullptr, nullptr);
    ASSERT_TRUE(m_thread.Start());
    EXPECT_EQ(m_thread.m_pEngine, nullptr);
    m_thread.Stop();
    EXPECT_EQ(m_thread.m_hThread, INVALID_HANDLE_VALUE);
}

TEST_F(WorkerThread, LongWorkThatPollsTheStopRequestEndsCooperatively)
{
    ASSERT_TRUE(m_thread.Start());
    ASSERT_NE(m_thread.m_pEngine, nullptr);
    PostMessageA(m_thread.m_pEngine->m_hWnd, WM_BUSY, 0, 0);
    Sleep(100);
    DWORD t0 = GetTickCount();
    m_thread.StopWithin(10000);
    EXPECT_LT(GetTickCount() - t0, 5000u);
    EXPECT_EQ(g_busyReturnedEarly.load(), 1);
    EXPECT_EQ(g_engineDeleted.load(), 1);
    EXPECT_EQ(ErrorLogText().find("terminating"), std::string::npos);
}

TEST_F(WorkerThread, AWorkerSendingToTheStopperDuringStopStillEnds)
{
    GuiWnd gui;
    gui.m_bAutoDelete = false;
    ASSERT_NE(gui.Create("", "Gui", 0, kNoRect, nullptr, nullptr), nullptr);
    ASSERT_TRUE(m_thread.Start());
    PostMessageA(m_thread.m_pEngine->m_hWnd, WM_CALLBACK, 0, (LPARAM)gui.m_hWnd);
    m_thread.StopWithin(10000);
    EXPECT_EQ(gui.calls.load(), 1);
    EXPECT_EQ(g_engineDeleted.load(), 1);
    EXPECT_EQ(ErrorLogText().find("terminating"), std::string::npos);
}

TEST_F(WorkerThread, AThreadThatIgnoresTheStopIsTerminatedAndLogged)
{
    ASSERT_TRUE(m_thread.Start());
    PostMessageA(m_thread.m_pEngine->m_hWnd, WM_STUCK, 0, 0);
    Sleep(100);
    m_thread.StopWithin(600);
    EXPECT_EQ(m_thread.m_hThread, INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_engineDeleted.load(), 0);   // ExitInstance never ran
    std::string log = ErrorLogText();
    EXPECT_NE(log.find("BaseThread::Stop: thread"), std::string::npos) << log;
    EXPECT_NE(log.find("did not end within 600 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("is still running, terminating it"), std::string::npos) << log;
}

// The exit's stop: a thread that does not end in time is left running, never terminated
// (it may hold a lock its stopper still needs), and ends by itself once it can.
TEST_F(WorkerThread, WaitForStopLeavesAThreadThatDidNotEndRunning)
{
    ASSERT_TRUE(m_thread.Start());
    HANDLE blocked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostMessageA(m_thread.m_pEngine->m_hWnd, WM_BLOCKED, 0, (LPARAM)blocked);
    EXPECT_FALSE(m_thread.WaitForStop(300));
    EXPECT_TRUE(m_thread.IsRunning());
    EXPECT_EQ(WaitForSingleObject(m_thread.m_hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g_engineDeleted.load(), 0);
    std::string log = ErrorLogText();
    EXPECT_NE(log.find("did not end within 300 ms"), std::string::npos) << log;
    EXPECT_EQ(log.find("terminating"), std::string::npos) << log;
    // Let go, it sees the stop it was asked for and ends with its ExitInstance.
    SetEvent(blocked);
    EXPECT_TRUE(m_thread.WaitForStop(INFINITE));
    EXPECT_FALSE(m_thread.IsRunning());
    EXPECT_EQ(g_engineDeleted.load(), 1);
    EXPECT_EQ(ErrorLogText().find("terminating"), std::string::npos);
    CloseHandle(blocked);
}
