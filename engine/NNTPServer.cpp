#include "engine/NNTPServer.h"

#include "foundation/Log.h"

#include <cstring>


NNTPServer::NNTPServer(const Settings& source, Settings* parent) : m_Log(true), m_RefCount(0)
{
    {
        CriticalSectionLock lock(gSettingsLock);
        m_Settings.values = source.values;
        m_Settings.parent = parent;
    }
}

NNTPServer::~NNTPServer()
{
    if (m_Log)
        DebugLog("%T: NNTPServer::OnStopAll() called.\n");
    m_Settings.SetParent(nullptr);
    // The base destroys the window (and with it timer 1).
}

LRESULT NNTPServer::OnDestroy(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    KillTimer(hWnd, 1);
    return BaseWnd::OnDestroy(hWnd, wParam, lParam);
}

LRESULT NNTPServer::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == 1)
        return 0;   // the server's tick has no work of its own
    return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
}

long NNTPServer::AddRef()
{
    return InterlockedIncrement(&m_RefCount);
}

long NNTPServer::Release()
{
    long count = InterlockedDecrement(&m_RefCount);
    if (count == 0)
        delete this;
    return count;
}

std::string NNTPServer::GetName() const
{
    std::string name;
    m_Settings.Find("Name", name);
    return name;
}

NNTPServerList::NNTPServerList()
{
    m_Lock.Init();
}

NNTPServerList::~NNTPServerList()
{
    {
        CriticalSectionLock lock(m_Lock);
        for (NNTPServer* s : m_Servers)
            s->Release();
        m_Servers.clear();
    }
    m_Lock.Delete();
}

void NNTPServerList::AddServer(NNTPServer* server)
{
    CriticalSectionLock lock(m_Lock);
    server->AddRef();
    m_Servers.push_back(server);
}

bool NNTPServerList::UpdateServer(const std::string& name, Settings* parent, const Settings& source)
{
    CriticalSectionLock lock(m_Lock);
    bool updated = false;
    for (NNTPServer* s : m_Servers) {
        // The same rule as Find: a name that differs only in case is the same server,
        // else the stale entry would go on answering for it.
        if (_stricmp(s->GetName().c_str(), name.c_str()) != 0)
            continue;
        CriticalSectionLock settingsLock(gSettingsLock);
        s->m_Settings.values = source.values;
        s->m_Settings.parent = parent;
        updated = true;
    }
    return updated;
}

NNTPServer* NNTPServerList::Find(const char* name)
{
    // Exact names only: a prefix or an empty name must never hand one server's login or
    // TLS setting to another host.
    if (!name || !*name)
        return nullptr;
    CriticalSectionLock lock(m_Lock);
    for (NNTPServer* s : m_Servers) {
        std::string serverName = s->m_Settings.GetString("Name", "", true);
        if (_stricmp(serverName.c_str(), name) == 0) {
            s->AddRef();
            return s;
        }
    }
    return nullptr;
}

int NNTPServerList::GetCount()
{
    CriticalSectionLock lock(m_Lock);
    return static_cast<int>(m_Servers.size());
}
