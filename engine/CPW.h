#pragma once
// The worker thread's engine: owns the engine's settings store, the session, server and
// decoder managers and the job queue, creates their hidden windows on the worker thread,
// introduces the queue to the managers and reloads the server list on request.
#include <windows.h>

#include <memory>

#include "engine/CSessionManager.h"
#include "engine/DecoderManager.h"
#include "engine/Queue.h"
#include "foundation/BaseWnd.h"
#include "foundation/settings/Settings.h"

class XmlNode;

#define PW_ENGINE_LOADSETTINGS (WM_APP + 11)
#ifndef PW_SM_SETQUEUE
#define PW_SM_SETQUEUE (WM_APP + 11)
#endif

#define PW_ENGINE_WINDOW_NAME "PWClass"
#define PW_ENGINE_TIMER_ID 1
#define PW_ENGINE_TIMER_MS 2000

// How the engine reaches the server list's manager. The manager is a hidden window with a
// settings store and a loader of the server list; it is built through these hooks so the
// engine does not depend on where that class lives. Without a create hook the engine
// runs without a server list.
struct ServerManagerHooks {
    BaseWnd* (*Create)() = nullptr;
    void (*SetLogEnabled)(BaseWnd* manager, bool on) = nullptr;
    Settings* (*GetSettings)(BaseWnd* manager) = nullptr;
    bool (*LoadServers)(BaseWnd* manager, XmlNode* document) = nullptr;
};
void SetServerManagerHooks(const ServerManagerHooks& hooks);

class CPW : public BaseWnd {
public:
    CPW();
    ~CPW() override;
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Always true: an unreadable or broken file leaves an empty server list.
    bool LoadSettings(const char* path);

    Queue* GetQueue() { return &m_Queue; }
    DecoderManager* GetDecoderManager() { return &m_DecoderManager; }
    BaseWnd* GetServerManager() { return m_pServerManager.get(); }
    Settings* GetSettings() { return &m_Settings; }

    Settings m_Settings;
    CSessionManager m_SessionManager;
    std::unique_ptr<BaseWnd> m_pServerManager;
    DecoderManager m_DecoderManager;
    Queue m_Queue;
};

// Makes the worker thread build and delete this engine (PWThread hosts it).
void InstallEngineFactory();
