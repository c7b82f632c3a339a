/*
 * Turns the server entries of the settings document into server objects and answers lookups by
 * server name. LoadServers copies each entry into a temporary Settings and passes it to
 * OnCreateServer, which updates the server of that name or makes a new one. The lookups go through
 * FindServer, whose reference each of them releases before returning. SetQueue registers this
 * window with the job queue, whose notices come back through WindowProc and end in
 * OnJobsAvailable.
 */
#include "engine/ServerManager.h"

#include "engine/Queue.h"
#include "foundation/Log.h"
#include "foundation/xml/XmlNode.h"

// The left name is looked up in the settings document, the right one in a server's Settings, and
// they can differ: the text of "Address" is read back as "news_server". Changing a left name loses
// the values stored under it in existing documents.
const ServerElementKey kServerElementKeys[] = {
    {"Name", "Name"},
    {"Address", "news_server"},
    {"Port", "news_port"},
    {"Username", "username"},
    {"Password", "NNTPp"},
    {"ThrottleOption", "ThrottleOption"},
    {"ThrottleValue", "ThrottleValue"},
    {"Connections", "DLConnections"},
    {"Timeout", "ServerTimeout"},
    {"ErrorDelay", "ErrorDelay"},
    {"RejectDelay", "RejectDelay"},
    {"RememberIP", "RememberIP"},
    {"RetryPassword", "RetryPassword"},
    {"ForceAuth", "ForceAuth"},
    {"RequiresSSL", "RequiresSSL"},
    {"ServerDelay", "ServerDelay"},
    {"SPA", "SPA"},
    {"HeaderDeleteOption", "HeaderDeleteOption"},
    {"HeaderMaxAge", "HeaderMaxAge"},
};
// Taken from the array itself, so a new row needs no other change for LoadServers to read it.
const int kServerElementKeyCount = sizeof(kServerElementKeys) / sizeof(kServerElementKeys[0]);

ServerManager::ServerManager() : m_Log(false), m_ServerList(new NNTPServerList), m_Queue(nullptr)
{
    m_bAutoDelete = false;   // a member of the engine: its window never deletes it
}

ServerManager::~ServerManager()
{
    delete m_ServerList;
    m_ServerList = nullptr;
}

LRESULT ServerManager::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PW_SM_CREATESERVER:
        return OnCreateServer(reinterpret_cast<Settings*>(lParam));
    case PW_SM_SETQUEUE:
        return SetQueue(reinterpret_cast<Queue*>(lParam));
    case PW_SM_QUEUENOTIFICATION:
        return OnQueueNotification(wParam);
    default:
        return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
    }
}

// A server that can't be created is logged and the loop goes on, so true doesn't mean that every
// entry became a server.
bool ServerManager::LoadServers(XmlNode* document)
{
    if (!document)
        return false;
    XmlNode* list = document->FindOrCreate("Settings\\Servers\\NNTP", "", "", true);
    if (!list)
        return false;
    int count = list->GetChildCount();
    for (int i = 0; i < count; ++i) {
        XmlNode* child = list->GetChild(i);
        if (!child)
            continue;
        Settings* values = new Settings;
        for (int k = 0; k < kServerElementKeyCount; ++k)
            values->Set(kServerElementKeys[k].key, child->GetChildText(kServerElementKeys[k].element, ""));
        std::string name, address;
        values->Find("Name", name);
        values->Find("news_server", address);
        if (m_Log)
            DebugLog("%T: LoadServers: Creating server \"%s\"  Address: \"%s\".\n", name.c_str(),
                     address.c_str());
        // SendMessageA runs OnCreateServer on the window's thread and returns only when it is
        // done, so values can be deleted below. Before the window exists there is nothing to send
        // to, and the call is made directly.
        LRESULT created = m_hWnd ? SendMessageA(m_hWnd, PW_SM_CREATESERVER, 0,
                                                reinterpret_cast<LPARAM>(values))
                                 : OnCreateServer(values);
        if (created == 0) {
            ErrorLogPrintf("%T: LoadServers: Unable to create %s.\n", name.c_str());
            if (m_Log)
                DebugLog("%T: LoadServers: Unable to create %s.\n", name.c_str());
        }
        delete values;
    }
    return true;
}

