#pragma once
// Starting a second process from a test (another executable, or a copy of the test
// itself in a role its command line names) and waiting for it.
#include <windows.h>

#include <string>

namespace pwtest {

// Runs the command line, optionally with one extra environment variable set for it
// only, and waits up to timeoutMs. False when it could not be started or did not end;
// exitCode gets its exit code.
bool RunAndWait(const std::string& commandLine, DWORD timeoutMs, DWORD& exitCode,
                const char* envName = nullptr, const char* envValue = nullptr);

// This executable's own path, quoted for a command line.
std::string QuotedSelfPath();

} // namespace pwtest
