#pragma once
// The loaded plug-ins (g_PluginManager) and the program's side of the plug-in interface:
// loading, the guarded calls over all plug-ins, the Plugins menu and the messages that
// plug-ins send to the main window. GUI thread only.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/plugins/PWPlugin.h"

// Plug-in ids are Plugins-menu command ids: 100 to 199, so at most 100 plug-ins load.
const UINT kFirstPluginId = 100;
const UINT kLastPluginId = 199;

class CPWPluginManager {
public:
    CPWPluginManager() = default;
    virtual ~CPWPluginManager();
    CPWPluginManager(const CPWPluginManager&) = delete;
    CPWPluginManager& operator=(const CPWPluginManager&) = delete;

    // Loads every "*.pwplugin" of the folder whose file name is not loaded yet; the number
    // loaded. Each loaded path goes to log.txt.
    int LoadFolder(const char* folder);
    // True when a loaded plug-in has this file name (letter case ignored).
    bool IsLoaded(const char* fileName) const;

    CPWPlugin* FindById(UINT id) const;
    int GetStatus(UINT id) const;
    bool SetStatus(UINT id, int status);
    bool SetName(UINT id, const char* name);
    bool CallOnSettings(UINT id);
    // Name -> id of every plug-in with a name; of equal names the one loaded later wins.
    void GetNameMap(std::map<std::string, UINT>& out) const;

    // OnExit (or any one-call operation) of every plug-in in load order.
    void CallAll(bool (CPWPlugin::*call)());
    void CallAllStart(const PWPluginStartInfo& info);
    // OnFileDecoded of every plug-in.
    void CallAll3(bool (CPWPlugin::*call)(const char*, const char*, const char*), const char* a, const char* b,
                  const char* c);
    // OnViewFile in load order until one returns true; true when one did.
    bool CallUntilHandled(bool (CPWPlugin::*call)(const char*, const char*, const char*), const char* a,
                          const char* b, const char* c);
    void DeleteAll();

    int GetCount() const { return static_cast<int>(m_plugins.size()); }
    CPWPlugin* GetAt(int index) const { return m_plugins[static_cast<size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<CPWPlugin>> m_plugins;
};

extern CPWPluginManager g_PluginManager;

// ---- The program's calls into the host ----
// Start-up: LoadFolder on a folder (the stand-in's name).
int LoadPluginFolder(const char* folder);
// Loading at start: the empty "Plugins" popup at menu-bar position 5, when plug-ins are
// loaded; true when inserted.
bool AddPluginMenu(HWND mainWnd);
// Loading at start: every plug-in's OnStart with its own copy of the program's record.
void StartPlugins(HWND mainWnd);
// Shut-down, first: every plug-in's OnExit.
void ExitPlugins();
// Job-finished handling: the decoded file, its output folder and the first part's path.
void PluginsOnFileDecoded(const char* fileName, const char* folder, const char* firstPart);
// The file offered for showing: true when a plug-in showed it (no viewer then).
bool PluginsOnViewFile(const char* fileName, const char* folder, const char* firstPart);
// WM_COMMAND 100-199.
bool CallPluginOnSettings(UINT commandId);
// WM_MENUSELECT: rebuilds the Plugins popup when it is the one opening; true when it did.
bool RebuildPluginMenu(HWND mainWnd, WPARAM wParam, LPARAM lParam);
// The messages 0x8064-0x8071 to the main window.
LRESULT OnPluginMessage(HWND mainWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The message loop's filter: true for a posted message in the plug-in range, which is
// dropped (only SendMessage from the GUI thread itself may carry the plug-ins' pointers).
bool IsDroppedPluginMessage(const MSG* msg);
// Drops posted plug-in messages in every message loop of the calling thread, the modal
// loops of menus, boxes and dialogs included.
void InstallPluginMessageFilter();
void RemovePluginMessageFilter();
// PW_PLUGIN_STARTSEARCH.
int StartSearch(const PWPluginSearchInfo* info);
