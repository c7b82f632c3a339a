#include "app/plugins/PWPlugin.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {
// Exports are looked up by name; the cast goes through the generic procedure type.
template <typename Fn>
Fn Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
} // namespace

// A plug-in is someone else's code: an exception it lets out must not end the program.
// Only C++ exceptions are caught here; a hardware fault inside a plug-in is not.
bool SafeCallPluginFunction0(PWPluginFunction0 fn)
{
    if (!fn) return false;
    try {
        return fn();
    } catch (...) {
        ErrorLogPrintf("%T: A plug-in function threw an exception.\n");
        return false;
    }
}

bool SafeCallPluginFunction1(PWPluginStartFunction fn, PWPluginStartInfo* info)
{
    if (!fn) return false;
    try {
        return fn(info);
    } catch (...) {
        ErrorLogPrintf("%T: A plug-in function threw an exception.\n");
        return false;
    }
}

bool SafeCallPluginFunction3(PWPluginFileFunction fn, const char* a, const char* b, const char* c)
{
    if (!fn) return false;
    try {
        return fn(a, b, c);
    } catch (...) {
        ErrorLogPrintf("%T: A plug-in function threw an exception.\n");
        return false;
    }
}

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
    SafeCallPluginFunction0(m_onInit);
    return true;
}

bool CPWPlugin::CallOnStart(const PWPluginStartInfo& info)
{
    // Each plug-in gets a copy of its own: one that writes into its record cannot change
    // what the next one is told.
    PWPluginStartInfo copy = info;
    copy.id = m_id;
    copy.pluginFolder = m_folder.c_str();
    return SafeCallPluginFunction1(m_onStart, &copy);
}

bool CPWPlugin::CallOnExit() { return SafeCallPluginFunction0(m_onExit); }
bool CPWPlugin::CallOnSettings() { return SafeCallPluginFunction0(m_onSettings); }

bool CPWPlugin::CallOnViewFile(const char* fileName, const char* folder, const char* firstPart)
{
    return SafeCallPluginFunction3(m_onViewFile, fileName, folder, firstPart);
}

bool CPWPlugin::CallOnFileDecoded(const char* fileName, const char* folder, const char* firstPart)
{
    return SafeCallPluginFunction3(m_onFileDecoded, fileName, folder, firstPart);
}
