#pragma once
// The worker thread: starts Windows Sockets on itself and creates the engine object
// there, so the engine's hidden windows belong to this thread and are served by its loop.
#include "foundation/BaseThread.h"

class CPW;

// The engine lives in a layer above this one: whoever links it installs how the engine
// is made and deleted (both run on the worker thread).
using PWEngineCreateFn = CPW* (*)();
using PWEngineDeleteFn = void (*)(CPW* engine);

class PWThread : public BaseThread {
public:
    PWThread();
    // Deletes nothing and stops nothing: the owner calls Stop first.
    ~PWThread() override;

    bool InitInstance() override;
    bool ExitInstance() override;
    DWORD Run() override;

    static void SetEngineFactory(PWEngineCreateFn create, PWEngineDeleteFn destroy);

    CPW* m_pEngine;
};

// Asks for Windows Sockets 2.2, then 2.0, then 1.1 (each failure to the error log);
// false when none is available. Shared by the start-up of the program and the worker.
bool StartWinsock();
