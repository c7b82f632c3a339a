#include "ProcessSupport.h"

namespace pwtest {

bool RunAndWait(const std::string& commandLine, DWORD timeoutMs, DWORD& exitCode, const char* envName,
                const char* envValue)
{
    std::string cmd = commandLine;
    if (envName) SetEnvironmentVariableA(envName, envValue);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (envName) SetEnvironmentVariableA(envName, nullptr);
    if (!started) return false;
    bool ended = WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
    exitCode = 99;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ended;
}

std::string QuotedSelfPath()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    return std::string("\"") + exe + "\"";
}

} // namespace pwtest
