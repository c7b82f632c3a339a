#pragma once
// Runs a piece of plug-in code so that neither a C++ exception nor a hardware fault
// (access violation, illegal instruction, division by zero, ...) raised inside it ends the
// program. The compiler here has no __try: a vectored exception handler recognises a
// fault raised on this thread while a guarded call is running and resumes at the point
// the guard saved before the call, so the guarded call returns as if the plug-in had
// returned false. Faults inside the program's own image are not taken: they are the
// program's bugs, not the plug-in's, and must not be hidden.
#include <windows.h>

#include <string>

struct PluginCallOutcome {
    enum Kind { Returned, Threw, Faulted };
    Kind kind = Returned;
    bool result = false;          // the plug-in's own answer when it returned
    DWORD faultCode = 0;          // the exception code of a fault
    void* faultAddress = nullptr; // where the fault was raised
};

// Calls call(context) under the guard; call returns the plug-in's answer. Any frames of
// the plug-in between the guard and a fault are abandoned (whatever they held stays
// held): the caller disables the plug-in after a fault.
PluginCallOutcome RunPluginGuarded(bool (*call)(void* context), void* context);

// "exception 0xC0000005 at 0x..." for the error log.
std::string DescribePluginFault(const PluginCallOutcome& outcome);
