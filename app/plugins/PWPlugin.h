#pragma once
// One loaded plug-in DLL: its exports, its id, its Plugins-menu name and the status value
// it shares with the program. Every export is called through Guarded.
// GUI thread only.
#include <windows.h>

#include <string>

#include "app/plugins/pwplugin.h"

// The file name with extension of a path, and its drive and folder ending in "\".
std::string GetPluginFileName(const char* path);
std::string GetPluginFolder(const char* path);

class CPWPlugin {
public:
    explicit CPWPlugin(UINT id) : m_id(id) {}
    virtual ~CPWPlugin();
    CPWPlugin(const CPWPlugin&) = delete;
    CPWPlugin& operator=(const CPWPlugin&) = delete;

    // Loads the DLL, looks up its exports and calls OnInit. False only when the DLL does
    // not load: one without any of the exports still counts.
    bool Load(const char* path);

    // Copies the record, writes this plug-in's id and folder into the copy, calls OnStart.
    bool CallOnStart(const PWPluginStartInfo& info);
    bool CallOnExit();
    bool CallOnSettings();
    bool CallOnViewFile(const char* fileName, const char* folder, const char* firstPart);
    bool CallOnFileDecoded(const char* fileName, const char* folder, const char* firstPart);

    UINT GetId() const { return m_id; }
    std::string GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    std::string GetFileName() const { return m_fileName; }
    std::string GetFolder() const { return m_folder; }
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }

    // Runs call(context), plug-in code, under the fault guard (app/plugins/PluginGuard.h):
    // false when the plug-in is disabled, threw or faulted, else its own answer. A fault
    // disables the plug-in for the rest of the run, with a line in the error log.
    bool Guarded(const char* what, bool (*call)(void* context), void* context);
    void Disable(const char* reason);
    bool IsDisabled() const { return m_disabled; }

private:
    int m_status = 0;
    bool m_disabled = false;
    HMODULE m_module = nullptr;
    UINT m_id;
    std::string m_name;
    std::string m_fileName;
    std::string m_folder;
    PWPluginFunction0 m_onInit = nullptr;
    PWPluginStartFunction m_onStart = nullptr;
    PWPluginFunction0 m_onExit = nullptr;
    PWPluginFileFunction m_onViewFile = nullptr;
    PWPluginFileFunction m_onFileDecoded = nullptr;
    PWPluginFunction0 m_onSettings = nullptr;
};
