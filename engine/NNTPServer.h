#pragma once
// The engine's configured news servers: one NNTPServer per server element of the
// settings file, each holding its values in its own Settings whose parent is the server
// manager's, and the list that holds them. The list is read from the GUI thread while
// the worker thread reloads it: the list lock guards the walk, the global settings lock
// every value, and the reference count keeps a found server alive while it is read.
#include "foundation/BaseWnd.h"
#include "foundation/CriticalSection.h"
#include "foundation/settings/Settings.h"

#include <list>
#include <string>

class NNTPServer : public BaseWnd {
public:
    // Takes all of the source's values; the parent is set under the settings lock.
    NNTPServer(const Settings& source, Settings* parent);
    ~NNTPServer() override;

    LRESULT OnDestroy(HWND hWnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    long AddRef();
    // Returns the new count; the server is destroyed when it reaches 0.
    long Release();
    long GetRefCount() const { return m_RefCount; }

    // The server's "Name", read without inheritance.
    std::string GetName() const;

    Settings m_Settings;
    bool m_Log;

private:
    volatile long m_RefCount;
};

class NNTPServerList {
public:
    NNTPServerList();
    virtual ~NNTPServerList();
    NNTPServerList(const NNTPServerList&) = delete;
    NNTPServerList& operator=(const NNTPServerList&) = delete;

    // Adds the list's reference and appends the server.
    void AddServer(NNTPServer* server);
    // Replaces the values of every server of exactly that name (case-sensitive) and sets
    // their parent; true when at least one matched.
    bool UpdateServer(const std::string& name, Settings* parent, const Settings& source);
    // The server whose name equals the asked one without regard to case, with a reference
    // added for the caller; null for an empty name or when none matches.
    NNTPServer* Find(const char* name);
    int GetCount();

    CriticalSection m_Lock;
    std::list<NNTPServer*> m_Servers;
};
