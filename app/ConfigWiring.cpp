/*
 * Fills the function table through which the settings code reaches options that other modules
 * keep. Small adapters turn the settings' plain values into those modules' globals and calls.
 * Wiring only stores the pointers; the adapters run later, when the settings code calls through
 * the table.
 */
#include "app/ConfigWiring.h"

#include "app/AppGlobals.h"
#include "app/SearchDialog.h"
#include "connections/BandwidthLimit.h"
#include "decode/NameChecks.h"
#include "engine/CPW.h"
#include "engine/DownloadQueue.h"
#include "engine/Downloader.h"
#include "foundation/CListLog.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigLinks.h"
#include "headers/GlobalExpressions.h"
#include "headers/SearchExpression.h"

namespace {

void SetBandwidth(bool on, uint32_t kilobits)
{
    // Switch and rate are kept apart, so the rate is stored even while the limit is off.
    g_BandwidthLimitOn = on;
    SetBandwidthLimit(kilobits);
}

void GetBandwidth(bool* on, uint32_t* kilobits)
{
    // Either pointer may be null when the caller wants only the other value.
    if (on) *on = g_BandwidthLimitOn;
    if (kilobits) *kilobits = GetBandwidthLimit();
}

void CompileGlobalExpressions(const char* headerFilter, const char* search, const char* filter)
{
    g_HeaderFilter.SetText(headerFilter);
    g_GlobalSearch.SetText(search);
    g_GlobalFilter.SetText(filter);
    // This text is not a parameter but is read from the settings, so it must already be up to date
    // when the callback runs.
    g_FilenameFilter.SetText(GetGFilenameFilter());
}

// Looks g_PW up on each call, so the link can be wired before the engine exists; until then it
// gives null.
HWND EngineWindow() { return g_PW ? g_PW->GetHwnd() : nullptr; }

// "log" turned on after the start-up took its module flags (the settings file's switches, a
// later settings load): the modules' own lines go on with it.
void TurnOnModuleLogs()
{
    g_ConnectionLogOn = 1;
    g_DownloadQueueLogOn = g_DownloaderLogOn = g_SlotLogOn = 1;
    g_SearchSessionLogOn = 1;
}

} // namespace

void WireConfigLinks()
{
    ConfigLinks& l = gConfigLinks;
    l.setBandwidth = SetBandwidth;
    l.getBandwidth = GetBandwidth;
    l.setImplicitOperatorAnd = [](bool andByDefault) { g_ImplicitOperator = andByDefault ? kSearchAnd : kSearchOr; };
    l.compileGlobalExpressions = CompileGlobalExpressions;
    l.setUserLogOn = [](bool on) { g_UserLogOn = on; };
    l.turnOnModuleLogs = TurnOnModuleLogs;
    l.turnOnConnectionDetailLog = [] { g_ConnectionDetailLogOn = 1; };
    l.loadFolderList = [](const char* path) { return g_DirChecker.LoadFromFile(path); };
    l.saveFolderList = [] { return g_DirChecker.SaveToFile(); };
    l.engineWindow = EngineWindow;
    l.setStartValues = SetSearchStartValues;
    l.getStartValues = GetSearchStartValues;
}
