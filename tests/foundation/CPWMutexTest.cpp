// The header cache's named mutex across two processes: this executable starts a copy
// of itself as the second process, which takes the mutex and then either releases it
// when told or ends while holding it (an abandoned mutex).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/CPWMutex.h"

namespace {

const char* const kChildSwitch = "--mutex-child=";

std::string EventName(DWORD parentPid, const char* what)
{
    char name[96];
    snprintf(name, sizeof(name), "pwtest_mutex_%lu_%s", (unsigned long)parentPid, what);
    return name;
}

// The second process: "hold" keeps the mutex until the parent says "release";
// "abandon" ends without releasing it.
int RunChild(const char* role, DWORD parentPid)
{
    HANDLE taken = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName(parentPid, "taken").c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, EventName(parentPid, "release").c_str());
    if (!taken || !release) return 2;
    CPWMutex mutex(nullptr, FALSE, PW_CACHE_MUTEX_NAME);
    if (!mutex.Lock(INFINITE)) return 3;
    SetEvent(taken);
    if (strcmp(role, "abandon") == 0) ExitProcess(0);
    WaitForSingleObject(release, 30000);
    mutex.Unlock();
    return 0;
}

// Runs before the test framework when this copy was started as the second process.
struct ChildDispatch {
    ChildDispatch()
    {
        const char* cmd = GetCommandLineA();
        const char* sw = strstr(cmd, kChildSwitch);
        if (!sw) return;
        char role[16] = "";
        unsigned long pid = 0;
        if (sscanf(sw + strlen(kChildSwitch), "%15[a-z]:%lu", role, &pid) != 2) ExitProcess(9);
        ExitProcess((UINT)RunChild(role, (DWORD)pid));
    }
} g_childDispatch;

class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        DWORD pid = GetCurrentProcessId();
        m_taken = CreateEventA(nullptr, FALSE, FALSE, EventName(pid, "taken").c_str());
        m_release = CreateEventA(nullptr, TRUE, FALSE, EventName(pid, "release").c_str());
        ASSERT_TRUE(m_taken && m_release);
    }
    void TearDown() override
    {
        if (m_child.hProcess) {
            SetEvent(m_release);
            WaitForSingleObject(m_child.hProcess, 10000);
            CloseHandle(m_child.hProcess);
            CloseHandle(m_child.hThread);
        }
        CloseHandle(m_taken);
        CloseHandle(m_release);
    }
    // Starts the second process and waits until it holds the mutex.
    void StartChild(const char* role)
    {
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        char cmd[MAX_PATH + 64];
        snprintf(cmd, sizeof(cmd), "\"%s\" %s%s:%lu", exe, kChildSwitch, role,
                 (unsigned long)GetCurrentProcessId());
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof(si));
        si.cb = sizeof(si);
        ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &si, &m_child));
        HANDLE both[2] = {m_taken, m_child.hProcess};
        DWORD r = WaitForMultipleObjects(2, both, FALSE, 30000);
        ASSERT_EQ(r, WAIT_OBJECT_0) << "second process did not take the mutex";
    }
    DWORD WaitChildExit()
    {
        WaitForSingleObject(m_child.hProcess, 30000);
        DWORD code = 99;
        GetExitCodeProcess(m_child.hProcess, &code);
        return code;
    }
    HANDLE m_taken = nullptr;
    HANDLE m_release = nullptr;
    PROCESS_INFORMATION m_child = {};
};

} // namespace

TEST_F(TwoProcesses, AMutexHeldByTheOtherProcessBlocksUntilReleased)
{
    CPWMutex mutex(nullptr, FALSE, PW_CACHE_MUTEX_NAME);
    ASSERT_NE(mutex.m_hMutex, nullptr);
    ASSERT_TRUE(mutex.Lock(0));   // nobody holds it yet
    mutex.Unlock();

    StartChild("hold");
    EXPECT_FALSE(mutex.Lock(200));   // time-out: the other copy holds it
    SetEvent(m_release);
    EXPECT_TRUE(mutex.Lock(10000));
    mutex.Unlock();
    EXPECT_EQ(WaitChildExit(), 0u);
}

TEST_F(TwoProcesses, AnAbandonedMutexIsHeldYetReportedFalse)
{
    CPWMutex mutex(nullptr, FALSE, PW_CACHE_MUTEX_NAME);
    StartChild("abandon");
    EXPECT_EQ(WaitChildExit(), 0u);
    EXPECT_FALSE(mutex.Lock(INFINITE));   // abandoned by its last owner
    // Held now: a second copy of the program cannot take it until we release it.
    CPWMutex other(nullptr, FALSE, PW_CACHE_MUTEX_NAME);
    HANDLE h = other.m_hMutex;
    DWORD r = 0;
    HANDLE waiter = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD { return WaitForSingleObject((HANDLE)p, 0); }, h, 0, nullptr);
    WaitForSingleObject(waiter, 5000);
    GetExitCodeThread(waiter, &r);
    CloseHandle(waiter);
    EXPECT_EQ(r, (DWORD)WAIT_TIMEOUT);
    mutex.Unlock();
    EXPECT_TRUE(mutex.Lock(0));   // released properly now: a normal acquisition
    mutex.Unlock();
}
