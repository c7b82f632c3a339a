/*
 * Starts child processes with CreateProcessA and collects their exit codes, either in one blocking
 * call or through a ProgramRun that owns the process and thread handles between start and wait.
 * ProgramRun::Wait closes and zeroes those handles, so the destructor has nothing left to do after
 * it. What a child writes to a file is picked up by polling.
 */
#include "ProcessSupport.h"

#include "TestSupport.h"

#include <cstdlib>

namespace pwtest {

bool RunAndWait(const std::string& commandLine, DWORD timeoutMs, DWORD& exitCode, const char* envName,
                const char* envValue)
{
    std::string cmd = commandLine;
    // The child inherits this process's environment, so the variable exists only around
    // CreateProcessA. Afterwards it is removed, not put back to an earlier value.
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
    // After a timeout the child keeps running and exitCode becomes STILL_ACTIVE (259); 99 remains
    // only if the query fails.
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

std::string LaunchRecorderPath()
{
    return BinaryDir() + "\\bin\\pw_launch_recorder.exe";
}

bool ReadLaunchRecord(const std::string& path, std::vector<std::string>& args, DWORD* pid, int waitMs)
{
    std::string text;
    for (int waited = 0; !ReadFileBytes(path, text); waited += 50) {
        if (waited >= waitMs) return false;
        Sleep(50);
    }
    args.clear();
    size_t start = 0, end;
    bool first = true;
    // Only lines closed by '\n' count: "12\na\nb" gives pid 12 and the single argument "a".
    while ((end = text.find('\n', start)) != std::string::npos) {
        std::string line = text.substr(start, end - start);
        if (first) {
            if (pid) *pid = static_cast<DWORD>(strtoul(line.c_str(), nullptr, 10));
            first = false;
        } else {
            args.push_back(line);
        }
        start = end + 1;
    }
    return true;
}

ProgramRun::~ProgramRun()
{
    if (pi.hProcess) Wait(0);
}

bool ProgramRun::Start(const std::string& args, const std::string& folder)
{
    return StartCommand("\"" + BinaryDir() + "\\bin\\pellwk.exe\" " + args, folder);
}

bool ProgramRun::StartCommand(const std::string& commandLine, const std::string& folder)
{
    std::string cmd = commandLine;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    return CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) != 0;
}

long ProgramRun::Wait(DWORD ms)
{
    // TerminateProcess returns before the process is gone, hence the second wait.
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        Close();
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    Close();
    return static_cast<long>(code);
}

void ProgramRun::Close()
{
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    pi = {};
}

} // namespace pwtest
