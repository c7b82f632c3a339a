#pragma once
// Starting a second process from a test (another executable, or a copy of the test
// itself in a role its command line names) and waiting for it.
#include <windows.h>

#include <string>
#include <vector>

namespace pwtest {

// Runs the command line, optionally with one extra environment variable set for it
// only, and waits up to timeoutMs. False when it could not be started or did not end;
// exitCode gets its exit code.
bool RunAndWait(const std::string& commandLine, DWORD timeoutMs, DWORD& exitCode,
                const char* envName = nullptr, const char* envValue = nullptr);

// This executable's own path, quoted for a command line.
std::string QuotedSelfPath();

// The small program launch-rule tests start: it writes its process id and then its
// arguments after the first, one a line, into the file its first argument names.
std::string LaunchRecorderPath();

// Waits (by the clock) for the record a started recorder writes: its argument lines, and
// the recorder's process id when pid is given.
bool ReadLaunchRecord(const std::string& path, std::vector<std::string>& args, DWORD* pid = nullptr,
                      int waitMs = 60000);

// One run of pellwk.exe (or of another command line) that a test starts and waits for.
struct ProgramRun {
    PROCESS_INFORMATION pi = {};
    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    // A run still going when its test stops early (a failed ASSERT) is ended here: left
    // running, its window would answer the next test's start in its place.
    ~ProgramRun();
    // pellwk.exe from the build with the arguments, in the folder.
    bool Start(const std::string& args, const std::string& folder);
    // A whole command line, in the folder.
    bool StartCommand(const std::string& commandLine, const std::string& folder);
    // The exit code, or -1 when it did not end in time (it is ended then).
    long Wait(DWORD ms = 120000);
    void Close();
};

} // namespace pwtest
