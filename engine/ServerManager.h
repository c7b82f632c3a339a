#pragma once
// The worker engine's server list: a hidden window on the worker thread that loads the
// news servers from "Settings\Servers\NNTP" of the settings file and answers per-server
// lookups that the GUI thread's connections make while connecting and posting.
#include "connections/NNTPLinks.h"
#include "engine/NNTPServer.h"
#include "foundation/BaseWnd.h"
#include "foundation/settings/Settings.h"

#include <string>

class Queue;
class XmlNode;

#define PW_SM_CREATESERVER (WM_APP + 10)        // lParam: Settings* of one server (sender keeps it)
#define PW_SM_SETQUEUE (WM_APP + 11)            // lParam: the engine's Queue*
#define PW_SM_QUEUENOTIFICATION (WM_APP + 13)   // wParam 1: jobs are available

class ServerManager : public BaseWnd, public NNTPServerLookup {
public:
    ServerManager();
    ~ServerManager() override;

    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Reads every child of "Settings\Servers\NNTP" under the document node (the path is
    // created in memory when missing) and creates or updates one server for each. False
    // only when the path cannot be had.
    bool LoadServers(XmlNode* document);

    int GetServerInt(const char* server, const char* key, int def) override;
    std::string GetServerString(const char* server, const char* key, const char* def) override;
    bool IsKnownServer(const char* server) override;
    // The server of that name (exact, without regard to case) with a reference for the
    // caller, who releases it; null when none.
    NNTPServer* FindServer(const char* name);

    LRESULT OnCreateServer(Settings* source);
    LRESULT SetQueue(Queue* queue);
    LRESULT OnQueueNotification(WPARAM wParam);
    LRESULT OnJobsAvailable();

    NNTPServerList* GetServerList() { return m_ServerList; }

    // Parent: the engine's Settings; the parent of every server's Settings.
    Settings m_Settings;
    bool m_Log;

private:
    NNTPServerList* m_ServerList;
    Queue* m_Queue;
};

// The server elements' children, in reading order, and the key each is stored under.
struct ServerElementKey {
    const char* element;
    const char* key;
};
extern const ServerElementKey kServerElementKeys[];
extern const int kServerElementKeyCount;
