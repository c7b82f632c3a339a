#pragma once
// The program-wide objects of the foundation that exist for the whole run. Each is built
// by its default constructor before the entry point and destroyed after it returns, in
// reverse order; no constructor uses another of them. What links them (a store's parent,
// a path read from the registry, a loaded file) is done by the start-up code and undone
// by the shut-down code.
#include <string>

#include "foundation/CPWMutex.h"
#include "foundation/CriticalSection.h"
#include "foundation/settings/Settings.h"
#include "foundation/settings/XmlSettingsFile.h"

// Serialises all access to the header-cache files, also across running copies.
extern CPWMutex gCacheMutex;
// gSettingsLock is declared with Settings.
// Option store of the MIME decoder ("OverwriteOption", "SaveDescOption").
extern Settings gMimeDecoderSettings;
// Guards the downloaded-file history, shared by the decoders and the GUI thread.
extern StaticCriticalSection gHistoryLock;
// Path of the downloaded-file history, stored when the main window loads its files.
extern std::string gHistoryFilePath;
// Option store of the UU and yEnc decoder ("OverwriteOption", "SaveDescOption").
extern Settings gUUDecoderSettings;
// Option store of the filename filter ("EDSF", "gFilenameFilter").
extern Settings gFilenameCheckerSettings;
// Option store of the split-set joiner ("OverwriteOptions", "SaveDescOption", "NoDelSplits").
extern Settings gJoinerSettings;
// The proxy password in clear as loaded, until the settings saver scrambles it again.
extern std::string g_ProxyPassword;
// Holds the command-line switch "qnext" for the search sessions; never given a parent.
extern Settings gCommandLineSettings;
// gSettingsXml is declared with the settings file's code.
// Option store of the download-folder dialog ("combosize").
extern Settings gFolderDialogSettings;
// The program-wide mirror of the product registry key.
extern Settings gSettings;

// How many globals this unit holds, how many were constructed and how many destroyed so
// far. Set the environment variable PW_GLOBALS_TRACE to a file name to have the counts
// written there after the last of them is destroyed.
int GlobalsCount();
int GlobalsConstructed();
int GlobalsDestroyed();