// Returns 1 when a server was updated or added and 0 when the source is refused. A source without
// a name is refused because the name is what updates and lookups go by.
LRESULT ServerManager::OnCreateServer(Settings* source)
{
    if (!source || !m_ServerList)
        return 0;
    std::string name;
    source->Find("Name", name);
    if (name.empty())
        return 0;
    // Tried before creating, so loading the same name again changes the existing server and
    // doesn't add a second one.
    if (m_ServerList->UpdateServer(name, &m_Settings, *source)) {
        if (m_Log)
            DebugLog("%T: ServerManager::OnCreateServer: Server exists and has been updated.\n");
        return 1;
    }
    if (m_Log)
        DebugLog("%T: ServerManager::OnCreateServer: Creating new server \"%s\".\n", name.c_str());
    NNTPServer* server = new NNTPServer(*source, &m_Settings);
    server->m_Log = m_Log;
    RECT r = {0, 0, 0, 0};
    if (server->Create(PW_BASEWND_CLASS, "", 0, r, nullptr, nullptr))
        SetTimer(server->GetHwnd(), 1, 1000, nullptr);
    m_ServerList->AddServer(server);
    return 1;
}

NNTPServer* ServerManager::FindServer(const char* name)
{
    if (!m_ServerList)
        return nullptr;
    return m_ServerList->Find(name);
}

int ServerManager::GetServerInt(const char* server, const char* key, int def)
{
    NNTPServer* s = FindServer(server);
    if (!s)
        return def;
    int value = s->m_Settings.GetInt(key, def, true);
    // The value is read first because the settings live inside the server, which this reference
    // keeps alive.
    s->Release();
    return value;
}

std::string ServerManager::GetServerString(const char* server, const char* key, const char* def)
{
    // A std::string can't be built from a null pointer, so a null def becomes "".
    std::string fallback = def ? def : "";
    NNTPServer* s = FindServer(server);
    if (!s)
        return fallback;
    // A copy of the text, which the caller can keep after the server is released.
    std::string value = s->m_Settings.GetString(key, fallback, true);
    s->Release();
    return value;
}

bool ServerManager::IsKnownServer(const char* server)
{
    NNTPServer* s = FindServer(server);
    if (!s)
        return false;
    // Only the existence matters here, but FindServer's reference must still be given back.
    s->Release();
    return true;
}

// The listener record copies m_hWnd, so the window must exist by now. A null queue just clears the
// pointer, after which OnJobsAvailable returns 0.
LRESULT ServerManager::SetQueue(Queue* queue)
{
    m_Queue = queue;
    // The queue posts PW_SM_QUEUENOTIFICATION here whenever jobs are added.
    if (queue)
        queue->SetListener(QueueRecord(m_hWnd, kListenerServerManager, PW_SM_QUEUENOTIFICATION));
    return 0;
}

LRESULT ServerManager::OnQueueNotification(WPARAM wParam)
{
    if (m_Log)
        DebugLog("%T: ServerManager::OnQueueNotification: OnQueueNotification\n");
    if (wParam == kQueueJobsAvailable)
        return OnJobsAvailable();
    return 0;
}

namespace {

// Job types a news server would run; decode jobs (6) belong to the decoder manager.
bool IsServerJob(const Job* job)
{
    // Both ends of the range count: an unfinished job of type 5 passes, one of type 6 does not.
    return job->Type >= 1 && job->Type <= 5 && job->State != kJobFinished;
}

void MarkNotified(Queue* queue)
{
    // The caller holds the queue's Lock, which guards Listeners. find is used because [] would add
    // a record without a window when none is registered.
    auto it = queue->Listeners.find(kListenerServerManager);
    if (it != queue->Listeners.end())
        it->second.Notified = true;
}

} // namespace

LRESULT ServerManager::OnJobsAvailable()
{
    if (!m_Queue)
        return 0;
    // Held for the whole walk, since GetJob needs it and a removal would shift the indexes. The
    // server list's lock is taken inside it; code that needs both must keep this order, or two
    // threads could block each other.
    CriticalSectionLock holdQueue(m_Queue->Lock);
    MarkNotified(m_Queue);
    {
        CriticalSectionLock holdServers(m_ServerList->m_Lock);
        // Each server looks for the first unfinished job of a server's type. The program
        // queues none yet (every job is a decode job), so no server is handed work.
        for (size_t n = m_ServerList->m_Servers.size(); n > 0; --n) {
            // Ends at the first match or at GetJob's null: types 6, 6, 2 stop at index 2, while
            // three jobs of type 6 run to index 3. The break leaves only this inner loop, so the
            // next server starts again at index 0.
            for (size_t i = 0; Job* job = m_Queue->GetJob(i); ++i)
                if (IsServerJob(job))
                    break;
        }
        if (m_Log)
            DebugLog("%T: OnJobsAvailable:: Out of loop.\n");
    }
    MarkNotified(m_Queue);
    // Says that a queue was set, not that a job was found.
    return 1;
}
