#include "engine/CPW.h"

#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/PWThread.h"
#include "foundation/xml/XmlDocument.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlParser.h"

namespace {
// The engine object's own lines: its module switch, which follows the main log, or the
// start-up and exit switch.
bool EngineLogOn() { return g_EngineLogOn || g_EngineDLogOn || g_DLogOn; }

CPW* CreateEngine() { return new CPW(); }
void DeleteEngine(CPW* engine) { delete engine; }
} // namespace

void InstallEngineFactory()
{
    PWThread::SetEngineFactory(&CreateEngine, &DeleteEngine);
}

CPW::CPW()
{
    m_bAutoDelete = false;   // deleted by the worker thread that made it
    {
        // Until the main window links it again, the engine reads program settings through
        // the program-wide store.
        CriticalSectionLock hold(gSettingsLock);
        m_Settings.SetParent(&gSettings);
    }
    if (EngineLogOn()) DebugLog("%T: CPW(): Creating PW Window\n");
    const RECT zero = {0, 0, 0, 0};
    Create(PW_BASEWND_CLASS, PW_ENGINE_WINDOW_NAME, 0, zero, nullptr, nullptr);
    if (EngineLogOn()) DebugLog("%T: CPW(): Setting timer.  Thread Id %d\n", (int)GetCurrentThreadId());
    if (m_hWnd) SetTimer(m_hWnd, PW_ENGINE_TIMER_ID, PW_ENGINE_TIMER_MS, nullptr);

    m_ServerManager.m_Log = g_LogOn != 0;
    if (m_ServerManager.Create(PW_BASEWND_CLASS, "", 0, zero, nullptr, nullptr))
        SendMessageA(m_ServerManager.GetHwnd(), PW_SM_SETQUEUE, 0, (LPARAM)&m_Queue);

    m_DecoderManager.LogEnabled = g_LogOn != 0;
    if (m_DecoderManager.Create(PW_BASEWND_CLASS, "", 0, zero, nullptr, nullptr))
        SendMessageA(m_DecoderManager.GetHwnd(), PW_DM_SETQUEUE, 0, (LPARAM)&m_Queue);

    m_Queue.LogEnabled = g_LogOn != 0;
    m_Queue.Create(PW_BASEWND_CLASS, "", 0, zero, nullptr, nullptr);
    // The connections read per-server values (the TLS requirement among them) from this
    // list; without it they could not tell a server that requires TLS.
    g_NNTPServerLookup = &m_ServerManager;
}

CPW::~CPW()
{
    if (EngineLogOn()) {
        DebugLog("%T: ~CPW dtor called.\n");
        DebugLog("%T: ~CPW(): Killing timer.  Thread Id %d\n", (int)GetCurrentThreadId());
    }
    if (m_hWnd) KillTimer(m_hWnd, PW_ENGINE_TIMER_ID);
    if (g_NNTPServerLookup == &m_ServerManager) g_NNTPServerLookup = nullptr;
    // The members then go in reverse order (queue, decoder manager, server manager,
    // session manager, settings), each destroying its window, and the engine's own
    // window last.
}

bool CPW::LoadSettings(const char* path)
{
    {
        CriticalSectionLock hold(gSettingsLock);
        m_ServerManager.m_Settings.SetParent(&m_Settings);
    }
    XmlDocument document;
    if (path && *path) {
        document.SetFullPath(path);
    } else {
        document.SetFolder(m_Settings.GetPath("XMLFolder", "$(MyDocuments)Pellwick", true));
        document.SetFileName("pellwk.xml");
    }
    XmlFile file;
    if (file.Load(document.GetFullPath())) {
        XmlParser parser;
        if (!parser.Parse(&document, file.GetBuffer())) {
            // What was read before the fault may hold a server with half its values:
            // taking it would blank the rest (the TLS requirement among them). The list
            // stays as it is until the file reads whole.
            ErrorLogPrintf("%T: CPW::LoadSettings(): \"%s\" could not be read whole; the server list is kept.\n",
                           document.GetFullPath().c_str());
            return true;
        }
    }
    document.FindOrCreate("Settings", std::string(), std::string(), true);
    m_ServerManager.LoadServers(&document);
    return true;
}

LRESULT CPW::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == PW_ENGINE_LOADSETTINGS) {
        // lParam 0 (a posted reload after a settings save): the file given last; nothing
        // before a file was ever given.
        if (lParam) {
            m_SettingsPath = reinterpret_cast<const char*>(lParam);
            m_HaveSettingsPath = true;
        } else if (!m_HaveSettingsPath) {
            return 0;
        }
        LoadSettings(m_SettingsPath.c_str());
        return 1;
    }
    return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
}
