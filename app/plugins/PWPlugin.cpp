#include "app/plugins/PWPlugin.h"

#include "app/plugins/PluginGuard.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {
// Exports are looked up by name; the cast goes through the generic procedure type.
template <typename Fn>
Fn Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The exports' calls as the guard runs them: the arguments in a record, one thunk per
// export shape.
struct Call0 {
    PWPluginFunction0 fn;
};
struct Call1 {
    PWPluginStartFunction fn;
    PWPluginStartInfo* info;
};
struct Call3 {
    PWPluginFileFunction fn;
    const char* a;
    const char* b;
    const char* c;
};
bool Run0(void* p) { return static_cast<Call0*>(p)->fn(); }
bool Run1(void* p)
{
    auto* c = static_cast<Call1*>(p);
    return c->fn(c->info);
}
bool Run3(void* p)
{
    auto* c = static_cast<Call3*>(p);
    return c->fn(c->a, c->b, c->c);
}
} // namespace

std::string GetPluginFileName(const char* path)
{
    return PathParts(path).GetFileName();
}

std::string GetPluginFolder(const char* path)
{
    PathParts parts(path);
    std::string folder = parts.GetDrive() + parts.GetDir();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

CPWPlugin::~CPWPlugin()
{
    if (m_module) FreeLibrary(m_module);
}

bool CPWPlugin::Load(const char* path)
{
    if (!path) return false;
    m_module = LoadLibraryA(path);
    if (!m_module) return false;
    m_onInit = Export<PWPluginFunction0>(m_module, "OnInit");
    m_onStart = Export<PWPluginStartFunction>(m_module, "OnStart");
    m_onExit = Export<PWPluginFunction0>(m_module, "OnExit");
    m_onSettings = Export<PWPluginFunction0>(m_module, "OnSettings");
    m_onViewFile = Export<PWPluginFileFunction>(m_module, "OnViewFile");
    m_onFileDecoded = Export<PWPluginFileFunction>(m_module, "OnFileDecoded");
    m_fileName = GetPluginFileName(path);
    m_folder = GetPluginFolder(path);
    Call0 call = {m_onInit};
    if (m_onInit) Guarded("OnInit", Run0, &call);
    return true;
}

bool CPWPlugin::CallOnStart(const PWPluginStartInfo& info)
{
    // Each plug-in gets a copy of its own: one that writes into its record cannot change
    // what the next one is told.
    PWPluginStartInfo copy = info;
    copy.id = m_id;
    copy.pluginFolder = m_folder.c_str();
    Call1 call = {m_onStart, &copy};
    return m_onStart && Guarded("OnStart", Run1, &call);
}

bool CPWPlugin::CallOnExit()
{
    Call0 call = {m_onExit};
    return m_onExit && Guarded("OnExit", Run0, &call);
}

bool CPWPlugin::CallOnSettings()
{
    Call0 call = {m_onSettings};
    return m_onSettings && Guarded("OnSettings", Run0, &call);
}

bool CPWPlugin::CallOnViewFile(const char* fileName, const char* folder, const char* firstPart)
{
    Call3 call = {m_onViewFile, fileName, folder, firstPart};
    return m_onViewFile && Guarded("OnViewFile", Run3, &call);
}

bool CPWPlugin::CallOnFileDecoded(const char* fileName, const char* folder, const char* firstPart)
{
    Call3 call = {m_onFileDecoded, fileName, folder, firstPart};
    return m_onFileDecoded && Guarded("OnFileDecoded", Run3, &call);
}

bool CPWPlugin::Guarded(const char* what, bool (*call)(void*), void* context)
{
    // A plug-in that faulted once is left alone for the rest of the run: its state, and
    // whatever it held when its frames were abandoned, can no longer be trusted.
    if (m_disabled) return false;
    PluginCallOutcome outcome = RunPluginGuarded(call, context);
    switch (outcome.kind) {
    case PluginCallOutcome::Returned: return outcome.result;
    case PluginCallOutcome::Threw:
        ErrorLogPrintf("%T: Plug-in \"%s\" (id %d): %s threw an exception.\n", m_fileName.c_str(),
                       static_cast<int>(m_id), what);
        return false;
    case PluginCallOutcome::Faulted: break;
    }
    Disable((std::string(what) + ": " + DescribePluginFault(outcome)).c_str());
    return false;
}

void CPWPlugin::Disable(const char* reason)
{
    if (m_disabled) return;
    m_disabled = true;
    ErrorLogPrintf("%T: Plug-in \"%s\" (id %d) is disabled for this run: %s.\n", m_fileName.c_str(),
                   static_cast<int>(m_id), reason ? reason : "");
}
