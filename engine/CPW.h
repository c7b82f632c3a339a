#pragma once
// The worker thread's engine: owns the engine's settings store, the session, server and
// decoder managers and the job queue, creates their hidden windows on the worker thread,
// introduces the queue to the managers and reloads the server list on request.
#include <windows.h>

#include <string>

#include "engine/CSessionManager.h"
#include "engine/DecoderManager.h"
#include "engine/Queue.h"
#include "engine/ServerManager.h"
#include "foundation/BaseWnd.h"
#include "foundation/settings/Settings.h"

#define PW_ENGINE_LOADSETTINGS (WM_APP + 11)

#define PW_ENGINE_WINDOW_NAME "PWClass"
#define PW_ENGINE_TIMER_ID 1
#define PW_ENGINE_TIMER_MS 2000

class CPW : public BaseWnd {
public:
    CPW();
    ~CPW() override;
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Always true: an unreadable or broken file leaves an empty server list.
    bool LoadSettings(const char* path);

    Queue* GetQueue() { return &m_Queue; }
    DecoderManager* GetDecoderManager() { return &m_DecoderManager; }
    ServerManager* GetServerManager() { return &m_ServerManager; }
    Settings* GetSettings() { return &m_Settings; }

    Settings m_Settings;
    CSessionManager m_SessionManager;
    ServerManager m_ServerManager;
    DecoderManager m_DecoderManager;
    Queue m_Queue;
    // The settings file named by the last PW_ENGINE_LOADSETTINGS that carried a path.
    std::string m_SettingsPath;
    bool m_HaveSettingsPath = false;
};

// Makes the worker thread build and delete this engine (PWThread hosts it).
void InstallEngineFactory();
